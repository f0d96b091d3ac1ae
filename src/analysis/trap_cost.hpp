#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/naming.hpp"
#include "checks/checker.hpp"
#include "search/state_space.hpp"

namespace tamblewick {

// What the player can still make happen from some state on, in the game's
// own terms: the rooms entered, the items carried, the exits taken, the
// actions done, the texts that only show once an action is done, and
// whether the game can be won.
struct Reach {
  std::bitset<ROOM_COUNT + 1> rooms;
  // Carried, lying portable where the player stands (get takes it), or
  // put into the player's hands by an action.
  std::bitset<ITEM_COUNT + 1> items;
  std::bitset<ROOM_COUNT * DIRECTION_COUNT> exits;  // exit_index(room, direction)
  std::bitset<ACTION_COUNT + 1> actions;            // succeeded at least once
  std::bitset<ITEM_COUNT + 1> examine_texts_done;   // shown by examine
  std::bitset<ACTION_COUNT + 1> room_texts_done;    // shown by look
  bool wins = false;
  std::uint64_t states = 0;
};

constexpr int exit_index(int room, int direction) {
  return (room - 1) * DIRECTION_COUNT + direction - 1;
}

void merge(Reach& into, const Reach& from);

// Everything that can happen from each of the states on (each itself
// included), over the explored states, searched on `threads` threads.
std::vector<Reach> reach_from_each(const StateSpace& space, const std::vector<StateIndex>& from,
                                   unsigned threads);
// Everything that happens in any state of the space.
Reach reach_of_all(const StateSpace& space, unsigned threads);

using ActionSet = std::bitset<ACTION_COUNT + 1>;
// The actions that every win from the start does (the winning one too).
ActionSet actions_every_win_needs(const StateSpace& space, unsigned threads);

// What a command cost: what could still happen before it and never can
// after it.
struct Cost {
  std::vector<int> exits;           // exit_index of exits closed for good in rooms still visited
  std::vector<int> rooms;           // never entered again
  std::vector<int> items;           // never carried again
  std::vector<int> needed_actions;  // a win from before did them; never again
  int points = 0;                   // positive points never scored again
  bool empty() const {
    return exits.empty() && rooms.empty() && items.empty() && needed_actions.empty() && points == 0;
  }
};

// Compares what could happen before a command (`was`) with what can after
// it (`is`, from the state `after`); of the actions lost, those in
// `win_needs` are named.
Cost cost_between(const World& game, const Reach& was, const Reach& is, const StateView& after,
                  const ActionSet& win_needs);

// The cost in words, naming where each lost item is left in `after`:
// "the way down from Hall to Crypt never opens again; the rope (in Crypt)
// can never be carried".
std::string cost_words(const SearchGame& game, const StateView& after, const Cost& cost);

// The one model of a trap, which every tool reports. A trap is a kind of
// move from a state that can still win to one that cannot: the actions it
// makes succeed, the rooms it goes from and to, and its command when no
// action succeeds (an action's phrases are one trap). Its way in is the
// shortest way to a state it is made from (of equally short ones, the one
// whose commands come first) and then its command; its lost
// states are those its moves lead into and every state reached from them
// (two traps may lose the same state).
struct Trap {
  CommandNumber command = 0;      // the last of the way in
  StateIndex before = NO_STATE;  // where the way in ends, before the command
  StateIndex after = NO_STATE;   // where the command leads from there
  int field = 0;  // where the command's effect is written: an action, an exit or an item
  std::vector<std::string> way_in;  // from the start, the trap's command last
  std::uint64_t lost_states = 0;
  Cost cost;
};

// Every trap of a space explored whole with its winnable states marked
// (none when the start itself cannot win: no move lost the game). The
// shortest ways in first; of equally short ones, the most lost states
// first, then in the order of the states they start from and of their
// commands. The cost is computed for the first TRAPS_COSTED (a trap after
// them has an empty one).
inline constexpr std::size_t TRAPS_COSTED = 32;
std::vector<Trap> find_traps(const StateSpace& space, unsigned threads);

// A trap as a finding, at its field: "trap: after 'pull lever' the way
// down ...; 79,690 states lost; shortest way in: n, n, pull lever".
Finding trap_finding(const SearchGame& game, const StateSpace& space, const Trap& trap);

// The line a field stands on in a game file written without blank lines.
long field_file_line(int field);

}  // namespace tamblewick
