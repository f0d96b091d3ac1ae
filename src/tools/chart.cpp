// The puzzle dependency chart: the steps every win takes and their necessary order.
#include "tools/chart.hpp"

#include <deque>

#include "tools/map.hpp"
#include "tools/trap_cost.hpp"

namespace tamblewick {

namespace {

// Whether the move from `from` to `to` takes the step.
bool takes(const ChartStep& step, const StateView& from, const Successor& move,
           const StateView& to) {
  // Bit N of move.succeeded stands for action N. Items and rooms are read from the two states
  // instead, so an item counts only as it goes from not carried to carried, not while it stays in
  // hand.
  switch (step.kind) {
    case StepKind::action:
      return (move.succeeded >> step.number & 1) != 0;
    case StepKind::item:
      return !from.carried[step.number] && to.carried[step.number];
    case StepKind::room:
      return from.room != step.number && to.room == step.number;
  }
  return false;
}

// A shortest win from the start: its commands, the winning one last.
std::vector<CommandNumber> shortest_win(const StateSpace& space) {
  std::vector<Successor> moves;
  // The scan stops at the first state with a winning move, so the win is a shortest one as long as
  // lower indices lie no farther from the start. The list is empty when no explored state has a
  // winning move.
  for (StateIndex s = 0; s < space.size(); ++s) {
    successors(*space.game, space.state(s), moves);
    for (const Successor& move : moves) {
      if (!move.won) continue;
      std::vector<CommandNumber> path = space.path_to(s);
      path.push_back(move.command);
      return path;
    }
  }
  return {};
}

// The steps a walkthrough takes, in order, each once, with the states
// between which it first takes them.
struct Taken {
  ChartStep step;
  // For a step first taken by the winning move, after is NO_STATE, because the result of that move
  // is not looked up in the space.
  StateIndex before = NO_STATE;
  StateIndex after = NO_STATE;
};

ChartStep step_of(StepKind kind, int number) {
  ChartStep step;
  step.kind = kind;
  step.number = number;
  return step;
}

// Keeps the first occurrence: an item dropped and taken again stays at its first place, with the
// states around that first take.
void add_step(std::vector<Taken>& taken, ChartStep step, StateIndex before, StateIndex after) {
  for (const Taken& t : taken) {
    if (t.step.kind == step.kind && t.step.number == step.number) return;
  }
  taken.push_back(Taken{step, before, after});
}

// Replays the commands from the start state and compares the states on each side of every move.
// One command can add several steps, which then share the same pair of states and stand in the
// order actions, items, room.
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
      if ((move.succeeded >> a & 1) != 0) add_step(taken, step_of(StepKind::action, a), before, after);
    }
    for (int i = 1; i <= ITEM_COUNT; ++i) {
      if (holds_item(game, i) && !from.carried[i] && to.carried[i])
        add_step(taken, step_of(StepKind::item, i), before, after);
    }
    // The start room is where the player stands, not a step of the game.
    if (to.room != from.room && to.room != 1) add_step(taken, step_of(StepKind::room, to.room), before, after);
    state = move.next;
  }
  return taken;
}

// What the winnable states allow while one step is never taken: whether a
// win is still reached, and which of the steps can be taken on a way to a
// win before it.
struct Without {
  bool wins = false;
  std::vector<bool> happens;
};

// Breadth-first search from state 0 that does not follow moves taking taken[avoided] and stays
// among states from which a win is still possible. When wins is false at the end, every win needs
// the avoided step.
Without without(const StateSpace& space, const std::vector<Taken>& taken, std::size_t avoided) {
  const SearchGame& game = *space.game;
  Without result;
  result.happens.assign(taken.size(), false);
  std::vector<bool> seen(space.size(), false);
  std::deque<StateIndex> queue;
  if (space.winnable(0)) queue.push_back(0);
  seen[0] = true;
  std::vector<Successor> moves;
  while (!queue.empty()) {
    const StateIndex at = queue.front();
    queue.pop_front();
    const StateView from = decode(game, space.state(at));
    successors(game, space.state(at), moves);
    for (const Successor& move : moves) {
      const StateIndex next = move.won ? NO_STATE : space.find(move.next);
      const bool on_a_win = move.won || (next != NO_STATE && space.winnable(next));
      if (!on_a_win) continue;
      const StateView to = decode(game, move.next);
      // Marked before the avoided move is dropped, so steps taken by that same move count as
      // happening. Two steps that one command takes together therefore do not each come out as
      // preceding the other.
      for (std::size_t n = 0; n < taken.size(); ++n) {
        if (takes(taken[n].step, from, move, to)) result.happens[n] = true;
      }
      if (takes(taken[avoided].step, from, move, to)) continue;
      if (move.won) result.wins = true;
      if (next != NO_STATE && !seen[next]) {
        seen[next] = true;
        queue.push_back(next);
      }
    }
  }
  return result;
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
  // The kind keeps equal numbers apart, as in action3, item3 and room3. chart_dot names its nodes
  // and the ends of its edges with this, so both must use the same form.
  const char* kind_name = kind == StepKind::action ? "action" : kind == StepKind::item ? "item" : "room";
  return kind_name + std::to_string(number);
}

