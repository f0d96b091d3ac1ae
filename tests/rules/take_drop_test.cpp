// Take and drop: single items, all items, and what cannot be taken.
#include "rules/take_drop.hpp"

#include <gtest/gtest.h>

#include "support/case_names.hpp"

#include <algorithm>
#include <set>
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

// Rooms 1 and 2 of a shed, with nouns that overlap: "key" occurs in
// "brass key" and in "keyboard".
std::unique_ptr<World> shed() {
  auto world = blank_game();
  // Items are answered in number order and each noun is looked for inside the command, so "get
  // brass key" names items 1 and 2 and prints the key first. "get key" names item 1 alone, since
  // "brass key" does not occur in it.
  put_item(*world, 1, "a", "key", 1);
  put_item(*world, 2, "a", "brass key", 1);
  put_item(*world, 3, "a", "keyboard", 2);
  put_item(*world, 4, "the", "statue", 1, "F");  // fixed
  put_item(*world, 5, "a", "lamp", 2);
  // The statue shares room 1 with both keys, yet no "get all" case there expects an answer about
  // it: fixed items are passed over in silence.
  put_item(*world, 6, "some", "allspice", 3, "d");
  put_item(*world, 7, "a", "sign", 2, "");  // fixed: no mark at all
  // An empty noun would be found in any command with text in it. With this slot in room 1, the
  // cases there also prove that blank nouns are skipped, because none of them expects a row for
  // it.
  put_item(*world, 8, "a", "", 1);          // an empty slot, portable
  put_item(*world, 9, "a", "", 0);          // an empty slot, carried in the cases that say so
  // The highest-numbered item with a noun, in a room that no case uses. Taking or dropping
  // everything writes "get NOUN" or "drop NOUN" over the command for item after item, even those
  // not at hand, so the command is left reading "get rope" or "drop rope".
  put_item(*world, 20, "the", "rope", 5);
  return world;
}

// One command given to a fresh shed. The rows must match in full and in order, while the items
// held are compared as a set. The command is compared too, because the handlers write into it.
struct Case {
  const char* name;
  Number room;
  std::vector<int> carried;  // items the player holds before the command
  std::string command;
  Rows printed;
  std::set<int> carried_after;
  std::string command_after;  // what the command reads afterwards
};
// GoogleTest finds this through the argument's namespace, so it has to stay in the same namespace
// as Case.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// Holds the world itself, so a test can still look at item locations after run has returned; the
// console is gone by then and only its rows are kept.
struct Result {
  Rows printed;
  std::set<int> carried;
  std::string command;
  std::unique_ptr<World> world;
};

// Take and drop share one signature, so both suites go through this function. It builds a new
// world and console for each call, so nothing leaks from one case to the next, and reads the
// outcome back from the world, not from the printed rows.
Result run(void (*handler)(Console&, World&, Text<40>&), const Case& c) {
  Result result;
  result.world = shed();
  World& world = *result.world;
  world.current_room = c.room;
  for (int number : c.carried) give_to_player(world.items[number]);
  auto sc = scripted_console();
  // A named variable, since the handler takes the text by reference and may rewrite it; what it
  // holds afterwards is part of the result.
  Text<40> command(c.command);
  handler(sc->console, world, command);
  result.printed = sc->rows;
  // Item slots are numbered from 1. What counts as held is the carried flag alone; the tests check
  // the location separately.
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    if (world.items[i].carried == 1) result.carried.insert(i);
  }
  result.command = std::string(command.view());
  // Refusals count as answers too, such as the reply to "get spoon". A failure here is recorded
  // without ending the case, so the other comparisons still run.
  EXPECT_EQ(world.handled, 1) << "every take and drop answers";
  return result;
}

class TakeItems : public ::testing::TestWithParam<Case> {};

TEST_P(TakeItems, AnswersEveryNamedItem) {
  const Case& c = GetParam();
  const Result result = run(take_items, c);
  EXPECT_EQ(result.printed, c.printed);
  EXPECT_EQ(result.carried, c.carried_after);
  EXPECT_EQ(result.command, c.command_after);
  // An item in hand has location 0, whether it was picked up just now or held from the start, as
  // the lamp is in AlreadyCarried. This catches an item that is carried and still lies in a room.
  for (int number : c.carried_after) {
    EXPECT_EQ(result.world->items[number].location, 0) << "item " << number;
  }
}

