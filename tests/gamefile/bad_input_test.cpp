// Every class of malformed game file, with the exact outcome of loading it:
// the exit code and the error line of a stopped load, or the values of a
// completed one.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "console/stop_request.hpp"
#include "driver/driver.hpp"
#include "gamefile/text_file.hpp"
#include "gamefile/writer.hpp"
#include "support/memory.hpp"
#include "support/session.hpp"

namespace tamblewick {
namespace {

using testing::peak_rss_kb;
using testing::resident_kb;
using testing::restart_peak_rss;
using testing::TempDir;
namespace fs = std::filesystem;

// --- A game with a distinct value in every field ---------------------------

std::unique_ptr<World> full_game() {
  // Builds the game that the cases below change one line at a time. Neighbouring fields mostly
  // hold different values, so a loader that falls one line behind or ahead shows up as a wrong
  // number or text.
  auto world = std::make_unique<World>();
  for (int r = 1; r <= ROOM_COUNT; ++r) {
    Room& room = world->rooms[r];
    room.name = "Room " + std::to_string(r);
    room.description = "Description " + std::to_string(r) + ".";
    for (int d = 1; d <= DIRECTION_COUNT; ++d) {
      // Exits hold 1 to 8 and exit actions 9 to 16, so reading one list in place of the other is
      // noticed.
      room.exit[d] = static_cast<Number>(d);
      room.exit_action[d] = static_cast<Number>(d + 8);
      room.exit_state[d] = 1;
    }
  }
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    Item& item = world->items[i];
    item.article = "a ";
    item.noun = "noun" + std::to_string(i);
    // Locations run from 1 to 20 and so stay clear of 21, which the loader reads as carried and
    // stores as 0.
    item.location = static_cast<Number>(i);
    item.examine_text_done = "Done " + std::to_string(i) + ".";
    item.examine_text = "Text " + std::to_string(i) + ".";
    item.portable_mark = "D";
    item.examine_action = static_cast<Number>(i);
  }
  for (int a = 1; a <= ACTION_COUNT; ++a) {
    Action& action = world->actions[a];
    action.command = "do " + std::to_string(a);
    action.alt_command = "alt " + std::to_string(a);
    action.undo_command = "undo " + std::to_string(a);
    // The remainder keeps the room between 1 and ROOM_COUNT: with 20 rooms, action 19 gets room 20
    // and action 20 gets room 1.
    action.room = static_cast<Number>(a % ROOM_COUNT + 1);
    action.response = "Response " + std::to_string(a) + ".";
    action.room_text = "Room text.";
    action.room_text_done = "Done text.";
    action.points = 5;
    action.once_mark = "N";
    // The three number lists hold 1 to 8, 11 to 18 and 21 to 28, so each value tells its list and
    // its slot. None is longer than two digits, because a short number line counts only its first
    // two characters.
    for (int j = 1; j <= 8; ++j) {
      action.place_effect[j] = static_cast<Number>(j);
      action.state_need[j] = static_cast<Number>(j + 10);
      action.place_need[j] = static_cast<Number>(j + 20);
      action.state_effect[j] = 1;
    }
    action.destination = 2;
  }
  for (int m = 1; m <= MESSAGE_COUNT; ++m)
    world->messages[m] = "Message " + std::to_string(m) + ".";
  world->status_colour = 4;
  return world;
}

// 0-based line numbers of the fields in a file without blank lines, by
// record and by the field's 1-based line within its record.
// The loader reads the file in pieces of this size.
constexpr std::size_t READ_SIZE = std::tuple_size_v<decltype(TextFile::buffer)>;

constexpr int ITEMS_START = 26 * ROOM_COUNT;
// An item takes seven lines: article, noun, location, the text once done, the text, the portable
// mark and the examine action.
constexpr int ACTIONS_START = ITEMS_START + 7 * ITEM_COUNT;
constexpr int MESSAGES_START = ACTIONS_START + 42 * ACTION_COUNT;
constexpr int STATUS_LINE = MESSAGES_START + MESSAGE_COUNT;

constexpr int room_line(int room, int line) {
  return 26 * (room - 1) + line - 1;
}
constexpr int item_line(int item, int line) {
  return ITEMS_START + 7 * (item - 1) + line - 1;
}
constexpr int action_line(int action, int line) {
  return ACTIONS_START + 42 * (action - 1) + line - 1;
}
constexpr int message_line(int message) {
  return MESSAGES_START + message - 1;
}

std::vector<std::string> full_lines() {
  return game_file_lines(*full_game());
}

// Puts each given text in place of a whole line. A text may itself hold line ends and then adds
// lines: "\r\n\r\nxyz" puts two blank lines before xyz and moves the rest of the file down by two.
std::string with_lines(const std::vector<std::pair<int, std::string>>& changes) {
  std::vector<std::string> lines = full_lines();
  // The checked at() throws on a wrong line number, so a mistake in a case cannot write outside
  // the list.
  for (const auto& [line, text] : changes) lines.at(static_cast<std::size_t>(line)) = text;
  return game_file_text(lines);
}

std::string with_line(int line, std::string_view text) {
  return with_lines({{line, std::string(text)}});
}

// The file up to the given line, then `partial` with no line end.
std::string ending_at(int line, std::string_view partial) {
  std::vector<std::string> lines = full_lines();
  lines.resize(static_cast<std::size_t>(line));
  return game_file_text(lines) + std::string(partial);
}

// The line holds `before`, a Ctrl-Z and then the rest of a whole game.
std::string ctrl_z_in(int line, std::string_view before) {
  // The whole second game after the Ctrl-Z is bait: a loader that read on would fill the later
  // records, and expect_empty_from would find them.
  return with_line(line, std::string(before) + "\x1a" + "more text") + game_file_text(full_lines());
}

// --- What a load left behind -------------------------------------------------

// The groups of records in the order of the file.
enum class RecordGroup { rooms, items, actions, messages, status, none };

void expect_room_empty(const Room& room) {
  EXPECT_EQ(room.name, std::string_view());
  EXPECT_EQ(room.description, std::string_view());
  for (int d = 1; d <= DIRECTION_COUNT; ++d) {
    EXPECT_EQ(room.exit[d], 0);
    EXPECT_EQ(room.exit_action[d], 0);
    EXPECT_EQ(room.exit_state[d], 0);
  }
}

void expect_item_empty(const Item& item) {
  // An article line that is empty or missing reads as one blank, so that is this field's empty
  // value.
  EXPECT_EQ(item.article, std::string_view(" "));
  EXPECT_EQ(item.noun, std::string_view());
  EXPECT_EQ(item.location, 0);
  EXPECT_EQ(item.carried, 0);
  EXPECT_EQ(item.examine_text, std::string_view());
  EXPECT_EQ(item.portable_mark, std::string_view());
  EXPECT_EQ(item.examine_action, 0);
}

void expect_action_empty(const Action& action) {
  EXPECT_EQ(action.command, std::string_view());
  EXPECT_EQ(action.once_mark, std::string_view());
  EXPECT_EQ(action.room, 0);
  EXPECT_EQ(action.points, 0);
  for (int j = 1; j <= 8; ++j) {
    EXPECT_EQ(action.place_effect[j], 0);
    EXPECT_EQ(action.place_need[j], 0);
  }
  EXPECT_EQ(action.destination, 0);
  EXPECT_EQ(action.done, 0);
}

// The last record of every group before `from` is as written; the last
// record of `from` and of every group after it is empty.
void expect_empty_from(const World& world, RecordGroup from) {
  // The comparison relies on the enumerators standing in file order. `none` comes last, so passing
  // it expects every group to be filled.
  const auto empty = [from](RecordGroup group) { return group >= from; };
  if (empty(RecordGroup::rooms)) {
    expect_room_empty(world.rooms[ROOM_COUNT]);
  } else {
    // Exit state 8 is the last line of a room's record, so finding it shows that the last room was
    // read to its end. The item and action checks below use the last lines of their records in the
    // same way.
    EXPECT_EQ(world.rooms[ROOM_COUNT].exit_state[8], 1);
  }
  if (empty(RecordGroup::items)) {
    expect_item_empty(world.items[ITEM_COUNT]);
  } else {
    // full_game gives each item its own number as examine action, and the last item is number 20.
    EXPECT_EQ(world.items[ITEM_COUNT].examine_action, 20);
  }
  if (empty(RecordGroup::actions)) {
    expect_action_empty(world.actions[ACTION_COUNT]);
  } else {
    EXPECT_EQ(world.actions[ACTION_COUNT].destination, 2);
  }
  EXPECT_EQ(world.messages[5], std::string_view(empty(RecordGroup::messages) ? "" : "Message 5."));
  EXPECT_EQ(world.status_colour, empty(RecordGroup::status) ? 0 : 4);
}

// --- The table -----------------------------------------------------------------

struct Loaded {
  // Looks at the finished world; the loader's own values are checked by the test itself for each
  // completed load.
  std::function<void(const World&)> check;
};

// A stopped load: the exit code, the error line, and the error in words,
// where "{file}" stands for the game file's name as given.
struct Stopped {
  int exit_code;
  std::string error_line;
  std::string words;
};

using MakeFile = std::function<std::string(const TempDir&)>;  // gives the game file's name

struct BadInput {
  std::string name;
  // Called inside the test and not when the table is built, since each test has a folder of its
  // own.
  MakeFile make;
  // The alternative held here decides whether the load has to complete or to stop.
  std::variant<Loaded, Stopped> outcome;
  int stop_after_checks = 0;  // when not 0, a stop is asked for at that check
  bool report_peak_rss = false;
};

void PrintTo(const BadInput& bad, std::ostream* out) {
  *out << bad.name;
}

MakeFile file(std::string content) {
  // The content is captured by value because the function runs long after this call has returned.
  return [content](const TempDir& dir) { return dir.write("GAME.QAV", content).string(); };
}

std::string game_at(const TempDir& dir) {
  // Only forms the name and creates nothing, so a case can ask for GAME.QAV while the folder holds
  // other spellings.
  return (dir.path / "GAME.QAV").string();
}

constexpr std::string_view BAD_NUMBER_LINE = "Runtime error 106 at 0002:0030.";

// A malformed integer line: the line of the file (from 1), the field and the text.
Stopped bad_number(int file_line, std::string_view field, std::string_view text) {
  // "{file}" stays as it is here; the test fills it in once the folder's path is known.
  return {106, std::string(BAD_NUMBER_LINE),
          "{file} line " + std::to_string(file_line) + " (" + std::string(field) + "): \"" +
              std::string(text) + "\" is not a number"};
}

Loaded loads(std::function<void(const World&)> check) {
  return Loaded{std::move(check)};
}

// An integer line (room 1's first exit) holding `token` gives `value`.
BadInput integer_gives(std::string token, Number value) {
  // Exits are stored in 16 bits: 32768 is hexadecimal 8000 and comes out as -32768, 65537 keeps
  // only its lowest bit and gives 1, and -32769 wraps round to 32767.
  return {"integer line " + token, file(with_line(room_line(1, 3), token)),
          loads([value](const World& w) {
            EXPECT_EQ(w.rooms[1].exit[1], value);
            // The next exit is still 2, so the number used up exactly one line.
            EXPECT_EQ(w.rooms[1].exit[2], 2);
          })};
}

BadInput integer_stops(std::string token) {
  // Only the first 32 characters of an integer line count, and the error quotes no more than
  // those. A 1 with 32 zeros is shown with 31 zeros and is still too large.
  return {"integer line " + token, file(with_line(room_line(1, 3), token)),
          bad_number(3, "room 1, exit north", token.substr(0, 32))};
}

// A short number line (item 1's location) holding `text` gives `value`.
BadInput short_gives(std::string text, Number value) {
  return {"short number line " + text, file(with_line(item_line(1, 3), text)),
          loads([value](const World& w) {
            EXPECT_EQ(w.items[1].location, value);
            // The text on the next line is intact, so whatever followed the two counted characters
            // was skipped: "123" gives 12 and the 3 does not run over into this field.
            EXPECT_EQ(w.items[1].examine_text_done, std::string_view("Done 1."));
          })};
}

// A field that names a room, an item or an action keeps any number.
BadInput out_of_range(std::string field, int line, std::string number,
                      std::function<Number(const World&)> read, Number value) {
  return {"out of range " + field + " " + number, file(with_line(line, number)),
          loads([read, value](const World& w) {
            // The number is stored unchanged, with no error and no clamping, even when it names
            // nothing.
            EXPECT_EQ(read(w), value);
            EXPECT_EQ(w.messages[5], std::string_view("Message 5."));  // read to the end
          })};
}

std::string huge_file_without_cr(const TempDir& dir) {
  const fs::path path = dir.path / "HUGE.QAV";
  std::FILE* out = std::fopen(path.c_str(), "wb");
  std::string chunk;
  while (chunk.size() < (1 << 20)) chunk += "A very long line that never ends\n";
  // The loop can pass the size by part of a line, so this cuts the piece to exactly 1 MiB.
  chunk.resize(1 << 20);
  // 200 pieces of 1 MiB go far past the 16 MiB at which loading stops. The text has LFs but no CR,
  // so the loader sees one line without an end.
  for (int i = 0; i < 200; ++i) std::fwrite(chunk.data(), 1, chunk.size(), out);
  std::fclose(out);
  return path.string();
}

constexpr std::string_view REFUSED_EVEN_TO_ROOT = "/proc/sys/vm/drop_caches";

// A file that cannot be opened for reading. Root may open any file whose
// mode forbids it, but the kernel refuses it this write-only setting.
std::string unreadable_file(const TempDir& dir) {
  if (::geteuid() == 0) return std::string(REFUSED_EVEN_TO_ROOT);
  const fs::path path = dir.write("LOCKED.QAV", "Room 1\r\n");
  ::chmod(path.c_str(), 0);
  return path.string();
}

// A game named by two files that differ only in letter case.
std::string two_in_any_case(const TempDir& dir) {
  // Neither spelling is GAME.QAV itself, so there is no exact match to prefer and the load has to
  // refuse. The expected message names Game.QAV first, although game.qav is written first.
  dir.write("game.qav", "");
  dir.write("Game.QAV", "");
  return game_at(dir);
}

std::string named_pipe(const TempDir& dir) {
  // Opening a pipe for reading normally blocks until someone opens it for writing, and nobody does
  // here. The load can end only through the stop that its case asks for at the second check.
  const fs::path path = dir.path / "PIPE.QAV";
  ::mkfifo(path.c_str(), 0600);
  return path.string();
}

std::vector<BadInput> bad_inputs() {
  const std::string full = game_file_text(full_lines());
  // Dropping each CR leaves the same game with LF alone at its line ends.
  std::string lf_only;
  for (char c : full) {
    if (c != '\r') lf_only += c;
  }
  std::vector<BadInput> cases = {
      // Files that cannot be read at all.
      {"missing file", [](const TempDir& dir) { return (dir.path / "NONE.QAV").string(); },
       Stopped{2, "Runtime error 002 at 0002:0010.", "{file}: no such file"}},
      {"a directory",
       [](const TempDir& dir) {
         // The name exists but is no file, and the expected error comes from address 0002:0020,
         // not 0002:0010 as for a missing file.
         fs::create_directory(dir.path / "FOLDER.QAV");
         return (dir.path / "FOLDER.QAV").string();
       },
       Stopped{21, "Runtime error 021 at 0002:0020.", "{file}: is a folder"}},
      {"unreadable file", unreadable_file,
       Stopped{13, "Runtime error 013 at 0002:0010.", "{file}: permission denied"}},
      {"a name holding NUL names no file",
       [](const TempDir& dir) {
         // The game does exist under the part of the name before the NUL. A C call given this name
         // would stop at the NUL and open it, so the case proves that the whole name counts.
         dir.write("GAME.QAV", game_file_text(full_lines()));
         // The NUL is added as a string of length 1 because the literal "\0" would add nothing.
         return game_at(dir) + std::string(1, '\0') + ".QAV";
       },
       Stopped{2, "Runtime error 002 at 0002:0010.", "{file}: no such file"}},

      // Names that differ from the file's only in letter case.
      {"one file in another letter case",
       [](const TempDir& dir) {
         // Only one file matches when letter case is ignored, so it is loaded in full although its
         // name was typed differently.
         dir.write("Game.qav", game_file_text(full_lines()));
         return game_at(dir);
       },
       loads([](const World& w) { expect_empty_from(w, RecordGroup::none); })},
      {"two files in other letter cases", two_in_any_case,
       Stopped{2, "Runtime error 002 at 0002:0010.",
               "{file}: both Game.QAV and game.qav match; type the name exactly"}},

      // Files that never end: a stop asked for (Ctrl-C) ends the reading.
      {"endless line", [](const TempDir&) { return std::string("/dev/zero"); },
       Stopped{255, "", ""}, 3},
      {"named pipe that no one writes", named_pipe, Stopped{255, "", ""}, 2},

      // Files that end early, in every part.
      {"empty file", file(""), loads([](const World& w) {
         expect_room_empty(w.rooms[1]);
         expect_item_empty(w.items[1]);
         expect_action_empty(w.actions[1]);
         EXPECT_EQ(w.messages[1], std::string_view());
         expect_empty_from(w, RecordGroup::rooms);
       })},
      {"end inside room 5's exits", file(ending_at(room_line(5, 6), "")), loads([](const World& w) {
         EXPECT_EQ(w.rooms[5].exit[3], 3);
         EXPECT_EQ(w.rooms[5].exit[4], 0);
         EXPECT_EQ(w.rooms[6].name, std::string_view());
         expect_empty_from(w, RecordGroup::rooms);
       })},
      {"end inside a room name without line end", file(ending_at(room_line(2, 1), "Roo")),
       loads([](const World& w) {
         // A last line without a line end still counts with the characters it has.
         EXPECT_EQ(w.rooms[2].name, std::string_view("Roo"));
         EXPECT_EQ(w.rooms[2].description, std::string_view());
         expect_empty_from(w, RecordGroup::rooms);
       })},
      {"end after the rooms", file(ending_at(ITEMS_START, "")),
       loads([](const World& w) { expect_empty_from(w, RecordGroup::items); })},
      {"end inside item 3's noun", file(ending_at(item_line(3, 2), "no")),
       loads([](const World& w) {
         EXPECT_EQ(w.items[3].article, std::string_view("a "));
         EXPECT_EQ(w.items[3].noun, std::string_view("no"));
         EXPECT_EQ(w.items[3].location, 0);
         expect_empty_from(w, RecordGroup::items);
       })},
      {"end inside action 7's points", file(ending_at(action_line(7, 8), "5")),
       loads([](const World& w) {
         // The number is complete though no line end follows it; the once mark on the next line is
         // the first field left empty.
         EXPECT_EQ(w.actions[7].points, 5);
         EXPECT_EQ(w.actions[7].once_mark, std::string_view());
         EXPECT_EQ(w.actions[7].place_effect[1], 0);
         expect_empty_from(w, RecordGroup::actions);
       })},
      {"end inside the messages", file(ending_at(message_line(3), "Mess")),
       loads([](const World& w) {
         EXPECT_EQ(w.messages[2], std::string_view("Message 2."));
         EXPECT_EQ(w.messages[3], std::string_view("Mess"));
         expect_empty_from(w, RecordGroup::messages);
       })},
      {"end before the status colour", file(ending_at(STATUS_LINE, "")),
       loads([](const World& w) { expect_empty_from(w, RecordGroup::status); })},
      {"status colour without line end", file(ending_at(STATUS_LINE, "4")),
       loads([](const World& w) { expect_empty_from(w, RecordGroup::none); })},
      {"lines after the status colour", file(full + "garbage\r\nmore\r\n"),
       loads([](const World& w) { expect_empty_from(w, RecordGroup::none); })},

      // Lines that end with LF alone are one line.
      {"LF-only line ends", file(lf_only), loads([lf_only](const World& w) {
         // The loader looks for CR, so the whole file is one line. The name takes its first 40
         // characters, LFs included, the rest of the line is skipped, and nothing is left for the
         // other fields.
         EXPECT_EQ(w.rooms[1].name, std::string_view(lf_only).substr(0, 40));
         EXPECT_EQ(w.rooms[1].description, std::string_view());
         EXPECT_EQ(w.rooms[1].exit[1], 0);
         expect_empty_from(w, RecordGroup::rooms);
       })},

      // Ctrl-Z ends the data wherever it stands.
      {"Ctrl-Z in a room description", file(ctrl_z_in(room_line(1, 2), "Descr")),
       loads([](const World& w) {
         EXPECT_EQ(w.rooms[1].name, std::string_view("Room 1"));
         // The text before the Ctrl-Z is kept, and nothing after it is read, not even the rest of
         // the same line.
         EXPECT_EQ(w.rooms[1].description, std::string_view("Descr"));
         EXPECT_EQ(w.rooms[1].exit[1], 0);
         expect_empty_from(w, RecordGroup::rooms);
       })},
      {"Ctrl-Z before an exit number", file(ctrl_z_in(room_line(2, 5), "")),
       loads([](const World& w) {
         EXPECT_EQ(w.rooms[2].exit[2], 2);
         EXPECT_EQ(w.rooms[2].exit[3], 0);
         expect_empty_from(w, RecordGroup::rooms);
       })},
      {"Ctrl-Z right after an exit number", file(ctrl_z_in(room_line(2, 5), "7")),
       loads([](const World& w) {
         // Digits in front of the Ctrl-Z still make a number.
         EXPECT_EQ(w.rooms[2].exit[3], 7);
         EXPECT_EQ(w.rooms[2].exit[4], 0);
         expect_empty_from(w, RecordGroup::rooms);
       })},
      {"Ctrl-Z in an item noun", file(ctrl_z_in(item_line(4, 2), "no")), loads([](const World& w) {
         EXPECT_EQ(w.items[4].noun, std::string_view("no"));
         EXPECT_EQ(w.items[4].examine_text_done, std::string_view());
         expect_empty_from(w, RecordGroup::items);
       })},
      {"Ctrl-Z in an item location", file(ctrl_z_in(item_line(4, 3), "1")),
       loads([](const World& w) {
         EXPECT_EQ(w.items[4].location, 1);
         EXPECT_EQ(w.items[4].examine_text_done, std::string_view());
         expect_empty_from(w, RecordGroup::items);
       })},
      {"Ctrl-Z in an action command", file(ctrl_z_in(action_line(9, 1), "do")),
       loads([](const World& w) {
         // The record before is complete down to its last line, and action 9 breaks off after its
         // first.
         EXPECT_EQ(w.actions[8].destination, 2);
         EXPECT_EQ(w.actions[9].command, std::string_view("do"));
         EXPECT_EQ(w.actions[9].alt_command, std::string_view());
         expect_empty_from(w, RecordGroup::actions);
       })},
      {"Ctrl-Z in an action's place need", file(ctrl_z_in(action_line(9, 12), "")),
       loads([](const World& w) {
         EXPECT_EQ(w.actions[9].state_need[1], 11);
         EXPECT_EQ(w.actions[9].place_need[1], 0);
         expect_empty_from(w, RecordGroup::actions);
       })},
      {"Ctrl-Z in a message", file(ctrl_z_in(message_line(1), "Mes")), loads([](const World& w) {
         EXPECT_EQ(w.messages[1], std::string_view("Mes"));
         EXPECT_EQ(w.messages[2], std::string_view());
         expect_empty_from(w, RecordGroup::messages);
       })},
      {"Ctrl-Z in the status colour", file(ctrl_z_in(STATUS_LINE, "")),
       loads([](const World& w) { expect_empty_from(w, RecordGroup::status); })},

      // A malformed integer line stops the load, in every kind of integer field.
      {"word as an exit", file(with_line(room_line(3, 3), "north")),
       bad_number(55, "room 3, exit north", "north")},
      {"number and letter as an exit action", file(with_line(room_line(3, 11), "3x")),
       bad_number(63, "room 3, exit action north", "3x")},
      {"lone sign as an exit state", file(with_line(room_line(3, 19), "-")),
       bad_number(71, "room 3, exit state north", "-")},
      {"lone dollar as the status colour", file(with_line(STATUS_LINE, "$")),
       bad_number(2346, "status colour", "$")},
      {"bad hex digit as an exit", file(with_line(room_line(20, 10), "$1G")),
       bad_number(504, "room 20, exit out", "$1G")},
      {"sign after digits as an exit", file(with_line(room_line(20, 10), "1-")),
       bad_number(504, "room 20, exit out", "1-")},
      {"word as an exit after blank lines", file(with_line(room_line(1, 3), "\r\n\r\nxyz")),
       bad_number(5, "room 1, exit north", "xyz")},

      // A malformed short number line reads as 0, in every kind of short field.
      {"word as an item location", file(with_line(item_line(2, 3), "xy")),
       loads([](const World& w) { EXPECT_EQ(w.items[2].location, 0); })},
      {"digit and letter as an examine action", file(with_line(item_line(2, 7), "7x")),
       loads([](const World& w) { EXPECT_EQ(w.items[2].examine_action, 0); })},
      {"lone sign as an action room", file(with_line(action_line(2, 4), "-")),
       loads([](const World& w) { EXPECT_EQ(w.actions[2].room, 0); })},
      {"lone dollar as action points", file(with_line(action_line(2, 8), "$")),
       loads([](const World& w) { EXPECT_EQ(w.actions[2].points, 0); })},
      {"tab and digit as a place effect", file(with_line(action_line(2, 10), "\t3")),
       loads([](const World& w) { EXPECT_EQ(w.actions[2].place_effect[1], 0); })},
      {"digit and blank as a state need", file(with_line(action_line(2, 11), "7 ")),
       loads([](const World& w) { EXPECT_EQ(w.actions[2].state_need[1], 0); })},
      {"digit and blank as a place need", file(with_line(action_line(2, 12), "7 ")),
       loads([](const World& w) { EXPECT_EQ(w.actions[2].place_need[1], 7); })},
      {"blank and letter as a place need", file(with_line(action_line(2, 16), " x")),
       loads([](const World& w) { EXPECT_EQ(w.actions[2].place_need[2], 0); })},
      {"letter as a state effect", file(with_line(action_line(2, 13), "y")),
       loads([](const World& w) { EXPECT_EQ(w.actions[2].state_effect[1], 0); })},
      {"control character as a destination", file(with_line(action_line(2, 42), "\x01")),
       loads([](const World& w) {
         // The malformed destination is the last line of action 2, and action 3 still starts with
         // its own command. A bad short number costs only its own field, while a bad integer line
         // stops the load.
         EXPECT_EQ(w.actions[2].destination, 0);
         EXPECT_EQ(w.actions[3].command, std::string_view("do 3"));
       })},

      // Numbers at and beyond the limits: integer lines keep the low 16 bits
      // of a value of up to 31 bits (decimal) or 32 bits (hexadecimal).
      integer_gives("32767", 32767),
      integer_gives("32768", -32768),
      integer_gives("-32768", -32768),
      integer_gives("-32769", 32767),
      integer_gives("65535", -1),
      integer_gives("65536", 0),
      integer_gives("+65537", 1),
      integer_gives("2147483647", -1),
      integer_stops("2147483648"),
      integer_gives("-2147483647", 1),
      integer_stops("-2147483648"),
      integer_gives("$7FFF", 32767),
      integer_gives("$8000", -32768),
      integer_gives("-$8000", -32768),
      integer_gives("$ffffffff", -1),
      integer_stops("$100000000"),
      integer_gives(std::string(30, '0') + "42", 42),
      integer_gives(std::string(32, '0') + "7", 0),  // only 32 characters count
      integer_stops("1" + std::string(32, '0')),
      short_gives("99", 99),
      short_gives("-9", -9),
      short_gives("$F", 15),
      short_gives("+9", 9),
      short_gives("123", 12),
      short_gives("21", 0),  // carried
      short_gives(" 7", 7),

      // Numbers that name no room, item or action are stored as read.
      out_of_range(
          "exit", room_line(4, 3), "32000", [](auto& w) { return w.rooms[4].exit[1]; }, 32000),
      out_of_range(
          "exit", room_line(4, 4), "-1", [](auto& w) { return w.rooms[4].exit[2]; }, -1),
      out_of_range(
          "exit", room_line(4, 5), "21", [](auto& w) { return w.rooms[4].exit[3]; }, 21),
      out_of_range(
          "exit action", room_line(4, 11), "41", [](auto& w) { return w.rooms[4].exit_action[1]; },
          41),
      out_of_range(
          "exit action", room_line(4, 12), "-32768",
          [](auto& w) { return w.rooms[4].exit_action[2]; }, -32768),
      out_of_range(
          "exit state", room_line(4, 19), "2", [](auto& w) { return w.rooms[4].exit_state[1]; }, 2),
      out_of_range(
          "item location", item_line(5, 3), "22", [](auto& w) { return w.items[5].location; }, 22),
      out_of_range(
          "item location", item_line(5, 3), "-5", [](auto& w) { return w.items[5].location; }, -5),
      out_of_range(
          "examine action", item_line(5, 7), "41",
          [](auto& w) { return w.items[5].examine_action; }, 41),
      out_of_range(
          "action room", action_line(5, 4), "22", [](auto& w) { return w.actions[5].room; }, 22),
      out_of_range(
          "action room", action_line(5, 4), "-1", [](auto& w) { return w.actions[5].room; }, -1),
      out_of_range(
          "place effect item", action_line(5, 10), "99",
          [](auto& w) { return w.actions[5].place_effect[1]; }, 99),
      out_of_range(
          "place effect room", action_line(5, 14), "-9",
          [](auto& w) { return w.actions[5].place_effect[2]; }, -9),
      out_of_range(
          "state need action", action_line(5, 11), "41",
          [](auto& w) { return w.actions[5].state_need[1]; }, 41),
      out_of_range(
          "place need", action_line(5, 12), "99",
          [](auto& w) { return w.actions[5].place_need[1]; }, 99),
      out_of_range(
          "state effect", action_line(5, 13), "77",
          [](auto& w) { return w.actions[5].state_effect[1]; }, 77),
      out_of_range(
          "destination", action_line(5, 42), "21", [](auto& w) { return w.actions[5].destination; },
          21),
      out_of_range(
          "destination", action_line(5, 42), "-3", [](auto& w) { return w.actions[5].destination; },
          -3),
      out_of_range(
          "status colour", STATUS_LINE, "-32768", [](auto& w) { return w.status_colour; }, -32768),

      // Texts over capacity keep their first characters; the rest of the
      // line is skipped, so the next field is read from the next line.
      {"room name of 41", file(with_line(room_line(1, 1), std::string(41, 'n'))),
       loads([](const World& w) {
         // The 41st letter is dropped and does not turn up in the description.
         EXPECT_EQ(w.rooms[1].name, std::string(40, 'n'));
         EXPECT_EQ(w.rooms[1].description, std::string_view("Description 1."));
       })},
      {"description of 300", file(with_line(room_line(1, 2), std::string(300, 'd'))),
       loads([](const World& w) {
         EXPECT_EQ(w.rooms[1].description, std::string(255, 'd'));
         EXPECT_EQ(w.rooms[1].exit[1], 1);
       })},
      {"empty article", file(with_line(item_line(1, 1), "")),
       loads([](const World& w) { EXPECT_EQ(w.items[1].article, std::string_view(" ")); })},
      {"article of 19", file(with_line(item_line(1, 1), std::string(19, 'a'))),
       loads([](const World& w) { EXPECT_EQ(w.items[1].article, std::string(19, 'a') + " "); })},
      {"article of 20", file(with_line(item_line(1, 1), std::string(20, 'a'))),
       loads([](const World& w) { EXPECT_EQ(w.items[1].article, std::string(20, 'a')); })},
      {"article of 25", file(with_line(item_line(1, 1), std::string(25, 'a'))),
       loads([](const World& w) {
         // Twenty letters fill the article, so no room is left for the blank that 19 letters get
         // behind them.
         EXPECT_EQ(w.items[1].article, std::string(20, 'a'));
         EXPECT_EQ(w.items[1].noun, std::string_view("noun1"));
       })},
      {"noun of 30", file(with_line(item_line(1, 2), std::string(30, 'o'))),
       loads([](const World& w) {
         EXPECT_EQ(w.items[1].noun, std::string(20, 'o'));
         EXPECT_EQ(w.items[1].location, 1);
       })},
      {"examine text of 256", file(with_line(item_line(1, 5), std::string(256, 'x'))),
       loads([](const World& w) {
         EXPECT_EQ(w.items[1].examine_text, std::string(255, 'x'));
         EXPECT_EQ(w.items[1].portable_mark, std::string_view("D"));
       })},
      {"portable mark of 3", file(with_line(item_line(1, 6), "Dxy")), loads([](const World& w) {
         EXPECT_EQ(w.items[1].portable_mark, std::string_view("Dx"));
         EXPECT_EQ(w.items[1].examine_action, 1);
       })},
      {"command of 60", file(with_line(action_line(1, 1), std::string(60, 'c'))),
       loads([](const World& w) {
         EXPECT_EQ(w.actions[1].command, std::string(50, 'c'));
         EXPECT_EQ(w.actions[1].alt_command, std::string_view("alt 1"));
       })},
      {"once mark of 51", file(with_line(action_line(1, 9), std::string("N").append(50, 'o'))),
       loads([](const World& w) {
         // N and 50 letters make 51; the capacity of 50 keeps the N and 49 of them.
         EXPECT_EQ(w.actions[1].once_mark, std::string("N").append(49, 'o'));
         EXPECT_EQ(w.actions[1].place_effect[1], 1);
       })},
      {"message of 400", file(with_line(message_line(5), std::string(400, 'm'))),
       loads([](const World& w) {
         EXPECT_EQ(w.messages[5], std::string(255, 'm'));
         EXPECT_EQ(w.status_colour, 4);
       })},
      {"short number line of 6", file(with_line(action_line(1, 42), "123456")),
       loads([](const World& w) {
         // Only the first two characters count, and the other four are skipped with the line.
         EXPECT_EQ(w.actions[1].destination, 12);
         EXPECT_EQ(w.actions[2].command, std::string_view("do 2"));
       })},

      // Lines that cross from one read of the file into the next.
      {"CR and LF in different reads",
       file(with_line(room_line(1, 1), std::string(READ_SIZE - 1, 'n'))), loads([](const World& w) {
         // READ_SIZE - 1 letters put the CR in the last byte of the first read and the LF in the
         // first byte of the second. The pair must still end one line, or the description would be
         // read wrongly.
         EXPECT_EQ(w.rooms[1].name, std::string(40, 'n'));
         EXPECT_EQ(w.rooms[1].description, std::string_view("Description 1."));
       })},
      {"description across two reads",
       file(with_line(room_line(1, 1), std::string(READ_SIZE - 6, 'n'))), loads([](const World& w) {
         // The name and its line end take READ_SIZE - 4 bytes, so "Desc" ends the first read and
         // the rest of the description opens the second.
         EXPECT_EQ(w.rooms[1].description, std::string_view("Description 1."));
         EXPECT_EQ(w.rooms[1].exit[1], 1);
         expect_empty_from(w, RecordGroup::none);
       })},
      {"exit number across two reads",
       file(with_lines(
           {{room_line(1, 2), std::string(READ_SIZE - 11, 'd')}, {room_line(1, 3), "121"}})),
       loads([](const World& w) {
         // "Room 1" and its line end take 8 bytes, the d's READ_SIZE - 11 and their line end 2.
         // One byte is left, so the 1 ends the first read and the 21 starts the second.
         EXPECT_EQ(w.rooms[1].exit[1], 121);
         EXPECT_EQ(w.rooms[1].exit[2], 2);
       })},
      {"Ctrl-Z first in a read", file(ctrl_z_in(room_line(1, 2), std::string(READ_SIZE - 8, 'd'))),
       loads([](const World& w) {
         // The first line's 8 bytes and READ_SIZE - 8 letters fill the first read exactly, which
         // makes the Ctrl-Z the first byte of the second. The loader is by then skipping letters
         // beyond 255 and must still notice it.
         EXPECT_EQ(w.rooms[1].description, std::string(255, 'd'));
         EXPECT_EQ(w.rooms[1].exit[1], 0);
         expect_empty_from(w, RecordGroup::rooms);
       })},

      // A file of 200 MB with no CR is more than a game holds: read no
      // further than that, in bounded memory.
      {"200 MB without CR", huge_file_without_cr,
       Stopped{27, "Runtime error 027 at 0002:0020.",
               "{file}: larger than a game file can be (16 MiB): read no further"},
       0, true},
  };
  return cases;
}

// Asks for a stop at the given check, as Ctrl-C does while a file is read.
struct StopAtCheck {
  int left;
  static void check(void* context) {
    // The count equals 0 at one check only and goes negative after that, so the stop is asked for
    // once.
    if (--static_cast<StopAtCheck*>(context)->left == 0) request_stop(EXIT_BREAK);
  }
};

std::string replaced(std::string text, std::string_view placeholder, const std::string& by) {
  // The search goes on behind the inserted text. If it started over, a replacement that contains
  // the placeholder would be replaced again without end.
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + by.size()))
    text.replace(at, placeholder.size(), by);
  return text;
}

