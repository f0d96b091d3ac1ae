// The symbolic engine on full-size games: time and decision diagram nodes per phase, for each
// variable order and schedule.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench_games.hpp"
#include "search/state_space.hpp"
#include "symbolic/symbolic_engine.hpp"

namespace tamblewick {
namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One whole analysis: the relations, the reachable states, the winnable
// ones and a shortest win, each phase's seconds and the nodes of its set
// as counters (states as a double: only its magnitude shows).
void analyse(benchmark::State& state, const char* path, VariableOrder order, Schedule schedule) {
  const auto world = game_file(path);
  const auto game = compile_search_game(*world, false);
  SymbolicOptions options;
  options.order = order;
  options.schedule = schedule;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const SymbolicRules rules = symbolic_rules(game, order);
    state.counters["rules_s"] = seconds_since(start);
    int relation_nodes = 0;
    for (const CommandRelation& command : rules.commands)
      relation_nodes = std::max(relation_nodes, node_count(command.relation));
    state.counters["relation_nodes"] = relation_nodes;

    start = std::chrono::steady_clock::now();
    const SymbolicEngine engine(game, options);
    state.counters["reachable_s"] = seconds_since(start);
    if (engine.end() != SymbolicEnd::complete) {
      state.SkipWithError("the reachable states outgrew the node limit");
      return;
    }
    state.counters["reachable_nodes"] = node_count(engine.reachable());
    state.counters["peak_nodes"] = engine.peak_nodes();
    state.counters["states"] = std::stod(to_string(engine.count(engine.reachable())));

    start = std::chrono::steady_clock::now();
    const Diagram winnable = engine.winnable();
    state.counters["winnable_s"] = seconds_since(start);
    state.counters["winnable_nodes"] = node_count(winnable);
    state.counters["winnable"] = std::stod(to_string(engine.count(winnable)));

    // On the largest games the layers by distance outgrow the node limit
    // first: the depth they reached is the figure then.
    start = std::chrono::steady_clock::now();
    try {
      state.counters["shortest_win"] = static_cast<double>(engine.shortest_win().size());
    } catch (const DiagramsFull&) {
      state.counters["layers_stopped_at"] = engine.depth_searched();
    }
    state.counters["shortest_s"] = seconds_since(start);
  }
}

struct BenchGame {
  const char* name;
  const char* path;
  bool full_size;  // breadth-first layers of whole sets do not end there in minutes
};

constexpr BenchGame GAMES[] = {
    {"demo", "games/DEMO.QAV", false},  {"mill", "bench/MILL.QAV", false},
    {"yard", "bench/YARD.QAV", true},   {"manor", "bench/MANOR.QAV", true},
    {"wings", "bench/WINGS.QAV", true},
};

// Full-size games take seconds a run: each runs once, and the run-once
// check of every benchmark leaves them out (it skips "WholeSpace").
const bool registered = [] {
  for (const BenchGame& game : GAMES) {
    for (const auto& [order, order_name] :
         {std::pair{VariableOrder::by_action, "by_action"}, {VariableOrder::layout, "layout"}}) {
      for (const auto& [schedule, schedule_name] :
           {std::pair{Schedule::chained, "chained"}, {Schedule::breadth_first, "breadth_first"}}) {
        const std::string name = std::string("BM_SymbolicWholeSpace/") + game.name + "/" +
                                 order_name + "/" + schedule_name;
        benchmark::RegisterBenchmark(name.c_str(), analyse, game.path, order, schedule)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
  return true;
}();

}  // namespace
}  // namespace tamblewick
