#include "tools/solve.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "console/cp437.hpp"
#include "driver/driver.hpp"

namespace tamblewick {

namespace {

// --- The commands ------------------------------------------------------------

// A command the player can type: one to 40 characters, none of them a
// control code (Enter, Backspace and Escape would edit the line instead).
bool can_be_typed(std::string_view command) {
  if (command.empty() || command.size() > 40) return false;
  return std::none_of(command.begin(), command.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 32 || byte == 127;
  });
}

bool is_phrase_of_an_action(const World& game, std::string_view command) {
  return std::any_of(game.actions.begin(), game.actions.end(), [&](const Action& action) {
    return action.command == command || action.alt_command == command ||
           action.undo_command == command;
  });
}

// --- A state, packed ---------------------------------------------------------

constexpr int MAX_WORDS = 6;
using Packed = std::array<std::uint64_t, MAX_WORDS>;
constexpr std::uint32_t NO_STATE = 0xFFFFFFFF;

struct Field {
  std::uint8_t word = 0;
  std::uint8_t shift = 0;
  std::uint8_t bits = 0;
};

std::uint64_t get(const std::uint64_t* state, Field field) {
  return (state[field.word] >> field.shift) & ((std::uint64_t{1} << field.bits) - 1);
}

void put(std::uint64_t* state, Field field, std::uint64_t value) {
  state[field.word] |= value << field.shift;
}

int bits_for(std::size_t values) {
  int bits = 0;
  while ((std::size_t{1} << bits) < values) ++bits;
  return bits;
}

// Where each part of the state lies in the packed words. An item's place is
// stored as its index among the places it can ever have: where it starts,
// every place an action can put it, and, for an item the player can name,
// nowhere and every room (taking and dropping). An item that no action with
// an effect requires is left out: where it is changes what the player
// reads, never what happens to anything else, so the search ignores it (and
// taking or dropping it changes nothing). An action's done flag is stored
// when the action can become done: it is done once and can be typed.
struct Layout {
  int words = 1;
  bool with_score = false;
  Field room;
  Field score;
  std::array<Field, ITEM_COUNT + 1> place{};
  std::array<Field, ITEM_COUNT + 1> carried{};
  std::array<bool, ITEM_COUNT + 1> item_stored{};
  std::array<Number, ITEM_COUNT + 1> fixed_carried{};
  std::array<Field, ACTION_COUNT + 1> done{};
  std::array<bool, ACTION_COUNT + 1> done_stored{};
  std::array<std::vector<Number>, ITEM_COUNT + 1> places;
  // The index of each place from -128 to 127, for a quick look-up.
  std::array<std::array<std::uint16_t, 256>, ITEM_COUNT + 1> place_index{};
  int bits = 0;
};

constexpr std::uint16_t NO_INDEX = 0xFFFF;

Field add_field(Layout& layout, int bits) {
  int word = layout.bits / 64;
  int shift = layout.bits % 64;
  if (shift + bits > 64) {  // a field never straddles two words
    ++word;
    shift = 0;
  }
  if (word >= MAX_WORDS) throw std::length_error("the game's state does not fit the search");
  layout.bits = word * 64 + shift + bits;
  layout.words = std::max(layout.words, word + 1);
  return Field{static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(shift),
               static_cast<std::uint8_t>(bits)};
}

void add_place(Layout& layout, int item, Number place) {
  std::vector<Number>& places = layout.places[item];
  if (std::find(places.begin(), places.end(), place) == places.end()) places.push_back(place);
}

void note_placements(Layout& layout, const PairColumn& column, int first_pair) {
  for (int first = first_pair; first <= 7; first += 2) {
    const Number item = column[first];
    if (World::Items::names(item)) add_place(layout, item, column[first + 1]);
  }
}

bool becomes_done(const Action& action) {
  return !action.once_mark.empty() && (action.once_mark[0] == 'N' || action.once_mark[0] == 'n');
}

bool names_an_item(const PairColumn& column, int first_pair) {
  for (int first = first_pair; first <= 7; first += 2) {
    if (World::Items::names(column[first])) return true;
  }
  return false;
}

// Whether the action's success can change the state: a success that only
// answers (and scores, when the score is not searched) changes nothing.
bool has_effect(const Action& action, bool with_score) {
  return becomes_done(action) || names_an_item(action.place_effect, 1) ||
         names_an_item(action.state_effect, 3) || World::Rooms::names(action.destination) ||
         (with_score && action.points != 0);
}

std::array<bool, ITEM_COUNT + 1> items_required(const World& game, bool with_score) {
  std::array<bool, ITEM_COUNT + 1> required{};
  for (const Action& action : game.actions) {
    if (!has_effect(action, with_score)) continue;
    for (int first = 1; first <= 7; first += 2) {
      const Number item = action.place_need[first];
      if (World::Items::names(item)) required[item] = true;
    }
  }
  return required;
}

Layout layout_for(const World& game, bool with_score) {
  Layout layout;
  layout.with_score = with_score;
  layout.item_stored = items_required(game, with_score);
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    add_place(layout, i, game.items[i].location);
    if (layout.item_stored[i] && !game.items[i].noun.empty()) {
      for (Number place = 0; place <= ROOM_COUNT; ++place) add_place(layout, i, place);
    }
  }
  for (const Action& action : game.actions) {
    note_placements(layout, action.place_effect, 1);
    note_placements(layout, action.state_effect, 3);
  }
  layout.room = add_field(layout, bits_for(ROOM_COUNT + 1));
  if (with_score) layout.score = add_field(layout, 16);
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    if (!layout.item_stored[i]) {
      layout.places[i].assign(1, game.items[i].location);
      layout.fixed_carried[i] = game.items[i].carried;
      continue;
    }
    layout.place_index[i].fill(NO_INDEX);
    const std::vector<Number>& places = layout.places[i];
    for (std::size_t n = 0; n < places.size(); ++n) {
      if (places[n] >= -128 && places[n] <= 127)
        layout.place_index[i][static_cast<std::size_t>(places[n] + 128)] =
            static_cast<std::uint16_t>(n);
    }
    layout.place[i] = add_field(layout, bits_for(places.size()));
    layout.carried[i] = add_field(layout, 1);
  }
  for (int a = 1; a <= ACTION_COUNT; ++a) {
    const Action& action = game.actions[a];
    layout.done_stored[a] = becomes_done(action) && (can_be_typed(action.command.view()) ||
                                                     can_be_typed(action.alt_command.view()));
    if (layout.done_stored[a]) layout.done[a] = add_field(layout, 1);
  }
  return layout;
}