Chart chart_of(const World& world, const ExploreOptions& options) {
  const std::shared_ptr<const SearchGame> search = compile_search_game(world, false);
  const StateSpace space = explore(search, options, true);
  Chart chart;
  chart.end = space.end;
  // In a search cut short, an unexplored win could make a step look necessary when it is not, so
  // only the reason for the end is returned.
  if (space.end != ExploreEnd::complete) return chart;
  chart.winnable = space.winnable(0);
  if (!chart.winnable) return chart;
  const World& game = game_of(*search);

  // One walk is enough to find the candidates: a step that every win takes is also on this win.
  // Each candidate then gets a search of its own, so the time grows with the number of steps on
  // the walk.
  const std::vector<Taken> taken = steps_of(space, shortest_win(space));
  std::vector<Without> avoiding;
  std::vector<bool> necessary(taken.size());
  for (std::size_t n = 0; n < taken.size(); ++n) {
    avoiding.push_back(without(space, taken, n));
    necessary[n] = !avoiding[n].wins;
  }
  std::vector<std::size_t> kept;  // indices into taken
  for (std::size_t n = 0; n < taken.size(); ++n) {
    const ChartStep& step = taken[n].step;
    if (!necessary[n]) continue;
    if (step.kind == StepKind::room && !room_needed(game, taken, necessary, step.number)) continue;
    kept.push_back(n);
  }
  // Here a and b are positions in kept. Step a comes before b when b cannot be taken on a way to a
  // win while a is avoided.
  const auto before = [&](std::size_t a, std::size_t b) {
    return a != b && !avoiding[kept[a]].happens[kept[b]];
  };
  // Drops an edge that a chain already implies: with lamp before door, door before gold and lamp
  // before gold, only the first two stay. Edges hold positions in kept, which serve as positions
  // in chart.steps because the loop below adds the steps in the same order.
  for (std::size_t a = 0; a < kept.size(); ++a) {
    for (std::size_t b = 0; b < kept.size(); ++b) {
      if (!before(a, b)) continue;
      bool through_another = false;
      for (std::size_t c = 0; c < kept.size() && !through_another; ++c)
        through_another = before(a, c) && before(c, b);
      if (!through_another) chart.edges.emplace_back(a, b);
    }
  }
  for (const std::size_t n : kept) {
    ChartStep step = taken[n].step;
    // A step without an after state, such as one first taken by the winning move, has no later
    // position to compare, so its cost is not worked out.
    if (taken[n].after != NO_STATE) {
      const Cost cost = cost_between(space, taken[n].before, taken[n].after);
      step.no_return = !cost.empty();
      if (step.no_return)
        step.lost = cost_words(*search, decode(*search, space.state(taken[n].after)), cost);
    }
    chart.steps.push_back(std::move(step));
  }
  const Reach reach = reach_from(space, 0);
  // The last action is the winning one and is left out. Others are listed when they give points,
  // are marked in reach and have no place in the chart.
  for (int a = 1; a < ACTION_COUNT; ++a) {
    const bool in_chart = std::any_of(chart.steps.begin(), chart.steps.end(), [&](const ChartStep& s) {
      return s.kind == StepKind::action && s.number == a;
    });
    if (!in_chart && game.actions[a].points > 0 && reach.actions[static_cast<std::size_t>(a)])
      {
      ChartStep step = step_of(StepKind::action, a);
      step.points = game.actions[a].points;
      chart.optional.push_back(step);
    }
  }
  return chart;
}

std::string step_label(const World& game, const ChartStep& step) {
  switch (step.kind) {
    case StepKind::action: {
      const Action& action = game.actions[step.number];
      const std::string_view phrase =
          action.command.empty() ? action.alt_command.view() : action.command.view();
      return "'" + std::string(phrase) + "'";
    }
    case StepKind::item:
      return "carry the " + std::string(game.items[step.number].noun.view());
    case StepKind::room:
      return "enter " + std::string(game.rooms[step.number].name.view());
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
    // The label's quote is still open here. This branch closes it and opens the tooltip's, so
    // either way one quote is left for the next statement to close.
    if (step.no_return) dot += "\\npoint of no return\", color=red, penwidth=2, tooltip=\"" +
                               dot_text(step.lost);
    dot += "\"";
    if (win) dot += ", shape=doubleoctagon";
    dot += "];\n";
  }
  for (const auto& [from, to] : chart.edges)
    dot += "  " + chart.steps[from].id() + " -> " + chart.steps[to].id() + ";\n";
  // Graphviz draws a box around a subgraph when its name begins with "cluster", so the prefix
  // matters.
  if (!chart.optional.empty()) {
    dot += "  subgraph cluster_optional {\n    label=\"optional, for points\";\n    style=dashed;\n";
    for (const ChartStep& step : chart.optional)
      dot += "    " + step.id() + " [label=\"" + dot_text(step_label(game, step)) + "\\n+" +
             std::to_string(step.points) + "\"];\n";
    dot += "  }\n";
  }
  return dot + "}\n";
}

}  // namespace tamblewick
