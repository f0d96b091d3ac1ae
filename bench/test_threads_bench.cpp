// Test files as --bless rewrites them: the time grows with the threads, in
// proportion.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "testing/test_threads.hpp"

namespace tamblewick {
namespace {

// A file of `count` threads of one key each, every thread blessed.
void BM_BlessEveryThread(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  std::string text = "game G.QAV\n";
  for (std::size_t n = 0; n < count; ++n) text += "thread t" + std::to_string(n) + "\n> look\n";
  const ParsedTestFile parsed = parse_test_file("b.tests", text);
  std::vector<BlessedThread> blessed;
  for (std::size_t n = 0; n < count; ++n)
    blessed.push_back({n, {"thread t" + std::to_string(n), "> look", "| A room.", "= playing"}});
  for (auto _ : state) benchmark::DoNotOptimize(file_text_with(parsed.file, blessed));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BlessEveryThread)
    ->RangeMultiplier(4)
    ->Range(1000, 64000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tamblewick
