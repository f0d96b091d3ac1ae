// The checker: what the loader does silently and the game's pitfalls, field by field.
#include "checks/checker.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "console/cp437.hpp"
#include "driver/driver.hpp"
#include "gamefile/line_readers.hpp"
#include "gamefile/loader.hpp"
#include "gamefile/text_file.hpp"
#include "rules/action_rules.hpp"
#include "rules/item_terms.hpp"
#include "rules/status_bar.hpp"
#include "rules/words.hpp"
#include "source/source_vocabulary.hpp"

namespace tamblewick {

namespace {

// Checks a game file in two passes. First the loader runs with field_was_read as its observer,
// which notes the line of each field and warns where the value used differs from what the file
// holds; then, if loading did not fail, check_game looks through the loaded World for exits, items
// and actions that cannot work as written. Both passes gather findings by field number in a
// Report, and the line table filled by the first pass places those of the second, so reading must
// come first. The last functions put fields and findings into words.
std::string number_text(long number) {
  return std::to_string(number);
}

struct Report {
  std::vector<Finding> findings;
  // Borrowed, and null for a game without a source; the functions that name records test it before
  // use.
  const RecordIds* ids = nullptr;  // a source's, to name records by
  void error(int field, std::string what) {
    findings.push_back({Severity::error, field, 0, std::move(what)});
  }
  void warning(int field, std::string what) {
    findings.push_back({Severity::warning, field, 0, std::move(what)});
  }
};

// ------------------------------------------------------------- the reading

struct ReadCheck {
  Report report;
  // Points into the CheckedFile being filled. Fields count from 1, hence the one element more than
  // there are lines.
  std::array<long, GAME_FILE_LINES + 1>* field_lines = nullptr;
  // The number of the last field seen, raised at each call of the observer. It is right only while
  // the loader reports its fields in file order, one call a field.
  int field = 0;
  // Once the data ends, each later field reports it again; this keeps the finding to one.
  bool data_ended = false;
  // Remembered from the first line so that report_end_of_data can tell a file without CR line ends
  // from one that is merely short.
  bool lone_line_feed_on_line_1 = false;
};

// The index of the first control character, or -1. Line feeds are passed over, since
// field_was_read has its own warning for them.
int first_control(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, a byte from 128 up would be negative and pass for a control character
    // below 32.
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 32 && c != '\n') || c == 127) return static_cast<int>(i);
  }
  return -1;
}

void check_text_read(ReadCheck& check, int field, const FieldRead& read) {
  if (read.length > read.capacity) {
    check.report.warning(field, "the line has " + number_text(static_cast<long>(read.length)) +
                                    " characters and the field holds " +
                                    number_text(static_cast<long>(read.capacity)) +
                                    ": the runner keeps " + quoted(read.kept));
  }
  // Looked for in the kept part alone: what was cut off never reaches the screen.
  const int at = first_control(read.kept);
  if (at >= 0) {
    check.report.warning(field, "holds control character " +
                                    number_text(static_cast<unsigned char>(read.kept[at])) +
                                    " at column " + number_text(at + 1) +
                                    ": the screen shows it as a picture, not as a control");
  }
  // A longer article is cut to its 20 characters, so it gets this warning beside the one about its
  // length.
  if (field_name(field).record == Record::item && field_name(field).line == item_line::ARTICLE &&
      read.kept.size() == Text<20>::capacity) {
    check.report.warning(field,
                         "an article of 20 characters gets no blank after it: the noun follows "
                         "it without a space");
  }
}

std::string as_read(const FieldRead& read) {
  // Puts the part read and the part left over together again, so that a warning can quote the line
  // beside what the runner makes of it.
  return quoted(std::string(read.kept) + std::string(read.rest));
}

void check_short_number_read(ReadCheck& check, int field, const FieldRead& read) {
  const std::string value = number_text(read.value);
  if (read.length > read.capacity) {
    check.report.warning(field, as_read(read) +
                                    " is longer than the two characters read: the runner reads " +
                                    quoted(read.kept) + ", so " + value);
    // The warning above already gives the value used, so whether the two characters kept are a
    // number is not asked as well.
    return;
  }
  // An empty or blank field reads as 0 without a warning; other text that is no number gets one.
  const bool blank = read.kept.find_first_not_of(' ') == std::string_view::npos;
  if (!read.number && !blank) {
    check.report.warning(field, quoted(read.kept) + " is not a number: the runner reads 0");
  }
}

