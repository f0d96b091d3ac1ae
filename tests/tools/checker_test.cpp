// What check finds in games and files, and how it names and places each finding.
#include "checks/checker.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <thread>

#include "gamefile/loader.hpp"
#include "gamefile/writer.hpp"
#include "support/session.hpp"
#include "world/file_layout.hpp"

namespace tamblewick {
namespace {

// A small game with nothing to report: two rooms both ways, a winnable
// action 40 and every message set.
std::unique_ptr<World> sound_game() {
  auto world = testing::blank_game();
  // Rooms 3 and up are reset to a bare Room, so just rooms 1 and 2 have content. The cases below
  // rely on it: room 7 must count as empty, and room 5 becomes an unreachable room as soon as it
  // gets a name.
  for (int r = 3; r <= ROOM_COUNT; ++r) world->rooms[r] = Room{};
  // Exit slots count from 1: 1 is north, 2 south, 3 east, 5 up and 8 out. North from room 1 and
  // south from room 2 form the way there and back.
  world->rooms[1].exit[1] = 2;
  world->rooms[2].exit[2] = 1;
  world->items[1].article = "a ";
  world->items[1].noun = "lamp";
  world->items[1].location = 2;
  world->items[1].portable_mark = "D";
  // The text has to name the lamp, because the item lies in this room and an unnamed item is a
  // finding. The capital L also shows that letter case does not matter.
  world->rooms[2].description = "An old Lamp stands here.";
  // Action 40 is the winning action. It needs a command, a room and a once mark that begins with
  // N; without the command or the mark the checker reports an error.
  world->actions[40].command = "light lamp";
  world->actions[40].room = 2;
  world->actions[40].once_mark = "N";
  return world;
}

// As an action's room, CARRIED stands for any room, while 0 means that the action can never be
// done. The reference points into the given world, so it must not outlive it. The once mark is
// left as it was.
Action& any_room_action(World& world, int number) {
  world.actions[number].room = CARRIED;
  return world.actions[number];
}

// An action done anywhere that stays repeatable: its once mark is not N.
Action& repeatable_action(World& world, int number, std::string_view command) {
  Action& action = any_room_action(world, number);
  action.command = command;
  // With this mark the action's done flag is never set, so whatever waits for the flag waits
  // forever. Callers that test other marks overwrite it through the returned reference.
  action.once_mark = "Y";
  return action;
}

// Joins the findings into one text, one line each, with "G" in place of a file name. No findings
// give an empty string, so a test can compare with "" and have the unexpected findings printed
// when it fails.
std::string all_of(const std::vector<Finding>& findings, const World& world) {
  std::string all;
  for (const Finding& f : findings)
    all += finding_line("G", f.line, f, field_label(world, f.field)) + "\n";
  return all;
}

// One pitfall: the change is made to a fresh sound game and must lead to a single finding with
// this severity, at this field, whose text contains the given part.
struct GameCase {
  const char* name;
  std::function<void(World&)> change;
  Severity severity;
  int field;
  const char* what;  // a part of the finding's text
};

// The base of the table below: a case there expects exactly one finding, which proves something
// just as long as the unchanged game has none.
TEST(CheckGame, ASoundGameHasNothingToReport) {
  EXPECT_TRUE(check_game(*sound_game()).empty());
}

TEST(CheckGame, ReportsEachPitfallOnceAtItsField) {
  // The 78 letters and a blank fill columns 1 to 79, so "wordy" starts at column 80 and runs on to
  // 84. A row of 80 columns therefore ends after its "w". The final run of letters, columns 86 to
  // 105, fits in the second row.
  const std::string long_text = std::string(78, 'a') + " wordy " + std::string(20, 'b');
  // A change that would cause a second finding must also set what prevents it. That is why some
  // cases fill in a location, a description or a once mark that they do not test themselves.
  const GameCase cases[] = {
      {"exit to no room", [](World& w) { w.rooms[1].exit[3] = 25; }, Severity::error,
       room_field(1, room_line::exit(3)), "the exit east leads to 25, which is no room"},
      {"exit to an empty room", [](World& w) { w.rooms[2].exit[5] = 7; }, Severity::warning,
       room_field(2, room_line::exit(5)), "the exit up leads to room 7, which is empty"},
      {"gate on no action", [](World& w) { w.rooms[1].exit_action[1] = 41; }, Severity::warning,
       room_field(1, room_line::exit_action(1)), "gated by action 41, which does not exist"},
      {"gate state never met",
       [](World& w) {
         // Slot 1 of exit_action and of exit_state belong together: the exit opens when action 3
         // is in state 2. Action 3 is a valid number, so the finding falls on the state and not on
         // the action.
         w.rooms[1].exit_action[1] = 3;
         w.rooms[1].exit_state[1] = 2;
       },
       Severity::warning, room_field(1, room_line::exit_state(1)), "only ever 0 or 1"},
      {"unreachable room", [](World& w) { w.rooms[5].name = "Attic"; }, Severity::warning,
       room_field(5, room_line::NAME), "cannot be reached from room 1"},
      {"name pushes the move count against the score",
       [](World& w) {
         w.rooms[2].name = std::string(36, 'N');
         w.actions[40].points = 50;
         // The copy takes over room 2 and the once mark N, so its points count towards the maximum
         // without a finding about repeats. Points are set afterwards, which gives 50 + 60 = 110.
         // It gets a command of its own to tell it from action 40.
         w.actions[1] = w.actions[40];
         w.actions[1].command = "jump";
         w.actions[1].points = 60;  // a maximum of 110: three digits twice
       },
       Severity::warning, room_field(2, room_line::NAME), "with a score of 110 the status bar"},
      {"description broken inside a word", [&](World& w) { w.rooms[1].description = long_text; },
       Severity::warning, room_field(1, room_line::DESCRIPTION),
       "breaks the word \"wordy\" at column 80"},
      {"message broken inside a word", [&](World& w) { w.messages[2] = long_text; },
       Severity::warning, message_field(2), "\"wordy\""},
      {"item nowhere", [](World& w) { w.items[1].location = 30; }, Severity::warning,
       item_field(1, item_line::LOCATION), "starts at 30, which is no room"},
      {"examine action missing", [](World& w) { w.items[1].examine_action = 50; },
       Severity::warning, item_field(1, item_line::EXAMINE_ACTION),
       "action 50, which does not exist"},
      {"noun inside a noun",
       [](World& w) {
         // The shorter noun gets the finding: "lamp" is contained in "lampshade". Item 2 is placed
         // in room 1 and named in that room's description, so that its own location gives no
         // finding.
         w.items[2].noun = "lampshade";
         w.items[2].location = 1;
         w.rooms[1].description = "A lampshade.";
       },
       Severity::warning, item_field(1, item_line::NOUN), "part of \"lampshade\""},
      {"phrase too long", [](World& w) { any_room_action(w, 1).command = std::string(41, 'z'); },
       Severity::error, action_field(1, action_line::COMMAND), "longer than 40 characters"},
      {"phrase with a trailing blank", [](World& w) { any_room_action(w, 1).command = "jump "; },
       Severity::warning, action_field(1, action_line::COMMAND), "blank at an end"},
      {"phrase with capitals", [](World& w) { any_room_action(w, 1).alt_command = "Jump"; },
       Severity::warning, action_field(1, action_line::ALT_COMMAND), "capitals"},
      {"built-in command", [](World& w) { any_room_action(w, 1).command = "look"; },
       Severity::warning, action_field(1, action_line::COMMAND), "also a built-in command"},
      {"direction", [](World& w) { any_room_action(w, 1).command = "n"; }, Severity::warning,
       action_field(1, action_line::COMMAND), "in place of the move"},
      {"built-in word inside", [](World& w) { any_room_action(w, 1).command = "fix box"; },
       Severity::warning, action_field(1, action_line::COMMAND), "the built-in x command"},
      {"undo of an action never done",
       [](World& w) {
         // The undo command is the point here: the action keeps the once mark of the blank game,
         // does not become done, and so there is nothing to undo.
         any_room_action(w, 1).command = "jump";
         w.actions[1].undo_command = "unjump";
       },
       Severity::warning, action_field(1, action_line::UNDO_COMMAND), "can never be undone"},
      {"action in no room",
       [](World& w) {
         w.actions[1].command = "jump";
         // Room 0 is no room, unlike CARRIED, which any_room_action uses for all rooms.
         w.actions[1].room = 0;
       },
       Severity::error, action_field(1, action_line::ROOM), "can never be done"},
      {"pair on no item",
       [](World& w) {
         // Placements are pairs: the odd slot holds the item and the even slot the place it goes
         // to. The finding is put at the slot with the wrong value, here the item.
         w.actions[40].place_effect[1] = 33;
         w.actions[40].place_effect[2] = 1;
       },
       Severity::warning, action_field(40, action_line::place_effect(1)),
       "a placement names item 33"},
      {"a carried item moved by an action",
       [](World& w) {
         // The first pair of needs demands that the lamp is carried, and the second pair of
         // effects, slots 3 and 4, tries to move it to place 0. The finding is expected at slot 3,
         // the item of the pair that has no effect.
         w.actions[40].place_need[1] = 1;
         w.actions[40].place_need[2] = CARRIED;
         w.actions[40].place_effect[3] = 1;
         w.actions[40].place_effect[4] = 0;
       },
       Severity::warning, action_field(40, action_line::place_effect(3)),
       "moves the lamp, which the player carries to do this: it stays in the inventory"},
      {"trigger on no action", [](World& w) { w.actions[40].state_effect[1] = 45; },
       Severity::warning, action_field(40, action_line::state_effect(1)),
       "the trigger names action 45"},
      {"destination no room", [](World& w) { w.actions[40].destination = 22; }, Severity::warning,
       action_field(40, action_line::DESTINATION), "which is no room: the player stays"},
      {"unwinnable", [](World& w) { w.actions[40].once_mark = "Y"; }, Severity::error,
       action_field(40, action_line::ONCE_MARK), "can never be won"},
      {"no winning action", [](World& w) { w.actions[40] = Action{}; }, Severity::error,
       action_field(40, action_line::COMMAND), "has no command"},
      {"a triggered placement into the player's hands",
       [](World& w) {
         // The four slots of a trigger are an action, the state it must have, an item and the
         // place the item goes to. Here slot 4 holds the value at fault, so the finding is placed
         // there and not at slot 1.
         w.actions[40].state_effect[1] = 40;
         w.actions[40].state_effect[2] = 0;
         w.actions[40].state_effect[3] = 1;
         w.actions[40].state_effect[4] = CARRIED;
       },
       Severity::warning, action_field(40, action_line::state_effect(4)),
       "a triggered placement puts the lamp in the player's hands: it is carried only after"},
      {"an exit waits for an action never done",
       [](World& w) {
         // The finding belongs to the action's once mark, not to the exit that waits for it, since
         // the mark is the cause. The exit is named in the text.
         repeatable_action(w, 3, "open door");
         w.rooms[2].exit_action[2] = 3;
         w.rooms[2].exit_state[2] = 1;
       },
       Severity::warning, action_field(3, action_line::ONCE_MARK),
       "the action is never done (its once mark \"Y\" does not begin with N), yet the exit "
       "south of room 2 (Room 2) waits for it"},
      {"an action needs one never done",
       [](World& w) {
         // An empty mark counts like any other that does not begin with N, and the text quotes it
         // as "". The need sits in the second pair, slots 3 and 4, to show that later pairs are
         // looked at too.
         repeatable_action(w, 3, "open door").once_mark = "";
         w.actions[40].state_need[3] = 3;
         w.actions[40].state_need[4] = 1;
       },
       Severity::warning, action_field(3, action_line::ONCE_MARK),
       "(its once mark \"\" does not begin with N), yet action 40 (light lamp) needs it done"},
      {"a trigger reads one never done",
       [](World& w) {
         repeatable_action(w, 3, "open door");
         // The trigger asks for action 3 in state 1, that is done, which cannot come about. Both
         // the winning action's own effect and its wording in the finding are covered.
         w.actions[40].state_effect[1] = 3;
         w.actions[40].state_effect[2] = 1;
       },
       Severity::warning, action_field(3, action_line::ONCE_MARK),
       "yet the trigger of action 40 (light lamp) reads it"},
      {"points again at each repeat", [](World& w) { repeatable_action(w, 3, "sing").points = 5; },
       Severity::warning, action_field(3, action_line::ONCE_MARK),
       "so its 5 points are added again each time it is repeated"},
      {"colour out of range", [](World& w) { w.status_colour = 9; }, Severity::warning,
       STATUS_COLOUR_LINE, "shown as colour 1"},
      {"empty message", [](World& w) { w.messages[5] = ""; }, Severity::warning, message_field(5),
       "the message is empty"},
      {"a thing no description names",
       [](World& w) { w.rooms[2].description = "A damp room; the lampshade is torn."; },
       Severity::warning, item_field(1, item_line::LOCATION),
       "the lamp lies in Room 2, but nothing the player reads there names it; it is seen only by "
       "typing look"},
      {"a fixed thing no description names",
       [](World& w) {
         // A room name that starts with "The" is worked into the sentence as "the Clock Room",
         // without a doubled article.
         w.rooms[2].name = "The Clock Room";
         w.rooms[2].description = "Gears.";
         // The mark decides the end of the sentence: an item marked D is still seen by typing
         // look, whereas one marked F is not listed there either.
         w.items[1].portable_mark = "F";
       },
       Severity::warning, item_field(1, item_line::LOCATION),
       "the lamp lies in the Clock Room, but nothing the player reads there names it; look does "
       "not list it either"},
      {"a thing an action puts where nothing names it",
       [](World& w) {
         // "Then" and "when" both contain the letters "hen", but the noun has to stand as a word
         // of its own, so the response does not count as naming it.
         w.items[2].noun = "hen";
         Action& call = repeatable_action(w, 1, "call");
         call.response = "Then, when you call, something stirs.";
         // The finding goes to the placement of the action that brings the hen into room 1, not to
         // the item's location, because the action is what puts it there.
         call.place_effect[1] = 2;
         call.place_effect[2] = 1;
       },
       Severity::warning, action_field(1, action_line::place_effect(1)),
       "the hen lies in Room 1, but nothing the player reads there names it"},
  };
  for (const GameCase& c : cases) {
    // A new world for each case keeps one change from leaking into the next.
    auto world = sound_game();
    c.change(*world);
    const std::vector<Finding> findings = check_game(*world);
    // The count must be asserted before findings[0] is read, as the vector may be empty. A failure
    // here ends the whole test, so later cases do not run; the message lists all findings of the
    // failing case.
    ASSERT_EQ(findings.size(), 1u) << c.name << ":\n" << all_of(findings, *world);
    EXPECT_EQ(findings[0].severity, c.severity) << c.name;
    EXPECT_EQ(findings[0].field, c.field)
        << c.name << ": " << field_label(*world, findings[0].field);
    EXPECT_NE(findings[0].what.find(c.what), std::string::npos)
        << c.name << ": " << findings[0].what;
  }
}

// A thing is named by its noun as a word of its own, in any letter case
// or plural, in the room's description or in the response of the action
// that puts it there; one carried or nowhere needs no naming.
TEST(CheckGame, AThingNamedWhereThePlayerReadsItIsNoPitfall) {
  // Four ways to have no finding: a plural in capitals, a plain mention, an item that lies in no
  // room, and a mention in the response of the action that places the item.
  const std::function<void(World&)> named[] = {
      [](World& w) { w.rooms[2].description = "LAMPS everywhere."; },
      [](World& w) { w.rooms[2].description = "A lamp."; },
      [](World& w) {
        w.rooms[2].description = "";
        w.items[1].location = 0;
      },
      [](World& w) {
        w.rooms[2].description = "";
        // A carried item is described by two fields that have to agree: its location is CARRIED
        // and its carried flag is set.
        w.items[1].location = CARRIED;
        w.items[1].carried = true;
      },
      [](World& w) {
        w.items[2].noun = "hen";
        Action& call = repeatable_action(w, 1, "call");
        // Room 2's description does not mention the hen. The response alone is enough, as the
        // player reads it at the moment the hen arrives.
        call.response = "A hen flaps down.";
        call.place_effect[1] = 2;
        call.place_effect[2] = 2;
      },
  };
  for (const auto& change : named) {
    auto world = sound_game();
    change(*world);
    const std::vector<Finding> findings = check_game(*world);
    EXPECT_TRUE(findings.empty()) << all_of(findings, *world);
  }
}

// A once mark of "n" counts as N, and a repeatable action whose done flag
// nothing reads and that scores nothing is as meant.
TEST(CheckGame, RepeatableActionsThatNothingWaitsForAreNoPitfall) {
  const std::function<void(World&)> changes[] = {
      [](World& w) {
        // The mark "never" begins with a small n and so counts as N. Points and a need on the
        // action are added on purpose: with the mark Y both would be reported, as the table above
        // shows.
        repeatable_action(w, 3, "open door").once_mark = "never";
        w.actions[3].points = 5;
        w.actions[40].state_need[1] = 3;
        w.actions[40].state_need[2] = 1;
      },
      [](World& w) { repeatable_action(w, 3, "sing").points = -2; },
  };
  for (const auto& change : changes) {
    auto world = sound_game();
    change(*world);
    EXPECT_EQ(all_of(check_game(*world), *world), "");
  }
}

// Everything that waits for a never-done action is named, in one finding.
TEST(CheckGame, NamesEveryoneWhoWaitsForAnActionNeverDone) {
  // Three different kinds of reader wait for action 3: an exit, another action and an item's
  // examine text. Gating the one way to room 2 does not bring an extra finding about that room
  // being unreachable.
  auto world = sound_game();
  repeatable_action(*world, 3, "open door");
  world->rooms[1].exit_action[1] = 3;
  world->rooms[1].exit_state[1] = 1;
  world->actions[40].state_need[1] = 3;
  world->actions[40].state_need[2] = 1;
  world->items[1].examine_action = 3;
  const std::vector<Finding> findings = check_game(*world);
  ASSERT_EQ(findings.size(), 1u) << all_of(findings, *world);
  // The whole sentence is compared, which fixes the order of the readers (exit, action, item) and
  // how they are joined: a comma, then "and" before the last.
  EXPECT_EQ(findings[0].what,
            "the action is never done (its once mark \"Y\" does not begin with N), yet the exit "
            "north of room 1 (Room 1) waits for it, action 40 (light lamp) needs it done and the "
            "examine text of the lamp changes with it");
  // Compiled from a source, records go by the source's ids.
  RecordIds ids;
  // Records with an id are quoted by it, and the once mark is described as the source writes it,
  // once = true. The lamp has no id here and keeps its noun.
  ids.rooms[1] = "start";
  ids.actions[3] = "open_door";
  ids.actions[40] = "light";
  const std::vector<Finding> in_source = check_game(*world, &ids);
  ASSERT_EQ(in_source.size(), 1u);
  EXPECT_EQ(in_source[0].what,
            "the action is never done (it is not once = true), yet the exit north of room "
            "\"start\" waits for it, action \"light\" needs it done and the examine text of the "
            "lamp changes with it");
  // The id of action 3 shows up in the label, while the finding's text just says "the action". The
  // field has its source name too: "once" in place of "once mark".
  EXPECT_EQ(field_label(*world, in_source[0].field, &ids), "action \"open_door\", once");
}

// The record's own text follows its number in brackets. Action 3 has no command, so its label
// leaves the brackets out instead of showing empty ones.
TEST(FieldLabel, NamesTheRecordAndTheField) {
  auto world = sound_game();
  EXPECT_EQ(field_label(*world, room_field(1, room_line::exit_action(8))),
            "room 1 (Room 1), exit action out");
  EXPECT_EQ(field_label(*world, item_field(1, item_line::PORTABLE_MARK)),
            "item 1 (lamp), portable mark");
  EXPECT_EQ(field_label(*world, action_field(40, action_line::place_need(8))),
            "action 40 (light lamp), place need 8");
  EXPECT_EQ(field_label(*world, action_field(3, action_line::DESTINATION)),
            "action 3, destination");
  EXPECT_EQ(field_label(*world, message_field(3)), "message 3 (answer when nothing can be taken)");
  EXPECT_EQ(field_label(*world, STATUS_COLOUR_LINE), "status colour");
  RecordIds ids;
  // With ids given, the field names change for all records, but a record without an id, like
  // action 3, still goes by its number. The eight place need slots share one name, needs_items, so
  // the slot number is dropped.
  ids.rooms[1] = "start";
  EXPECT_EQ(field_label(*world, room_field(1, room_line::exit_action(8)), &ids),
            "room \"start\", exits out");
  EXPECT_EQ(field_label(*world, action_field(3, action_line::place_need(8)), &ids),
            "action 3, needs_items");
  EXPECT_EQ(field_label(*world, message_field(3), &ids), "[game] cannot_take");
}

// The sound game's file with the line at `line` (1-based) replaced.
std::string sound_file_with(int line, std::string text) {
  // The vector counts from 0 and file lines from 1. The line must exist, as the index is not
  // checked. Text with line ends of its own adds lines and moves all later fields down.
  std::vector<std::string> lines = game_file_lines(*sound_game());
  lines[line - 1] = std::move(text);
  return game_file_text(lines);
}

// A line of 0 means that the finding's line is not compared. The label is compared as a prefix, so
// an empty one accepts any label.
struct FileCase {
  const char* name;
  std::string content;
  long line;
  Severity severity;
  const char* label;  // the start of the field's label
  std::string what;   // a part of the finding's text
};

// Everything the loader does without a word, found at its line.
TEST(CheckFile, ReportsWhatTheLoaderDoesSilently) {
  // A field's number is also its line in a regular file, so these values serve both to replace a
  // line and to say where the finding is expected.
  const int points = action_field(40, action_line::POINTS);
  const int exit = room_field(1, room_line::exit(2));
  // The extra line end leaves an empty line where the number used to be, and the number moves to
  // exit + 1. The finding is expected at that line, where the number was read.
  const std::string blank_line_in_front = sound_file_with(exit, "\r\n0");
  const std::string lone_lf = sound_file_with(3, "0\n");
  const FileCase cases[] = {
      {"three-digit points", sound_file_with(points, "300"), points, Severity::warning,
       "action 40 (light lamp), points",
       "\"300\" is longer than the two characters read: the "
       "runner reads \"30\", so 30"},
      {"negative two-digit points", sound_file_with(points, "-10"), points, Severity::warning,
       "action 40", "reads \"-1\", so -1"},
      {"a word as a short number", sound_file_with(points, "5x"), points, Severity::warning,
       "action 40", "\"5x\" is not a number: the runner reads 0"},
      {"a number past 16 bits", sound_file_with(exit, "99999"), exit, Severity::warning,
       "room 1 (Room 1), exit south", "99999 does not fit in 16 bits: the runner uses -31073"},
      {"more after the number", sound_file_with(exit, "1 2"), exit, Severity::warning, "room 1",
       "only the first number of the line counts: \"2\" after it is ignored"},
      {"a token past 32 characters", sound_file_with(exit, std::string(32, '0') + "7"), exit,
       Severity::warning, "room 1", "the number has 33 characters: only the first 32"},
      {"a long room name", sound_file_with(1, std::string(60, 'n')), 1, Severity::warning,
       "room 1 (nnnn",
       "the line has 60 characters and the field holds 40: the runner keeps \"" +
           std::string(40, 'n') + "\""},
      {"a long message", sound_file_with(message_field(1), std::string(400, 'm')), message_field(1),
       Severity::warning, "message 1", "has 400 characters and the field holds 255"},
      {"an escape in a name", sound_file_with(1, "Hall\x1b[2J"), 1, Severity::warning, "room 1",
       "holds control character 27 at column 5"},
      {"a lone line feed", lone_lf, 3, Severity::warning, "room 1 (Room 1), exit north",
       "a line feed without a carriage return"},
      {"a blank line before a number", blank_line_in_front, exit + 1, Severity::warning,
       "room 1 (Room 1), exit south", "1 line end(s) before the number are skipped"},
      {"lines after the last field", game_file_text(*sound_game()) + "more\r\n",
       GAME_FILE_LINES + 1, Severity::warning, "the file", "goes on after its last field"},
      {"a file that ends early", game_file_text(*sound_game()).substr(0, 700), 0, Severity::warning,
       "", "of the 2346 a game has"},
      {"character 26", sound_file_with(2, "Desc\x1aription"), 2, Severity::warning,
       "room 1 (Room 1), exit north", "character 26 ends the data here"},
      {"a malformed number stops the load", sound_file_with(exit, "3.5"), exit, Severity::error,
       "room 1 (Room 1), exit south", "\"3.5\" is not a number: the runner stops loading here"},
  };
  testing::TempDir dir;
  for (const FileCase& c : cases) {
    // The same file name is used again for each case, so the earlier content is overwritten.
    const auto path = dir.write("F.QAV", c.content).string();
    const CheckedFile checked = check_file(path);
    // A damaged file may give several findings, unlike a changed game above. The loop picks those
    // whose text matches and checks each of them; at least one must match.
    bool found = false;
    for (const Finding& f : checked.findings) {
      // The label is built from the game as loaded, so it shows the shortened or damaged texts,
      // such as a room name of n's.
      const std::string label = field_label(*checked.world, f.field);
      if (f.what.find(c.what) == std::string::npos) continue;
      found = true;
      if (c.line != 0) {
        EXPECT_EQ(f.line, c.line) << c.name;
      }
      EXPECT_EQ(f.severity, c.severity) << c.name;
      EXPECT_EQ(label.substr(0, std::string_view(c.label).size()), c.label) << c.name;
    }
    EXPECT_TRUE(found) << c.name << ":\n" << all_of(checked.findings, *checked.world);
  }
}

TEST(CheckFile, ASoundFileHasNothingToReportAndEachFieldItsLine) {
  testing::TempDir dir;
  const CheckedFile checked =
      check_file(dir.write("F.QAV", game_file_text(*sound_game())).string());
  EXPECT_EQ(all_of(checked.findings, *checked.world), "");
  EXPECT_FALSE(checked.failure);
  // The list of lines is indexed by field number from 1. In a file without extra line ends, field
  // and line are the same number.
  for (int field = 1; field <= GAME_FILE_LINES; ++field)
    ASSERT_EQ(checked.field_lines[field], field);
}

// One field, one name: the loader's error and the checker's finding say
// the same words, the checker adding the record's own text.
TEST(FieldNames, TheLoaderAndTheCheckerNameAFieldAlike) {
  // The checker's name has the record's text in brackets if that text was read before the load
  // stopped. Room 20 is empty and shows none, so both names are equal there.
  struct NameCase {
    int field;
    const char* loader;
    const char* checker;
  };
  const NameCase cases[] = {
      {room_field(1, room_line::exit(3)), "room 1, exit east", "room 1 (Room 1), exit east"},
      {room_field(2, room_line::exit_action(1)), "room 2, exit action north",
       "room 2 (Room 2), exit action north"},
      {room_field(20, room_line::exit_state(8)), "room 20, exit state out",
       "room 20, exit state out"},
      {STATUS_COLOUR_LINE, "status colour", "status colour"},
  };
  testing::TempDir dir;
  for (const NameCase& c : cases) {
    // All these fields are full numbers, where "3x" stops the load. In a two-character number such
    // as points, a bad value is read as 0 instead.
    const std::string path = dir.write("F.QAV", sound_file_with(c.field, "3x")).string();
    auto world = std::make_unique<World>();
    try {
      load_game(path, *world);
      // Reached just when load_game returns without throwing, which would mean that the bad number
      // was accepted.
      ADD_FAILURE() << c.loader << ": loaded";
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.field.view(), c.loader);
    }
    const CheckedFile checked = check_file(path);
    ASSERT_FALSE(checked.findings.empty()) << c.loader;
    // The stop is the last finding, since no field after it is read.
    EXPECT_EQ(field_label(*checked.world, checked.findings.back().field), c.checker);
  }
}

TEST(FieldLine, IsWhereTheFieldWasReadOrElseItsUsualLine) {
  testing::TempDir dir;
  const int exit = room_field(1, room_line::exit(2));
  // Two empty lines in front of the number: it is read two lines further down, and so are all
  // fields after it, while earlier fields keep their lines.
  const std::string shifted = sound_file_with(exit, "\r\n\r\n0");
  CheckedFile checked = check_file(dir.write("F.QAV", shifted).string());
  EXPECT_EQ(field_line(checked, exit - 1), exit - 1);
  EXPECT_EQ(field_line(checked, exit), exit + 2);
  EXPECT_EQ(field_line(checked, action_field(40, action_line::COMMAND)),
            action_field(40, action_line::COMMAND) + 2);
  // A load stopped by a malformed number reads no later field.
  checked = check_file(dir.write("F.QAV", sound_file_with(exit, "x")).string());
  ASSERT_TRUE(checked.failure);
  EXPECT_EQ(field_line(checked, action_field(3, action_line::COMMAND)),
            action_field(3, action_line::COMMAND));
}

// Lines end at a CR, so with line feeds alone the text is taken as a single line. The error about
// this has to come first, ahead of whatever else is found.
TEST(CheckFile, AFileOfLineFeedsAloneIsOneLine) {
  testing::TempDir dir;
  const CheckedFile checked = check_file(dir.write("F.QAV", "Hall\nA hall.\n0\n").string());
  ASSERT_FALSE(checked.findings.empty());
  EXPECT_EQ(checked.findings[0].severity, Severity::error);
  EXPECT_NE(checked.findings[0].what.find("no CR line ends"), std::string::npos);
}

TEST(FindingLine, ShowsGameTextsThroughTheCodePageAndNoControlCode) {
  // The text mixes control codes with a letter above 127. Through the code page, 27 becomes a left
  // arrow, 7 a bullet, 127 a house and 130 an e with an acute accent.
  const Finding finding{Severity::error, 1, 7, "holds \"\x1b]0;title\x07\x7f\x82\""};
  // The file name is no game text: its escape character is written out as \x1B, while the one in
  // the label is shown as an arrow.
  const std::string line = finding_line("A\x1b.QAV", 7, finding, "room 1 (\x1b[2J)");
  EXPECT_EQ(line,
            "A\\x1B.QAV:7: error: room 1 (\u2190[2J): holds \"\u2190]0;title\u2022\u2302\u00e9\"");
}

// The program's side: the exit code, the lines it prints, and reading the
// file once from places that cannot be read twice.
TEST(CheckCommand, ExitCodesAndOutput) {
  testing::TempDir dir;
  auto world = sound_game();
  const auto sound = dir.write("SOUND.QAV", game_file_text(*world)).string();
  world->actions[40].once_mark = "";
  const auto broken = dir.write("BROKEN.QAV", game_file_text(*world)).string();
  // The mark is put back before the colour is changed, so that the third file has just a warning.
  // One world is altered step by step, which makes the order of these lines matter.
  world->actions[40].once_mark = "N";
  world->status_colour = 9;
  const auto warned = dir.write("WARNED.QAV", game_file_text(*world)).string();
  const auto stopped = dir.write("STOPPED.QAV", sound_file_with(5, "five")).string();

  // The exit code is 0 without errors, even if there are warnings, and 1 with an error or, under
  // --strict, a warning. A stopped load gives the run-time error's number, 106, and a file that
  // cannot be opened or is not given gives 2. An empty `out` means that the output is not
  // compared.
  struct {
    std::vector<std::string> arguments;
    int exit_code;
    std::string out;
  } cases[] = {
      {{"check", sound}, 0, sound + ": 0 errors, 0 warnings\n"},
      {{"--check", sound}, 0, sound + ": 0 errors, 0 warnings\n"},
      {{"check", broken},
       1,
       broken +
           ":2307: error: action 40 (light lamp), once mark: the once mark \"\" does not "
           "begin with N: the winning action never becomes done, so the game can never be "
           "won\n" +
           broken + ": 1 error, 0 warnings\n"},
      {{"check", warned}, 0, ""},
      {{"check", "--strict", warned}, 1, ""},
      {{"check", stopped},
       106,
       stopped +
           ":5: error: room 1 (Room 1), exit east: \"five\" is not a number: the runner "
           "stops loading here with run-time error 106\n" +
           stopped + ": 1 error, 0 warnings\n"},
      {{"check", dir.path / "NONE.QAV"}, 2, ""},
      {{"check"}, 2, ""},
  };
  for (const auto& c : cases) {
    const auto result = testing::run_program(c.arguments, "");
    EXPECT_EQ(result.exit_code, c.exit_code) << c.arguments.back() << result.err;
    if (!c.out.empty()) {
      EXPECT_EQ(result.out, c.out);
    }
  }
  EXPECT_NE(
      testing::run_program({"check", dir.path / "NONE.QAV"}, "").err.find("Runtime error 002"),
      std::string::npos);

  // Game texts reach the terminal through the code page, never as controls.
  const auto hostile = dir.write("HOSTILE.QAV", sound_file_with(1, "\x1b]0;title\x07\x1b[2J\x9b"));
  const auto shown = testing::run_program({"check", hostile}, "");
  EXPECT_NE(shown.out.find("room 1 (\u2190]0;title\u2022\u2190[2J\u00a2)"), std::string::npos)
      << shown.out;
  // The cast is needed because the bytes of a UTF-8 character are above 127 and would be negative
  // where char is signed, failing the comparison.
  for (char c : shown.out) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 32) << int(c);
}