std::uint64_t place_index(const Layout& layout, int item, Number place) {
  if (place >= -128 && place <= 127) {
    const std::uint16_t index = layout.place_index[item][static_cast<std::size_t>(place + 128)];
    if (index != NO_INDEX) return index;
  } else {
    const std::vector<Number>& places = layout.places[item];
    const auto found = std::find(places.begin(), places.end(), place);
    if (found != places.end()) return static_cast<std::uint64_t>(found - places.begin());
  }
  throw std::logic_error("an item reached a place the search did not foresee");
}

void pack(const Layout& layout, const World& world, std::uint64_t* state) {
  std::fill(state, state + layout.words, 0);
  put(state, layout.room, static_cast<std::uint64_t>(world.current_room));
  if (layout.with_score) put(state, layout.score, static_cast<std::uint16_t>(world.score));
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    if (!layout.item_stored[i]) continue;
    const Item& item = world.items[i];
    put(state, layout.place[i], place_index(layout, i, item.location));
    put(state, layout.carried[i], static_cast<std::uint64_t>(item.carried & 1));
  }
  for (int a = 1; a <= ACTION_COUNT; ++a) {
    if (layout.done_stored[a])
      put(state, layout.done[a], static_cast<std::uint64_t>(world.actions[a].done & 1));
  }
}

