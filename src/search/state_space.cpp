// A game's rules compiled into moves on packed states, and the runner's own turn as their measure.
#include "search/state_space.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "console/cp437.hpp"
#include "console/key_decoding.hpp"
#include "driver/driver.hpp"
#include "rules/action_rules.hpp"
#include "rules/item_terms.hpp"
#include "rules/words.hpp"
#include "search/search_game.hpp"

namespace tamblewick {

// On a little-endian machine the low bits of the first word come first in memory, so the first
// (bits + 7) / 8 bytes hold every field in use. With the other byte order, cutting a partly used
// word short would keep its empty high bytes and lose its fields.
static_assert(std::endian::native == std::endian::little, "states are stored as their first bytes");

namespace {

// --- Where each part of the state lies ---------------------------------------

int bits_for(std::size_t values) {
  // The smallest width that tells the values apart: 1 value takes 0 bits, 2 take 1, and 22 take 5,
  // since 2^4 = 16 is too few and 2^5 = 32 is enough.
  int bits = 0;
  while ((std::size_t{1} << bits) < values) ++bits;
  return bits;
}

// Fields are handed out in the order of the calls, and `game.bits` counts skipped bits too. With
// 62 bits used, a field of 5 would end at 67, so it goes to word 1 at shift 0 and `game.bits`
// becomes 69.
Field add_field(SearchGame& game, int bits) {
  int word = game.bits / 64;
  int shift = game.bits % 64;
  if (shift + bits > 64) {  // a field never straddles two words
    ++word;
    shift = 0;
  }
  if (word >= STATE_WORDS) throw std::length_error("the game's state does not fit the search");
  game.bits = word * 64 + shift + bits;
  game.words = std::max(game.words, word + 1);
  return Field{static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(shift),
               static_cast<std::uint8_t>(bits)};
}

// The order of first mention fixes the index a place is stored as, and the length of the list
// fixes the field's width. So every place must be in the list before lay_out adds the item's
// field.
void add_place(SearchGame& game, int item, Number place) {
  std::vector<Number>& places = game.places[item];
  if (std::find(places.begin(), places.end(), place) == places.end()) places.push_back(place);
}

// A column holds pairs of an item and a place, at 1-2, 3-4, 5-6 and 7-8. A caller passes 3 for
// `state_effect`, whose first pair names the action that triggers the others.
void note_placements(SearchGame& game, const PairColumn& column, int first_pair) {
  for (int first = first_pair; first <= 7; first += 2) {
    const Number item = column[first];
    if (World::Items::names(item)) add_place(game, item, column[first + 1]);
  }
}

bool names_an_item(const PairColumn& column, int first_pair) {
  for (int first = first_pair; first <= 7; first += 2) {
    if (World::Items::names(column[first])) return true;
  }
  return false;
}

// Whether the action's success can change the state or the points a move
// scores: only a success that merely answers changes nothing. Points count
// even when the score is not searched, since every move reports them.
bool has_effect(const Action& action) {
  // The trigger pair of `state_effect` does not count by itself: it only decides whether the
  // placements after it happen.
  return is_once_only(action) || names_an_item(action.place_effect, 1) ||
         names_an_item(action.state_effect, 3) || World::Rooms::names(action.destination) ||
         action.points != 0;
}

// The items whose place can change what happens: those an action with an
// effect needs somewhere (with `every_need`, those any action needs).
std::array<bool, ITEM_COUNT + 1> items_needed(const World& game, bool every_need) {
  // Leaving an item out merges the states that differ only in it, which keeps the space small. The
  // price is that an action that merely answers may need an item the state does not follow;
  // lay_out leaves such actions out of `success_followed`.
  std::array<bool, ITEM_COUNT + 1> needed{};
  for (const Action& action : game.actions) {
    if (!every_need && !has_effect(action)) continue;
    for (int first = 1; first <= 7; first += 2) {
      const Number item = action.place_need[first];
      if (World::Items::names(item)) needed[item] = true;
    }
  }
  return needed;
}

// Whether every item the action needs somewhere is part of the state.
bool needs_only_held_items(const SearchGame& game, const Action& action) {
  for (int first = 1; first <= 7; first += 2) {
    const Number item = action.place_need[first];
    if (World::Items::names(item) && !game.item_held[item]) return false;
  }
  return true;
}

// An item's place is stored as its index among the places it can ever have:
// where it starts, every place an action can put it, and, for an item the
// player can name, nowhere and every room (taking and dropping). An
// action's done flag is stored when the action can become done: it is done
// once and can be typed.
void lay_out(SearchGame& game, const World& world, bool every_need) {
  // This comes first, since the places, the fields and the followed successes below all ask which
  // items are held.
  game.item_held = items_needed(world, every_need);
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    add_place(game, i, world.items[i].location);
    if (game.item_held[i] && !world.items[i].noun.empty()) {
      for (Number place = 0; place <= ROOM_COUNT; ++place) add_place(game, i, place);
    }
  }
  for (const Action& action : world.actions) {
    note_placements(game, action.place_effect, 1);
    note_placements(game, action.state_effect, 3);
  }
  // Rooms count from 1 and are stored as they are, so the field must hold ROOM_COUNT itself, one
  // value more than there are rooms.
  game.room = add_field(game, bits_for(ROOM_COUNT + 1));
  if (game.with_score) game.score = add_field(game, 16);
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    if (!game.item_held[i]) {
      // The places gathered above are dropped for an item left out, so that its one entry is where
      // it starts: decode reads entry 0 without asking the state.
      game.places[i].assign(1, world.items[i].location);
      continue;
    }
    // The place and the carried flag are separate fields because the world keeps them separately,
    // and the rules can change one without the other.
    game.place[i] = add_field(game, bits_for(game.places[i].size()));
    game.carried[i] = add_field(game, 1);
  }
  for (int a = 1; a <= ACTION_COUNT; ++a) {
    const Action& action = world.actions[a];
    // An action without a flag here counts as not done in every state. The compiling functions
    // below rely on that to settle at once each need, trigger and gate that asks for its flag.
    game.action_held[a] = is_once_only(action) && (can_be_typed(action.command.view()) ||
                                                   can_be_typed(action.alt_command.view()));
    if (game.action_held[a]) game.done[a] = add_field(game, 1);
  }
  // Taken only after the last add_field, so that it covers every field; a field added later would
  // lie beyond the stored bytes.
  game.bytes = (game.bits + 7) / 8;
  for (int a = 1; a <= ACTION_COUNT; ++a) {
    if (needs_only_held_items(game, world.actions[a]))
      game.success_followed |= std::uint64_t{1} << a;
  }
}

