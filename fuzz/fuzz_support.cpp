// What the fuzz targets share: the invariants of a world and a screen, and scratch game files.
#include "fuzz_support.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace tamblewick::fuzz {

namespace {

bool is_flag(Number value) {
  return value == 0 || value == 1;
}

std::string numbered(std::string_view what, int number, Number value) {
  return std::string(what) + " " + std::to_string(number) + " is " + std::to_string(value);
}

// Actions are numbered from 1, so the loop runs up to and including ACTION_COUNT. The first fault
// found is returned, and an empty string means none.
std::string broken_world_invariant(const World& world) {
  for (int a = 1; a <= ACTION_COUNT; ++a) {
    if (!is_flag(world.actions[a].done))
      return numbered("done of action", a, world.actions[a].done);
  }
  if (!World::Rooms::names(world.current_room)) {
    return "current_room is " + std::to_string(world.current_room);
  }
  return {};
}

std::string broken_screen_invariant(const Screen& screen) {
  const Window& w = screen.window;
  // The chained comparisons put both edges of each axis on the screen: left is at least 1, right
  // at least left and at most SCREEN_COLUMNS. A window of one cell passes.
  const bool valid_window = w.left >= 1 && w.left <= w.right && w.right <= SCREEN_COLUMNS &&
                            w.top >= 1 && w.top <= w.bottom && w.bottom <= SCREEN_ROWS;
  // Tested before the cursor, whose check takes these edges as its bounds.
  if (!valid_window) return "the window is not on the screen";
  if (screen.column < w.left || screen.column > w.right || screen.row < w.top ||
      screen.row > w.bottom) {
    return "the cursor (" + std::to_string(screen.column) + ", " + std::to_string(screen.row) +
           ") is outside the window";
  }
  if (screen.background > LIGHT_GREY) return "the current background is out of range";
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
      if (screen.at(column, row).background > LIGHT_GREY) {
        return "the cell (" + std::to_string(column) + ", " + std::to_string(row) +
               ") has background " + std::to_string(screen.at(column, row).background);
      }
    }
  }
  return {};
}

}  // namespace

SessionInput split_session(std::string_view input) {
  // The first marker counts, so a later one stays in the keys as typed bytes. Both parts are views
  // into the input, which must outlive them.
  const std::size_t marker = input.find(KEYS_MARKER);
  if (marker == std::string_view::npos) return {input, {}};
  return {input.substr(0, marker), input.substr(marker + KEYS_MARKER.size())};
}

// split_session gives the same two parts back as long as no earlier marker forms in the game file
// or across its seam with the marker.
std::string join_session(std::string_view game_file, std::string_view keys) {
  std::string input(game_file);
  input += KEYS_MARKER;
  input += keys;
  return input;
}

const std::string& write_scratch_game(std::string_view bytes) {
  // Built on the first call and kept until the process ends, so the returned reference stays
  // valid. The process id keeps fuzzers running side by side off each other's file.
  static const std::string name = (std::filesystem::temp_directory_path() /
                                   ("tamblewick-fuzz-" + std::to_string(::getpid()) + ".QAV"))
                                      .string();
  std::FILE* file = std::fopen(name.c_str(), "wb");
  // fclose belongs to the test because buffered bytes may reach the disk only then, and a full
  // disk shows up there. Empty input passes, since 0 bytes written equals size 0, and leaves an
  // empty file.
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
      std::fclose(file) != 0) {
    std::perror(name.c_str());
    std::abort();
  }
  return name;
}

std::string broken_invariant(const Console& console, const World& world) {
  std::string broken = broken_world_invariant(world);
  // The screen is examined only when the world holds, so one sentence is reported at a time.
  if (broken.empty()) broken = broken_screen_invariant(console.screen);
  return broken;
}

void check_invariants(const Console& console, const World& world, std::string_view when) {
  const std::string broken = broken_invariant(console, world);
  if (broken.empty()) return;
  // A string_view need not end in a zero byte, hence the explicit length for %.*s.
  std::fprintf(stderr, "broken invariant %.*s (move %d): %s\n", static_cast<int>(when.size()),
               when.data(), world.moves, broken.c_str());
  std::abort();
}

}  // namespace tamblewick::fuzz
