// The threads that test --generate writes, chosen from the solver's searches.
#include "testing/test_generation.hpp"

#include <algorithm>
#include <stdexcept>

#include "search/state_space.hpp"
#include "testing/test_threads.hpp"

namespace tamblewick {

std::vector<std::string> key_lines_of(const std::vector<std::string>& walkthrough) {
  std::vector<std::string> keys;
  for (const std::string& command : walkthrough) {
    keys.push_back(shown(command));
    if (command == "q" || command == "quit") keys.emplace_back("n");
  }
  return keys;
}

namespace {

std::string done_list(const World& game, const std::vector<bool>& done) {
  std::string text;
  for (int number = 1; number <= ACTION_COUNT; ++number) {
    if (!done[number]) continue;
    text += (text.empty() ? "" : ", ") + std::to_string(number) + " (" +
            shown(game.actions[number].command.view()) + ")";
  }
  return text;
}

std::string score_of(const SolveResult& result) {
  const std::size_t commands = result.walkthrough.size();
  return std::to_string(commands) + (commands == 1 ? " command" : " commands") + ", score " +
         std::to_string(result.score) + " out of " + std::to_string(result.max_score);
}

// Threads that do the actions the others leave undone: greedily, each the
// shortest way to the first state (in the order the search found them) in
// which the most of those actions are done, until no state adds one.
void add_coverage_threads(const World& game, const SolveOptions& search,
                          GeneratedThreads& generated) {
  std::vector<bool> covered(ACTION_COUNT + 1, false);
  const auto cover = [&](const std::vector<std::string>& keys) {
    const ThreadRun run = play_thread(game, keys);
    for (int number = 1; number <= ACTION_COUNT; ++number)
      if (run.done_at_some_point[number]) covered[number] = true;
  };
  for (const GeneratedThread& thread : generated.threads) cover(thread.keys);

  std::shared_ptr<const SearchGame> compiled;
  try {
    compiled = compile_search_game(game, false);
  } catch (const std::length_error&) {
    generated.notes.push_back("no coverage threads: the game's states are too large to search");
    return;
  }
  ExploreOptions options;
  options.threads = search.threads;
  options.max_states = search.max_states;
  options.interrupted = search.interrupted;
  const StateSpace space = explore(compiled, options, false);
  std::vector<bool> doable(ACTION_COUNT + 1, false);
  for (int round = 1;; ++round) {
    StateIndex best = NO_STATE;
    int best_count = 0;
    for (StateIndex index = 0; index < space.size(); ++index) {
      const StateView state = decode(*compiled, space.state(index));
      int count = 0;
      for (int number = 1; number <= ACTION_COUNT; ++number) {
        if (!state.done[number]) continue;
        doable[number] = true;
        if (!covered[number]) ++count;
      }
      if (count > best_count) best = index, best_count = count;
    }
    if (best == NO_STATE) break;
    const std::vector<std::string> keys = key_lines_of(space.commands_to(best));
    std::vector<bool> before = covered;
    cover(keys);
    std::vector<bool> added(ACTION_COUNT + 1, false);
    for (int number = 1; number <= ACTION_COUNT; ++number)
      added[number] = covered[number] && !before[number];
    generated.threads.push_back(
        {"coverage " + std::to_string(round),
         {"does what no thread above does: actions " + done_list(game, added)},
         keys});
  }
  if (space.end != ExploreEnd::complete)
    generated.notes.push_back("the coverage search stopped at " + std::to_string(space.size()) +
                              " states: some actions may be left out");
  std::vector<bool> never(ACTION_COUNT + 1, false);
  bool any = false;
  for (int number = 1; number <= ACTION_COUNT; ++number) {
    const Action& action = game.actions[number];
    const bool once =
        !action.once_mark.empty() && (action.once_mark[0] == 'N' || action.once_mark[0] == 'n');
    if (once && !action.command.empty() && !doable[number] && !covered[number])
      never[number] = any = true;
  }
  if (any && space.end == ExploreEnd::complete)
    generated.notes.push_back("actions that can never be done: " + done_list(game, never));
}

// A thread into each trap.
void add_trap_threads(const World& game, SolveOptions options, GeneratedThreads& generated) {
  options.full_score = false;
  options.dead_ends = true;
  const SolveResult dead_ends = solve_game(game, options);
  if (dead_ends.end == SearchEnd::state_limit)
    generated.notes.push_back("the search for traps stopped at its limit of " +
                              std::to_string(dead_ends.states) + " states: some may be left out");
  for (std::size_t n = 0; n < dead_ends.traps.size(); ++n) {
    const Trap& trap = dead_ends.traps[n];
    const std::string after = trap.command.empty() ? "" : "after '" + shown(trap.command) + "' ";
    generated.threads.push_back(
        {"trap " + std::to_string(n + 1),
         {"into a trap: " + after + "(" + trap.change + "), " + std::to_string(trap.lost_states) +
          (trap.lost_states == 1 ? " state" : " states") + " where the game can no longer be won"},
         key_lines_of(trap.commands)});
  }
}

// The shortest win and the shortest with the full score; false when the
// first search stopped at its state limit.
bool add_win_threads(const World& game, SolveOptions options, GeneratedThreads& generated) {
  const SolveResult shortest = solve_game(game, options);
  if (shortest.end == SearchEnd::state_limit) {
    generated.stopped_at_limit = true;
    generated.states = shortest.states;
    return false;
  }
  if (shortest.end == SearchEnd::won) {
    generated.threads.push_back({"shortest win",
                                 {"the shortest win: " + score_of(shortest)},
                                 key_lines_of(shortest.walkthrough)});
  } else {
    generated.notes.push_back("no win was found: the game cannot be won as it stands");
  }
  options.full_score = true;
  const SolveResult full = solve_game(game, options);
  if (!full.walkthrough.empty() && full.walkthrough != shortest.walkthrough) {
    const std::string what = full.full_score_reached ? "the shortest win with the full score: "
                                                     : "no win reaches the full score; the best: ";
    generated.threads.push_back(
        {"full score", {what + score_of(full)}, key_lines_of(full.walkthrough)});
  } else if (full.full_score_reached) {
    generated.threads.front().comments.push_back("it reaches the full score too");
  }
  return true;
}

}  // namespace

// Each search is over, its states let go, before the next one begins.
GeneratedThreads generate_threads(const World& game, const SolveOptions& search) {
  GeneratedThreads generated;
  if (!add_win_threads(game, search, generated)) return generated;
  add_trap_threads(game, search, generated);
  add_coverage_threads(game, search, generated);
  return generated;
}

}  // namespace tamblewick