void unpack(const Layout& layout, const std::uint64_t* state, World& world) {
  world.current_room = static_cast<Number>(get(state, layout.room));
  world.score = layout.with_score ? static_cast<Number>(get(state, layout.score)) : Number{0};
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    Item& item = world.items[i];
    if (!layout.item_stored[i]) {
      item.location = layout.places[i][0];
      item.carried = layout.fixed_carried[i];
      continue;
    }
    item.location = layout.places[i][get(state, layout.place[i])];
    item.carried = static_cast<Number>(get(state, layout.carried[i]));
  }
  for (int a = 1; a <= ACTION_COUNT; ++a) {
    world.actions[a].done =
        layout.done_stored[a] ? static_cast<Number>(get(state, layout.done[a])) : Number{0};
  }
}

bool same_state(const std::uint64_t* a, const std::uint64_t* b, int words) {
  return std::equal(a, a + words, b);
}

std::uint64_t hash_of(const std::uint64_t* state, int words) {
  std::uint64_t hash = 0x9E3779B97F4A7C15u;
  for (int w = 0; w < words; ++w) {
    hash ^= state[w];
    hash *= 0xBF58476D1CE4E5B9u;
    hash ^= hash >> 31;
  }
  return hash;
}

// --- The stored states -------------------------------------------------------

// Every state found, in the order found (so by distance from the start),
// with the state and command it was first reached from, and a hash set of
// indices over them (open addressing, at most half full).
struct Store {
  int words = 1;
  std::uint64_t limit = 0;
  std::vector<std::uint64_t> packed;
  std::vector<std::uint32_t> parent;
  std::vector<std::uint8_t> command;
  std::vector<std::uint32_t> slots;  // state index + 1; 0 = empty
  std::uint64_t mask = 0;

  std::uint64_t size() const { return parent.size(); }
  const std::uint64_t* state(std::uint64_t index) const { return packed.data() + index * words; }

  std::uint32_t find(const std::uint64_t* wanted, std::uint64_t hash) const {
    for (std::uint64_t at = hash & mask;; at = (at + 1) & mask) {
      const std::uint32_t slot = slots[at];
      if (slot == 0) return NO_STATE;
      if (same_state(state(slot - 1), wanted, words)) return slot - 1;
    }
  }

  void place_slot(std::uint32_t index, std::uint64_t hash) {
    std::uint64_t at = hash & mask;
    while (slots[at] != 0) at = (at + 1) & mask;
    slots[at] = index + 1;
  }

  void grow() {
    slots.assign(slots.empty() ? std::size_t{1} << 16 : slots.size() * 2, 0);
    mask = slots.size() - 1;
    for (std::uint64_t i = 0; i < size(); ++i)
      place_slot(static_cast<std::uint32_t>(i), hash_of(state(i), words));
  }

  // Adds a state known to be new.
  void add(const std::uint64_t* new_state, std::uint64_t hash, std::uint32_t from,
           std::uint8_t by) {
    if ((size() + 1) * 2 > slots.size()) grow();
    const auto index = static_cast<std::uint32_t>(size());
    packed.insert(packed.end(), new_state, new_state + words);
    parent.push_back(from);
    command.push_back(by);
    place_slot(index, hash);
  }
};

// --- One turn through the runner ---------------------------------------------

// The keyboard of a searching console: the command, Enter, then "n" and
// Enter for a quit question, then Enter for the key a won game waits for.
struct CommandKeys {
  const Text<40>* command = nullptr;
  std::size_t next = 0;
};

tamblewick::Key command_key(void* context, const Console&) {
  auto& keys = *static_cast<CommandKeys*>(context);
  const std::size_t at = keys.next++;
  const std::size_t size = keys.command->size();
  if (at < size) return static_cast<unsigned char>((*keys.command)[at]);
  if (at == size) return KEY_ENTER;
  if (at == size + 1) return 'n';
  if (at <= size + 3) return KEY_ENTER;
  return KEY_END_OF_INPUT;  // asked for more than a turn can ask: stop the turn
}

struct Player {
  World world;
  Console console;
  CommandKeys keys;
};