// The index of a place among the item's places, or NO_PLACE.
std::uint64_t index_of_place(const SearchGame& game, int item, Number place) {
  // NO_PLACE means the item can never be there. compile_needs then calls the action impossible,
  // compile_carried_pass skips the item, and state_of throws.
  const std::vector<Number>& places = game.places[item];
  const auto found = std::find(places.begin(), places.end(), place);
  return found == places.end() ? NO_PLACE : static_cast<std::uint64_t>(found - places.begin());
}

// --- The commands ------------------------------------------------------------

bool is_phrase_of_an_action(const World& game, std::string_view command) {
  return std::any_of(game.actions.begin(), game.actions.end(), [&](const Action& action) {
    return action.command == command || action.alt_command == command ||
           action.undo_command == command;
  });
}

}  // namespace

std::vector<std::string> typeable_commands(const World& game) {
  // A command's position in this list becomes its number, so the order decides the numbers in
  // every Successor and the order successors gives them in. A phrase shared by several actions is
  // listed once, and compile_command gathers all of them.
  std::vector<std::string> commands;
  const auto add = [&](std::string_view command) {
    if (can_be_typed(command) &&
        std::find(commands.begin(), commands.end(), command) == commands.end())
      commands.emplace_back(command);
  };
  for (const Direction& direction : DIRECTIONS) {
    // The letter i is the inventory: the way in is typed as its word.
    const std::string letter(1, direction.letter);
    // When an action's phrase is the bare letter, typing the letter is answered by that action and
    // does not move the player. The word still moves, as it is a different phrase, so both are
    // listed.
    if (direction.letter == 'i' || is_phrase_of_an_action(game, letter)) {
      add(direction.word);
      if (direction.letter == 'i') continue;
    }
    add(letter);
  }
  for (const Item& item : game.items) {
    if (item.noun.empty()) continue;
    add(std::string(words::GET) + std::string(item.noun.view()));
    add(std::string(words::DROP) + std::string(item.noun.view()));
  }
  add(std::string(words::GET) + "all");
  add(words::DROP_ALL);
  // Empty phrases need no check here, since can_be_typed refuses them.
  for (const Action& action : game.actions) {
    add(action.command.view());
    add(action.alt_command.view());
    add(action.undo_command.view());
  }
  return commands;
}