class BadGameFile : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadGameFile, HasItsExactOutcome) {
  constexpr long PEAK_GROWTH_LIMIT_KB = 16 * 1024;
  const BadInput& bad = GetParam();
  TempDir dir;
  // The file is made before memory is measured, so the cost of building it is not counted as the
  // loader's.
  const std::string path = bad.make(dir);
  if (path == REFUSED_EVEN_TO_ROOT && !fs::exists(path))
    GTEST_SKIP() << "running as root, and " << path << " is not on this system";
  auto console = testing::scripted_console();
  auto world = std::make_unique<World>();
  StopAtCheck stop_at{bad.stop_after_checks};
  // The check keeps a pointer to stop_at, which is a local variable and must live until the check
  // is removed below.
  if (bad.stop_after_checks > 0) set_stop_check({StopAtCheck::check, &stop_at});
  // The peak is restarted just before the load, so that an earlier test's higher peak is not
  // counted here.
  restart_peak_rss();
  const long resident_before = resident_kb();
  // Kept outside the try block so that the checks below can tell a stopped load from a completed
  // one.
  std::optional<Stop> stop;
  try {
    load_game(console->console, path, *world);
  } catch (const Stop& stopped) {
    stop = stopped;
  }
  // Removes the check whether or not the load stopped: it would otherwise point at a variable that
  // is gone when the next test loads a file.
  set_stop_check({});
  // Growth over the resident size before the load. A loader that kept the 200 MB file in memory
  // would pass the 16 MiB limit many times over.
  const long peak_growth = peak_rss_kb() - resident_before;
  EXPECT_LT(peak_growth, PEAK_GROWTH_LIMIT_KB);
  if (bad.report_peak_rss) {
    std::printf("%s: peak RSS %ld kB while loading, %ld kB above the resident size before\n",
                bad.name.c_str(), peak_rss_kb(), peak_growth);
  }

