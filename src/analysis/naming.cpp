// The analyses' vocabulary of records, places and numbers.
#include "analysis/naming.hpp"

#include <algorithm>

namespace tamblewick {

// Turns record numbers, places and counts into the words findings are written in, falling back to
// the bare number when a record has no name or the number names none. The range test comes before
// the table access, so the three record namers accept out-of-range numbers; place_words indexes
// the state directly and needs a valid item.
std::string room_name(const World& game, int room) {
  if (!World::Rooms::names(room) || game.rooms[room].name.empty())
    return "room " + std::to_string(room);
  return std::string(game.rooms[room].name.view());
}

std::string item_name(const World& game, int item) {
  if (!World::Items::names(item) || game.items[item].noun.empty())
    return "item " + std::to_string(item);
  return "the " + std::string(game.items[item].noun.view());
}

std::string action_name(const World& game, int action) {
  if (!World::Actions::names(action)) return "action " + std::to_string(action);
  const Action& a = game.actions[action];
  // The alternative phrase is used only when the main command is empty.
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

std::string listed(const std::vector<std::string>& parts, std::size_t shown) {
  std::string text;
  const std::size_t named = std::min(parts.size(), shown);
  for (std::size_t n = 0; n < named; ++n) {
    // Three parts with shown 4 end in " and "; six parts get commas throughout, and " and 2 more"
    // closes the list.
    if (n > 0) text += n + 1 == named && named == parts.size() ? " and " : ", ";
    text += parts[n];
  }
  if (parts.size() > named) text += " and " + std::to_string(parts.size() - named) + " more";
  return text;
}

std::string grouped_number(std::uint64_t number) {
  std::string digits = std::to_string(number);
  // Working from the right keeps the remaining positions valid: 1234567 gets commas at 4, then 1.
  // The signed index lets short numbers start at or below zero and skip the loop.
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

std::string counted(std::uint64_t count, const std::string& noun) {
  return grouped_number(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace tamblewick
