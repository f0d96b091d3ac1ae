// The solver on decision diagrams, and the choice of engine.
#include "analysis/symbolic_solve.hpp"

#include <chrono>
#include <limits>
#include <stdexcept>

#include "search/exploration.hpp"
#include "symbolic/symbolic_engine.hpp"

namespace tamblewick {

#ifndef TAMBLEWICK_NO_DECISION_DIAGRAMS
namespace {

// Solves a game over sets of states held as decision diagrams, and decides whether to use that
// engine or the explicit one. The solve explores, counts the reachable and winnable states, and
// looks for a win only if the start is winnable; the win is replayed through the runner to get its
// score. Filling the diagrams ends in a result marked as stopped, while a win that fails its
// replay throws.
SymbolicOptions symbolic_options(const SolveOptions& options) {
  SymbolicOptions symbolic;
  symbolic.interrupted = options.limits.interrupted;
  return symbolic;
}

// Plays the win through the runner's own turn: its score at the end, or
// a logic error when the runner does not win with it.
Number replayed_score(const SearchGame& game, const std::vector<std::string>& walkthrough) {
  RunnerPlayer player(game_of(game));
  for (std::size_t i = 0; i < walkthrough.size(); ++i) {
    const RunnerTurn turn = player.play(walkthrough[i]);
    // Winning before the last command is as much a mismatch as not winning on it.
    const RunnerTurn expected = i + 1 == walkthrough.size() ? RunnerTurn::won : RunnerTurn::played;
    if (turn != expected) throw std::logic_error("the runner does not win with the symbolic win");
  }
  return player.world->score;
}

// Expects result.max_score to be set already, since the full-score flag is derived from it.
void take_win(const SymbolicEngine& engine, SolveResult& result) {
  const SearchGame& game = *engine.rules();
  result.win = engine.shortest_win();
  result.end = result.win.empty() ? SearchEnd::unwinnable : SearchEnd::won;
  for (CommandNumber command : result.win)
    result.walkthrough.push_back(command_text(game, command));
  result.depth = static_cast<int>(result.win.size());
  // With nothing to replay, the score and the full-score flag keep their defaults, even when the
  // maximum score is 0.
  if (result.win.empty()) return;
  result.score = replayed_score(game, result.walkthrough);
  result.full_score_reached = result.score >= result.max_score;
}

}  // namespace

#endif

#ifdef TAMBLEWICK_NO_DECISION_DIAGRAMS
bool runs_symbolically(const World&, const SolveOptions&, EngineChoice) {
  return false;
}
SymbolicSolve solve_symbolically(const World&, const SolveOptions&) {
  throw std::logic_error("this build has no decision diagrams");
}
#else
bool runs_symbolically(const World& game, const SolveOptions& options, EngineChoice choice) {
  if (choice != EngineChoice::automatic) return choice == EngineChoice::symbolic;
  if (options.dead_ends) return false;  // only the explicit engine seeks them
  const SymbolicEngine engine(compile_search_game(game, options.full_score),
                              symbolic_options(options));
  // An exploration that could not finish counts as too large for the explicit engine. Otherwise
  // the reachable count decides, and a count exactly at the default limit stays explicit.
  if (engine.end() != SymbolicEnd::complete) return true;
  return engine.count(engine.reachable()) > StateCount{default_max_states(game, options)};
}

SymbolicSolve solve_symbolically(const World& world, const SolveOptions& options) {
  const auto began = std::chrono::steady_clock::now();
  const auto game = compile_search_game(world, options.full_score);
  SymbolicSolve solve;
  SolveResult& result = solve.result;
  result.max_score = max_score(*game);
  result.state_bytes = state_bytes(*game);
  try {
    const SymbolicEngine engine(game, symbolic_options(options));
    solve.states = engine.count(engine.reachable());
    if (engine.end() == SymbolicEnd::complete) {
      const Diagram winnable = engine.winnable();
      solve.winnable = engine.count(winnable);
      // Set only after the count has returned, so running out of diagram space in the two steps
      // above leaves it unset.
      solve.winnable_known = true;
      if (engine.is_empty(engine.intersect(winnable, engine.start()))) {
        result.end = SearchEnd::unwinnable;
      } else {
        try {
          take_win(engine, result);
        } catch (const DiagramsFull&) {
          // The depth is read here because the engine no longer exists in the outer handler, which
          // receives the rethrown exception and sets the end.
          result.depth = engine.depth_searched();
          throw;
        }
      }
    } else {
      result.end = engine.end() == SymbolicEnd::interrupted ? SearchEnd::interrupted
                                                            : SearchEnd::state_limit;
    }
  } catch (const DiagramsFull&) {
    // The flag is optional, hence the null test. If it is set by now, the result reads as
    // interrupted rather than as a reached limit.
    const bool stopped =
        options.limits.interrupted != nullptr && options.limits.interrupted->load();
    result.end = stopped ? SearchEnd::interrupted : SearchEnd::state_limit;
  }
  // A count too wide for 64 bits is reported as the largest value instead of its low word, which
  // could look small; solve.states keeps the full count.
  result.states =
      solve.states.fits_64() ? solve.states.low() : std::numeric_limits<std::uint64_t>::max();
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  return solve;
}

#endif

}  // namespace tamblewick
