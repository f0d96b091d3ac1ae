#pragma once

#include <array>
#include <cstddef>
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

// How each field is read: a text of some capacity, an integer line, or a
// short number line (two characters).
enum class FieldKind { text, integer, short_number };

// One field of a record as the file holds it.
struct FieldInfo {
  int line = 0;           // within the record, 1-based
  std::string_view name;  // "exit action", "place need", "message" ...
  int index = 0;          // the direction or column place 1 to 8; 0 when none
  FieldKind kind = FieldKind::text;
  std::size_t capacity = 0;         // the characters read: a text's capacity, 2 for short numbers
  bool cut_trailing_blank = false;  // a short number whose digit may stand before a blank
};

namespace field_table {

template <std::size_t N>
constexpr FieldInfo text(int line, std::string_view name, const Text<N>& /*member*/) {
  return {line, name, 0, FieldKind::text, N, false};
}
constexpr FieldInfo integer(int line, std::string_view name, int index = 0) {
  return {line, name, index, FieldKind::integer, 0, false};
}
constexpr FieldInfo short_number(int line, std::string_view name, int index = 0,
                                 bool cut_trailing_blank = false) {
  return {line, name, index, FieldKind::short_number, 2, cut_trailing_blank};
}

}  // namespace field_table

// The fields of each record in file order, each with its member: the one
// table the loader reads by, the writer writes by and every message names
// fields by. `visit(const FieldInfo&, member)` is called once a field;
// the member is a Text<N> or a Number of `room` (a Room or a const Room).
// An item's location holds CARRIED as the file gives it; the loader turns
// it into the carried flag afterwards, and the article's blank likewise.
template <typename R, typename Visit>
constexpr void for_each_room_field(R& room, Visit&& visit) {
  using namespace field_table;
  visit(text(room_line::NAME, "name", room.name), room.name);
  visit(text(room_line::DESCRIPTION, "description", room.description), room.description);
  for (int d = 1; d <= DIRECTION_COUNT; ++d)
    visit(integer(room_line::exit(d), "exit", d), room.exit[d]);
  for (int d = 1; d <= DIRECTION_COUNT; ++d)
    visit(integer(room_line::exit_action(d), "exit action", d), room.exit_action[d]);
  for (int d = 1; d <= DIRECTION_COUNT; ++d)
    visit(integer(room_line::exit_state(d), "exit state", d), room.exit_state[d]);
}

template <typename I, typename Visit>
constexpr void for_each_item_field(I& item, Visit&& visit) {
  using namespace field_table;
  visit(text(item_line::ARTICLE, "article", item.article), item.article);
  visit(text(item_line::NOUN, "noun", item.noun), item.noun);
  visit(short_number(item_line::LOCATION, "location"), item.location);
  visit(text(item_line::EXAMINE_TEXT_DONE, "examine text done", item.examine_text_done),
        item.examine_text_done);
  visit(text(item_line::EXAMINE_TEXT, "examine text", item.examine_text), item.examine_text);
  visit(text(item_line::PORTABLE_MARK, "portable mark", item.portable_mark), item.portable_mark);
  visit(short_number(item_line::EXAMINE_ACTION, "examine action"), item.examine_action);
}

template <typename A, typename Visit>
constexpr void for_each_action_field(A& action, Visit&& visit) {
  using namespace field_table;
  visit(text(action_line::COMMAND, "command", action.command), action.command);
  visit(text(action_line::ALT_COMMAND, "alt command", action.alt_command), action.alt_command);
  visit(text(action_line::UNDO_COMMAND, "undo command", action.undo_command), action.undo_command);
  visit(short_number(action_line::ROOM, "room"), action.room);
  visit(text(action_line::RESPONSE, "response", action.response), action.response);
  visit(text(action_line::ROOM_TEXT, "room text", action.room_text), action.room_text);
  visit(text(action_line::ROOM_TEXT_DONE, "room text done", action.room_text_done),
        action.room_text_done);
  visit(short_number(action_line::POINTS, "points"), action.points);
  visit(text(action_line::ONCE_MARK, "once mark", action.once_mark), action.once_mark);
  for (int j = 1; j <= 8; ++j) {
    visit(short_number(action_line::place_effect(j), "place effect", j), action.place_effect[j]);
    visit(short_number(action_line::state_need(j), "state need", j), action.state_need[j]);
    visit(short_number(action_line::place_need(j), "place need", j, true), action.place_need[j]);
    visit(short_number(action_line::state_effect(j), "state effect", j), action.state_effect[j]);
  }
  visit(short_number(action_line::DESTINATION, "destination"), action.destination);
}

inline constexpr FieldInfo MESSAGE_FIELD{1, "message", 0, FieldKind::text, 255, false};
inline constexpr FieldInfo STATUS_COLOUR_FIELD{1, "status colour", 0, FieldKind::integer, 0, false};

// What a field is and where it stands: "exit action north" of room 3,
// "place need 5" of action 12, message 2.
struct FieldName {
  Record record = Record::room;
  int number = 0;          // the record's number; the message's number
  int line = 0;            // the line within the record, 1-based
  std::string_view field;  // "name", "exit", "place need" ...
  int index = 0;           // the direction or column place, 0 when none
  FieldKind kind = FieldKind::text;
};

constexpr FieldName field_name(Record record, int number, const FieldInfo& info) {
  return {record, number, info.line, info.name, info.index, info.kind};
}

