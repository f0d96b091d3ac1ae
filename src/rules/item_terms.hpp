#pragma once

#include "console/console.hpp"
#include "rules/text_matching.hpp"
#include "world/world.hpp"

namespace tamblewick {

// The terms take, drop, examine, look and inventory share.

// A portable item can be taken and is listed by look; any other is a fixed
// part of its room.
inline bool is_portable(const Item& item) {
  return !item.portable_mark.empty() &&
         (item.portable_mark[0] == 'D' || item.portable_mark[0] == 'd');
}

inline bool lies_here(const World& world, const Item& item) {
  return is_portable(item) && item.location == world.current_room;
}

// An item slot the game leaves empty has no noun and is never named.
inline bool is_named_by(const Text<40>& command, const Item& item) {
  return !item.noun.empty() && contains_text(command, item.noun);
}

inline int count_items_here(const World& world) {
  int count = 0;
  for (const Item& item : world.items) {
    if (lies_here(world, item)) ++count;
  }
  return count;
}

inline int count_carried(const World& world) {
  int count = 0;
  for (const Item& item : world.items) {
    if (item.carried) ++count;
  }
  return count;
}

}  // namespace tamblewick
