#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "search/search_limits.hpp"
#include "world/world.hpp"

namespace tamblewick {

// The states of a game as the authors' tools search them, and the moves
// between them, computed from the game's rules without playing a turn.
//
// A state is what the rules read and change between commands: the room,
// each item's place and carried flag, each action's done flag and, when
// asked for, the score. The move count is no part of it. Parts that cannot
// change what happens are left out: an item that no action with an effect
// needs stays where it started (taking or dropping it changes nothing), and
// an action that can never become done is never done. A state is packed
// into a few 64-bit words; two states are the same when their words are.

inline constexpr int STATE_WORDS = 6;
struct PackedState {
  std::array<std::uint64_t, STATE_WORDS> words{};
  friend bool operator==(const PackedState&, const PackedState&) = default;
};

// A state read out of its packed form, numbered as the World is (index 0
// unused). Items and actions the state leaves out read as they start.
struct StateView {
  Number room = 1;
  std::array<Number, ITEM_COUNT + 1> location{};
  std::array<bool, ITEM_COUNT + 1> carried{};
  std::array<bool, ACTION_COUNT + 1> done{};
  Number score = 0;  // 0 unless the score is searched
};

using CommandNumber = std::uint8_t;  // an index into search_commands' list
using StateIndex = std::uint32_t;    // a state's number in a StateSpace
inline constexpr StateIndex NO_STATE = 0xFFFFFFFF;

// The rules compiled for searching: built once, read by any number of
// threads at the same time.
struct SearchGame;

// Compiles the loaded game. With `with_score` the score is part of the
// state (needed to tell wins with the full score apart). Throws
// std::length_error when the game's state does not fit a PackedState or
// it has more than 255 commands to try.
//
// With `every_item_needed`, an item that only actions without an effect
// need is part of the state too: every action then succeeds where the
// runner's does (`Successor::succeeded`), at the price of more states.
std::shared_ptr<const SearchGame> compile_search_game(const World& game, bool with_score,
                                                      bool every_item_needed = false);

// The game as compiled: its start (room 1, score 0, its items where the
// file puts them) and the highest score the status bar shows.
const World& game_of(const SearchGame& game);
PackedState start_state(const SearchGame& game);
Number max_score(const SearchGame& game);
bool score_searched(const SearchGame& game);
// Which parts of the World the state holds.
bool holds_item(const SearchGame& game, int item);
bool holds_action(const SearchGame& game, int action);
// The actions whose success `Successor::succeeded` gives as the runner's
// turn does, one bit each: those whose needs name only items the state
// holds (every action, with `every_item_needed`). For any other action it
// tells whether the action succeeds with the items left out where they
// start.
std::uint64_t success_followed(const SearchGame& game);
// Bytes of one stored state (its packed bits, rounded up to bytes).
int state_bytes(const SearchGame& game);

StateView decode(const SearchGame& game, const PackedState& state);
// Puts the state into a World that holds the game (room, items, done
// flags, score), as play_turn would find it.
void put_state(const SearchGame& game, const PackedState& state, World& world);
// The state of a World that plays the game.
PackedState state_of(const SearchGame& game, const World& world);

// The commands tried, in the order tried: of two equally short ways, the
// one whose commands come first here is found.
const std::vector<std::string>& commands(const SearchGame& game);
const std::string& command_text(const SearchGame& game, CommandNumber command);

// What one command does in one state.
struct Successor {
  CommandNumber command = 0;
  PackedState next;             // equal to the state when nothing changed
  Number points = 0;            // scored by this command
  Number score = 0;             // after it, when the score is searched; else `points`
  bool won = false;             // the command wins the game (next is where it ends)
  std::uint64_t succeeded = 0;  // bit a: action a succeeded in this turn
};

// Every command worth trying in the state, in command order, with what it
// does: the directions with an exit from this room, get for items here,
// drop for items carried, get all and drop all when they move something,
// and the phrases of actions in this room or in any room. A command left
// out changes nothing. Clears `out` first.
void successors(const SearchGame& game, const PackedState& state, std::vector<Successor>& out);

// What a command does in a state, whether or not it is worth trying.
Successor play_command(const SearchGame& game, const PackedState& state, CommandNumber command);

// The same, found by playing the command through the runner's own turn
// (play_turn on a World that holds the state): the measure the compiled
// rules are checked against.
Successor play_command_in_runner(const SearchGame& game, const PackedState& state,
                                 CommandNumber command);

// Where the compiled rules and the runner's turn part in the state: each
// command played both ways must give the same next state, points, score,
// end and successes (of the actions success_followed gives), `successors`
// must give what play_command gives, and a command it leaves out must
// change nothing. Empty when they agree; else the first command on which
// they part and what differs, in words.
std::string disagreement_with_runner(const SearchGame& game, const PackedState& state);

// Whether the runner's command line takes the text as typed: one to 40
// characters, each one a key of its own (not Enter, Backspace or Escape).
bool can_be_typed(std::string_view command);

// --- Exploring the states ----------------------------------------------------

// The limits of an exploration: threads, state limit (0: default_state_limit),
// interruption, progress.
using ExploreOptions = SearchLimits;

// The states a search stores unless told otherwise: as many as fit in
// about 1 GiB, or in three quarters of the memory available
// (memory_available) when that is less, every structure the search grows
// counted, so that the limit is met before memory runs out.
std::uint64_t default_state_limit(const SearchGame& game, unsigned threads);

// Thrown by a search when memory runs out on any of its threads: how far
// it had come, and the length of the win it had found (-1 for none).
struct SearchOutOfMemory : std::bad_alloc {
  SearchProgress progress;
  int win_commands = -1;
};
// The failure in words: "out of memory after 1234 states, 12 commands
// deep, without a win".
std::string words_of(const SearchOutOfMemory& failure);

// The states reached, in breadth-first order (so by distance from the
// start), each with the state and command it was first reached from.
struct StateSpaceData;
struct StateSpace {
  std::shared_ptr<const SearchGame> game;
  std::shared_ptr<StateSpaceData> data;
  ExploreEnd end = ExploreEnd::complete;
  std::uint64_t transitions = 0;  // commands tried in the states expanded
  double seconds = 0;

