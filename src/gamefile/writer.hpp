#pragma once

#include <string>
#include <vector>

#include "world/world.hpp"

namespace tamblewick {

// The lines of a game file that loads back into the given game: the inverse
// of the loader, for tools and tests that make games. Articles lose the one
// trailing blank the loader adds; carried items are written at location 21.
// Short number fields hold two characters, so they keep -9 to 99.
std::vector<std::string> game_file_lines(const World& world);

// The lines joined with CR LF after each, as game files are stored.
std::string game_file_text(const std::vector<std::string>& lines);
inline std::string game_file_text(const World& world) {
  return game_file_text(game_file_lines(world));
}

}  // namespace tamblewick
