#pragma once

#include "analysis/chart.hpp"
#include "analysis/deep_check.hpp"
#include "analysis/solve.hpp"

namespace tamblewick {

// Everything the analyses know of a game from one exploration of every
// state it reaches: `solve --dead-ends`, `solve --full-score`, `check
// --deep`, `chart` and `test --generate` are views of it. Only the full
// score needs a search of its own, with the score part of the state, and
// only when the shortest win does not reach it.
struct Proof {
  SolveResult shortest;  // with dead ends: the space explored whole, the traps
  SolveResult full;      // the shortest win with the full score, or the best
  DeepCheck deep;        // every search-backed finding, the traps among them
  Chart chart;
};

Proof prove_game(const World& game, const SearchLimits& limits);

// Whether the proof saw every state (its parts are then complete).
bool proof_complete(const Proof& proof);

}  // namespace tamblewick
