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

// Whether an exit lets the player through: it has no gate, or its gate
// action's done flag (`done_of(action)`, 0 or 1) is the value the exit
// asks for. A gate that names no action never opens.
template <class DoneOf>
bool exit_is_open(const Room& room, int direction, DoneOf done_of) {
  const Number gate = room.exit_action[direction];
  if (gate == 0) return true;
  if (!World::Actions::names(gate)) return false;
  return done_of(gate) == room.exit_state[direction];
}

}  // namespace tamblewick