  std::uint64_t size() const;
  PackedState state(StateIndex index) const;
  StateIndex find(const PackedState& state) const;  // NO_STATE when not reached
  // The stored state each move leads to: NO_STATE for a win, a move that
  // stays, or a state not reached. The look-ups overlap, so this is much
  // faster than a find per move.
  void find_moves(const PackedState& from, const std::vector<Successor>& moves,
                  std::vector<StateIndex>& next) const;
  int depth(StateIndex index) const;  // commands from the start
  int depth() const;                  // of the deepest state
  // Whether a win can still be reached from the state (only when the
  // exploration was asked to mark it and ended complete).
  bool winnable(StateIndex index) const;
  bool winnable_marked() const;
  // The state it was first reached from (NO_STATE for the start) and by
  // which command.
  StateIndex parent(StateIndex index) const;
  CommandNumber command(StateIndex index) const;
  // A shortest way from the start to the state.
  std::vector<CommandNumber> path_to(StateIndex index) const;
  std::vector<std::string> commands_to(StateIndex index) const;
};

// Finds every state reachable from the start. With `mark_winnable`, marks
// afterwards which states can still reach a win (with the score searched:
// a win with the maximum score).
StateSpace explore(std::shared_ptr<const SearchGame> game, const ExploreOptions& options,
                   bool mark_winnable);

// A shortest way to the first state that satisfies `goal` (tested on every
// state reached, the start included). The way is empty when the start
// satisfies it; `end` is found when one was found.
struct ShortestPath {
  ExploreEnd end = ExploreEnd::complete;
  std::vector<CommandNumber> commands;
  PackedState state;  // where the way ends
  std::uint64_t states = 0;
  std::uint64_t transitions = 0;
};
ShortestPath shortest_path(std::shared_ptr<const SearchGame> game,
                           const std::function<bool(const StateView&)>& goal,
                           const ExploreOptions& options);

// Goals for shortest_path.
std::function<bool(const StateView&)> action_done_goal(int action);
std::function<bool(const StateView&)> item_carried_goal(int item);

}  // namespace tamblewick
