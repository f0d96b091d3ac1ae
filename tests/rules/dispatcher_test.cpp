// The built-in commands and the quit question.
#include "rules/dispatcher.hpp"

#include <gtest/gtest.h>

#include "support/case_names.hpp"

#include <string>
#include <vector>

#include "command_fixtures.hpp"

namespace tamblewick {
namespace {

using testing::answer_to;
using testing::blank_game;
using testing::HELP;
using testing::play;
using testing::put_item;
using testing::Rows;

// One room with a lamp, a key whose noun holds "x ", and in the last slot a
// seal whose noun holds "x " too, so that take's rewrite for everything
// mode reaches examine.
std::unique_ptr<World> porch() {
  auto world = blank_game();
  put_item(*world, 1, "a", "lamp", 1).examine_text = "Lit.";
  put_item(*world, 2, "a", "box key", 1).examine_text = "Shaped like a box.";
  put_item(*world, 20, "a", "wax seal", 1).examine_text = "Red wax.";
  return world;
}

const Rows NOT_UNDERSTOOD = {"Message 5."};

struct Case {
  std::string command;
  Rows answer;
};
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.command;
}

class BuiltinCommand : public ::testing::TestWithParam<Case> {};

TEST_P(BuiltinCommand, IsRecognisedOnlyAsTyped) {
  const Case& c = GetParam();
  const auto session = play(*porch(), c.command + "\n");
  EXPECT_EQ(answer_to(session, c.command), c.answer);
  EXPECT_EQ(session.world->command_line, c.command) << "the driver's command stays as typed";
}

INSTANTIATE_TEST_SUITE_P(
    Words, BuiltinCommand,
    ::testing::Values(
        Case{"look", {"Description 1.", "Also here is:  A lamp, a box key, and a wax seal"}},
        Case{"l", {"Description 1.", "Also here is:  A lamp, a box key, and a wax seal"}},
        Case{"i", {"You have:-", "Absolutly nothing."}},
        Case{"inventory", {"You have:-", "Absolutly nothing."}}, Case{"help", HELP},
        Case{"Look", NOT_UNDERSTOOD}, Case{"LOOK", NOT_UNDERSTOOD}, Case{"look ", NOT_UNDERSTOOD},
        Case{" l", NOT_UNDERSTOOD}, Case{"inventory ", NOT_UNDERSTOOD},
        Case{"Help", NOT_UNDERSTOOD}, Case{"quit ", NOT_UNDERSTOOD}, Case{"Q", NOT_UNDERSTOOD},
        // The words that may stand anywhere end in a blank.
        Case{"get", NOT_UNDERSTOOD}, Case{"take", NOT_UNDERSTOOD}, Case{"drop", NOT_UNDERSTOOD},
        Case{"x", NOT_UNDERSTOOD}, Case{"examine", NOT_UNDERSTOOD},
        Case{"GET LAMP", NOT_UNDERSTOOD}, Case{"forget the lamp", {"You take a lamp"}},
        Case{"examine lamp", {"Lit."}},
        // Take, then examine on the same command; examine then finds the
        // command answered and adds no fallback.
        Case{"get box key", {"You take a box key", "Shaped like a box."}},
        Case{"get box ", {"Message 3."}},
        Case{"get lamp drop lamp", {"You take a lamp", "You drop a lamp."}},
        // Everything mode leaves "get wax seal" for the tests after take.
        Case{"get all",
             {"You take a lamp", "You take a box key", "You take a wax seal", "Red wax."}},
        // So does drop's: "drop wax seal" names the seal for examine.
        Case{"drop all", {"You have no objects to drop!", "Red wax."}}),
    testing::case_name<Case>);

TEST(BuiltinCommand, InIsNoInventory) {
  const auto session = play(*porch(), "in\n");
  for (const std::string& row : answer_to(session, "in")) EXPECT_NE(row, "You have:-");
}

// --- Quit ----------------------------------------------------------------

struct QuitCase {
  const char* name;
  std::string keys;
  int exit_code;
  Rows answer;  // to the quit command
};
void PrintTo(const QuitCase& c, std::ostream* out) {
  *out << c.name;
}

class QuitDialogue : public ::testing::TestWithParam<QuitCase> {};

TEST_P(QuitDialogue, AsksUntilYOrN) {
  const QuitCase& c = GetParam();
  const auto session = play(*porch(), c.keys);
  EXPECT_EQ(session.stop.exit_code, c.exit_code);
  const std::string command = c.keys.substr(0, c.keys.find('\n'));
  EXPECT_EQ(answer_to(session, command), c.answer);
  if (c.exit_code == ERROR_READ_PAST_END) {
    EXPECT_EQ(session.stop.error_line, "Runtime error 100 at 0003:0010.");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, QuitDialogue,
    ::testing::Values(
        // Nothing after the farewell: the keys left over are never read.
        QuitCase{"Yes",
                 "q\ny\nlook\n",
                 0,
                 {"Are you sure you want to quit?", "Quit [Y/N] >> y", "Seef Iik Air."}},
        QuitCase{"AskedAgainUntilAnswered",
                 "quit\nY\nyes\n y\n\ny\n",
                 0,
                 {"Are you sure you want to quit?", "Quit [Y/N] >> Y", "Quit [Y/N] >> yes",
                  "Quit [Y/N] >>  y", "Quit [Y/N] >>", "Quit [Y/N] >> y", "Seef Iik Air."}},
        // "n" goes on with the game, with nothing more said.
        QuitCase{"No",
                 "q\nN\nn\n",
                 100,
                 {"Are you sure you want to quit?", "Quit [Y/N] >> N", "Quit [Y/N] >> n"}},
        // The keyboard ending mid-question stops the run.
        QuitCase{"KeysRunOut",
                 "q\nyes\n",
                 100,
                 {"Are you sure you want to quit?", "Quit [Y/N] >> yes", "Quit [Y/N] >>"}}),
    testing::case_name<QuitCase>);

TEST(QuitDialogue, GameGoesOnAfterNo) {
  const auto session = play(*porch(), "q\nn\ni\n");
  EXPECT_EQ(answer_to(session, "i"), (Rows{"You have:-", "Absolutly nothing."}));
  EXPECT_EQ(session.world->moves, 2);
}

}  // namespace
}  // namespace tamblewick
