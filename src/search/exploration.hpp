#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "search/state_space.hpp"

namespace tamblewick {

// The exploration behind explore, shortest_path and solve, as the solver
// asks for it: what to stop at, and what was found. Nothing here shows
// how a state is packed (that stays in search_game.hpp, the search's own).

struct FoundWin {
  StateIndex state = NO_STATE;  // the state it was won from
  CommandNumber command = 0;
  Number score = 0;
};

struct ExploreGoal {
  bool stop_at_win = false;  // stop at the first win that counts
  // With the score searched, only a win with the maximum score counts.
  bool full_score = false;
  const std::function<bool(const StateView&)>* state_goal = nullptr;  // stop at the first state
  bool mark_winnable = false;
};

struct Exploration {
  StateSpace space;
  FoundWin first_win;  // the first win that counts, in search order
  FoundWin best_win;   // the first win with the highest score
  StateIndex goal_state = NO_STATE;
  // The states searched: when a goal was found, those up to the end of the
  // level it was found in (the next level's states found so far aside).
  std::uint64_t states_searched = 0;
  // Commands from the start of the deepest state searched: when a goal
  // was found, of the states expanded last; else of the deepest stored.
  int depth_searched = 0;
};

Exploration run_exploration(std::shared_ptr<const SearchGame> game, const ExploreOptions& options,
                            const ExploreGoal& goal);

// The commands a search tries in the game, in the order tried.
std::vector<std::string> typeable_commands(const World& game);

// Plays commands through the runner's own turn on a World of its own.
struct CommandKeys;
enum class RunnerTurn { played, won, stopped };
struct RunnerPlayer {
  std::unique_ptr<World> world;
  std::unique_ptr<Console> console;
  std::unique_ptr<CommandKeys> keys;

  explicit RunnerPlayer(const World& start);
  ~RunnerPlayer();
  RunnerTurn play(const std::string& command);
};

}  // namespace tamblewick
