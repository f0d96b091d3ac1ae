// Game file to source and back. For every input the loader accepts, the
// decompiled source compiles without an error to a file that loads to the
// same game, and the source of that file compiles to the same bytes again.
// The input, read as a TOML source, must compile or be refused in words.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "fuzz_support.hpp"
#include "gamefile/loader.hpp"
#include "gamefile/writer.hpp"
#include "source/source_compile.hpp"
#include "source/source_decompile.hpp"

using namespace tamblewick;

namespace {

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "round trip: %s\n", what);
  std::abort();
}

std::unique_ptr<World> load_bytes(std::string_view bytes) {
  auto world = std::make_unique<World>();
  load_game(fuzz::write_scratch_game(bytes), *world);
  return world;
}

std::string compiled_text(const World& world) {
  const CompiledSource compiled = compile_source(decompile_game(world, "FUZZ.QAV"));
  require(!compiled.failed(), "the source of a loaded game does not compile");
  return game_file_text(compiled.lines);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const CompiledSource as_source = compile_source(input);
  require(!as_source.failed() || !as_source.messages.empty(),
          "a source was refused without a word");

  std::unique_ptr<World> game;
  try {
    game = load_bytes(input);
  } catch (const RunTimeError&) {
    return 0;  // not a file the loader accepts
  }
  const std::string compiled = compiled_text(*game);
  const auto again = load_bytes(compiled);
  require(game_file_lines(*game) == game_file_lines(*again), "a field changed on the way back");
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    require(game->items[i].article == again->items[i].article &&
                game->items[i].carried == again->items[i].carried,
            "an item changed on the way back");
  }
  require(compiled_text(*again) == compiled, "compiling the source of a compiled file differs");
  return 0;
}
