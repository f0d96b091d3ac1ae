// The analyses written over sets of states, run on the explicit engine, against its own passes; and
// the tools' views of the one trap model, on generated games.
#include "analysis/set_analyses.hpp"

#include <gtest/gtest.h>

#include "analysis/deep_check.hpp"
#include "analysis/solve.hpp"
#include "search/explicit_sets.hpp"
#include "support/random_game.hpp"
#include "support/sanitizers.hpp"
#include "testing/test_generation.hpp"
#include "tools/analysis_fixtures.hpp"

namespace tamblewick {
namespace {

namespace fixtures = testing::fixtures;

// Generated games with traps (and fewer than 20,000 states), among them
// the shapes the tools once counted differently: several kinds of move
// into the same lost states (635: 375 states, 6 traps), traps whose ways
// in are equally long (199, 841, 2094), and a trap beside a game lost
// from a branch the shortest way never takes (564, 1657).
constexpr std::uint64_t SEEDS_WITH_TRAPS[] = {
    8,    30,   175,  199,  247,  287,  391,  403,  564,  585,  586,  633,  635,  741,
    748,  781,  841,  944,  1031, 1037, 1095, 1120, 1143, 1213, 1306, 1350, 1438, 1451,
    1477, 1634, 1637, 1657, 1794, 1807, 1852, 1892, 1968, 1988, 1991, 2001, 2005, 2008,
    2052, 2093, 2094, 2112, 2114, 2165, 2208, 2222, 2236, 2246, 2254};

std::shared_ptr<const StateSpace> whole_space(const World& game) {
  ExploreOptions options;
  options.threads = 2;
  return std::make_shared<const StateSpace>(
      explore(compile_search_game(game, false), options, true));
}

void expect_same_reach(const Reach& sets, const Reach& passes) {
  EXPECT_EQ(sets.rooms, passes.rooms);
  EXPECT_EQ(sets.items, passes.items);
  EXPECT_EQ(sets.exits, passes.exits);
  EXPECT_EQ(sets.actions, passes.actions);
  EXPECT_EQ(sets.examine_texts_done, passes.examine_texts_done);
  EXPECT_EQ(sets.room_texts_done, passes.room_texts_done);
  EXPECT_EQ(sets.wins, passes.wins);
  EXPECT_EQ(sets.states, passes.states);
}

void expect_same_traps(const ExplicitSets& sets, const ExplicitSets::Set& winnable) {
  const StateSpace& space = sets.space();
  const std::vector<Trap> passes = find_traps(space, 2);
  const auto traps = trap_sets(sets, winnable);
  ASSERT_EQ(traps.size(), passes.size());
  for (std::size_t n = 0; n < traps.size(); ++n) {
    std::vector<std::string> way;
    for (const CommandNumber command : traps[n].way_in)
      way.push_back(command_text(*space.game, command));
    EXPECT_EQ(way, passes[n].way_in) << "trap " << n + 1;
    EXPECT_EQ(traps[n].lost_states, StateCount{passes[n].lost_states}) << "trap " << n + 1;
  }
}

// Each analysis over sets gives what the explicit engine's passes give.
void expect_sets_agree(const World& game) {
  const auto space = whole_space(game);
  ASSERT_EQ(space->end, ExploreEnd::complete);
  const ExplicitSets sets(space, 2);
  const auto winnable = winnable_states(sets);
  for (StateIndex s = 0; s < space->size(); ++s)
    ASSERT_EQ(ExplicitSets::holds(winnable, s), space->winnable(s)) << "state " << s;
  expect_same_reach(reach_of(sets, sets.reachable()), reach_of_all(*space, 2));
  if (space->size() > 0)
    expect_same_reach(reach_of(sets, closure(sets, sets.start())),
                      reach_from_each(*space, {0}, 2)[0]);
  expect_same_traps(sets, winnable);
  SolveOptions options;
  options.limits.threads = 2;
  EXPECT_EQ(shortest_win(sets), solve_game(game, options).win);
}

TEST(SetAnalyses, AgreeWithTheExplicitPassesOnKnownGames) {
  for (const auto make : {fixtures::lever_closes_the_crypt, fixtures::flag_waved_for_nothing,
                          fixtures::key_kicked_into_the_well, fixtures::broken_lamp,
                          fixtures::never_used, fixtures::branches_that_join}) {
    expect_sets_agree(*make());
    if (HasFatalFailure()) return;
  }
}

TEST(SetAnalyses, AgreeWithTheExplicitPassesOnGeneratedGames) {
  std::vector<std::uint64_t> seeds(std::begin(SEEDS_WITH_TRAPS), std::end(SEEDS_WITH_TRAPS));
  for (std::uint64_t seed = 1; seed <= 40; ++seed) seeds.push_back(seed);
  // With the sanitizers, every fourth: all of them take many minutes there.
  const std::size_t step = BUILT_WITH_ADDRESS_SANITIZER ? 4 : 1;
  for (std::size_t at = 0; at < seeds.size(); at += step) {
    const std::uint64_t seed = seeds[at];
    SCOPED_TRACE("seed " + std::to_string(seed));
    expect_sets_agree(*testing::random_game(testing::seeded_pick(seed)));
    if (HasFatalFailure()) return;
  }
}

// How many traps each tool tells of: solve --dead-ends, check --deep and
// test --generate.
struct TrapCounts {
  std::size_t solve = 0;
  std::size_t deep = 0;
  std::size_t generated = 0;
};

// Searches within a limit the table's games keep well below, with the
// score too.
SearchLimits small_search() {
  SearchLimits limits;
  limits.threads = 2;
  limits.max_states = 400000;
  return limits;
}

TrapCounts trap_counts(const World& game) {
  TrapCounts counts;
  SolveOptions options;
  options.dead_ends = true;
  options.limits = small_search();
  counts.solve = solve_game(game, options).traps.size();
  for (const Finding& finding : deep_check(game, small_search()).findings)
    counts.deep += finding.what.starts_with("trap: ") ? 1 : 0;
  for (const GeneratedThread& thread : generate_threads(game, small_search()).threads)
    counts.generated += thread.name.starts_with("trap ") ? 1 : 0;
  return counts;
}

TEST(OneTrapModel, EveryToolCountsTheSameTrapsOnGeneratedGames) {
  for (const std::uint64_t seed : SEEDS_WITH_TRAPS) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const TrapCounts counts = trap_counts(*testing::random_game(testing::seeded_pick(seed)));
    EXPECT_GT(counts.solve, 0u);
    EXPECT_EQ(counts.deep, counts.solve);
    EXPECT_EQ(counts.generated, counts.solve);
  }
}

}  // namespace
}  // namespace tamblewick
