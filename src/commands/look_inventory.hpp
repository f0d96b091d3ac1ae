#pragma once

#include "console/console.hpp"
#include "core/world.hpp"

namespace tamblewick {

// Shows the room again: its description, the room texts of the actions
// that belong to it (by whether each is done), and the portable items
// lying here in one sentence.
void look_around(Console& console, World& world);

// Lists every carried item in one sentence.
void list_inventory(Console& console, World& world);

}  // namespace tamblewick
