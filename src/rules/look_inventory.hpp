#pragma once

#include "console/console.hpp"
#include "world/world.hpp"

namespace tamblewick {

// Shows the room again: its description, the room texts of the actions
// that belong to it (by whether each is done), and the portable items
// lying here in one sentence.
void look_around(Console& console, World& world);

// Lists every carried item in one sentence.
void list_inventory(Console& console, World& world);

// The item sentences, built in 255 characters and cut there:
// "Also here is:  A lamp, a key, and the rope" for the portable items lying
// here, and "A lamp, a key, and the rope." for the carried ones.
Text<255> items_here_sentence(const World& world);
Text<255> carried_items_sentence(const World& world);

}  // namespace tamblewick