void check_integer_read(ReadCheck& check, int field, const FieldRead& read) {
  // Does not end the check: the number found further down is still examined.
  if (read.lines_skipped > 0) {
    check.report.warning(field, number_text(read.lines_skipped) +
                                    " line end(s) before the number are skipped: every later "
                                    "field stands that much lower than its usual line");
  }
  if (!read.number) {
    check.report.error(field, quoted(read.kept) +
                                  " is not a number: the runner stops loading here with "
                                  "run-time error 106");
    return;
  }
  // Comes before the test for 16 bits, and excludes it: a number cut at the limit gets one
  // warning, which already names the value used.
  if (read.length > TOKEN_LIMIT) {
    check.report.warning(field, "the number has " + number_text(static_cast<long>(read.length)) +
                                    " characters: only the first 32, " + quoted(read.kept) +
                                    ", count, so " + number_text(read.value));
  } else if (*read.number != read.value) {
    // read.number is the number as written and read.value the one the game gets, so a difference
    // between them shows that it did not fit.
    check.report.warning(field, number_text(static_cast<long>(*read.number)) +
                                    " does not fit in 16 bits: the runner uses " +
                                    number_text(read.value));
  }
  if (read.rest_has_text) {
    const std::string_view rest = read.rest;
    // Leading blanks are left out of the quotation. When rest holds nothing but blanks the search
    // gives npos, with which substr would throw; the minimum makes it an empty view instead, and
    // the message then speaks of the rest of the line.
    const std::string_view shown =
        rest.substr(std::min(rest.find_first_not_of(" \t"), rest.size()));
    // The dots are added when rest holds less than the whole remainder of the line.
    check.report.warning(
        field, "only the first number of the line counts: " +
                   (shown.empty() ? std::string("the rest of the line")
                                  : quoted(shown) + (read.rest_length > rest.size() ? "..." : "")) +
                   " after it is ignored");
  }
}

void report_end_of_data(ReadCheck& check, int field, const FieldRead& read) {
  check.data_ended = true;
  if (read.ctrl_z) {
    check.report.warning(field,
                         "character 26 ends the data here: this field and every later one are "
                         "empty or 0");
  } else if (read.line == 1 && check.lone_line_feed_on_line_1) {
    check.report.error(0,
                       "holds no CR line ends: a line feed alone does not end a line, so the "
                       "whole file is read as the first room's name");
  } else {
    check.report.warning(field, "the file ends after " + number_text(read.line - 1) +
                                    " lines, of the " + number_text(GAME_FILE_LINES) +
                                    " a game has: this field and every later one are empty "
                                    "or 0");
  }
}

void field_was_read(void* context, const FieldRead& read) {
  // The context is the ReadCheck that read_checked handed to the observer, so the cast holds only
  // for an observer set up there.
  ReadCheck& check = *static_cast<ReadCheck*>(context);
  const int field = ++check.field;
  // Keeps the index inside field_lines should the loader report more fields than a game has.
  if (field > GAME_FILE_LINES) return;
  (*check.field_lines)[field] = read.line;
  if (read.no_data) {
    // The field's line is noted above even without data, so that findings about the missing fields
    // still have a place. The checks below are skipped, since there is no text to judge.
    if (!check.data_ended) report_end_of_data(check, field, read);
    return;
  }
  if (read.lone_line_feed) {
    if (read.line == 1) check.lone_line_feed_on_line_1 = true;
    // The field goes on to the check for its kind, so it can get further warnings.
    check.report.warning(field,
                         "a line feed without a carriage return is read as part of the line, "
                         "not as a line end");
  }
  switch (read.kind) {
    case FieldKind::text:
      check_text_read(check, field, read);
      break;
    case FieldKind::short_number:
      check_short_number_read(check, field, read);
      break;
    case FieldKind::integer:
      check_integer_read(check, field, read);
      break;
  }
}

// ------------------------------------------------------------- the game

bool is_used(const Action& action) {
  // An action without a phrase cannot be typed, so its rooms, items and flags are not checked by
  // check_actions, and it opens no way in reachable_rooms. An undo phrase alone is enough to
  // count.
  return !action.command.empty() || !action.alt_command.empty() || !action.undo_command.empty();
}

// Records as the author knows them: by the source's id when the game was
// compiled from one, else by number and the record's own text; an item by
// its noun.
std::string called(std::string_view kind, int number, const std::string* id,
                   std::string_view text) {
  // A record whose id is empty falls back to its number and text, as in: action 12 (open door).
  if (id != nullptr && !id->empty()) return std::string(kind) + " " + quoted(*id);
  std::string name = std::string(kind) + " " + number_text(number);
  if (!text.empty()) name += " (" + std::string(text) + ")";
  return name;
}

std::string room_called(const Report& report, const World& world, int room) {
  // The ids are indexed by record number like the world's own records, so the number must name a
  // real room; callers test numbers taken from the file first.
  return called("room", room, report.ids ? &report.ids->rooms[room] : nullptr,
                world.rooms[room].name.view());
}

std::string action_called(const Report& report, const World& world, int action) {
  return called("action", action, report.ids ? &report.ids->actions[action] : nullptr,
                world.actions[action].command.view());
}

std::string item_called(const Report& report, const World& world, int item) {
  const std::string_view noun = world.items[item].noun.view();
  // The noun comes before the source's id here, unlike for rooms and actions; an item without a
  // noun is named by id or number.
  if (!noun.empty()) return "the " + std::string(noun);
  return called("item", item, report.ids ? &report.ids->items[item] : nullptr, {});
}

// Why an action is never done, in the words of the file or of the source.
std::string never_done(const Report& report, const Action& action) {
  if (report.ids != nullptr) return "the action is never done (it is not once = true)";
  return "the action is never done (its once mark " + quoted(action.once_mark.view()) +
         " does not begin with N)";
}