std::unique_ptr<Player> make_player(const World& start) {
  auto player = std::make_unique<Player>();
  player->world = start;
  player->console.keyboard = Keyboard{command_key, &player->keys};
  return player;
}

enum class Turn { played, won, stopped };

// Plays one command on the player's World. The prompt is put at the top of
// the play area first, so that a turn's answer does not scroll the screen,
// and the line history is emptied, so that it never needs to make room.
Turn play(Player& player, const Text<40>& command) {
  player.keys = CommandKeys{&command, 0};
  player.world.moves = 0;
  player.console.history.count = 0;
  go_to(player.console, 1, 1);
  try {
    play_turn(player.console, player.world);
  } catch (const Stop& stop) {
    const bool won = stop.exit_code == 0 && player.world.actions[ACTION_COUNT].done == 1;
    return won ? Turn::won : Turn::stopped;
  }
  return Turn::played;
}

// --- The search --------------------------------------------------------------

struct Win {
  std::uint32_t state = NO_STATE;
  std::uint8_t command = 0;
  Number score = 0;
};

// A slice of one level's states, expanded by one thread; what it finds is
// merged in slice order, so the result does not depend on the threads.
struct Slice {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  std::vector<std::uint64_t> packed;
  std::vector<std::uint64_t> hashes;
  std::vector<std::uint32_t> parents;
  std::vector<std::uint8_t> commands;
  std::vector<std::uint32_t> winning_states;  // states with a winning command
  // With dead ends sought: where each state leads, state by state: a stored
  // state's index, or NEW_STATE plus the number of a state found here.
  std::vector<std::uint32_t> leads_to;
  std::vector<std::uint32_t> ways_out;  // per state of the slice
  std::vector<std::uint32_t> index_of;  // per state found here: its index once stored
  Win goal;                             // the first win that counts
  Win best;                             // the first win with the highest score
  std::uint64_t transitions = 0;

  void clear() {
    packed.clear();
    hashes.clear();
    parents.clear();
    commands.clear();
    winning_states.clear();
    leads_to.clear();
    ways_out.clear();
    index_of.clear();
    goal = best = Win{};
    transitions = 0;
  }
};

constexpr std::uint64_t SLICE_STATES = 64;
constexpr std::uint32_t NEW_STATE = 0x80000000;
using Clock = std::chrono::steady_clock;

struct Search {
  const World& game;
  const SolveOptions& options;
  Layout layout;
  std::vector<Text<40>> commands;
  Store store;
  std::vector<std::unique_ptr<Player>> players;
  std::unique_ptr<World> start;
  Number max_score = 0;
  Clock::time_point began = Clock::now();
  Clock::time_point last_report = began;
  std::atomic<std::uint64_t> transitions{0};
  int depth = 0;
  // With dead ends sought: the states each state leads to, state by state.
  std::vector<std::uint64_t> first_way{0};
  std::vector<std::uint32_t> ways;

  void keep_ways(Slice& slice) {
    for (std::uint32_t way : slice.leads_to)
      ways.push_back((way & NEW_STATE) != 0 ? slice.index_of[way & ~NEW_STATE] : way);
    for (std::uint32_t count : slice.ways_out) first_way.push_back(first_way.back() + count);
    slice.leads_to = {};  // given back as it is kept, so the two are not held at once
  }

  Search(const World& game_, const SolveOptions& options_)
      : game(game_), options(options_), layout(layout_for(game_, options_.full_score)) {}

  bool counts(Number score) const { return !options.full_score || score >= max_score; }
  bool interrupted() const {
    return options.interrupted != nullptr && options.interrupted->load(std::memory_order_relaxed);
  }
  double seconds() const { return std::chrono::duration<double>(Clock::now() - began).count(); }

  void report_progress() {
    if (options.progress == nullptr) return;
    const Clock::time_point now = Clock::now();
    if (now - last_report < std::chrono::milliseconds(250)) return;
    last_report = now;
    options.progress(options.progress_context,
                     SearchProgress{depth, store.size(), transitions.load(), seconds()});
  }

