// The reachable states as a decision diagram, and the sets, images and ways the analyses ask for.
#ifndef TAMBLEWICK_NO_DECISION_DIAGRAMS  // the studio's WebAssembly has no BuDDy
#include "symbolic/symbolic_engine.hpp"

#include <stdexcept>

namespace tamblewick {

namespace {

int command_count(const SymbolicRules& rules) {
  return static_cast<int>(rules.commands.size());
}

Diagram image_by_all(const SymbolicRules& rules, const Diagram& states) {
  Diagram next = diagram_false();
  for (int c = 0; c < command_count(rules); ++c) next = next | image(rules, states, c);
  return next;
}

Diagram pre_image_by_all(const SymbolicRules& rules, const Diagram& states) {
  Diagram before = diagram_false();
  for (int c = 0; c < command_count(rules); ++c) before = before | pre_image(rules, states, c);
  return before;
}

// The commands that answer with no action, grouped so that closing over
// them never holds a set much larger than the closed one: closed over all
// at once, the sets in between count how far each item has come, which
// the closed set does not. First each item on its own (the moves, and the
// commands that take or drop only it), then every such command together.
std::vector<std::vector<int>> local_groups(const SymbolicRules& rules) {
  const SearchGame& game = *rules.game;
  std::vector<int> moves;
  std::vector<int> all;
  std::array<std::vector<int>, ITEM_COUNT + 1> alone{};
  for (int c = 0; c < command_count(rules); ++c) {
    if (!rules.commands[static_cast<std::size_t>(c)].moves_only) continue;
    all.push_back(c);
    const CommandProgram& program = game.programs[static_cast<std::size_t>(c)];
    const std::size_t touched = program.take.size() + program.drop.size();
    if (touched == 0) moves.push_back(c);
    if (touched == 1) alone[program.take.empty() ? program.drop[0] : program.take[0]].push_back(c);
  }
  std::vector<std::vector<int>> groups{moves};
  for (const std::vector<int>& own : alone) {
    if (own.empty()) continue;
    groups.push_back(moves);
    groups.back().insert(groups.back().end(), own.begin(), own.end());
  }
  groups.push_back(all);
  return groups;
}

}  // namespace

SymbolicEngine::SymbolicEngine(std::shared_ptr<const SearchGame> game,
                               const SymbolicOptions& options)
    : game_(std::move(game)), options_(options) {
  try {
    rules_ = symbolic_rules(game_, options.order);
    start_ = state_set(rules_, game_->start);
    reachable_ = start_;
    local_groups_ = local_groups(rules_);
    if (options.schedule == Schedule::breadth_first) {
      explore_breadth_first();
    } else {
      reachable_ = saturated(start_, Way::forwards, &end_);
    }
  } catch (const DiagramsFull&) {
    end_ = SymbolicEnd::node_limit;
  }
}

// Notes the set's size; false when the search must stop (a limit was met
// or it was interrupted), setting `end`, or without one throwing.
bool SymbolicEngine::within_limits(const Diagram& states, SymbolicEnd* end) const {
  const int nodes = node_count(states);
  peak_nodes_ = std::max(peak_nodes_, nodes);
  SymbolicEnd stop = SymbolicEnd::complete;
  if (options_.max_nodes != 0 && nodes > options_.max_nodes) stop = SymbolicEnd::node_limit;
  if (options_.interrupted != nullptr && options_.interrupted->load())
    stop = SymbolicEnd::interrupted;
  if (stop == SymbolicEnd::complete) return true;
  if (end == nullptr) throw DiagramsFull();
  *end = stop;
  return false;
}

void SymbolicEngine::explore_breadth_first() {
  for (Diagram frontier = start_; frontier != diagram_false();) {
    frontier = minus(image_by_all(rules_, frontier), reachable_);
    reachable_ = reachable_ | frontier;
    if (!within_limits(reachable_, &end_)) return;
  }
}

// One step forwards (the images) or backwards (the pre-images within the
// reachable states) by one command.
Diagram SymbolicEngine::step(const Diagram& states, int command, Way way) const {
  if (way == Way::forwards) return image(rules_, states, command);
  return reachable_ & pre_image(rules_, states, command);
}

Diagram SymbolicEngine::closed_over_moves(Diagram states, Way way) const {
  for (Diagram before; before != states;) {
    before = states;
    for (const std::vector<int>& group : local_groups_) {
      for (Diagram in_group; in_group != states;) {
        in_group = states;
        for (int c : group) states = states | step(states, c, way);
      }
    }
  }
  return states;
}

// Every state the seed leads to (or that leads to it), found in the order
// that keeps the sets small: closed over the moves, takes and drops, then
// each action's new states closed over them in turn, until no action finds
// one.
Diagram SymbolicEngine::saturated(const Diagram& seed, Way way, SymbolicEnd* end) const {
  Diagram found = closed_over_moves(seed, way);
  if (!within_limits(found, end)) return found;
  for (Diagram before; before != found;) {
    before = found;
    for (int c = 0; c < command_count(rules_); ++c) {
      if (rules_.commands[static_cast<std::size_t>(c)].moves_only) continue;
      const Diagram fresh = minus(step(found, c, way), found);
      if (fresh == diagram_false()) continue;
      // What was found is closed already: only the new states need closing.
      found = found | closed_over_moves(fresh, way);
      if (!within_limits(found, end)) return found;
    }
  }
  return found;
}

Diagram SymbolicEngine::in_room(Number room) const {
  return reachable_where(field_is(rules_, game_->room, static_cast<std::uint64_t>(room)));
}

Diagram SymbolicEngine::carried(int item) const {
  if (!game_->item_held[item]) return game_->world->items[item].carried ? reachable_ : none();
  return reachable_where(field_is(rules_, game_->carried[item], 1));
}

Diagram SymbolicEngine::lies_in(int item, Number room) const {
  if (!game_->item_held[item]) {
    const Item& start = game_->world->items[item];
    return !start.carried && start.location == room ? reachable_ : none();
  }
  const std::uint64_t place = game_->room_place[item][static_cast<std::size_t>(room)];
  if (place == NO_PLACE) return none();
  return reachable_where(field_is(rules_, game_->place[item], place) &
                         field_is(rules_, game_->carried[item], 0));
}

Diagram SymbolicEngine::done(int action) const {
  if (!game_->action_held[action]) return none();
  return reachable_where(field_is(rules_, game_->done[action], 1));
}

Diagram SymbolicEngine::wins(CommandNumber command) const {
  return reachable_where(rules_.commands[command].won);
}

Diagram SymbolicEngine::succeeds(int action, CommandNumber command) const {
  Diagram where = diagram_false();
  for (const auto& [number, condition] : rules_.commands[command].succeeded)
    if (number == action) where = where | condition;
  return reachable_where(where);
}

Diagram SymbolicEngine::exit_open(Number room, int direction) const {
  const Exit& exit = game_->exits[static_cast<std::size_t>(room)][direction];
  if (exit.to == 0 || exit.gate == Gate::closed) return none();
  const Diagram here = in_room(room);
  return exit.gate == Gate::open ? here : here & field_is(rules_, exit.done, exit.value);
}

Diagram SymbolicEngine::successors(const Diagram& states) const {
  return image_by_all(rules_, states);
}
Diagram SymbolicEngine::successors(const Diagram& states, CommandNumber command) const {
  return image(rules_, states, command);
}
Diagram SymbolicEngine::predecessors(const Diagram& states) const {
  return reachable_ & pre_image_by_all(rules_, states);
}
Diagram SymbolicEngine::predecessors(const Diagram& states, CommandNumber command) const {
  return reachable_ & pre_image(rules_, states, command);
}

StateCount SymbolicEngine::count(const Diagram& states) const {
  return count_assignments(states, 2 * rules_.bits, 2);
}

// The end of the way path_to finds, as the explicit engine's first member
// in its breadth-first order is.
PackedState SymbolicEngine::member(const Diagram& states) const {
  Diagram end = start_;
  for (CommandNumber command : path_to(states)) end = image(rules_, end, command);
  return first_state(rules_, end);
}

// Extends the layers by distance from the start until one meets the target
// or no state is left.
void SymbolicEngine::layers_until(const Diagram& target) const {
  if (layers_.empty()) layers_.push_back(start_);
  Diagram seen = diagram_false();
  for (const Diagram& layer : layers_) seen = seen | layer;
  while ((layers_.back() & target) == diagram_false() && layers_.back() != diagram_false()) {
    Diagram next = minus(image_by_all(rules_, layers_.back()), seen);
    within_limits(next, nullptr);
    seen = seen | next;
    layers_.push_back(std::move(next));
  }
}

// Of the nearest members, the way whose commands come first: backwards, the
// states of each layer that lead to the target in the layers left; then
// forwards from the start, the first command that stays on them.
std::vector<CommandNumber> SymbolicEngine::path_to(const Diagram& states) const {
  const Diagram target = states & reachable_;
  if (target == diagram_false()) throw std::logic_error("a way to an empty set");
  std::size_t depth = 0;
  while (depth < layers_.size() && (layers_[depth] & target) == diagram_false()) ++depth;
  if (depth == layers_.size()) {
    layers_until(target);
    depth = layers_.size() - 1;
  }
  std::vector<Diagram> on_way(depth + 1);
  on_way[depth] = layers_[depth] & target;
  for (std::size_t d = depth; d-- > 0;)
    on_way[d] = layers_[d] & pre_image_by_all(rules_, on_way[d + 1]);
  std::vector<CommandNumber> way;
  Diagram here = start_;
  for (std::size_t d = 1; d <= depth; ++d) {
    for (int c = 0; c < command_count(rules_); ++c) {
      const Diagram next = image(rules_, here, c) & on_way[d];
      if (next == diagram_false()) continue;
      way.push_back(static_cast<CommandNumber>(c));
      here = next;
      break;
    }
  }
  return way;
}

Diagram SymbolicEngine::winning() const {
  Diagram where = diagram_false();
  for (const CommandRelation& command : rules_.commands) where = where | command.full_score_win;
  return reachable_ & where;
}

Diagram SymbolicEngine::winnable() const {
  return saturated(winning(), Way::backwards, nullptr);
}

std::vector<CommandNumber> SymbolicEngine::shortest_win() const {
  const Diagram where = winning();
  if (where == diagram_false()) return {};
  std::vector<CommandNumber> way = path_to(where);
  Diagram here = start_;
  for (CommandNumber command : way) here = image(rules_, here, command);
  for (int c = 0; c < command_count(rules_); ++c) {
    if ((here & rules_.commands[static_cast<std::size_t>(c)].full_score_win) != diagram_false()) {
      way.push_back(static_cast<CommandNumber>(c));
      break;
    }
  }
  return way;
}

}  // namespace tamblewick

#endif
