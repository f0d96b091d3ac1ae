// The one trap model: where a win is lost, and what can still happen before its command and never
// after it.
#include "analysis/trap_cost.hpp"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>

#include "rules/item_terms.hpp"
#include "rules/movement.hpp"
#include "search/state_flow.hpp"
#include "search/state_parts.hpp"
#include "world/file_layout.hpp"

namespace tamblewick {

namespace {

int direction_of(std::string_view command) {
  if (command.size() == 1) return direction_with_letter(command[0]);
  return direction_with_word(command);
}

template <std::size_t N>
std::vector<int> lost(const std::bitset<N>& before, const std::bitset<N>& after) {
  std::vector<int> numbers;
  for (std::size_t n = 0; n < N; ++n) {
    if (before[n] && !after[n]) numbers.push_back(static_cast<int>(n));
  }
  return numbers;
}

int lowest_action(std::uint64_t bits) {
  for (int a = 1; a <= ACTION_COUNT; ++a) {
    if ((bits >> a & 1) != 0) return a;
  }
  return 0;
}

// What a pass over many states looks up once: each command's direction,
// and per action the items its success puts into the player's hands.
struct NoteTerms {
  std::vector<int> directions;
  std::array<std::bitset<ITEM_COUNT + 1>, ACTION_COUNT + 1> carries{};
};

NoteTerms note_terms(const SearchGame& search) {
  NoteTerms terms;
  for (const std::string& command : commands(search))
    terms.directions.push_back(direction_of(command));
  const World& game = game_of(search);
  for (int a = 1; a <= ACTION_COUNT; ++a) {
    const PairColumn& effect = game.actions[a].place_effect;
    for (int first = 1; first <= 7; first += 2) {
      if (World::Items::names(effect[first]) && effect[first + 1] == CARRIED)
        terms.carries[a][static_cast<std::size_t>(effect[first])] = true;
    }
  }
  return terms;
}

void note_items(const World& game, const StateView& state, Reach& reach) {
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    const Item& item = game.items[i];
    const bool here = state.location[i] == state.room;
    if (state.carried[i] || (here && is_portable(item) && !item.noun.empty()))
      reach.items[static_cast<std::size_t>(i)] = true;
    if ((state.carried[i] || here) && World::Actions::names(item.examine_action) &&
        state.done[item.examine_action])
      reach.examine_texts_done[static_cast<std::size_t>(i)] = true;
  }
  for (int a = 1; a <= ACTION_COUNT; ++a) {
    if (state.done[a] && game.actions[a].room == state.room)
      reach.room_texts_done[static_cast<std::size_t>(a)] = true;
  }
}

// Whether the move takes the exit in its direction out of the state's room.
bool takes_exit(const SearchGame& search, const StateView& state, int direction,
                const Successor& move) {
  const Room& room = game_of(search).rooms[state.room];
  const Number to = room.exit[direction];
  const auto done_of = [&](Number gate) { return static_cast<Number>(state.done[gate] ? 1 : 0); };
  return World::Rooms::names(to) && exit_is_open(room, direction, done_of) &&
         room_of(search, move.next) == to;
}

void note(const SearchGame& search, const NoteTerms& terms, const StateView& state,
          const std::vector<Successor>& moves, Reach& reach) {
  ++reach.states;
  const bool in_a_room = World::Rooms::names(state.room);
  if (in_a_room) reach.rooms[static_cast<std::size_t>(state.room)] = true;
  note_items(game_of(search), state, reach);
  std::uint64_t succeeded = 0;
  for (const Successor& move : moves) {
    reach.wins = reach.wins || move.won;
    succeeded |= move.succeeded;
    const int direction = terms.directions[move.command];
    if (direction != 0 && in_a_room && takes_exit(search, state, direction, move))
      reach.exits[static_cast<std::size_t>(exit_index(state.room, direction))] = true;
  }
  const std::uint64_t actions = ((std::uint64_t{1} << ACTION_COUNT) - 1) << 1;
  reach.actions |= std::bitset<ACTION_COUNT + 1>(succeeded & actions);
  for (int a = lowest_action(succeeded); a != 0; a = lowest_action(succeeded)) {
    reach.items |= terms.carries[a];
    succeeded &= ~(std::uint64_t{1} << a);
  }
}

}  // namespace

void merge(Reach& into, const Reach& from) {
  into.rooms |= from.rooms;
  into.items |= from.items;
  into.exits |= from.exits;
  into.actions |= from.actions;
  into.examine_texts_done |= from.examine_texts_done;
  into.room_texts_done |= from.room_texts_done;
  into.wins = into.wins || from.wins;
  into.states += from.states;
}

