// The solver's speed and memory: transitions per second on whole games, the thread curve and peak
// memory per stored state.
#include <benchmark/benchmark.h>

#include <array>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analysis/solve.hpp"
#include "bench_games.hpp"

namespace tamblewick {
namespace {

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

// The process's peak resident size in kB since the last restart_peak.
long peak_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// Lets the peak start again from the present size (Linux).
void restart_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

void run_search(benchmark::State& state, const World& game, SolveOptions options) {
  options.limits.threads = static_cast<unsigned>(state.range(0));
  SolveResult result;
  restart_peak();
  for (auto _ : state) result = solve_game(game, options);
  const double transitions = static_cast<double>(result.transitions);
  const double peak_bytes = static_cast<double>(peak_kb()) * 1024;
  state.counters["transitions"] = benchmark::Counter(transitions, benchmark::Counter::kIsRate);
  state.counters["per_thread"] =
      benchmark::Counter(transitions / options.limits.threads, benchmark::Counter::kIsRate);
  state.counters["states"] = static_cast<double>(result.states);
  state.counters["state_bytes"] = result.state_bytes;
  state.counters["peak_MB"] = peak_bytes / (1 << 20);
  state.counters["peak_per_state"] = peak_bytes / static_cast<double>(result.states);
}

void threads_one_and_all(benchmark::internal::Benchmark* bench) {
  bench->Arg(1)->Arg(std::max(1u, std::thread::hardware_concurrency()));
  bench->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
}

void thread_curve(benchmark::internal::Benchmark* bench) {
  for (int threads : {1, 2, 4, 8, 15}) bench->Arg(threads);
  bench->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
}

// The demo, solved: 23 commands.
void BM_SolveDemo(benchmark::State& state) {
  static const auto game = game_file("games/DEMO.QAV");
  run_search(state, *game, {});
}
BENCHMARK(BM_SolveDemo)->Apply(threads_one_and_all);

// A game whose states outnumber any limit: the first 30 000 of them.
void BM_SearchLargeGame(benchmark::State& state) {
  static const auto game = large_game();
  SolveOptions options;
  options.limits.max_states = 30000;
  run_search(state, *game, options);
}
BENCHMARK(BM_SearchLargeGame)->Apply(threads_one_and_all);

// Every state of the demo (10.7 million), and which can still win.
void BM_WholeSpaceDeadEndsDemo(benchmark::State& state) {
  static const auto game = game_file("games/DEMO.QAV");
  SolveOptions options;
  options.dead_ends = true;
  run_search(state, *game, options);
}
BENCHMARK(BM_WholeSpaceDeadEndsDemo)
    ->Arg(4)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A mid-size game of nine rooms with a trap (bench/mill.toml): its 7.9
// million states on 1 to 15 threads.
void BM_WholeSpaceDeadEndsMill(benchmark::State& state) {
  static const auto game = game_file("bench/MILL.QAV");
  SolveOptions options;
  options.dead_ends = true;
  run_search(state, *game, options);
}
BENCHMARK(BM_WholeSpaceDeadEndsMill)->Apply(thread_curve);

// Runs `work(thread)` on `threads` threads at once, the caller being thread 0.
template <typename Work>
void on_threads(unsigned threads, const Work& work) {
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work, t);
  work(0);
  for (std::thread& helper : helpers) helper.join();
}

// What the machine itself gives on 1 to 15 threads, to read the search's
// thread curve against: the same work on every thread, as reads at random
// places far beyond the caches (eight under way at a time on each thread:
// what a search of a whole space mostly waits on) and as arithmetic alone.
// Their rates from one thread to fifteen are the most a search made only
// of such work could gain; on a shared machine they change from minute to
// minute with the load of its neighbours.
void BM_MachineRandomReads(benchmark::State& state) {
  constexpr std::uint64_t WORDS = std::uint64_t{32} << 20;  // 256 MiB
  constexpr long ROUNDS = 1 << 22;                          // of eight reads
  // Given back at the end, so that no later benchmark counts it in its peak.
  std::vector<std::uint64_t> memory(WORDS);
  for (std::uint64_t i = 0; i < WORDS; ++i) memory[i] = i * 0x9E3779B97F4A7C15u;
  const auto threads = static_cast<unsigned>(state.range(0));
  const auto read = [&memory](unsigned thread) {
    std::array<std::uint64_t, 8> at{};
    for (std::size_t k = 0; k < at.size(); ++k) at[k] = thread * at.size() + k;
    for (long round = 0; round < ROUNDS; ++round) {
      for (std::uint64_t& place : at) place = memory[(place * 0xBF58476D1CE4E5B9u >> 20) % WORDS];
    }
    benchmark::DoNotOptimize(at);
  };
  for (auto _ : state) on_threads(threads, read);
  state.counters["reads"] =
      benchmark::Counter(static_cast<double>(threads) * ROUNDS * 8, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MachineRandomReads)->Apply(thread_curve);

void BM_MachineArithmetic(benchmark::State& state) {
  constexpr long STEPS = 1 << 27;
  const auto threads = static_cast<unsigned>(state.range(0));
  const auto compute = [](unsigned thread) {
    std::uint64_t x = thread + 1;
    for (long step = 0; step < STEPS; ++step) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
    }
    benchmark::DoNotOptimize(x);
  };
  for (auto _ : state) on_threads(threads, compute);
  state.counters["steps"] =
      benchmark::Counter(static_cast<double>(threads) * STEPS, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MachineArithmetic)->Apply(thread_curve);

}  // namespace
}  // namespace tamblewick
