#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "search/state_space.hpp"
#include "world/world.hpp"

namespace tamblewick {

// The solver: the shortest winning walkthrough of a game, found by a
// breadth-first search over its states (state_space.hpp), and where the game
// can no longer be won. What it reports is replayed through the runner.

struct SolveOptions {
  bool full_score = false;       // a win counts only with the game's maximum score
  bool dead_ends = false;        // search everything and find where a win is lost
  unsigned threads = 0;          // 0: every core
  std::uint64_t max_states = 0;  // 0: as many as fit in about 1 GiB
  const std::atomic<bool>* interrupted = nullptr;  // set to stop early
  // Called from the searching threads' coordinator every quarter second.
  void (*progress)(void* context, const SearchProgress& progress) = nullptr;
  void* progress_context = nullptr;
};

enum class SearchEnd {
  won,          // a winning walkthrough was found
  unwinnable,   // every reachable state was searched and none wins
  state_limit,  // max_states was reached first
  interrupted,
};

// A place where the game can no longer be won: a command that takes the
// player from a state where a win can still be reached to one where it
// cannot. Traps are grouped by the command and by what it changed.
struct Trap {
  std::string command;
  std::string change;                 // what the command changed, in words
  std::vector<std::string> commands;  // the shortest way into the trap
  std::uint64_t sealing_states = 0;   // states in which this command seals the game
  std::uint64_t lost_states = 0;      // the unwinnable states behind them
};

struct SolveResult {
  SearchEnd end = SearchEnd::unwinnable;
  // The shortest winning walkthrough (with --full-score: the shortest with
  // the maximum score, or failing that the shortest that reaches the best
  // score a win can); empty when no win was found.
  std::vector<std::string> walkthrough;
  Number score = 0;  // at the end of the walkthrough
  Number max_score = 0;
  bool full_score_reached = false;
  std::uint64_t states = 0;
  std::uint64_t transitions = 0;
  int depth = 0;  // commands from the start of the deepest states searched
  double seconds = 0;
  unsigned threads = 1;
  int state_bytes = 0;  // bytes of one stored state and how it was reached
  // With dead_ends, after a complete search.
  bool dead_ends_found = false;
  std::uint64_t lost_states = 0;
  std::vector<Trap> traps;  // most states first
  // With dead_ends, the states searched, for explaining the traps without
  // a search of their own.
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

// The walkthrough as a key script for the runner: one command a line in
// UTF-8, `n` after a command that asks whether to quit, and a last empty
// line for the key the won game waits for.
std::string walkthrough_keys(const std::vector<std::string>& walkthrough);

// A command as the player would read it: code page 437 shown as UTF-8.
std::string shown(std::string_view command);

}  // namespace tamblewick
