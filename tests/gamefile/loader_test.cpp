#include "gamefile/loader.hpp"

#include <gtest/gtest.h>

#include "gamefile/writer.hpp"
#include "support/session.hpp"
#include "world/file_layout.hpp"

namespace tamblewick {
namespace {

using testing::blank_game;
using testing::scripted_console;
using testing::TempDir;

struct Loaded {
  std::unique_ptr<World> world = std::make_unique<World>();
  Stop stop;
  bool stopped = false;
};

Loaded load_text(std::string_view content, std::string_view name = "GAME.QAV",
                 std::string_view open_as = "GAME.QAV") {
  TempDir dir;
  dir.write(name, content);
  auto sc = scripted_console();
  Loaded loaded;
  try {
    load_game((dir.path / open_as).string(), *loaded.world);
  } catch (const RunTimeError& error) {
    loaded.stop = Stop{error.number, error.line()};
    loaded.stopped = true;
  }
  return loaded;
}

std::vector<std::string> sample_lines() {
  auto world = blank_game();
  world->rooms[2].exit[3] = 7;
  world->items[3].noun = "lamp";
  world->items[3].article = "a ";
  world->items[3].carried = 1;
  world->actions[40].command = "win ";
  world->actions[40].points = 5;
  world->status_colour = 3;
  return game_file_lines(*world);
}

TEST(LoadGame, ReadsEveryFieldOfAWellFormedFile) {
  std::vector<std::string> lines = sample_lines();
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(GAME_FILE_LINES));
  lines.push_back("lines after the last are never read: not a number");
  Loaded loaded = load_text(game_file_text(lines));
  ASSERT_FALSE(loaded.stopped);
  const World& world = *loaded.world;
  EXPECT_EQ(world.rooms[20].name, "Room 20");
  EXPECT_EQ(world.rooms[2].exit[3], 7);
  EXPECT_EQ(world.items[3].article, "a ");
  EXPECT_EQ(world.items[3].noun, "lamp");
  EXPECT_EQ(world.items[3].carried, 1);  // location 21 on file
  EXPECT_EQ(world.items[3].location, 0);
  EXPECT_EQ(world.actions[40].command, "win ");  // a trailing blank stays
  EXPECT_EQ(world.actions[40].points, 5);
  EXPECT_EQ(world.messages[5], "Message 5.");
  EXPECT_EQ(world.status_colour, 3);
}

TEST(LoadGame, BlankLinesCountOnlyWhereTextsAndShortNumbersStand) {
  std::vector<std::string> lines = sample_lines();
  lines.insert(lines.begin() + room_field(2, 5) - 1, "");  // before an exit: skipped
  Loaded loaded = load_text(game_file_text(lines));
  EXPECT_EQ(loaded.world->rooms[2].exit[3], 7);
  EXPECT_EQ(loaded.world->status_colour, 3);

  lines = sample_lines();
  lines[item_field(3, 3) - 1] = "";  // a short number line: the field is 0
  lines[item_field(3, 2) - 1] = "";  // a text line: empty
  loaded = load_text(game_file_text(lines));
  EXPECT_EQ(loaded.world->items[3].noun, "");
  EXPECT_EQ(loaded.world->items[3].carried, 0);
  EXPECT_EQ(loaded.world->status_colour, 3);
}

TEST(LoadGame, ArticlesGetOneBlankWithinTheirCapacity) {
  std::vector<std::string> lines = sample_lines();
  lines[item_field(1, 1) - 1] = "a";
  lines[item_field(2, 1) - 1] = std::string(25, 'b');
  lines[item_field(4, 1) - 1] = "";
  Loaded loaded = load_text(game_file_text(lines));
  EXPECT_EQ(loaded.world->items[1].article, "a ");
  EXPECT_EQ(loaded.world->items[2].article, std::string(20, 'b'));
  EXPECT_EQ(loaded.world->items[4].article, " ");
}

TEST(LoadGame, AFileThatEndsEarlyLeavesTheRestEmpty) {
  std::vector<std::string> lines = sample_lines();
  lines.resize(660);  // rooms and items only
  Loaded loaded = load_text(game_file_text(lines));
  ASSERT_FALSE(loaded.stopped);
  EXPECT_EQ(loaded.world->items[3].noun, "lamp");
  EXPECT_EQ(loaded.world->actions[40].command, "");
  EXPECT_EQ(loaded.world->actions[40].points, 0);
  EXPECT_EQ(loaded.world->messages[1], "");
  EXPECT_EQ(loaded.world->status_colour, 0);
}

TEST(LoadGame, CtrlZInADescriptionEndsTheData) {
  std::vector<std::string> lines = sample_lines();
  lines[room_field(1, 2) - 1] = "Half\x1a of it";
  Loaded loaded = load_text(game_file_text(lines));
  ASSERT_FALSE(loaded.stopped);
  EXPECT_EQ(loaded.world->rooms[1].description, "Half");
  EXPECT_EQ(loaded.world->rooms[2].name, "");
  EXPECT_EQ(loaded.world->rooms[2].exit[3], 0);
  EXPECT_EQ(loaded.world->status_colour, 0);
}

TEST(LoadGame, AFileWithLfLineEndsIsOneLine) {
  std::string text;
  for (const std::string& line : sample_lines()) text += line + "\n";
  Loaded loaded = load_text(text);
  ASSERT_FALSE(loaded.stopped);
  EXPECT_EQ(loaded.world->rooms[1].name, text.substr(0, 40));
  EXPECT_EQ(loaded.world->rooms[1].description, "");
  EXPECT_EQ(loaded.world->rooms[1].exit[1], 0);
  EXPECT_EQ(loaded.world->messages[5], "");
}

TEST(LoadGame, PlaceNeedAloneCutsATrailingBlank) {
  std::vector<std::string> lines = sample_lines();
  lines[action_field(1, 4) - 1] = "7 ";   // room
  lines[action_field(1, 12) - 1] = "7 ";  // place_need 1
  lines[action_field(1, 13) - 1] = "7 ";  // state_effect 1
  Loaded loaded = load_text(game_file_text(lines));
  EXPECT_EQ(loaded.world->actions[1].room, 0);
  EXPECT_EQ(loaded.world->actions[1].place_need[1], 7);
  EXPECT_EQ(loaded.world->actions[1].state_effect[1], 0);
}

TEST(LoadGame, StopsOnAMalformedIntegerLine) {
  std::vector<std::string> lines = sample_lines();
  lines[STATUS_COLOUR_LINE - 1] = "blue";
  Loaded loaded = load_text(game_file_text(lines));
  ASSERT_TRUE(loaded.stopped);
  EXPECT_EQ(loaded.stop.exit_code, 106);
}

TEST(LoadGame, AMissingFileStopsWithError2) {
  Loaded loaded = load_text("", "OTHER.QAV");
  ASSERT_TRUE(loaded.stopped);
  EXPECT_EQ(loaded.stop.exit_code, 2);
  EXPECT_EQ(loaded.stop.error_line, "Runtime error 002 at 0002:0010.");
}

TEST(LoadGame, FindsTheOneFileWhoseNameDiffersOnlyInCase) {
  Loaded loaded = load_text(game_file_text(sample_lines()), "Demo.qav", "DEMO.QAV");
  ASSERT_FALSE(loaded.stopped);
  EXPECT_EQ(loaded.world->status_colour, 3);
}

TEST(LoadGame, ADirectoryStopsWithTheSystemsErrorNumber) {
  TempDir dir;
  auto world = std::make_unique<World>();
  try {
    load_game(dir.path.string(), *world);
    FAIL() << "a directory was loaded";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number, EISDIR);
  }
}

TEST(LoadGame, LeavesThePlayStateAlone) {
  auto world = std::make_unique<World>();
  world->current_room = 5;
  world->moves = 9;
  TempDir dir;
  load_game(dir.write("G.QAV", game_file_text(sample_lines())).string(), *world);
  EXPECT_EQ(world->current_room, 5);
  EXPECT_EQ(world->moves, 9);
}

}  // namespace
}  // namespace tamblewick
