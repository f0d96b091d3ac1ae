// The status bar's layout for rooms, scores and moves.
#include "rules/status_bar.hpp"

#include <gtest/gtest.h>

#include "support/session.hpp"

namespace tamblewick {
namespace {

struct StatusCase {
  const char* name;
  std::string room_name;
  Number score, max_score, moves;
  std::string expected;
};

TEST(StatusLine, PadsEachFieldToItsColumnAndCutsAt80) {
  const std::string name27(27, 'r');
  const std::string name40(40, 'R');
  const StatusCase cases[] = {
      {"ordinary", "Hall", 0, 15, 0,
       " Hall" + std::string(23, ' ') + "  Score: 0 out of 15" + std::string(12, ' ') +
           "No. of moves: 0" + std::string(5, ' ')},
      {"name_of_27_fills_the_room_field", name27, 1, 2, 3,
       " " + name27 + "  Score: 1 out of 2" + std::string(13, ' ') + "No. of moves: 3" +
           std::string(5, ' ')},
      {"name_of_40_pushes_the_score", name40, 1, 2, 3,
       " " + name40 + "  Score: 1 out of 2" + "No. of moves: 3" + std::string(5, ' ')},
      {"empty_name", "", -5, 0, 32767,
       std::string(28, ' ') + "  Score: -5 out of 0" + std::string(12, ' ') +
           "No. of moves: 32767" + std::string(1, ' ')},
      {"moves_cut_at_80", name40, 10, 100, 1234,
       " " + name40 + "  Score: 10 out of 100" + "No. of moves: 123"},
  };
  for (const StatusCase& c : cases) {
    auto world = testing::blank_game();
    world->current_room = 3;
    world->rooms[3].name = c.room_name;
    world->score = c.score;
    world->max_score = c.max_score;
    world->moves = c.moves;
    const Text<80> line = status_line(*world);
    EXPECT_EQ(line.size(), 80u) << c.name;
    EXPECT_EQ(line.view(), c.expected) << c.name;
  }
}

TEST(DrawStatusBar, UsesTheGamesColourBrightAndLeavesThePlayAreaAsWindow) {
  for (const auto& [colour, background] : {std::pair{3, 3}, {9, 1}, {-1, 7}, {0, 0}}) {
    auto sc = testing::scripted_console();
    auto world = testing::blank_game();
    world->status_colour = static_cast<Number>(colour);
    draw_status_bar(sc->console, *world);
    for (int column = 1; column <= 80; ++column) {
      EXPECT_EQ(sc->cell(column, 1).background, background);
      EXPECT_TRUE(sc->cell(column, 1).bright);
    }
    EXPECT_EQ(sc->console.screen.window, PLAY_AREA);
    EXPECT_EQ(sc->console.screen.row, 2);
    EXPECT_EQ(sc->console.screen.column, 1);
    EXPECT_EQ(sc->row(2), "");  // nothing scrolled
  }
}

TEST(PromptForCommand, ScrollsThePlayAreaWhenTheCursorIsOnItsLastRow) {
  auto sc = testing::scripted_console("look\r");
  auto world = testing::blank_game();
  Console& console = sc->console;
  draw_status_bar(console, *world);
  for (int i = 1; i <= 23; ++i) {
    put_text(console, "line " + std::to_string(i));
    end_line(console);
  }
  put_text(console, "last");  // on screen row 25
  prompt_for_command(console, *world);
  EXPECT_EQ(world->command_line, "look");
  EXPECT_EQ(sc->row(1).substr(0, 7), " Room 1");
  // "last" scrolled up one row; the prompt took screen row 25 and then the
  // two line ends scrolled twice more.
  EXPECT_EQ(sc->row(22), "last");
  EXPECT_EQ(sc->row(23), ">> look");
  EXPECT_EQ(sc->row(24), "");
  EXPECT_EQ(sc->cell(1, 23), (Cell{'>', BLACK, true}));
  EXPECT_FALSE(console.screen.bright);
}

TEST(PromptForCommand, KeepsTheFirst40CharactersOfTheCommand) {
  auto sc = testing::scripted_console(std::string(50, 'c') + "\r");
  auto world = testing::blank_game();
  prompt_for_command(sc->console, *world);
  EXPECT_EQ(world->command_line, std::string(40, 'c'));
}

TEST(DrawFinalStatus, ParksTheCursorOnTheLastScreenRow) {
  auto sc = testing::scripted_console();
  auto world = testing::blank_game();
  draw_final_status(sc->console, *world);
  EXPECT_EQ(sc->console.screen.row, 25);
  EXPECT_EQ(sc->console.screen.column, 1);
}

}  // namespace
}  // namespace tamblewick
