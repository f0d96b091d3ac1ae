// The solver: the shortest walkthrough, replayed through the runner, and the traps where a win is
// lost.
#include "analysis/solve.hpp"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "console/cp437.hpp"
#include "rules/words.hpp"
#include "search/exploration.hpp"
#include "search/state_flow.hpp"

namespace tamblewick {

namespace {

// A plain solve stops at the first win that counts; a search for dead ends
// goes through every state and marks which can still win.
ExploreGoal goal_of(const SolveOptions& options) {
  ExploreGoal goal;
  goal.stop_at_win = !options.dead_ends;
  goal.full_score = options.full_score;
  goal.mark_winnable = options.dead_ends && !options.full_score;
  return goal;
}

SearchEnd end_of(const Exploration& found, const SolveOptions& options) {
  switch (found.space.end) {
    case ExploreEnd::interrupted:
      return SearchEnd::interrupted;
    case ExploreEnd::state_limit:
      return SearchEnd::state_limit;
    case ExploreEnd::found:
      return SearchEnd::won;
    case ExploreEnd::complete:
      break;
  }
  return options.dead_ends && found.first_win.state != NO_STATE ? SearchEnd::won
                                                                : SearchEnd::unwinnable;
}

// Plays the walkthrough from the start as one run, so that what is reported
// is what the runner does; gives the final score.
Number replay_win(const SearchGame& game, const std::vector<std::string>& walkthrough) {
  RunnerPlayer player(game_of(game));
  for (std::size_t n = 0; n < walkthrough.size(); ++n) {
    const RunnerTurn turn = player.play(walkthrough[n]);
    const bool last = n + 1 == walkthrough.size();
    if ((turn == RunnerTurn::won) != last || turn == RunnerTurn::stopped)
      throw std::logic_error("the walkthrough found does not replay as a win");
  }
  return player.world->score;
}

// The walkthrough to show: the first win that counts or, failing that, the
// first with the best score; replayed before it is given.
void give_walkthrough(const Exploration& found, SolveResult& result) {
  const FoundWin& win = found.first_win.state != NO_STATE ? found.first_win : found.best_win;
  if (win.state == NO_STATE) return;
  std::vector<std::string> walkthrough = found.space.commands_to(win.state);
  walkthrough.push_back(command_text(*found.space.game, win.command));
  result.win = found.space.path_to(win.state);
  result.win.push_back(win.command);
  result.score = replay_win(*found.space.game, walkthrough);
  result.full_score_reached = result.score >= result.max_score;
  result.walkthrough = std::move(walkthrough);
}

// --- Dead ends ---------------------------------------------------------------

// The traps of the states explored whole without the score (with the
// score searched they are explored again without it: a trap is where a
// win, any win, is lost). A search that stopped keeps what it explored,
// for how deep it came.
void seek_dead_ends(const World& game, Exploration& found, const ExploreOptions& explore,
                    SolveResult& result) {
  StateSpace space = std::move(found.space);
  if (score_searched(*space.game) && space.end == ExploreEnd::complete)
    space = tamblewick::explore(compile_search_game(game, false), explore, true);
  if (space.end == ExploreEnd::complete && space.winnable_marked()) {
    for (StateIndex s = 0; s < space.size(); ++s) result.lost_states += space.winnable(s) ? 0 : 1;
    result.traps = find_traps(space, explore.threads);
    result.dead_ends_found = true;
  }
  result.space = std::make_shared<const StateSpace>(std::move(space));
}

}  // namespace

std::vector<std::string> search_commands(const World& game) {
  return typeable_commands(game);
}

std::uint64_t default_max_states(const World& game, const SolveOptions& options) {
  return default_state_limit(*compile_search_game(game, options.full_score),
                             options.limits.threads);
}

SolveResult solve_game(const World& game, const SolveOptions& options) {
  const auto compiled = compile_search_game(game, options.full_score);
  ExploreOptions explore = options.limits;
  if (explore.max_states == 0) explore.max_states = default_max_states(game, options);
  Exploration found = run_exploration(compiled, explore, goal_of(options));

  SolveResult result;
  result.end = end_of(found, options);
  result.max_score = max_score(*compiled);
  result.threads =
      explore.threads != 0 ? explore.threads : std::max(1u, std::thread::hardware_concurrency());
  result.state_bytes = state_bytes(*compiled) + 5;
  result.states = found.states_searched;
  result.transitions = found.space.transitions;
  result.depth = found.depth_searched;
  result.seconds = found.space.seconds;
  give_walkthrough(found, result);
  if (options.dead_ends) seek_dead_ends(game, found, explore, result);
  return result;
}

SolveResult full_score_win(const World& game, const SolveResult& shortest,
                           const SearchLimits& limits) {
  if (!shortest.walkthrough.empty() && shortest.full_score_reached) {
    SolveResult full = shortest;
    full.traps.clear();
    full.space = nullptr;
    return full;
  }
  if (shortest.end == SearchEnd::unwinnable || explore_end(shortest.end) != ExploreEnd::complete)
    return shortest;  // no win to score, or no search to trust
  SolveOptions options;
  options.full_score = true;
  options.limits = limits;
  return solve_game(game, options);
}

ExploreEnd explore_end(SearchEnd end) {
  if (end == SearchEnd::interrupted) return ExploreEnd::interrupted;
  return end == SearchEnd::state_limit ? ExploreEnd::state_limit : ExploreEnd::complete;
}

std::string shown(std::string_view command) {
  std::string text;
  for (char c : command) {
    char utf8[4];
    text.append(utf8, append_utf8(cp437_glyph(static_cast<std::uint8_t>(c)), utf8));
  }
  return text;
}

std::string walkthrough_keys(const std::vector<std::string>& walkthrough) {
  std::string keys;
  for (const std::string& command : walkthrough) {
    keys += shown(command) + "\n";
    if (command == words::QUIT_LETTER || command == words::QUIT) keys += "n\n";
  }
  return keys + "\n";
}

}  // namespace tamblewick
