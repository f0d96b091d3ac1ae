/*
 * Collects mistakes in a game's data as findings, each an error or a warning with the place it
 * concerns. measure_file reads the raw bytes of a game file and notes its line ends and a
 * character 26; check_game takes that shape together with a loaded World and passes one Report
 * through the checks in turn. The findings come out in the order of those checks, and an early
 * return in one check does not stop the others. The World is only read, never changed.
 */
#include "tools/checker.hpp"

#include <array>
#include <cstdio>

#include "rules/action_rules.hpp"
#include "rules/words.hpp"

namespace tamblewick {

namespace {

// Built piece by piece: GCC 12 falsely warns (-Wrestrict) about a literal
// added in front of a temporary string.
std::string quoted(std::string_view text) {
  std::string result(1, '"');
  result.append(text).push_back('"');
  return result;
}

struct Report {
  std::vector<Finding> findings;
  void error(std::string where, std::string what) {
    findings.push_back({Severity::error, std::move(where), std::move(what)});
  }
  void warning(std::string where, std::string what) {
    findings.push_back({Severity::warning, std::move(where), std::move(what)});
  }
};

// The number is used as an index without a test, so callers pass a room number from 1 to
// ROOM_COUNT, not an exit value straight from the data.
std::string room_name(const World& world, int number) {
  return "room " + std::to_string(number) + " (" + std::string(world.rooms[number].name.view()) +
         ")";
}

std::string item_name(const World& world, int number) {
  const Item& item = world.items[number];
  return "item " + std::to_string(number) + " (" + std::string(item.noun.view()) + ")";
}

// Only the first command is shown. An action that has just a second or an undo command appears as
// its bare number, such as "action 7".
std::string action_name(const World& world, int number) {
  const Action& action = world.actions[number];
  std::string name = "action " + std::to_string(number);
  if (!action.command.empty()) name += " (" + std::string(action.command.view()) + ")";
  return name;
}

// One phrase of the three is enough. Actions without any are skipped by check_actions and open no
// rooms in reachable_rooms, whatever their other fields hold.
bool is_used(const Action& action) {
  return !action.command.empty() || !action.alt_command.empty() || !action.undo_command.empty();
}

void check_shape(Report& report, const FileShape& shape) {
  const std::string where = "the file";
  // With no CR at all the whole text is a single line, and the remarks below on missing lines and
  // line feeds would only repeat the same cause, so this error stands alone.
  if (shape.lines <= 1 && shape.lone_lf_line != 0) {
    report.error(where,
                 "has no CR line ends: a line feed alone does not end a line, so the whole "
                 "file is read as the first room's name");
    return;
  }
  // A character 26 after the last needed line cuts off nothing the game reads, so it is not
  // reported. When it does cut the data short, the branch on too few lines is skipped, since the
  // cut already explains them.
  if (shape.ctrl_z_line != 0 && shape.ctrl_z_line <= GAME_FILE_LINES) {
    report.warning(where, "character 26 on line " + std::to_string(shape.ctrl_z_line) +
                              " ends the data: every field after it is empty or 0");
  } else if (shape.lines < GAME_FILE_LINES) {
    report.warning(where, "has " + std::to_string(shape.lines) + " lines, fewer than the " +
                              std::to_string(GAME_FILE_LINES) +
                              " a game needs: the fields after them are empty or 0");
  }
  if (shape.lone_lf_line != 0) {
    report.warning(where, "line " + std::to_string(shape.lone_lf_line) +
                              " holds a line feed without a carriage return: it is part of "
                              "that line's text, not a line end");
  }
}

void check_rooms(Report& report, const World& world) {
  for (int r = 1; r <= ROOM_COUNT; ++r) {
    const Room& room = world.rooms[r];
    for (int d = 1; d <= DIRECTION_COUNT; ++d) {
      const Number exit = room.exit[d];
      const Number gate = room.exit_action[d];
      // Directions are counted from 1 in a room but from 0 in DIRECTIONS, hence d - 1.
      const std::string way = std::string(DIRECTIONS[d - 1].word);
      if (exit != 0 && !World::Rooms::names(exit)) {
        report.error(room_name(world, r), "the exit " + way + " leads to " + std::to_string(exit) +
                                              ", which is no room: it can never be taken");
      }
      // A gate matters only on an exit that exists, and gate 0 means the exit has none. An exit to
      // a number that is no room still has its gate checked, so one exit can give two findings.
      if (exit == 0 || gate == 0) continue;
      if (!World::Actions::names(gate)) {
        report.warning(room_name(world, r), "the exit " + way + " is gated by action " +
                                                std::to_string(gate) +
                                                ", which does not exist: it is always closed");
      } else if (room.exit_state[d] != 0 && room.exit_state[d] != 1) {
        report.warning(room_name(world, r),
                       "the exit " + way + " opens when the done flag of action " +
                           std::to_string(gate) + " is " + std::to_string(room.exit_state[d]) +
                           ", but a done flag is only ever 0 or 1: it is always closed");
      }
    }
  }
}

// Rooms the player can reach from room 1 through exits (whatever their
// gates) and the destinations of actions that can be done somewhere reached.
std::array<bool, ROOM_COUNT + 1> reachable_rooms(const World& world) {
  std::array<bool, ROOM_COUNT + 1> reached{};
  reached[1] = true;
  // Sweeps over rooms and actions until one adds nothing. With exits 1 to 9 and 9 to 5, the first
  // sweep passes room 5 before room 9 reaches it, so only the second sweep follows the exits of
  // room 5. It ends because rooms are only ever added.
  for (bool grew = true; grew;) {
    grew = false;
    // The number is tested before it is used as an index, because exits and destinations come from
    // the data and may be 0 or name no room.
    const auto reach = [&](Number room) {
      if (World::Rooms::names(room) && !reached[room]) reached[room] = grew = true;
    };
    for (int r = 1; r <= ROOM_COUNT; ++r) {
      if (!reached[r]) continue;
      for (Number exit : world.rooms[r].exit) reach(exit);
    }
    for (const Action& action : world.actions) {
      const bool somewhere_reached =
          action.room == ANY_ROOM || (World::Rooms::names(action.room) && reached[action.room]);
      if (is_used(action) && somewhere_reached) reach(action.destination);
    }
  }
  return reached;
}

// A room with no name, description or exit is taken as an unused slot, so that check_reachability
// does not warn about every empty room.
bool room_is_used(const World& world, int r) {
  const Room& room = world.rooms[r];
  if (!room.name.empty() || !room.description.empty()) return true;
  for (Number exit : room.exit) {
    if (exit != 0) return true;
  }
  return false;
}

void check_reachability(Report& report, const World& world) {
  const auto reached = reachable_rooms(world);
  // Starts at 2 because room 1 is where the search begins and is always reached.
  for (int r = 2; r <= ROOM_COUNT; ++r) {
    if (!reached[r] && room_is_used(world, r)) {
      report.warning(room_name(world, r), "cannot be reached from room 1");
    }
  }
}

void check_items(Report& report, const World& world) {
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    const Item& item = world.items[i];
    if (item.noun.empty()) continue;
    // Location 0 is accepted as a plain "nowhere", and a carried item is with the player whatever
    // its location says, so neither is reported.
    if (item.location != 0 && !World::Rooms::names(item.location) && !item.carried) {
      report.warning(item_name(world, i), "starts at " + std::to_string(item.location) +
                                              ", which is no room: it is nowhere to be seen");
    }
    if (item.examine_action != 0 && !World::Actions::names(item.examine_action)) {
      report.warning(item_name(world, i), "changes its examine text on action " +
                                              std::to_string(item.examine_action) +
                                              ", which does not exist: it never changes");
    }
    // The finding goes to the item with the shorter noun: "lamp" is reported against "lamp post",
    // not the other way round. Since the other noun must be strictly longer, two items with the
    // same noun are not reported here.
    for (int other = 1; other <= ITEM_COUNT; ++other) {
      const Item& bigger = world.items[other];
      if (other != i && bigger.noun.size() > item.noun.size() &&
          bigger.noun.view().find(item.noun.view()) != std::string_view::npos) {
        report.warning(item_name(world, i), "its noun is part of " + quoted(bigger.noun.view()) +
                                                ": every command about the " +
                                                std::string(bigger.noun.view()) + " is about the " +
                                                std::string(item.noun.view()) + " too");
      }
    }
  }
}

void check_phrase(Report& report, const std::string& where, std::string_view role,
                  const Text<50>& phrase) {
  // Leaving on an empty phrase also protects front() and back() below, which need at least one
  // character.
  if (phrase.empty()) return;
  const std::string named = std::string(role) + " " + quoted(phrase.view());
  // The field can hold 50 characters but only 40 can be typed. The remaining checks are about how
  // a typed phrase matches, so they are skipped for one that cannot be entered.
  if (phrase.size() > 40) {
    report.error(where, named + " is longer than 40 characters: it can never be typed");
    return;
  }
  const std::string_view text = phrase.view();
  if (text.front() == ' ' || text.back() == ' ' || text.find("  ") != std::string_view::npos) {
    report.warning(where, named +
                              " has a blank at an end or two together: players will not "
                              "type it so");
  }
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') {
      report.warning(where, named + " holds capitals: a command must match it letter for letter");
      // One warning per phrase is enough, however many capitals it holds.
      break;
    }
  }
  // These built-in commands clash only when the whole phrase is equal, while the inner words in
  // the next loop clash wherever they stand in the phrase.
  for (std::string_view word : words::WHOLE_COMMANDS) {
    if (text == word) report.warning(where, named + " is also a built-in command: both answer");
  }
  for (std::string_view word : words::INNER_WORDS) {
    if (text.find(word) != std::string_view::npos) {
      report.warning(where, named + " holds " + quoted(word) + ": the built-in " +
                                std::string(word.substr(0, word.size() - 1)) +
                                " command answers it too");
    }
  }
}

