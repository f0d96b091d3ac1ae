#include "gamefile/loader.hpp"

#include "gamefile/line_readers.hpp"
#include "gamefile/text_file.hpp"

namespace tamblewick {

namespace {

// Numbers are stored as read, whatever they name: the rules that use a
// number as a room, item or action test it first (Table::names).

void read_room(TextFile& file, Room& room) {
  room.name = read_text_line<40>(file);
  room.description = read_text_line<255>(file);
  for (Number& exit : room.exit) exit = read_integer_line(file);
  for (Number& action : room.exit_action) action = read_integer_line(file);
  for (Number& state : room.exit_state) state = read_integer_line(file);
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

// Closes the file however the load ends, so a stopped load leaves nothing open.
struct OpenFile {
  TextFile file;
  ~OpenFile() {
    if (file.handle != nullptr) std::fclose(file.handle);
  }
};

}  // namespace

void load_game(TextFile& file, World& world) {
  for (Room& room : world.rooms) read_room(file, room);
  for (Item& item : world.items) read_item(file, item);
  for (Action& action : world.actions) read_action(file, action);
  for (Text<255>& message : world.messages) message = read_text_line<255>(file);
  world.status_colour = read_integer_line(file);
}

void load_game(std::string_view file_name, World& world) {
  OpenFile open;
  open_text_file(open.file, file_name);
  load_game(open.file, world);
  close_file(open.file);
}

}  // namespace tamblewick
