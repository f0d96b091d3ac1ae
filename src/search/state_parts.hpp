#pragma once

#include "search/state_space.hpp"

namespace tamblewick {

// Single parts of a packed state, read without decoding the whole state:
// for passes that ask one question of many states.

// The room the player is in.
Number room_of(const SearchGame& game, const PackedState& state);
// Whether the item is carried (an item the state leaves out reads as it starts).
bool carried_in(const SearchGame& game, const PackedState& state, int item);

}  // namespace tamblewick
