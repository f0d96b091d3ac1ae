// Benchmarks of the built-in commands' longest walks: take and drop of every item, wrapped text.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "console/word_wrap.hpp"
#include "rules/dispatcher.hpp"

namespace tamblewick {
namespace {

// Twenty portable items in room 1, all taken and all dropped again: the
// longest walks take and drop make.
void BM_TakeAndDropEverything(benchmark::State& state) {
  auto console = std::make_unique<Console>();
  auto world = std::make_unique<World>();
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    Item& item = world->items[i];
    item.article = "a ";
    item.noun = "thing number " + std::to_string(i);
    item.portable_mark = "D";
    item.location = 1;
  }
  for (auto _ : state) {
    world->handled = false;
    run_builtin_commands(*console, *world, Text<40>("get all"));
    world->handled = false;
    run_builtin_commands(*console, *world, Text<40>("drop all"));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TakeAndDropEverything);

void BM_PrintWrapped(benchmark::State& state) {
  auto console = std::make_unique<Console>();
  std::string words;
  while (words.size() < 255) words += "word" + std::to_string(words.size() % 7) + " ";
  const Text<255> text(words);
  for (auto _ : state) {
    print_wrapped(*console, text);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PrintWrapped);

}  // namespace
}  // namespace tamblewick
