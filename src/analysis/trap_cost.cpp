// What a trap costs: what can still happen before its command and never after it.
#include "analysis/trap_cost.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

#include "search/search_game.hpp"
#include "search/state_flow.hpp"
#include "world/file_layout.hpp"

namespace tamblewick {

namespace {

bool portable(const Item& item) {
  return !item.portable_mark.empty() &&
         (item.portable_mark[0] == 'D' || item.portable_mark[0] == 'd');
}

bool exit_open(const World& game, const StateView& state, int room, int direction) {
  const Room& r = game.rooms[room];
  const Number gate = r.exit_action[direction];
  if (gate == 0) return true;
  if (!World::Actions::names(gate)) return false;
  return (state.done[gate] ? 1 : 0) == r.exit_state[direction];
}

int direction_of(std::string_view command) {
  if (command.size() == 1) return direction_with_letter(command[0]);
  return direction_with_word(command);
}

std::string room_name(const World& game, int room) {
  if (!World::Rooms::names(room)) return "room " + std::to_string(room);
  const std::string_view name = game.rooms[room].name.view();
  return name.empty() ? "room " + std::to_string(room) : std::string(name);
}

std::string item_name(const World& game, int item) {
  const std::string_view noun = game.items[item].noun.view();
  return noun.empty() ? "item " + std::to_string(item) : "the " + std::string(noun);
}

std::string action_phrase(const World& game, int action) {
  const Action& a = game.actions[action];
  const std::string_view phrase = a.command.empty() ? a.alt_command.view() : a.command.view();
  return phrase.empty() ? "action " + std::to_string(action) : "'" + std::string(phrase) + "'";
}

std::string place_words(const World& game, const StateView& state, int item) {
  if (state.carried[item]) return "carried";
  const Number place = state.location[item];
  if (place == 0) return "nowhere";
  if (World::Rooms::names(place)) return "in " + room_name(game, place);
  return "at " + std::to_string(place);
}

// "a, b and c", with at most `shown` named and the rest counted.
std::string listed(const std::vector<std::string>& parts, std::size_t shown = 4) {
  std::string text;
  const std::size_t named = std::min(parts.size(), shown);
  for (std::size_t n = 0; n < named; ++n) {
    if (n > 0) text += n + 1 == named && named == parts.size() ? " and " : ", ";
    text += parts[n];
  }
  if (parts.size() > named) text += " and " + std::to_string(parts.size() - named) + " more";
  return text;
}

template <std::size_t N>
std::vector<int> lost(const std::bitset<N>& before, const std::bitset<N>& after) {
  std::vector<int> numbers;
  for (std::size_t n = 0; n < N; ++n) {
    if (before[n] && !after[n]) numbers.push_back(static_cast<int>(n));
  }
  return numbers;
}

std::uint64_t lowest_bit(std::uint64_t bits) {
  for (int a = 1; a <= ACTION_COUNT; ++a) {
    if ((bits >> a & 1) != 0) return static_cast<std::uint64_t>(a);
  }
  return 0;
}

}  // namespace

namespace {

// Each command's direction, looked up once for a pass over many states.
std::vector<int> command_directions(const SearchGame& search) {
  std::vector<int> directions;
  for (const std::string& command : commands(search)) directions.push_back(direction_of(command));
  return directions;
}

void note(const SearchGame& search, const std::vector<int>& directions, const StateView& state,
          const std::vector<Successor>& moves, Reach& reach) {
  const World& game = game_of(search);
  ++reach.states;
  if (World::Rooms::names(state.room)) reach.rooms[static_cast<std::size_t>(state.room)] = true;
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    const Item& item = game.items[i];
    const bool here = state.location[i] == state.room;
    if (state.carried[i] || (here && portable(item) && !item.noun.empty()))
      reach.items[static_cast<std::size_t>(i)] = true;
    if ((state.carried[i] || here) && World::Actions::names(item.examine_action) &&
        state.done[item.examine_action])
      reach.examine_texts_done[static_cast<std::size_t>(i)] = true;
  }
  for (int a = 1; a <= ACTION_COUNT; ++a) {
    if (state.done[a] && game.actions[a].room == state.room)
      reach.room_texts_done[static_cast<std::size_t>(a)] = true;
  }
  std::uint64_t succeeded = 0;
  const bool in_a_room = World::Rooms::names(state.room);
  for (const Successor& move : moves) {
    reach.wins = reach.wins || move.won;
    succeeded |= move.succeeded;
    const int direction = directions[move.command];
    if (direction == 0 || !in_a_room) continue;
    const Number to = game.rooms[state.room].exit[direction];
    if (!World::Rooms::names(to) || !exit_open(game, state, state.room, direction)) continue;
    if (static_cast<Number>(get(move.next, search.room)) == to)
      reach.exits[static_cast<std::size_t>(exit_index(state.room, direction))] = true;
  }
  const std::uint64_t actions = ((std::uint64_t{1} << ACTION_COUNT) - 1) << 1;
  reach.actions |= std::bitset<ACTION_COUNT + 1>(succeeded & actions);
}

}  // namespace

