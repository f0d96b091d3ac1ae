#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "analysis/solve.hpp"
#include "checks/checker.hpp"
#include "search/search_limits.hpp"
#include "world/world.hpp"

namespace tamblewick {

// The half of the check that only a search of every state can give: what
// the game holds but play never uses, the best score a win can reach, and
// the traps with what they cost.
struct DeepCheck {
  ExploreEnd end = ExploreEnd::complete;
  std::uint64_t states = 0;
  // In the order of the fields they are about; lines as the fields would
  // stand in a file written without blank lines.
  std::vector<Finding> findings;
};

// Searches the game from its start. A search that stops early finds
// nothing: what it did not reach may still happen.
DeepCheck deep_check(const World& game, const SearchLimits& limits);
// The same from what the searches found: `shortest` a search for dead ends
// (its space explored whole and its traps), `full` for the full score
// (full_score_win), whose score is the best a win reaches.
DeepCheck deep_check(const SolveResult& shortest, const SolveResult& full,
                     const SearchLimits& limits);

}  // namespace tamblewick
