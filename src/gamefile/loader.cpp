#include "gamefile/loader.hpp"

#include "gamefile/line_readers.hpp"
#include "gamefile/text_file.hpp"

#include <string>

namespace tamblewick {

namespace {

// Numbers are stored as read, whatever they name: the rules that use a
// number as a room, item or action test it first (Table::names).

// An integer line of a room; a malformed one is named in the error.
template <bool Observed>
Number read_exit_field(TextFile& file, int room, int direction, std::string_view of_exit) {
  try {
    return read_integer_line<Observed>(file);
  } catch (RunTimeError& error) {
    error.field = "room " + std::to_string(room) + ", exit " +
                  std::string(DIRECTIONS[static_cast<std::size_t>(direction - 1)].word) +
                  std::string(of_exit);
    throw;
  }
}

template <bool Observed>
void read_room(TextFile& file, int number, Room& room) {
  room.name = read_text_line<40, Observed>(file);
  room.description = read_text_line<255, Observed>(file);
  for (int d = 1; d <= DIRECTION_COUNT; ++d)
    room.exit[d] = read_exit_field<Observed>(file, number, d, "");
  for (int d = 1; d <= DIRECTION_COUNT; ++d)
    room.exit_action[d] = read_exit_field<Observed>(file, number, d, "'s action");
  for (int d = 1; d <= DIRECTION_COUNT; ++d)
    room.exit_state[d] = read_exit_field<Observed>(file, number, d, "'s state");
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

// Observed, every reader tells the file's observer what it read; plain,
// as play reads, they pay nothing for it.
template <bool Observed>
void read_game(TextFile& file, World& world) {
  for (int r = 1; r <= ROOM_COUNT; ++r) read_room<Observed>(file, r, world.rooms[r]);
  for (Item& item : world.items) read_item<Observed>(file, item);
  for (Action& action : world.actions) read_action<Observed>(file, action);
  for (Text<255>& message : world.messages) message = read_text_line<255, Observed>(file);
  try {
    world.status_colour = read_integer_line<Observed>(file);
  } catch (RunTimeError& error) {
    error.field = "status colour";
    throw;
  }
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
  OpenTextFile open;  // closed however the load ends
  try {
    open_text_file(open.file, file_name);
    load_game(open.file, world);
    close_file(open.file);
  } catch (RunTimeError& error) {
    if (error.file.empty()) error.file = file_name;
    throw;
  }
}

}  // namespace tamblewick