namespace {

// The Reaches of up to 64 states, flowing one label each.
void reach_of_batch(const StateSpace& space, const NoteTerms& terms, const StateIndex* from,
                    std::size_t batch, unsigned threads, Reach* reach) {
  const SearchGame& game = *space.game;
  std::vector<Seed> seeds;
  for (std::size_t n = 0; n < batch; ++n) seeds.push_back({from[n], std::uint64_t{1} << n});
  // States with the same labels add to the same Reaches: gathered by
  // their labels as they flow, each state is noted once a visit.
  std::vector<std::unordered_map<std::uint64_t, Reach>> gathered(workers(threads));
  const FlowVisit gather = [&](unsigned worker, StateIndex, std::uint64_t own,
                               const PackedState& state, const std::vector<Successor>& moves,
                               const std::vector<StateIndex>&) {
    note(game, terms, decode(game, state), moves, gathered[worker][own]);
  };
  const std::vector<std::uint64_t> labels = flow_labels(
      space, seeds, [](const PackedState&, const Successor&) { return std::uint64_t{0}; }, false,
      threads, gather);
  for (const auto& part : gathered) {
    for (const auto& [own, here] : part) {
      for (std::size_t n = 0; n < batch; ++n) {
        if ((own >> n & 1) != 0) merge(reach[n], here);
      }
    }
  }
  // A state may be visited more than once: its states are counted once.
  for (std::size_t n = 0; n < batch; ++n) reach[n].states = 0;
  for (const std::uint64_t own : labels) {
    for (std::uint64_t bits = own; bits != 0; bits &= bits - 1)
      ++reach[static_cast<std::size_t>(__builtin_ctzll(bits))].states;
  }
}

}  // namespace

std::vector<Reach> reach_from_each(const StateSpace& space, const std::vector<StateIndex>& from,
                                   unsigned threads) {
  const NoteTerms terms = note_terms(*space.game);
  std::vector<Reach> reach(from.size());
  for (std::size_t first = 0; first < from.size(); first += 64) {
    const std::size_t batch = std::min<std::size_t>(64, from.size() - first);
    reach_of_batch(space, terms, from.data() + first, batch, threads, reach.data() + first);
  }
  return reach;
}

Reach reach_of_all(const StateSpace& space, unsigned threads) {
  const SearchGame& game = *space.game;
  const NoteTerms terms = note_terms(game);
  std::vector<Reach> gathered(workers(threads));
  for_each_state(space, threads,
                 [&](unsigned worker, StateIndex, const PackedState& state,
                     const std::vector<Successor>& moves) {
                   note(game, terms, decode(game, state), moves, gathered[worker]);
                 });
  Reach all;
  for (const Reach& part : gathered) merge(all, part);
  return all;
}

ActionSet actions_every_win_needs(const StateSpace& space, unsigned threads) {
  // Each action is a label that the moves doing it drop: a win reached
  // with the label still on avoided the action.
  const std::uint64_t every_action = ((std::uint64_t{1} << ACTION_COUNT) - 1) << 1;
  ActionSet needed;
  if (space.size() == 0 || !space.winnable(0)) return needed;
  std::vector<std::uint64_t> avoided(workers(threads), 0);
  const FlowVisit gather = [&](unsigned worker, StateIndex, std::uint64_t own, const PackedState&,
                               const std::vector<Successor>& moves,
                               const std::vector<StateIndex>&) {
    for (const Successor& move : moves) {
      if (move.won) avoided[worker] |= own & ~move.succeeded;
    }
  };
  flow_labels(
      space, {Seed{0, every_action}},
      [](const PackedState&, const Successor& move) { return move.succeeded; }, true, threads,
      gather);
  std::uint64_t avoidable = 0;
  for (const std::uint64_t part : avoided) avoidable |= part;
  for (int a = 1; a <= ACTION_COUNT; ++a)
    needed[static_cast<std::size_t>(a)] = (avoidable >> a & 1) == 0;
  return needed;
}

Cost cost_between(const World& game, const Reach& was, const Reach& is, const StateView& after,
                  const ActionSet& win_needs) {
  Cost cost;
  for (int exit : lost(was.exits, is.exits)) {
    // An exit out of a room no longer entered is part of losing the room.
    if (is.rooms[static_cast<std::size_t>(exit / DIRECTION_COUNT + 1)]) cost.exits.push_back(exit);
  }
  cost.rooms = lost(was.rooms, is.rooms);
  cost.items = lost(was.items, is.items);
  for (int a : lost(was.actions, is.actions)) {
    // An action the command itself made done is spent, not lost.
    if (after.done[a]) continue;
    if (win_needs[static_cast<std::size_t>(a)] && a != ACTION_COUNT)
      cost.needed_actions.push_back(a);
    if (game.actions[a].points > 0) cost.points += game.actions[a].points;
  }
  return cost;
}

