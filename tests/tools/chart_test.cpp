// Puzzle charts of games whose necessary order is known by construction, and the demo's picture.
#include "analysis/chart.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

#include "gamefile/loader.hpp"
#include "support/case_names.hpp"
#include "support/sanitizers.hpp"
#include "tools/analysis_fixtures.hpp"

namespace tamblewick {
namespace {

namespace fixtures = testing::fixtures;
using Labels = std::vector<std::string>;
using Edges = std::set<std::pair<std::string, std::string>>;

// Charts are computed in-process from small fixture games, turned into readable labels and
// compared with steps, edges and losses worked out by hand. Each case holds a function that builds
// its game, not the game itself, so every run starts from a fresh world. A last test goes the
// other way round: it charts the demo game and compares step ids with the titles inside the
// picture kept in the docs.
struct ChartCase {
  const char* name;
  std::function<std::unique_ptr<World>()> make;
  Labels steps;      // in the order of the shortest win
  Edges edges;       // by label
  Labels no_return;  // "label: what is lost"
  Labels optional;
};

// A chart in labels instead of indices. Steps stay in a list because their order is part of the
// expectation; edges go into a set because theirs is not.
struct Drawn {
  Labels steps, no_return, optional;
  Edges edges;
};

Drawn drawn(const World& game, const Chart& chart) {
  Drawn out;
  for (const ChartStep& step : chart.steps) {
    out.steps.push_back(step_label(game, step));
    if (step.no_return) out.no_return.push_back(step_label(game, step) + ": " + step.lost);
  }
  // An edge is a pair of indices into chart.steps, so both ends are looked up there and never
  // among the optional steps.
  for (const auto& [from, to] : chart.edges)
    out.edges.emplace(step_label(game, chart.steps[from]), step_label(game, chart.steps[to]));
  for (const ChartStep& step : chart.optional) out.optional.push_back(step_label(game, step));
  return out;
}

class Charts : public ::testing::TestWithParam<ChartCase> {};

TEST_P(Charts, ShowTheStepsEveryWinTakesInTheirNecessaryOrder) {
  const auto game = GetParam().make();
  const Chart chart = chart_of(*game, ExploreOptions{});
  // These two stop the test at once, since the steps and edges expected below describe a finished
  // search of a game that can be won.
  ASSERT_EQ(chart.end, ExploreEnd::complete);
  ASSERT_TRUE(chart.winnable);
  const Drawn got = drawn(*game, chart);
  EXPECT_EQ(got.steps, GetParam().steps);
  EXPECT_EQ(got.edges, GetParam().edges);
  EXPECT_EQ(got.no_return, GetParam().no_return);
  EXPECT_EQ(got.optional, GetParam().optional);
}

// Only direct edges are expected: 'find key' leads to 'open box' and that to 'open door', but no
// edge runs from 'find key' to 'open door'. In the second case the lever is pulled with the rope
// already in hand, so the loss names the way and the Crypt but not the rope.
INSTANTIATE_TEST_SUITE_P(
    KnownGames, Charts,
    ::testing::Values(
        ChartCase{
            "branches_that_join_and_an_optional_score",
            fixtures::branches_that_join,
            {"'find key'", "'open box'", "'light torch'", "'oil hinge'", "'open door'", "'leave'"},
            {{"'find key'", "'open box'"},
             {"'open box'", "'open door'"},
             {"'light torch'", "'open door'"},
             {"'oil hinge'", "'open door'"},
             {"'open door'", "'leave'"}},
            {},
            {"'sing'"}},
        ChartCase{"a_chain_through_a_point_of_no_return",
                  fixtures::lever_needed_after_the_rope,
                  {"enter Crypt", "carry the rope", "'pull lever'", "'climb'"},
                  {{"enter Crypt", "carry the rope"},
                   {"carry the rope", "'pull lever'"},
                   {"'pull lever'", "'climb'"}},
                  {"'pull lever': the way east from Hall to Crypt never opens again; Crypt is "
                   "never entered again"},
                  {}}),
    testing::case_name<ChartCase>);

TEST(Chart, StepsThatSomeWinAvoidsAreLeftOut) {
  // The Yard can be reached by the door the key opens or by the passage
  // the torch lights: neither is needed, reaching the Yard is.
  auto game = testing::blank_game();
  fixtures::name_rooms(*game, {"Cellar", "Yard"});
  Room& cellar = game->rooms[1];
  cellar.exit[fixtures::EAST] = 2;
  cellar.exit_action[fixtures::EAST] = 1;
  // State 1 opens the way once the action is done; the lever fixture uses 0 for a way that is open
  // until then.
  cellar.exit_state[fixtures::EAST] = 1;
  cellar.exit[1] = 2;
  cellar.exit_action[1] = 3;
  cellar.exit_state[1] = 1;
  fixtures::action(*game, 1, "find key", 1);
  fixtures::action(*game, 3, "light torch", 1);
  // The winning action is in room 2, so every win has to enter the Yard, whichever way it came.
  fixtures::action(*game, 40, "leave", 2);
  const Drawn got = drawn(*game, chart_of(*game, ExploreOptions{}));
  EXPECT_EQ(got.steps, (Labels{"enter Yard", "'leave'"}));
  EXPECT_EQ(got.edges, (Edges{{"enter Yard", "'leave'"}}));
}

// The node and edge titles Graphviz writes into an SVG: "action9",
// "action9&#45;&gt;action40".
std::set<std::string> svg_titles(const std::string& svg) {
  std::set<std::string> titles;
  const std::regex title("<title>([^<]*)</title>");
  // The iterator keeps pointing into the text and at the regex, so both must outlive the loop; a
  // default-made iterator marks the end.
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), title); it != std::sregex_iterator();
       ++it) {
    std::string text = (*it)[1];
    // Graphviz escapes the arrow, so "action9&#45;&gt;action40" becomes "action9->action40", the
    // form the expected edges are built in.
    text = std::regex_replace(text, std::regex("&#45;&gt;"), "->");
    // The graph itself and its clusters carry titles too; they are neither steps nor edges and are
    // dropped.
    if (text.rfind("cluster", 0) != 0 && text != "chart") titles.insert(text);
  }
  return titles;
}