namespace {

// --- Compiling the rules -----------------------------------------------------

// Adds a need that the field hold the value; false when the field is
// already needed with another value, so that both can never hold.
bool set_value(Mask& mask, Field field, std::uint64_t value) {
  // The mask, not the value, tells whether the field is already needed, because a needed value of
  // 0 sets no value bits. An item needed in two different rooms gives two indexes for one field,
  // and the second call returns false.
  const std::uint64_t bits = field_mask(field) << field.shift;
  const std::uint64_t wanted = value << field.shift;
  if ((mask.mask[field.word] & bits) != 0 && (mask.value[field.word] & bits) != wanted)
    return false;
  mask.mask[field.word] |= bits;
  mask.value[field.word] |= wanted;
  return true;
}

// The needs of an action as one mask: its room, the places of its items
// and the done flags of other actions. A need that can never be met makes
// the action impossible.
bool compile_needs(const SearchGame& game, const World& world, const Action& action, Mask& needs) {
  if (action.room != ANY_ROOM) {
    // A room number that is neither ANY_ROOM nor a room can never be where the player stands.
    if (!World::Rooms::names(action.room)) return false;
    set_value(needs, game.room, static_cast<std::uint64_t>(action.room));
  }
  for (int first = 1; first <= 7; first += 2) {
    const Number item = action.place_need[first];
    const Number place = action.place_need[first + 1];
    if (!World::Items::names(item)) continue;
    // Without `every_item_needed`, only an action with no effect gets here, since every item that
    // an action with an effect needs is held.
    if (!game.item_held[item]) {
      // An item left out stays where it starts.
      const Item& start = world.items[item];
      if (place == CARRIED ? !start.carried : start.location != place) return false;
      continue;
    }
    // Being carried is read from the flag, not from the place: a taken item has its flag set and
    // lies nowhere.
    const std::uint64_t index = place == CARRIED ? 1 : index_of_place(game, item, place);
    if (index == NO_PLACE) return false;
    if (!set_value(needs, place == CARRIED ? game.carried[item] : game.place[item], index))
      return false;
  }
  for (int first = 1; first <= 5; first += 2) {
    const Number other = action.state_need[first];
    const Number done = action.state_need[first + 1];
    if (!World::Actions::names(other)) continue;
    // The flag of an action left out stays 0, so a need for 0 always holds and is dropped, while a
    // need for anything else can never be met.
    if (!game.action_held[other]) {
      if (done != 0) return false;
      continue;
    }
    // A stored flag is one bit, so a need for another value such as 2 could never match and must
    // not be written into the mask.
    if (done != 0 && done != 1) return false;
    if (!set_value(needs, game.done[other], static_cast<std::uint64_t>(done))) return false;
  }
  return true;
}

std::vector<Placement> compile_placements(const SearchGame& game, const PairColumn& column,
                                          int first_pair) {
  std::vector<Placement> placements;
  for (int first = first_pair; first <= 7; first += 2) {
    const Number item = column[first];
    if (!World::Items::names(item) || !game.item_held[item]) continue;
    // The index needs no check: lay_out noted every placement of both columns before the fields
    // were made. The order of the pairs is kept, so an item named twice ends at its later place.
    placements.push_back({game.place[item], index_of_place(game, item, column[first + 1])});
  }
  return placements;
}

ActionProgram compile_action(const SearchGame& game, const World& world, int number) {
  const Action& action = world.actions[number];
  ActionProgram program;
  program.number = number;
  program.held = game.action_held[number];
  if (program.held) program.done = game.done[number];
  program.anywhere = action.room == ANY_ROOM;
  program.room = action.room;
  // When this is false the needs may be only partly filled in, so run_step asks `possible` before
  // it looks at them.
  program.possible = compile_needs(game, world, action, program.needs);
  program.placements = compile_placements(game, action.place_effect, 1);
  const Number trigger = action.state_effect[1];
  const Number trigger_done = action.state_effect[2];
  if (World::Actions::names(trigger)) {
    if (!game.action_held[trigger]) {
      // The flag of an action left out reads 0 in every state, so the trigger is settled here
      // rather than in each turn.
      program.trigger = trigger_done == 0 ? Trigger::always : Trigger::never;
    } else if (trigger_done == 0 || trigger_done == 1) {
      program.trigger = Trigger::when_done_is;
      program.trigger_field = game.done[trigger];
      program.trigger_value = static_cast<std::uint64_t>(trigger_done);
    }
  }
  program.triggered = compile_placements(game, action.state_effect, 3);
  program.once = is_once_only(action);
  program.points = action.points;
  // 0 stands for staying in the room, so succeed has one value to test for every destination that
  // names no room.
  program.destination = World::Rooms::names(action.destination) ? action.destination : 0;
  return program;
}

void compile_take(SearchGame& game, const World& world, CommandProgram& program,
                  Text<40>& working) {
  // The word for all anywhere in the line makes it a take of everything that has a noun. Otherwise
  // the line can still name several items, and each portable one is taken.
  const bool everything = contains_text(working, Text<40>(words::ALL));
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    const Item& item = world.items[i];
    const bool taken =
        is_portable(item) && (everything ? !item.noun.empty() : is_named_by(working, item));
    // An item left out is not listed, since taking it would change nothing the state holds.
    if (taken && game.item_held[i]) program.take.push_back(i);
  }
  if (everything) {
    // compile_command looks for the drop word in this rewritten line, not in what was typed, so
    // the rewriting decides whether a take of everything goes on to drop.
    working = words::GET;
    working.append(world.items[ITEM_COUNT].noun);
  }
}

