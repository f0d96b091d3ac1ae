// Look and inventory: the room and the item sentences.
#include "rules/look_inventory.hpp"

#include <gtest/gtest.h>

#include "support/case_names.hpp"

#include <string>
#include <utility>
#include <vector>

#include "command_fixtures.hpp"

namespace tamblewick {
namespace {

using testing::blank_game;
using testing::give_to_player;
using testing::put_item;
using testing::Rows;
using testing::scripted_console;

using Named = std::pair<std::string, std::string>;  // article (without its blank), noun

// --- Look ----------------------------------------------------------------

constexpr int DOOR = 2;
constexpr int BELL = 5;

// A shed whose door and bell are described by actions 2 and 5, with an
// action for any room and one for the yard that look never shows here.
std::unique_ptr<World> shed() {
  auto world = blank_game();
  world->rooms[1].description = "A shed.";
  world->rooms[3].description = "";
  Action& door = world->actions[DOOR];
  door.room = 1;
  door.room_text = "The door is shut.";
  door.room_text_done = "The door is open.";
  Action& bell = world->actions[BELL];
  bell.room = 1;
  bell.room_text = "A bell hangs here.";
  world->actions[9].room = CARRIED;
  world->actions[9].room_text = "Seen everywhere?";
  world->actions[12].room = 2;
  world->actions[12].room_text = "A yard.";
  put_item(*world, 3, "a", "lamp", 1);
  put_item(*world, 4, "the", "statue", 1, "F");  // fixed: never listed
  give_to_player(put_item(*world, 6, "a", "key", 1));
  put_item(*world, 9, "the", "rope", 1, "d");
  return world;
}

struct LookCase {
  const char* name;
  Number room;
  std::vector<int> done;
  Rows printed;
};
void PrintTo(const LookCase& c, std::ostream* out) {
  *out << c.name;
}

class LookAround : public ::testing::TestWithParam<LookCase> {};

TEST_P(LookAround, ShowsTheRoomItsTextsAndItsItems) {
  const LookCase& c = GetParam();
  auto world = shed();
  world->current_room = c.room;
  for (int action : c.done) world->actions[action].done = 1;
  auto sc = scripted_console();
  look_around(sc->console, *world);
  EXPECT_EQ(sc->rows, c.printed);
  EXPECT_EQ(world->handled, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, LookAround,
    ::testing::Values(LookCase{"NothingDone",
                               1,
                               {},
                               {"A shed.", "The door is shut.", "A bell hangs here.",
                                "Also here is:  A lamp, and the rope"}},
                      // The bell has no text for done: it shows nothing, not an empty line.
                      LookCase{
                          "ActionsDone",
                          1,
                          {DOOR, BELL},
                          {"A shed.", "The door is open.", "Also here is:  A lamp, and the rope"}},
                      LookCase{"NoItems", 2, {}, {"Description 2.", "A yard."}},
                      LookCase{"EmptyDescription", 3, {}, {""}}),
    testing::case_name<LookCase>);

TEST(LookAround, RoomTextsFollowActionOrder) {
  auto world = shed();
  world->actions[1].room = 1;
  world->actions[1].room_text_done = "First.";
  world->actions[1].done = 1;
  world->actions[40].room = 1;
  world->actions[40].room_text = "Last.";
  auto sc = scripted_console();
  look_around(sc->console, *world);
  EXPECT_EQ(sc->rows, (Rows{"A shed.", "First.", "The door is shut.", "A bell hangs here.", "Last.",
                            "Also here is:  A lamp, and the rope"}));
}

struct SentenceCase {
  const char* name;
  std::vector<Named> items;
  std::string sentence;
};
void PrintTo(const SentenceCase& c, std::ostream* out) {
  *out << c.name;
}

class ItemsHereSentence : public ::testing::TestWithParam<SentenceCase> {};

TEST_P(ItemsHereSentence, JoinsTheItemsLyingHere) {
  auto world = blank_game();
  int number = 1;
  for (const auto& [article, noun] : GetParam().items) {
    put_item(*world, number, article, noun, 1);
    number += 3;  // item numbers, not places in a list, give the order
  }
  EXPECT_EQ(items_here_sentence(*world), GetParam().sentence);
}

INSTANTIATE_TEST_SUITE_P(
    Items, ItemsHereSentence,
    ::testing::Values(
        SentenceCase{"One", {{"a", "lamp"}}, "Also here is:  A lamp"},
        SentenceCase{"Two", {{"a", "lamp"}, {"a", "key"}}, "Also here is:  A lamp, and a key"},
        SentenceCase{"Three",
                     {{"a", "lamp"}, {"a", "key"}, {"the", "rope"}},
                     "Also here is:  A lamp, a key, and the rope"},
        SentenceCase{"BlankArticle", {{"", "lamp"}}, "Also here is:   lamp"},
        SentenceCase{"CapitalArticle", {{"Bob's", "hat"}}, "Also here is:  Bob's hat"}),
    testing::case_name<SentenceCase>);

// --- Inventory -------------------------------------------------------------

class CarriedItemsSentence : public ::testing::TestWithParam<SentenceCase> {};

TEST_P(CarriedItemsSentence, JoinsTheCarriedItems) {
  auto world = blank_game();
  int number = 2;
  for (const auto& [article, noun] : GetParam().items) {
    // Whether an item is portable and where it points play no part.
    Item& item = put_item(*world, number, article, noun, 7, number % 2 == 0 ? "D" : "");
    give_to_player(item);
    number += 3;
  }
  EXPECT_EQ(carried_items_sentence(*world), GetParam().sentence);
}

INSTANTIATE_TEST_SUITE_P(
    Items, CarriedItemsSentence,
    ::testing::Values(SentenceCase{"None", {}, "Absolutly nothing."},
                      SentenceCase{"One", {{"a", "lamp"}}, "A lamp."},
                      SentenceCase{"Two", {{"a", "lamp"}, {"a", "key"}}, "A lamp, and a key."},
                      SentenceCase{"Three",
                                   {{"a", "lamp"}, {"a", "key"}, {"the", "rope"}},
                                   "A lamp, a key, and the rope."},
                      SentenceCase{
                          "OneWhoseArticleBeginsWithAnd", {{"andean", "flute"}}, "Andean flute."},
                      // The article is part of the item's name and stays whole.
                      SentenceCase{"TwoTheFirstOfWhichBeginsWithAnd",
                                   {{"andean", "flute"}, {"a", "lamp"}},
                                   "Andean flute, and a lamp."},
                      SentenceCase{"BlankArticle", {{"", "lamp"}}, " lamp."}),
    testing::case_name<SentenceCase>);

TEST(CarriedItemsSentence, IsCutAt255BeforeTheLeadingSeparatorGoes) {
  auto world = blank_game();
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    give_to_player(put_item(*world, i, "a", std::string(18, static_cast<char>('a' + i)), 0));
  }
  // ", a bbb...b, a ccc...c, ..." is 444 characters: 255 are kept, no
  // full stop among them, and the first two go.
  const Text<255> sentence = carried_items_sentence(*world);
  EXPECT_EQ(sentence.size(), 253u);
  EXPECT_EQ(sentence.view().substr(0, 24), "A bbbbbbbbbbbbbbbbbb, a ");
  EXPECT_NE(sentence[252], '.');
}

TEST(ListInventory, PrintsTheHeadingAndTheWrappedSentence) {
  auto world = blank_game();
  give_to_player(put_item(*world, 1, "a", "brass oil lamp", 0));
  give_to_player(put_item(*world, 2, "a", "coil of hemp rope", 0));
  give_to_player(put_item(*world, 3, "some", "dried mushrooms", 0));
  give_to_player(put_item(*world, 4, "a", "tinder box", 0));
  // "an" takes columns 80 and 81 and moves to the next row.
  give_to_player(put_item(*world, 5, "an", "iron crowbar", 0));
  auto sc = scripted_console();
  list_inventory(sc->console, *world);
  EXPECT_EQ(world->handled, 1);
  EXPECT_EQ(sc->rows,
            (Rows{"You have:-",
                  "A brass oil lamp, a coil of hemp rope, some dried mushrooms, a tinder box, and",
                  "an iron crowbar."}));
}

}  // namespace
}  // namespace tamblewick
