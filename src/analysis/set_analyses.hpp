#pragma once

#include <algorithm>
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
  CommandNumber command = 0;
  typename Engine::Set before;
  typename Engine::Set entered;
  std::vector<CommandNumber> way_in;  // the trap's command last
  StateCount lost_states;
};

namespace set_analysis {

// Splits each part by whether the state is in `by`, dropping empty halves.
template <StateSets Engine>
void split(const Engine& engine, std::vector<typename Engine::Set>& parts,
           const typename Engine::Set& by) {
  std::vector<typename Engine::Set> halves;
  for (const auto& part : parts) {
    for (const auto& half : {engine.intersect(part, by), engine.subtract(part, by)}) {
      if (!engine.is_empty(half)) halves.push_back(half);
    }
  }
  parts = std::move(halves);
}

// The states a command seals the game from, split into traps' kinds: by
// the rooms it goes from and to and the actions it makes succeed.
template <StateSets Engine>
std::vector<typename Engine::Set> kinds_of(const Engine& engine, CommandNumber command,
                                          const typename Engine::Set& sealing,
                                          const typename Engine::Set& entered) {
  std::vector<typename Engine::Set> parts{sealing};
  for (Number room = 1; room <= ROOM_COUNT; ++room) {
    split(engine, parts, engine.in_room(room));
    split(engine, parts,
          engine.predecessors(engine.intersect(entered, engine.in_room(room)), command));
  }
  for (int action = 1; action <= ACTION_COUNT; ++action)
    split(engine, parts, engine.succeeds(action, command));
  return parts;
}

}  // namespace set_analysis

// Every trap, in the order of trap_cost.hpp's find_traps: the shortest
// ways in first, of equally short ones the most lost states first, then
// by the ways' commands.
template <StateSets Engine>
std::vector<TrapSet<Engine>> trap_sets(const Engine& engine, const typename Engine::Set& winnable) {
  const auto lost = engine.subtract(engine.reachable(), winnable);
  std::vector<TrapSet<Engine>> traps;
  const auto commands = static_cast<CommandNumber>(tamblewick::commands(*engine.rules()).size());
  for (CommandNumber command = 0; command < commands && !engine.is_empty(lost); ++command) {
    const auto entered = engine.intersect(engine.successors(winnable, command), lost);
    if (engine.is_empty(entered)) continue;
    const auto sealing = engine.intersect(winnable, engine.predecessors(entered, command));
    for (const auto& part : set_analysis::kinds_of(engine, command, sealing, entered)) {
      TrapSet<Engine> trap{command, part, engine.intersect(engine.successors(part, command), lost),
                           engine.path_to(part), {}};
      trap.way_in.push_back(command);
      trap.lost_states = engine.count(closure(engine, trap.entered));
      traps.push_back(std::move(trap));
    }
  }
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
    const int direction = typed[c].size() == 1 ? direction_with_letter(typed[c][0])
                                               : direction_with_word(typed[c]);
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
    reach.rooms[static_cast<std::size_t>(room)] = set_analysis::meets(engine, set, engine.in_room(room));
  set_analysis::reach_items(engine, set, reach);
  set_analysis::reach_actions(engine, set, reach);
  set_analysis::reach_exits(engine, set, reach);
  return reach;
}

}  // namespace tamblewick
