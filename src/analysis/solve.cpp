// The solver: the shortest walkthrough, replayed through the runner, and the traps where a win is
// lost.
#include "analysis/solve.hpp"

#include <algorithm>
#include <atomic>
#include <map>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "console/cp437.hpp"
#include "rules/words.hpp"
#include "search/search_game.hpp"
#include "search/state_flow.hpp"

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

std::string place_of(const World& game, Number location, bool carried) {
  if (carried) return "carried";
  if (location == 0) return "nowhere";
  if (World::Rooms::names(location))
    return "in " + std::string(game.rooms[location].name.view()) + " (room " +
           std::to_string(location) + ")";
  return "at " + std::to_string(location);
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
std::string describe_change(const World& game, const StateView& before, const StateView& after) {
  std::string change;
  const auto add = [&](const std::string& part) { change += (change.empty() ? "" : "; ") + part; };
  if (before.room != after.room)
    add("moves to " + std::string(game.rooms[after.room].name.view()) + " (room " +
        std::to_string(after.room) + ")");
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    if (before.location[i] == after.location[i] && before.carried[i] == after.carried[i]) continue;
    add(item_name(game, i) + ": " + place_of(game, before.location[i], before.carried[i]) + " -> " +
        place_of(game, after.location[i], after.carried[i]));
  }
  for (int a = 1; a <= ACTION_COUNT; ++a) {
    if (before.done[a] == after.done[a]) continue;
    add(action_name(game, a) + (after.done[a] ? " done" : " undone"));
  }
  if (change.empty() && before.score != after.score)
    add("score " + std::to_string(before.score) + " -> " + std::to_string(after.score));
  return change;
}

// How the command into a sealing state changed the game, in words.
std::string sealing_change(const StateSpace& space, StateIndex state) {
  const StateIndex parent = space.parent(state);
  if (parent == NO_STATE) return "the game cannot be won from the start";
  const SearchGame& game = *space.game;
  return describe_change(game_of(game), decode(game, space.state(parent)),
                         decode(game, space.state(state)));
}

// The states of an explored space in blocks, for passes over it on
// several threads.
constexpr std::uint64_t STATE_BLOCK = 4096;
std::size_t state_blocks(const StateSpace& space) {
  return (space.size() + STATE_BLOCK - 1) / STATE_BLOCK;
}
std::pair<std::uint64_t, std::uint64_t> states_in_block(const StateSpace& space,
                                                        std::size_t block) {
  return {block * STATE_BLOCK, std::min<std::uint64_t>(space.size(), (block + 1) * STATE_BLOCK)};
}

// A lost state whose shortest way in comes from a winnable one (or that is
// the start) seals the game.
bool seals(const StateSpace& space, StateIndex state) {
  const StateIndex parent = space.parent(state);
  return !space.winnable(state) && (parent == NO_STATE || space.winnable(parent));
}

// The sealing states of a block, with the kinds of sealing (the command
// and what it changed) among them.
struct Sealed {
  std::vector<StateIndex> states;                          // in order
  std::vector<std::uint32_t> kind;                         // of each state, an index into `kinds`
  std::vector<std::pair<std::string, std::string>> kinds;  // in the order first met
  std::vector<StateIndex> first;                           // the first state of each kind
};

Sealed sealed_in(const StateSpace& space, std::size_t block) {
  Sealed in;
  std::map<std::pair<std::string, std::string>, std::uint32_t> kind_of;
  const auto [begin, end] = states_in_block(space, block);
  for (std::uint64_t s = begin; s < end; ++s) {
    const auto state = static_cast<StateIndex>(s);
    if (!seals(space, state)) continue;
    const bool start = space.parent(state) == NO_STATE;
    std::pair<std::string, std::string> kind{
        start ? "" : command_text(*space.game, space.command(state)), sealing_change(space, state)};
    const auto [entry, added] =
        kind_of.try_emplace(kind, static_cast<std::uint32_t>(in.kinds.size()));
    if (added) {
      in.kinds.push_back(std::move(kind));
      in.first.push_back(state);
    }
    in.states.push_back(state);
    in.kind.push_back(entry->second);
  }
  return in;
}

