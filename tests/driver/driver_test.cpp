// The driver: the banner, the load, the introduction and turns in order.
#include "driver/driver.hpp"

#include "rules/status_bar.hpp"

#include <gtest/gtest.h>

#include "gamefile/writer.hpp"
#include "support/session.hpp"

namespace tamblewick {
namespace {

using testing::blank_game;
using testing::play;
using testing::scripted_console;

TEST(AskGameFileName, ShowsTheBannerWithTheCursorOnTheFirstUnderscore) {
  auto sc = scripted_console();
  // Taken while the program waits for a key, because the screen is cleared before
  // ask_game_file_name returns.
  struct Seen {
    std::string row5;
    int column = 0, row = 0;
  } seen;
  // Enter comes back at once, so the name stays empty and the banner's underscores are not typed
  // over.
  sc->console.keyboard = Keyboard{[](void* context, const Console& console) -> Key {
                                    auto& s = *static_cast<Seen*>(context);
                                    s.column = console.screen.column;
                                    s.row = console.screen.row;
                                    return KEY_ENTER;
                                  },
                                  &seen};
  put_text(sc->console, "left over from before");
  ask_game_file_name(sc->console);
  // "Enter filename to run: " is 23 characters long, so the first underscore stands in column 24.
  EXPECT_EQ(seen.column, 24);
  EXPECT_EQ(seen.row, 5);
  // The first row sent is the text left over from before; the banner's five rows follow it.
  const std::vector<std::string> banner(sc->rows.begin() + 1, sc->rows.end());
  ASSERT_EQ(banner.size(), 5u);
  EXPECT_EQ(banner[0], "Tamblewick Runner      by the Tamblewick developers");
  EXPECT_EQ(banner[1], "Free software: plays .QAV text adventures, 80 x 25 in colour.");
  EXPECT_EQ(banner[2], "Version 2.00");
  EXPECT_EQ(banner[3], "");
  EXPECT_EQ(banner[4], "Enter filename to run: ________.QAV");
  EXPECT_EQ(sc->row(1), "");  // cleared again for the game
}

TEST(AskGameFileName, AppendsTheExtensionWithinCapacity80) {
  const std::pair<std::string, std::string> cases[] = {
      {"demo", "demo.QAV"},
      {"DEMO.QAV", "DEMO.QAV.QAV"},
      {"", ".QAV"},
      {"a long name with blanks", "a long name with blanks.QAV"},
      {std::string(77, 'n'), std::string(77, 'n') + ".QA"},
      {std::string(90, 'n'), std::string(80, 'n')},
  };
  // The extension is added even when one was typed, and the result is cut at 80: 77 letters and
  // ".QAV" would make 81, so the V is lost, while 90 letters leave no room for any of it.
  for (const auto& [typed, name] : cases) {
    auto sc = scripted_console(typed + "\r");
    EXPECT_EQ(ask_game_file_name(sc->console).view(), name);
  }
}

TEST(MaxScore, SumsThePositivePointsOnly) {
  auto world = blank_game();
  world->actions[1].points = 10;
  world->actions[2].points = 5;
  world->actions[3].points = -5;
  world->actions[4].points = 0;
  // Counting the -5 as well would give 10.
  EXPECT_EQ(max_score_of(*world), 15);
}

TEST(PlayTurn, TheMoveCountStopsAtItsLimit) {
  auto sc = scripted_console("wait\rwait\r");
  auto world = blank_game();
  // The first turn reaches 32767, the largest signed 16-bit number; the second must leave it
  // there.
  world->moves = 32766;
  play_turn(sc->console, *world);
  play_turn(sc->console, *world);
  EXPECT_EQ(world->moves, 32767);
}

TEST(NormaliseDirection, TurnsWholeLowerCaseWordsIntoLetters) {
  const std::pair<const char*, const char*> cases[] = {
      {"north", "n"},     {"south", "s"},       {"east", "e"}, {"west", "w"},
      {"up", "u"},        {"down", "d"},        {"in", "i"},   {"out", "o"},
      {"North", "North"}, {"north ", "north "}, {"n", "n"},    {"go north", "go north"},
      {"", ""},
  };
  // Only a command that equals a direction word exactly is changed: a capital, a trailing blank or
  // a second word leaves it as typed.
  for (const auto& [typed, result] : cases) {
    Text<40> command(typed);
    normalise_direction(command);
    EXPECT_EQ(command.view(), result) << typed;
  }
}

TEST(RunGame, IntroductionStartsOnTheThirdRowAndThePromptFollowsAfterAGap) {
  auto world = blank_game();
  world->messages[1] = "Welcome.";
  world->rooms[1].description = "A small room.";
  world->status_colour = 2;
  // With no keys to read, the run stops at the first prompt, and the screen shows the
  // introduction, the room and that prompt.
  auto result = play(*world, "");
  EXPECT_EQ(result.stop.exit_code, ERROR_READ_PAST_END);
  EXPECT_EQ(result.console->row(1).substr(0, 8), " Room 1 ");
  EXPECT_EQ(result.console->row(2), "");
  EXPECT_EQ(result.console->row(3), "Welcome.");
  EXPECT_EQ(result.console->row(4), "");
  EXPECT_EQ(result.console->row(5), "A small room.");
  EXPECT_EQ(result.console->row(6), "");
  EXPECT_EQ(result.console->row(7), ">>");
  EXPECT_EQ(result.console->cell(1, 7), (Cell{'>', BLACK, true}));
  // Status colour 2 is green and fills the bar to its last column.
  EXPECT_EQ(result.console->cell(80, 1), (Cell{' ', GREEN, true}));
  // The prompt left the cursor inside row 7, so the error line starts on the row below.
  EXPECT_EQ(result.console->row(8), "Runtime error 100 at 0003:0010.");
}

// The first prompt measures its row on the whole screen, as the
// introduction left it: texts are too short to reach the bottom from a
// cleared screen, so the screen is filled here first.
TEST(FirstPrompt, AtTheBottomOfTheWholeScreen) {
  for (const int last_row : {24, 25}) {
    auto sc = scripted_console("\r");
    auto world = blank_game();
    // Each line end moves down one row, so the description is written on last_row and nothing has
    // scrolled yet.
    for (int row = 1; row < last_row; ++row) {
      put_text(sc->console, "row " + std::to_string(row));
      end_line(sc->console);
    }
    put_text(sc->console, "description");
    prompt_for_command(sc->console, *world);
    // The prompt lands on screen row 25, directly below the description; the
    // two line ends after the command then scroll the play area twice.
    EXPECT_EQ(sc->row(22), "description") << last_row;
    EXPECT_EQ(sc->row(23), ">>") << last_row;
    // With last_row 24, row 2 showed "row 2" before the two scrolls of the play area and shows
    // "row 4" after them. With 25, the scroll of the whole screen had already put "row 3" there,
    // so it ends as "row 5".
    EXPECT_EQ(sc->row(1).substr(0, 7), " Room 1");
    // Only at row 25 did the whole screen, row 1 included, scroll first.
    EXPECT_EQ(sc->row(2), last_row == 25 ? "row 5" : "row 4") << last_row;
  }
}

TEST(RunGame, EveryCommandCountsAsAMoveAndUnansweredOnesGetMessage5) {
  auto world = blank_game();
  world->messages[5] = "Pardon?";
  // Five commands: look, an empty one, North, north and n. The capital keeps North from being
  // taken as a direction, so it gets message 5 while north does not.
  auto result = play(*world, "look\r\rNorth\rnorth\rn\r");
  const std::string stream = result.stream();
  EXPECT_NE(stream.find("No. of moves: 0"), std::string::npos);
  EXPECT_NE(stream.find(">> look\n\nDescription 1.\n"), std::string::npos);  // answered by look
  EXPECT_NE(stream.find(">>\n\nPardon?\n"), std::string::npos);              // an empty command
  EXPECT_NE(stream.find(">> North\n\nPardon?\n"), std::string::npos);
  EXPECT_EQ(stream.find(">> north\n\nPardon?"), std::string::npos);  // a direction never is
  EXPECT_EQ(stream.find(">> n\n\nPardon?"), std::string::npos);
  // The empty command and the unanswered one count too.
  EXPECT_EQ(result.world->moves, 5);
  EXPECT_NE(result.console->row(1).find("No. of moves: 5"), std::string::npos);
}

TEST(RunGame, AMissingGameStopsWithError2OnAClearedScreen) {
  auto sc = scripted_console("nosuchgame\r");
  auto world = std::make_unique<World>();
  // run_game returns the Stop as its result, whereas load_game throws it.
  const Stop stop = run_game(sc->console, *world);
  EXPECT_EQ(stop.exit_code, 2);
  EXPECT_EQ(sc->row(1), "Runtime error 002 at 0002:0010.");
  // Nothing of the banner or of the typed name may be left.
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(sc->row(row), "");
}

}  // namespace
}  // namespace tamblewick