  // Plays every command in one stored state.
  void expand(Player& player, std::uint32_t index, Slice& out) {
    const std::uint64_t* from = store.state(index);
    Packed next{};
    bool world_is_state = false;
    const std::size_t first_lead = out.leads_to.size();
    const std::size_t first_found = out.parents.size();
    bool wins_here = false;
    for (std::size_t c = 0; c < commands.size(); ++c) {
      if (!world_is_state) unpack(layout, from, player.world);
      world_is_state = false;
      const Turn turn = play(player, commands[c]);
      ++out.transitions;
      if (turn == Turn::won) {
        const Win win{index, static_cast<std::uint8_t>(c), player.world.score};
        if (counts(win.score)) {
          if (out.goal.state == NO_STATE) out.goal = win;
          wins_here = true;
        }
        if (out.best.state == NO_STATE || win.score > out.best.score) out.best = win;
        continue;
      }
      if (turn == Turn::stopped) continue;
      pack(layout, player.world, next.data());
      if (same_state(next.data(), from, layout.words)) {
        world_is_state = true;  // nothing changed: the World still holds the state
        continue;
      }
      const std::uint64_t hash = hash_of(next.data(), layout.words);
      std::uint32_t way = store.find(next.data(), hash);
      if (way == NO_STATE) {
        // A state found a second time from here is kept once.
        std::size_t n = first_found;
        while (n < out.parents.size() &&
               !same_state(out.packed.data() + n * layout.words, next.data(), layout.words))
          ++n;
        way = NEW_STATE | static_cast<std::uint32_t>(n);
        if (n == out.parents.size()) {
          out.packed.insert(out.packed.end(), next.begin(), next.begin() + layout.words);
          out.hashes.push_back(hash);
          out.parents.push_back(index);
          out.commands.push_back(static_cast<std::uint8_t>(c));
        } else if (!options.dead_ends) {
          continue;
        }
      }
      if (!options.dead_ends) continue;
      const auto begin = out.leads_to.begin() + static_cast<std::ptrdiff_t>(first_lead);
      if (std::find(begin, out.leads_to.end(), way) == out.leads_to.end())
        out.leads_to.push_back(way);
    }
    if (options.dead_ends)
      out.ways_out.push_back(static_cast<std::uint32_t>(out.leads_to.size() - first_lead));
    if (wins_here) out.winning_states.push_back(index);
  }

  // Expands the states from `begin` to `end` on every thread, in slices.
  // Without `whole`, slices after the first one with a counting win are
  // left out: the win there is the first in search order.
  void expand_range(std::uint64_t begin, std::uint64_t end, std::vector<Slice>& slices,
                    bool whole) {
    const std::uint64_t count = (end - begin + SLICE_STATES - 1) / SLICE_STATES;
    if (slices.size() < count) slices.resize(count);
    for (std::uint64_t s = 0; s < count; ++s) {
      slices[s].clear();
      slices[s].begin = begin + s * SLICE_STATES;
      slices[s].end = std::min(end, slices[s].begin + SLICE_STATES);
    }
    std::atomic<std::uint64_t> next_slice{0};
    std::atomic<std::uint64_t> first_win_slice{count};
    const auto work = [&](Player& player, bool coordinator) {
      for (;;) {
        const std::uint64_t s = next_slice.fetch_add(1);
        if (s >= count || interrupted()) return;
        if (!whole && s > first_win_slice.load()) continue;
        Slice& slice = slices[s];
        for (std::uint64_t i = slice.begin; i < slice.end; ++i) {
          expand(player, static_cast<std::uint32_t>(i), slice);
          if (!whole && slice.goal.state != NO_STATE) break;
        }
        if (slice.goal.state != NO_STATE) {
          std::uint64_t seen = first_win_slice.load();
          while (s < seen && !first_win_slice.compare_exchange_weak(seen, s)) {
          }
        }
        transitions += slice.transitions;
        if (coordinator) report_progress();
      }
    };
    const std::size_t helpers = std::min<std::size_t>(players.size(), count) - 1;
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t <= helpers; ++t)
      threads.emplace_back(work, std::ref(*players[t]), false);
    work(*players[0], true);
    for (std::thread& thread : threads) thread.join();
  }
};