void note_state(const SearchGame& search, const StateView& state,
                const std::vector<Successor>& moves, Reach& reach) {
  note(search, command_directions(search), state, moves, reach);
}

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

std::vector<Reach> reach_from_each(const StateSpace& space, const std::vector<StateIndex>& from,
                                   unsigned threads) {
  const SearchGame& game = *space.game;
  const std::vector<int> directions = command_directions(game);
  std::vector<Reach> reach(from.size());
  for (std::size_t first = 0; first < from.size(); first += 64) {
    const std::size_t batch = std::min<std::size_t>(64, from.size() - first);
    std::vector<Seed> seeds;
    for (std::size_t n = 0; n < batch; ++n)
      seeds.push_back({from[first + n], std::uint64_t{1} << n});
    // States with the same labels add to the same Reaches: gathered by
    // their labels as they flow, each state is noted once a visit.
    std::vector<std::unordered_map<std::uint64_t, Reach>> gathered(workers(threads));
    const FlowVisit gather = [&](unsigned worker, StateIndex, std::uint64_t own,
                                 const PackedState& state, const std::vector<Successor>& moves,
                                 const std::vector<StateIndex>&) {
      note(game, directions, decode(game, state), moves, gathered[worker][own]);
    };
    const std::vector<std::uint64_t> labels = flow_labels(
        space, seeds, [](const PackedState&, const Successor&) { return std::uint64_t{0}; }, false,
        threads, gather);
    for (const auto& part : gathered) {
      for (const auto& [own, here] : part) {
        for (std::size_t n = 0; n < batch; ++n) {
          if ((own >> n & 1) != 0) merge(reach[first + n], here);
        }
      }
    }
    // A state may be visited more than once: its states are counted once.
    for (std::size_t n = 0; n < batch; ++n) reach[first + n].states = 0;
    for (const std::uint64_t own : labels) {
      for (std::uint64_t bits = own; bits != 0; bits &= bits - 1)
        ++reach[first + static_cast<std::size_t>(__builtin_ctzll(bits))].states;
    }
  }
  return reach;
}