void compile_drop(SearchGame& game, const World& world, CommandProgram& program,
                  Text<40>& working) {
  // Here the whole line must be the phrase, while a take of everything only has to contain its
  // word.
  const bool everything = working == words::DROP_ALL;
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    const Item& item = world.items[i];
    const bool dropped = everything ? !item.noun.empty() : is_named_by(working, item);
    if (dropped && game.item_held[i]) program.drop.push_back(i);
  }
  if (everything) {
    working = words::DROP;
    working.append(world.items[ITEM_COUNT].noun);
  }
}

bool contains_word(const Text<40>& command, std::string_view word) {
  return contains_text(command, Text<40>(word));
}

// The command as the turn answers it: the runner's own commands first (of
// which only take and drop move anything), the actions whose phrase it is,
// then the move when it is a direction nothing else answered.
CommandProgram compile_command(SearchGame& game, const World& world, const std::string& text) {
  const Text<40> typed(text);
  CommandProgram program;
  program.answered = std::find(words::WHOLE_COMMANDS.begin(), words::WHOLE_COMMANDS.end(),
                               typed.view()) != words::WHOLE_COMMANDS.end();
  // Two lines are kept: `working` is rewritten by the quit answer and by take and drop, while the
  // actions are compared with `typed`, which stays as entered.
  Text<40> working = typed;
  if (typed == words::QUIT_LETTER || typed == words::QUIT) working = "n";  // the answer given
  if (contains_word(working, words::GET) || contains_word(working, words::TAKE))
    compile_take(game, world, program, working);
  if (contains_word(working, words::DROP)) compile_drop(game, world, program, working);
  // The steps are kept in action number order, and play_command runs them in that order on one
  // state, so a later action sees what an earlier one changed.
  for (int a = 1; a <= ACTION_COUNT; ++a) {
    const Action& action = world.actions[a];
    const bool attempts = typed == action.command || typed == action.alt_command;
    const bool undoes = typed == action.undo_command;
    if (!attempts && !undoes) continue;
    ActionProgram step = compile_action(game, world, a);
    step.attempts = attempts;
    // Only a held action has a flag to clear. An undo phrase does not count as answered here:
    // run_step decides that in play, so a direction that is also an undo phrase still moves when
    // there is nothing to undo.
    step.undoes = undoes && step.held;
    if (attempts) program.answered = true;  // refused, blocked or done: always answered
    if (step.attempts || step.undoes) program.actions.push_back(std::move(step));
  }
  Text<40> line = typed;
  normalise_direction(line);
  // A line that does not shorten to one letter is no direction and leaves the direction unset,
  // which play_command reads as no move.
  if (line.size() == 1) program.direction = direction_with_letter(line[0]);
  return program;
}

void compile_exits(SearchGame& game, const World& world) {
  for (int r = 1; r <= ROOM_COUNT; ++r) {
    for (int d = 1; d <= DIRECTION_COUNT; ++d) {
      const Room& room = world.rooms[r];
      Exit& exit = game.exits[r][d];
      exit.to = World::Rooms::names(room.exit[d]) ? room.exit[d] : 0;
      const Number gate = room.exit_action[d];
      if (gate == 0) {
        exit.gate = Gate::open;
      } else if (!World::Actions::names(gate)) {
        exit.gate = Gate::closed;  // a gate that names no action never opens
      } else if (!game.action_held[gate]) {
        // The gate's flag can never be set, so the exit is open for good when it asks for 0 and
        // closed for good otherwise.
        exit.gate = room.exit_state[d] == 0 ? Gate::open : Gate::closed;
      } else if (room.exit_state[d] == 0 || room.exit_state[d] == 1) {
        exit.gate = Gate::when_done_is;
        exit.done = game.done[gate];
        exit.value = static_cast<std::uint64_t>(room.exit_state[d]);
      } else {
        exit.gate = Gate::closed;
      }
    }
  }
}

// Each word of the set holds 64 commands: number 70 is bit 6 of word 1.
void mark(CommandSet& set, int command) {
  set[static_cast<std::size_t>(command) / 64] |= std::uint64_t{1} << (command % 64);
}

// Which commands can change something: per room the directions with an
// exit and the phrases of actions there or anywhere; per item the takes
// that name it when it lies here and the drops that name it when carried.
void compile_worth_trying(SearchGame& game) {
  // The sets may hold a command that turns out to do nothing, but must never miss one that acts,
  // or successors would lose a move. So they test only the room and the item at hand and leave
  // other needs and gates to play_command.
  for (std::size_t c = 0; c < game.programs.size(); ++c) {
    const CommandProgram& program = game.programs[c];
    const int command = static_cast<int>(c);
    for (int r = 1; r <= ROOM_COUNT; ++r) {
      // This reads the exits, so compile_exits must have run before.
      bool here = program.direction != 0 && game.exits[r][program.direction].to != 0;
      for (const ActionProgram& step : program.actions)
        here = here || step.anywhere || step.room == r;
      if (here) mark(game.in_room[r], command);
    }
    for (int item : program.take) mark(game.take_here[item], command);
    for (int item : program.drop) mark(game.drop_carried[item], command);
  }
}

