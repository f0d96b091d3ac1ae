// The loader fed arbitrary bytes as a game file. A load either completes
// with the loader's own values in place, or stops with run-time error 106
// (a malformed integer line); nothing else may happen. A loaded game is
// then checked as `--check` does, which must cope with any values too.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "fuzz_support.hpp"
#include "gamefile/loader.hpp"
#include "headless/headless.hpp"
#include "checks/checker.hpp"

using namespace tamblewick;

namespace {

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "load_game: %s\n", what);
  std::abort();
}

void check_loaded(const World& world) {
  for (const Item& item : world.items) {
    require(!item.carried || item.location == 0, "a carried item lies in a room");
    require(item.article.size() >= 1, "an article lacks its blank");
  }
  for (const Action& action : world.actions) require(action.done == 0, "an action starts done");
  require(world.current_room == 1 && world.score == 0 && world.moves == 0 && !world.handled &&
              world.command_line.empty(),
          "the play state was touched");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& name =
      fuzz::write_scratch_game(std::string_view(reinterpret_cast<const char*>(data), size));
  auto console = std::make_unique<Console>();
  auto world = std::make_unique<World>();
  try {
    load_game(name, *world);
  } catch (const RunTimeError& error) {
    require(error.number == ERROR_BAD_NUMBER, "a load stopped with an unexpected code");
    require(error.line() == std::string_view("Runtime error 106 at 0002:0030."),
            "a load stopped with an unexpected error line");
    return 0;
  }
  check_loaded(*world);
  const CheckedFile checked = check_file(name);
  require(!checked.failure, "check could not load what the loader loaded");
  for (const Finding& finding : checked.findings) {
    require(!finding.what.empty(), "a finding says nothing");
    require(finding.field == 0 || (finding.line >= 1 && finding.line <= checked.field_lines.back()),
            "a finding names no line it was read from");
  }
  return 0;
}