std::string_view direction_word(int d) {
  // Directions are numbered from 1 and the table from 0, so d must lie between 1 and
  // DIRECTION_COUNT.
  return DIRECTIONS[d - 1].word;
}

bool room_is_used(const Room& room) {
  if (!room.name.empty() || !room.description.empty()) return true;
  // An exit is enough even if it leads to no room: check_rooms reports that by itself.
  return std::any_of(room.exit.begin(), room.exit.end(), [](Number exit) { return exit != 0; });
}

void check_rooms(Report& report, const World& world) {
  for (int r = 1; r <= ROOM_COUNT; ++r) {
    const Room& room = world.rooms[r];
    for (int d = 1; d <= DIRECTION_COUNT; ++d) {
      const Number exit = room.exit[d];
      const Number gate = room.exit_action[d];
      const std::string way = std::string(direction_word(d));
      // The number must be known to name a room before world.rooms is indexed with it, so the test
      // for an empty room comes second.
      if (exit != 0 && !World::Rooms::names(exit)) {
        report.error(room_field(r, room_line::exit(d)),
                     "the exit " + way + " leads to " + number_text(exit) +
                         ", which is no room: it can never be taken");
      } else if (exit != 0 && !room_is_used(world.rooms[exit])) {
        report.warning(room_field(r, room_line::exit(d)),
                       "the exit " + way + " leads to " + room_called(report, world, exit) +
                           ", which is empty: no name, no description, no way out");
      }
      // Gate 0 is no gate, and a gate on a missing exit closes nothing. An exit to no room does go
      // on, so its gate can bring a second finding.
      if (exit == 0 || gate == 0) continue;
      if (!World::Actions::names(gate)) {
        report.warning(room_field(r, room_line::exit_action(d)),
                       "the exit " + way + " is gated by action " + number_text(gate) +
                           ", which does not exist: it is always closed");
      } else if (room.exit_state[d] != 0 && room.exit_state[d] != 1) {
        // Reached only for a gate that exists. A state other than 0 and 1 can never equal a done
        // flag, so the exit would wait for ever.
        report.warning(room_field(r, room_line::exit_state(d)),
                       "the exit " + way + " opens when the done flag of " +
                           action_called(report, world, gate) + " is " +
                           number_text(room.exit_state[d]) +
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
  // Passes are repeated until one adds no room; as each repeat needs a new room, there can be no
  // more than ROOM_COUNT of them. Gates, needed items and flags are ignored, so the result may
  // hold too many rooms: a room left out has no way in at all.
  for (bool grew = true; grew;) {
    grew = false;
    const auto reach = [&](Number room) {
      // Only a room not yet reached sets grew; without that test two rooms leading to each other
      // would keep the loop going for ever.
      if (World::Rooms::names(room) && !reached[room]) reached[room] = grew = true;
    };
    // One pass is not enough: if room 5 leads to room 3, room 3 is marked after its turn, and its
    // own exits are followed in the next pass.
    for (int r = 1; r <= ROOM_COUNT; ++r) {
      if (!reached[r]) continue;
      for (Number exit : world.rooms[r].exit) reach(exit);
    }
    for (const Action& action : world.actions) {
      // An action for any room can be done from the start, since room 1 is reached before the
      // first pass.
      const bool somewhere_reached =
          action.room == ANY_ROOM || (World::Rooms::names(action.room) && reached[action.room]);
      if (is_used(action) && somewhere_reached) reach(action.destination);
    }
  }
  return reached;
}

// The status bar pads the name, then the score, to fixed columns; a name
// too long for them pushes the move count against the score.
void check_status_bar(Report& report, const World& world, World& shown, int r) {
  // The scratch world is shared by all rooms, so each value set here is set anew at each call.
  shown.rooms[r].name = world.rooms[r].name;
  shown.current_room = static_cast<Number>(r);
  // The bar is tried with the highest score and three digits of moves, where a long name leaves
  // the least room.
  shown.max_score = shown.score = max_score_of(world);
  shown.moves = 999;
  const Text<SCREEN_COLUMNS> line = status_line(shown);
  const std::size_t moves_at = line.view().find("No. of moves: 999");
  // The line is no wider than the screen, so a move count pushed past its edge is not found. That
  // case must be tested first, as npos gives no valid index.
  if (moves_at == std::string_view::npos || line[moves_at - 1] != ' ') {
    report.warning(room_field(r, room_line::NAME),
                   "the name is " + number_text(static_cast<long>(world.rooms[r].name.size())) +
                       " characters long: with a score of " + number_text(shown.max_score) +
                       " the status bar runs the name, score and move count together");
  }
}

void check_reachability_and_names(Report& report, const World& world) {
  const auto reached = reachable_rooms(world);
  // Made once for the whole loop, as check_status_bar overwrites what it uses.
  auto shown = std::make_unique<World>();  // the status bar as it would be shown
  for (int r = 1; r <= ROOM_COUNT; ++r) {
    // Without this each empty room number would be reported as a room that cannot be reached.
    if (!room_is_used(world.rooms[r])) continue;
    if (!reached[r]) {
      report.warning(room_field(r, room_line::NAME), "the room cannot be reached from room 1");
    }
    check_status_bar(report, world, *shown, r);
  }
}

// Plain texts are printed from column 1 and continue on the next row at
// column 80, wherever that falls.
void check_row_breaks(Report& report, int field, std::string_view text) {
  // Each step is the start of a new screen row: 80, 160 and so on. A text of exactly 80 characters
  // has no second row and is not examined.
  for (std::size_t at = SCREEN_COLUMNS; at < text.size(); at += SCREEN_COLUMNS) {
    // A blank on either side of the edge means that the break falls between words.
    if (text[at - 1] == ' ' || text[at] == ' ') continue;
    // The word is widened to the blanks around it: one at indexes 77 to 83 is split after 79, and
    // start becomes 77 and end 84. Without a blank before it the word starts the text.
    std::size_t start = text.find_last_of(' ', at - 1);
    start = start == std::string_view::npos ? 0 : start + 1;
    const std::size_t end = std::min(text.find(' ', at), text.size());
    report.warning(field, "the screen breaks the word " + quoted(text.substr(start, end - start)) +
                              " at column 80");
    // One warning a text: moving the first break shifts those after it.
    return;
  }
}

void check_items(Report& report, const World& world) {
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    const Item& item = world.items[i];
    check_row_breaks(report, item_field(i, item_line::EXAMINE_TEXT_DONE),
                     item.examine_text_done.view());
    check_row_breaks(report, item_field(i, item_line::EXAMINE_TEXT), item.examine_text.view());
    // Without a noun no command can name the item, so only its texts, checked above, matter.
    if (item.noun.empty()) continue;
    // Where a carried item lies does not count, so its location may be a number that is no room.
    if (item.location != 0 && !World::Rooms::names(item.location) && !item.carried) {
      report.warning(item_field(i, item_line::LOCATION),
                     "the item starts at " + number_text(item.location) +
                         ", which is no room: it is nowhere to be seen");
    }
    if (item.examine_action != 0 && !World::Actions::names(item.examine_action)) {
      report.warning(item_field(i, item_line::EXAMINE_ACTION),
                     "the examine text changes on action " + number_text(item.examine_action) +
                         ", which does not exist: it never changes");
    }
    // Each ordered pair is tried, and the finding goes to the shorter noun. The match is by
    // letters and not by words, so "key" is found in "monkey"; equal nouns are not reported, since
    // the other must be longer.
    for (int other = 1; other <= ITEM_COUNT; ++other) {
      const Item& bigger = world.items[other];
      if (other != i && bigger.noun.size() > item.noun.size() &&
          bigger.noun.view().find(item.noun.view()) != std::string_view::npos) {
        report.warning(item_field(i, item_line::NOUN),
                       "the noun is part of " + quoted(bigger.noun.view()) +
                           ": every command about the " + std::string(bigger.noun.view()) +
                           " is about the " + std::string(item.noun.view()) + " too");
      }
    }
  }
}

void check_phrase(Report& report, int field, const Text<50>& phrase) {
  if (phrase.empty()) return;
  const std::string named = "the phrase " + quoted(phrase.view());
  // The field holds up to 50 characters but only 40 can be typed, so 40 still passes. Beyond that
  // the player can never enter the phrase, and the later warnings would be pointless.
  if (phrase.size() > 40) {
    report.error(field, named + " is longer than 40 characters: it can never be typed");
    return;
  }
  const std::string_view text = phrase.view();
  // front and back need a text that is not empty, which the return at the top ensures.
  if (text.front() == ' ' || text.back() == ' ' || text.find("  ") != std::string_view::npos) {
    report.warning(field, named +
                              " has a blank at an end or two together: players will not "
                              "type it so");
  }
  if (std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
    report.warning(field, named + " holds capitals: a command must match it letter for letter");
  }
  // Compared as a whole phrase; the inner words further down are looked for anywhere in it.
  for (std::string_view word : words::WHOLE_COMMANDS) {
    if (text == word) report.warning(field, named + " is also a built-in command: both answer");
  }
  // Both lookups give 0 for no direction. The letter is asked only for a phrase of one character,
  // so "n" may match but "nap" does not by its first letter.
  if (direction_with_word(text) != 0 || (text.size() == 1 && direction_with_letter(text[0]) != 0)) {
    report.warning(field, named + " is also a direction: the action answers in place of the move");
  }
  for (std::string_view word : words::INNER_WORDS) {
    if (text.find(word) != std::string_view::npos) {
      // An inner word is one character longer than its command's name, and the last one is dropped
      // for the message.
      report.warning(field, named + " holds " + quoted(word) + ": the built-in " +
                                std::string(word.substr(0, word.size() - 1)) +
                                " command answers it too");
    }
  }
}

void check_item_pairs(Report& report, int a, int (*line_of)(int), std::string_view column,
                      const PairColumn& numbers, int from) {
  // The columns hold pairs: an item at an odd index and its place at the next, so item 3 goes with
  // place 4. A column whose first pair is something else starts at 3, through from.
  for (int first = from; first <= 7; first += 2) {
    const Number item = numbers[first];
    // Item 0 leaves the pair empty and is no mistake.
    if (item != 0 && !World::Items::names(item)) {
      report.warning(action_field(a, line_of(first)),
                     std::string(column) + " names item " + number_text(item) +
                         ", which does not exist: the pair takes no part");
    }
  }
}

void check_action_number(Report& report, int field, std::string_view role, Number action) {
  if (action != 0 && !World::Actions::names(action)) {
    report.warning(field, std::string(role) + " names action " + number_text(action) +
                              ", which does not exist: it takes no part");
  }
}

bool needs_carried(const Action& action, Number item) {
  for (int first = 1; first <= 7; first += 2) {
    // Both halves must come from one pair: the item in one and CARRIED in another do not count.
    if (action.place_need[first] == item && action.place_need[first + 1] == CARRIED) return true;
  }
  return false;
}

// An action's placement moves the item's location, but only drop takes it
// out of the inventory.
void check_carried_moves(Report& report, const World& world, int a) {
  const Action& action = world.actions[a];
  // Serves both columns of placements, as their pairs are laid out alike; line tells which field
  // gets the finding.
  const auto check = [&](const PairColumn& column, int first, int line) {
    const Number item = column[first];
    if (!World::Items::names(item) || column[first + 1] == CARRIED) return;
    // An item the action does not require in hand may lie anywhere when it is done, so nothing
    // certain can be said of it.
    if (!needs_carried(action, item)) return;
    report.warning(action_field(a, line),
                   "moves " + item_called(report, world, item) +
                       ", which the player carries to do this: it stays in the inventory");
  };
  for (int first = 1; first <= 7; first += 2) {
    check(action.place_effect, first, action_line::place_effect(first));
  }
  // Starts at 3 because the first place of this column holds the trigger, an action's number and
  // not an item's.
  for (int first = 3; first <= 7; first += 2) {
    check(action.state_effect, first, action_line::state_effect(first));
  }
  for (int first = 3; first <= 7; first += 2) {
    // The finding goes to the second half of the pair, the place, since that is where CARRIED
    // stands.
    if (World::Items::names(action.state_effect[first]) &&
        action.state_effect[first + 1] == CARRIED) {
      report.warning(action_field(a, action_line::state_effect(first + 1)),
                     "a triggered placement puts " +
                         item_called(report, world, action.state_effect[first]) +
                         " in the player's hands: it is carried only after the next action "
                         "succeeds");
    }
  }
}

void check_actions(Report& report, const World& world) {
  for (int a = 1; a <= ACTION_COUNT; ++a) {
    const Action& action = world.actions[a];
    // The texts are checked before the action is known to be used, so those of an action without
    // phrases are covered as well.
    check_row_breaks(report, action_field(a, action_line::RESPONSE), action.response.view());
    check_row_breaks(report, action_field(a, action_line::ROOM_TEXT), action.room_text.view());
    check_row_breaks(report, action_field(a, action_line::ROOM_TEXT_DONE),
                     action.room_text_done.view());
    if (!is_used(action)) continue;
    check_phrase(report, action_field(a, action_line::COMMAND), action.command);
    check_phrase(report, action_field(a, action_line::ALT_COMMAND), action.alt_command);
    check_phrase(report, action_field(a, action_line::UNDO_COMMAND), action.undo_command);
    // Undoing needs an action that is done, and one without its once mark never becomes so.
    if (!action.undo_command.empty() && !is_once_only(action)) {
      report.warning(action_field(a, action_line::UNDO_COMMAND),
                     never_done(report, action) + ", so it can never be undone");
    }
    if (action.room != ANY_ROOM && !World::Rooms::names(action.room)) {
      report.error(action_field(a, action_line::ROOM),
                   "the room is " + number_text(action.room) +
                       ", which is no room: the action can never be done");
    }
    check_item_pairs(report, a, action_line::place_need, "a needed place", action.place_need, 1);
    check_item_pairs(report, a, action_line::place_effect, "a placement", action.place_effect, 1);
    check_item_pairs(report, a, action_line::state_effect, "a triggered placement",
                     action.state_effect, 3);
    // Three pairs, each an action's number followed by the state its done flag must have; only the
    // number is checked here.
    for (int first = 1; first <= 5; first += 2) {
      check_action_number(report, action_field(a, action_line::state_need(first)),
                          "a needed done flag", action.state_need[first]);
    }
    // The trigger is the one entry of this column that names an action, which is why the item
    // pairs above start at 3.
    check_action_number(report, action_field(a, action_line::state_effect(1)), "the trigger",
                        action.state_effect[1]);
    if (action.destination != 0 && !World::Rooms::names(action.destination)) {
      report.warning(action_field(a, action_line::DESTINATION),
                     "moves the player to " + number_text(action.destination) +
                         ", which is no room: the player stays");
    }
    check_carried_moves(report, world, a);
  }
}

// Who reads an action's done flag: exits that wait for it, actions that
// need it, triggers, examine texts that change with it.
std::vector<std::string> readers_of_done_flag(const Report& report, const World& world, int a) {
  // Gathered as parts of a sentence, in the order exits, actions, items; check_once_marks joins
  // them with listed.
  std::vector<std::string> readers;
  for (int r = 1; r <= ROOM_COUNT; ++r) {
    for (int d = 1; d <= DIRECTION_COUNT; ++d) {
      const Room& room = world.rooms[r];
      if (room.exit[d] == 0 || room.exit_action[d] != a) continue;
      readers.push_back("the exit " + std::string(direction_word(d)) + " of " +
                        room_called(report, world, r) + " waits for it");
    }
  }
  for (int b = 1; b <= ACTION_COUNT; ++b) {
    const Action& other = world.actions[b];
    // The action's own need of its flag is left out, so that it is not reported as waiting for
    // itself.
    if (b == a || !is_used(other)) continue;
    for (int first = 1; first <= 5; first += 2) {
      if (other.state_need[first] != a) continue;
      // The value after the action's number is the state wanted: 1 asks for it done, another value
      // only reads the flag.
      readers.push_back(action_called(report, world, b) + (other.state_need[first + 1] == 1
                                                               ? " needs it done"
                                                               : " reads its done flag"));
    }
    if (other.state_effect[1] == a) {
      readers.push_back("the trigger of " + action_called(report, world, b) + " reads it");
    }
  }
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    if (world.items[i].examine_action != a || world.items[i].noun.empty()) continue;
    readers.push_back("the examine text of " + item_called(report, world, i) + " changes with it");
  }
  return readers;
}

std::string listed(const std::vector<std::string>& parts) {
  constexpr std::size_t SHOWN = 4;
  std::string list;
  for (std::size_t i = 0; i < parts.size() && i < SHOWN; ++i) {
    // "and" stands before the last part only when all are shown: three parts give "a, b and c",
    // while six give "a, b, c, d" and then "and 2 more" from below.
    if (i > 0)
      list += i + 1 == std::min(parts.size(), SHOWN) && parts.size() <= SHOWN ? " and " : ", ";
    list += parts[i];
  }
  if (parts.size() > SHOWN)
    list += " and " + number_text(static_cast<long>(parts.size() - SHOWN)) + " more";
  return list;
}

// An action that is never done yet matters as if it were: what waits for
// its done flag waits for ever, and its points come again at each repeat.
// (Action 40 is the winning action's own error.)
void check_once_marks(Report& report, const World& world) {
  for (int a = 1; a < ACTION_COUNT; ++a) {
    const Action& action = world.actions[a];
    // An action that can become done has neither problem, so only the repeatable ones go on.
    if (!is_used(action) || is_once_only(action)) continue;
    const int mark = action_field(a, action_line::ONCE_MARK);
    const std::vector<std::string> readers = readers_of_done_flag(report, world, a);
    if (!readers.empty()) {
      report.warning(mark, never_done(report, action) + ", yet " + listed(readers));
    }
    // Zero or negative points are not reported.
    if (action.points > 0) {
      const std::string points =
          number_text(action.points) + (action.points == 1 ? " point is" : " points are");
      report.warning(mark, never_done(report, action) + ", so its " + points +
                               " added again each time it is repeated");
    }
  }
}

void check_winning(Report& report, const World& world) {
  const Action& last = world.actions[ACTION_COUNT];
  // An undo phrase alone does not help, as it cannot do the action. The once mark is examined only
  // when there is a command, so one cause brings one error.
  if (last.command.empty() && last.alt_command.empty()) {
    report.error(action_field(ACTION_COUNT, action_line::COMMAND),
                 "the winning action has no command: the game can never be won");
  } else if (!is_once_only(last)) {
    const std::string why = report.ids != nullptr
                                ? "the winning action is not once = true: it"
                                : "the once mark " + quoted(last.once_mark.view()) +
                                      " does not begin with N: the winning action";
    report.error(action_field(ACTION_COUNT, action_line::ONCE_MARK),
                 why + " never becomes done, so the game can never be won");
  }
}

// In the order of the message numbers, from 1. Each entry must begin with "the " because
// record_text cuts off those four characters.
constexpr std::array<std::string_view, MESSAGE_COUNT> MESSAGE_ROLES{
    "the introduction", "the ending", "the answer when nothing can be taken",
    "the answer when nothing can be examined", "the answer when no command matched"};

void check_messages(Report& report, const World& world) {
  for (int m = 1; m <= MESSAGE_COUNT; ++m) {
    if (world.messages[m].empty()) {
      report.warning(message_field(m), "the message is empty");
    }
    check_row_breaks(report, message_field(m), world.messages[m].view());
  }
  if (world.status_colour < 0 || world.status_colour > 7) {
    // The low three bits give the colour shown: 9 becomes 1 and -1 becomes 7.
    report.warning(STATUS_COLOUR_LINE, number_text(world.status_colour) +
                                           " is no colour 0 to 7: it is shown as colour " +
                                           number_text(world.status_colour & 7));
  }
}

// Whether a text the player reads names a thing: its noun as a word of its
// own, in any letter case, a plural s allowed ("hen" is not named by
// "then", "pin" is by "pins").
bool names_noun(std::string_view text, std::string_view noun) {
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  const auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  // The sum is compared, not a difference of sizes, which would wrap round for a noun longer than
  // the text. The noun must not be empty, as it would match at once; both callers see to that.
  for (std::size_t start = 0; start + noun.size() <= text.size(); ++start) {
    // A letter just before means the middle of a longer word.
    if (start > 0 && is_letter(text[start - 1])) continue;
    bool same = true;
    for (std::size_t k = 0; k < noun.size() && same; ++k)
      same = lower(text[start + k]) == lower(noun[k]);
    if (!same) continue;
    std::size_t end = start + noun.size();
    // For "pin" in "two pins" the match starts at 4 and ends at 7; the s moves the end to 8, the
    // end of the text, so it counts. In "pint" the t follows directly and it does not.
    if (end < text.size() && lower(text[end]) == 's') ++end;
    if (end == text.size() || !is_letter(text[end])) return true;
  }
  return false;
}

// Arriving shows a room's description only, and an action that puts a
// thing somewhere shows its response: a thing neither names is found only
// by look, and a fixed one (which look does not list) not at all.
std::string unseen_thing(const World& world, int i, int room) {
  const Item& item = world.items[i];
  std::string place(world.rooms[room].name.view());
  // The name stands inside a sentence here, so "The Hall" is written "the Hall".
  if (place.starts_with("The ")) place[0] = 't';
  return "the " + std::string(item.noun.view()) + " lies in " + place +
         ", but nothing the player reads there names it; " +
         (is_portable(item) ? "it is seen only by typing look"
                            : "look does not list it either, so it is never seen");
}

void check_things_are_named(Report& report, const World& world) {
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    const Item& item = world.items[i];
    const Number room = item.location;
    // Tested before the room is used as an index. A carried thing lies nowhere and needs no
    // description.
    if (item.noun.empty() || item.carried || !World::Rooms::names(room)) continue;
    if (!names_noun(world.rooms[room].description.view(), item.noun.view()))
      report.warning(item_field(i, item_line::LOCATION), unseen_thing(world, i, room));
  }
  for (int a = 1; a <= ACTION_COUNT; ++a) {
    const Action& action = world.actions[a];
    // Here the action's response may name the thing as well, which the starting places above have
    // no part in. Pairs that name no item or no room are passed over.
    const auto check = [&](const PairColumn& column, int first, int line) {
      const Number i = column[first];
      const Number room = column[first + 1];
      if (!World::Items::names(i) || !World::Rooms::names(room)) return;
      const std::string_view noun = world.items[i].noun.view();
      if (noun.empty() || names_noun(action.response.view(), noun) ||
          names_noun(world.rooms[room].description.view(), noun))
        return;
      report.warning(action_field(a, line), unseen_thing(world, i, room));
    };
    for (int first = 1; first <= 7; first += 2)
      check(action.place_effect, first, action_line::place_effect(first));
    // Triggered placements are held to the same test, from 3 because of the trigger before them.
    for (int first = 3; first <= 7; first += 2)
      check(action.state_effect, first, action_line::state_effect(first));
  }
}

void check_descriptions(Report& report, const World& world) {
  for (int r = 1; r <= ROOM_COUNT; ++r) {
    check_row_breaks(report, room_field(r, room_line::DESCRIPTION),
                     world.rooms[r].description.view());
  }
}

}  // namespace

