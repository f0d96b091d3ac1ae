// The search's compiled rules played on functions of the state: one relation per command.
#ifndef TAMBLEWICK_NO_DECISION_DIAGRAMS  // the studio's WebAssembly has no BuDDy
#include "symbolic/symbolic_rules.hpp"

#include <algorithm>
#include <stdexcept>

namespace tamblewick {

namespace {

// --- The variables and their order -------------------------------------------

bool same_field(Field a, Field b) {
  return a.word == b.word && a.shift == b.shift && a.bits == b.bits;
}

// Keeps the first place a field is given and ignores later mentions, so callers may add the same
// field freely. A repeat let through would make lay_out number its bits twice and leave dead
// positions behind. A field of no bits has nothing to place.
void add_field(std::vector<Field>& order, Field field) {
  if (field.bits == 0) return;
  for (const Field& known : order)
    if (same_field(known, field)) return;
  order.push_back(field);
}

// Puts an item's place and its carried bit side by side, because taking and dropping write both at
// once. An item that is not held adds no variables.
void add_item(std::vector<Field>& order, const SearchGame& game, int item) {
  if (!game.item_held[item]) return;
  add_field(order, game.place[item]);
  add_field(order, game.carried[item]);
}

// The items and done flags an action reads or writes, in the order it
// meets them: its needs, its own flag, what it places.
void add_action_fields(std::vector<Field>& order, const SearchGame& game, int number) {
  const Action& action = game.world->actions[number];
  // Item numbers stand at the odd places 1, 3, 5 and 7 of the row; a number that names no item is
  // passed over.
  for (int first = 1; first <= 7; first += 2) {
    const Number item = action.place_need[first];
    if (World::Items::names(item)) add_item(order, game, item);
  }
  for (int first = 1; first <= 5; first += 2) {
    const Number other = action.state_need[first];
    if (World::Actions::names(other) && game.action_held[other]) add_field(order, game.done[other]);
  }
  if (game.action_held[number]) add_field(order, game.done[number]);
  for (int first = 1; first <= 7; first += 2) {
    const Number item = action.place_effect[first];
    if (World::Items::names(item)) add_item(order, game, item);
  }
  // In this row place 1 names an action and places 3, 5 and 7 name items, so the two are handled
  // apart.
  const Number trigger = action.state_effect[1];
  if (World::Actions::names(trigger) && game.action_held[trigger])
    add_field(order, game.done[trigger]);
  for (int first = 3; first <= 7; first += 2) {
    const Number item = action.state_effect[first];
    if (World::Items::names(item)) add_item(order, game, item);
  }
}

// Both rules yield the same fields and differ only in their sequence. After the actions have had
// their say, the loops over items and flags pick up what no action mentioned; add_field drops the
// rest as repeats.
std::vector<Field> field_order(const SearchGame& game, VariableOrder rule) {
  std::vector<Field> order;
  add_field(order, game.room);
  if (rule == VariableOrder::by_action) {
    for (int a = 1; a <= ACTION_COUNT; ++a) add_action_fields(order, game, a);
  }
  for (int i = 1; i <= ITEM_COUNT; ++i) add_item(order, game, i);
  for (int a = 1; a <= ACTION_COUNT; ++a)
    if (game.action_held[a]) add_field(order, game.done[a]);
  // The score sums what the actions above it did.
  if (game.with_score) add_field(order, game.score);
  if (rule == VariableOrder::layout) {
    std::sort(order.begin(), order.end(), [](Field a, Field b) {
      return a.word != b.word ? a.word < b.word : a.shift < b.shift;
    });
  }
  return order;
}

// Fills two tables that are each other's inverse: position maps a packed bit to its place in the
// order, packed_bit maps back. If a 3-bit field comes first, its bit 2 gets position 0, bit 1
// position 1 and bit 0 position 2, and the next field starts at 3.
void lay_out(SymbolicRules& rules, VariableOrder rule) {
  for (auto& word : rules.position) word.fill(-1);
  for (const Field& field : field_order(*rules.game, rule)) {
    for (int b = field.bits; b-- > 0;) {  // the most significant bit first
      rules.position[field.word][field.shift + b] = rules.bits++;
      rules.packed_bit.push_back({field.word, field.shift + b});
    }
  }
}

// The field must be one that field_order listed: for any other bit the table holds -1, which is no
// index into the functions.
int position_of(const SymbolicRules& rules, Field field, int bit) {
  return rules.position[field.word][field.shift + bit];
}

// --- The state as functions --------------------------------------------------

using Functions = std::vector<Diagram>;  // per position: the bit's value after the command so far

Diagram exclusive_or(const Diagram& a, const Diagram& b) {
  return !equivalent(a, b);
}

// The result is a set of states before the command: those in which the field holds the value at
// this point of the turn. For value 5 in a 3-bit field it is bit 0 and not bit 1 and bit 2.
Diagram equals(const SymbolicRules& rules, const Functions& bits, Field field,
               std::uint64_t value) {
  if (value > field_mask(field)) return diagram_false();  // a value the field never holds
  Diagram all = diagram_true();
  for (int b = 0; b < field.bits; ++b) {
    const Diagram& bit = bits[position_of(rules, field, b)];
    all = all & (((value >> b) & 1) != 0 ? bit : !bit);
  }
  return all;
}

// Where the condition holds the field takes the value, elsewhere each bit keeps its function: a
// one is or-ed in, a zero is cut out. The condition must not refer to an element of bits, since
// the loop overwrites those as it goes.
void put_if(const SymbolicRules& rules, Functions& bits, const Diagram& condition, Field field,
            std::uint64_t value) {
  // Checked before any bit is touched, and whatever the condition: even one that holds nowhere
  // does not excuse a value that is too wide.
  if (value > field_mask(field)) throw std::logic_error("a value wider than its field");
  for (int b = 0; b < field.bits; ++b) {
    Diagram& bit = bits[position_of(rules, field, b)];
    bit = ((value >> b) & 1) != 0 ? condition | bit : minus(bit, condition);
  }
}

// The 16-bit score plus the points, stopping at the limits as
// add_within_limits does, where the condition holds.
void add_points_if(const SymbolicRules& rules, Functions& bits, const Diagram& condition,
                   Number points) {
  if (points == 0) return;
  const Field field = rules.game->score;
  // Two's complement lets one adder serve gains and losses: -1 becomes 0xFFFF, and adding that to
  // 5 leaves 4 once the last carry is dropped.
  const auto addend = static_cast<std::uint16_t>(points);
  Functions sum(16);
  Diagram carry = diagram_false();
  for (int b = 0; b < 16; ++b) {
    const Diagram& bit = bits[position_of(rules, field, b)];
    const bool one = ((addend >> b) & 1) != 0;
    // A ripple-carry adder with one side constant. Adding a one, the sum bit is set when bit and
    // carry agree, and a carry leaves if either is set; adding a zero, it is set when they differ,
    // and a carry leaves only if both are.
    sum[b] = one ? equivalent(bit, carry) : exclusive_or(bit, carry);
    carry = one ? bit | carry : bit & carry;
  }
  const Diagram& sign = bits[position_of(rules, field, 15)];
  // Overflow shows as a sign that flipped the wrong way: 0x7FFF + 1 gives 0x8000 and is held at
  // 0x7FFF, 0x8000 - 1 gives 0x7FFF and is held at 0x8000. It must be worked out before the loop
  // below overwrites the stored sign.
  const Diagram overflow = points > 0 ? minus(sum[15], sign) : minus(sign, sum[15]);
  const bool limit_bit = points > 0;  // 0x7FFF has every bit but the sign's set, 0x8000 only it
  for (int b = 0; b < 16; ++b) {
    const bool limit = b == 15 ? !limit_bit : limit_bit;
    const Diagram after = if_then_else(overflow, limit ? diagram_true() : diagram_false(), sum[b]);
    Diagram& bit = bits[position_of(rules, field, b)];
    bit = if_then_else(condition, after, bit);
  }
}

// Whether the 16-bit score is at least the value, both signed.
Diagram score_at_least(const SymbolicRules& rules, const Functions& bits, Number value) {
  const Field field = rules.game->score;
  // Offset by 2^15 (the sign bit flipped), signed order is unsigned order.
  const auto offset = static_cast<std::uint16_t>(static_cast<std::uint16_t>(value) ^ 0x8000);
  // Compares from the lowest bit up, each higher bit overruling those below; it starts true
  // because equal is enough. A one in the threshold demands the bit and keeps the verdict so far,
  // a zero lets a set bit decide alone. With two bits and threshold 1, bit 0 gives "bit 0", then
  // bit 1 gives "bit 1 or bit 0": 1, 2 and 3 pass.
  Diagram at_least = diagram_true();
  for (int b = 0; b < 16; ++b) {
    const Diagram& stored = bits[position_of(rules, field, b)];
    // The stored sign is flipped like the threshold's: -1 (0xFFFF) compares as 0x7FFF, below 0,
    // which compares as 0x8000.
    const Diagram bit = b == 15 ? !stored : stored;
    at_least = ((offset >> b) & 1) != 0 ? bit & at_least : bit | at_least;
  }
  return at_least;
}

// --- One command, as play_command plays it -----------------------------------

struct Turn {
  Functions bits;
  // The states in which the command has been answered so far; move() is kept out of them.
  Diagram answered;
  Diagram won = diagram_false();
  // One entry per attempted action in the order played, each with the states before the command in
  // which it succeeded.
  std::vector<std::pair<int, Diagram>> succeeded;
};

Diagram in_room(const SymbolicRules& rules, const Functions& bits, int room) {
  return equals(rules, bits, rules.game->room, static_cast<std::uint64_t>(room));
}

// Items are handled one after another on the functions as they then stand, takes before drops, so
// a drop also sees what this same command has just taken.
void take_and_drop(const SymbolicRules& rules, const CommandProgram& program, Turn& turn) {
  const SearchGame& game = *rules.game;
  for (int item : program.take) {
    // Gathered over all rooms before anything is written: both writes below need the place the
    // item had before the take.
    Diagram here = diagram_false();
    for (int r = 1; r <= ROOM_COUNT; ++r) {
      here = here | (in_room(rules, turn.bits, r) &
                     equals(rules, turn.bits, game.place[item], game.room_place[item][r]));
    }
    put_if(rules, turn.bits, here, game.carried[item], 1);
    put_if(rules, turn.bits, here, game.place[item], game.room_place[item][0]);
  }
  for (int item : program.drop) {
    // Must be read before the carried bit is cleared on the next lines, or no state would be left
    // in which to place the item.
    const Diagram carried = equals(rules, turn.bits, game.carried[item], 1);
    const Functions before = turn.bits;
    put_if(rules, turn.bits, carried, game.carried[item], 0);
    for (int r = 1; r <= ROOM_COUNT; ++r) {
      put_if(rules, turn.bits, carried & in_room(rules, before, r), game.place[item],
             game.room_place[item][r]);
    }
  }
}

void place_all_if(const SymbolicRules& rules, Turn& turn, const Diagram& condition,
                  const std::vector<Placement>& placements) {
  for (const Placement& placement : placements)
    put_if(rules, turn.bits, condition, placement.field, placement.index);
}

void succeed_if(const SymbolicRules& rules, const ActionProgram& step, const Diagram& condition,
                Turn& turn) {
  const SearchGame& game = *rules.game;
  // The order from here on matters, as each step reads what earlier ones wrote: placements, the
  // carried pass, the trigger, the action's own flag, points, room, and last the test for a win.
  place_all_if(rules, turn, condition, step.placements);
  for (const CarriedPass& pass : game.carried_pass) {
    // Looks at every item in the pass, not only those just placed. It runs before the trigger's
    // placements, so what those move is not seen by this pass.
    const Diagram lands = condition & equals(rules, turn.bits, game.place[pass.item], pass.index);
    put_if(rules, turn.bits, lands, game.carried[pass.item], 1);
  }
  // Stays empty for an action without a trigger. A trigger that tests a flag reads it before this
  // action's own flag is set below.
  Diagram fires = diagram_false();
  if (step.trigger == Trigger::always) fires = condition;
  if (step.trigger == Trigger::when_done_is)
    fires = condition & equals(rules, turn.bits, step.trigger_field, step.trigger_value);
  place_all_if(rules, turn, fires, step.triggered);
  if (step.once && step.held) put_if(rules, turn.bits, condition, step.done, 1);
  if (game.with_score) add_points_if(rules, turn.bits, condition, step.points);
  if (step.destination != 0)
    put_if(rules, turn.bits, condition, game.room, static_cast<std::uint64_t>(step.destination));
  turn.succeeded.emplace_back(step.number, condition);
  // The last action's flag decides the win, read after all effects. Any success that finds it set
  // wins, not only the success of that action itself.
  if (game.action_held[ACTION_COUNT])
    turn.won = turn.won | (condition & equals(rules, turn.bits, game.done[ACTION_COUNT], 1));
}

Diagram within_reach(const SymbolicRules& rules, const Turn& turn, const ActionProgram& step) {
  return step.anywhere ? diagram_true() : in_room(rules, turn.bits, step.room);
}

Diagram needs_met(const SymbolicRules& rules, const Turn& turn, const ActionProgram& step) {
  // Tests only the bits in the mask: with mask 110 and value 010, bit 1 must be set, bit 2 clear,
  // and bit 0 may be either. No mask bits means no needs, hence the start from true.
  Diagram met = diagram_true();
  for (int w = 0; w < STATE_WORDS; ++w) {
    for (int bit = 0; bit < 64; ++bit) {
      if (((step.needs.mask[w] >> bit) & 1) == 0) continue;
      const Diagram& value = turn.bits[rules.position[w][bit]];
      met = met & (((step.needs.value[w] >> bit) & 1) != 0 ? value : !value);
    }
  }
  return met;
}

void run_step(const SymbolicRules& rules, const ActionProgram& step, Turn& turn) {
  const Diagram playing = !turn.won;  // a win ends the turn
  // A function rather than a stored set, because the undo below clears the flag: the attempt after
  // it must see the new value. An action whose flag is not held counts as not done.
  const auto done = [&] {
    return step.held ? equals(rules, turn.bits, step.done, 1) : diagram_false();
  };
  if (step.undoes) {
    const Diagram undone = playing & done() & within_reach(rules, turn, step);
    put_if(rules, turn.bits, undone, step.done, 0);
    // An undo counts as an answer, so the command does not also move the player in these states.
    turn.answered = turn.answered | undone;
  }
  if (step.attempts && step.possible) {
    const Diagram succeeds = minus(playing, done()) & needs_met(rules, turn, step);
    succeed_if(rules, step, succeeds, turn);
  }
}

void move(const SymbolicRules& rules, int direction, const Diagram& condition, Turn& turn) {
  const SearchGame& game = *rules.game;
  // Rooms are compared with this copy so that one command takes one step. Read from the functions
  // being written, a state moved from room 1 to room 2 would be moved on again when the loop
  // reaches r = 2.
  const Functions before = turn.bits;
  for (int r = 1; r <= ROOM_COUNT; ++r) {
    const Exit& exit = game.exits[static_cast<std::size_t>(r)][direction];
    if (exit.to == 0 || exit.gate == Gate::closed) continue;
    Diagram moves = condition & in_room(rules, before, r);
    if (exit.gate == Gate::when_done_is)
      moves = moves & equals(rules, before, exit.done, exit.value);
    put_if(rules, turn.bits, moves, game.room, static_cast<std::uint64_t>(exit.to));
  }
}

Turn play(const SymbolicRules& rules, const CommandProgram& program) {
  Turn turn;
  // Before anything is played each bit is simply its own variable. A bit that still equals it at
  // the end was not changed, which relation_of relies on.
  for (int k = 0; k < rules.bits; ++k) turn.bits.push_back(variable(2 * k));
  turn.answered = program.answered ? diagram_true() : diagram_false();
  take_and_drop(rules, program, turn);
  for (const ActionProgram& step : program.actions) run_step(rules, step, turn);
  // Movement comes last and only where the turn was neither won nor answered; a program answered
  // from the outset moves nowhere.
  if (program.direction != 0) move(rules, program.direction, minus(!turn.won, turn.answered), turn);
  return turn;
}

bool has(const CommandSet& set, int command) {
  return ((set[static_cast<std::size_t>(command) / 64] >> (command % 64)) & 1) != 0;
}

// The states where successors() tries the command: elsewhere it changes
// nothing and is no move.
Diagram worth_trying(const SymbolicRules& rules, const Functions& bits, int command) {
  const SearchGame& game = *rules.game;
  Diagram worth = diagram_false();
  for (int r = 1; r <= ROOM_COUNT; ++r) {
    // True here means the command is worth trying anywhere in room r; otherwise only the items
    // lying in that room can make it so.
    Diagram here =
        has(game.in_room[static_cast<std::size_t>(r)], command) ? diagram_true() : diagram_false();
    for (int i = 1; i <= ITEM_COUNT; ++i) {
      if (game.item_held[i] && has(game.take_here[i], command))
        here = here | equals(rules, bits, game.place[i], game.room_place[i][r]);
    }
    worth = worth | (in_room(rules, bits, r) & here);
  }
  // A drop depends on what is carried, not on the room, so it stands outside the loop over rooms.
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    if (game.item_held[i] && has(game.drop_carried[i], command))
      worth = worth | equals(rules, bits, game.carried[i], 1);
  }
  return worth;
}

CommandRelation relation_of(const SymbolicRules& rules, const CommandProgram& program, int number) {
  const Turn turn = play(rules, program);
  Functions bits;
  for (int k = 0; k < rules.bits; ++k) bits.push_back(variable(2 * k));
  // Judged on the state before the command, hence fresh variables and not the turn's functions.
  const Diagram worth = worth_trying(rules, bits, number);
  CommandRelation command;
  command.won = turn.won & worth;
  for (const auto& [action, where] : turn.succeeded)
    command.succeeded.emplace_back(action, where & worth);
  command.moves_only = program.actions.empty();
  command.full_score_win = command.won;
  if (rules.game->with_score) {
    // Uses the functions after the command, so points earned by the winning command itself count.
    command.full_score_win =
        command.won & score_at_least(rules, turn.bits, rules.game->world->max_score);
  }
  std::vector<int> written;
  std::vector<int> twins;
  // Winning states are cut out here, so neither image() nor pre_image() follows a win any further.
  command.relation = minus(worth, turn.won);
  for (int k = rules.bits; k-- > 0;) {  // the bottom first keeps the conjunction small
    // An unchanged bit gets no twin: its even variable speaks for the state before and after
    // alike. This keeps the relation small, and image() must then not quantify that bit away.
    if (turn.bits[k] == variable(2 * k)) continue;
    written.push_back(2 * k);
    twins.push_back(2 * k + 1);
    command.relation = command.relation & equivalent(variable(2 * k + 1), turn.bits[k]);
  }
  const int count = static_cast<int>(written.size());
  command.changes = count != 0;
  command.written = variable_set(written.data(), count);
  command.written_twins = variable_set(twins.data(), count);
  // Entry i of both lists belongs to the same bit, so the pairs line up as 2k to 2k + 1.
  command.to_twins = renaming(written.data(), twins.data(), count);
  return command;
}

}  // namespace

