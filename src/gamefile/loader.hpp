#pragma once

#include <string_view>

#include "console/run_time_error.hpp"
#include "world/world.hpp"

namespace tamblewick {

// Fills every game field of the World from the named game file: 20 rooms,
// 20 items, 40 actions, 5 messages and the status colour, one field a line.
// A file that ends early leaves the remaining fields empty or 0. Leaves the
// play state alone. Throws a RunTimeError when the file cannot be opened or
// read, or when an integer line holds something that is not a number.
void load_game(std::string_view file_name, World& world);

// The same from a file already open, read from where it stands; the file
// stays open.
struct TextFile;
void load_game(TextFile& file, World& world);

}  // namespace tamblewick
