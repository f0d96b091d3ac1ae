#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/trap_cost.hpp"
#include "search/state_space.hpp"
#include "world/world.hpp"

namespace tamblewick {

// The solver: the shortest winning walkthrough of a game, found by a
// breadth-first search over its states (state_space.hpp), and where the game
// can no longer be won. What it reports is replayed through the runner.

struct SolveOptions {
  bool full_score = false;  // a win counts only with the game's maximum score
  bool dead_ends = false;   // search everything and find where a win is lost
  SearchLimits limits;
};

enum class SearchEnd {
  won,          // a winning walkthrough was found
  unwinnable,   // every reachable state was searched and none wins
  state_limit,  // max_states was reached first
  interrupted,
};

struct SolveResult {
  SearchEnd end = SearchEnd::unwinnable;
  // The shortest winning walkthrough (with --full-score: the shortest with
  // the maximum score, or failing that the shortest that reaches the best
  // score a win can); empty when no win was found.
  std::vector<std::string> walkthrough;
  std::vector<CommandNumber> win;  // the same, as the search numbers its commands
  Number score = 0;                // at the end of the walkthrough
  Number max_score = 0;
  bool full_score_reached = false;
  std::uint64_t states = 0;
  std::uint64_t transitions = 0;
  int depth = 0;  // commands from the start of the deepest states searched
  double seconds = 0;
  unsigned threads = 1;
  int state_bytes = 0;  // bytes of one stored state and how it was reached
  // With dead_ends, after a complete search: the states that can no
  // longer win and the traps (trap_cost.hpp) that hold them, found on
  // `space`, the states explored without the score (whole when
  // dead_ends_found; a search that stopped keeps what it explored).
  bool dead_ends_found = false;
  std::uint64_t lost_states = 0;
  std::vector<Trap> traps;
  std::shared_ptr<const StateSpace> space;
};

// The commands the search tries in every state, in the order it tries
// them (of two equally short walkthroughs, the one whose commands come
// first here is found): the directions, get and drop with each noun, get
// all and drop all, and every phrase of every action that can be typed.
std::vector<std::string> search_commands(const World& game);

// The state limit that keeps the search within about 1 GiB for this game.
std::uint64_t default_max_states(const World& game, const SolveOptions& options);

// Searches the loaded game from its start (room 1, score 0).
SolveResult solve_game(const World& game, const SolveOptions& options);

// The shortest win with the full score, or failing that the best score a
// win reaches: the shortest win itself when it has the full score, else
// a search with the score.
SolveResult full_score_win(const World& game, const SolveResult& shortest,
                           const SearchLimits& limits);

// How the search behind a result ended: complete, or stopped early.
ExploreEnd explore_end(SearchEnd end);

// The walkthrough as a key script for the runner: one command a line in
// UTF-8, `n` after a command that asks whether to quit, and a last empty
// line for the key the won game waits for.
std::string walkthrough_keys(const std::vector<std::string>& walkthrough);

// A command as the player would read it: code page 437 shown as UTF-8.
std::string shown(std::string_view command);

}  // namespace tamblewick
