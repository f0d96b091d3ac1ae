// The explicit engine's sets of states: bits over an explored space.
#include "search/explicit_sets.hpp"

#include <bit>
#include <stdexcept>

#include "rules/movement.hpp"
#include "search/state_flow.hpp"

namespace tamblewick {

namespace {

// A plain read and write of the word, for use on one thread only. State 70 is bit 6 of word 1.
void add(ExplicitSets::Set& set, StateIndex s) {
  set.words[s / 64] |= std::uint64_t{1} << (s % 64);
}

// Sets bits from several threads: each thread's states are apart, but
// two may share a word.
void add_shared(ExplicitSets::Set& set, StateIndex s) {
  // With a plain |= one thread could overwrite a bit another has just set in the same word.
  // Relaxed order is enough, since the bits carry no other data from thread to thread.
  std::atomic_ref<std::uint64_t>(set.words[s / 64])
      .fetch_or(std::uint64_t{1} << (s % 64), std::memory_order_relaxed);
}

// Runs work(state) for every state: on the threads when there are many,
// where starting them costs less than the pass.
template <class Work>
void each_state(std::size_t states, unsigned threads, const Work& work) {
  constexpr std::size_t MANY = std::size_t{1} << 16;
  if (states < MANY) {
    for (std::size_t s = 0; s < states; ++s) work(s);
    return;
  }
  in_parallel(states, threads, [&](unsigned, std::size_t s) { work(s); });
}

}  // namespace

ExplicitSets::ExplicitSets(std::shared_ptr<const StateSpace> space, unsigned threads)
    : space_(std::move(space)), threads_(threads) {
  // Reads the member, as the parameter has been moved from. In a space cut short, a move could
  // lead to a state that has no index.
  if (space_->end != ExploreEnd::complete)
    throw std::invalid_argument("the sets of a space need every state explored");
  const std::size_t states = space_->size();
  // One entry more than there are states, so that the last state's list also has an end.
  first_move_.assign(states + 1, 0);
  // First pass: each state's number of moves goes one entry further on, so no two states write the
  // same entry.
  for_each_state(*space_, threads_,
                 [&](unsigned, StateIndex s, const PackedState&,
                     const std::vector<Successor>& moves) { first_move_[s + 1] = moves.size(); });
  // Turns the counts into offsets: 2, 0 and 3 moves stand as 0, 2, 0, 3 and become 0, 2, 2, 5, so
  // state 1 has an empty list and state 2 has moves 2 to 4.
  for (std::size_t s = 0; s < states; ++s) first_move_[s + 1] += first_move_[s];
  // Sized once before the second pass, so that each thread can fill its states' own ranges without
  // a lock.
  moves_.resize(first_move_[states]);
  // One buffer for each worker, since find_moves writes its answers there while other workers do
  // the same.
  std::vector<std::vector<StateIndex>> next(workers(threads_));
  // The second pass must meet the same moves for each state as the first, or the lists would not
  // fit their ranges.
  for_each_state(*space_, threads_,
                 [&](unsigned worker, StateIndex s, const PackedState& state,
                     const std::vector<Successor>& moves) {
                   space_->find_moves(state, moves, next[worker]);
                   for (std::size_t m = 0; m < moves.size(); ++m) {
                     // find_moves gives no state for a move that stays.
                     const StateIndex to = moves[m].won             ? NO_STATE
                                           : moves[m].next == state ? s
                                                                    : next[worker][m];
                     moves_[first_move_[s] + m] = Move{to, moves[m].command};
                   }
                 });
}

ExplicitSets::Set ExplicitSets::none() const {
  // Rounds up to whole words: 64 states take one word, 65 take two.
  return Set{std::vector<std::uint64_t>((space_->size() + 63) / 64, 0)};
}

ExplicitSets::Set ExplicitSets::start() const {
  Set set = none();
  // The breadth-first order puts the start state at index 0.
  if (space_->size() > 0) add(set, 0);
  return set;
}

ExplicitSets::Set ExplicitSets::reachable() const {
  Set set = none();
  // Sets only the bits of real states. Those left over in the last word stay 0, which count and
  // the comparison of sets rely on.
  for (StateIndex s = 0; s < space_->size(); ++s) add(set, s);
  return set;
}

template <class Holds>
ExplicitSets::Set ExplicitSets::where(const Holds& holds) const {
  Set set = none();
  // `holds` may run on several threads at once, so it must only read what it shares.
  each_state(space_->size(), threads_, [&](std::size_t s) {
    const auto index = static_cast<StateIndex>(s);
    if (holds(index, decode(*space_->game, space_->state(index)))) add_shared(set, index);
  });
  return set;
}

ExplicitSets::Set ExplicitSets::in_room(Number room) const {
  return where([&](StateIndex, const StateView& view) { return view.room == room; });
}

ExplicitSets::Set ExplicitSets::carried(int item) const {
  return where([&](StateIndex, const StateView& view) { return view.carried[item]; });
}

ExplicitSets::Set ExplicitSets::lies_in(int item, Number room) const {
  return where([&](StateIndex, const StateView& view) {
    // The carried flag is asked first: a carried item lies in no room, whatever its location says.
    return !view.carried[item] && view.location[item] == room;
  });
}

ExplicitSets::Set ExplicitSets::done(int action) const {
  return where([&](StateIndex, const StateView& view) { return view.done[action]; });
}

ExplicitSets::Set ExplicitSets::wins(CommandNumber command) const {
  Set set = none();
  for (StateIndex s = 0; s < space_->size(); ++s) {
    for (std::uint64_t m = first_move_[s]; m < first_move_[s + 1]; ++m) {
      // A move without a next state is a win, so the lists answer this without playing the command
      // again.
      if (moves_[m].command == command && moves_[m].next == NO_STATE) add(set, s);
    }
  }
  return set;
}

ExplicitSets::Set ExplicitSets::succeeds(int action, CommandNumber command) const {
  const SearchGame& game = *space_->game;
  return where([&](StateIndex s, const StateView&) {
    // The stored moves do not tell which actions succeeded, so the command is played again from
    // every state. The shift is done before the &: action 3 reads bit 3.
    return (play_command(game, space_->state(s), command).succeeded >> action & 1) != 0;
  });
}

ExplicitSets::Set ExplicitSets::exit_open(Number room, int direction) const {
  const World& game = game_of(*space_->game);
  // exit_is_open lets a direction without a gate through, so a missing exit has to be ruled out
  // here or it would count as open.
  if (!World::Rooms::names(room) || !World::Rooms::names(game.rooms[room].exit[direction]))
    return none();
  return where([&](StateIndex, const StateView& view) {
    // exit_is_open compares the flag with the exit's exit_state, so it is handed over as the
    // number 0 or 1.
    const auto done_of = [&](Number gate) { return static_cast<Number>(view.done[gate] ? 1 : 0); };
    return view.room == room && exit_is_open(game.rooms[room], direction, done_of);
  });
}

ExplicitSets::Set ExplicitSets::image(const Set& from, const CommandNumber* command) const {
  Set set = none();
  // Starts at the first member to skip the empty words before it; an empty set gives NO_STATE and
  // ends the loop at once.
  for (StateIndex s = first(from); s != NO_STATE && s < space_->size(); ++s) {
    if (!holds(from, s)) continue;
    for (std::uint64_t m = first_move_[s]; m < first_move_[s + 1]; ++m) {
      const Move& move = moves_[m];
      // A winning move leads to no state, so it adds nothing to the image. NO_STATE must not reach
      // add, where it would be taken for an index.
      if (move.next != NO_STATE && (command == nullptr || move.command == *command))
        add(set, move.next);
    }
  }
  return set;
}

ExplicitSets::Set ExplicitSets::preimage(const Set& to, const CommandNumber* command) const {
  Set set = none();
  // Moves are stored only forwards, so every state is asked whether one of its moves leads into
  // the set. Each thread adds the state it is looking at, and neighbours can share a word, hence
  // add_shared.
  each_state(space_->size(), threads_, [&](std::size_t s) {
    for (std::uint64_t m = first_move_[s]; m < first_move_[s + 1]; ++m) {
      const Move& move = moves_[m];
      if (move.next == NO_STATE || (command != nullptr && move.command != *command)) continue;
      if (holds(to, move.next)) {
        add_shared(set, static_cast<StateIndex>(s));
        // One move into the set is enough; this leaves the work for this state only, not the whole
        // pass.
        return;
      }
    }
  });
  return set;
}

ExplicitSets::Set ExplicitSets::successors(const Set& from) const {
  return image(from, nullptr);
}
ExplicitSets::Set ExplicitSets::successors(const Set& from, CommandNumber command) const {
  return image(from, &command);
}
ExplicitSets::Set ExplicitSets::predecessors(const Set& to) const {
  return preimage(to, nullptr);
}
ExplicitSets::Set ExplicitSets::predecessors(const Set& to, CommandNumber command) const {
  return preimage(to, &command);
}

ExplicitSets::Set ExplicitSets::unite(const Set& a, const Set& b) const {
  // Both sets must come from the same space: the loop runs over a's words and reads b's at the
  // same places.
  Set set = a;
  for (std::size_t w = 0; w < set.words.size(); ++w) set.words[w] |= b.words[w];
  return set;
}

ExplicitSets::Set ExplicitSets::intersect(const Set& a, const Set& b) const {
  Set set = a;
  for (std::size_t w = 0; w < set.words.size(); ++w) set.words[w] &= b.words[w];
  return set;
}

ExplicitSets::Set ExplicitSets::subtract(const Set& a, const Set& b) const {
  Set set = a;
  // The complement also sets the bits beyond the last state, but a has 0 there, so the & clears
  // them again.
  for (std::size_t w = 0; w < set.words.size(); ++w) set.words[w] &= ~b.words[w];
  return set;
}

bool ExplicitSets::is_empty(const Set& a) const {
  return first(a) == NO_STATE;
}

StateCount ExplicitSets::count(const Set& a) const {
  std::uint64_t count = 0;
  // Counts every set bit, so it relies on none being set beyond the last state.
  for (const std::uint64_t word : a.words) count += static_cast<std::uint64_t>(std::popcount(word));
  return StateCount{count};
}

StateIndex ExplicitSets::first(const Set& a) const {
  // The lowest set bit of the lowest word that is not zero: if word 0 is empty and word 1 holds
  // binary 1000, the result is 64 + 3 = 67.
  for (std::size_t w = 0; w < a.words.size(); ++w) {
    if (a.words[w] != 0)
      return static_cast<StateIndex>(w * 64 +
                                     static_cast<std::size_t>(std::countr_zero(a.words[w])));
  }
  return NO_STATE;
}

PackedState ExplicitSets::member(const Set& a) const {
  // The set must have a member, since for an empty one first() gives NO_STATE, which is no stored
  // state.
  return space_->state(first(a));
}

// The space is in breadth-first order and each state keeps the first way
// found to it, so the first member is a nearest one and its way the one
// whose commands come first.
std::vector<CommandNumber> ExplicitSets::path_to(const Set& a) const {
  return space_->path_to(first(a));
}

}  // namespace tamblewick
