#pragma once

#include <cstdint>
#include <stdexcept>

#include "search/state_count.hpp"

namespace tamblewick {

// Sets of states as reduced ordered binary decision diagrams, held in the
// one table of the process (BuDDy's, which is neither re-entrant nor
// thread-safe: the symbolic engine runs on one thread at a time).
//
// A Diagram is a counted reference to a node of the table: two diagrams
// of the same set are the same node, so == compares sets.
struct Diagram {
  int root = 0;  // the empty set

  Diagram() = default;
  explicit Diagram(int node);  // takes a reference of its own
  Diagram(const Diagram& other);
  Diagram(Diagram&& other) noexcept;
  Diagram& operator=(const Diagram& other);
  Diagram& operator=(Diagram&& other) noexcept;
  ~Diagram();

  friend bool operator==(const Diagram& a, const Diagram& b) { return a.root == b.root; }
};

// The limits of the table, set before the first diagram is made: at most
// `max_nodes` nodes live at once (20 bytes each, and a cache beside them).
struct DiagramLimits {
  int max_nodes = 1 << 25;
};

// Makes the table ready for `variables` variables; later calls only add
// variables. The limits are those of the first call.
void start_diagrams(int variables, const DiagramLimits& limits = {});

// The table ran out of nodes in the middle of an operation: that
// operation's result is lost, every diagram held before it is sound.
struct DiagramsFull : std::runtime_error {
  DiagramsFull() : std::runtime_error("the decision diagrams outgrew their table") {}
};

Diagram diagram_true();
Diagram diagram_false();
Diagram variable(int index);
Diagram negated_variable(int index);

Diagram operator&(const Diagram& a, const Diagram& b);
Diagram operator|(const Diagram& a, const Diagram& b);
Diagram operator!(const Diagram& a);
Diagram minus(const Diagram& a, const Diagram& b);
Diagram equivalent(const Diagram& a, const Diagram& b);
Diagram if_then_else(const Diagram& condition, const Diagram& then, const Diagram& otherwise);

// The conjunction of the variables, to quantify them away.
Diagram variable_set(const int* indices, int count);
// exists variables . a & b, in one pass.
Diagram and_exists(const Diagram& a, const Diagram& b, const Diagram& variables);
Diagram exists(const Diagram& a, const Diagram& variables);

// A renaming, prepared once: variable from[i] becomes variable to[i].
struct Renaming {
  void* pair = nullptr;  // BuDDy's bddPair, freed with the table
};
Renaming renaming(const int* from, const int* to, int count);
Diagram renamed(const Diagram& a, const Renaming& renaming);

// Nodes of the diagram, and nodes live in the table.
int node_count(const Diagram& a);
int live_nodes();

// The assignments of variables 0, step, 2·step, ... below `variables`
// that satisfy `a`, counted exactly; `a` must depend on no other variable.
StateCount count_assignments(const Diagram& a, int variables, int step);

// One satisfying assignment, as the value of each variable index (0 or 1)
// written through `put`; variables the set leaves free are 0. False when
// `a` is empty.
bool first_assignment(const Diagram& a, void (*put)(void* context, int variable, bool value),
                      void* context);

}  // namespace tamblewick
