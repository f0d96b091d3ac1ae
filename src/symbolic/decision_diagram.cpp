// Decision diagrams on BuDDy's table, with exact counts and a clean stop when the table is full.
#ifndef TAMBLEWICK_NO_DECISION_DIAGRAMS  // the studio's WebAssembly has no BuDDy
#include "symbolic/decision_diagram.hpp"

#include <bdd.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace tamblewick {

namespace {

// BuDDy reports an error through its hook and carries on with a lost
// result; the hook only notes it, and every operation here looks once it
// returns, so that the error is raised in our own code, never inside BuDDy.
int pending_error = 0;

// Keeps the first code only: errors that follow from it in the same operation can't mask a full
// table.
void note_error(int code) {
  if (pending_error == 0) pending_error = code;
}

// Stands in for BuDDy's default handler, which prints a report at garbage collections.
void quiet_collection(int, bddGbcStat*) {}

void raise_pending() {
  if (pending_error == 0) return;
  const int code = pending_error;
  // Cleared before the throw, so a caller that catches DiagramsFull can go on without the next
  // operation raising the old error again.
  pending_error = 0;
  if (code == BDD_NODENUM || code == BDD_MEMORY || code == BDD_NODES) throw DiagramsFull();
  throw std::logic_error(std::string("decision diagrams: ") + bdd_errstring(code));
}

// The reference is taken before the check: a fresh BuDDy result has none, and if the check throws,
// the destructor gives it back.
Diagram checked(int node) {
  Diagram result(node);
  raise_pending();
  return result;
}

}  // namespace

Diagram::Diagram(int node) : root(node) {
  bdd_addref(root);
}
Diagram::Diagram(const Diagram& other) : root(other.root) {
  bdd_addref(root);
}
Diagram::Diagram(Diagram&& other) noexcept : root(other.root) {
  // Node 0 is a constant, which BuDDy doesn't count, so the moved-from diagram can be destroyed or
  // assigned freely.
  other.root = 0;
}
Diagram& Diagram::operator=(const Diagram& other) {
  // Added before the old one is dropped, so that self-assignment never leaves the node without a
  // reference.
  bdd_addref(other.root);
  bdd_delref(root);
  root = other.root;
  return *this;
}
Diagram& Diagram::operator=(Diagram&& other) noexcept {
  std::swap(root, other.root);
  return *this;
}
Diagram::~Diagram() {
  bdd_delref(root);
}

void start_diagrams(int variables, const DiagramLimits& limits) {
  if (bdd_isrunning() == 0) {
    bdd_error_hook(note_error);
    // With the default limit the table starts at 1,048,576 nodes and a cache of 131,072 entries,
    // and grows from there; a smaller limit also caps the start.
    const int initial = std::min(limits.max_nodes, 1 << 20);
    bdd_init(initial, initial / 8);
    bdd_gbc_hook(quiet_collection);
    bdd_setmaxnodenum(limits.max_nodes);
    bdd_setmaxincrease(1 << 22);
    bdd_setcacheratio(8);
    raise_pending();
  }
  // BuDDy refuses to lower the number of variables, hence the test.
  if (bdd_varnum() < variables) bdd_setvarnum(variables);
  raise_pending();
}

Diagram diagram_true() {
  return Diagram(1);
}
Diagram diagram_false() {
  return Diagram(0);
}
Diagram variable(int index) {
  // The temporary bdd lives to the end of the full expression, so its node stays referenced until
  // the Diagram has its own reference.
  return checked(bdd_ithvar(index).id());
}
Diagram negated_variable(int index) {
  return checked(bdd_nithvar(index).id());
}

Diagram operator&(const Diagram& a, const Diagram& b) {
  return checked(bdd_apply(a.root, b.root, bddop_and));
}
Diagram operator|(const Diagram& a, const Diagram& b) {
  return checked(bdd_apply(a.root, b.root, bddop_or));
}
Diagram operator!(const Diagram& a) {
  return checked(bdd_not(a.root));
}
Diagram minus(const Diagram& a, const Diagram& b) {
  return checked(bdd_apply(a.root, b.root, bddop_diff));
}
Diagram equivalent(const Diagram& a, const Diagram& b) {
  return checked(bdd_apply(a.root, b.root, bddop_biimp));
}
Diagram if_then_else(const Diagram& condition, const Diagram& then, const Diagram& otherwise) {
  return checked(bdd_ite(condition.root, then.root, otherwise.root));
}