void check_item_pairs(Report& report, const std::string& where, std::string_view column,
                      const PairColumn& numbers, int from) {
  // Pairs start at odd places with the item number first, so the last pair is at 7 and 8. A 0
  // marks an unused pair. The caller sets from to 3 for state_effect, whose place 1 holds the
  // trigger action instead of an item.
  for (int first = from; first <= 7; first += 2) {
    const Number item = numbers[first];
    if (item != 0 && !World::Items::names(item)) {
      report.warning(where, std::string(column) + " names item " + std::to_string(item) +
                                ", which does not exist: the pair takes no part");
    }
  }
}

void check_action_number(Report& report, const std::string& where, std::string_view role,
                         Number action) {
  if (action != 0 && !World::Actions::names(action)) {
    report.warning(where, std::string(role) + " names action " + std::to_string(action) +
                              ", which does not exist: it takes no part");
  }
}

void check_actions(Report& report, const World& world) {
  for (int a = 1; a <= ACTION_COUNT; ++a) {
    const Action& action = world.actions[a];
    if (!is_used(action)) continue;
    const std::string where = action_name(world, a);
    check_phrase(report, where, "the command", action.command);
    check_phrase(report, where, "the second command", action.alt_command);
    check_phrase(report, where, "the undo command", action.undo_command);
    // An action with a bad room is an error because it can never be done, while the bad numbers
    // below only lose their own effect and give warnings.
    if (action.room != ANY_ROOM && !World::Rooms::names(action.room)) {
      report.error(where, "its room is " + std::to_string(action.room) +
                              ", which is no room: it can never be done");
    }
    check_item_pairs(report, where, "a needed place", action.place_need, 1);
    check_item_pairs(report, where, "a placement", action.place_effect, 1);
    check_item_pairs(report, where, "a triggered placement", action.state_effect, 3);
    // The needed done flags also lie in pairs, with the action numbers at places 1, 3 and 5.
    for (int first = 1; first <= 5; first += 2) {
      check_action_number(report, where, "a needed done flag", action.state_need[first]);
    }
    check_action_number(report, where, "the trigger", action.state_effect[1]);
    if (action.destination != 0 && !World::Rooms::names(action.destination)) {
      report.warning(where, "moves the player to " + std::to_string(action.destination) +
                                ", which is no room: the player stays");
    }
  }
}

