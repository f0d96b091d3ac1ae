#pragma once

#include "console/console.hpp"
#include "world/world.hpp"

namespace tamblewick {

// Answers a move in the direction whose letter begins `command_line`: takes
// an open exit, or refuses a closed gate, or refuses and names the
// directions that have exits. Writes nothing when the command begins with
// no direction letter.
void move_player(Console& console, World& world);

// Writes the word of direction 1 to 8 ("north" ... "out"); nothing for any
// other number.
void direction_name(Console& console, Number direction);

}  // namespace tamblewick