Diagram variable_set(const int* indices, int count) {
  // BuDDy takes a pointer to non-const, hence the copy, which keeps the caller's order.
  std::vector<int> sorted(indices, indices + count);
  return checked(bdd_makeset(sorted.data(), count).id());
}
Diagram and_exists(const Diagram& a, const Diagram& b, const Diagram& variables) {
  // Quantifying while conjoining avoids building a & b whole, which can be far larger than the
  // result.
  return checked(bdd_appex(a.root, b.root, bddop_and, variables.root));
}
Diagram exists(const Diagram& a, const Diagram& variables) {
  return checked(bdd_exist(a.root, variables.root));
}

Renaming renaming(const int* from, const int* to, int count) {
  bddPair* pair = bdd_newpair();
  std::vector<int> old_variables(from, from + count);
  std::vector<int> new_variables(to, to + count);
  bdd_setpairs(pair, old_variables.data(), new_variables.data(), count);
  raise_pending();
  return Renaming{pair};
}
Diagram renamed(const Diagram& a, const Renaming& renaming) {
  return checked(bdd_replace(a.root, static_cast<bddPair*>(renaming.pair)));
}

int node_count(const Diagram& a) {
  return bdd_nodecount(a.root);
}
int live_nodes() {
  return bdd_getnodenum();
}

namespace {

// Counts each node once, over the counted variables from its own downwards. Node numbers may be
// reused after a collection, so `known` serves one count only.
struct Counter {
  int variables;
  int step;
  std::unordered_map<int, StateCount> known;

  // The counted variables from the node's own down to the last.
  int below(int node) const {
    // A terminal stands just past the last variable. With 6 variables and step 2, a node on
    // variable 2 gives (6 - 2 + 1) / 2 = 2, for variables 2 and 4; a terminal gives 0. Indices
    // serve as levels, so variables must stay in index order.
    const int index = node < 2 ? variables : bdd_var(node);
    return (variables - index + step - 1) / step;
  }
  static StateCount times_power_of_two(StateCount count, int exponent) {
    for (int i = 0; i < exponent; ++i) count = count.doubled();
    return count;
  }
  StateCount count(int node) {
    if (node == 0) return StateCount{};
    if (node == 1) return StateCount{1};
    const auto found = known.find(node);
    if (found != known.end()) return found->second;
    const int here = below(node);
    const int low = bdd_low(node);
    const int high = bdd_high(node);
    // Each counted variable an edge skips is free and doubles the count. With 6 variables and step
    // 2, take a node on 0 whose low edge goes to true and whose high edge goes to a node requiring
    // 4: 1·2² + 1·2¹ = 6.
    const StateCount result = times_power_of_two(count(low), here - 1 - below(low)) +
                              times_power_of_two(count(high), here - 1 - below(high));
    known.emplace(node, result);
    return result;
  }
};

}  // namespace

StateCount count_assignments(const Diagram& a, int variables, int step) {
  Counter counter{variables, step, {}};
  const int all = (variables + step - 1) / step;
  // Counted variables above the root are free too: true over 6 variables with step 2 gives 2³ = 8.
  return Counter::times_power_of_two(counter.count(a.root), all - counter.below(a.root));
}

bool first_assignment(const Diagram& a, void (*put)(void* context, int variable, bool value),
                      void* context) {
  if (a.root == 0) return false;
  for (int node = a.root; node > 1;) {
    const int low = bdd_low(node);
    // In a reduced diagram every node but 0 leads to true, so taking high only when low is 0 never
    // meets a dead end. `put` hears only of variables on the path; the caller must have set the
    // others to 0 beforehand.
    const bool high = low == 0;
    put(context, bdd_var(node), high);
    node = high ? bdd_high(node) : low;
  }
  return true;
}

}  // namespace tamblewick

#endif
