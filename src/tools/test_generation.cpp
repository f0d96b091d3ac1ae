// The threads that test --generate writes, chosen from the solver's searches.
#include "tools/test_generation.hpp"

#include <algorithm>

#include "tools/test_threads.hpp"

namespace tamblewick {

// The result can be longer than the walkthrough: each quit command is followed by an extra line
// "n", so two commands ending in "q" give three lines.
std::vector<std::string> key_lines_of(const std::vector<std::string>& walkthrough) {
  std::vector<std::string> keys;
  for (const std::string& command : walkthrough) {
    keys.push_back(shown(command));
    if (command == "q" || command == "quit") keys.emplace_back("n");
  }
  return keys;
}

namespace {

// `done` is indexed by action number, starting at 1, so it needs ACTION_COUNT + 1 entries. Numbers
// 3 and 7 come out as "3 (...), 7 (...)", with each action's command in the brackets.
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
  return std::to_string(result.walkthrough.size()) + " commands, score " +
         std::to_string(result.score) + " out of " + std::to_string(result.max_score);
}

}  // namespace

// Runs three searches on one copy of the caller's options, changing only the score and dead-end
// switches between them. Threads are added in the order shortest win, full score, traps; the
// coverage check at the end plays them all, so a new kind of thread belongs before it.
GeneratedThreads generate_threads(const World& game, const SolveOptions& search) {
  GeneratedThreads generated;
  SolveOptions options = search;
  const SolveResult shortest = solve_game(game, options);
  if (shortest.end == SearchEnd::won) {
    generated.threads.push_back({"shortest win",
                                 {"the shortest win: " + score_of(shortest)},
                                 key_lines_of(shortest.walkthrough)});
  } else {
    generated.notes.push_back("no win was found: the game cannot be won as it stands");
  }
  options.full_score = true;
  const SolveResult full = solve_game(game, options);
  // A walkthrough equal to the shortest one would only repeat that thread, so it gets no thread of
  // its own. One that falls short of the full score is still written, with words that say so.
  if (!full.walkthrough.empty() && full.walkthrough != shortest.walkthrough) {
    const std::string what = full.full_score_reached ? "the shortest win with the full score: "
                                                     : "no win reaches the full score; the best: ";
    generated.threads.push_back(
        {"full score", {what + score_of(full)}, key_lines_of(full.walkthrough)});
  } else if (full.full_score_reached) {
    // Only the shortest win can have been added by now, so `front()` is that thread.
    generated.threads.front().comments.push_back("it reaches the full score too");
  }
  // The options are reused, so the full-score switch has to be turned off again before the search
  // for traps.
  options.full_score = false;
  options.dead_ends = true;
  const SolveResult dead_ends = solve_game(game, options);
  for (std::size_t n = 0; n < dead_ends.traps.size(); ++n) {
    const Trap& trap = dead_ends.traps[n];
    // A trap without a command leaves out the "after" words, and its text goes straight to the
    // change in brackets.
    const std::string after = trap.command.empty() ? "" : "after '" + shown(trap.command) + "' ";
    generated.threads.push_back(
        {"trap " + std::to_string(n + 1),
         {"into a trap: " + after + "(" + trap.change + "), " + std::to_string(trap.lost_states) +
          " states where the game can no longer be won"},
         key_lines_of(trap.commands)});
  }

  // Which actions the threads do, and which can become done at all.
  std::vector<bool> covered(ACTION_COUNT + 1, false);
  // Coverage comes from playing the finished key lines, not from the searches' results. An action
  // counts as covered as soon as one thread has it done at some point.
  for (const GeneratedThread& thread : generated.threads) {
    const ThreadRun run = play_thread(game, thread.keys);
    for (int number = 1; number <= ACTION_COUNT; ++number)
      if (run.done_at_some_point[number]) covered[number] = true;
  }
  std::vector<bool> missing(ACTION_COUNT + 1, false);
  bool any_missing = false;
  for (int number = 1; number <= ACTION_COUNT; ++number) {
    const Action& action = game.actions[number];
    // The emptiness test must come first, as it guards the read of the mark's first character.
    const bool once =
        !action.once_mark.empty() && (action.once_mark[0] == 'N' || action.once_mark[0] == 'n');
    // Actions with another mark, or with no command to show, are left out of the note even when no
    // thread does them.
    if (once && !covered[number] && !action.command.empty()) missing[number] = any_missing = true;
  }
  if (any_missing)
    generated.notes.push_back("actions these threads never do: " + done_list(game, missing));
  return generated;
}

}  // namespace tamblewick
