// The analyses on a game's whole state space: the puzzle chart, the deep check and the traps' cost.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_games.hpp"
#include "analysis/chart.hpp"
#include "analysis/deep_check.hpp"
#include "analysis/solve.hpp"
#include "analysis/trap_cost.hpp"

namespace tamblewick {
namespace {

void BM_ChartWendle(benchmark::State& state) {
  static const auto game = game_file("games/WENDLE.QAV");
  ExploreOptions options;
  options.threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(chart_of(*game, options).steps.size());
}
BENCHMARK(BM_ChartWendle)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeepCheckWendle(benchmark::State& state) {
  static const auto game = game_file("games/WENDLE.QAV");
  DeepCheckOptions options;
  options.threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(deep_check(*game, options).findings.size());
}
BENCHMARK(BM_DeepCheckWendle)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The mill's one trap loses 833,896 states: explaining it is two flows.
void BM_WholeSpaceTrapLinesMill(benchmark::State& state) {
  static const auto game = game_file("bench/MILL.QAV");
  for (auto _ : state) benchmark::DoNotOptimize(trap_lines(*game, "MILL.QAV", 4, 0).size());
}
BENCHMARK(BM_WholeSpaceTrapLinesMill)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// What solve --dead-ends does on the mill: one search, whose states then
// explain the trap.
void BM_WholeSpaceDeadEndsWithTrapLinesMill(benchmark::State& state) {
  static const auto game = game_file("bench/MILL.QAV");
  SolveOptions options;
  options.dead_ends = true;
  options.threads = 4;
  for (auto _ : state) {
    const SolveResult result = solve_game(*game, options);
    benchmark::DoNotOptimize(trap_lines(*result.space, "MILL.QAV", 4).size());
  }
}
BENCHMARK(BM_WholeSpaceDeadEndsWithTrapLinesMill)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_WholeSpaceDeepCheckDemo(benchmark::State& state) {
  static const auto game = game_file("games/DEMO.QAV");
  DeepCheckOptions options;
  options.threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(deep_check(*game, options).findings.size());
}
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
