#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "search/state_space.hpp"
#include "world/world.hpp"

namespace tamblewick {

// The puzzle dependency chart, derived from the states a game can reach:
// the steps every win takes, ordered where every win takes one before the
// other.
enum class StepKind { action, item, room };

struct ChartStep {
  StepKind kind = StepKind::action;
  int number = 0;          // the action, item or room
  bool no_return = false;  // after it some of the game is lost for good
  std::string lost;        // what, in words
  Number points = 0;       // of an optional scoring action
  std::string id() const;  // "action9", "item3", "room2"
  friend bool operator==(const ChartStep&, const ChartStep&) = default;
};

struct Chart {
  ExploreEnd end = ExploreEnd::complete;
  bool winnable = false;
  // Every step on every winning path, in the order of the shortest win;
  // the winning action last. Actions done, items first carried, and rooms
  // first entered that a step of the chart needs (an action's room, an
  // item's first place).
  std::vector<ChartStep> steps;
  // (a, b), indices into steps: every win takes a before b; transitively
  // reduced.
  std::vector<std::pair<std::size_t, std::size_t>> edges;
  // Actions that score, can be done, and that no win needs.
  std::vector<ChartStep> optional;
};

// Explores the game whole; a search that stops early gives no steps.
Chart chart_of(const World& game, const SearchLimits& limits);
// The chart of a space explored whole with its winnable states marked,
// from its shortest win (the commands, the winning one last).
Chart chart_of(const StateSpace& space, const std::vector<CommandNumber>& shortest_win,
               unsigned threads);

// The chart as a Graphviz graph: steps as boxes, the win as a double
// octagon, points of no return in bold red with what they lose, optional
// scoring actions in a cluster of their own.
std::string chart_dot(const World& game, const Chart& chart, std::string_view title);

// A step as an author reads it: "'pull lever'", "carry the rope", "enter Crypt".
std::string step_label(const World& game, const ChartStep& step);

}  // namespace tamblewick
