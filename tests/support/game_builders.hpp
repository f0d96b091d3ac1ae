#pragma once

#include <initializer_list>

#include "world/world.hpp"

// Records written into a game for a test: actions, items, needs and effects
// in the few words a fixture needs, with the rest of each record blank.
namespace tamblewick::testing {

// An action done at most once (its once-mark begins with N), typed as
// `command` in `room` (0: any room).
inline Action& action(World& world, int number, const char* command, Number room) {
  Action& a = world.actions[number];
  a.command = command;
  a.room = room;
  a.once_mark = "N";
  return a;
}

// The action's need number `pair` (1 to 4): action `other` done (1) or not (0).
inline void need_done(Action& a, int pair, Number other, Number done) {
  a.state_need[2 * pair - 1] = other;
  a.state_need[2 * pair] = done;
}

// The action's need number `pair` (1 to 4): the item at the place.
inline void need_item(Action& a, int pair, Number item, Number place) {
  a.place_need[2 * pair - 1] = item;
  a.place_need[2 * pair] = place;
}

// The action's effect number `pair` (1 to 4): the item put at the place.
inline void put_item(Action& a, int pair, Number item, Number place) {
  a.place_effect[2 * pair - 1] = item;
  a.place_effect[2 * pair] = place;
}

// A portable item ("a NOUN") at the place.
inline Item& item(World& world, int number, const char* noun, Number place) {
  Item& i = world.items[number];
  i.article = "a ";
  i.noun = noun;
  i.location = place;
  i.portable_mark = "D";
  return i;
}

inline void name_rooms(World& world, std::initializer_list<const char*> names) {
  int room = 1;
  for (const char* name : names) world.rooms[room++].name = name;
}

// An exit from `from` to `to` and the opposite one back.
inline void two_way(World& world, int from, int direction, int to) {
  world.rooms[from].exit[direction] = static_cast<Number>(to);
  world.rooms[to].exit[direction % 2 == 1 ? direction + 1 : direction - 1] =
      static_cast<Number>(from);
}

inline constexpr int EAST = 3;

}  // namespace tamblewick::testing