TEST(CheckCommand, ReadsThePipeTheLetterCaseMatchAndTheNamedPipeOnce) {
  testing::TempDir dir;
  // The name is 5 characters longer than its field, so all three ways of reading must report 45
  // characters and show the first 40 in the label.
  const std::string content = sound_file_with(1, std::string(45, 'n'));
  dir.write("lower.qav", content);
  const std::string expected =
      ":1: warning: room 1 (" + std::string(40, 'n') + "), name: the line has 45 characters";

  auto result = testing::run_program({"check", "/dev/stdin"}, content);
  EXPECT_NE(result.out.find("/dev/stdin" + expected), std::string::npos) << result.out;

  // The file on disk is lower.qav, yet the output names the path as it was typed.
  const std::string upper = (dir.path / "LOWER.QAV").string();
  result = testing::run_program({"check", upper}, "");
  EXPECT_NE(result.out.find(upper + expected), std::string::npos) << result.out;

  const std::string fifo = (dir.path / "FIFO.QAV").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a named pipe for writing waits until a reader opens it, and run_program does not
  // return before the program ends. The writer therefore needs a thread of its own, started first.
  // The content passes through the pipe once, so the checker has to keep what it read.
  std::thread writer([&] {
    std::FILE* f = std::fopen(fifo.c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
  });
  result = testing::run_program({"check", fifo}, "");
  writer.join();
  EXPECT_NE(result.out.find(fifo + expected), std::string::npos) << result.out;
  // The sound file has no warnings and just its first line was changed, so both come from the long
  // name: one for its length and one more that follows from it.
  EXPECT_NE(result.out.find(": 0 errors, 2 warnings\n"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace tamblewick