// Only an item that some placement or its start can give the place CARRIED is listed, which spares
// succeed from looking at the others at every success.
void compile_carried_pass(SearchGame& game) {
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    if (!game.item_held[i]) continue;
    const std::uint64_t index = index_of_place(game, i, CARRIED);
    if (index != NO_PLACE) game.carried_pass.push_back({i, index});
  }
}

// --- Playing a compiled command ----------------------------------------------

bool is_done(const PackedState& state, const ActionProgram& step) {
  // An action without a flag is never done, so it can succeed again each time it is tried.
  return step.held && get(state, step.done) == 1;
}

bool within_reach(const PackedState& state, const SearchGame& game, const ActionProgram& step) {
  return step.anywhere || static_cast<Number>(get(state, game.room)) == step.room;
}

// Only places are written, so an item's carried flag stays as it was. When an item is listed
// twice, the later placement stands.
void place_all(PackedState& state, const std::vector<Placement>& placements) {
  for (const Placement& placement : placements) put(state, placement.field, placement.index);
}

struct TurnState {
  PackedState state;
  Number points = 0;  // from 0, within the limits of a number, as the runner adds them
  Number score = 0;
  bool answered = false;
  bool won = false;
  std::uint64_t succeeded = 0;
};

void succeed(const SearchGame& game, const ActionProgram& step, TurnState& turn) {
  PackedState& state = turn.state;
  place_all(state, step.placements);
  // The pass looks at every item that has this place, not just those the action moved. It runs
  // before the triggered placements, so an item they put there gets its flag at the next success
  // at the earliest.
  for (const CarriedPass& pass : game.carried_pass) {
    if (get(state, game.place[pass.item]) == pass.index) put(state, game.carried[pass.item], 1);
  }
  // The trigger is read before the action's own flag is set below. A once-only action that names
  // itself therefore fires when it asks for 0 and not when it asks for 1.
  const bool fires =
      step.trigger == Trigger::always || (step.trigger == Trigger::when_done_is &&
                                          get(state, step.trigger_field) == step.trigger_value);
  if (fires) place_all(state, step.triggered);
  if (step.once && step.held) put(state, step.done, 1);
  turn.points = add_within_limits(turn.points, step.points);
  if (game.with_score) {
    turn.score = add_within_limits(turn.score, step.points);
    // The cast keeps a negative score within its 16 bits: -5 is stored as 65531 and becomes -5
    // again when read back as a Number. Widened directly to 64 bits, its sign would fill the bits
    // above the field.
    put(state, game.score, static_cast<std::uint16_t>(turn.score));
  }
  if (step.destination != 0) put(state, game.room, static_cast<std::uint64_t>(step.destination));
  turn.succeeded |= std::uint64_t{1} << step.number;
  // The game is won when the last action is done. If that action has no flag, no play can win.
  turn.won = game.action_held[ACTION_COUNT] && get(state, game.done[ACTION_COUNT]) == 1;
}

void run_step(const SearchGame& game, const ActionProgram& step, TurnState& turn) {
  // The undo comes before the attempt, so when one phrase does both, an action that was done is
  // cleared and may succeed again in the same turn.
  if (step.undoes && is_done(turn.state, step) && within_reach(turn.state, game, step)) {
    put(turn.state, step.done, 0);
    turn.answered = true;
  }
  if (step.attempts && !is_done(turn.state, step) && step.possible && step.needs.met_by(turn.state))
    succeed(game, step, turn);
}

void take_and_drop(const SearchGame& game, const CommandProgram& program, PackedState& state) {
  // The room is read once, since taking and dropping never move the player.
  const auto room = static_cast<int>(get(state, game.room));
  for (int item : program.take) {
    // Indexes are compared, not places: `room_place` gives the index that stands for this room in
    // the item's own list, which differs from item to item.
    if (get(state, game.place[item]) != game.room_place[item][room]) continue;
    put(state, game.carried[item], 1);
    // Entry 0 is the index of nowhere. A taken item must leave the room, or it could be taken
    // there again while carried.
    put(state, game.place[item], game.room_place[item][0]);
  }
  for (int item : program.drop) {
    // The takes have already run, so an item that the same command both takes and drops ends where
    // it lay.
    if (get(state, game.carried[item]) == 0) continue;
    put(state, game.carried[item], 0);
    put(state, game.place[item], game.room_place[item][room]);
  }
}

void move(const SearchGame& game, int direction, PackedState& state) {
  // The player's room is read after everything else the command did, and a closed gate leaves the
  // state as it is.
  const Exit& exit = game.exits[get(state, game.room)][direction];
  if (exit.to == 0) return;
  const bool open = exit.gate == Gate::open ||
                    (exit.gate == Gate::when_done_is && get(state, exit.done) == exit.value);
  if (open) put(state, game.room, static_cast<std::uint64_t>(exit.to));
}

}  // namespace

