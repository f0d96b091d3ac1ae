// The solver: the shortest walkthrough, replayed through the runner, and the traps where a win is
// lost.
#include "tools/solve.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "console/cp437.hpp"
#include "rules/words.hpp"
#include "tools/search_game.hpp"

namespace tamblewick {

namespace {

ExploreOptions explore_options(const SolveOptions& options) {
  ExploreOptions explore;
  explore.threads = options.threads;
  explore.max_states = options.max_states;
  explore.interrupted = options.interrupted;
  explore.progress = options.progress;
  explore.progress_context = options.progress_context;
  return explore;
}

// A plain solve stops at the first win that counts; a search for dead ends
// goes through every state and marks which can still win.
ExploreGoal goal_of(const SolveOptions& options) {
  ExploreGoal goal;
  goal.stop_at_win = !options.dead_ends;
  goal.full_score = options.full_score;
  goal.mark_winnable = options.dead_ends;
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
  result.score = replay_win(*found.space.game, walkthrough);
  result.full_score_reached = result.score >= result.max_score;
  result.walkthrough = std::move(walkthrough);
}

// --- Dead ends ---------------------------------------------------------------

std::string place_of(const World& game, const Item& item) {
  if (item.carried) return "carried";
  if (item.location == 0) return "nowhere";
  if (World::Rooms::names(item.location))
    return "in " + std::string(game.rooms[item.location].name.view()) + " (room " +
           std::to_string(item.location) + ")";
  return "at " + std::to_string(item.location);
}

std::string item_name(const World& game, int i) {
  const Item& item = game.items[i];
  if (item.noun.empty()) return "item " + std::to_string(i);
  return "the " + std::string(item.noun.view());
}

std::string action_name(const World& game, int a) {
  const Action& action = game.actions[a];
  const Text<50>& phrase = action.command.empty() ? action.alt_command : action.command;
  return "action " + std::to_string(a) + " (" + std::string(phrase.view()) + ")";
}

// What a command changed between two states, in words.
std::string describe_change(const World& game, const World& before, const World& after) {
  std::string change;
  const auto add = [&](const std::string& part) { change += (change.empty() ? "" : "; ") + part; };
  if (before.current_room != after.current_room)
    add("moves to " + std::string(game.rooms[after.current_room].name.view()) + " (room " +
        std::to_string(after.current_room) + ")");
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    const Item& was = before.items[i];
    const Item& is = after.items[i];
    if (was.location == is.location && was.carried == is.carried) continue;
    add(item_name(game, i) + ": " + place_of(game, was) + " -> " + place_of(game, is));
  }
  for (int a = 1; a <= ACTION_COUNT; ++a) {
    if (before.actions[a].done == after.actions[a].done) continue;
    add(action_name(game, a) + (after.actions[a].done == 1 ? " done" : " undone"));
  }
  if (change.empty() && before.score != after.score)
    add("score " + std::to_string(before.score) + " -> " + std::to_string(after.score));
  return change;
}

// How the command into a sealing state changed the game, in words.
std::string sealing_change(const StateSpace& space, StateIndex state) {
  const StateIndex parent = space.parent(state);
  if (parent == NO_STATE) return "the game cannot be won from the start";
  const World& game = game_of(*space.game);
  auto before = std::make_unique<World>(game);
  auto after = std::make_unique<World>(game);
  put_state(*space.game, space.state(parent), *before);
  put_state(*space.game, space.state(state), *after);
  return describe_change(game, *before, *after);
}

// Every state from which no win can be reached, grouped into traps: a lost
// state whose shortest way in comes from a winnable one seals the game,
// and the trap is the command and what it changed; every other lost state
// belongs to the trap its shortest way first fell into.
void find_traps(const StateSpace& space, SolveResult& result) {
  const std::uint64_t count = space.size();
  std::map<std::pair<std::string, std::string>, std::size_t> trap_of;
  std::vector<std::uint32_t> trap_at(count, NO_STATE);
  for (std::uint64_t s = 0; s < count; ++s) {
    const auto state = static_cast<StateIndex>(s);
    if (space.winnable(state)) continue;
    ++result.lost_states;
    const StateIndex parent = space.parent(state);
    if (parent != NO_STATE && !space.winnable(parent)) {
      trap_at[s] = trap_at[parent];
      ++result.traps[trap_at[s]].lost_states;
      continue;
    }
    const std::string command =
        parent == NO_STATE ? "" : command_text(*space.game, space.command(state));
    const std::string change = sealing_change(space, state);
    const auto [entry, added] = trap_of.try_emplace({command, change}, result.traps.size());
    if (added) result.traps.push_back(Trap{command, change, space.commands_to(state), 0, 0});
    trap_at[s] = static_cast<std::uint32_t>(entry->second);
    ++result.traps[entry->second].sealing_states;
    ++result.traps[entry->second].lost_states;
  }
  std::stable_sort(result.traps.begin(), result.traps.end(), [](const Trap& a, const Trap& b) {
    return std::make_tuple(a.commands.size(), -static_cast<long long>(a.lost_states)) <
           std::make_tuple(b.commands.size(), -static_cast<long long>(b.lost_states));
  });
  result.dead_ends_found = true;
}

}  // namespace

std::vector<std::string> search_commands(const World& game) {
  return typeable_commands(game);
}

std::uint64_t default_max_states(const World& game, const SolveOptions& options) {
  const auto compiled = compile_search_game(game, options.full_score);
  const double budget = static_cast<double>((std::uint64_t{896} << 20) - fixed_search_bytes());
  return static_cast<std::uint64_t>(budget / bytes_per_state(*compiled));
}

SolveResult solve_game(const World& game, const SolveOptions& options) {
  const auto compiled = compile_search_game(game, options.full_score);
  ExploreOptions explore = explore_options(options);
  if (explore.max_states == 0) explore.max_states = default_max_states(game, options);
  Exploration found = run_exploration(compiled, explore, goal_of(options));

  SolveResult result;
  result.end = end_of(found, options);
  result.max_score = max_score(*compiled);
  result.threads =
      options.threads != 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  result.state_bytes = state_bytes(*compiled) + 5;
  result.states = found.states_searched;
  result.transitions = found.space.transitions;
  result.depth = found.depth_searched;
  result.seconds = found.space.seconds;
  give_walkthrough(found, result);
  if (found.space.winnable_marked()) find_traps(found.space, result);
  if (options.dead_ends) result.space = std::make_shared<const StateSpace>(std::move(found.space));
  return result;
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
