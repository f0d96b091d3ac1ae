// One exploration, every analysis.
#include "analysis/proof.hpp"

namespace tamblewick {

// Runs the dead-end solve first, because the full-score search, the deep check and the chart all
// take its result.
Proof prove_game(const World& game, const SearchLimits& limits) {
  Proof proof;
  SolveOptions options;
  options.dead_ends = true;
  options.limits = limits;
  proof.shortest = solve_game(game, options);
  proof.full = full_score_win(game, proof.shortest, limits);
  proof.deep = deep_check(proof.shortest, proof.full, limits);
  // The chart needs a completely explored space; without one it only carries the reason the search
  // stopped.
  if (proof.shortest.dead_ends_found)
    proof.chart = chart_of(*proof.shortest.space, proof.shortest.win, limits.threads);
  else
    proof.chart.end = proof.deep.end;
  return proof;
}

bool proof_complete(const Proof& proof) {
  return proof.shortest.dead_ends_found && proof.deep.end == ExploreEnd::complete;
}

}  // namespace tamblewick
