// Passes and label flows over an explored space, on several threads.
#include "tools/state_flow.hpp"

#include <algorithm>
#include <thread>

namespace tamblewick {

namespace {

// Workers claim indices in blocks of this size, so the shared counter is touched once per 256
// items rather than once per item.
constexpr std::size_t CHUNK = 256;

}  // namespace

// Calls `work(worker, i)` once for each `i` below `count` and returns when all calls are done. The
// calling thread serves as worker 0, so per-worker buffers need `threads` slots. `threads` must be
// at least 1, and `work` must not throw: an exception leaving a helper thread ends the program.
void in_parallel(std::size_t count, unsigned threads,
                 const std::function<void(unsigned, std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  const auto run = [&](unsigned worker) {
    for (;;) {
      const std::size_t begin = next.fetch_add(CHUNK);
      if (begin >= count) return;
      const std::size_t end = std::min(count, begin + CHUNK);
      for (std::size_t i = begin; i < end; ++i) work(worker, i);
    }
  };
  // One more worker than there are blocks is the most that start. With 600 items and 8 threads, 3
  // blocks give min(8, 4) - 1 = 3 helpers; with no items there are none.
  const unsigned helpers =
      static_cast<unsigned>(std::min<std::size_t>(threads, (count + CHUNK - 1) / CHUNK + 1)) - 1;
  std::vector<std::thread> running;
  for (unsigned w = 1; w <= helpers; ++w) running.emplace_back(run, w);
  run(0);
  for (std::thread& thread : running) thread.join();
}

unsigned workers(unsigned threads) {
  // `hardware_concurrency` may return 0 when the number is unknown, hence the floor of 1.
  return threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
}

// `visit` runs on several threads at once, and the moves it gets sit in a buffer reused for that
// worker's next state, so it must copy what it keeps. `wanted`, when given, needs a word for each
// state; a zero word skips that state.
void for_each_state(const StateSpace& space, unsigned threads, const StateVisit& visit,
                    const std::vector<std::uint64_t>* wanted) {
  const unsigned count = workers(threads);
  std::vector<std::vector<Successor>> moves(count);
  in_parallel(space.size(), count, [&](unsigned worker, std::size_t i) {
    const auto index = static_cast<StateIndex>(i);
    if (wanted != nullptr && (*wanted)[i] == 0) return;
    const PackedState state = space.state(index);
    successors(*space.game, state, moves[worker]);
    visit(worker, index, state, moves[worker]);
  });
}

// Labels are bits of a 64-bit word and are only ever added, so the rounds end once no state gains
// one. `visit` may see the same state several times, each time with the labels it held when taken
// up. `winnable_only` filters the targets of moves, not the seeds.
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
  // Sets or clears the state's bit; gives whether it was set.
  const auto queue = [&](std::size_t s) {
    const std::uint64_t bit = std::uint64_t{1} << (s % 64);
    return (std::atomic_ref<std::uint64_t>(waiting[s / 64]).fetch_or(bit) & bit) != 0;
  };
  const auto unqueue = [&](std::size_t s) {
    std::atomic_ref<std::uint64_t>(waiting[s / 64]).fetch_and(~(std::uint64_t{1} << (s % 64)));
  };
  std::vector<StateIndex> frontier;
  for (const Seed& seed : seeds) {
    if (seed.state >= states) continue;  // NO_STATE: a state the space does not hold
    labels(seed.state).fetch_or(seed.labels);
    // Seeds naming the same state merge their labels but enter the frontier once.
    if (!queue(seed.state)) frontier.push_back(seed.state);
  }
  std::vector<std::vector<Successor>> moves(count);
  std::vector<std::vector<StateIndex>> leads_to(count);
  std::vector<std::vector<StateIndex>> found(count);
  // Round by round: each state whose labels grew passes them on; a state
  // that gains labels while it waits is queued once.
  while (!frontier.empty()) {
    std::sort(frontier.begin(), frontier.end());
    in_parallel(frontier.size(), count, [&](unsigned worker, std::size_t i) {
      const StateIndex at = frontier[i];
      // The bit must be cleared before the labels are read. A label that arrives after the
      // clearing queues the state again; in the other order, one arriving between the two steps
      // would find the bit still set and never be passed on.
      unqueue(at);
      const std::uint64_t own = labels(at).load();
      const PackedState state = space.state(at);
      successors(*space.game, state, moves[worker]);
      space.find_moves(state, moves[worker], leads_to[worker]);
      if (visit) visit(worker, at, own, state, moves[worker], leads_to[worker]);
      for (std::size_t n = 0; n < moves[worker].size(); ++n) {
        const StateIndex next = leads_to[worker][n];
        if (next == NO_STATE || (winnable_only && !space.winnable(next))) continue;
        const std::uint64_t passed = own & ~blocked(state, moves[worker][n]);
        // A cheap look before the atomic write. A stale value can only lack bits, which costs a
        // needless `fetch_or` but loses nothing.
        if ((passed & ~labels(next).load(std::memory_order_relaxed)) == 0) continue;
        const std::uint64_t before = labels(next).fetch_or(passed);
        // If 0110 is passed to a state holding 0010, bit 0100 is new and the state must run again.
        // Only the worker that turns its waiting bit on adds it, so the next frontier holds no
        // duplicates.
        if ((passed & ~before) != 0 && !queue(next)) found[worker].push_back(next);
      }
    });
    frontier.clear();
    for (std::vector<StateIndex>& part : found) {
      frontier.insert(frontier.end(), part.begin(), part.end());
      part.clear();
    }
  }
  return result;
}

}  // namespace tamblewick
