#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "world/text.hpp"

namespace tamblewick {

// Every number of the game and of the play state is a 16-bit signed integer.
using Number = std::int16_t;

// Sums that would pass the 16 bits (a score earned again and again, a very
// long game's move count) stop at the limit instead of wrapping round to the
// other sign.
constexpr Number add_within_limits(Number number, int increase) {
  const int sum = number + increase;
  return static_cast<Number>(sum > 32767 ? 32767 : sum < -32768 ? -32768 : sum);
}

inline constexpr int ROOM_COUNT = 20;
inline constexpr int ITEM_COUNT = 20;
inline constexpr int ACTION_COUNT = 40;
inline constexpr int DIRECTION_COUNT = 8;
inline constexpr int MESSAGE_COUNT = 5;
// As an item location: held by the player (the loader turns it into the
// carried flag).
inline constexpr Number CARRIED = 21;
// As an action's room: the action can be done in every room. The file
// format gives it the same number as CARRIED.
inline constexpr Number ANY_ROOM = CARRIED;

// A table numbered from 1 to Count, as the game file numbers its records.
// Game files may hold any number where a record is named, so callers ask
// `names` before they index with a number that came from a file.
template <typename T, int Count>
struct Table {
  std::array<T, Count> entries{};

  static constexpr int count = Count;
  static constexpr bool names(int number) { return number >= 1 && number <= Count; }

  constexpr T& operator[](int number) { return entries[number - 1]; }
  constexpr const T& operator[](int number) const { return entries[number - 1]; }

  constexpr T* begin() { return entries.data(); }
  constexpr T* end() { return entries.data() + Count; }
  constexpr const T* begin() const { return entries.data(); }
  constexpr const T* end() const { return entries.data() + Count; }
};

// Per direction 1 to 8: north, south, east, west, up, down, in, out.
using DirectionTable = Table<Number, DIRECTION_COUNT>;

struct Direction {
  std::string_view word;
  char letter;
};

inline constexpr std::array<Direction, DIRECTION_COUNT> DIRECTIONS{{
    {"north", 'n'},
    {"south", 's'},
    {"east", 'e'},
    {"west", 'w'},
    {"up", 'u'},
    {"down", 'd'},
    {"in", 'i'},
    {"out", 'o'},
}};

// The direction 1 to 8 with this letter or this word; 0 for none.
constexpr int direction_with_letter(char letter) {
  for (int number = 1; number <= DIRECTION_COUNT; ++number) {
    if (DIRECTIONS[number - 1].letter == letter) return number;
  }
  return 0;
}
constexpr int direction_with_word(std::string_view word) {
  for (int number = 1; number <= DIRECTION_COUNT; ++number) {
    if (DIRECTIONS[number - 1].word == word) return number;
  }
  return 0;
}

struct Room {
  Text<40> name;
  Text<255> description;
  DirectionTable exit;         // the room reached; 0 = no exit
  DirectionTable exit_action;  // the action gating the exit; 0 = not gated
  DirectionTable exit_state;   // the done value the gating action must have
};

struct Item {
  Text<20> article;  // ends in the blank the loader appends
  Text<20> noun;
  Number location = 0;   // a room, 0 = nowhere, CARRIED when an action gave it
  bool carried = false;  // in the inventory
  Text<255> examine_text_done;
  Text<255> examine_text;
  Text<2> portable_mark;  // "D" or "d" first makes the item portable
  Number examine_action = 0;
};

// The eight numbers of each column pair up; see the action rules.
using PairColumn = Table<Number, 8>;

struct Action {
  Text<50> command;
  Text<50> alt_command;
  Text<50> undo_command;
  Number room = 0;  // ANY_ROOM, or the one room where the action can be done
  Text<255> response;
  Text<255> room_text;
  Text<255> room_text_done;
  Number points = 0;
  Text<50> once_mark;  // "N" or "n" first: a success marks the action done
  PairColumn place_effect;
  PairColumn state_need;
  PairColumn place_need;
  PairColumn state_effect;
  Number destination = 0;
  Number done = 0;
};

struct World {
  using Rooms = Table<Room, ROOM_COUNT>;
  using Items = Table<Item, ITEM_COUNT>;
  using Actions = Table<Action, ACTION_COUNT>;

  // The game, as loaded.
  Rooms rooms;
  Items items;
  Actions actions;
  Table<Text<255>, MESSAGE_COUNT> messages;
  Number status_colour = 0;

  // The play state.
  Number current_room = 1;
  Number score = 0;
  Number max_score = 0;
  Number moves = 0;
  bool handled = false;         // the command was answered
  std::uint64_t succeeded = 0;  // bit a: action a succeeded in this turn
  Text<40> command_line;
};

// Game files use these message numbers for these purposes.
inline constexpr int MESSAGE_INTRODUCTION = 1;
inline constexpr int MESSAGE_ENDING = 2;
inline constexpr int MESSAGE_NOTHING_TO_TAKE = 3;
inline constexpr int MESSAGE_NOTHING_TO_EXAMINE = 4;
inline constexpr int MESSAGE_NOT_UNDERSTOOD = 5;

}  // namespace tamblewick
