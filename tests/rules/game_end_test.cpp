// The end of a won game.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "gamefile/writer.hpp"
#include "support/session.hpp"

namespace tamblewick {
namespace {

using testing::blank_game;
using testing::play;
using testing::SessionResult;

// Action 1 answers "win" anywhere and can be repeated; action 40 answers
// it in room 1, scores 5 and takes the player to room 3.
std::unique_ptr<World> winnable(const char* once_mark = "N") {
  auto game = blank_game();
  game->status_colour = 1;
  game->actions[1].command = "win";
  game->actions[1].room = CARRIED;
  game->actions[1].response = "First.";
  Action& last = game->actions[ACTION_COUNT];
  last.command = "win";
  last.room = 1;
  last.response = "You won.";
  last.once_mark = once_mark;
  last.points = 5;
  last.destination = 3;
  return game;
}

std::vector<std::string> rows_of(const SessionResult& result) {
  std::vector<std::string> rows;
  for (int row = 1; row <= SCREEN_ROWS; ++row) rows.push_back(result.console->row(row));
  return rows;
}

TEST(GameEnd, WinningShowsTheEndingAndTheFinalStatusAndStopsAfterOneKey) {
  for (const char* key : {"Z", "\n", "\x1b"}) {
    SCOPED_TRACE("key " + std::to_string(int{key[0]}));
    const SessionResult result = play(*winnable(), std::string("hello\nwin\n") + key + "win\n");
    EXPECT_EQ(result.stop.exit_code, 0);
    EXPECT_TRUE(result.stop.error_line.empty());
    const std::vector<std::string> rows = rows_of(result);
    const std::vector<std::string> expected_tail = {
        ">> win", "",           "First.", "You won.",         "Description 3.",
        "",       "Message 2.", "",       "Press any key...",
    };
    const auto prompt = std::find(rows.begin(), rows.end(), ">> win");
    ASSERT_NE(prompt, rows.end());
    EXPECT_EQ(std::vector<std::string>(prompt, prompt + expected_tail.size()), expected_tail);
    EXPECT_TRUE(std::all_of(prompt + expected_tail.size(), rows.end(),
                            [](const std::string& row) { return row.empty(); }));
    // The bar counts the winning command and its points, in the new room.
    EXPECT_EQ(rows[0],
              " Room 3                       Score: 5 out of 5             No. of moves: 2");
    EXPECT_EQ(result.console->cell(1, 1).background, 1);
    // The introduction is still there: the screen is not cleared.
    EXPECT_EQ(rows[2], "Message 1.");
    const Screen& screen = result.console->console.screen;
    EXPECT_EQ(screen.row, SCREEN_ROWS);
    EXPECT_EQ(screen.column, 1);
    EXPECT_EQ(result.world->moves, 2);
  }
}

TEST(GameEnd, AWinningDirectionWordIsNotAlsoAMove) {
  auto game = winnable();
  game->actions[ACTION_COUNT].command = "north";
  game->actions[ACTION_COUNT].destination = 0;
  game->rooms[1].exit[1] = 2;
  const SessionResult result = play(*game, "north\nZ");
  EXPECT_EQ(result.stop.exit_code, 0);
  EXPECT_EQ(result.world->current_room, 1);
  const std::string screen = result.screen();
  EXPECT_NE(screen.find("You won.\n\nMessage 2.\n\nPress any key..."), std::string::npos);
  EXPECT_EQ(screen.find("You move"), std::string::npos);
  EXPECT_EQ(screen.find("Message 5."), std::string::npos);
}

TEST(GameEnd, ALastActionWithoutTheOnceMarkNeverWins) {
  auto game = winnable("Y");
  game->actions[ACTION_COUNT].room = CARRIED;
  const SessionResult result = play(*game, "win\nwin\n");
  EXPECT_NE(result.stop.exit_code, 0);  // the keys ran out at the next prompt
  EXPECT_EQ(result.world->score, 10);
  EXPECT_EQ(result.screen().find("Message 2."), std::string::npos);
}

TEST(GameEnd, TheBuiltProgramWinsHeadlessWithExitCodeZero) {
  testing::TempDir dir;
  const auto game = dir.write("WIN.QAV", game_file_text(*winnable()));
  const testing::ProgramResult result =
      testing::run_program({"--screen", game.string()}, "hello\nwin\nZ");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "");
  std::vector<std::string> lines;
  std::istringstream out(result.out);
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(SCREEN_ROWS));
  EXPECT_EQ(lines[0],
            " Room 3                       Score: 5 out of 5             No. of moves: 2");
  EXPECT_EQ(lines[2], "Message 1.");
  EXPECT_NE(result.out.find(">> win\n\nFirst.\nYou won.\nDescription 3.\n\nMessage 2.\n\n"
                            "Press any key...\n"),
            std::string::npos);
}

}  // namespace
}  // namespace tamblewick
