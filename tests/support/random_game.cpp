// Small random games that bring up the corners of the rules, for checking the solver against the
// runner.
#include "support/random_game.hpp"

#include <array>
#include <random>
#include <string_view>

namespace tamblewick::testing {

namespace {

// Builds a game by asking one Pick for every choice, from rooms and exits through items to
// actions. The helpers draw from short lists in which a value written twice comes up twice as
// often, and which mix in numbers that fit no table. The order of the draws is part of the result:
// one more or one fewer shifts all that follow, so the same seed then gives another game.
constexpr int ROOMS = 4;
constexpr int ITEMS = 5;

constexpr std::array<std::string_view, 8> NOUNS{"key", "keyring",  "all", "lamp",
                                                "x",   "drop key", "box", ""};
constexpr std::array<std::string_view, 24> PHRASES{
    "open box", "n",        "north",     "in",   "i",        "get key",    "drop all", "get all",
    "q",        "look",     "x key",     "pull", "push",     "wave\tflag", "pull",     "get lamp",
    "e",        "drop key", "inventory", "o",    "take all", "quit",       "",         "up"};

// Each entry is equally likely, so {0, 1, 1, 2} gives 1 half of the time. The list must not be
// empty, as Pick needs a bound above 0.
Number any_of(const Pick& pick, std::initializer_list<int> values) {
  const auto index = pick(static_cast<std::uint32_t>(values.size()));
  return static_cast<Number>(*(values.begin() + index));
}

Number room_or_odd(const Pick& pick) {
  return any_of(pick, {0, 1, 2, 3, 4, 1, 2, 21, 25});
}

Number place(const Pick& pick) {
  return any_of(pick, {0, 1, 2, 3, 4, 21, 21, 99, -3});
}

Number item(const Pick& pick) {
  return any_of(pick, {0, 1, 2, 3, 4, 5, 1, 2, 30});
}

Number action(const Pick& pick) {
  return any_of(pick, {0, 1, 2, 3, 4, 5, 6, 40, 55});
}

// Pairs sit in slots 1-2, 3-4, 5-6 and 7-8, so first_pair must be odd. Each pair is filled one
// time in three and otherwise left as it was.
void fill_pairs(const Pick& pick, PairColumn& column, int first_pair, bool items) {
  for (int first = first_pair; first <= 7; first += 2) {
    if (pick(3) != 0) continue;
    column[first] = items ? item(pick) : action(pick);
    column[first + 1] = items ? place(pick) : any_of(pick, {0, 1, 1, 2});
  }
}

std::string_view phrase(const Pick& pick) {
  return PHRASES[pick(PHRASES.size())];
}

void make_action(const Pick& pick, Action& a) {
  a.command = phrase(pick);
  if (pick(3) == 0) a.alt_command = phrase(pick);
  // Comes after the command is set, because half of the undo phrases are the action's own command.
  if (pick(4) == 0) a.undo_command = pick(2) == 0 ? a.command.view() : phrase(pick);
  a.room = room_or_odd(pick);
  a.response = "Done.";
  a.points = any_of(pick, {0, 0, 1, 5, -2, 30000});
  a.once_mark = std::array<std::string_view, 4>{"N", "n", "", "Y"}[pick(4)];
  fill_pairs(pick, a.place_need, 1, true);
  fill_pairs(pick, a.state_need, 1, false);
  fill_pairs(pick, a.place_effect, 1, true);
  if (pick(2) == 0) {
    a.state_effect[1] = action(pick);
    a.state_effect[2] = any_of(pick, {0, 1, 2});
    // Slots 1 and 2 hold an action and its state, written just above; the item and place pairs
    // therefore start at slot 3.
    fill_pairs(pick, a.state_effect, 3, true);
  }
  if (pick(4) == 0) a.destination = room_or_odd(pick);
}

}  // namespace

std::unique_ptr<World> random_game(const Pick& pick) {
  auto world = std::make_unique<World>();
  for (int r = 1; r <= ROOMS; ++r) {
    Room& room = world->rooms[r];
    room.name = "Room";
    room.description = "A room.";
    for (int d = 1; d <= DIRECTION_COUNT; ++d) {
      if (pick(3) != 0) continue;
      room.exit[d] = room_or_odd(pick);
      // One exit in three gets a gate, and only one direction in three has an exit, so about one
      // direction in nine is gated.
      if (pick(3) == 0) {
        room.exit_action[d] = action(pick);
        room.exit_state[d] = any_of(pick, {0, 1, 1, 2});
      }
    }
  }
  for (int i = 1; i <= ITEMS; ++i) {
    Item& it = world->items[i];
    it.article = "a ";
    it.noun = NOUNS[pick(NOUNS.size())];
    it.location = any_of(pick, {0, 1, 2, 3, 4, 1});
    it.carried = pick(5) == 0;
    // A carried item has no room, so the location drawn above is overwritten.
    if (it.carried) it.location = 0;
    it.portable_mark = pick(4) == 0 ? "" : "D";
  }
  // Gives 2 to 7 actions from the front of the table. The last slot is filled as well, so that a
  // loop stopping short of the table's end shows up.
  const int actions = 2 + static_cast<int>(pick(6));
  for (int a = 1; a <= actions; ++a) make_action(pick, world->actions[a]);
  make_action(pick, world->actions[ACTION_COUNT]);
  for (auto& message : world->messages) message = "A message.";
  return world;
}

Pick seeded_pick(std::uint64_t seed) {
  // A std::function is copied freely; through the shared pointer all copies draw from one
  // generator and continue one sequence instead of repeating it.
  auto engine = std::make_shared<std::mt19937_64>(seed);
  return [engine](std::uint32_t bound) { return static_cast<std::uint32_t>((*engine)() % bound); };
}

}  // namespace tamblewick::testing
