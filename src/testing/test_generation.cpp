// The threads that test --generate writes, chosen from the solver's searches.
#include "testing/test_generation.hpp"

#include <array>
#include <filesystem>

#include "analysis/naming.hpp"
#include "gamefile/report.hpp"
#include "rules/action_rules.hpp"
#include "search/state_flow.hpp"
#include "search/state_space.hpp"
#include "testing/test_threads.hpp"

namespace tamblewick {

// Turns the results of two solver searches into named threads of key lines, and those into the
// text of a test file. The overload that takes limits runs the searches; the other collects the
// threads in one GeneratedThreads, to which the helpers append threads and notes. Wins come first,
// then traps, then coverage: the coverage step plays the threads collected so far and adds ways to
// actions they leave undone, so it has to run last. generated_file_text plays the threads once
// more to write down what the game answers.
std::vector<std::string> key_lines_of(const std::vector<std::string>& walkthrough) {
  std::vector<std::string> keys;
  for (const std::string& command : walkthrough) {
    keys.push_back(shown(command));
    // The quit question reads a line of its own. Without the answer the next command would be
    // taken for it: "q", "look" becomes "q", "n", "look".
    if (command == "q" || command == "quit") keys.emplace_back("n");
  }
  return keys;
}

namespace {

// `done` is indexed by action number, which starts at 1, so it needs ACTION_COUNT + 1 entries;
// entry 0 is not looked at.
std::string done_list(const World& game, const std::vector<bool>& done) {
  std::vector<std::string> names;
  for (int number = 1; number <= ACTION_COUNT; ++number) {
    if (done[number]) names.push_back(shown(action_name(game, number)));
  }
  return listed(names, names.size());
}

std::string score_of(const SolveResult& result) {
  return counted(result.walkthrough.size(), "command") + ", score " + std::to_string(result.score) +
         " out of " + std::to_string(result.max_score);
}

// The state in which the most of the uncovered actions are done (of
// equally many, the first in the order the search found them), or
// NO_STATE when none adds one; searched on every core. Notes which
// actions can be done at all.
StateIndex best_coverage_state(const StateSpace& space, const std::vector<bool>& covered,
                               std::vector<bool>& doable) {
  // What one worker found. A worker writes to its own Best alone, so the search needs no lock, and
  // the parts are merged after it.
  struct Best {
    int count = 0;
    StateIndex state = NO_STATE;
    std::array<bool, ACTION_COUNT + 1> doable{};
  };
  std::vector<Best> best(workers(0));
  in_parallel(
      space.size(), static_cast<unsigned>(best.size()), [&](unsigned worker, std::size_t s) {
        const StateView state = decode(*space.game, space.state(static_cast<StateIndex>(s)));
        int count = 0;
        for (int number = 1; number <= ACTION_COUNT; ++number) {
          if (!state.done[number]) continue;
          // Noted before `covered` is asked: note_never_done needs the actions that can be done at
          // all, covered or not.
          best[worker].doable[number] = true;
          if (!covered[number]) ++count;
        }
        Best& mine = best[worker];
        // Equal counts go to the lower state index, so the order in which a worker meets its
        // states does not matter: of states 40 and 12 with three new actions each, 12 wins. A
        // state that adds nothing is not taken.
        if (count > mine.count || (count == mine.count && count > 0 && s < mine.state))
          mine.count = count, mine.state = static_cast<StateIndex>(s);
      });
  Best all;
  for (const Best& part : best) {
    for (int number = 1; number <= ACTION_COUNT; ++number)
      if (part.doable[number]) doable[number] = true;
    // The same tie rule as within a worker, so the choice does not depend on how the states were
    // shared out.
    if (part.count > all.count || (part.count == all.count && part.state < all.state))
      all.count = part.count, all.state = part.state;
  }
  return all.count > 0 ? all.state : NO_STATE;
}

// The once-only actions with a phrase that no state has done.
void note_never_done(const World& game, const std::vector<bool>& doable,
                     const std::vector<bool>& covered, GeneratedThreads& generated) {
  std::vector<bool> never(ACTION_COUNT + 1, false);
  bool any = false;
  for (int number = 1; number <= ACTION_COUNT; ++number) {
    const Action& action = game.actions[number];
    // `covered` is asked too, because an action done while a thread was played is possible even if
    // no stored state shows it done.
    if (is_once_only(action) && !action.command.empty() && !doable[number] && !covered[number])
      never[number] = any = true;
  }
  if (any) generated.notes.push_back("actions that can never be done: " + done_list(game, never));
}

// Threads that do the actions the others leave undone: greedily, each the
// shortest way to the state in which the most of those actions are done,
// until no state adds one.
void add_coverage_threads(const World& game, const StateSpace* space, GeneratedThreads& generated) {
  // The caller passes null when the search for dead ends did not finish. Part of the states could
  // not show which actions are impossible.
  if (space == nullptr) {
    generated.notes.push_back("no coverage threads: the search did not cover every state");
    return;
  }
  std::vector<bool> covered(ACTION_COUNT + 1, false);
  // Plays the thread instead of looking at its last state, so an action that was done and later
  // undone counts as covered.
  const auto cover = [&](const std::vector<std::string>& keys) {
    const ThreadRun run = play_thread(game, keys);
    for (int number = 1; number <= ACTION_COUNT; ++number)
      if (run.done_at_some_point[number]) covered[number] = true;
  };
  for (const GeneratedThread& thread : generated.threads) cover(thread.keys);
  std::vector<bool> doable(ACTION_COUNT + 1, false);
  // A chosen state has at least one uncovered action done, and playing the way to it covers that
  // action, so the rounds run out. With 3, 7 and 9 uncovered, a state that has done 3 and 7 gives
  // "coverage 1", and one that has done 9 gives "coverage 2".
  for (int round = 1;; ++round) {
    const StateIndex best = best_coverage_state(*space, covered, doable);
    if (best == NO_STATE) break;
    const std::vector<std::string> keys = key_lines_of(space->commands_to(best));
    // Copied before the new keys are played, so that the comment can name what this thread adds,
    // actions done on the way included.
    const std::vector<bool> before = covered;
    cover(keys);
    std::vector<bool> added(ACTION_COUNT + 1, false);
    for (int number = 1; number <= ACTION_COUNT; ++number)
      added[number] = covered[number] && !before[number];
    generated.threads.push_back({"coverage " + std::to_string(round),
                                 {"does what no thread above does: " + done_list(game, added)},
                                 keys});
  }
  // The loop has searched the states at least once by now, even when nothing was left to cover, so
  // `doable` is filled.
  note_never_done(game, doable, covered, generated);
}

// One thread into each trap, numbered as every tool numbers them.
void add_trap_threads(const SolveResult& dead_ends, GeneratedThreads& generated) {
  // The space and the traps are used only after a finished search for dead ends.
  if (!dead_ends.dead_ends_found) return;
  const StateSpace& space = *dead_ends.space;
  for (std::size_t n = 0; n < dead_ends.traps.size(); ++n) {
    const Trap& trap = dead_ends.traps[n];
    const std::string cost =
        cost_words(*space.game, decode(*space.game, space.state(trap.after)), trap.cost);
    generated.threads.push_back(
        {"trap " + std::to_string(n + 1),
         {"into a trap: after '" + shown(command_text(*space.game, trap.command)) +
          "' the game can no longer be won" + (cost.empty() ? "" : ": " + shown_text(cost)) + "; " +
          counted(trap.lost_states, "state") + " lost"},
         key_lines_of(trap.way_in)});
  }
}

}  // namespace

GeneratedThreads generate_threads(const World& game, const SolveResult& shortest,
                                  const SolveResult& full) {
  GeneratedThreads generated;
  // A search that hit its limit after finding a win goes on: its win still makes a thread, and a
  // note tells that traps are unknown.
  if (shortest.end == SearchEnd::state_limit && shortest.walkthrough.empty()) {
    generated.stopped_at_limit = true;
    generated.states = shortest.states;
    return generated;
  }
  if (!shortest.dead_ends_found)
    generated.notes.push_back("the search for traps stopped at its limit of " +
                              std::to_string(shortest.states) + " states: no trap is known");
  if (!shortest.walkthrough.empty()) {
    generated.threads.push_back({"shortest win",
                                 {"the shortest win: " + score_of(shortest)},
                                 key_lines_of(shortest.walkthrough)});
  } else {
    // The search that ran into its limit without a win has returned above, so the note can speak
    // of the game and not of the search.
    generated.notes.push_back("no win was found: the game cannot be won as it stands");
  }
  // Equal walkthroughs would give the same thread twice; the first thread gets a further comment
  // instead. It is the shortest win, since no other thread has been added at that point.
  if (!full.walkthrough.empty() && full.walkthrough != shortest.walkthrough) {
    const std::string what = full.full_score_reached ? "the shortest win with the full score: "
                                                     : "no win reaches the full score; the best: ";
    generated.threads.push_back(
        {"full score", {what + score_of(full)}, key_lines_of(full.walkthrough)});
  } else if (full.full_score_reached && !generated.threads.empty()) {
    generated.threads.front().comments.push_back("it reaches the full score too");
  }
  add_trap_threads(shortest, generated);
  // The space stays owned by `shortest`; the pointer is borrowed for this call.
  add_coverage_threads(game, shortest.dead_ends_found ? shortest.space.get() : nullptr, generated);
  return generated;
}

std::string generated_file_text(const World& game, const std::string& game_line,
                                const GeneratedThreads& generated) {
  std::string text =
      "# Threads written by tamblewick from the solver's searches.\n"
      "# Read them through once; from then on run tamblewick test after every change,\n"
      "# and tamblewick test --bless --thread NAME when a change is meant.\n";
  for (const std::string& note : generated.notes) text += "# " + note + "\n";
  text += "game " + game_line + "\n";
  for (const GeneratedThread& thread : generated.threads) {
    text += "\n";
    // The expected transcript is what the game shows now, so a new file records present behaviour,
    // right or wrong, until someone reads it through.
    for (const std::string& line :
         new_thread_lines(thread.name, thread.comments, play_thread(game, thread.keys)))
      text += line + "\n";
  }
  return text;
}

std::string game_line_for(const std::string& game_path, const std::string& output) {
  namespace fs = std::filesystem;
  // The output path is made absolute first, because a bare file name has an empty parent. For
  // output "tests/a.txt" and game "games/b.qav" the line reads "../games/b.qav".
  const fs::path folder = output.empty() ? fs::current_path() : fs::absolute(output).parent_path();
  return fs::absolute(game_path).lexically_relative(folder).string();
}

GeneratedThreads generate_threads(const World& game, const SearchLimits& limits) {
  SolveOptions options;
  options.limits = limits;
  options.dead_ends = true;
  // Two searches with the same limits: the first for the shortest win and the traps, the second
  // for the full score without looking for dead ends again.
  const SolveResult shortest = solve_game(game, options);
  options.dead_ends = false;
  options.full_score = true;
  return generate_threads(game, shortest, solve_game(game, options));
}

}  // namespace tamblewick
