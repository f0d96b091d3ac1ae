#pragma once

#include <string>
#include <string_view>

#include "world/world.hpp"

namespace tamblewick {

// The TOML source of a loaded game, which compiles back to a file that
// loads to the same game: ids made from the names, empty records left out,
// numbers that name nothing kept as numbers, and every text exactly as
// loaded. `file_name` is named in the heading comment.
std::string decompile_game(const World& world, std::string_view file_name);

}  // namespace tamblewick