// Every field of the game in file order: `visit(int field, const FieldName&,
// const FieldInfo&, member)`, `field` counting 1 to GAME_FILE_LINES.
template <typename W, typename Visit>
constexpr void for_each_field(W& world, Visit&& visit) {
  int field = 0;
  for (int r = 1; r <= ROOM_COUNT; ++r) {
    for_each_room_field(world.rooms[r], [&](const FieldInfo& info, auto& member) {
      visit(++field, field_name(Record::room, r, info), info, member);
    });
  }
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    for_each_item_field(world.items[i], [&](const FieldInfo& info, auto& member) {
      visit(++field, field_name(Record::item, i, info), info, member);
    });
  }
  for (int a = 1; a <= ACTION_COUNT; ++a) {
    for_each_action_field(world.actions[a], [&](const FieldInfo& info, auto& member) {
      visit(++field, field_name(Record::action, a, info), info, member);
    });
  }
  for (int m = 1; m <= MESSAGE_COUNT; ++m) {
    visit(++field, field_name(Record::message, m, MESSAGE_FIELD), MESSAGE_FIELD, world.messages[m]);
  }
  visit(++field, field_name(Record::status_colour, 0, STATUS_COLOUR_FIELD), STATUS_COLOUR_FIELD,
        world.status_colour);
}

namespace field_table {

// A record's fields by their line, taken from the table above; a field
// out of line order does not compile.
template <typename R, int Lines, typename ForEach>
constexpr std::array<FieldInfo, Lines> by_line(ForEach for_each) {
  std::array<FieldInfo, Lines> fields{};
  R record{};
  int count = 0;
  for_each(record, [&](const FieldInfo& info, auto& /*member*/) {
    if (info.line != ++count) throw "a field stands out of line order";
    fields[static_cast<std::size_t>(count - 1)] = info;
  });
  if (count != Lines) throw "a record has a field too many or too few";
  return fields;
}

inline constexpr auto ROOM =
    by_line<Room, ROOM_LINES>([](auto& room, auto&& visit) { for_each_room_field(room, visit); });
inline constexpr auto ITEM =
    by_line<Item, ITEM_LINES>([](auto& item, auto&& visit) { for_each_item_field(item, visit); });
inline constexpr auto ACTION = by_line<Action, ACTION_LINES>(
    [](auto& action, auto&& visit) { for_each_action_field(action, visit); });

}  // namespace field_table

// The field at a place 1 to GAME_FILE_LINES of the order.
constexpr FieldName field_name(int field) {
  if (field < FIRST_ITEM_LINE) {
    const int offset = field - 1;
    return field_name(Record::room, offset / ROOM_LINES + 1,
                      field_table::ROOM[static_cast<std::size_t>(offset % ROOM_LINES)]);
  }
  if (field < FIRST_ACTION_LINE) {
    const int offset = field - FIRST_ITEM_LINE;
    return field_name(Record::item, offset / ITEM_LINES + 1,
                      field_table::ITEM[static_cast<std::size_t>(offset % ITEM_LINES)]);
  }
  if (field < FIRST_MESSAGE_LINE) {
    const int offset = field - FIRST_ACTION_LINE;
    return field_name(Record::action, offset / ACTION_LINES + 1,
                      field_table::ACTION[static_cast<std::size_t>(offset % ACTION_LINES)]);
  }
  if (field < STATUS_COLOUR_LINE) {
    return field_name(Record::message, field - FIRST_MESSAGE_LINE + 1, MESSAGE_FIELD);
  }
  return field_name(Record::status_colour, 0, STATUS_COLOUR_FIELD);
}

constexpr FieldKind field_kind(int field) {
  return field_name(field).kind;
}

// The place of a field in the order: the inverse of field_name.
constexpr int field_number(Record record, int number, int line) {
  switch (record) {
    case Record::room:
      return room_field(number, line);
    case Record::item:
      return item_field(number, line);
    case Record::action:
      return action_field(number, line);
    case Record::message:
      return message_field(number);
    case Record::status_colour:
      return STATUS_COLOUR_LINE;
  }
  return 0;
}

// The words every message names a field by: "room 3, exit action north",
// "action 12, place need 5", "message 2", "status colour". The record part
// ("room 3") and the field part ("exit action north") apart, so that a
// tool can name the record's own text between them; a message and the
// status colour have no field part.
namespace field_words {

template <typename Out>
constexpr void append_number(Out& out, int n) {
  char digits[8]{};
  int count = 0;
  for (; n > 0 || count == 0; n /= 10) digits[count++] = static_cast<char>('0' + n % 10);
  while (count > 0) out.append(std::string_view(&digits[--count], 1));
}

constexpr bool has_field_part(const FieldName& name) {
  return name.record == Record::room || name.record == Record::item ||
         name.record == Record::action;
}

template <typename Out>
constexpr void append_record(Out& out, const FieldName& name) {
  constexpr std::array<std::string_view, 4> RECORD_WORDS{"room ", "item ", "action ", "message "};
  if (name.record == Record::status_colour) {
    out.append(name.field);
    return;
  }
  out.append(RECORD_WORDS[static_cast<std::size_t>(name.record)]);
  append_number(out, name.number);
}

template <typename Out>
constexpr void append_field(Out& out, const FieldName& name) {
  out.append(name.field);
  if (name.index == 0) return;
  out.append(std::string_view(" "));
  if (name.record == Record::room) {
    out.append(DIRECTIONS[static_cast<std::size_t>(name.index - 1)].word);
  } else {
    append_number(out, name.index);
  }
}

}  // namespace field_words

template <typename Out>
constexpr void append_field_words(Out& out, const FieldName& name) {
  field_words::append_record(out, name);
  if (!field_words::has_field_part(name)) return;
  out.append(std::string_view(", "));
  field_words::append_field(out, name);
}

}  // namespace tamblewick
