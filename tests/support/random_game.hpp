#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "world/world.hpp"

namespace tamblewick::testing {

// Picks a number from 0 to bound - 1 (bound > 0).
using Pick = std::function<std::uint32_t(std::uint32_t bound)>;

// A small game made of random choices, drawn so that the rules' corners
// come up often: four rooms with exits and gates (some naming no action),
// five items with nouns that hold one another and the command words, and
// actions whose phrases are directions, built-in commands and each other's
// undo phrases, with needs, placements, triggers and points of every kind,
// numbers outside the tables included.
std::unique_ptr<World> random_game(const Pick& pick);

// A Pick from a seed, the same numbers for the same seed.
Pick seeded_pick(std::uint64_t seed);

}  // namespace tamblewick::testing
