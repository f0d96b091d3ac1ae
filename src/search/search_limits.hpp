#pragma once

#include <atomic>
#include <cstdint>

namespace tamblewick {

// What every search is given and how every search ends, whichever tool
// asks for it.

struct SearchProgress {
  int depth = 0;  // commands from the start of the states being expanded
  std::uint64_t states = 0;
  std::uint64_t transitions = 0;
  double seconds = 0;
};

struct SearchLimits {
  unsigned threads = 0;                            // 0: every core
  std::uint64_t max_states = 0;                    // 0: as many as fit in about 1 GiB
  const std::atomic<bool>* interrupted = nullptr;  // set to stop early
  // Called from the searching threads' coordinator every quarter second.
  void (*progress)(void* context, const SearchProgress& progress) = nullptr;
  void* progress_context = nullptr;
};

enum class ExploreEnd {
  complete,     // every reachable state was found
  found,        // the goal was reached (shortest_path)
  state_limit,  // max_states was reached first
  interrupted,
};

}  // namespace tamblewick