std::vector<std::uint8_t> path_to(const Store& store, std::uint32_t state) {
  std::vector<std::uint8_t> path;
  for (std::uint32_t at = state; store.parent[at] != NO_STATE; at = store.parent[at])
    path.push_back(store.command[at]);
  std::reverse(path.begin(), path.end());
  return path;
}

std::vector<std::string> command_texts(const Search& search,
                                       const std::vector<std::uint8_t>& path) {
  std::vector<std::string> texts;
  for (std::uint8_t c : path) texts.emplace_back(search.commands[c].view());
  return texts;
}

// Plays the walkthrough from the start as one run, so that what is reported
// is what the runner does; gives the final score.
Number replay_win(Search& search, const std::vector<std::uint8_t>& path) {
  auto player = make_player(*search.start);
  for (std::size_t n = 0; n < path.size(); ++n) {
    const Turn turn = play(*player, search.commands[path[n]]);
    const bool last = n + 1 == path.size();
    if ((turn == Turn::won) != last || turn == Turn::stopped)
      throw std::logic_error("the walkthrough found does not replay as a win");
  }
  return player->world.score;
}

// --- Dead ends ---------------------------------------------------------------

std::string place_of(const World& game, const Item& item) {
  if (item.carried == 1) return "carried";
  if (item.location == 0) return "nowhere";
  if (World::Rooms::names(item.location))
    return "in " + std::string(game.rooms[item.location].name.view()) + " (room " +
           std::to_string(item.location) + ")";
  return "at " + std::to_string(item.location);
}

std::string item_name(const World& game, int i) {
  const Item& item = game.items[i];
  if (item.noun.empty()) return "item " + std::to_string(i);
  return "the " + std::string(item.noun.view());
}

std::string action_name(const World& game, int a) {
  const Action& action = game.actions[a];
  const Text<50>& phrase = action.command.empty() ? action.alt_command : action.command;
  return "action " + std::to_string(a) + " (" + std::string(phrase.view()) + ")";
}

// What a command changed between two states, in words.
std::string describe_change(const World& game, const World& before, const World& after) {
  std::string change;
  const auto add = [&](const std::string& part) { change += (change.empty() ? "" : "; ") + part; };
  if (before.current_room != after.current_room)
    add("moves to " + std::string(game.rooms[after.current_room].name.view()) + " (room " +
        std::to_string(after.current_room) + ")");
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    const Item& was = before.items[i];
    const Item& is = after.items[i];
    if (was.location == is.location && was.carried == is.carried) continue;
    add(item_name(game, i) + ": " + place_of(game, was) + " -> " + place_of(game, is));
  }
  for (int a = 1; a <= ACTION_COUNT; ++a) {
    if (before.actions[a].done == after.actions[a].done) continue;
    add(action_name(game, a) + (after.actions[a].done == 1 ? " done" : " undone"));
  }
  if (change.empty() && before.score != after.score)
    add("score " + std::to_string(before.score) + " -> " + std::to_string(after.score));
  return change;
}

