#pragma once

#include "console/console.hpp"
#include "world/world.hpp"

namespace tamblewick {

// Offers the command, as typed, to actions 1 to 40 in turn. Each action
// whose phrase it is may refuse a repeat, undo itself and attempt itself;
// every answer sets `handled`, and a success sets the action's bit of
// `succeeded`. Returns normally unless action 40 becomes
// done: then the game is won and the run ends.
void run_actions(Console& console, World& world, Text<40> command);

// A success marks the action done when its once-mark begins with "N" or "n".
constexpr bool is_once_only(const Action& action) {
  return !action.once_mark.empty() && (action.once_mark[0] == 'N' || action.once_mark[0] == 'n');
}

}  // namespace tamblewick
