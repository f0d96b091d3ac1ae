#include "tools/checker.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "gamefile/writer.hpp"
#include "support/session.hpp"

namespace tamblewick {
namespace {

// A small game with nothing to report: two rooms both ways, a winnable
// action 40 and every message set.
std::unique_ptr<World> sound_game() {
  auto world = testing::blank_game();
  for (int r = 3; r <= ROOM_COUNT; ++r) world->rooms[r] = Room{};
  world->rooms[1].exit[1] = 2;
  world->rooms[2].exit[2] = 1;
  world->items[1].article = "a ";
  world->items[1].noun = "lamp";
  world->items[1].location = 2;
  world->items[1].portable_mark = "D";
  world->actions[40].command = "light lamp";
  world->actions[40].room = 2;
  world->actions[40].once_mark = "N";
  return world;
}

Action& any_room_action(World& world, int number) {
  world.actions[number].room = CARRIED;
  return world.actions[number];
}

struct CheckCase {
  const char* name;
  std::function<void(World&)> change;
  Severity severity;
  const char* where;
  const char* what;  // a part of the finding's text
};

TEST(CheckGame, ASoundGameHasNothingToReport) {
  FileShape shape{GAME_FILE_LINES, 0, 0};
  EXPECT_TRUE(check_game(*sound_game(), shape).empty());
}

TEST(CheckGame, ReportsEachPitfallOnce) {
  const CheckCase cases[] = {
      {"exit to no room", [](World& w) { w.rooms[1].exit[3] = 25; }, Severity::error,
       "room 1 (Room 1)", "the exit east leads to 25, which is no room"},
      {"gate on no action", [](World& w) { w.rooms[1].exit_action[1] = 41; }, Severity::warning,
       "room 1 (Room 1)", "gated by action 41, which does not exist"},
      {"gate state never met",
       [](World& w) {
         w.rooms[1].exit_action[1] = 3;
         w.rooms[1].exit_state[1] = 2;
       },
       Severity::warning, "room 1 (Room 1)", "only ever 0 or 1"},
      {"unreachable room", [](World& w) { w.rooms[5].name = "Attic"; }, Severity::warning,
       "room 5 (Attic)", "cannot be reached from room 1"},
      {"item nowhere", [](World& w) { w.items[1].location = 30; }, Severity::warning,
       "item 1 (lamp)", "starts at 30, which is no room"},
      {"examine action missing", [](World& w) { w.items[1].examine_action = 50; },
       Severity::warning, "item 1 (lamp)", "action 50, which does not exist"},
      {"noun inside a noun",
       [](World& w) {
         w.items[2].noun = "lampshade";
         w.items[2].location = 1;
       },
       Severity::warning, "item 1 (lamp)", "part of \"lampshade\""},
      {"phrase too long", [](World& w) { any_room_action(w, 1).command = std::string(41, 'z'); },
       Severity::error, "action 1", "longer than 40 characters"},
      {"phrase with a trailing blank", [](World& w) { any_room_action(w, 1).command = "jump "; },
       Severity::warning, "action 1 (jump )", "blank at an end"},
      {"phrase with capitals", [](World& w) { any_room_action(w, 1).alt_command = "Jump"; },
       Severity::warning, "action 1", "capitals"},
      {"built-in command", [](World& w) { any_room_action(w, 1).command = "look"; },
       Severity::warning, "action 1 (look)", "also a built-in command"},
      {"built-in word inside", [](World& w) { any_room_action(w, 1).command = "fix box"; },
       Severity::warning, "action 1 (fix box)", "the built-in x command"},
      {"action in no room",
       [](World& w) {
         w.actions[1].command = "jump";
         w.actions[1].room = 0;
       },
       Severity::error, "action 1 (jump)", "can never be done"},
      {"pair on no item",
       [](World& w) {
         w.actions[40].place_effect[1] = 33;
         w.actions[40].place_effect[2] = 1;
       },
       Severity::warning, "action 40 (light lamp)", "a placement names item 33"},
      {"trigger on no action", [](World& w) { w.actions[40].state_effect[1] = 45; },
       Severity::warning, "action 40 (light lamp)", "the trigger names action 45"},
      {"destination no room", [](World& w) { w.actions[40].destination = 22; }, Severity::warning,
       "action 40 (light lamp)", "which is no room: the player stays"},
      {"unwinnable", [](World& w) { w.actions[40].once_mark = "Y"; }, Severity::error,
       "action 40 (light lamp)", "can never be won"},
      {"no winning action", [](World& w) { w.actions[40] = Action{}; }, Severity::error,
       "action 40", "has no command"},
      {"colour out of range", [](World& w) { w.status_colour = 9; }, Severity::warning,
       "the status colour", "shown as colour 1"},
      {"empty message", [](World& w) { w.messages[5] = ""; }, Severity::warning, "message 5",
       "no command matched is empty"},
  };
  const FileShape shape{GAME_FILE_LINES, 0, 0};
  for (const CheckCase& c : cases) {
    auto world = sound_game();
    c.change(*world);
    const std::vector<Finding> findings = check_game(*world, shape);
    std::string all;
    for (const Finding& finding : findings) all += finding.where + ": " + finding.what + "\n";
    ASSERT_EQ(findings.size(), 1u) << c.name << ":\n" << all;
    EXPECT_EQ(findings[0].severity, c.severity) << c.name;
    EXPECT_EQ(findings[0].where.substr(0, std::string_view(c.where).size()), c.where) << c.name;
    EXPECT_NE(findings[0].what.find(c.what), std::string::npos)
        << c.name << ": " << findings[0].what;
  }
}

TEST(MeasureFile, FindsLineEndsCtrlZAndLoneLineFeeds) {
  testing::TempDir dir;
  const struct {
    const char* name;
    std::string content;
    FileShape shape;
  } cases[] = {
      {"crlf", "a\r\nb\r\n", {2, 0, 0}},
      {"cr alone and an unended last line", "a\rb\rc", {3, 0, 0}},
      {"lf alone", "a\nb\nc\n", {1, 1, 0}},
      {"lone lf on line 2", "a\r\nb\nc\r\n", {2, 2, 0}},
      {"ctrl z", "a\r\nb\x1a\r\nc\r\n", {2, 0, 2}},
  };
  for (const auto& c : cases) {
    const FileShape shape = measure_file(dir.write("F.QAV", c.content).string());
    EXPECT_EQ(shape.lines, c.shape.lines) << c.name;
    EXPECT_EQ(shape.lone_lf_line, c.shape.lone_lf_line) << c.name;
    EXPECT_EQ(shape.ctrl_z_line, c.shape.ctrl_z_line) << c.name;
  }
}

TEST(CheckGame, TellsWhatTheFileShapeDoesToTheGame) {
  const auto world = sound_game();
  const auto only = [&](FileShape shape) {
    const auto findings = check_game(*world, shape);
    return findings.empty() ? std::string() : findings[0].what;
  };
  EXPECT_NE(only({1, 1, 0}).find("no CR line ends"), std::string::npos);
  EXPECT_NE(only({700, 0, 0}).find("has 700 lines"), std::string::npos);
  EXPECT_NE(only({GAME_FILE_LINES, 0, 12}).find("line 12 ends the data"), std::string::npos);
  EXPECT_NE(only({GAME_FILE_LINES, 30, 0}).find("line 30 holds a line feed"), std::string::npos);
}

TEST(CheckOption, ExitsWithOneOnErrorsAndReportsEveryFinding) {
  testing::TempDir dir;
  auto world = sound_game();
  const auto sound = dir.write("SOUND.QAV", game_file_text(*world));
  world->actions[40].once_mark = "";
  const auto broken = dir.write("BROKEN.QAV", game_file_text(*world));

  auto result = testing::run_program({"--check", sound.string()}, "");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, sound.string() + ": 0 errors, 0 warnings\n");

  result = testing::run_program({"--check", broken.string()}, "");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.out.find(broken.string() + ": error: action 40 (light lamp): its once-mark"),
            std::string::npos);
  EXPECT_NE(result.out.find(": 1 error, 0 warnings\n"), std::string::npos);

  result = testing::run_program({"--check", (dir.path / "NONE.QAV").string()}, "");
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.err.find("Runtime error 002"), std::string::npos);

  result = testing::run_program({"--check"}, "");
  EXPECT_EQ(result.exit_code, 2);
}

}  // namespace
}  // namespace tamblewick
