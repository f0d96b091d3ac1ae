// The symbolic engine against the explicit one, for the tests and the fuzz target alike.
#include "support/engine_comparison.hpp"

#include <memory>
#include <sstream>
#include <stdexcept>

#include "analysis/set_analyses.hpp"
#include "analysis/solve.hpp"
#include "search/explicit_sets.hpp"
#include "search/search_game.hpp"
#include "search/state_space.hpp"
#include "symbolic/symbolic_engine.hpp"

namespace tamblewick::testing {

namespace {

// Runs one game through the explicit and the symbolic engine and writes a line of text for each
// difference, so an empty text means they agree. The counts without the score come first and
// decide whether the game is compared at all; the counts with the score and the shortest win
// follow only then. Single moves and, on smaller games, the analyses over sets are checked inside
// the run without the score. The helpers share one output stream and mostly carry on after a
// difference, so one run can report several.
constexpr std::uint64_t SAMPLED_STATES = 150;
// The explicit engine's sets take a pass over every state for each image:
// the analyses over sets are compared on games up to this size.
constexpr std::uint64_t ANALYSED_STATES = 100'000;

std::uint64_t winnable_states(const StateSpace& space) {
  std::uint64_t count = 0;
  for (StateIndex i = 0; i < space.size(); ++i) count += space.winnable(i) ? 1 : 0;
  return count;
}

// Every command from a sample of the stored states: the image of the one
// state is its one next state where the search tries the command, and
// nothing after a win or where it is not tried.
void compare_moves(const StateSpace& space, const SymbolicEngine& engine, std::ostream& out) {
  const SearchGame& game = *space.game;
  const SymbolicRules& rules = engine.symbolic();
  // The 1 added keeps the step above zero and the sample at 150 states or fewer. With 1000 states
  // the step is 1000 / 150 + 1 = 7, which visits 143 of them; with fewer than 150 the step is 1
  // and each is visited.
  const std::uint64_t step = space.size() / SAMPLED_STATES + 1;
  std::vector<Successor> tried;
  for (StateIndex i = 0; i < space.size(); i += static_cast<StateIndex>(step)) {
    const PackedState state = space.state(i);
    const Diagram one = state_set(rules, state);
    if (engine.is_empty(engine.intersect(one, engine.reachable())))
      out << "state " << i << " is not among the symbolic reachable states\n";
    successors(game, state, tried);
    for (std::size_t c = 0; c < game.commands.size(); ++c) {
      const auto command = static_cast<CommandNumber>(c);
      // Stays empty when the search does not try the command, and also when the command wins,
      // since a win has no next state.
      Diagram expected = engine.none();
      bool won = false;
      for (const Successor& next : tried) {
        if (next.command != command) continue;
        won = next.won;
        if (!won) expected = state_set(rules, next.next);
      }
      const bool wins = !engine.is_empty(engine.intersect(one, engine.wins(command)));
      // Both diagrams come from the same engine, and comparing them directly relies on equal sets
      // having equal diagrams there. The win is checked apart from the next state, because a
      // winning command and an untried one both lead to the empty set.
      if (engine.successors(one, command) != expected || wins != won)
        out << "state " << i << ", '" << game.commands[c] << "': another next state\n";
    }
  }
}

// Gives one line for the whole reach, without saying which part differs; `of` tells which set of
// states it was taken from.
void compare_reach(const Reach& symbolic, const Reach& explicit_, const char* of,
                   std::ostream& out) {
  const bool same = symbolic.rooms == explicit_.rooms && symbolic.items == explicit_.items &&
                    symbolic.exits == explicit_.exits && symbolic.actions == explicit_.actions &&
                    symbolic.examine_texts_done == explicit_.examine_texts_done &&
                    symbolic.room_texts_done == explicit_.room_texts_done &&
                    symbolic.wins == explicit_.wins && symbolic.states == explicit_.states;
  if (!same) out << "another reach of " << of << "\n";
}

// The analyses written over sets, on both engines: the reach the deep
// check's findings and the chart are read from, and the traps.
void compare_analyses(const std::shared_ptr<const StateSpace>& space, const SymbolicEngine& engine,
                      std::ostream& out) {
  const ExplicitSets sets(space, 1);
  compare_reach(reach_of(engine, engine.reachable()), reach_of(sets, sets.reachable()),
                "every state", out);
  // The closure is worked out here from the start by each engine's own set operations, so this
  // also tests their images, where the comparison above uses the reachable set each engine already
  // holds.
  compare_reach(reach_of(engine, closure(engine, engine.start())),
                reach_of(sets, closure(sets, sets.start())), "the start", out);
  // Given an engine, winnable_states returns a set of that engine; the function of the same name
  // above takes a StateSpace and returns a number.
  const auto traps = trap_sets(engine, winnable_states(engine));
  const auto explicit_traps = trap_sets(sets, winnable_states(sets));
  // The loop below uses one index for both lists, so lists of different length must not reach it.
  if (traps.size() != explicit_traps.size()) {
    out << traps.size() << " traps against " << explicit_traps.size() << "\n";
    return;
  }
  // Traps are compared pair by pair, so both engines must also list them in the same order. The
  // sets before a trap belong to different engines and are compared by their number of states.
  for (std::size_t n = 0; n < traps.size(); ++n) {
    if (traps[n].command != explicit_traps[n].command ||
        traps[n].way_in != explicit_traps[n].way_in ||
        traps[n].lost_states != explicit_traps[n].lost_states ||
        engine.count(traps[n].before) != sets.count(explicit_traps[n].before))
      out << "trap " << n + 1 << " differs\n";
  }
}

// Compares totals for one form of the game, with or without the score in its states, and goes on
// to moves and analyses only without it.
void compare_counts(const World& world, bool with_score, std::uint64_t max_states,
                    EngineComparison& comparison, std::ostream& out) {
  const auto game = compile_search_game(world, with_score);
  ExploreOptions options;
  options.threads = max_states > 1'000'000 ? 4 : 1;
  options.max_states = max_states;
  const auto whole = std::make_shared<const StateSpace>(explore(game, options, true));
  const StateSpace& space = *whole;
  // Too large a game is not a difference. If only the run with the score is cut short, it adds no
  // line and `compared` stays true from the run before.
  if (space.end != ExploreEnd::complete) return;
  comparison.compared = true;
  const SymbolicEngine engine(game);
  const char* kind = with_score ? " (with the score)" : "";
  // The explicit search did finish on this game, so a symbolic search that gives up is reported as
  // a difference.
  if (engine.end() != SymbolicEnd::complete) {
    out << "the symbolic search did not end" << kind << "\n";
    return;
  }
  if (engine.count(engine.reachable()) != StateCount{space.size()})
    out << "reachable " << to_string(engine.count(engine.reachable())) << " against "
        << space.size() << kind << "\n";
  const std::uint64_t winnable = winnable_states(space);
  if (engine.count(engine.winnable()) != StateCount{winnable})
    out << "winnable " << to_string(engine.count(engine.winnable())) << " against " << winnable
        << kind << "\n";
  if (with_score) return;
  compare_moves(space, engine, out);
  if (space.size() <= ANALYSED_STATES) compare_analyses(whole, engine, out);
}

// Here max_states only chooses the number of threads; it is not passed on as a limit to the
// solver.
void compare_shortest_win(const World& world, std::uint64_t max_states, std::ostream& out) {
  SolveOptions options;
  options.limits.threads = max_states > 1'000'000 ? 4 : 1;
  const SolveResult solved = solve_game(world, options);
  const auto game = compile_search_game(world, false);
  const SymbolicEngine engine(game);
  // The free function and the engine's own method must give the same commands.
  if (shortest_win(engine) != engine.shortest_win()) out << "two shortest wins\n";
  std::vector<std::string> way;
  for (CommandNumber command : engine.shortest_win()) way.push_back(command_text(*game, command));
  // The commands themselves must match, not just their number, so the two lengths in the message
  // can be equal. For a game without a win both lists are empty and nothing is played.
  if (way != solved.walkthrough) {
    out << "shortest win of " << way.size() << " commands against the solver's "
        << solved.walkthrough.size() << "\n";
    return;
  }
  RunnerPlayer player(game_of(*game));
  for (std::size_t i = 0; i < way.size(); ++i) {
    const RunnerTurn turn = player.play(way[i]);
    // Only the last command may win: a way of three commands must give played, played, won.
    const RunnerTurn expected = i + 1 == way.size() ? RunnerTurn::won : RunnerTurn::played;
    if (turn != expected) out << "the runner does not play the shortest win to a win\n";
    // Once a turn has won or gone wrong, the commands after it would tell nothing.
    if (turn != RunnerTurn::played) return;
  }
}

}  // namespace

EngineComparison compare_engines(const World& game, std::uint64_t max_states) {
  EngineComparison comparison;
  std::ostringstream out;
  try {
    compare_counts(game, false, max_states, comparison, out);
    if (!comparison.compared) return comparison;
    compare_counts(game, true, max_states, comparison, out);
    compare_shortest_win(game, max_states, out);
  } catch (const std::length_error&) {
    // The exception can come after the first counts were compared, so the flag is taken back and
    // any lines written so far are dropped.
    comparison.compared = false;  // a game the search does not take
    return comparison;
  }
  comparison.disagreements = out.str();
  return comparison;
}

}  // namespace tamblewick::testing
