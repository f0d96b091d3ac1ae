// The solver's compiled rules against the runner's turn, on random games in random states.
// The input's bytes choose a small game (as the tests' random games are
// drawn) and states of it: rooms, item places and carried flags, done
// flags and a score. In each state every command is played both ways,
// through the compiled rules and through play_turn, and both must give
// the same next state, points and end; a command the search would leave
// out must change nothing.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "support/random_game.hpp"
#include "search/state_space.hpp"

using namespace tamblewick;

namespace {

// The input's bytes as choices, 0 once they run out.
struct Choices {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;

  std::uint32_t pick(std::uint32_t bound) {
    std::uint32_t value = 0;
    for (int n = 0; n < 2 && at < size; ++n) value = value << 8 | data[at++];
    return value % bound;
  }
};

void require(bool condition, const char* what, const std::string& command) {
  if (condition) return;
  std::fprintf(stderr, "state_space: %s ('%s')\n", what, command.c_str());
  std::abort();
}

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

void compare_every_command(const SearchGame& game, const PackedState& state) {
  std::vector<Successor> tried;
  successors(game, state, tried);
  std::size_t next_tried = 0;
  for (std::size_t c = 0; c < commands(game).size(); ++c) {
    const auto command = static_cast<CommandNumber>(c);
    const std::string& text = command_text(game, command);
    const Successor compiled = play_command(game, state, command);
    const Successor runner = play_command_in_runner(game, state, command);
    require(compiled.next == runner.next, "the next state differs", text);
    require(compiled.won == runner.won, "the end differs", text);
    require(compiled.points == runner.points && compiled.score == runner.score, "the score differs",
            text);
    if (next_tried < tried.size() && tried[next_tried].command == command) {
      ++next_tried;
    } else {
      require(compiled.next == state && !compiled.won, "a command left out changes something",
              text);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Choices choices{data, size};
  const auto world = testing::random_game([&](std::uint32_t bound) { return choices.pick(bound); });
  const auto game = compile_search_game(*world, choices.pick(2) == 1);
  for (int n = 0; n < 4; ++n) compare_every_command(*game, drawn_state(*game, choices));
  return 0;
}
