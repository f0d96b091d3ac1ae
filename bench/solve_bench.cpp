#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <thread>

#include "gamefile/loader.hpp"
#include "tools/solve.hpp"

// The search's speed on whole games: transitions (commands played through
// the turn code) per second, in all and per thread.

namespace tamblewick {
namespace {

std::unique_ptr<World> demo_game() {
  auto world = std::make_unique<World>();
  load_game(std::string(TAMBLEWICK_SOURCE_DIR) + "/games/DEMO.QAV", *world);
  return world;
}

// Every slot used: 20 rooms in a 5 x 4 grid, 20 items to carry, and a chain
// of 40 actions, each needing an item carried and the action before it
// done, each placing an item and moving nothing. Far more states than fit.
std::unique_ptr<World> large_game() {
  auto world = std::make_unique<World>();
  for (int r = 1; r <= ROOM_COUNT; ++r) {
    Room& room = world->rooms[r];
    room.name = "Room " + std::to_string(r);
    room.description = "A room of the large game, with a long description that fills a row.";
    const int column = (r - 1) % 5;
    if (r > 5) room.exit[1] = static_cast<Number>(r - 5);
    if (r <= 15) room.exit[2] = static_cast<Number>(r + 5);
    if (column < 4) room.exit[3] = static_cast<Number>(r + 1);
    if (column > 0) room.exit[4] = static_cast<Number>(r - 1);
  }
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    Item& item = world->items[i];
    item.article = "a ";
    item.noun = "thing" + std::string(1, static_cast<char>('a' + i - 1));
    item.location = static_cast<Number>(i);
    item.portable_mark = "D";
  }
  for (int a = 1; a <= ACTION_COUNT; ++a) {
    Action& action = world->actions[a];
    action.command = "use thing" + std::string(1, static_cast<char>('a' + (a - 1) % 20)) +
                     (a > 20 ? " again" : "");
    action.room = static_cast<Number>((a * 7) % ROOM_COUNT + 1);
    action.response = "Done.";
    action.points = 1;
    action.once_mark = "N";
    action.place_need[1] = static_cast<Number>((a - 1) % 20 + 1);
    action.place_need[2] = CARRIED;
    if (a > 1) {
      action.state_need[1] = static_cast<Number>(a - 1);
      action.state_need[2] = 1;
    }
    action.place_effect[1] = static_cast<Number>(a % 20 + 1);
    action.place_effect[2] = action.room;
  }
  for (auto& message : world->messages) message = "A message.";
  return world;
}

void run_search(benchmark::State& state, const World& game, std::uint64_t max_states) {
  SolveOptions options;
  options.threads = static_cast<unsigned>(state.range(0));
  options.max_states = max_states;
  SolveResult result;
  for (auto _ : state) result = solve_game(game, options);
  const double transitions = static_cast<double>(result.transitions);
  state.counters["transitions"] = benchmark::Counter(transitions, benchmark::Counter::kIsRate);
  state.counters["per_thread"] =
      benchmark::Counter(transitions / options.threads, benchmark::Counter::kIsRate);
  state.counters["states"] = static_cast<double>(result.states);
  state.counters["state_bytes"] = result.state_bytes;
}

void threads_one_and_all(benchmark::internal::Benchmark* bench) {
  bench->Arg(1)->Arg(std::max(1u, std::thread::hardware_concurrency()));
  bench->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
}

// The demo, solved: 23 commands.
void BM_SolveDemo(benchmark::State& state) {
  static const auto game = demo_game();
  run_search(state, *game, 0);
}
BENCHMARK(BM_SolveDemo)->Apply(threads_one_and_all);

// A game whose states outnumber any limit: the first 30 000 of them.
void BM_SearchLargeGame(benchmark::State& state) {
  static const auto game = large_game();
  run_search(state, *game, 30000);
}
BENCHMARK(BM_SearchLargeGame)->Apply(threads_one_and_all);

}  // namespace
}  // namespace tamblewick
