// Take and drop: one item by name, or all of them.
#include "rules/take_drop.hpp"

#include "rules/item_terms.hpp"
#include "rules/words.hpp"

namespace tamblewick {

namespace {

// Replaces the whole command: "get " and the noun "lamp" give "get lamp".
void name_only(Text<40>& command, std::string_view verb, const Item& item) {
  command = verb;
  command.append(item.noun);
}

void take_if_named(Console& console, World& world, Item& item, const Text<40>& command,
                   bool everything) {
  // A named item that is not portable leaves `handled` alone, so take_items can still give its
  // general refusal.
  if (!is_named_by(command, item) || !is_portable(item)) return;
  world.handled = true;
  if (item.location == world.current_room) {
    print_line(console, "You take ", item.article, item.noun);
    item.carried = true;
    // A carried item lies in no room, so the place is cleared together with setting the flag;
    // drop_if_named reverses both.
    item.location = 0;
  } else if (!everything) {
    // In everything mode the walk names items that lie elsewhere too, and those are passed over
    // silently.
    print_line(console, "You cannot see ", item.article, item.noun);
  }
}

void drop_if_named(Console& console, World& world, Item& item, const Text<40>& command,
                   bool everything) {
  if (!is_named_by(command, item)) return;
  world.handled = true;
  if (item.carried) {
    print_line(console, "You drop ", item.article, item.noun, ".");
    item.carried = false;
    item.location = world.current_room;
  } else if (!everything) {
    print_line(console, "You do not have ", item.article, item.noun);
  }
}

}  // namespace

void take_items(Console& console, World& world, Text<40>& command) {
  bool everything = false;
  for (Item& item : world.items) {
    // Tested again at every item: a noun beginning with "all" written into
    // the command by the previous item sets it off once more.
    if (contains_text(command, Text<40>(words::ALL))) {
      // Stays set for the rest of the walk, because name_only overwrites the " all" that was
      // found.
      everything = true;
      if (count_items_here(world) == 0) {
        print_line(console, "There are no objects to take!");
        world.handled = true;
      }
    }
    // The rewrite comes first so that the name test in take_if_named meets this item's own noun.
    if (everything) name_only(command, words::GET, item);
    take_if_named(console, world, item, command, everything);
  }
  if (!world.handled && !everything) {
    print_line(console, world.messages[MESSAGE_NOTHING_TO_TAKE]);
    world.handled = true;
  }
}

void drop_items(Console& console, World& world, Text<40>& command) {
  bool everything = false;
  for (Item& item : world.items) {
    if (command == words::DROP_ALL) {
      everything = true;
      // Set before any item is tried, so that empty hands do not also bring the closing refusal.
      world.handled = true;
      if (count_carried(world) == 0) print_line(console, "You have no objects to drop!");
    }
    if (everything) name_only(command, words::DROP, item);
    drop_if_named(console, world, item, command, everything);
  }
  // A named item counts as handled even when it is not carried, so this answers only a command
  // that named no item.
  if (!world.handled) {
    print_line(console, "You do not have that to drop in the first place.");
    world.handled = true;
  }
}

}  // namespace tamblewick