TEST(Chart, TheReadmePictureShowsTheDemosChartAsItIs) {
  // The demo's 10.7 million states take a quarter of a minute on a few
  // cores, many times that with the sanitizers. The fixtures above run the
  // same code there.
  if (BUILT_WITH_ADDRESS_SANITIZER) GTEST_SKIP() << "too slow with the sanitizers";
  auto game = std::make_unique<World>();
  load_game(TAMBLEWICK_SOURCE_DIR "/games/DEMO.QAV", *game);
  const Chart chart = chart_of(*game, ExploreOptions{});
  // A search cut short could give a different chart, and comparing that with the picture would say
  // nothing about the picture.
  ASSERT_EQ(chart.end, ExploreEnd::complete);
  std::set<std::string> expected;
  for (const ChartStep& step : chart.steps) expected.insert(step.id());
  // Optional steps are drawn as nodes as well, so leaving them out here would make their titles in
  // the picture count as extra.
  for (const ChartStep& step : chart.optional) expected.insert(step.id());
  for (const auto& [from, to] : chart.edges)
    expected.insert(chart.steps[from].id() + "->" + chart.steps[to].id());
  std::ifstream file(TAMBLEWICK_SOURCE_DIR "/docs/demo-chart.svg");
  std::stringstream svg;
  svg << file.rdbuf();
  // Both sets must match exactly, so a step or edge that is missing fails like one too many.
  // Positions, colours and label texts are not compared. If the picture cannot be opened, the set
  // of titles is empty and the test fails here.
  EXPECT_EQ(svg_titles(svg.str()), expected)
      << "remake it: tamblewick chart games/DEMO.QAV --format svg -o docs/demo-chart.svg";
}

}  // namespace
}  // namespace tamblewick
