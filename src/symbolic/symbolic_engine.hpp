#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "search/state_count.hpp"
#include "symbolic/symbolic_rules.hpp"

namespace tamblewick {

// The states of a game as sets, each a decision diagram: the symbolic
// engine behind the analyses (it models `StateSets`, analysis/state_sets.hpp).
//
// It finds every reachable state by images of whole sets, so its cost
// follows the diagrams' sizes, not the number of states: a game whose
// items can lie in every combination of places has more states than any
// memory holds, yet small diagrams.

enum class Schedule {
  // Every command applied to the states found last, a level at a time.
  breadth_first,
  // Moves, takes and drops closed over first and again after each action
  // that finds new states: the states of one arrangement of done flags are
  // completed before the next arrangement is begun.
  chained,
};

struct SymbolicOptions {
  VariableOrder order = VariableOrder::by_action;
  Schedule schedule = Schedule::chained;
  int max_nodes = 1 << 19;  // the largest set kept, in nodes; 0: no limit but the table's
  const std::atomic<bool>* interrupted = nullptr;
};

enum class SymbolicEnd {
  complete,    // every reachable state was found
  node_limit,  // a set grew past max_nodes, or the table filled: `reachable` is what was found
  interrupted,
};

struct SymbolicEngine {
  using Set = Diagram;

  // Compiles the rules and finds the reachable states.
  explicit SymbolicEngine(std::shared_ptr<const SearchGame> game,
                          const SymbolicOptions& options = {});

  const std::shared_ptr<const SearchGame>& rules() const { return game_; }

  Set none() const { return diagram_false(); }
  Set start() const { return start_; }
  Set reachable() const { return reachable_; }

  Set in_room(Number room) const;
  Set carried(int item) const;
  Set lies_in(int item, Number room) const;
  Set done(int action) const;
  Set wins(CommandNumber command) const;
  Set succeeds(int action, CommandNumber command) const;
  Set exit_open(Number room, int direction) const;

  Set successors(const Set& states) const;
  Set successors(const Set& states, CommandNumber command) const;
  Set predecessors(const Set& states) const;
  Set predecessors(const Set& states, CommandNumber command) const;

  Set unite(const Set& a, const Set& b) const { return a | b; }
  Set intersect(const Set& a, const Set& b) const { return a & b; }
  Set subtract(const Set& a, const Set& b) const { return minus(a, b); }
  bool is_empty(const Set& a) const { return a == diagram_false(); }
  StateCount count(const Set& a) const;

  PackedState member(const Set& states) const;
  std::vector<CommandNumber> path_to(const Set& states) const;

  // --- Beyond what every engine offers ---------------------------------------

  SymbolicEnd end() const { return end_; }
  const SymbolicRules& symbolic() const { return rules_; }
  // The states some command wins in; with the score searched, only wins
  // with the highest score count.
  Set winning() const;
  // The states from which such a win can still be reached.
  Set winnable() const;
  // winnable(), shortest_win(), path_to() and member() throw DiagramsFull
  // when a set they hold grows past the node limit.
  // A shortest win: the way to a winning state and the first command that
  // wins there; empty when no win is reachable.
  std::vector<CommandNumber> shortest_win() const;
  int peak_nodes() const { return peak_nodes_; }
  // Commands from the start of the farthest layer by distance found so
  // far (by path_to and shortest_win).
  int depth_searched() const { return layers_.empty() ? 0 : static_cast<int>(layers_.size()) - 1; }

 private:
  enum class Way { forwards, backwards };
  void explore_breadth_first();
  bool within_limits(const Diagram& states, SymbolicEnd* end) const;
  Diagram step(const Diagram& states, int command, Way way) const;
  Diagram closed_over_moves(Diagram states, Way way) const;
  Diagram saturated(const Diagram& seed, Way way, SymbolicEnd* end) const;
  Set reachable_where(const Diagram& condition) const { return reachable_ & condition; }
  void layers_until(const Set& target) const;

  std::shared_ptr<const SearchGame> game_;
  SymbolicOptions options_;
  SymbolicRules rules_;
  Diagram start_;
  Diagram reachable_;
  SymbolicEnd end_ = SymbolicEnd::complete;
  mutable int peak_nodes_ = 0;
  std::vector<std::vector<int>> local_groups_;  // see local_groups()
  mutable std::vector<Diagram> layers_;         // the states first reached after k commands
};

}  // namespace tamblewick
