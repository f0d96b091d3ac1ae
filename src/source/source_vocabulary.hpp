#pragma once

#include <array>
#include <span>
#include <string_view>

#include "world/file_layout.hpp"
#include "world/world.hpp"

namespace tamblewick::source {

// The words of a game's TOML source, for the compiler that reads them and
// the decompiler that writes them (docs/source-format.md tells each).

// The tables.
inline constexpr std::string_view GAME = "game";
inline constexpr std::string_view ROOMS = "rooms";
inline constexpr std::string_view ITEMS = "items";
inline constexpr std::string_view ACTIONS = "actions";

// Words that name a place where a room's id may stand; no room may be
// called by them.
inline constexpr std::string_view CARRIED_WORD = "carried";  // in the player's hands: 21
inline constexpr std::string_view NOWHERE_WORD = "nowhere";  // no place: 0
inline constexpr std::string_view ANY_ROOM_WORD = "any";     // an action's room: every room
inline constexpr std::array<std::string_view, 3> PLACE_WORDS{CARRIED_WORD, NOWHERE_WORD,
                                                             ANY_ROOM_WORD};
constexpr bool is_place_word(std::string_view id) {
  for (std::string_view word : PLACE_WORDS) {
    if (id == word) return true;
  }
  return false;
}

// The marks that `once = true / false` and `portable = true / false` stand
// for; other marks are written out as `once_mark` and `portable_mark`.
inline constexpr std::string_view ONCE_MARK = "N";
inline constexpr std::string_view REPEATABLE_MARK = "Y";
inline constexpr std::string_view PORTABLE_MARK = "D";
inline constexpr std::string_view FIXED_MARK = "F";

// Keys of every record.
inline constexpr std::string_view ID = "id";
inline constexpr std::string_view SLOT = "slot";

// [game]: the status colour and the messages 1 to 5 in order.
inline constexpr std::string_view STATUS_COLOUR = "status_colour";
inline constexpr std::array<std::string_view, MESSAGE_COUNT> MESSAGE_KEYS{
    "intro", "ending", "cannot_take", "cannot_examine", "not_understood"};

// [[rooms]]
inline constexpr std::string_view NAME = "name";
inline constexpr std::string_view DESCRIPTION = "description";
inline constexpr std::string_view EXITS = "exits";
// An exit's table.
inline constexpr std::string_view TO = "to";
inline constexpr std::string_view OPEN_WHEN = "open_when";
inline constexpr std::string_view CLOSED_WHEN = "closed_when";
inline constexpr std::string_view GATE = "gate";
inline constexpr std::string_view GATE_STATE = "gate_state";

// [[items]]
inline constexpr std::string_view ARTICLE = "article";
inline constexpr std::string_view NOUN = "noun";
inline constexpr std::string_view AT = "at";
inline constexpr std::string_view PORTABLE = "portable";
inline constexpr std::string_view PORTABLE_MARK_KEY = "portable_mark";
inline constexpr std::string_view EXAMINE = "examine";
inline constexpr std::string_view EXAMINE_DONE = "examine_done";
inline constexpr std::string_view EXAMINE_AFTER = "examine_after";

// [[actions]]
inline constexpr std::string_view COMMAND = "command";
inline constexpr std::string_view ALT_COMMAND = "alt_command";
inline constexpr std::string_view UNDO_COMMAND = "undo_command";
inline constexpr std::string_view ROOM = "room";
inline constexpr std::string_view RESPONSE = "response";
inline constexpr std::string_view ROOM_TEXT = "room_text";
inline constexpr std::string_view ROOM_TEXT_DONE = "room_text_done";
inline constexpr std::string_view POINTS = "points";
inline constexpr std::string_view ONCE = "once";
inline constexpr std::string_view ONCE_MARK_KEY = "once_mark";
inline constexpr std::string_view PLACES = "places";
inline constexpr std::string_view NEEDS_ITEMS = "needs_items";
inline constexpr std::string_view NEEDS_DONE = "needs_done";
inline constexpr std::string_view TRIGGER = "trigger";
inline constexpr std::string_view DESTINATION = "destination";
// The columns' eight numbers as written.
inline constexpr std::string_view PLACE_EFFECT = "place_effect";
inline constexpr std::string_view STATE_NEED = "state_need";
inline constexpr std::string_view PLACE_NEED = "place_need";
inline constexpr std::string_view STATE_EFFECT = "state_effect";
// A trigger's table.
inline constexpr std::string_view WHEN = "when";
inline constexpr std::string_view DONE = "done";

// A text written as it stands: { exact = "..." }.
inline constexpr std::string_view EXACT = "exact";

// The keys each table allows.
using Keys = std::span<const std::string_view>;
inline constexpr std::string_view TOP_KEYS[]{GAME, ROOMS, ITEMS, ACTIONS};
inline constexpr std::string_view GAME_KEYS[]{STATUS_COLOUR,   MESSAGE_KEYS[0], MESSAGE_KEYS[1],
                                              MESSAGE_KEYS[2], MESSAGE_KEYS[3], MESSAGE_KEYS[4]};
inline constexpr std::string_view ROOM_KEYS[]{ID, SLOT, NAME, DESCRIPTION, EXITS};
inline constexpr std::string_view EXIT_KEYS[]{TO, OPEN_WHEN, CLOSED_WHEN, GATE, GATE_STATE};
inline constexpr std::string_view ITEM_KEYS[]{
    ID, SLOT, ARTICLE, NOUN, AT, PORTABLE, PORTABLE_MARK_KEY, EXAMINE, EXAMINE_DONE, EXAMINE_AFTER};
inline constexpr std::string_view ACTION_KEYS[]{
    ID,         SLOT,           COMMAND,     ALT_COMMAND,  UNDO_COMMAND,  ROOM,       RESPONSE,
    ROOM_TEXT,  ROOM_TEXT_DONE, POINTS,      ONCE,         ONCE_MARK_KEY, PLACES,     NEEDS_ITEMS,
    NEEDS_DONE, TRIGGER,        DESTINATION, PLACE_EFFECT, STATE_NEED,    PLACE_NEED, STATE_EFFECT};
inline constexpr std::string_view TRIGGER_KEYS[]{WHEN, DONE, PLACES};
inline constexpr std::string_view EXACT_KEYS[]{EXACT};

// The key of the source that gives a field: "exits" for every exit field,
// "needs_items" for place need 1 to 8, "intro" for message 1.
constexpr std::string_view key_of(const FieldName& name) {
  switch (name.record) {
    case Record::room:
      if (name.line == room_line::NAME) return NAME;
      return name.line == room_line::DESCRIPTION ? DESCRIPTION : EXITS;
    case Record::item: {
      constexpr std::array<std::string_view, ITEM_LINES> keys{
          ARTICLE, NOUN, AT, EXAMINE_DONE, EXAMINE, PORTABLE, EXAMINE_AFTER};
      return keys[static_cast<std::size_t>(name.line - 1)];
    }
    case Record::action: {
      constexpr std::array<std::string_view, action_line::ONCE_MARK> keys{
          COMMAND,   ALT_COMMAND,    UNDO_COMMAND, ROOM, RESPONSE,
          ROOM_TEXT, ROOM_TEXT_DONE, POINTS,       ONCE};
      if (name.line <= action_line::ONCE_MARK) return keys[static_cast<std::size_t>(name.line - 1)];
      if (name.line == action_line::DESTINATION) return DESTINATION;
      constexpr std::array<std::string_view, 4> columns{PLACES, NEEDS_DONE, NEEDS_ITEMS, TRIGGER};
      return columns[static_cast<std::size_t>((name.line - action_line::place_effect(1)) % 4)];
    }
    case Record::message:
      return MESSAGE_KEYS[static_cast<std::size_t>(name.number - 1)];
    case Record::status_colour:
      return STATUS_COLOUR;
  }
  return {};
}

}  // namespace tamblewick::source
