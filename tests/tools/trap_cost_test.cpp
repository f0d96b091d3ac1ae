// Traps found in small games, with what each costs, as the checker words them.
#include "analysis/trap_cost.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "support/case_names.hpp"
#include "tools/analysis_fixtures.hpp"

namespace tamblewick {
namespace {

namespace fixtures = testing::fixtures;

// The game is held as a function, so it is built when its test runs and not when the cases are
// registered. An empty findings list states that the game has no trap.
struct TrapCase {
  const char* name;
  std::function<std::unique_ptr<World>()> make;
  std::vector<std::string> findings;  // "LINE: what"
};

// Explores the game's states, looks for traps among them and words each one, in the order
// find_traps gives them. The search that built the state space also words the findings, since the
// states are read through it. A line such as "661: trap: after 'pull lever' ..." is the finding's
// line number, a colon and its text.
std::vector<std::string> trap_findings(const World& game) {
  const auto search = compile_search_game(game, false);
  const StateSpace space = explore(search, ExploreOptions{}, true);
  std::vector<std::string> lines;
  for (const Trap& trap : find_traps(space, 2)) {
    const Finding finding = trap_finding(*search, space, trap);
    lines.push_back(std::to_string(finding.line) + ": " + finding.what);
  }
  return lines;
}

class Traps : public ::testing::TestWithParam<TrapCase> {};

// Whole lists are compared, so a missing, extra or reordered finding fails as well as a changed
// word. The game made here is a temporary that lives to the end of the full expression, by which
// time the findings are plain strings.
TEST_P(Traps, SayWhatTheSealingCommandCostAndWhereItIsWritten) {
  EXPECT_EQ(trap_findings(*GetParam().make()), GetParam().findings);
}

// The last argument makes the test names from the cases, and googletest needs those names to be
// unique.
INSTANTIATE_TEST_SUITE_P(
    KnownGames, Traps,
    ::testing::Values(
        TrapCase{"an_exit_closes",
                 fixtures::lever_closes_the_crypt,
                 {"661: trap: after 'pull lever' the game can no longer be won: the way east "
                  "from Hall to Crypt never opens again; Crypt is never entered again; the rope "
                  "(in Crypt) can never be carried again; 1 state lost; shortest way in: pull "
                  "lever"}},
        TrapCase{"an_item_is_stranded",
                 fixtures::key_kicked_into_the_well,
                 {"661: trap: after 'kick key' the game can no longer be won: the key (in Well) "
                  "can never be carried again; 1 state lost; shortest way in: kick key"}},
        TrapCase{"a_needed_action_becomes_impossible",
                 fixtures::broken_lamp,
                 {"703: trap: after 'break lamp' the game can no longer be won: 'light lamp', "
                  "which the win needs, can never be done again; 5 points can no longer be "
                  "scored; 1 state lost; shortest way in: break lamp"}},
        TrapCase{"no_trap_when_every_state_wins", fixtures::branches_that_join, {}}),
    testing::case_name<TrapCase>);

TEST(TrapCost, NamesOnlyWhatIsLostForGood) {
  // Carrying the rope out of the Crypt loses nothing; pulling the lever
  // then closes the Crypt, but the rope is already carried.
  const auto game = fixtures::lever_needed_after_the_rope();
  const auto search = compile_search_game(*game, false);
  const StateSpace space = explore(search, ExploreOptions{}, true);
  // Plays the commands from the start and gives the index of the state they lead to. A command's
  // number is its position in the game's command list, so it must be spelled as it is there; an
  // unknown one would give a number past the end.
  const auto after = [&](std::vector<std::string> commands) {
    PackedState state = start_state(*search);
    for (const std::string& command : commands) {
      // Qualified because the lambda's parameter of the same name hides the function.
      const auto& all = tamblewick::commands(*search);
      const auto number =
          static_cast<CommandNumber>(std::find(all.begin(), all.end(), command) - all.begin());
      state = play_command(*search, state, number).next;
    }
    return space.find(state);
  };
  const ActionSet win_needs = actions_every_win_needs(space, 2);
  // Exactly two positions are expected, 1 and ACTION_COUNT, so the set needs room for a position
  // numbered ACTION_COUNT.
  EXPECT_EQ(win_needs, ActionSet().set(1).set(ACTION_COUNT));
  // The order of the two states matters: reach[0] belongs to the state before the command and
  // reach[1] to the one after it, and the later state is the one decoded.
  const auto cost = [&](StateIndex before, StateIndex then) {
    const std::vector<Reach> reach = reach_from_each(space, {before, then}, 2);
    return cost_between(*game, reach[0], reach[1], decode(*search, space.state(then)), win_needs);
  };
  EXPECT_TRUE(cost(after({"e"}), after({"e", "get rope"})).empty());
  // Comparing the states on either side of the last command isolates the cost of pulling the
  // lever. The table's first case lists the same two losses and the rope as well.
  const StateIndex pulled = after({"e", "get rope", "w", "pull lever"});
  EXPECT_EQ(cost_words(*search, decode(*search, space.state(pulled)),
                       cost(after({"e", "get rope", "w"}), pulled)),
            "the way east from Hall to Crypt never opens again; Crypt is never entered again");
}

// The values sit at the edges of the grouping: 999 is the largest number without a comma, 79690
// has a short first group, and 1234567 needs two commas.
TEST(TrapCost, GroupsLargeNumbersInThousands) {
  EXPECT_EQ(grouped_number(0), "0");
  EXPECT_EQ(grouped_number(999), "999");
  EXPECT_EQ(grouped_number(79690), "79,690");
  EXPECT_EQ(grouped_number(1234567), "1,234,567");
}

}  // namespace
}  // namespace tamblewick
