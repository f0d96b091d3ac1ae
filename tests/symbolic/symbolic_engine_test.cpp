/*
 * Checks the symbolic engine in three ways: against counts known from how a game was built,
 * against the explicit engine on game files and generated games, and under a node limit that cuts
 * the search short. Builders return a World, which compile_search_game turns into the engine's
 * input; the tests then count the reachable and winnable sets once they know how the search ended.
 * The agreement tests hand the World to compare_engines instead and look at whether it compared
 * and what disagreed.
 */
#include "symbolic/symbolic_engine.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "analysis/state_sets.hpp"
#include "gamefile/loader.hpp"
#include "support/engine_comparison.hpp"
#include "support/game_builders.hpp"
#include "support/random_game.hpp"
#include "support/sanitizers.hpp"
#include "support/session.hpp"

namespace tamblewick {
namespace {

// Checked by the compiler, so an engine that no longer meets the concept breaks the build, not a
// test.
static_assert(StateSets<SymbolicEngine>);

using testing::action;
using testing::EAST;
using testing::item;
using testing::need_done;
using testing::need_item;

std::unique_ptr<World> game_file(const std::string& path) {
  auto world = std::make_unique<World>();
  load_game(std::string(TAMBLEWICK_SOURCE_DIR) + "/" + path, *world);
  return world;
}

// Rooms in a row, and items that lie in the first: each can be carried
// anywhere and rubbed once wherever it is carried, so every placement of
// every item with every set of rubbed items is reachable, and the game has
// rooms · (rooms + 1)^items · 2^items states.
std::unique_ptr<World> yard(int rooms, int items) {
  auto world = testing::blank_game();
  for (int r = 1; r < rooms; ++r) testing::two_way(*world, r, EAST, r + 1);
  static const char* const NOUNS[] = {"aa", "ab", "ac", "ad", "ae", "af", "ag", "ah", "ai", "aj",
                                      "ak", "al", "am", "an", "ao", "ap", "aq", "ar", "as", "at"};
  // Items count from 1 and NOUNS from 0, and its 20 entries limit `items` to 20. No action here
  // wins, so a yard has no winnable state.
  for (int i = 1; i <= items; ++i) {
    item(*world, i, NOUNS[i - 1], 1);
    const std::string rub = std::string("rub ") + NOUNS[i - 1];
    Action& rubbed = action(*world, i, rub.c_str(), ANY_ROOM);
    need_item(rubbed, 1, static_cast<Number>(i), CARRIED);
  }
  return world;
}

// Multiplies by doubling and adding, one bit of the factor at a time. For 5 times 6 (binary 110)
// it skips 5, adds 10 and adds 20, which gives 30.
StateCount times(StateCount count, std::uint64_t factor) {
  StateCount product;
  for (; factor != 0; factor >>= 1, count = count.doubled())
    if ((factor & 1) != 0) product += count;
  return product;
}

StateCount yard_states(int rooms, int items) {
  StateCount count{static_cast<std::uint64_t>(rooms)};
  // An item has rooms + 1 places, the extra one being carried, and is rubbed or not.
  // yard_states(3, 2) goes from 3 to 24 to 192.
  for (int i = 0; i < items; ++i) count = times(count, 2 * static_cast<std::uint64_t>(rooms + 1));
  return count;
}

// Pulls done one after another in one room, the last of them the win:
// `links` states, each winnable, the shortest win `links` commands.
std::unique_ptr<World> chain(int links) {
  auto world = testing::blank_game();
  // chain(7) makes actions 1 to 6, "pull b" to "pull g", each after the first needing the one
  // before. `links` must be at least 2, since the win needs action links - 1.
  for (int a = 1; a < links; ++a) {
    const std::string pull = "pull " + std::string(1, static_cast<char>('a' + a));
    Action& pulled = action(*world, a, pull.c_str(), 1);
    if (a > 1) need_done(pulled, 1, static_cast<Number>(a - 1), 1);
  }
  // With 0 to 6 pulls done, chain(7) has 7 states; the winning command adds none.
  Action& last = action(*world, ACTION_COUNT, "pull", 1);
  need_done(last, 1, static_cast<Number>(links - 1), 1);
  return world;
}

// A bell that wins in the first room and a door east that only opens one
// way: two states, one of them a trap.
std::unique_ptr<World> trap() {
  auto world = testing::blank_game();
  // Set directly, not through two_way, so that room 2 has no way back to the bell.
  world->rooms[1].exit[EAST] = 2;
  action(*world, ACTION_COUNT, "ring", 1);
  return world;
}

// Holds a builder, not a game, so the World is made when its test runs. A shortest_win of 0 goes
// with a game that cannot be won.
struct Known {
  const char* name;
  std::function<std::unique_ptr<World>()> make;
  StateCount reachable;
  StateCount winnable;
  std::size_t shortest_win;
};

class SymbolicFixtures : public ::testing::TestWithParam<Known> {};

TEST_P(SymbolicFixtures, CountAndWinAsBuilt) {
  const auto world = GetParam().make();
  const SymbolicEngine engine(compile_search_game(*world, false));
  // An unfinished search would give partial counts, so the test ends here unless the search is
  // complete.
  ASSERT_EQ(engine.end(), SymbolicEnd::complete);
  EXPECT_EQ(to_string(engine.count(engine.reachable())), to_string(GetParam().reachable));
  EXPECT_EQ(to_string(engine.count(engine.winnable())), to_string(GetParam().winnable));
  EXPECT_EQ(engine.shortest_win().size(), GetParam().shortest_win);
}

// The full yard has 20 · 42^20 states, about 5.8 · 10^33, far more than 64 bits hold.
INSTANTIATE_TEST_SUITE_P(Fixtures, SymbolicFixtures,
                         ::testing::Values(Known{"yard_3_rooms_2_items", [] { return yard(3, 2); },
                                                 yard_states(3, 2), 0, 0},
                                           Known{"yard_full_size", [] { return yard(20, 20); },
                                                 yard_states(20, 20), 0, 0},
                                           Known{"chain", [] { return chain(7); }, 7, 7, 7},
                                           Known{"trap", trap, 2, 1, 1}),
                         [](const auto& test) { return std::string(test.param.name); });

struct Compared {
  const char* name;
  std::function<std::unique_ptr<World>()> make;
  std::uint64_t max_states;
};

class EnginesAgree : public ::testing::TestWithParam<Compared> {};

TEST_P(EnginesAgree, WithTheExplicitEngine) {
  // The limit in the table decides, not the game's real size: 40'000'000 is skipped, 100'000 still
  // runs.
  if (BUILT_WITH_ADDRESS_SANITIZER && GetParam().max_states > 1'000'000)
    GTEST_SKIP() << "millions of states take many minutes with the sanitizers";
  const auto world = GetParam().make();
  const testing::EngineComparison comparison =
      testing::compare_engines(*world, GetParam().max_states);
  // Comes first, so that a comparison that was not made cannot pass for agreement.
  ASSERT_TRUE(comparison.compared);
  EXPECT_EQ(comparison.disagreements, "");
}

INSTANTIATE_TEST_SUITE_P(
    Games, EnginesAgree,
    ::testing::Values(Compared{"demo", [] { return game_file("games/DEMO.QAV"); }, 40'000'000},
                      Compared{"marigold", [] { return game_file("games/MARIGOLD.QAV"); },
                               40'000'000},
                      Compared{"wendle", [] { return game_file("games/WENDLE.QAV"); }, 40'000'000},
                      Compared{"mill", [] { return game_file("bench/MILL.QAV"); }, 40'000'000},
                      Compared{"yard", [] { return yard(3, 3); }, 100'000},
                      Compared{"chain", [] { return chain(7); }, 100'000},
                      Compared{"trap", trap, 100'000}),
    [](const auto& test) { return std::string(test.param.name); });

// 120 generated games in blocks of 20 seeds, so that the blocks run side
// by side; with the sanitizers, the first 5 of each block.
class GeneratedGames : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(GeneratedGames, EnginesAgree) {
  int compared = 0;
  const std::uint64_t first = GetParam();
  const int seeds = BUILT_WITH_ADDRESS_SANITIZER ? 5 : 20;
  for (std::uint64_t seed = first; seed < first + seeds; ++seed) {
    const auto world = testing::random_game(testing::seeded_pick(seed));
    const testing::EngineComparison comparison = testing::compare_engines(*world);
    compared += comparison.compared ? 1 : 0;
    EXPECT_EQ(comparison.disagreements, "") << "seed " << seed;
  }
  // Some games may go uncompared, but at least 15 of 20 must be, or 3 of 5 with the sanitizers (15
  // / 4 rounds down).
  EXPECT_GE(compared, seeds * 3 / 4);
}

// The first seeds must stay 20 apart, the full block size, or blocks would overlap or leave gaps.
INSTANTIATE_TEST_SUITE_P(Seeds, GeneratedGames, ::testing::Values(1, 21, 41, 61, 81, 101));

TEST(SymbolicEngine, StopsAtItsNodeLimitWithWhatItFound) {
  const auto world = yard(20, 20);
  SymbolicOptions options;
  // The same yard is expected to complete under the default options in yard_full_size, so this low
  // limit is what stops it.
  options.max_nodes = 40;
  const SymbolicEngine engine(compile_search_game(*world, false), options);
  EXPECT_EQ(engine.end(), SymbolicEnd::node_limit);
  const StateCount found = engine.count(engine.reachable());
  // The partial set must hold more than one state, yet fall short of the full count.
  EXPECT_GT(found, StateCount{1});
  EXPECT_LT(found, yard_states(20, 20));
}

}  // namespace
}  // namespace tamblewick