bool can_be_typed(std::string_view command) {
  if (command.empty() || command.size() > 40) return false;
  // Each character as a key file or a terminal sends it must come back as
  // that character typed, not as a key that edits the line.
  return std::all_of(command.begin(), command.end(), [](char c) {
    // Without this cast a character above 127 could become a negative number where char is signed,
    // and would not equal the key decoded below.
    const auto byte = static_cast<std::uint8_t>(c);
    char utf8[4];
    const std::size_t length = append_utf8(cp437_glyph(byte), utf8);
    const DecodedKey key = decode_key({utf8, length}, false, Escapes::typed);
    // The length is compared too, so that the decoder must have used up all the bytes of the
    // character for one key, not just the first of them.
    return key.key == byte && key.length == length;
  });
}

std::shared_ptr<const SearchGame> compile_search_game(const World& world, bool with_score,
                                                      bool every_item_needed) {
  auto game = std::make_shared<SearchGame>();
  // The game keeps its own copy, so a later change to the caller's world does not reach the
  // search. The copy is then set to the beginning of a game: room 1, no score and no action done.
  game->world = std::make_unique<World>(world);
  World& start = *game->world;
  start.current_room = 1;
  start.score = 0;
  start.moves = 0;
  start.max_score = max_score_of(start);
  for (Action& action : start.actions) action.done = 0;
  game->with_score = with_score;
  // The fields must exist before anything is compiled, since every mask, placement and gate below
  // refers to them.
  lay_out(*game, start, every_item_needed);
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    if (!game->item_held[i]) continue;
    // Row 0 is nowhere. An item without a noun may have no index for some rooms; it keeps NO_PLACE
    // there.
    for (int r = 0; r <= ROOM_COUNT; ++r)
      game->room_place[i][r] = index_of_place(*game, i, static_cast<Number>(r));
  }
  game->commands = typeable_commands(start);
  if (game->commands.size() > 255) throw std::length_error("too many commands to search");
  // The exits and the programs must both be ready before compile_worth_trying, which reads them to
  // fill the sets.
  compile_exits(*game, start);
  compile_carried_pass(*game);
  for (const std::string& command : game->commands)
    game->programs.push_back(compile_command(*game, start, command));
  compile_worth_trying(*game);
  // The packed start goes through state_of like any other world, so a starting place missing from
  // the layout would throw here.
  game->start = state_of(*game, start);
  return game;
}

const World& game_of(const SearchGame& game) {
  return *game.world;
}
PackedState start_state(const SearchGame& game) {
  return game.start;
}
Number max_score(const SearchGame& game) {
  return game.world->max_score;
}
bool score_searched(const SearchGame& game) {
  return game.with_score;
}
bool holds_item(const SearchGame& game, int item) {
  return game.item_held[item];
}
bool holds_action(const SearchGame& game, int action) {
  return game.action_held[action];
}
std::uint64_t success_followed(const SearchGame& game) {
  return game.success_followed;
}
int state_bytes(const SearchGame& game) {
  return game.bytes;
}
const std::vector<std::string>& commands(const SearchGame& game) {
  return game.commands;
}
const std::string& command_text(const SearchGame& game, CommandNumber command) {
  // The number is not checked: it must be below the size of `commands`, as those in a Successor of
  // this game are.
  return game.commands[command];
}

StateView decode(const SearchGame& game, const PackedState& state) {
  StateView view;
  view.room = static_cast<Number>(get(state, game.room));
  if (game.with_score) view.score = static_cast<Number>(get(state, game.score));
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    if (!game.item_held[i]) {
      // lay_out left this item a single place, the one it starts in.
      view.location[i] = game.places[i][0];
      view.carried[i] = game.world->items[i].carried;
      continue;
    }
    view.location[i] = game.places[i][get(state, game.place[i])];
    view.carried[i] = get(state, game.carried[i]) == 1;
  }
  for (int a = 1; a <= ACTION_COUNT; ++a)
    view.done[a] = game.action_held[a] && get(state, game.done[a]) == 1;
  return view;
}

void put_state(const SearchGame& game, const PackedState& state, World& world) {
  // Only what a state can tell is written: room, score, places, carried flags and done flags. The
  // rest of the world stays as it is, so it should be a copy of this game's own world.
  const StateView view = decode(game, state);
  world.current_room = view.room;
  world.score = view.score;
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    world.items[i].location = view.location[i];
    world.items[i].carried = view.carried[i];
  }
  for (int a = 1; a <= ACTION_COUNT; ++a) world.actions[a].done = view.done[a] ? 1 : 0;
}