SymbolicRules symbolic_rules(std::shared_ptr<const SearchGame> game, VariableOrder order) {
  SymbolicRules rules;
  rules.game = std::move(game);
  rules.order = order;
  lay_out(rules, order);
  // The layout has to come first, since it counts the bits, and this has to precede the first
  // diagram built. Two variables per bit leave room for the twins.
  start_diagrams(2 * rules.bits);
  std::vector<int> twins;
  std::vector<int> bits;
  for (int k = 0; k < rules.bits; ++k) {
    twins.push_back(2 * k + 1);
    bits.push_back(2 * k);
  }
  // One renaming for all commands: it covers every twin, and those a command did not write do not
  // occur in its image.
  rules.twins_to_bits = renaming(twins.data(), bits.data(), rules.bits);
  // A command's index here is the number that image() and pre_image() take and that the game's
  // command sets are looked up by.
  for (std::size_t c = 0; c < rules.game->programs.size(); ++c)
    rules.commands.push_back(relation_of(rules, rules.game->programs[c], static_cast<int>(c)));
  return rules;
}

// Fixes every laid-out bit, working from the bottom of the order up. Bits of the packed state
// without a position are ignored.
Diagram state_set(const SymbolicRules& rules, const PackedState& state) {
  Diagram set = diagram_true();
  for (int k = rules.bits; k-- > 0;) {
    const auto [word, bit] = rules.packed_bit[static_cast<std::size_t>(k)];
    const bool one = ((state.words[word] >> bit) & 1) != 0;
    set = set & (one ? variable(2 * k) : negated_variable(2 * k));
  }
  return set;
}

