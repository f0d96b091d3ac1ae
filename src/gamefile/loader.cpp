#include "gamefile/loader.hpp"

#include "gamefile/line_readers.hpp"
#include "gamefile/text_file.hpp"

#include <string>

namespace tamblewick {

namespace {

// Numbers are stored as read, whatever they name: the rules that use a
// number as a room, item or action test it first (Table::names).

// An integer line of a room; a malformed one is named in the error.
Number read_exit_field(TextFile& file, int room, int direction, std::string_view of_exit) {
  try {
    return read_integer_line(file);
  } catch (RunTimeError& error) {
    error.field = "room " + std::to_string(room) + ", exit " +
                  std::string(DIRECTIONS[static_cast<std::size_t>(direction - 1)].word) +
                  std::string(of_exit);
    throw;
  }
}

void read_room(TextFile& file, int number, Room& room) {
  room.name = read_text_line<40>(file);
  room.description = read_text_line<255>(file);
  for (int d = 1; d <= DIRECTION_COUNT; ++d) room.exit[d] = read_exit_field(file, number, d, "");
  for (int d = 1; d <= DIRECTION_COUNT; ++d)
    room.exit_action[d] = read_exit_field(file, number, d, "'s action");
  for (int d = 1; d <= DIRECTION_COUNT; ++d)
    room.exit_state[d] = read_exit_field(file, number, d, "'s state");
}

void read_item(TextFile& file, Item& item) {
  item.article = read_text_line<20>(file);
  item.article.append(' ');
  item.noun = read_text_line<20>(file);
  item.location = read_short_number(file);
  item.carried = false;
  if (item.location == CARRIED) {
    item.location = 0;
    item.carried = true;
  }
  item.examine_text_done = read_text_line<255>(file);
  item.examine_text = read_text_line<255>(file);
  item.portable_mark = read_text_line<2>(file);
  item.examine_action = read_short_number(file);
}

void read_action(TextFile& file, Action& action) {
  action.done = 0;
  action.command = read_text_line<50>(file);
  action.alt_command = read_text_line<50>(file);
  action.undo_command = read_text_line<50>(file);
  action.room = read_short_number(file);
  action.response = read_text_line<255>(file);
  action.room_text = read_text_line<255>(file);
  action.room_text_done = read_text_line<255>(file);
  action.points = read_short_number(file);
  action.once_mark = read_text_line<50>(file);
  for (int j = 1; j <= 8; ++j) {
    action.place_effect[j] = read_short_number(file);
    action.state_need[j] = read_short_number(file);
    action.place_need[j] = read_short_number(file, /*cut_trailing_blank=*/true);
    action.state_effect[j] = read_short_number(file);
  }
  action.destination = read_short_number(file);
}

void read_records(TextFile& file, World& world) {
  for (int r = 1; r <= ROOM_COUNT; ++r) read_room(file, r, world.rooms[r]);
  for (Item& item : world.items) read_item(file, item);
  for (Action& action : world.actions) read_action(file, action);
  for (Text<255>& message : world.messages) message = read_text_line<255>(file);
  try {
    world.status_colour = read_integer_line(file);
  } catch (RunTimeError& error) {
    error.field = "status colour";
    throw;
  }
}

}  // namespace

void load_game(std::string_view file_name, World& world) {
  OpenTextFile open;  // closed however the load ends
  TextFile& file = open.file;
  try {
    open_text_file(file, file_name);
    read_records(file, world);
    close_file(file);
  } catch (RunTimeError& error) {
    if (error.file.empty()) error.file = file_name;
    throw;
  }
}

}  // namespace tamblewick
