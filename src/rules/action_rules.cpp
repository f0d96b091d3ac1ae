// The game's actions: matching a command, testing needs, doing effects and triggers.
#include "rules/action_rules.hpp"

#include "rules/game_end.hpp"

namespace tamblewick {

namespace {

// Each column of eight numbers is read as pairs (first, second), starting at
// numbers 1, 3, 5 and 7. Game files may hold any number in any field, so one
// rule covers them all: a pair or field that names an item, an action or a
// room that does not exist takes no part, as if it were empty. An empty pair
// (first number 0) names nothing and so takes no part either. A place is a
// number stored in the item and compared, never used to find a record, so it
// is taken as it stands.
struct Pair {
  Number first;
  Number second;
};

Pair pair_at(const PairColumn& column, int first) {
  return {column[first], column[first + 1]};
}

bool is_item_pair(Pair pair) {
  return World::Items::names(pair.first);
}

bool is_action_pair(Pair pair) {
  return World::Actions::names(pair.first);
}

void answer(Console& console, World& world, std::string_view text) {
  print_line(console, text);
  world.handled = true;
}

// The whole command, as typed; an empty command is no phrase at all.
bool is_phrase(const Text<40>& command, const Text<50>& phrase) {
  return !command.empty() && command == phrase;
}

bool attempts(const Text<40>& command, const Action& action) {
  return is_phrase(command, action.command) || is_phrase(command, action.alt_command);
}

bool within_reach(const World& world, const Action& action) {
  return action.room == ANY_ROOM || action.room == world.current_room;
}

bool item_is_at(const World& world, Pair need) {
  const Item& item = world.items[need.first];
  if (need.second == CARRIED) return item.carried;
  return item.location == need.second;
}

bool place_needs_met(const World& world, const Action& action) {
  bool met = true;
  for (int first = 1; first <= 7; first += 2) {
    const Pair need = pair_at(action.place_need, first);
    if (is_item_pair(need) && !item_is_at(world, need)) met = false;
  }
  return met;
}

// Numbers 7 and 8 of the column take no part in any rule.
bool state_needs_met(const World& world, const Action& action) {
  bool met = true;
  for (int first = 1; first <= 5; first += 2) {
    const Pair need = pair_at(action.state_need, first);
    if (is_action_pair(need) && world.actions[need.first].done != need.second) met = false;
  }
  return met;
}

void place_item(World& world, Pair placement) {
  if (is_item_pair(placement)) world.items[placement.first].location = placement.second;
}

void mark_carried_items(World& world) {
  for (Item& item : world.items) {
    if (item.location == CARRIED) item.carried = true;
  }
}

bool trigger_fires(const World& world, const Action& action) {
  const Pair trigger = pair_at(action.state_effect, 1);
  return is_action_pair(trigger) && world.actions[trigger.first].done == trigger.second;
}

void refuse_repeat(Console& console, World& world, const Action& action, const Text<40>& command) {
  if (attempts(command, action) && action.done == 1)
    answer(console, world, "You have already done that!");
}

void undo(Console& console, World& world, Action& action, const Text<40>& command) {
  if (!is_phrase(command, action.undo_command) || action.done != 1) return;
  if (!within_reach(world, action)) return;
  action.done = 0;
  print_line(console, "You ", action.undo_command, ".");
  world.handled = true;
}

void succeed(Console& console, World& world, Action& action, int number) {
  world.succeeded |= std::uint64_t{1} << number;
  for (int first = 1; first <= 7; first += 2)
    place_item(world, pair_at(action.place_effect, first));
  mark_carried_items(world);
  if (trigger_fires(world, action)) {
    for (int first = 3; first <= 7; first += 2)
      place_item(world, pair_at(action.state_effect, first));
  }
  answer(console, world, action.response.view());
  if (is_once_only(action)) action.done = 1;
  world.score = add_within_limits(world.score, action.points);
  if (World::Rooms::names(action.destination)) {
    world.current_room = action.destination;
    print_line(console, world.rooms[action.destination].description.view());
  }
  if (world.actions[ACTION_COUNT].done == 1) end_game(console, world);
}

void attempt(Console& console, World& world, int number, const Text<40>& command) {
  Action& action = world.actions[number];
  if (!attempts(command, action) || action.done != 0) return;
  bool blocked = false;
  if (!within_reach(world, action)) {
    blocked = true;
    answer(console, world, "You cannot do that here!");
  }
  if (!place_needs_met(world, action)) blocked = true;
  if (!state_needs_met(world, action)) blocked = true;
  if (blocked && !world.handled) answer(console, world, "You can't do that ... yet!");
  if (!blocked) succeed(console, world, action, number);
}

}  // namespace

void run_actions(Console& console, World& world, Text<40> command) {
  for (int number = 1; number <= ACTION_COUNT; ++number) {
    Action& action = world.actions[number];
    refuse_repeat(console, world, action, command);
    undo(console, world, action, command);
    attempt(console, world, number, command);
  }
}

}  // namespace tamblewick