namespace {

std::string exit_words(const World& game, int exit) {
  const int room = exit / DIRECTION_COUNT + 1;
  const int direction = exit % DIRECTION_COUNT + 1;
  const Room& r = game.rooms[room];
  const std::string way = "the way " + std::string(DIRECTIONS[direction - 1].word) + " from " +
                          room_name(game, room) + " to " + room_name(game, r.exit[direction]);
  return way + (r.exit_action[direction] != 0 ? " never opens again" : " can never be taken again");
}

}  // namespace

std::string cost_words(const SearchGame& search, const StateView& after, const Cost& cost) {
  const World& game = game_of(search);
  std::vector<std::string> parts;
  for (int exit : cost.exits) parts.push_back(exit_words(game, exit));
  std::vector<std::string> rooms;
  for (int room : cost.rooms) rooms.push_back(room_name(game, room));
  if (!rooms.empty())
    parts.push_back(listed(rooms) + (rooms.size() == 1 ? " is" : " are") + " never entered again");
  std::vector<std::string> items;
  for (int item : cost.items)
    items.push_back(item_name(game, item) + " (" + place_words(game, after, item) + ")");
  if (!items.empty()) parts.push_back(listed(items) + " can never be carried again");
  std::vector<std::string> actions;
  for (int a : cost.needed_actions) actions.push_back(action_name(game, a));
  if (!actions.empty())
    parts.push_back(listed(actions) + ", which the win needs, can never be done again");
  if (cost.points > 0) parts.push_back(counted(cost.points, "point") + " can no longer be scored");
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
  return text;
}

