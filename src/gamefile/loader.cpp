#include "gamefile/loader.hpp"

#include "gamefile/line_readers.hpp"
#include "gamefile/text_file.hpp"

namespace tamblewick {

namespace {

// Numbers are stored as read, whatever they name: the rules that use a
// number as a room, item or action test it first (Table::names).

template <bool Observed>
void read_room(TextFile& file, Room& room) {
  room.name = read_text_line<40, Observed>(file);
  room.description = read_text_line<255, Observed>(file);
  for (Number& exit : room.exit) exit = read_integer_line<Observed>(file);
  for (Number& action : room.exit_action) action = read_integer_line<Observed>(file);
  for (Number& state : room.exit_state) state = read_integer_line<Observed>(file);
}

template <bool Observed>
void read_item(TextFile& file, Item& item) {
  item.article = read_text_line<20, Observed>(file);
  item.article.append(' ');
  item.noun = read_text_line<20, Observed>(file);
  item.location = read_short_number<Observed>(file);
  item.carried = false;
  if (item.location == CARRIED) {
    item.location = 0;
    item.carried = true;
  }
  item.examine_text_done = read_text_line<255, Observed>(file);
  item.examine_text = read_text_line<255, Observed>(file);
  item.portable_mark = read_text_line<2, Observed>(file);
  item.examine_action = read_short_number<Observed>(file);
}

template <bool Observed>
void read_action(TextFile& file, Action& action) {
  action.done = 0;
  action.command = read_text_line<50, Observed>(file);
  action.alt_command = read_text_line<50, Observed>(file);
  action.undo_command = read_text_line<50, Observed>(file);
  action.room = read_short_number<Observed>(file);
  action.response = read_text_line<255, Observed>(file);
  action.room_text = read_text_line<255, Observed>(file);
  action.room_text_done = read_text_line<255, Observed>(file);
  action.points = read_short_number<Observed>(file);
  action.once_mark = read_text_line<50, Observed>(file);
  for (int j = 1; j <= 8; ++j) {
    action.place_effect[j] = read_short_number<Observed>(file);
    action.state_need[j] = read_short_number<Observed>(file);
    action.place_need[j] = read_short_number<Observed>(file, /*cut_trailing_blank=*/true);
    action.state_effect[j] = read_short_number<Observed>(file);
  }
  action.destination = read_short_number<Observed>(file);
}

// Closes the file however the load ends, so a stopped load leaves nothing open.
struct OpenFile {
  TextFile file;
  ~OpenFile() {
    if (file.handle != nullptr) std::fclose(file.handle);
  }
};

// Observed, every reader tells the file's observer what it read; plain,
// as play reads, they pay nothing for it.
template <bool Observed>
void read_game(TextFile& file, World& world) {
  for (Room& room : world.rooms) read_room<Observed>(file, room);
  for (Item& item : world.items) read_item<Observed>(file, item);
  for (Action& action : world.actions) read_action<Observed>(file, action);
  for (Text<255>& message : world.messages) message = read_text_line<255, Observed>(file);
  world.status_colour = read_integer_line<Observed>(file);
}

}  // namespace

void load_game(TextFile& file, World& world) {
  if (file.observer == nullptr) {
    read_game<false>(file, world);
  } else {
    read_game<true>(file, world);
  }
}

void load_game(std::string_view file_name, World& world) {
  OpenFile open;
  open_text_file(open.file, file_name);
  load_game(open.file, world);
  close_file(open.file);
}

}  // namespace tamblewick
