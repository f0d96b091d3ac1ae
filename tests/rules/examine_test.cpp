// Examine: which text an item shows, and when.
#include "rules/examine.hpp"

#include <gtest/gtest.h>

#include "support/case_names.hpp"

#include <string>
#include <vector>

#include "command_fixtures.hpp"

namespace tamblewick {
namespace {

using testing::blank_game;
using testing::give_to_player;
using testing::put_item;
using testing::Rows;
using testing::scripted_console;

constexpr int POLISHED = 7;  // the action that changes the brass key's text

std::unique_ptr<World> workshop() {
  auto world = blank_game();
  put_item(*world, 1, "a", "key", 1).examine_text = "A small key.";
  Item& brass = put_item(*world, 2, "a", "brass key", 1);
  brass.examine_text = "Tarnished.";
  brass.examine_text_done = "Polished.";
  brass.examine_action = POLISHED;
  put_item(*world, 3, "a", "keyboard", 2).examine_text = "Clicky.";
  put_item(*world, 4, "the", "statue", 1, "F").examine_text = "Stone.";
  put_item(*world, 5, "the", "well", 2, "F").examine_text = "Deep.";
  Item& lamp = put_item(*world, 6, "a", "lamp", 3);
  lamp.examine_text = "Lit.";
  give_to_player(lamp);
  // Action numbers a faulty game file may hold: they name no action.
  for (int number : {8, 9}) {
    Item& item = put_item(*world, number, "a", number == 8 ? "coin" : "bell", 1);
    item.examine_text = "Plain.";
    item.examine_text_done = "Wrong!";
    item.examine_action = static_cast<Number>(number == 8 ? 41 : -1);
  }
  put_item(*world, 10, "a", "rope", 5);  // its examine text is empty
  world->actions[POLISHED].room = 1;
  return world;
}

struct Case {
  const char* name;
  Number room;
  std::string command;
  Rows printed;
  bool polished = false;
  Number handled_before = 0;
};
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class ExamineItem : public ::testing::TestWithParam<Case> {};

TEST_P(ExamineItem, AnswersEveryNamedItem) {
  const Case& c = GetParam();
  auto world = workshop();
  world->current_room = c.room;
  world->handled = c.handled_before;
  world->actions[POLISHED].done = c.polished ? 1 : 0;
  // Every action is done: the faulty numbers must not reach one.
  if (c.polished) {
    for (Action& action : world->actions) action.done = 1;
  }
  auto sc = scripted_console();
  examine_item(sc->console, *world, Text<40>(c.command));
  EXPECT_EQ(sc->rows, c.printed);
  EXPECT_EQ(world->handled, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExamineItem,
    ::testing::Values(
        Case{"InTheRoom", 1, "x key", {"A small key."}},
        Case{"Carried", 4, "examine lamp", {"Lit."}},
        Case{"FixedInTheRoom", 1, "x statue", {"Stone."}},
        Case{"BeforeItsActionIsDone", 1, "x brass key", {"A small key.", "Tarnished."}},
        Case{"OnceItsActionIsDone", 1, "x brass key", {"A small key.", "Polished."}, true},
        Case{"PortableElsewhere", 1, "x keyboard", {"A small key.", "You cannot see a keyboard"}},
        Case{"FixedElsewhereIsPassedOver", 1, "x well", {"Message 4."}},
        Case{"FixedElsewhereBesideAnother", 1, "x well and statue", {"Stone."}},
        Case{"ActionNumberThatNamesNoAction", 1, "x coin and bell", {"Plain.", "Plain."}, true},
        Case{"NothingAfterTheWord", 1, "x ", {"Message 4."}},
        Case{"NoItemsNoun", 1, "examine spoon", {"Message 4."}},
        Case{"EmptyTextIsAnEmptyLine", 5, "x rope", {""}},
        Case{"FallbackOnlyWhileUnanswered", 1, "x spoon", {}, false, 1}),
    testing::case_name<Case>);

}  // namespace
}  // namespace tamblewick
