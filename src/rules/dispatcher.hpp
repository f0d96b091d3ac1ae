#pragma once

#include "console/console.hpp"
#include "world/world.hpp"

namespace tamblewick {

// Offers the command, as typed, to the runner's own commands: inventory,
// look, help, quit, take, drop and examine, tested in that order on a
// working copy of the command. Every test is made whatever the earlier ones
// found, and take and drop may rewrite the copy for the tests after them.
// Sets `handled` when a command answered; a confirmed quit ends the run.
void run_builtin_commands(Console& console, World& world, Text<40> command);

// The six lines of help.
void show_help(Console& console);

}  // namespace tamblewick