// After both keys are taken in room 1, the empty slot 8 is still a portable item there, so the
// cases that take everything in that room expect no "no objects" row at item 7. Room 2 is left
// with only the fixed sign, and there the row is expected.
INSTANTIATE_TEST_SUITE_P(
    Cases, TakeItems,
    ::testing::Values(
        Case{"OneItem", 1, {}, "get key", {"You take a key"}, {1}, "get key"},
        Case{"TakeIsGet", 1, {}, "take key", {"You take a key"}, {1}, "take key"},
        Case{"LongerNounNamesTheShorterToo",
             1,
             {},
             "get brass key",
             {"You take a key", "You take a brass key"},
             {1, 2},
             "get brass key"},
        Case{"NamedButElsewhere",
             1,
             {},
             "take keyboard",
             {"You take a key", "You cannot see a keyboard"},
             {1},
             "take keyboard"},
        Case{"AlreadyCarried", 2, {5}, "get lamp", {"You cannot see a lamp"}, {5}, "get lamp"},
        Case{"FixedItem", 1, {}, "get statue", {"Message 3."}, {}, "get statue"},
        Case{"FixedWithoutMark", 2, {}, "get sign", {"Message 3."}, {}, "get sign"},
        Case{"NothingNamed", 1, {}, "get spoon", {"Message 3."}, {}, "get spoon"},
        Case{"Everything",
             1,
             {},
             "get all",
             {"You take a key", "You take a brass key"},
             {1, 2},
             "get rope"},
        // Item 6's "get allspice" holds " all": at item 7 the room is
        // counted again, and now it is empty.
        Case{"EverythingInAnotherRoom",
             2,
             {},
             "take all",
             {"You take a keyboard", "You take a lamp", "There are no objects to take!"},
             {3, 5},
             "get rope"},
        // Said at item 1, and again at item 7 after "get allspice".
        Case{"EverythingWithNothingHere",
             4,
             {},
             "get all",
             {"There are no objects to take!", "There are no objects to take!"},
             {},
             "get rope"},
        Case{"AllAnywhereInTheCommand",
             1,
             {},
             "get allspice",
             {"You take a key", "You take a brass key"},
             {1, 2},
             "get rope"},
        // "get allspice" written for item 6 holds " all" again: the count
        // made afresh at item 7 finds the room empty.
        Case{"NounBeginningWithAll",
             3,
             {},
             "get all",
             {"You take some allspice", "There are no objects to take!"},
             {6},
             "get rope"}),
    testing::case_name<Case>);

class DropItems : public ::testing::TestWithParam<Case> {};

// Compares rows, held items and the command as the take suite does, but then follows the items
// that left the hand to the room they should lie in.
TEST_P(DropItems, AnswersEveryNamedItem) {
  const Case& c = GetParam();
  const Result result = run(drop_items, c);
  EXPECT_EQ(result.printed, c.printed);
  EXPECT_EQ(result.carried, c.carried_after);
  EXPECT_EQ(result.command, c.command_after);
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    // Held before and not after. In the Everything case that is items 5 and 7, which must both be
    // in room 4; slot 9 stays in hand and is not looked at.
    const bool dropped =
        std::count(c.carried.begin(), c.carried.end(), i) == 1 && c.carried_after.count(i) == 0;
    if (dropped) {
      EXPECT_EQ(result.world->items[i].location, c.room) << "item " << i;
    }
  }
}

// Rows come in item order, not in the order the items were given: {7, 5, 9} prints the lamp before
// the sign. Unlike take, drop means everything only when the command ends in " all"; otherwise
// "all" is ignored and the nouns decide, so "drop all lamp" drops just the lamp.
INSTANTIATE_TEST_SUITE_P(
    Cases, DropItems,
    ::testing::Values(
        Case{"OneItem", 3, {5, 1}, "drop lamp", {"You drop a lamp."}, {1}, "drop lamp"},
        Case{"NotCarried", 1, {5}, "drop key", {"You do not have a key"}, {5}, "drop key"},
        Case{"SomeCarriedSomeNot",
             1,
             {2},
             "drop brass key",
             {"You do not have a key", "You drop a brass key."},
             {},
             "drop brass key"},
        Case{"NothingNamed",
             1,
             {5},
             "drop spoon",
             {"You do not have that to drop in the first place."},
             {5},
             "drop spoon"},
        // Fixed items that are carried are dropped as well; the carried
        // empty slot says nothing.
        Case{"Everything",
             4,
             {7, 5, 9},
             "drop all",
             {"You drop a lamp.", "You drop a sign."},
             {9},
             "drop rope"},
        Case{"EverythingWithNothingCarried",
             1,
             {},
             "drop all",
             {"You have no objects to drop!"},
             {},
             "drop rope"},
        Case{"AllFollowedByMoreIsNotEverything",
             1,
             {5},
             "drop all items",
             {"You do not have that to drop in the first place."},
             {5},
             "drop all items"},
        Case{"AllFollowedByABlankIsNotEverything",
             1,
             {5},
             "drop all ",
             {"You do not have that to drop in the first place."},
             {5},
             "drop all "},
        Case{"AllInsideTheCommandIsNotEverything",
             1,
             {5},
             "drop all lamp",
             {"You drop a lamp."},
             {},
             "drop all lamp"}),
    testing::case_name<Case>);

// Both handlers get the same world and command, which run cannot do as it makes a new world each
// time. Take has already marked the command as handled when drop finds nothing to drop, and that
// keeps drop silent.
TEST(TakeAndDrop, LeaveTheFallbackToWhoeverAnsweredFirst) {
  // Run after take on the same command, drop adds no fallback of its own.
  auto world = shed();
  auto sc = scripted_console();
  Text<40> command("get spoon and drop it");
  take_items(sc->console, *world, command);
  drop_items(sc->console, *world, command);
  EXPECT_EQ(sc->rows, (Rows{"Message 3."}));
}

// An item can also be held with CARRIED as its location instead of 0. Dropping must clear the flag
// and replace that location. No room is set here, so the 1 expected below is the room a new world
// starts in.
TEST(TakeAndDrop, ItemPlacedAsCarriedByAnActionCanBeDropped) {
  auto world = shed();
  world->items[5].carried = 1;
  world->items[5].location = CARRIED;
  auto sc = scripted_console();
  Text<40> command("drop lamp");
  drop_items(sc->console, *world, command);
  EXPECT_EQ(sc->rows, (Rows{"You drop a lamp."}));
  EXPECT_EQ(world->items[5].location, 1);
  EXPECT_EQ(world->items[5].carried, 0);
}

}  // namespace
}  // namespace tamblewick
