// Movement: exits, direction words and letters, gates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/movement.hpp"
#include "support/session.hpp"

namespace tamblewick {
namespace {

using testing::answers;
using testing::blank_game;
using testing::play;
using testing::SessionResult;

// Room 1: north to 2 (open), south to 4 while action 2 is not done, east to
// 3 once action 1 is done, up back into room 1, in to a room number that
// does not exist, out to 5 behind a gate that names no action. Room 2 has no
// exits. Action 1 "unbar" opens the east gate, action 2 "lock" (undone by
// "unlock") closes the south one.
std::unique_ptr<World> crossroads() {
  auto game = blank_game();
  DirectionTable& exit = game->rooms[1].exit;
  exit[1] = 2;
  exit[2] = 4;
  game->rooms[1].exit_action[2] = 2;
  game->rooms[1].exit_state[2] = 0;
  exit[3] = 3;
  game->rooms[1].exit_action[3] = 1;
  game->rooms[1].exit_state[3] = 1;
  exit[5] = 1;
  exit[7] = 25;
  exit[8] = 5;
  game->rooms[1].exit_action[8] = 41;
  game->rooms[1].exit_state[8] = 0;
  game->actions[1].command = "unbar";
  game->actions[1].room = 1;
  game->actions[1].response = "Unbarred.";
  game->actions[1].once_mark = "N";
  game->actions[2].command = "lock";
  game->actions[2].undo_command = "unlock";
  game->actions[2].room = 1;
  game->actions[2].response = "Locked.";
  game->actions[2].once_mark = "n";
  for (int room = 2; room <= 5; ++room) game->rooms[room].exit[4] = 1;
  game->rooms[2].exit[4] = 0;
  return game;
}

constexpr const char* ONLY_FROM_ROOM_1 =
    "You cannot move in that direction.  Only north, south, east, up, in, out, ok?\n";

struct MoveCase {
  const char* keys;
  std::vector<std::string> answers;
  Number room_after;
};

TEST(Movement, AnswersEveryKindOfExit) {
  const std::vector<MoveCase> cases = {
      {"n\n", {"You move north.\nDescription 2.\n"}, 2},
      {"north\n", {"You move north.\nDescription 2.\n"}, 2},
      {"u\n", {"You move up.\nDescription 1.\n"}, 1},
      {"e\n", {"You cannot move there ... yet!\n"}, 1},
      {"unbar\ne\n", {"Unbarred.\n", "You move east.\nDescription 3.\n"}, 3},
      {"o\n", {"You cannot move there ... yet!\n"}, 1},
      {"w\n", {ONLY_FROM_ROOM_1}, 1},
      {"in\n", {ONLY_FROM_ROOM_1}, 1},
      {"n\ns\n",
       {"You move north.\nDescription 2.\n", "You cannot move in that direction.  Only ok?\n"},
       2},
      {"s\nw\n", {"You move south.\nDescription 4.\n", "You move west.\nDescription 1.\n"}, 1},
      {"lock\ns\nunlock\ns\n",
       {"Locked.\n", "You cannot move there ... yet!\n", "You unlock.\n",
        "You move south.\nDescription 4.\n"},
       4},
      {"N\nNorth\n", {"Message 5.\n", "Message 5.\n"}, 1},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.keys);
    const SessionResult result = play(*crossroads(), c.keys);
    EXPECT_EQ(answers(result), c.answers);
    EXPECT_EQ(result.world->current_room, c.room_after);
    EXPECT_EQ(result.world->score, 0);
  }
}

TEST(Movement, ARefusalThatWrapsStillListsEveryDirectionInOrder) {
  auto game = blank_game();
  for (int direction = 1; direction <= DIRECTION_COUNT; ++direction) {
    game->rooms[2].exit[direction] = static_cast<Number>(direction == 1 ? 0 : 30000);
  }
  game->rooms[1].exit[1] = 2;
  const SessionResult result = play(*game, "n\nn\n");
  const std::string refusal =
      "You cannot move in that direction.  Only south, east, west, up, down, in, out, ok?";
  // The console breaks the 82 characters at the screen edge.
  EXPECT_EQ(answers(result)[1], refusal.substr(0, 80) + "\n" + refusal.substr(80) + "\n");
  EXPECT_EQ(result.world->current_room, 2);
}

// The game's actions hear the command as typed, before a direction word
// becomes its letter, and any answer from them stops the move.
TEST(Movement, ActionsAnswerDirectionsBeforeMovementDoes) {
  struct Case {
    const char* phrase;
    Number action_room;
    const char* keys;
    const char* answer;
    Number room_after;
  };
  const std::vector<Case> cases = {
      {"north", 1, "north\n", "Pushed.\n", 1},
      {"n", 1, "n\n", "Pushed.\n", 1},
      {"n", 1, "north\n", "You move north.\nDescription 2.\n", 2},
      {"n", 3, "n\n", "You cannot do that here!\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.phrase) + " / " + c.keys);
    auto game = crossroads();
    game->actions[5].command = c.phrase;
    game->actions[5].room = c.action_room;
    game->actions[5].response = "Pushed.";
    const SessionResult result = play(*game, c.keys);
    EXPECT_EQ(answers(result), std::vector<std::string>{c.answer});
    EXPECT_EQ(result.world->current_room, c.room_after);
  }
}

TEST(Movement, DirectionNameWritesOnlyTheEightWords) {
  auto sc = testing::scripted_console();
  for (Number direction : {Number{0}, Number{1}, Number{8}, Number{9}, Number{-1}}) {
    direction_name(sc->console, direction);
    put_text(sc->console, "|");
  }
  EXPECT_EQ(sc->row(1), "|north|out|||");
}

}  // namespace
}  // namespace tamblewick
