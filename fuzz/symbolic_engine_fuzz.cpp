// The symbolic engine against the explicit one, on random games.
// The input's bytes choose a small game, as the tests' random games are
// drawn; both engines search it whole and must agree on every count, next
// state, trap and shortest win the comparer looks at (a disagreement is a
// crash, for the fuzzer to keep).
#include <cstdio>
#include <cstdlib>

#include "fuzz_support.hpp"
#include "support/engine_comparison.hpp"
#include "support/random_game.hpp"

using namespace tamblewick;
using fuzz::Choices;

namespace {}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Choices choices{data, size};
  const auto world = testing::random_game([&](std::uint32_t bound) { return choices.pick(bound); });
  const testing::EngineComparison comparison = testing::compare_engines(*world, 20'000);
  if (comparison.disagreements.empty()) return 0;
  std::fputs(comparison.disagreements.c_str(), stderr);
  std::abort();
}
