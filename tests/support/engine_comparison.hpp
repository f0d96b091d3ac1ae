#pragma once

#include <cstdint>
#include <string>

#include "world/world.hpp"

namespace tamblewick::testing {

// The symbolic engine measured against the explicit one on one game: the
// same next state (or win) for every command in a sample of reachable
// states, the same number of reachable and of winnable states, with and
// without the score, the same reach (what the deep check and the chart
// read) and traps from the analyses over sets, and the same shortest win,
// which the runner plays to a win. Games whose explicit search passes `max_states` are not compared.
struct EngineComparison {
  bool compared = false;
  std::string disagreements;  // one a line; empty when the engines agree
};

EngineComparison compare_engines(const World& game, std::uint64_t max_states = 200'000);

}  // namespace tamblewick::testing
