#pragma once

#include "analysis/solve.hpp"
#include "search/state_count.hpp"

namespace tamblewick {

// Which engine a search runs on: the explicit one (a stored state each),
// the symbolic one (sets of states as decision diagrams), or the one the
// game calls for.
enum class EngineChoice { explicit_states, symbolic, automatic };

// Whether the search runs on the symbolic engine: asked for, or chosen
// because the game reaches more states than the explicit engine may store
// (its state limit), which the symbolic engine counts first, and no dead
// ends are sought.
bool runs_symbolically(const World& game, const SolveOptions& options, EngineChoice choice);

// The solver on the symbolic engine: the shortest win (with full_score,
// the shortest with the full score, or none), replayed through the runner
// before it is given. `states` is the exact count of reachable states
// (result.states holds it when it fits 64 bits). The states that can
// still win are found before the shortest win is sought: a game the start
// cannot win is proven so without it. A search that outgrows its decision
// diagrams ends as at the state limit, with what it proved. Dead ends are
// not sought.
struct SymbolicSolve {
  SolveResult result;
  StateCount states;
  bool winnable_known = false;
  StateCount winnable;
};
SymbolicSolve solve_symbolically(const World& game, const SolveOptions& options);

}  // namespace tamblewick
