#pragma once

#include "console/console.hpp"
#include "world/world.hpp"

namespace tamblewick {

// Shows the examine text of every named item at hand (carried, or in the
// room whether portable or not), the second text once the item's action is
// done. A named portable item elsewhere cannot be seen; a fixed one
// elsewhere is passed over as if it did not exist.
void examine_item(Console& console, World& world, Text<40> command);

}  // namespace tamblewick