PackedState first_state(const SymbolicRules& rules, const Diagram& states) {
  struct Writer {
    const SymbolicRules* rules;
    PackedState state;
  } writer{&rules, {}};
  const auto put = [](void* context, int variable, bool value) {
    auto& out = *static_cast<Writer*>(context);
    // Halving a variable gives its position, so variable 6 is position 3. The set must depend on
    // even variables only. The state starts at zero, so only ones need writing.
    const auto [word, bit] = out.rules->packed_bit[static_cast<std::size_t>(variable / 2)];
    if (value) out.state.words[word] |= std::uint64_t{1} << bit;
  };
  if (!first_assignment(states, put, &writer)) throw std::logic_error("no state in an empty set");
  return writer.state;
}

Diagram field_is(const SymbolicRules& rules, Field field, std::uint64_t value) {
  Functions bits;
  for (int k = 0; k < rules.bits; ++k) bits.push_back(variable(2 * k));
  return equals(rules, bits, field, value);
}

Diagram image(const SymbolicRules& rules, const Diagram& states, int command) {
  const CommandRelation& relation = rules.commands[static_cast<std::size_t>(command)];
  // With no bit written the relation has no twins and is just the set of states where the command
  // applies without winning; each leads to itself.
  if (!relation.changes) return states & relation.relation;
  // Joins the states with the relation and drops the old values of the written bits, which leaves
  // the new ones in the twins; renaming then brings them back to even variables. If a command sets
  // bit k, states with 2k clear become 2k + 1 set, then 2k set.
  return renamed(and_exists(states, relation.relation, relation.written), rules.twins_to_bits);
}

Diagram pre_image(const SymbolicRules& rules, const Diagram& states, int command) {
  const CommandRelation& relation = rules.commands[static_cast<std::size_t>(command)];
  if (!relation.changes) return states & relation.relation;
  // The reverse of image(): the written bits of the target states move to their twins first, which
  // frees the even variables for the values before the command. Dropping the twins afterwards
  // leaves the states that lead into the set.
  return and_exists(renamed(states, relation.to_twins), relation.relation, relation.written_twins);
}

}  // namespace tamblewick

#endif
