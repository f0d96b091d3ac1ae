#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "search/state_space.hpp"

namespace tamblewick {

// Passes over an explored space on several threads, for the analyses that
// ask of every state what can happen from it or on the way to it.

// Calls `visit` once for every state of the space with the commands worth
// trying in it; `worker` (below `workers(threads)`) tells the calling
// thread, so that each can gather into its own slot.
using StateVisit = std::function<void(unsigned worker, StateIndex index, const PackedState& state,
                                      const std::vector<Successor>& moves)>;
// With `wanted`, only the states it holds a nonzero entry for (a flow's labels).
void for_each_state(const StateSpace& space, unsigned threads, const StateVisit& visit,
                    const std::vector<std::uint64_t>* wanted = nullptr);
unsigned workers(unsigned threads);

// Runs `work(worker, index)` for each index below `count`, in chunks taken
// by the threads in turn. When `work` throws on any thread, the others
// stop and the first exception is thrown again once all have returned.
void in_parallel(std::size_t count, unsigned threads,
                 const std::function<void(unsigned, std::size_t)>& work);

// Up to 64 labels flow forward from the states they are put on, along
// every move to a stored state, except that a move drops the labels
// `blocked` gives for it. With `winnable_only` they flow only into states
// that can still win. Gives each state's labels once nothing more flows.
using Blocker = std::function<std::uint64_t(const PackedState& from, const Successor& move)>;
struct Seed {
  StateIndex state = 0;
  std::uint64_t labels = 0;
};
// `visit`, when given, is called each time a state passes its labels on,
// with the labels it holds then and the stored state each move leads to
// (as StateSpace::find_moves gives them). The last call for a state has
// its final labels and the earlier ones fewer, so what a visit gathers
// from the labels (ORing them into facts, say) is what one pass over the
// final labels would gather, without a pass of its own.
using FlowVisit = std::function<void(unsigned worker, StateIndex index, std::uint64_t labels,
                                     const PackedState& state, const std::vector<Successor>& moves,
                                     const std::vector<StateIndex>& next)>;
std::vector<std::uint64_t> flow_labels(const StateSpace& space, const std::vector<Seed>& seeds,
                                       const Blocker& blocked, bool winnable_only, unsigned threads,
                                       const FlowVisit& visit = nullptr);

}  // namespace tamblewick
