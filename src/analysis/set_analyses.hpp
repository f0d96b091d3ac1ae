#pragma once

#include <algorithm>
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include "analysis/state_sets.hpp"
#include "analysis/trap_cost.hpp"
#include "rules/item_terms.hpp"

namespace tamblewick {

// The analyses written once over sets of states (state_sets.hpp), for any
// engine: the states that can still win, the shortest win, the traps with
// what they cost, and everything that can happen in a set of states (the
// Reach the deep check's "never" findings and the chart's points of no
// return are read from). The explicit engine's own passes (trap_cost.hpp)
// give the same answers; tests hold them to it.

// The states from which a win can be reached: those with a winning
// command, and backwards every state that leads into them.
template <StateSets Engine>
typename Engine::Set winnable_states(const Engine& engine) {
  auto all = engine.none();
  const auto commands = static_cast<CommandNumber>(tamblewick::commands(*engine.rules()).size());
  for (CommandNumber command = 0; command < commands; ++command)
    all = engine.unite(all, engine.wins(command));
  for (auto frontier = all; !engine.is_empty(frontier);) {
    frontier = engine.subtract(engine.predecessors(frontier), all);
    all = engine.unite(all, frontier);
  }
  return all;
}

// The set and every state reachable from it.
template <StateSets Engine>
typename Engine::Set closure(const Engine& engine, typename Engine::Set from) {
  for (auto frontier = from; !engine.is_empty(frontier);) {
    frontier = engine.subtract(engine.successors(frontier), from);
    from = engine.unite(from, frontier);
  }
  return from;
}

// The shortest win, its commands, the winning one last (of equally short
// ones, the one whose commands come first); empty when no state wins.
template <StateSets Engine>
std::vector<CommandNumber> shortest_win(const Engine& engine) {
  const SearchGame& game = *engine.rules();
  const auto commands = static_cast<CommandNumber>(tamblewick::commands(game).size());
  auto winning = engine.none();
  for (CommandNumber command = 0; command < commands; ++command)
    winning = engine.unite(winning, engine.wins(command));
  if (engine.is_empty(winning)) return {};
  std::vector<CommandNumber> way = engine.path_to(winning);
  auto end = engine.start();
  for (const CommandNumber command : way) end = engine.successors(end, command);
  for (CommandNumber command = 0; command < commands; ++command) {
    if (!engine.is_empty(engine.intersect(end, engine.wins(command)))) {
      way.push_back(command);
      break;
    }
  }
  return way;
}

// Everything that can happen in the states of the set and the moves from
// them (its `states` a count that fits 64 bits, else its low word).
template <StateSets Engine>
Reach reach_of(const Engine& engine, const typename Engine::Set& set);

// A trap as sets: the states its moves are made from and enter.
template <StateSets Engine>
struct TrapSet {
  CommandNumber command = 0;  // the last of the way in
  typename Engine::Set before;
  typename Engine::Set entered;
  std::vector<CommandNumber> way_in;  // the trap's command last
  StateCount lost_states;
};

namespace set_analysis {

// States one command seals the game from, all of one kind: the rooms the
// command goes from and to and the actions it makes succeed.
template <StateSets Engine>
struct Kind {
  typename Engine::Set states;
  std::uint64_t succeeded = 0;  // bit a: action a
  Number from = 0;
  Number to = 0;
};

// Splits each part by whether the state is in `by`, dropping empty halves;
// `mark` is called on the half inside.
template <StateSets Engine, class Mark>
void split(const Engine& engine, std::vector<Kind<Engine>>& parts, const typename Engine::Set& by,
           const Mark& mark) {
  std::vector<Kind<Engine>> halves;
  for (const Kind<Engine>& part : parts) {
    Kind<Engine> inside = part;
    inside.states = engine.intersect(part.states, by);
    if (!engine.is_empty(inside.states)) {
      mark(inside);
      halves.push_back(std::move(inside));
    }
    Kind<Engine> outside = part;
    outside.states = engine.subtract(part.states, by);
    if (!engine.is_empty(outside.states)) halves.push_back(std::move(outside));
  }
  parts = std::move(halves);
}

template <StateSets Engine>
std::vector<Kind<Engine>> kinds_of(const Engine& engine, CommandNumber command,
                                   const typename Engine::Set& sealing,
                                   const typename Engine::Set& entered) {
  std::vector<Kind<Engine>> parts{Kind<Engine>{sealing, 0, 0, 0}};
  for (Number room = 1; room <= ROOM_COUNT; ++room) {
    split(engine, parts, engine.in_room(room), [&](Kind<Engine>& k) { k.from = room; });
    const auto into = engine.predecessors(engine.intersect(entered, engine.in_room(room)), command);
    split(engine, parts, into, [&](Kind<Engine>& k) { k.to = room; });
  }
  for (int action = 1; action <= ACTION_COUNT; ++action) {
    split(engine, parts, engine.succeeds(action, command),
          [&](Kind<Engine>& k) { k.succeeded |= std::uint64_t{1} << action; });
  }
  return parts;
}

// Of two ways into a trap, the one taken: the shorter, then the one whose
// commands come first.
inline bool comes_first(const std::vector<CommandNumber>& a, const std::vector<CommandNumber>& b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

}  // namespace set_analysis

// Every trap (trap_cost.hpp's model), in the order find_traps gives them:
// the shortest ways in first, of equally short ones the most lost states
// first, then by the ways' commands.
template <StateSets Engine>
std::vector<TrapSet<Engine>> trap_sets(const Engine& engine, const typename Engine::Set& winnable) {
  const auto lost = engine.subtract(engine.reachable(), winnable);
  std::vector<TrapSet<Engine>> traps;
  std::map<std::tuple<int, std::uint64_t, Number, Number>, std::size_t> trap_of;
  const auto commands = static_cast<CommandNumber>(tamblewick::commands(*engine.rules()).size());
  for (CommandNumber command = 0; command < commands && !engine.is_empty(lost); ++command) {
    const auto entered = engine.intersect(engine.successors(winnable, command), lost);
    if (engine.is_empty(entered)) continue;
    const auto sealing = engine.intersect(winnable, engine.predecessors(entered, command));
    for (const auto& kind : set_analysis::kinds_of(engine, command, sealing, entered)) {
      // An action's phrases are one trap.
      const int phrase = kind.succeeded != 0 ? -1 : command;
      const auto [at, added] =
          trap_of.try_emplace({phrase, kind.succeeded, kind.from, kind.to}, traps.size());
      if (added) traps.push_back({command, engine.none(), engine.none(), {}, {}});
      TrapSet<Engine>& trap = traps[at->second];
      std::vector<CommandNumber> way = engine.path_to(kind.states);
      way.push_back(command);
      if (added || set_analysis::comes_first(way, trap.way_in)) {
        trap.way_in = std::move(way);
        trap.command = command;
      }
      trap.before = engine.unite(trap.before, kind.states);
      trap.entered = engine.unite(
          trap.entered, engine.intersect(engine.successors(kind.states, command), lost));
    }
  }
  for (TrapSet<Engine>& trap : traps) trap.lost_states = engine.count(closure(engine, trap.entered));
  std::sort(traps.begin(), traps.end(), [](const auto& a, const auto& b) {
    if (a.way_in.size() != b.way_in.size()) return a.way_in.size() < b.way_in.size();
    if (a.lost_states != b.lost_states) return a.lost_states > b.lost_states;
    return a.way_in < b.way_in;
  });
  return traps;
}

// --- What can happen in a set ---------------------------------------------

namespace set_analysis {

template <StateSets Engine>
bool meets(const Engine& engine, const typename Engine::Set& a, const typename Engine::Set& b) {
  return !engine.is_empty(engine.intersect(a, b));
}

// The states of the set where the item is at hand: carried, or where the
// player stands.
template <StateSets Engine>
typename Engine::Set at_hand(const Engine& engine, const typename Engine::Set& set, int item) {
  auto hand = engine.carried(item);
  for (Number room = 1; room <= ROOM_COUNT; ++room)
    hand = engine.unite(hand, engine.intersect(engine.lies_in(item, room), engine.in_room(room)));
  return engine.intersect(set, hand);
}

template <StateSets Engine>
void reach_items(const Engine& engine, const typename Engine::Set& set, Reach& reach) {
  const World& game = game_of(*engine.rules());
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    const Item& item = game.items[i];
    const auto hand = at_hand(engine, set, i);
    const bool takeable = is_portable(item) && !item.noun.empty();
    if (meets(engine, set, engine.carried(i)) || (takeable && !engine.is_empty(hand)))
      reach.items[static_cast<std::size_t>(i)] = true;
    if (World::Actions::names(item.examine_action) &&
        meets(engine, hand, engine.done(item.examine_action)))
      reach.examine_texts_done[static_cast<std::size_t>(i)] = true;
  }
  for (int a = 1; a <= ACTION_COUNT; ++a) {
    const Number room = game.actions[a].room;
    if (World::Rooms::names(room) &&
        meets(engine, engine.intersect(set, engine.done(a)), engine.in_room(room)))
      reach.room_texts_done[static_cast<std::size_t>(a)] = true;
  }
}

// The actions that succeed from the set, the items they put into the
// player's hands, and whether a command wins there.
template <StateSets Engine>
void reach_actions(const Engine& engine, const typename Engine::Set& set, Reach& reach) {
  const SearchGame& game = *engine.rules();
  const auto commands = static_cast<CommandNumber>(tamblewick::commands(game).size());
  for (CommandNumber command = 0; command < commands; ++command) {
    reach.wins = reach.wins || meets(engine, set, engine.wins(command));
    for (int a = 1; a <= ACTION_COUNT; ++a) {
      if (reach.actions[static_cast<std::size_t>(a)] ||
          !meets(engine, set, engine.succeeds(a, command)))
        continue;
      reach.actions[static_cast<std::size_t>(a)] = true;
      const PairColumn& effect = game_of(game).actions[a].place_effect;
      for (int first = 1; first <= 7; first += 2) {
        if (World::Items::names(effect[first]) && effect[first + 1] == CARRIED)
          reach.items[static_cast<std::size_t>(effect[first])] = true;
      }
    }
  }
}

template <StateSets Engine>
void reach_exits(const Engine& engine, const typename Engine::Set& set, Reach& reach) {
  const SearchGame& game = *engine.rules();
  const std::vector<std::string>& typed = tamblewick::commands(game);
  for (std::size_t c = 0; c < typed.size(); ++c) {
    const int direction =
        typed[c].size() == 1 ? direction_with_letter(typed[c][0]) : direction_with_word(typed[c]);
    if (direction == 0) continue;
    for (Number room = 1; room <= ROOM_COUNT; ++room) {
      const Number to = game_of(game).rooms[room].exit[direction];
      const auto open = engine.intersect(set, engine.exit_open(room, direction));
      if (engine.is_empty(open) || !World::Rooms::names(to)) continue;
      if (meets(engine, engine.successors(open, static_cast<CommandNumber>(c)), engine.in_room(to)))
        reach.exits[static_cast<std::size_t>(exit_index(room, direction))] = true;
    }
  }
}

}  // namespace set_analysis

template <StateSets Engine>
Reach reach_of(const Engine& engine, const typename Engine::Set& set) {
  Reach reach;
  reach.states = engine.count(set).low();
  for (Number room = 1; room <= ROOM_COUNT; ++room)
    reach.rooms[static_cast<std::size_t>(room)] =
        set_analysis::meets(engine, set, engine.in_room(room));
  set_analysis::reach_items(engine, set, reach);
  set_analysis::reach_actions(engine, set, reach);
  set_analysis::reach_exits(engine, set, reach);
  return reach;
}

}  // namespace tamblewick