void check_winning(Report& report, const World& world) {
  const Action& last = world.actions[ACTION_COUNT];
  const std::string where = action_name(world, ACTION_COUNT);
  // The undo command does not count here: an action with only that phrase is used, but it cannot
  // win the game. The once-mark is looked at only when there is a command, so at most one of the
  // two errors is given.
  if (last.command.empty() && last.alt_command.empty()) {
    report.error(where, "has no command: the game can never be won");
  } else if (!is_once_only(last)) {
    report.error(where, "its once-mark " + quoted(last.once_mark.view()) +
                            " does not begin with N: it never becomes done, so the game can "
                            "never be won");
  }
}

void check_messages(Report& report, const World& world) {
  // Only the low three bits of the colour are shown: 9 appears as 1, and -1 as 7.
  if (world.status_colour < 0 || world.status_colour > 7) {
    report.warning("the status colour", std::to_string(world.status_colour) +
                                            " is shown as colour " +
                                            std::to_string(world.status_colour & 7));
  }
  // Roles are counted from 0 and messages from 1, hence roles[m - 1]. The order must follow the
  // message numbers, or the warnings name the wrong message.
  constexpr std::array<std::string_view, MESSAGE_COUNT> roles{
      "the introduction", "the ending", "the answer when nothing can be taken",
      "the answer when nothing can be examined", "the answer when no command matched"};
  for (int m = 1; m <= MESSAGE_COUNT; ++m) {
    if (world.messages[m].empty()) {
      report.warning("message " + std::to_string(m), std::string(roles[m - 1]) + " is empty");
    }
  }
}

}  // namespace