// Where the game can no longer be won: every state from which no chain of
// commands leads to a winning one. Needs where each state leads, as the
// search gathered it.
void find_dead_ends(Search& search, const std::vector<std::uint32_t>& winning_states,
                    SolveResult& result) {
  Store& store = search.store;
  const std::uint64_t count = store.size();
  const std::vector<std::uint64_t>& first = search.first_way;
  const std::vector<std::uint32_t>& ways = search.ways;
  // A state is live when one of its ways leads to a live state. States mostly
  // lead to later ones, so sweeping from the last settles most at once.
  std::vector<std::uint8_t> live(count, 0);
  for (std::uint32_t s : winning_states) live[s] = 1;
  for (bool changed = true; changed;) {
    changed = false;
    for (std::uint64_t s = count; s-- > 0;) {
      if (live[s] == 1) continue;
      for (std::uint64_t w = first[s]; w < first[s + 1]; ++w) {
        if (live[ways[w]] == 1) {
          live[s] = 1;
          changed = true;
          break;
        }
      }
    }
  }
  // Each lost state belongs to the trap its shortest way first fell into.
  std::map<std::pair<std::string, std::string>, std::size_t> trap_of;
  std::vector<std::uint32_t> trap_at(count, NO_STATE);
  World before = search.game;
  World after = search.game;
  for (std::uint64_t s = 0; s < count; ++s) {
    if (live[s] == 1) continue;
    ++result.lost_states;
    const std::uint32_t parent = store.parent[s];
    if (parent != NO_STATE && live[parent] == 0) {
      trap_at[s] = trap_at[parent];
      ++result.traps[trap_at[s]].lost_states;
      continue;
    }
    std::string command, change;
    if (parent == NO_STATE) {
      change = "the game cannot be won from the start";
    } else {
      command = search.commands[store.command[s]].view();
      unpack(search.layout, store.state(parent), before);
      unpack(search.layout, store.state(s), after);
      change = describe_change(search.game, before, after);
    }
    const auto [entry, added] = trap_of.try_emplace({command, change}, result.traps.size());
    if (added) {
      Trap trap;
      trap.command = command;
      trap.change = change;
      trap.commands = command_texts(search, path_to(store, static_cast<std::uint32_t>(s)));
      result.traps.push_back(std::move(trap));
    }
    trap_at[s] = static_cast<std::uint32_t>(entry->second);
    ++result.traps[entry->second].sealing_states;
    ++result.traps[entry->second].lost_states;
  }
  std::stable_sort(result.traps.begin(), result.traps.end(), [](const Trap& a, const Trap& b) {
    return std::make_tuple(a.commands.size(), -static_cast<long long>(a.lost_states)) <
           std::make_tuple(b.commands.size(), -static_cast<long long>(b.lost_states));
  });
  result.dead_ends_found = true;
}

}  // namespace

std::vector<std::string> search_commands(const World& game) {
  std::vector<std::string> commands;
  const auto add = [&](std::string_view command) {
    if (can_be_typed(command) &&
        std::find(commands.begin(), commands.end(), command) == commands.end())
      commands.emplace_back(command);
  };
  for (const Direction& direction : DIRECTIONS) {
    // The letter i is the inventory: the way in is typed as its word.
    const std::string letter(1, direction.letter);
    if (direction.letter == 'i' || is_phrase_of_an_action(game, letter)) {
      add(direction.word);
      if (direction.letter == 'i') continue;
    }
    add(letter);
  }
  for (const Item& item : game.items) {
    if (item.noun.empty()) continue;
    add("get " + std::string(item.noun.view()));
    add("drop " + std::string(item.noun.view()));
  }
  add("get all");
  add("drop all");
  for (const Action& action : game.actions) {
    add(action.command.view());
    add(action.alt_command.view());
    add(action.undo_command.view());
  }
  return commands;
}

std::uint64_t default_max_states(const World& game, const SolveOptions& options) {
  const Layout layout = layout_for(game, options.full_score);
  // The state, its parent and command, and its hash set slots (up to four).
  std::uint64_t bytes = static_cast<std::uint64_t>(layout.words) * 8 + 4 + 1 + 16;
  // Finding dead ends keeps where each state leads: allow for 8 ways out.
  if (options.dead_ends) bytes += 8 * 4 + 8 + 1 + 4;
  return std::min<std::uint64_t>((896ull << 20) / bytes, NO_STATE - 1);
}