std::vector<Finding> check_game(const World& world, const RecordIds* ids) {
  Report report;
  report.ids = ids;
  check_rooms(report, world);
  check_reachability_and_names(report, world);
  check_descriptions(report, world);
  check_items(report, world);
  check_things_are_named(report, world);
  check_actions(report, world);
  check_once_marks(report, world);
  check_winning(report, world);
  check_messages(report, world);
  // A stable sort, so findings about one field keep the order of the calls above. They have no
  // lines yet, only fields.
  std::stable_sort(report.findings.begin(), report.findings.end(),
                   [](const Finding& a, const Finding& b) { return a.field < b.field; });
  // A member of a local is copied when returned unless it is moved.
  return std::move(report.findings);
}

namespace {

// Loads the file through the observed loader; the findings of the reading,
// each at its line.
void read_checked(std::string_view path, CheckedFile& checked) {
  auto open = std::make_unique<OpenTextFile>();  // closed however the check ends
  ReadCheck reading;
  reading.field_lines = &checked.field_lines;
  // Holds a bare pointer to reading, which must therefore stay alive until the loading is over.
  FieldObserver observer{field_was_read, &reading, {}, {}};
  try {
    open_text_file(open->file, path);
    // Set before load_game, so that the count in field_was_read starts with the first field.
    open->file.observer = &observer;
    load_game(open->file, *checked.world);
    // Asked only after a complete load. The finding gets its line here, because field 0 has none
    // to look up.
    if (peek_char(open->file) != END_OF_DATA) {
      reading.report.findings.push_back(
          {Severity::warning, 0, open->file.line,
           "goes on after its last field, the status colour: nothing from here on is read"});
    }
    close_file(open->file);
  } catch (const RunTimeError& error) {
    // The failure is kept as a value and the findings made before it are still handed on below.
    checked.failure = error;
  }
  checked.findings = std::move(reading.report.findings);
  for (Finding& finding : checked.findings) {
    // Leaves alone the findings that have a line already and those about the whole file.
    if (finding.line == 0 && finding.field > 0) finding.line = checked.field_lines[finding.field];
  }
}

// The findings about the game loaded, merged at their lines.
void add_game_findings(CheckedFile& checked, const RecordIds* ids) {
  for (Finding& finding : check_game(*checked.world, ids)) {
    // Valid only after a load that reached the end, which gave each field its line.
    finding.line = checked.field_lines[finding.field];
    checked.findings.push_back(std::move(finding));
  }
  // At one line the findings of the reading stay ahead of those about the game, because they were
  // there first and the sort is stable.
  std::stable_sort(checked.findings.begin(), checked.findings.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
}

}  // namespace

CheckedFile check_file(std::string_view path, const RecordIds* ids) {
  CheckedFile checked;
  read_checked(path, checked);
  // After a failure the world is filled only in part, and its empty remainder would bring findings
  // about things the file may well hold.
  if (!checked.failure) add_game_findings(checked, ids);
  // Only findings are counted: a failed load stands in checked.failure and adds nothing to errors,
  // so a caller has to look at both.
  for (const Finding& finding : checked.findings) {
    (finding.severity == Severity::error ? checked.errors : checked.warnings) += 1;
  }
  return checked;
}

namespace {

// A field as its source gives it: the record's id and the key,
// `action "win", needs_items`, `room "hall", exits north`, `[game] intro`.
std::string source_field_label(const FieldName& name, const RecordIds& ids) {
  const std::string key(source::key_of(name));
  // Whatever is neither room nor item is taken for an action, so this may be called only after the
  // return below has dealt with the [game] keys.
  const auto id_of = [&]() -> const std::string& {
    return name.record == Record::room   ? ids.rooms[name.number]
           : name.record == Record::item ? ids.items[name.number]
                                         : ids.actions[name.number];
  };
  if (!field_words::has_field_part(name)) return "[" + std::string(source::GAME) + "] " + key;
  std::string label;
  field_words::append_record(label, name);
  if (!id_of().empty()) {
    // The record's number gives way to its id: what follows the first blank is cut and the quoted
    // id put in its place. Without an id the number stays.
    label.erase(label.find(' '));
    label += " " + quoted(id_of());
  }
  label += ", " + key;
  // The exits of a room share a key, so the direction is needed to tell them apart.
  if (name.record == Record::room && name.index != 0)
    label += " " + std::string(direction_word(name.index));
  return label;
}

// The record's own text, which a label shows after its number.
std::string_view record_text(const World& world, const FieldName& name) {
  // The views point into the world, which must outlive them.
  switch (name.record) {
    case Record::room:
      return world.rooms[name.number].name.view();
    case Record::item:
      return world.items[name.number].noun.view();
    case Record::action:
      return world.actions[name.number].command.view();
    case Record::message:
      // Messages are numbered from 1 and the roles from 0; the leading "the " is left out, since
      // this goes in brackets after the number.
      return MESSAGE_ROLES[static_cast<std::size_t>(name.number - 1)].substr(4);
    case Record::status_colour:
      break;
  }
  return {};
}

}  // namespace

long field_line(const CheckedFile& checked, int field) {
  if (field <= 0 || field > GAME_FILE_LINES) return 0;
  const long line = checked.field_lines[static_cast<std::size_t>(field)];
  return line > 0 ? line : field;
}

std::string field_label(const World& world, int field, const RecordIds* ids) {
  // Also covers field 0, the number used by findings about the whole file, and keeps field_name to
  // valid fields.
  if (field <= 0 || field > GAME_FILE_LINES) return "the file";
  const FieldName name = field_name(field);
  // With a source's ids the label needs nothing from the world.
  if (ids != nullptr) return source_field_label(name, *ids);
  std::string label;
  field_words::append_record(label, name);
  const std::string_view text = record_text(world, name);
  if (!text.empty()) label += " (" + std::string(text) + ")";
  if (field_words::has_field_part(name)) {
    label += ", ";
    field_words::append_field(label, name);
  }
  return label;
}

std::string finding_line(std::string_view file, long line, const Finding& finding,
                         std::string_view label) {
  const MessageKind kind =
      finding.severity == Severity::error ? MessageKind::error : MessageKind::warning;
  // Label and finding can both quote the game's own text, so both go through shown_text.
  return message_line({file, line}, kind, shown_text(label) + ": " + shown_text(finding.what));
}

std::string load_failure_line(std::string_view file, const RunTimeError& error) {
  std::string what;
  // The field's name leads the message only when the error carries one.
  if (!error.field.empty()) what = std::string(error.field.view()) + ": ";
  what += error_reason(error) + " (" + std::string(error.line().view()) + ")";
  return message_line({file, error.file_line}, MessageKind::error, what);
}

std::string count_line(std::string_view file, int errors, int warnings) {
  return shown_name(file) + ": " + number_text(errors) + (errors == 1 ? " error, " : " errors, ") +
         number_text(warnings) + (warnings == 1 ? " warning" : " warnings");
}

}  // namespace tamblewick