constexpr std::uint32_t NO_TRAP = 0xFFFFFFFF;

// Numbers the kinds of sealing as traps in the order first met, block by
// block, and gives each sealing state its trap.
void number_traps(const StateSpace& space, const std::vector<Sealed>& sealed,
                  std::uint32_t* trap_at, SolveResult& result) {
  std::map<std::pair<std::string, std::string>, std::uint32_t> trap_of;
  for (const Sealed& in : sealed) {
    std::vector<std::uint32_t> trap_of_kind;
    for (std::size_t k = 0; k < in.kinds.size(); ++k) {
      const auto [entry, added] =
          trap_of.try_emplace(in.kinds[k], static_cast<std::uint32_t>(result.traps.size()));
      if (added) {
        const auto& [command, change] = in.kinds[k];
        result.traps.push_back(Trap{command, change, space.commands_to(in.first[k]), 0, 0});
      }
      trap_of_kind.push_back(entry->second);
    }
    for (std::size_t n = 0; n < in.states.size(); ++n) {
      trap_at[in.states[n]] = trap_of_kind[in.kind[n]];
      ++result.traps[trap_of_kind[in.kind[n]]].sealing_states;
    }
  }
}

// Every other lost state climbs its shortest way in to the first state
// whose trap is known; the sealing state it ends at is the same whichever
// thread gets there first. Counts the lost states of each trap.
void follow_into_traps(const StateSpace& space, unsigned workers, std::uint32_t* trap_at,
                       SolveResult& result) {
  const auto trap_of = [&](StateIndex s) {
    return std::atomic_ref<std::uint32_t>(trap_at[s]).load(std::memory_order_relaxed);
  };
  // Eight counts more than there are traps, so that no two workers' counts
  // share a line of the cache.
  std::vector<std::vector<std::uint64_t>> lost_in(
      workers, std::vector<std::uint64_t>(result.traps.size() + 8, 0));
  in_parallel(state_blocks(space), workers, [&](unsigned worker, std::size_t block) {
    const auto [begin, end] = states_in_block(space, block);
    for (std::uint64_t s = begin; s < end; ++s) {
      const auto state = static_cast<StateIndex>(s);
      if (space.winnable(state)) continue;
      StateIndex at = state;
      while (trap_of(at) == NO_TRAP) at = space.parent(at);
      const std::uint32_t trap = trap_of(at);
      std::atomic_ref<std::uint32_t>(trap_at[state]).store(trap, std::memory_order_relaxed);
      ++lost_in[worker][trap];
    }
  });
  for (std::size_t t = 0; t < result.traps.size(); ++t) {
    for (const auto& counted : lost_in) result.traps[t].lost_states += counted[t];
    result.lost_states += result.traps[t].lost_states;
  }
}

// Every state from which no win can be reached, grouped into traps: a
// sealing state's trap is the command and what it changed; every other
// lost state belongs to the trap its shortest way first fell into. The
// passes over the states run on every worker.
void find_traps(const StateSpace& space, unsigned threads, SolveResult& result) {
  const unsigned worker_count = workers(threads);
  auto trap_at = std::make_unique_for_overwrite<std::uint32_t[]>(space.size());
  std::vector<Sealed> sealed(state_blocks(space));
  in_parallel(sealed.size(), worker_count, [&](unsigned, std::size_t block) {
    const auto [begin, end] = states_in_block(space, block);
    std::fill(trap_at.get() + begin, trap_at.get() + end, NO_TRAP);
    sealed[block] = sealed_in(space, block);
  });
  number_traps(space, sealed, trap_at.get(), result);
  follow_into_traps(space, worker_count, trap_at.get(), result);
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
  return default_state_limit(*compile_search_game(game, options.full_score), options.threads);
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
  if (found.space.winnable_marked()) find_traps(found.space, options.threads, result);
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