PackedState state_of(const SearchGame& game, const World& world) {
  PackedState state;
  put(state, game.room, static_cast<std::uint64_t>(world.current_room));
  if (game.with_score) put(state, game.score, static_cast<std::uint16_t>(world.score));
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    if (!game.item_held[i]) continue;
    // Each item's place must be one that lay_out listed. Stopping here is better than packing a
    // wrong index, which would pass for another, valid state.
    const std::uint64_t index = index_of_place(game, i, world.items[i].location);
    if (index == NO_PLACE)
      throw std::logic_error("an item reached a place the search did not foresee");
    put(state, game.place[i], index);
    put(state, game.carried[i], world.items[i].carried ? 1 : 0);
  }
  for (int a = 1; a <= ACTION_COUNT; ++a) {
    // Any value other than 1 is packed as not done. Flags of actions left out are not looked at,
    // so two worlds that differ only there give the same state.
    if (game.action_held[a]) put(state, game.done[a], world.actions[a].done == 1 ? 1 : 0);
  }
  return state;
}

Successor play_command(const SearchGame& game, const PackedState& state, CommandNumber command) {
  const CommandProgram& program = game.programs[command];
  // The turn works on a copy, so the caller's state is unchanged and can be used for the next
  // command.
  TurnState turn{state};
  turn.answered = program.answered;
  if (game.with_score) turn.score = static_cast<Number>(get(state, game.score));
  const Number before = turn.score;
  take_and_drop(game, program, turn.state);
  // A win ends the turn at once: later actions do not run, and the check below keeps the player
  // from moving.
  for (const ActionProgram& step : program.actions) {
    run_step(game, step, turn);
    if (turn.won) break;
  }
  if (!turn.won && program.direction != 0 && !turn.answered)
    move(game, program.direction, turn.state);
  Successor next;
  next.command = command;
  next.next = turn.state;
  // With the score searched, the points are what the score gained in the turn, which can differ
  // from the sum of the actions' points once the score meets a limit. Without it, the turn's
  // points are added up from 0.
  next.points = game.with_score ? add_within_limits(0, turn.score - before) : turn.points;
  // When the state holds no score there is no total to report, so this is the turn's points only.
  next.score = game.with_score ? turn.score : next.points;
  next.won = turn.won;
  next.succeeded = turn.succeeded;
  return next;
}

void successors(const SearchGame& game, const PackedState& state, std::vector<Successor>& out) {
  out.clear();
  const auto room = static_cast<int>(get(state, game.room));
  // A copy of the room's commands, to which those of the items at hand are added. Since it is a
  // set, a command added for several reasons is played once.
  CommandSet worth = game.in_room[room];
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    if (!game.item_held[i]) continue;
    const CommandSet* more = nullptr;
    // Lying here and being carried are tested separately, because the two fields are independent
    // and an item can pass both.
    if (get(state, game.place[i]) == game.room_place[i][room]) more = &game.take_here[i];
    for (std::size_t w = 0; more != nullptr && w < worth.size(); ++w) worth[w] |= (*more)[w];
    if (get(state, game.carried[i]) == 1) {
      for (std::size_t w = 0; w < worth.size(); ++w) worth[w] |= game.drop_carried[i][w];
    }
  }
  // Bits are visited from the lowest up, so the moves come out in command order.
  // disagreement_with_runner depends on that order.
  for (std::size_t w = 0; w < worth.size(); ++w) {
    for (std::uint64_t bits = worth[w]; bits != 0; bits &= bits - 1) {
      const auto command = static_cast<CommandNumber>(w * 64 + std::countr_zero(bits));
      out.push_back(play_command(game, state, command));
    }
  }
}

// --- The runner's own turn ---------------------------------------------------

// The keyboard of a searching console: the command, Enter, then "n" and
// Enter for a quit question, then Enter for the key a won game waits for.
struct CommandKeys {
  // Borrowed, not owned: it points to a line local to RunnerPlayer::play and is good only until
  // that call returns.
  const Text<40>* command = nullptr;
  std::size_t next = 0;
};

namespace {

// Each call gives the next key. For a command of 2 characters, calls 0 and 1 give them, call 2
// Enter, call 3 the letter n, calls 4 and 5 Enter, and every call after that the end of input.
Key command_key(void* context, const Console&) {
  auto& keys = *static_cast<CommandKeys*>(context);
  const std::size_t at = keys.next++;
  const std::size_t size = keys.command->size();
  if (at < size) return static_cast<unsigned char>((*keys.command)[at]);
  if (at == size) return KEY_ENTER;
  if (at == size + 1) return 'n';
  if (at <= size + 3) return KEY_ENTER;
  return KEY_END_OF_INPUT;  // asked for more than a turn can ask: stop the turn
}

}  // namespace

RunnerPlayer::RunnerPlayer(const World& start) : world(std::make_unique<World>(start)) {
  console = std::make_unique<Console>();
  keys = std::make_unique<CommandKeys>();
  // The keyboard keeps a plain pointer to the keys, so play must refill this object and never
  // replace it with a new one.
  console->keyboard = Keyboard{command_key, keys.get()};
}

