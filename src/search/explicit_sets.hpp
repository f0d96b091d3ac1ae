#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "search/state_count.hpp"
#include "search/state_space.hpp"

namespace tamblewick {

// The explicit engine's sets of states: a bit for each state of a space
// explored whole, and the moves between them, found once (a pass over
// every state) and kept as each state's list of (command, next state).
// It answers what analyses/state_sets.hpp asks of an engine; the
// predecessors of a set are found by a pass over those lists.
struct ExplicitSets {
  struct Set {
    std::vector<std::uint64_t> words;  // bit s % 64 of word s / 64: state s
    friend bool operator==(const Set&, const Set&) = default;
  };

  // The space must be explored whole (ExploreEnd::complete).
  ExplicitSets(std::shared_ptr<const StateSpace> space, unsigned threads);

  const std::shared_ptr<const SearchGame>& rules() const { return space_->game; }
  const StateSpace& space() const { return *space_; }

  Set none() const;
  Set start() const;
  Set reachable() const;

  Set in_room(Number room) const;
  Set carried(int item) const;
  Set lies_in(int item, Number room) const;
  Set done(int action) const;
  Set wins(CommandNumber command) const;
  Set succeeds(int action, CommandNumber command) const;
  Set exit_open(Number room, int direction) const;

  Set successors(const Set& from) const;
  Set successors(const Set& from, CommandNumber command) const;
  Set predecessors(const Set& to) const;
  Set predecessors(const Set& to, CommandNumber command) const;

  Set unite(const Set& a, const Set& b) const;
  Set intersect(const Set& a, const Set& b) const;
  Set subtract(const Set& a, const Set& b) const;
  bool is_empty(const Set& a) const;
  StateCount count(const Set& a) const;

  PackedState member(const Set& a) const;
  std::vector<CommandNumber> path_to(const Set& a) const;

  // The state of the set that comes first in the space's (breadth-first)
  // order; NO_STATE for an empty set.
  StateIndex first(const Set& a) const;
  static bool holds(const Set& a, StateIndex s) { return (a.words[s / 64] >> (s % 64) & 1) != 0; }

 private:
  // Every move of state s: moves_[first_move_[s] .. first_move_[s + 1]).
  struct Move {
    StateIndex next = NO_STATE;  // NO_STATE: the command wins
    CommandNumber command = 0;
  };
  std::shared_ptr<const StateSpace> space_;
  unsigned threads_ = 0;
  std::vector<std::uint64_t> first_move_;
  std::vector<Move> moves_;

  template <class Holds>
  Set where(const Holds& holds) const;  // the states where holds(index, view)
  // The image or preimage by one command, or by any when it is null.
  Set image(const Set& from, const CommandNumber* command) const;
  Set preimage(const Set& to, const CommandNumber* command) const;
};

}  // namespace tamblewick
