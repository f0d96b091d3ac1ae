// Loading whole game files: every field from its line, and what the loader sets itself.
#include "gamefile/loader.hpp"

#include <gtest/gtest.h>

#include "gamefile/writer.hpp"
#include "support/session.hpp"
#include "world/file_layout.hpp"

namespace tamblewick {
namespace {

using testing::blank_game;
using testing::TempDir;

struct Loaded {
  std::unique_ptr<World> world = std::make_unique<World>();
  Stop stop;
  bool stopped = false;
};

// Malformed files of every kind, and their outcomes, are in the table of
// bad_input_test.cpp; these are the well-formed ones.
Loaded load_text(std::string_view content) {
  TempDir dir;
  const auto path = dir.write("GAME.QAV", content);
  Loaded loaded;
  try {
    load_game(path.string(), *loaded.world);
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
  ASSERT_EQ(lines.size(), 2346u);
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
