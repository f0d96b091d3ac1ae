// The puzzle dependency chart: the steps every win takes and their necessary order.
#include "analysis/chart.hpp"

#include <algorithm>
#include <array>
#include <bit>

#include "analysis/naming.hpp"
#include "analysis/solve.hpp"
#include "analysis/trap_cost.hpp"
#include "checks/map.hpp"
#include "search/state_flow.hpp"
#include "search/state_parts.hpp"

namespace tamblewick {

namespace {

// The steps a walkthrough takes, in order, each once, with the states
// between which it first takes them.
struct Taken {
  ChartStep step;
  StateIndex before = NO_STATE;
  StateIndex after = NO_STATE;
};

ChartStep step_of(StepKind kind, int number) {
  ChartStep step;
  step.kind = kind;
  step.number = number;
  return step;
}

void add_step(std::vector<Taken>& taken, ChartStep step, StateIndex before, StateIndex after) {
  for (const Taken& t : taken) {
    if (t.step.kind == step.kind && t.step.number == step.number) return;
  }
  taken.push_back(Taken{step, before, after});
}

std::vector<Taken> steps_of(const StateSpace& space, const std::vector<CommandNumber>& walk) {
  const SearchGame& game = *space.game;
  std::vector<Taken> taken;
  PackedState state = start_state(game);
  for (const CommandNumber command : walk) {
    const Successor move = play_command(game, state, command);
    const StateView from = decode(game, state);
    const StateView to = decode(game, move.next);
    const StateIndex before = space.find(state);
    const StateIndex after = move.won ? NO_STATE : space.find(move.next);
    for (int a = 1; a <= ACTION_COUNT; ++a) {
      if ((move.succeeded >> a & 1) != 0)
        add_step(taken, step_of(StepKind::action, a), before, after);
    }
    for (int i = 1; i <= ITEM_COUNT; ++i) {
      if (holds_item(game, i) && !from.carried[i] && to.carried[i])
        add_step(taken, step_of(StepKind::item, i), before, after);
    }
    // The start room is where the player stands, not a step of the game.
    if (to.room != from.room && to.room != 1)
      add_step(taken, step_of(StepKind::room, to.room), before, after);
    state = move.next;
  }
  return taken;
}

// For the steps a win took: which of them every win takes (`needed`) and,
// per step b, the steps a that some win has not yet taken when it takes b
// (`early[b]` holds a: a is not always before b).
struct Order {
  std::vector<bool> needed;
  std::vector<std::vector<bool>> early;
};

// Steps first to first + 63 as the bits a move sets when it takes them,
// looked up by what the move does: the actions it makes succeed, the items
// it puts into the player's hands, the room it enters.
struct StepBits {
  std::uint64_t actions = 0;  // a bit each action that is a step
  std::array<std::uint64_t, ACTION_COUNT + 1> of_action{};
  std::vector<std::pair<int, std::uint64_t>> of_item;  // items the state holds
  std::vector<std::pair<Number, std::uint64_t>> of_room;
};

StepBits step_bits(const SearchGame& game, const std::vector<Taken>& taken, std::size_t first) {
  StepBits bits;
  const std::size_t end = std::min(taken.size(), first + 64);
  for (std::size_t n = first; n < end; ++n) {
    const std::uint64_t bit = std::uint64_t{1} << (n - first);
    const auto number = static_cast<std::size_t>(taken[n].step.number);
    switch (taken[n].step.kind) {
      case StepKind::action:
        bits.actions |= std::uint64_t{1} << number;
        bits.of_action[number] |= bit;
        break;
      case StepKind::item:
        // An item the state leaves out is never carried, or always.
        if (holds_item(game, taken[n].step.number))
          bits.of_item.emplace_back(taken[n].step.number, bit);
        break;
      case StepKind::room:
        bits.of_room.emplace_back(static_cast<Number>(taken[n].step.number), bit);
        break;
    }
  }
  return bits;
}

// Which of the steps the move takes, a bit each, read off the packed states.
std::uint64_t steps_taken(const SearchGame& game, const StepBits& bits, const PackedState& from,
                          const Successor& move) {
  std::uint64_t took = 0;
  for (std::uint64_t actions = move.succeeded & bits.actions; actions != 0; actions &= actions - 1)
    took |= bits.of_action[static_cast<std::size_t>(std::countr_zero(actions))];
  for (const auto& [item, bit] : bits.of_item) {
    if (!carried_in(game, from, item) && carried_in(game, move.next, item)) took |= bit;
  }
  const Number room = room_of(game, move.next);
  if (room == room_of(game, from)) return took;
  for (const auto& [step_room, bit] : bits.of_room) {
    if (room == step_room) took |= bit;
  }
  return took;
}

// What the wins do with the labels of steps first to first + 63: the
// labels a win still held (steps it never took), and per step the labels
// held when it was taken (steps not yet taken then).
struct Seen {
  std::uint64_t won_without = 0;
  std::vector<std::uint64_t> before_taking;
};

void note_wins(const StateSpace& space, const std::vector<StepBits>& parts, std::size_t batch,
               StateIndex index, std::uint64_t own, const PackedState& state,
               const std::vector<Successor>& moves, const std::vector<StateIndex>& leads_to,
               Seen& seen) {
  const SearchGame& game = *space.game;
  for (std::size_t m = 0; m < moves.size(); ++m) {
    const Successor& move = moves[m];
    // A move that stays can still take a step (an action that changes nothing).
    const StateIndex next = !move.won && move.next == state ? index : leads_to[m];
    const bool on_a_win = move.won || (next != NO_STATE && space.winnable(next));
    if (!on_a_win) continue;
    for (std::size_t part = 0; part < parts.size(); ++part) {
      const std::uint64_t took = steps_taken(game, parts[part], state, move);
      if (move.won && part == batch) seen.won_without |= own & ~took;
      for (std::uint64_t bits = took; bits != 0; bits &= bits - 1)
        seen.before_taking[part * 64 + static_cast<std::size_t>(std::countr_zero(bits))] |= own;
    }
  }
}

// Each step is a label that the moves taking it drop, flowing from the
// start through the states that can still win: a state holds a label when
// some way to it has not taken that step. Done for 64 steps at a time.
Order order_of(const StateSpace& space, const std::vector<Taken>& taken, unsigned threads) {
  const SearchGame& game = *space.game;
  const std::size_t count = taken.size();
  Order order;
  order.needed.assign(count, true);
  order.early.assign(count, std::vector<bool>(count, false));
  std::vector<StepBits> parts;
  for (std::size_t first = 0; first < count; first += 64)
    parts.push_back(step_bits(game, taken, first));
  for (std::size_t first = 0; first < count; first += 64) {
    const std::size_t batch = std::min<std::size_t>(64, count - first);
    const std::uint64_t all = batch == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << batch) - 1;
    std::vector<Seen> seen(workers(threads), Seen{0, std::vector<std::uint64_t>(count, 0)});
    const FlowVisit gather = [&](unsigned worker, StateIndex index, std::uint64_t own,
                                 const PackedState& state, const std::vector<Successor>& moves,
                                 const std::vector<StateIndex>& leads_to) {
      note_wins(space, parts, first / 64, index, own, state, moves, leads_to, seen[worker]);
    };
    const auto takes_step = [&](const PackedState& from, const Successor& move) {
      return steps_taken(game, parts[first / 64], from, move);
    };
    flow_labels(space, {Seed{0, all}}, takes_step, true, threads, gather);
    for (const Seen& part : seen) {
      for (std::size_t n = 0; n < batch; ++n) {
        if ((part.won_without >> n & 1) != 0) order.needed[first + n] = false;
        for (std::size_t b = 0; b < count; ++b) {
          if ((part.before_taking[b] >> n & 1) != 0) order.early[b][first + n] = true;
        }
      }
    }
  }
  return order;
}

// Rooms stay in the chart only where a step needs them: the room of an
// action, or where an item lies at the start.
bool room_needed(const World& game, const std::vector<Taken>& taken,
                 const std::vector<bool>& necessary, int room) {
  for (std::size_t n = 0; n < taken.size(); ++n) {
    if (!necessary[n]) continue;
    const ChartStep& step = taken[n].step;
    if (step.kind == StepKind::action && game.actions[step.number].room == room) return true;
    if (step.kind == StepKind::item && game.items[step.number].location == room) return true;
  }
  return false;
}

}  // namespace