  if (const auto* expected = std::get_if<Stopped>(&bad.outcome)) {
    // ASSERT leaves the test on failure, so the lines below do not read an empty optional.
    ASSERT_TRUE(stop.has_value()) << "the load completed";
    EXPECT_EQ(stop->exit_code, expected->exit_code);
    EXPECT_EQ(stop->error_line, expected->error_line);
    // The console is new, so the error line lands on row 1. For a stop that was asked for, both
    // texts are empty.
    EXPECT_EQ(console->row(1), expected->error_line);  // on the screen, too
    // A NUL in the name is expected in the message as a backslash and a 0, so the path is
    // rewritten that way before it replaces "{file}".
    const std::string shown_path = replaced(path, std::string(1, '\0'), "\\0");
    // A stop that was asked for carries error number 0 and has nothing to describe.
    const std::string words = stop->error.number == 0 ? "" : describe(stop->error);
    EXPECT_EQ(words, replaced(expected->words, "{file}", shown_path));
  } else {
    ASSERT_FALSE(stop.has_value()) << stop->error_line.view();
    std::get<Loaded>(bad.outcome).check(*world);
    // The loader's own values hold whatever the file holds.
    for (const Action& action : world->actions) EXPECT_EQ(action.done, 0);
    // Play starts in room 1 with no moves made, even after an empty file.
    EXPECT_EQ(world->current_room, 1);
    EXPECT_EQ(world->moves, 0);
  }
}

// Each case is named after what it holds, so that one can be run alone.
std::string case_name(const ::testing::TestParamInfo<BadInput>& info) {
  std::string name;
  for (char c : info.param.name) {
    // GoogleTest allows only letters, digits and underscores in a test name. Signs become words,
    // since a plain underscore would hide which sign a case is about: "-$8000" ends in
    // minushex8000.
    if (c == '-' || c == '+' || c == '$')
      name += c == '-' ? "minus" : c == '+' ? "plus" : "hex";
    else
      name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Files, BadGameFile, ::testing::ValuesIn(bad_inputs()), case_name);

}  // namespace
}  // namespace tamblewick
