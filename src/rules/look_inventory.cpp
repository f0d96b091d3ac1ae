// Look and inventory: the room's description, the items here and the items carried.
#include "rules/look_inventory.hpp"

#include "console/word_wrap.hpp"
#include "rules/item_terms.hpp"

namespace tamblewick {

namespace {

using Sentence = Text<255>;

constexpr std::string_view ALSO_HERE = "Also here is:  ";

void up_case_at(Sentence& sentence, std::size_t index) {
  if (index >= sentence.size()) return;
  char& c = sentence[index];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

void append_item(Sentence& sentence, const Item& item) {
  sentence.append(item.article);
  sentence.append(item.noun);
}

void print_room_texts(Console& console, const World& world) {
  for (const Action& action : world.actions) {
    if (action.room != world.current_room) continue;
    if (!action.room_text.empty() && action.done == 0) print_line(console, action.room_text);
    if (!action.room_text_done.empty() && action.done == 1) {
      print_line(console, action.room_text_done);
    }
  }
}

}  // namespace

Sentence items_here_sentence(const World& world) {
  const int count = count_items_here(world);
  Sentence sentence(ALSO_HERE);
  int k = 0;
  for (const Item& item : world.items) {
    if (!lies_here(world, item)) continue;
    ++k;
    if (k > 1) sentence.append(", ");
    if (count > 1 && k == count) sentence.append("and ");
    append_item(sentence, item);
  }
  up_case_at(sentence, ALSO_HERE.size());
  return sentence;
}

// Every item is written after a separator, the last after ", and "; the
// separator in front of the first is dropped again, so with one item the
// whole ", and " goes.
Sentence carried_items_sentence(const World& world) {
  const int count = count_carried(world);
  Sentence sentence;
  if (count == 0) {
    sentence.append("Absolutly nothing");
  } else {
    int k = 0;
    for (const Item& item : world.items) {
      if (!item.carried) continue;
      ++k;
      sentence.append(k == count ? ", and " : ", ");
      append_item(sentence, item);
    }
  }
  sentence.append(".");
  if (sentence[0] == ',') sentence.erase(0, 2);
  // Only the "and " written in front of a lone item goes: an article that
  // itself begins with "and" is part of the item's name.
  if (count == 1) sentence.erase(0, 4);
  up_case_at(sentence, 0);
  return sentence;
}

void look_around(Console& console, World& world) {
  world.handled = true;
  // The player is always in a room: moves and destinations go only to
  // numbers that name one.
  print_line(console, world.rooms[world.current_room].description);
  print_room_texts(console, world);
  if (count_items_here(world) == 0) return;
  print_wrapped(console, items_here_sentence(world));
}

void list_inventory(Console& console, World& world) {
  world.handled = true;
  print_line(console, "You have:-");
  print_wrapped(console, carried_items_sentence(world));
}

}  // namespace tamblewick