// Defined here because destroying the unique_ptr to CommandKeys needs the full type, which is
// defined in this source file.
RunnerPlayer::~RunnerPlayer() = default;

// The prompt is put at the top of the play area first, so that a turn's
// answer does not scroll the screen, and the line history is emptied, so
// that it never needs to make room.
RunnerTurn RunnerPlayer::play(const std::string& command) {
  const Text<40> line(command);
  *keys = CommandKeys{&line, 0};
  // The world is played again and again by one player, so the count of moves is cleared to keep it
  // from growing from turn to turn.
  world->moves = 0;
  console->history.count = 0;
  go_to(*console, 1, 1);
  try {
    play_turn(*console, *world);
  } catch (const Stop& stop) {
    // A won game leaves the turn through Stop as well, so the exit code and the last action's flag
    // together tell a win from any other stop.
    const bool won = stop.exit_code == 0 && world->actions[ACTION_COUNT].done == 1;
    return won ? RunnerTurn::won : RunnerTurn::stopped;
  }
  return RunnerTurn::played;
}

Successor play_command_in_runner(const SearchGame& game, const PackedState& state,
                                 CommandNumber command) {
  // A new player for each call means nothing on the console or in the world is left from an
  // earlier command, at the cost of copying the world. A loop over many turns can keep one
  // RunnerPlayer instead.
  RunnerPlayer player(*game.world);
  put_state(game, state, *player.world);
  // Read after put_state, so that the points below are this turn's gain alone.
  const Number before = player.world->score;
  const RunnerTurn turn = player.play(game.commands[command]);
  if (turn == RunnerTurn::stopped) throw std::logic_error("the runner stopped in a search turn");
  Successor next;
  next.command = command;
  next.next = state_of(game, *player.world);
  next.won = turn == RunnerTurn::won;
  next.points = add_within_limits(0, player.world->score - before);
  next.score = game.with_score ? player.world->score : next.points;
  next.succeeded = player.world->succeeded;
  return next;
}

namespace {

bool same_successor(const Successor& a, const Successor& b) {
  return a.command == b.command && a.next == b.next && a.points == b.points && a.score == b.score &&
         a.won == b.won && a.succeeded == b.succeeded;
}

std::string actions_in(std::uint64_t actions) {
  std::string text;
  // Clearing the lowest set bit each time lists the actions in rising order: bits 1 and 3 give "1,
  // 3".
  for (; actions != 0; actions &= actions - 1)
    text += (text.empty() ? "" : ", ") + std::to_string(std::countr_zero(actions));
  return text.empty() ? "none" : text;
}

// What differs between a command as compiled and as the runner played it.
std::string difference(const SearchGame& game, const Successor& compiled, const Successor& runner) {
  if (compiled.next != runner.next) return "the next state differs";
  if (compiled.won != runner.won) return "the end differs";
  if (compiled.points != runner.points || compiled.score != runner.score)
    return "the score differs";
  // An action that needs an item the state leaves out is judged by where that item starts, so its
  // success may rightly differ from the runner's. Only the followed actions are compared.
  const std::uint64_t followed = game.success_followed;
  if ((compiled.succeeded & followed) != (runner.succeeded & followed))
    return "the actions that succeed differ: compiled " +
           actions_in(compiled.succeeded & followed) + ", the runner " +
           actions_in(runner.succeeded & followed);
  return {};
}

}  // namespace

std::string disagreement_with_runner(const SearchGame& game, const PackedState& state) {
  std::vector<Successor> tried;
  successors(game, state, tried);
  // Walks through the successors in step with the full list of commands: both are in rising order,
  // so one pass shows for each command whether it was tried or left out.
  std::size_t next_tried = 0;
  for (std::size_t c = 0; c < game.commands.size(); ++c) {
    const auto command = static_cast<CommandNumber>(c);
    const Successor compiled = play_command(game, state, command);
    std::string differs = difference(game, compiled, play_command_in_runner(game, state, command));
    if (next_tried < tried.size() && tried[next_tried].command == command) {
      // Playing the command alone may agree with the runner while successors gives something else,
      // so the two are compared in full, including actions that are not followed.
      if (differs.empty() && !same_successor(tried[next_tried], compiled))
        differs = "successors gives another move than the command played alone";
      ++next_tried;
    } else if (differs.empty() &&
               (compiled.next != state || compiled.won || compiled.succeeded != 0)) {
      // A command that successors leaves out must change nothing, win nothing and have no action
      // succeed; otherwise the search would miss a move.
      differs = "the search leaves it out, yet it acts";
    }
    if (!differs.empty())
      return "'" + game.commands[c] + "' in room " + std::to_string(get(state, game.room)) + ": " +
             differs;
  }
  // A successor out of order never matches the command at hand, so the walk stops advancing there
  // and some are left over at the end.
  if (next_tried != tried.size()) return "the successors are not in command order";
  return {};
}

}  // namespace tamblewick