// Reads bytes in binary mode so that no line end is translated before it is counted. A file that
// cannot be opened gives a FileShape with its default values.
FileShape measure_file(const std::string& path) {
  FileShape shape;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return shape;
  std::array<unsigned char, 1 << 15> buffer{};
  // The number of the line being read, while shape.lines counts the lines already ended. They
  // differ by one until the last line is added after the loop.
  long line = 1;
  // Kept outside the read loop, so a CR at the end of one buffer and the LF at the start of the
  // next still count as one line end.
  bool after_cr = false;
  bool line_has_text = false;
  for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;) {
    for (std::size_t i = 0; i < got && shape.ctrl_z_line == 0; ++i) {
      const unsigned char c = buffer[i];
      // Nothing after the first character 26 is looked at: the inner loop stops on ctrl_z_line and
      // the test after it ends the reading.
      if (c == 26) {
        shape.ctrl_z_line = line;
      } else if (c == '\r') {
        ++shape.lines;
        ++line;
        line_has_text = false;
      } else if (c == '\n' && !after_cr) {
        if (shape.lone_lf_line == 0) shape.lone_lf_line = line;
        line_has_text = true;
      } else if (c != '\n') {
        line_has_text = true;
      }
      after_cr = c == '\r';
    }
    if (shape.ctrl_z_line != 0) break;
  }
  // A last line without a CR counts only if it holds something: "a", CR, LF, "b" gives 2 lines,
  // and without the "b" it gives 1.
  if (line_has_text) ++shape.lines;
  std::fclose(file);
  return shape;
}

std::vector<Finding> check_game(const World& world, const FileShape& shape) {
  Report report;
  check_shape(report, shape);
  check_rooms(report, world);
  check_reachability(report, world);
  check_items(report, world);
  check_actions(report, world);
  check_winning(report, world);
  check_messages(report, world);
  return report.findings;
}

}  // namespace tamblewick
