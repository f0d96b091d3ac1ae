// Writes the seed corpus: a few games built as records, some of them bent
// the way hostile files are (out-of-range numbers, other line ends, an
// early end, Ctrl-Z), and key scripts that reach every kind of command.
// Usage: make_fuzz_corpus <corpus folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "gamefile/writer.hpp"

using namespace tamblewick;
namespace fs = std::filesystem;

namespace {

// Rooms and messages count from 1, and slot 0 is left alone. Each name carries its number, so a
// text in the wrong slot can be told apart.
std::unique_ptr<World> empty_game() {
  auto world = std::make_unique<World>();
  for (int r = 1; r <= ROOM_COUNT; ++r) world->rooms[r].name = "Room " + std::to_string(r);
  for (int m = 1; m <= MESSAGE_COUNT; ++m) world->messages[m] = "Message " + std::to_string(m);
  return world;
}

void set_exit(World& world, int from, int direction, int to) {
  world.rooms[from].exit[direction] = static_cast<Number>(to);
}

// Sets only these five fields. Whoever passes location 0 for a carried item must set the carried
// flag as well, as house_game does for the key.
void set_item(Item& item, std::string_view article, std::string_view noun, Number location,
              std::string_view examine_text, std::string_view portable_mark) {
  item.article = article;
  item.noun = noun;
  item.location = location;
  item.examine_text = examine_text;
  item.portable_mark = portable_mark;
}

// Three rooms, a lamp to carry, a fixed table, a key carried from the
// start, a door that opens an exit, and action 40 that wins the game.
std::unique_ptr<World> house_game() {
  auto world = empty_game();
  World& w = *world;
  w.rooms[1].description = "You are in the hall. A door leads north.";
  w.rooms[2].description = "A dusty kitchen.";
  w.rooms[3].description = "The cellar, dark and damp.";
  set_exit(w, 1, 1, 2);
  // Ties exit 1 of the hall to action 1 in state 1, which is "open door" once done.
  w.rooms[1].exit_action[1] = 1;
  w.rooms[1].exit_state[1] = 1;
  set_exit(w, 2, 2, 1);
  set_exit(w, 2, 6, 3);
  set_exit(w, 3, 5, 2);
  set_exit(w, 3, 7, 1);
  set_item(w.items[1], "a ", "lamp", 1, "A brass lamp.", "D");
  w.items[1].examine_text_done = "It glows.";
  w.items[1].examine_action = 2;
  set_item(w.items[2], "the ", "table", 2, "A heavy table.", "F");
  // The lower-case mark here, beside the lamp's "D", puts both letter cases in the seeds, as "N"
  // and "n" do for the actions.
  set_item(w.items[3], "a ", "key", 0, "A small key.", "d");
  w.items[3].carried = true;
  Action& open = w.actions[1];
  open.command = "open door";
  open.alt_command = "unlock door";
  open.undo_command = "close door";
  open.room = 1;
  open.response = "The door swings open.";
  open.room_text = "The door is shut.";
  open.room_text_done = "The door is open.";
  open.points = 5;
  open.once_mark = "N";
  // The needs go in pairs, first the item and then its place: item 3, the key, has to be carried.
  open.place_need[1] = 3;
  open.place_need[2] = CARRIED;
  Action& light = w.actions[2];
  light.command = "light lamp";
  light.room = CARRIED;
  light.response = "The lamp is lit.";
  light.points = 3;
  light.once_mark = "n";
  light.place_need[1] = 1;
  light.place_need[2] = CARRIED;
  Action& win = w.actions[40];
  win.command = "sleep";
  win.room = 3;
  win.response = "You sleep soundly.";
  win.points = 10;
  win.once_mark = "N";
  // Here the pair is an action and its state: action 2, "light lamp", has to be done (1).
  win.state_need[1] = 2;
  win.state_need[2] = 1;
  w.messages[2] = "The end.";
  w.status_colour = 3;
  return world;
}

// Every number field out of its range, or on the special values.
std::unique_ptr<World> hostile_numbers_game() {
  // Starts from the house so that its phrases and texts stay real and only the numbers turn odd.
  auto world = house_game();
  World& w = *world;
  const Number odd[] = {0, 21, 22, 99, -1, -9, 41, 20, 40, 1};
  int n = 0;
  // One counter runs through all the loops below, so the order of the draws decides every value.
  // The first room visited gets exit 0, action 21 and state 22 for direction 1, then 99, -1 and -9
  // for direction 2. Adding, removing or moving a draw shifts all the values after it and so
  // changes the seed.
  const auto next = [&] { return odd[n++ % 10]; };
  for (Room& room : w.rooms) {
    for (int d = 1; d <= DIRECTION_COUNT; ++d) {
      room.exit[d] = next();
      room.exit_action[d] = next();
      room.exit_state[d] = next();
    }
  }
  for (Item& item : w.items) {
    item.noun = "thing";
    item.portable_mark = "D";
    item.location = next();
    // The flag has to be taken from the location before the next line clears it. A carried item
    // then lies in no room, the same rule the load_game target demands of a loaded game.
    item.carried = item.location == CARRIED;
    if (item.carried) item.location = 0;
    item.examine_action = next();
  }
  for (Action& action : w.actions) {
    // Gives the unused actions a phrase that can be typed, while the house's own phrases stay.
    // Many actions therefore answer to the same "go".
    if (action.command.empty()) action.command = "go";
    action.room = next();
    action.points = next();
    action.once_mark = "N";
    for (int j = 1; j <= 8; ++j) {
      action.place_effect[j] = next();
      action.state_need[j] = next();
      action.place_need[j] = next();
      action.state_effect[j] = next();
    }
    action.destination = next();
  }
  w.status_colour = -1;
  return world;
}

std::string with_line_ends(std::string text, std::string_view line_end) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a whole CR LF pair is replaced; a lone CR or LF is copied as it is. With "\n" as the
    // line end, "a\r\nb" becomes "a\nb", the extra step of i passing over the old LF. The bounds
    // test covers a CR as the last byte.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += line_end;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Each command ends in the CR that Enter types, the last one included: "n" and "y" give "n\ry\r",
// and an empty string gives a bare Enter.
std::string commands(const std::vector<std::string>& lines) {
  std::string keys;
  for (const std::string& line : lines) keys += line + "\r";
  return keys;
}

void write(const fs::path& file, std::string_view bytes) {
  // Binary mode keeps the line ends and the Ctrl-Z byte exactly as built on platforms that
  // translate text files. A file of the same name is replaced.
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  std::printf("%s (%zu bytes)\n", file.string().c_str(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const fs::path corpus(argv[1]);
  // Both folders have to exist before the first write, as opening a file creates none. Folders
  // already there are no error.
  fs::create_directories(corpus / "load_game");
  fs::create_directories(corpus / "session");

  const std::string empty = game_file_text(*empty_game());
  const std::string house = game_file_text(*house_game());
  const std::string hostile = game_file_text(*hostile_numbers_game());
  // The cuts are found by the house game's own phrases. If "open door" or "light lamp" were
  // renamed there, find would give npos and substr the whole text, so the seed would silently lose
  // its early end. The long line takes the place of the file's first line, so the number of lines
  // stays the same.
  const std::string games[][2] = {
      {"empty", empty},
      {"house", house},
      {"hostile_numbers", hostile},
      {"house_cr_only", with_line_ends(house, "\r")},
      {"house_lf_only", with_line_ends(house, "\n")},
      {"house_ends_after_items", house.substr(0, house.find("open door"))},
      // Longer than one read of the file, so lines cross from one read into the next.
      {"house_long_lines", std::string(40000, 'x') + "\r\n" + house.substr(house.find("\r\n") + 2)},
      {"house_ctrl_z_in_actions", house.substr(0, house.find("light lamp")) + "\x1a" + house},
  };
  for (const auto& [name, text] : games) write(corpus / "load_game" / name, text);

  const std::string walk = commands({"look", "l", "i", "inventory", "help", "x lamp", "get lamp",
                                     "take all", "drop lamp", "drop all", "get key", "open door",
                                     "north", "n", "down", "d", "light lamp", "in", "sleep"});
  // The literals are split after an escape because a hex escape takes in every hex digit that
  // follows: "\x1bdrop" would read the d as part of the number. The script ends with quit answered
  // by n, then q answered by y.
  const std::string editing = commands({std::string(126, 'x'), std::string(130, 'y') + "\b\b\b",
                                        "nort\x7f"
                                        "h",
                                        "get\x1b"
                                        "drop all",
                                        "", "examine table", "quit", "n", "q", "y"});
  write(corpus / "session" / "house_walk", fuzz::join_session(house, walk));
  write(corpus / "session" / "house_editing", fuzz::join_session(house, editing));
  // The scripts can simply be added together, since walk ends in a CR and the first editing
  // command starts on its own line.
  write(corpus / "session" / "hostile_walk", fuzz::join_session(hostile, walk + editing));
  write(corpus / "session" / "empty_directions",
        fuzz::join_session(empty, commands({"n", "s", "e", "w", "u", "d", "i", "o", "north",
                                            "south", "east", "west", "up", "out", "quit", "y"})));
  return 0;
}
