#pragma once

#include <array>
#include <string_view>

#include "world/world.hpp"

namespace tamblewick {

// Where each field of the World stands in a game file. The file holds one
// field a line, in a fixed order: 20 rooms of 26 lines, 20 items of 7, 40
// actions of 42, then the 5 messages and the status colour. A field's
// "line" here is its place in that order (1 to 2346), which is also the
// line it stands on when no blank line stands in front of a number.
inline constexpr int ROOM_LINES = 26;
inline constexpr int ITEM_LINES = 7;
inline constexpr int ACTION_LINES = 42;
inline constexpr int FIRST_ITEM_LINE = ROOM_COUNT * ROOM_LINES + 1;                  // 521
inline constexpr int FIRST_ACTION_LINE = FIRST_ITEM_LINE + ITEM_COUNT * ITEM_LINES;  // 661
inline constexpr int FIRST_MESSAGE_LINE = FIRST_ACTION_LINE + ACTION_COUNT * ACTION_LINES;
inline constexpr int STATUS_COLOUR_LINE = FIRST_MESSAGE_LINE + MESSAGE_COUNT;
inline constexpr int GAME_FILE_LINES = STATUS_COLOUR_LINE;
static_assert(GAME_FILE_LINES == 2346);

// Lines within a room record, 1-based; d is the direction 1 to 8.
namespace room_line {
inline constexpr int NAME = 1;
inline constexpr int DESCRIPTION = 2;
constexpr int exit(int d) {
  return 2 + d;
}
constexpr int exit_action(int d) {
  return 10 + d;
}
constexpr int exit_state(int d) {
  return 18 + d;
}
}  // namespace room_line

// Lines within an item record.
namespace item_line {
inline constexpr int ARTICLE = 1;
inline constexpr int NOUN = 2;
inline constexpr int LOCATION = 3;
inline constexpr int EXAMINE_TEXT_DONE = 4;
inline constexpr int EXAMINE_TEXT = 5;
inline constexpr int PORTABLE_MARK = 6;
inline constexpr int EXAMINE_ACTION = 7;
}  // namespace item_line

// Lines within an action record; j is the place 1 to 8 in each column.
namespace action_line {
inline constexpr int COMMAND = 1;
inline constexpr int ALT_COMMAND = 2;
inline constexpr int UNDO_COMMAND = 3;
inline constexpr int ROOM = 4;
inline constexpr int RESPONSE = 5;
inline constexpr int ROOM_TEXT = 6;
inline constexpr int ROOM_TEXT_DONE = 7;
inline constexpr int POINTS = 8;
inline constexpr int ONCE_MARK = 9;
constexpr int place_effect(int j) {
  return 10 + 4 * (j - 1);
}
constexpr int state_need(int j) {
  return 11 + 4 * (j - 1);
}
constexpr int place_need(int j) {
  return 12 + 4 * (j - 1);
}
constexpr int state_effect(int j) {
  return 13 + 4 * (j - 1);
}
inline constexpr int DESTINATION = 42;
}  // namespace action_line

constexpr int room_field(int room, int line) {
  return ROOM_LINES * (room - 1) + line;
}
constexpr int item_field(int item, int line) {
  return FIRST_ITEM_LINE + ITEM_LINES * (item - 1) + line - 1;
}
constexpr int action_field(int action, int line) {
  return FIRST_ACTION_LINE + ACTION_LINES * (action - 1) + line - 1;
}
constexpr int message_field(int message) {
  return FIRST_MESSAGE_LINE + message - 1;
}

enum class Record { room, item, action, message, status_colour };

// What a field is, in words: "exit north" of room 3, "place need 5" of
// action 12, message 2.
struct FieldName {
  Record record = Record::room;
  int number = 0;          // the record's number; the message's number
  int line = 0;            // the line within the record, 1-based
  std::string_view field;  // "name", "exit", "place need" ...
  int index = 0;           // the direction or column place, 0 when none
};

inline constexpr std::array<std::string_view, ITEM_LINES> ITEM_FIELD_NAMES{
    "article",      "noun",          "location",      "examine text done",
    "examine text", "portable mark", "examine action"};
inline constexpr std::array<std::string_view, 9> ACTION_TEXT_FIELD_NAMES{
    "command",   "alt command",    "undo command", "room",     "response",
    "room text", "room text done", "points",       "once mark"};
inline constexpr std::array<std::string_view, 4> ACTION_COLUMN_NAMES{"place effect", "state need",
                                                                     "place need", "state effect"};

// The field at a place 1 to GAME_FILE_LINES of the order.
constexpr FieldName field_name(int field) {
  if (field < FIRST_ITEM_LINE) {
    const int line = (field - 1) % ROOM_LINES + 1;
    FieldName name{Record::room, (field - 1) / ROOM_LINES + 1, line, "name", 0};
    if (line == room_line::DESCRIPTION) name.field = "description";
    if (line >= room_line::exit(1)) {
      const int block = (line - room_line::exit(1)) / DIRECTION_COUNT;
      name.field = block == 0 ? "exit" : block == 1 ? "exit action" : "exit state";
      name.index = (line - room_line::exit(1)) % DIRECTION_COUNT + 1;
    }
    return name;
  }
  if (field < FIRST_ACTION_LINE) {
    const int offset = field - FIRST_ITEM_LINE;
    const int line = offset % ITEM_LINES + 1;
    return {Record::item, offset / ITEM_LINES + 1, line, ITEM_FIELD_NAMES[line - 1], 0};
  }
  if (field < FIRST_MESSAGE_LINE) {
    const int offset = field - FIRST_ACTION_LINE;
    const int line = offset % ACTION_LINES + 1;
    FieldName name{Record::action, offset / ACTION_LINES + 1, line, "destination", 0};
    if (line <= action_line::ONCE_MARK) name.field = ACTION_TEXT_FIELD_NAMES[line - 1];
    if (line >= action_line::place_effect(1) && line < action_line::DESTINATION) {
      name.field = ACTION_COLUMN_NAMES[(line - action_line::place_effect(1)) % 4];
      name.index = (line - action_line::place_effect(1)) / 4 + 1;
    }
    return name;
  }
  if (field < STATUS_COLOUR_LINE) {
    return {Record::message, field - FIRST_MESSAGE_LINE + 1, 1, "message", 0};
  }
  return {Record::status_colour, 0, 1, "status colour", 0};
}

// How each field is read: a text of some capacity, an integer line, or a
// short number line (two characters).
enum class FieldKind { text, integer, short_number };

constexpr FieldKind field_kind(int field) {
  const FieldName name = field_name(field);
  switch (name.record) {
    case Record::room:
      return name.line <= room_line::DESCRIPTION ? FieldKind::text : FieldKind::integer;
    case Record::item:
      return name.line == item_line::LOCATION || name.line == item_line::EXAMINE_ACTION
                 ? FieldKind::short_number
                 : FieldKind::text;
    case Record::action:
      if (name.line == action_line::ROOM || name.line == action_line::POINTS) {
        return FieldKind::short_number;
      }
      return name.line <= action_line::ONCE_MARK ? FieldKind::text : FieldKind::short_number;
    case Record::message:
      return FieldKind::text;
    case Record::status_colour:
      return FieldKind::integer;
  }
  return FieldKind::text;
}

}  // namespace tamblewick
