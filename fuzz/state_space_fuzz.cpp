// The solver's compiled rules against the runner's turn, on random games in random states.
// The input's bytes choose a small game (as the tests' random games are
// drawn) and states of it: rooms, item places and carried flags, done
// flags and a score. In each state every command is played both ways,
// through the compiled rules and through play_turn, and both must agree
// (disagreement_with_runner says on what).
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "fuzz_support.hpp"
#include "search/state_space.hpp"
#include "support/random_game.hpp"

using namespace tamblewick;
using fuzz::Choices;

namespace {

// A state of the game drawn from the choices: where the compiled game can
// hold it (an item only at one of the places it can ever have).
PackedState drawn_state(const SearchGame& game, Choices& choices) {
  World world = game_of(game);
  world.current_room = static_cast<Number>(1 + choices.pick(ROOM_COUNT));
  world.score = static_cast<Number>(static_cast<int>(choices.pick(65536)) - 32768);
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    if (!holds_item(game, i)) continue;
    const Item start = world.items[i];
    constexpr Number PLACES[] = {0, 1, 2, 3, 4, 21, 99, -3};
    world.items[i].location = PLACES[choices.pick(8)];
    world.items[i].carried = choices.pick(2) == 1;
    try {
      state_of(game, world);
    } catch (const std::logic_error&) {
      world.items[i].location = start.location;
    }
  }
  for (int a = 1; a <= ACTION_COUNT; ++a) world.actions[a].done = choices.pick(2) == 1 ? 1 : 0;
  // With the last action done the game is over: no turn is played in such
  // a state, and the search never keeps one (a win ends its way).
  world.actions[ACTION_COUNT].done = 0;
  return state_of(game, world);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Choices choices{data, size};
  const auto world = testing::random_game([&](std::uint32_t bound) { return choices.pick(bound); });
  const std::uint32_t how = choices.pick(3);  // plain, with the score, with every item
  const auto game = compile_search_game(*world, how == 1, how == 2);
  for (int n = 0; n < 4; ++n) {
    const std::string differs = disagreement_with_runner(*game, drawn_state(*game, choices));
    if (differs.empty()) continue;
    std::fprintf(stderr, "state_space: %s\n", differs.c_str());
    std::abort();
  }
  return 0;
}
