// The analyses on a game's whole state space: the puzzle chart, the deep check, the traps, the
// proof.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "analysis/chart.hpp"
#include "analysis/deep_check.hpp"
#include "analysis/proof.hpp"
#include "analysis/solve.hpp"
#include "bench_games.hpp"

namespace tamblewick {
namespace {

// Times the analyses on two games read from the source tree, each through solver calls whose
// thread count comes from the benchmark argument. A game is loaded once into a static local,
// outside the timed loop, and reused when the library calls the function again or moves to the
// next argument. Handing a result's size to DoNotOptimize keeps the work from being dropped as
// unused. The registrations measure wall-clock time, because the main thread's CPU time would miss
// what helper threads do.
void BM_ChartWendle(benchmark::State& state) {
  static const auto game = game_file("games/WENDLE.QAV");
  ExploreOptions options;
  options.threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(chart_of(*game, options).steps.size());
}
BENCHMARK(BM_ChartWendle)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeepCheckWendle(benchmark::State& state) {
  static const auto game = game_file("games/WENDLE.QAV");
  SearchLimits options;
  options.threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(deep_check(*game, options).findings.size());
}
BENCHMARK(BM_DeepCheckWendle)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The demo's dead ends beside its whole proof (dead ends, full score, the
// deep check, the chart): the proof's goal is at most 1.3 times the first.
void BM_ProofBaseDeadEndsDemo(benchmark::State& state) {
  static const auto game = game_file("games/DEMO.QAV");
  SolveOptions options;
  options.dead_ends = true;
  // The thread count sits one level deeper here, inside limits, than in the option types that the
  // other benchmarks fill.
  options.limits.threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(solve_game(*game, options).traps.size());
}
// Takes the same thread counts, 8 and 15, as BM_ProofDemo, so the two can be set side by side at
// each count. Iterations(1) fixes a single pass instead of letting the library repeat it until the
// timing settles.
BENCHMARK(BM_ProofBaseDeadEndsDemo)
    ->Arg(8)
    ->Arg(15)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_ProofDemo(benchmark::State& state) {
  static const auto game = game_file("games/DEMO.QAV");
  SearchLimits limits;
  limits.threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(prove_game(*game, limits).deep.findings.size());
}
BENCHMARK(BM_ProofDemo)
    ->Arg(8)
    ->Arg(15)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_WholeSpaceDeepCheckDemo(benchmark::State& state) {
  static const auto game = game_file("games/DEMO.QAV");
  SearchLimits options;
  options.threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(deep_check(*game, options).findings.size());
}
// Runs at 4 and 8 threads, as BM_WholeSpaceChartDemo does, so only the 8-thread figure has a
// counterpart in the proof benchmarks.
BENCHMARK(BM_WholeSpaceDeepCheckDemo)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_WholeSpaceChartDemo(benchmark::State& state) {
  static const auto game = game_file("games/DEMO.QAV");
  ExploreOptions options;
  options.threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(chart_of(*game, options).steps.size());
}
BENCHMARK(BM_WholeSpaceChartDemo)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace tamblewick
