#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "search/state_space.hpp"
#include "world/world.hpp"

namespace tamblewick {

// The analyses' one vocabulary: how every finding, trap, chart step and
// generated thread names the game's records, its places and its numbers.

// "Crypt", or "room 4" for a room without a name or a number naming none.
std::string room_name(const World& game, int room);
// "the rope", or "item 3" for an item without a noun.
std::string item_name(const World& game, int item);
// An action by the phrase the player types: "'pull lever'", or "action 7"
// for one without a phrase (or a number naming none).
std::string action_name(const World& game, int action);
// Where the state has the item: "carried", "in Crypt", "nowhere", "at 31".
std::string place_words(const World& game, const StateView& state, int item);

// "a, b and c", with at most `shown` named and the rest counted.
std::string listed(const std::vector<std::string>& parts, std::size_t shown = 4);
// 79690 as "79,690".
std::string grouped_number(std::uint64_t number);
// "1 trap", "2 traps": the count and the noun, plural when it is not one.
std::string counted(std::uint64_t count, const std::string& noun);

}  // namespace tamblewick
