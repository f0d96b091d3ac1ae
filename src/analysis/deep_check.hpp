#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "checks/checker.hpp"
#include "world/world.hpp"

namespace tamblewick {

// The half of the check that only a search of every state can give: what
// the game holds but play never uses, the best score a win can reach, and
// the traps with what they cost.
struct DeepCheckOptions {
  unsigned threads = 0;          // 0: every core
  std::uint64_t max_states = 0;  // 0: as many as fit in about 1 GiB
  const std::atomic<bool>* interrupted = nullptr;
};

enum class DeepCheckEnd { complete, state_limit, interrupted };

struct DeepCheck {
  DeepCheckEnd end = DeepCheckEnd::complete;
  std::uint64_t states = 0;
  // In the order of the fields they are about; lines as the fields would
  // stand in a file written without blank lines.
  std::vector<Finding> findings;
};

// Searches the game from its start. A search that stops early finds
// nothing: what it did not reach may still happen.
DeepCheck deep_check(const World& game, const DeepCheckOptions& options);

}  // namespace tamblewick