std::string ChartStep::id() const {
  const char* kind_name = kind == StepKind::action ? "action"
                          : kind == StepKind::item ? "item"
                                                   : "room";
  return kind_name + std::to_string(number);
}

namespace {

// The steps every win takes, rooms only where a step needs them: indices
// into `taken`.
std::vector<std::size_t> kept_steps(const World& game, const std::vector<Taken>& taken,
                                    const Order& order) {
  std::vector<std::size_t> kept;
  for (std::size_t n = 0; n < taken.size(); ++n) {
    const ChartStep& step = taken[n].step;
    if (!order.needed[n]) continue;
    if (step.kind == StepKind::room && !room_needed(game, taken, order.needed, step.number))
      continue;
    kept.push_back(n);
  }
  return kept;
}

// The order every win keeps, transitively reduced.
void add_edges(const Order& order, const std::vector<std::size_t>& kept, Chart& chart) {
  const auto before = [&](std::size_t a, std::size_t b) {
    return a != b && !order.early[kept[b]][kept[a]];
  };
  for (std::size_t a = 0; a < kept.size(); ++a) {
    for (std::size_t b = 0; b < kept.size(); ++b) {
      if (!before(a, b)) continue;
      bool through_another = false;
      for (std::size_t c = 0; c < kept.size() && !through_another; ++c)
        through_another = before(a, c) && before(c, b);
      if (!through_another) chart.edges.emplace_back(a, b);
    }
  }
}

// The steps, each a point of no return when its first move on the
// shortest win loses something for good; gives what can happen from the
// start.
Reach add_steps(const StateSpace& space, const std::vector<Taken>& taken,
                const std::vector<std::size_t>& kept, unsigned threads, Chart& chart) {
  const SearchGame& search = *space.game;
  ActionSet win_needs;
  std::vector<StateIndex> ends;
  for (const std::size_t n : kept) {
    if (taken[n].step.kind == StepKind::action)
      win_needs[static_cast<std::size_t>(taken[n].step.number)] = true;
    ends.push_back(taken[n].before);
    ends.push_back(taken[n].after != NO_STATE ? taken[n].after : taken[n].before);
  }
  ends.push_back(0);  // the start, whose Reach is everything that can happen
  const std::vector<Reach> reach = reach_from_each(space, ends, threads);
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const Taken& step_taken = taken[kept[k]];
    ChartStep step = step_taken.step;
    if (step_taken.after != NO_STATE) {
      const StateView after = decode(search, space.state(step_taken.after));
      const Cost cost =
          cost_between(game_of(search), reach[2 * k], reach[2 * k + 1], after, win_needs);
      step.no_return = !cost.empty();
      if (step.no_return) step.lost = cost_words(search, after, cost);
    }
    chart.steps.push_back(std::move(step));
  }
  return reach.back();
}