Reach reach_of_all(const StateSpace& space, unsigned threads) {
  const SearchGame& game = *space.game;
  const std::vector<int> directions = command_directions(game);
  std::vector<Reach> gathered(workers(threads));
  for_each_state(space, threads,
                 [&](unsigned worker, StateIndex, const PackedState& state,
                     const std::vector<Successor>& moves) {
                   note(game, directions, decode(game, state), moves, gathered[worker]);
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

std::string cost_words(const SearchGame& search, const StateView& after, const Cost& cost) {
  const World& game = game_of(search);
  std::vector<std::string> parts;
  for (int exit : cost.exits) {
    const int room = exit / DIRECTION_COUNT + 1;
    const int direction = exit % DIRECTION_COUNT + 1;
    const Room& r = game.rooms[room];
    const std::string way = "the way " + std::string(DIRECTIONS[direction - 1].word) + " from " +
                            room_name(game, room) + " to " + room_name(game, r.exit[direction]);
    parts.push_back(
        way + (r.exit_action[direction] != 0 ? " never opens again" : " can never be taken again"));
  }
  std::vector<std::string> rooms;
  for (int room : cost.rooms) rooms.push_back(room_name(game, room));
  if (!rooms.empty())
    parts.push_back(listed(rooms) + (rooms.size() == 1 ? " is" : " are") + " never entered again");
  std::vector<std::string> items;
  for (int item : cost.items)
    items.push_back(item_name(game, item) + " (" + place_words(game, after, item) + ")");
  if (!items.empty()) parts.push_back(listed(items) + " can never be carried again");
  std::vector<std::string> actions;
  for (int a : cost.needed_actions) actions.push_back(action_phrase(game, a));
  if (!actions.empty())
    parts.push_back(listed(actions) + ", which the win needs, can never be done again");
  if (cost.points > 0)
    parts.push_back(std::to_string(cost.points) + " point" + (cost.points == 1 ? "" : "s") +
                    " can no longer be scored");
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
  return text;
}

std::vector<ExplainedTrap> explain_traps(const StateSpace& space, unsigned threads) {
  const SearchGame& game = *space.game;
  std::vector<ExplainedTrap> traps;
  // Sealing commands, by command, the actions they did and the rooms between.
  std::map<std::tuple<CommandNumber, std::uint64_t, Number, Number>, std::size_t> trap_of;
  std::vector<std::uint32_t> trap_at(space.size(), NO_STATE);
  for (StateIndex s = 0; s < space.size(); ++s) {
    if (space.winnable(s)) continue;
    const StateIndex parent = space.parent(s);
    if (parent == NO_STATE) continue;  // the start itself cannot win: no trap to name
    if (!space.winnable(parent)) {
      trap_at[s] = trap_at[parent];
      if (trap_at[s] != NO_STATE) ++traps[trap_at[s]].lost_states;
      continue;
    }
    const PackedState from = space.state(parent);
    const Successor move = play_command(game, from, space.command(s));
    const Number from_room = decode(game, from).room;
    const Number to_room = decode(game, move.next).room;
    const auto key = std::make_tuple(space.command(s), move.succeeded, from_room, to_room);
    const auto [entry, added] = trap_of.try_emplace(key, traps.size());
    if (added) {
      ExplainedTrap trap;
      trap.command = space.command(s);
      trap.before = parent;
      trap.after = s;
      trap.way_in = space.commands_to(s);
      traps.push_back(std::move(trap));
    }
    trap_at[s] = static_cast<std::uint32_t>(entry->second);
    ++traps[entry->second].lost_states;
  }
  for (ExplainedTrap& trap : traps) {
    const StateView before = decode(game, space.state(trap.before));
    const StateView after = decode(game, space.state(trap.after));
    const Successor move = play_command(game, space.state(trap.before), trap.command);
    const int direction = direction_of(command_text(game, trap.command));
    if (const std::uint64_t action = lowest_bit(move.succeeded); action != 0) {
      trap.field = action_field(static_cast<int>(action), action_line::COMMAND);
    } else if (direction != 0 && World::Rooms::names(before.room)) {
      trap.field = room_field(before.room, room_line::exit(direction));
    } else {
      for (int i = 1; i <= ITEM_COUNT && trap.field == 0; ++i) {
        if (before.carried[i] != after.carried[i] || before.location[i] != after.location[i])
          trap.field = item_field(i, item_line::NOUN);
      }
    }
  }
  std::stable_sort(traps.begin(), traps.end(), [](const ExplainedTrap& a, const ExplainedTrap& b) {
    return std::make_tuple(a.way_in.size(), -static_cast<long long>(a.lost_states)) <
           std::make_tuple(b.way_in.size(), -static_cast<long long>(b.lost_states));
  });
  if (traps.empty()) return traps;
  // The costs of the first traps, whose two states fill one flow of labels.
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
  return traps;
}

Finding trap_finding(const SearchGame& game, const StateSpace& space, const ExplainedTrap& trap) {
  std::string way;
  for (const std::string& command : trap.way_in) way += (way.empty() ? "" : ", ") + command;
  const std::string cost = cost_words(game, decode(game, space.state(trap.after)), trap.cost);
  Finding finding;
  finding.field = trap.field;
  finding.line = field_file_line(trap.field);
  finding.what =
      "trap: after '" + command_text(game, trap.command) + "' the game can no longer be won";
  if (!cost.empty()) finding.what += ": " + cost;
  finding.what += "; " + grouped_number(trap.lost_states) + " state" +
                  (trap.lost_states == 1 ? "" : "s") + " lost; shortest way in: " + way;
  return finding;
}

std::vector<std::string> trap_lines(const World& game, std::string_view file, unsigned threads,
                                    std::uint64_t max_states) {
  ExploreOptions options;
  options.threads = threads;
  options.max_states = max_states;
  std::vector<std::string> lines;
  std::shared_ptr<const SearchGame> search;
  try {
    search = compile_search_game(game, false);
  } catch (const std::length_error&) {
    return lines;  // a game too large to search has no traps to name
  }
  return trap_lines(explore(search, options, true), file, threads);
}

std::vector<std::string> trap_lines(const StateSpace& space, std::string_view file,
                                    unsigned threads) {
  std::vector<std::string> lines;
  if (space.end != ExploreEnd::complete || !space.winnable_marked()) return lines;
  const World& game = game_of(*space.game);
  for (const ExplainedTrap& trap : explain_traps(space, threads)) {
    const Finding finding = trap_finding(*space.game, space, trap);
    lines.push_back(finding_line(file, finding.line, finding, field_label(game, finding.field)));
  }
  return lines;
}

std::string grouped_number(std::uint64_t number) {
  std::string digits = std::to_string(number);
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

long field_file_line(int field) {
  return field > 0 && field <= GAME_FILE_LINES ? field : 0;
}

}  // namespace tamblewick