SolveResult solve_game(const World& game, const SolveOptions& options) {
  Search search(game, options);
  SolveResult result;
  search.start = std::make_unique<World>(game);
  World& start = *search.start;
  start.current_room = 1;
  start.score = 0;
  start.moves = 0;
  start.max_score = max_score_of(start);
  search.max_score = start.max_score;
  result.max_score = start.max_score;
  for (const std::string& command : search_commands(game)) search.commands.emplace_back(command);
  if (search.commands.size() > 255) throw std::length_error("too many commands to search");

  result.threads =
      options.threads != 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  for (unsigned t = 0; t < result.threads; ++t) search.players.push_back(make_player(start));

  Store& store = search.store;
  store.words = search.layout.words;
  store.limit = options.max_states != 0 ? options.max_states : default_max_states(game, options);
  store.limit = std::min<std::uint64_t>(store.limit, NO_STATE - 1);
  store.packed.reserve(store.limit * static_cast<std::uint64_t>(store.words));
  store.parent.reserve(store.limit);
  store.command.reserve(store.limit);
  result.state_bytes = store.words * 8 + 4 + 1;

  Packed first{};
  pack(search.layout, start, first.data());
  store.add(first.data(), hash_of(first.data(), store.words), NO_STATE, 0);

  Win goal, best;
  std::vector<std::uint32_t> winning_states;
  std::vector<Slice> slices;
  std::uint64_t begin = 0;
  std::uint64_t end = 1;
  bool full = false;
  const bool whole = options.dead_ends;
  while (begin < end && !full) {
    search.expand_range(begin, end, slices, whole);
    if (search.interrupted()) break;
    const std::uint64_t used = (end - begin + SLICE_STATES - 1) / SLICE_STATES;
    for (std::uint64_t s = 0; s < used; ++s) {
      const Slice& slice = slices[s];
      if (goal.state == NO_STATE && slice.goal.state != NO_STATE) goal = slice.goal;
      if (slice.best.state != NO_STATE && (best.state == NO_STATE || slice.best.score > best.score))
        best = slice.best;
      winning_states.insert(winning_states.end(), slice.winning_states.begin(),
                            slice.winning_states.end());
    }
    if (goal.state != NO_STATE && !whole) break;
    for (std::uint64_t s = 0; s < used && !full; ++s) {
      Slice& slice = slices[s];
      for (std::size_t n = 0; n < slice.parents.size(); ++n) {
        const std::uint64_t* state = slice.packed.data() + n * store.words;
        std::uint32_t index = store.find(state, slice.hashes[n]);
        if (index == NO_STATE) {
          if (store.size() == store.limit) {
            full = true;
            break;
          }
          index = static_cast<std::uint32_t>(store.size());
          store.add(state, slice.hashes[n], slice.parents[n], slice.commands[n]);
        }
        slice.index_of.push_back(index);
      }
      if (options.dead_ends && !full) search.keep_ways(slice);
    }
    begin = end;
    end = store.size();
    if (begin < end) ++search.depth;
  }
  slices = {};

  if (search.interrupted()) {
    result.end = SearchEnd::interrupted;
  } else if (goal.state != NO_STATE) {
    result.end = SearchEnd::won;
  } else {
    result.end = full ? SearchEnd::state_limit : SearchEnd::unwinnable;
  }
  const Win& shown_win = goal.state != NO_STATE ? goal : best;
  if (shown_win.state != NO_STATE) {
    std::vector<std::uint8_t> path = path_to(store, shown_win.state);
    path.push_back(shown_win.command);
    result.score = replay_win(search, path);
    result.full_score_reached = result.score >= result.max_score;
    result.walkthrough = command_texts(search, path);
  }
  if (options.dead_ends && !full && result.end != SearchEnd::interrupted)
    find_dead_ends(search, winning_states, result);

  result.states = store.size();
  result.transitions = search.transitions.load();
  result.depth = search.depth;
  result.seconds = search.seconds();
  return result;
}

std::string shown(std::string_view command) {
  std::string text;
  for (char c : command) {
    char utf8[4];
    text.append(utf8, append_utf8(cp437_glyph(static_cast<std::uint8_t>(c)), utf8));
  }
  return text;
}

std::string walkthrough_keys(const std::vector<std::string>& walkthrough) {
  std::string keys;
  for (const std::string& command : walkthrough) {
    keys += shown(command) + "\n";
    if (command == "q" || command == "quit") keys += "n\n";
  }
  return keys + "\n";
}

}  // namespace tamblewick