// Actions that score, can be done, and are no step of the chart.
void add_optional(const World& game, const Reach& all, Chart& chart) {
  for (int a = 1; a < ACTION_COUNT; ++a) {
    const bool in_chart = std::any_of(
        chart.steps.begin(), chart.steps.end(),
        [&](const ChartStep& s) { return s.kind == StepKind::action && s.number == a; });
    if (!in_chart && game.actions[a].points > 0 && all.actions[static_cast<std::size_t>(a)]) {
      ChartStep step = step_of(StepKind::action, a);
      step.points = game.actions[a].points;
      chart.optional.push_back(step);
    }
  }
}

}  // namespace

Chart chart_of(const StateSpace& space, const std::vector<CommandNumber>& shortest_win,
               unsigned threads) {
  Chart chart;
  chart.end = space.end;
  if (space.end != ExploreEnd::complete) return chart;
  chart.winnable = space.size() > 0 && space.winnable(0);
  if (!chart.winnable) return chart;
  const std::vector<Taken> taken = steps_of(space, shortest_win);
  const Order order = order_of(space, taken, threads);
  const std::vector<std::size_t> kept = kept_steps(game_of(*space.game), taken, order);
  add_edges(order, kept, chart);
  const Reach all = add_steps(space, taken, kept, threads, chart);
  add_optional(game_of(*space.game), all, chart);
  return chart;
}

Chart chart_of(const World& world, const ExploreOptions& options) {
  SolveOptions solve;
  solve.dead_ends = true;
  solve.limits = options;
  const SolveResult found = solve_game(world, solve);
  if (found.space == nullptr || !found.dead_ends_found) {
    Chart chart;
    chart.end =
        found.end == SearchEnd::interrupted ? ExploreEnd::interrupted : ExploreEnd::state_limit;
    return chart;
  }
  return chart_of(*found.space, found.win, options.threads);
}

std::string step_label(const World& game, const ChartStep& step) {
  switch (step.kind) {
    case StepKind::action:
      return action_name(game, step.number);
    case StepKind::item:
      return "carry " + item_name(game, step.number);
    case StepKind::room:
      return "enter " + room_name(game, step.number);
  }
  return {};
}

std::string chart_dot(const World& game, const Chart& chart, std::string_view title) {
  std::string dot = "digraph chart {\n  label=\"" + dot_text(title) +
                    ": puzzle dependencies\";\n  labelloc=t;\n"
                    "  node [shape=box, style=rounded, fontname=\"Helvetica\"];\n";
  for (std::size_t n = 0; n < chart.steps.size(); ++n) {
    const ChartStep& step = chart.steps[n];
    const bool win = n + 1 == chart.steps.size();
    dot += "  " + step.id() + " [label=\"" + dot_text(step_label(game, step));
    if (step.no_return)
      dot += "\\npoint of no return\", color=red, penwidth=2, tooltip=\"" + dot_text(step.lost);
    dot += "\"";
    if (win) dot += ", shape=doubleoctagon";
    dot += "];\n";
  }
  for (const auto& [from, to] : chart.edges)
    dot += "  " + chart.steps[from].id() + " -> " + chart.steps[to].id() + ";\n";
  if (!chart.optional.empty()) {
    dot +=
        "  subgraph cluster_optional {\n    label=\"optional, for points\";\n    style=dashed;\n";
    for (const ChartStep& step : chart.optional)
      dot += "    " + step.id() + " [label=\"" + dot_text(step_label(game, step)) + "\\n+" +
             std::to_string(step.points) + "\"];\n";
    dot += "  }\n";
  }
  return dot + "}\n";
}

}  // namespace tamblewick
