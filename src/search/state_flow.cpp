// Passes and label flows over an explored space, on several threads.
#include "search/state_flow.hpp"

#include <algorithm>
#include <bit>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "search/memory_available.hpp"

namespace tamblewick {

namespace {

constexpr std::size_t CHUNK = 256;

// What one worker writes as it goes, on cache lines of its own: workers
// writing one line side by side would take it from each other at every
// write.
struct alignas(64) Scratch {
  std::vector<Successor> moves;
  std::vector<StateIndex> leads_to;
};

// The states from `begin` to `end` whose bit is set, in order.
std::vector<StateIndex> states_in(const std::vector<std::uint64_t>& bits, std::size_t begin,
                                  std::size_t end) {
  std::vector<StateIndex> states;
  for (std::size_t w = begin / 64; w < (end + 63) / 64; ++w) {
    for (std::uint64_t word = bits[w]; word != 0; word &= word - 1) {
      const std::size_t s = w * 64 + static_cast<std::size_t>(std::countr_zero(word));
      if (s >= begin && s < end) states.push_back(static_cast<StateIndex>(s));
    }
  }
  return states;
}

// The first state from `from` on whose bit is set (past the last when none is).
std::size_t first_set(const std::vector<std::uint64_t>& bits, std::size_t from) {
  for (std::size_t w = from / 64; w < bits.size(); ++w) {
    const std::uint64_t word =
        w == from / 64 ? bits[w] & (~std::uint64_t{0} << (from % 64)) : bits[w];
    if (word != 0) return w * 64 + static_cast<std::size_t>(std::countr_zero(word));
  }
  return bits.size() * 64;
}

// The first state of each depth: the states are stored in the order found,
// so by depth.
std::vector<std::size_t> level_starts(const StateSpace& space) {
  std::vector<std::size_t> starts;
  const std::size_t states = space.size();
  for (int depth = 0; states > 0 && depth <= space.depth(); ++depth) {
    std::size_t low = starts.empty() ? 0 : starts.back();
    std::size_t high = states;
    while (low < high) {
      const std::size_t middle = low + (high - low) / 2;
      if (space.depth(static_cast<StateIndex>(middle)) < depth)
        low = middle + 1;
      else
        high = middle;
    }
    starts.push_back(low);
  }
  return starts;
}

}  // namespace

void in_parallel(std::size_t count, unsigned threads,
                 const std::function<void(unsigned, std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  std::mutex failing;
  std::exception_ptr failure;
  const auto run = [&](unsigned worker) {
    try {
      for (;;) {
        const std::size_t begin = next.fetch_add(CHUNK);
        if (begin >= count) return;
        const std::size_t end = std::min(count, begin + CHUNK);
        for (std::size_t i = begin; i < end; ++i) work(worker, i);
      }
    } catch (...) {
      // Memory ran out, say: the others stop at their next chunk.
      next.store(count);
      std::lock_guard lock(failing);
      if (!failure) failure = std::current_exception();
    }
  };
  // A thread for each chunk at most: a pass over a few states runs on the caller alone.
  const unsigned helpers = static_cast<unsigned>(std::clamp<std::size_t>(
                               (count + CHUNK - 1) / CHUNK, 1, std::max(1u, threads))) -
                           1;
  std::vector<std::thread> running;
  for (unsigned w = 1; w <= helpers; ++w) {
    try {
      running.emplace_back(run, w);
    } catch (const std::system_error&) {
      break;  // the system gives no more threads: the others do the work
    }
  }
  run(0);
  for (std::thread& thread : running) thread.join();
  if (failure) std::rethrow_exception(failure);
}

unsigned workers(unsigned threads) {
  return threads_memory_allows(threads != 0 ? threads : std::thread::hardware_concurrency());
}

void for_each_state(const StateSpace& space, unsigned threads, const StateVisit& visit,
                    const std::vector<std::uint64_t>* wanted) {
  const unsigned count = workers(threads);
  std::vector<Scratch> scratch(count);
  in_parallel(space.size(), count, [&](unsigned worker, std::size_t i) {
    const auto index = static_cast<StateIndex>(i);
    if (wanted != nullptr && (*wanted)[i] == 0) return;
    const PackedState state = space.state(index);
    successors(*space.game, state, scratch[worker].moves);
    visit(worker, index, state, scratch[worker].moves);
  });
}

std::vector<std::uint64_t> flow_labels(const StateSpace& space, const std::vector<Seed>& seeds,
                                       const Blocker& blocked, bool winnable_only, unsigned threads,
                                       const FlowVisit& visit) {
  const unsigned count = workers(threads);
  const std::size_t states = space.size();
  // The flow works on the labels it gives back; a bit a state says whether
  // it waits to pass them on.
  std::vector<std::uint64_t> result(states, 0);
  std::vector<std::uint64_t> waiting((states + 63) / 64, 0);
  const auto labels = [&](std::size_t s) { return std::atomic_ref<std::uint64_t>(result[s]); };
  // The lowest state queued since the level began.
  std::atomic<std::size_t> lowest{states};
  const auto queue = [&](std::size_t s) {
    std::atomic_ref<std::uint64_t>(waiting[s / 64]).fetch_or(std::uint64_t{1} << (s % 64));
    for (std::size_t seen = lowest.load(std::memory_order_relaxed);
         s < seen && !lowest.compare_exchange_weak(seen, s);) {
    }
  };
  const auto unqueue = [&](std::size_t s) {
    std::atomic_ref<std::uint64_t>(waiting[s / 64]).fetch_and(~(std::uint64_t{1} << (s % 64)));
  };
  for (const Seed& seed : seeds) {
    if (seed.state >= states) continue;  // NO_STATE: a state the space does not hold
    labels(seed.state).fetch_or(seed.labels);
    queue(seed.state);
  }
  const std::vector<std::size_t> level = level_starts(space);
  std::vector<Scratch> scratch(count);
  // Level by level, in the order the states were found: most moves lead
  // one command deeper, so when a level passes its labels on, its states
  // have mostly gained theirs from the levels before. A move into its own
  // level or an earlier one queues that state again, and the flow goes
  // back to the lowest state waiting, until nothing more flows.
  for (std::size_t from = first_set(waiting, 0); from < states;
       from = first_set(waiting, lowest.load())) {
    const auto depth = static_cast<std::size_t>(std::upper_bound(level.begin(), level.end(), from) -
                                                level.begin()) -
                       1;
    const std::size_t end = depth + 1 < level.size() ? level[depth + 1] : states;
    const std::vector<StateIndex> frontier = states_in(waiting, level[depth], end);
    // Nothing before this level waits, and after it only what waited before.
    lowest.store(end);
    in_parallel(frontier.size(), count, [&](unsigned worker, std::size_t i) {
      const StateIndex at = frontier[i];
      unqueue(at);
      const std::uint64_t own = labels(at).load();
      const PackedState state = space.state(at);
      std::vector<Successor>& moves = scratch[worker].moves;
      std::vector<StateIndex>& leads_to = scratch[worker].leads_to;
      successors(*space.game, state, moves);
      space.find_moves(state, moves, leads_to);
      if (visit) visit(worker, at, own, state, moves, leads_to);
      for (std::size_t n = 0; n < moves.size(); ++n) {
        const StateIndex next = leads_to[n];
        if (next == NO_STATE || (winnable_only && !space.winnable(next))) continue;
        const std::uint64_t passed = own & ~blocked(state, moves[n]);
        if ((passed & ~labels(next).load(std::memory_order_relaxed)) == 0) continue;
        const std::uint64_t before = labels(next).fetch_or(passed);
        if ((passed & ~before) != 0) queue(next);
      }
    });
  }
  return result;
}

}  // namespace tamblewick
