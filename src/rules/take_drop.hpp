#pragma once

#include "console/console.hpp"
#include "world/world.hpp"

namespace tamblewick {

// Take and drop walk all items and answer every one whose noun occurs in
// the command. In everything mode (" all" in the command for take, exactly
// "drop all" for drop) they rewrite the command item by item to name each
// in turn; the caller's later tests see the last rewrite.

// Takes the named portable items that lie here, or with " all" every one.
void take_items(Console& console, World& world, Text<40>& command);

// Drops the named carried items, or with "drop all" every carried one.
void drop_items(Console& console, World& world, Text<40>& command);

}  // namespace tamblewick
