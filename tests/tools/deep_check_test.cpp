// The deep check's findings on small games whose unused parts are known.
#include "analysis/deep_check.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "support/case_names.hpp"
#include "tools/analysis_fixtures.hpp"

namespace tamblewick {
namespace {

namespace fixtures = testing::fixtures;

// A game is built by a function, so each test gets a fresh one. The findings are the complete list
// in the order reported; an empty list means that there must be none.
struct DeepCase {
  const char* name;
  std::function<std::unique_ptr<World>()> make;
  std::vector<std::string> findings;  // "LINE: WHERE: what"
};

// The severity is left out, so these tests fix the place and the wording alone. The label needs
// the game, because it shows the record's name or command.
std::vector<std::string> lines_of(const World& game, const DeepCheck& check) {
  std::vector<std::string> lines;
  for (const Finding& finding : check.findings)
    lines.push_back(std::to_string(finding.line) + ": " + field_label(game, finding.field) + ": " +
                    finding.what);
  return lines;
}

class DeepChecks : public ::testing::TestWithParam<DeepCase> {};

TEST_P(DeepChecks, ReportWhatPlayNeverUsesAtItsLine) {
  const auto game = GetParam().make();
  const DeepCheck check = deep_check(*game, SearchLimits{});
  // The findings speak of what can never happen, which needs a search that went through all
  // states. Checking the end first tells a search cut short from a game without findings.
  EXPECT_EQ(check.end, ExploreEnd::complete);
  EXPECT_EQ(lines_of(*game, check), GetParam().findings);
}

INSTANTIATE_TEST_SUITE_P(
    KnownGames, DeepChecks,
    ::testing::Values(
        DeepCase{
            "never_used",
            fixtures::never_used,
            {"0: the file: the best score a win can reach is 1, below the 11 the status bar "
             "shows as the maximum",
             "3: room 1 (Garden), exit north: the way to Shed can never be taken: 'dig' is "
             "never done while the player is here",
             "27: room 2 (Attic), name: never entered", "53: room 3 (Shed), name: never entered",
             "522: item 1 (coin), noun: portable, but can never be carried: it never lies where "
             "the player is",
             "524: item 1 (coin), examine text done: never shown: the item is never at hand "
             "once 'dig' is done",
             "529: item 2 (spade), noun: portable, but can never be carried: it never lies "
             "where the player is",
             "661: action 1 (dig), command: never works in Garden, where it can be typed: the "
             "spade is never carried there",
             "703: action 2 (open hatch), command: can never be done: its room, Attic, is never "
             "entered"}},
        DeepCase{"a_trap_at_its_sealing_action",
                 fixtures::lever_closes_the_crypt,
                 {"661: action 1 (pull lever), command: trap: after 'pull lever' the game can "
                  "no longer be won: the way east from Hall to Crypt never opens again; Crypt "
                  "is never entered again; the rope (in Crypt) can never be carried again; 1 "
                  "state lost; shortest way in: pull lever"}},
        DeepCase{"a_game_that_uses_everything", fixtures::branches_that_join, {}},
        // An action puts the thyme into the player's hands: it is carried.
        DeepCase{"an_item_carried_by_an_action", fixtures::thyme_picked_into_the_hands, {}},
        // The last room slot is judged as every other.
        DeepCase{"rooms_cut_off_in_the_last_slots",
                 fixtures::rooms_19_and_20_cut_off,
                 {"469: room 19 (Tower), name: never entered",
                  "495: room 20 (Belfry), name: never entered"}},
        // The flag matters to no effect, so the solver's states leave it
        // where it starts; waving it still works once it is carried.
        DeepCase{"an_action_that_only_answers_needs_a_carried_item",
                 fixtures::flag_waved_for_nothing,
                 {}}),
    testing::case_name<DeepCase>);

TEST(DeepCheck, StoppedEarlyReportsNothingOfWhatItDidNotReach) {
  SearchLimits options;
  // Two states are too few for this game. The same fixture gives a trap finding in the table
  // above, so an empty list here comes from the limit and not from the game.
  options.max_states = 2;
  // The game is a temporary and is gone after this statement, so the result is used without
  // labels, which would need it.
  const DeepCheck check = deep_check(*fixtures::lever_closes_the_crypt(), options);
  EXPECT_EQ(check.end, ExploreEnd::state_limit);
  // A part not reached within the limit may still be used later on, so calling it unused could be
  // wrong. The check stays silent instead.
  EXPECT_TRUE(check.findings.empty());
}

}  // namespace
}  // namespace tamblewick
