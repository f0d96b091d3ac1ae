// A whole headless session: the input is split into a game file and the
// keys typed, and played through the real turn loop on the screen model.
// The invariants of the play state and the screen are checked after the
// introduction and after every command.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "driver/driver.hpp"
#include "fuzz_support.hpp"
#include "gamefile/loader.hpp"
#include "headless/headless.hpp"

using namespace tamblewick;

namespace {

bool accept_row(void* /*context*/, std::string_view /*utf8*/) {
  return true;
}

// A run ends with a quit or a won game (0), with the keys running out
// (100), or with a malformed integer line in the game file (106).
void check_stop(const Stop& stop) {
  const bool expected = stop.exit_code == 0 || stop.exit_code == ERROR_READ_PAST_END ||
                        stop.exit_code == ERROR_BAD_NUMBER;
  if (expected) return;
  const std::string_view line = stop.error_line.view();
  std::fprintf(stderr, "the session stopped with code %d: %.*s\n", stop.exit_code,
               static_cast<int>(line.size()), line.data());
  std::abort();
}

struct Session {
  Console console;
  World world;
  ByteKeys keys;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::SessionInput input =
      fuzz::split_session(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string& name = fuzz::write_scratch_game(input.game_file);

  auto session = std::make_unique<Session>();
  Console& console = session->console;
  World& world = session->world;
  session->keys.memory = input.keys;
  console.keyboard = byte_keyboard(session->keys);
  console.rows = RowSink{accept_row, nullptr};
  try {
    clear_window(console);
    load_game(console, name, world);
    world.max_score = max_score_of(world);
    show_introduction(console, world);
    fuzz::check_invariants(console, world, "after the introduction");
    for (;;) {
      play_turn(console, world);
      fuzz::check_invariants(console, world, "after a command");
    }
  } catch (const Stop& stop) {
    check_stop(stop);
    fuzz::check_invariants(console, world, "when the run stopped");
  }
  return 0;
}
