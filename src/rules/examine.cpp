// Examine: the description of an item at hand, or the other text once its action is done.
#include "rules/examine.hpp"

#include "rules/item_terms.hpp"

namespace tamblewick {

namespace {

bool is_at_hand(const World& world, const Item& item) {
  return item.carried || item.location == world.current_room;
}

// A number that names no action (a faulty game file) counts as not done.
bool examine_action_done(const World& world, const Item& item) {
  return World::Actions::names(item.examine_action) && world.actions[item.examine_action].done == 1;
}

}  // namespace

void examine_item(Console& console, World& world, Text<40> command) {
  for (const Item& item : world.items) {
    if (!is_named_by(command, item)) continue;
    if (is_at_hand(world, item)) {
      print_line(console,
                 examine_action_done(world, item) ? item.examine_text_done : item.examine_text);
      world.handled = true;
    } else if (is_portable(item)) {
      world.handled = true;
      print_line(console, "You cannot see ", item.article, item.noun);
    }
  }
  if (!world.handled) {
    print_line(console, world.messages[MESSAGE_NOTHING_TO_EXAMINE]);
    world.handled = true;
  }
}

}  // namespace tamblewick