namespace {

// A trap's kind: the actions its move made succeed and the rooms it went
// from and to, and its command when no action succeeded (the phrases of
// one action are one trap).
using TrapKind = std::tuple<CommandNumber, std::uint64_t, Number, Number>;
constexpr CommandNumber ANY_PHRASE = 0xFF;  // no command has this number

TrapKind kind_of(CommandNumber command, std::uint64_t succeeded, Number from, Number to) {
  return {succeeded != 0 ? ANY_PHRASE : command, succeeded, from, to};
}

// Where a trap is first met: the state its move is made from, and the
// command (the first of the two in the space's and the commands' order).
using Sealing = std::pair<StateIndex, CommandNumber>;

void keep_first(std::map<TrapKind, Sealing>& first, const TrapKind& kind, Sealing at) {
  const auto [entry, added] = first.try_emplace(kind, at);
  if (!added) entry->second = std::min(entry->second, at);
}

// The moves from a state that can still win to one that cannot: where each
// kind is first met, and every state such a move enters.
struct Sealings {
  std::map<TrapKind, Sealing> first;
  std::vector<std::pair<TrapKind, StateIndex>> entered;
};

// The moves of one state that can still win into states that cannot.
void note_sealings(const StateSpace& space, StateIndex s, const PackedState& state,
                   const std::vector<Successor>& moves, const std::vector<StateIndex>& next,
                   Sealings& found) {
  const SearchGame& game = *space.game;
  for (std::size_t m = 0; m < moves.size(); ++m) {
    const StateIndex to = next[m];
    if (moves[m].won || to == NO_STATE || space.winnable(to)) continue;
    const TrapKind kind = kind_of(moves[m].command, moves[m].succeeded, room_of(game, state),
                                  room_of(game, moves[m].next));
    keep_first(found.first, kind, {s, moves[m].command});
    found.entered.emplace_back(kind, to);
  }
}

Sealings sealings_of(const StateSpace& space, unsigned threads) {
  std::vector<Sealings> found(workers(threads));
  std::vector<std::vector<StateIndex>> next(found.size());
  for_each_state(space, threads,
                 [&](unsigned worker, StateIndex s, const PackedState& state,
                     const std::vector<Successor>& moves) {
                   if (!space.winnable(s)) return;
                   space.find_moves(state, moves, next[worker]);
                   note_sealings(space, s, state, moves, next[worker], found[worker]);
                 });
  Sealings all;
  for (Sealings& part : found) {
    for (const auto& [kind, at] : part.first) keep_first(all.first, kind, at);
    all.entered.insert(all.entered.end(), part.entered.begin(), part.entered.end());
  }
  return all;
}

// The lost states each trap's command leads into, or reaches from there:
// 64 traps flow at a time, a label each.
void count_lost(const StateSpace& space, const std::map<TrapKind, std::size_t>& trap_of,
                const Sealings& sealings, unsigned threads, std::vector<Trap>& traps) {
  const auto nothing_blocked = [](const PackedState&, const Successor&) {
    return std::uint64_t{0};
  };
  for (std::size_t first = 0; first < traps.size(); first += 64) {
    std::vector<Seed> seeds;
    for (const auto& [kind, state] : sealings.entered) {
      const std::size_t trap = trap_of.at(kind);
      if (trap >= first && trap < first + 64)
        seeds.push_back({state, std::uint64_t{1} << (trap - first)});
    }
    for (const std::uint64_t own : flow_labels(space, seeds, nothing_blocked, false, threads)) {
      for (std::uint64_t bits = own; bits != 0; bits &= bits - 1)
        ++traps[first + static_cast<std::size_t>(__builtin_ctzll(bits))].lost_states;
    }
  }
}

// One trap for each kind of move that loses the game, numbered in the
// order of the states they are first made from (so by the length of the
// way in), then by command.
std::vector<Trap> gather_traps(const StateSpace& space, unsigned threads) {
  const SearchGame& game = *space.game;
  const Sealings sealings = sealings_of(space, threads);
  std::vector<std::pair<TrapKind, Sealing>> kinds(sealings.first.begin(), sealings.first.end());
  std::stable_sort(kinds.begin(), kinds.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
  std::vector<Trap> traps;
  std::map<TrapKind, std::size_t> trap_of;
  for (const auto& [kind, at] : kinds) {
    const auto [before, command] = at;
    std::vector<std::string> way_in = space.commands_to(before);
    way_in.push_back(command_text(game, command));
    const StateIndex after = space.find(play_command(game, space.state(before), command).next);
    trap_of.emplace(kind, traps.size());
    traps.push_back(Trap{command, before, after, 0, std::move(way_in), 0, {}});
  }
  count_lost(space, trap_of, sealings, threads, traps);
  return traps;
}

// Where the trap's command's effect is written: the first action it made
// succeed, the exit it took, or the first item it moved.
int trap_field(const SearchGame& game, const StateSpace& space, const Trap& trap) {
  const StateView before = decode(game, space.state(trap.before));
  const StateView after = decode(game, space.state(trap.after));
  const Successor move = play_command(game, space.state(trap.before), trap.command);
  const int direction = direction_of(command_text(game, trap.command));
  if (const int action = lowest_action(move.succeeded); action != 0)
    return action_field(action, action_line::COMMAND);
  if (direction != 0 && World::Rooms::names(before.room))
    return room_field(before.room, room_line::exit(direction));
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    if (before.carried[i] != after.carried[i] || before.location[i] != after.location[i])
      return item_field(i, item_line::NOUN);
  }
  return 0;
}

// The costs of the first traps, whose two states fill one flow of labels.
void cost_traps(const StateSpace& space, unsigned threads, std::vector<Trap>& traps) {
  const SearchGame& game = *space.game;
  const std::size_t costed = std::min<std::size_t>(traps.size(), TRAPS_COSTED);
  std::vector<StateIndex> ends;
  for (std::size_t n = 0; n < costed; ++n) {
    ends.push_back(traps[n].before);
    ends.push_back(traps[n].after);
  }
  const std::vector<Reach> reach = reach_from_each(space, ends, threads);
  const ActionSet win_needs = actions_every_win_needs(space, threads);
  for (std::size_t n = 0; n < costed; ++n) {
    traps[n].cost = cost_between(game_of(game), reach[2 * n], reach[2 * n + 1],
                                 decode(game, space.state(traps[n].after)), win_needs);
  }
}

}  // namespace

std::vector<Trap> find_traps(const StateSpace& space, unsigned threads) {
  std::vector<Trap> traps = gather_traps(space, threads);
  for (Trap& trap : traps) trap.field = trap_field(*space.game, space, trap);
  std::stable_sort(traps.begin(), traps.end(), [](const Trap& a, const Trap& b) {
    return std::make_tuple(a.way_in.size(), -static_cast<long long>(a.lost_states)) <
           std::make_tuple(b.way_in.size(), -static_cast<long long>(b.lost_states));
  });
  if (!traps.empty()) cost_traps(space, threads, traps);
  return traps;
}

Finding trap_finding(const SearchGame& game, const StateSpace& space, const Trap& trap) {
  std::string way;
  for (const std::string& command : trap.way_in) way += (way.empty() ? "" : ", ") + command;
  const std::string cost = cost_words(game, decode(game, space.state(trap.after)), trap.cost);
  Finding finding;
  finding.field = trap.field;
  finding.line = field_file_line(trap.field);
  finding.what =
      "trap: after '" + command_text(game, trap.command) + "' the game can no longer be won";
  if (!cost.empty()) finding.what += ": " + cost;
  finding.what += "; " + counted(trap.lost_states, "state") + " lost; shortest way in: " + way;
  return finding;
}

long field_file_line(int field) {
  return field > 0 && field <= GAME_FILE_LINES ? field : 0;
}

}  // namespace tamblewick
