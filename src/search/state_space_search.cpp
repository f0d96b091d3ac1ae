// The breadth-first exploration of a game's states on every core, and the marking of winnable
// states.
#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

#include "search/memory_available.hpp"
#include "search/search_game.hpp"

namespace tamblewick {

namespace {

using Clock = std::chrono::steady_clock;

// What one thread writes while others work beside it is kept on cache
// lines of its own: two threads writing one line take it from each other
// at every write.
constexpr std::size_t CACHE_LINE = 64;

// --- Threads -----------------------------------------------------------------

// Waits a moment in a loop that lets the core's other work go on.
void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Runs one job on every thread at once, the caller being thread 0, and
// waits for all of them. A search runs thousands of short jobs one after
// another, so a thread that has finished one first waits for the next (or
// for the others) in a loop for about SPIN_ROUNDS pauses, and only then
// sleeps: waking a sleeping thread takes far longer than most jobs.
//
// The pool starts with the caller alone and is widened as the work grows,
// up to its most threads; a thread the system refuses is done without. A
// job that throws on any thread (memory running out, say) sets `failed`,
// for the others to stop early, and once all have returned the first
// exception is thrown again on the caller.
class Pool {
 public:
  explicit Pool(unsigned most) : most_(std::max(1u, most)) {}
  ~Pool() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
      ++generation_;
    }
    wake_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
  }
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  unsigned size() const { return static_cast<unsigned>(helpers_.size()) + 1; }
  unsigned most() const { return most_; }
  bool failed() const { return failed_.load(std::memory_order_relaxed); }

  // Between jobs only.
  void widen(unsigned threads) {
    while (size() < std::min(threads, most_)) {
      const unsigned thread = size();
      try {
        helpers_.emplace_back([this, thread, seen = generation_.load()] { serve(thread, seen); });
      } catch (const std::system_error&) {
        most_ = size();
      }
    }
  }

  void run(const std::function<void(unsigned)>& job) {
    job_ = &job;
    running_ = static_cast<unsigned>(helpers_.size());
    if (running_ != 0) {
      ++generation_;
      if (sleeping_ != 0) {
        { std::lock_guard lock(mutex_); }  // a helper about to sleep sees the new job first
        wake_.notify_all();
      }
    }
    call(0);
    if (running_ != 0 && !spin_until([this] { return running_ == 0; })) {
      std::unique_lock lock(mutex_);
      ++sleeping_;
      finished_.wait(lock, [this] { return running_ == 0; });
      --sleeping_;
    }
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

 private:
  static constexpr int SPIN_ROUNDS = 20000;

  template <typename Condition>
  static bool spin_until(const Condition& condition) {
    for (int round = 0; round < SPIN_ROUNDS; ++round) {
      if (condition()) return true;
      pause();
    }
    return condition();
  }

  void call(unsigned thread) {
    try {
      (*job_)(thread);
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
      failed_ = true;
    }
  }

  void serve(unsigned thread, std::uint64_t seen) {
    for (;;) {
      const auto new_job = [&] { return generation_ != seen; };
      if (!spin_until(new_job)) {
        std::unique_lock lock(mutex_);
        ++sleeping_;
        wake_.wait(lock, new_job);
        --sleeping_;
      }
      seen = generation_;
      if (closing_) return;
      call(thread);
      if (--running_ == 0 && sleeping_ != 0) {
        { std::lock_guard lock(mutex_); }  // the caller about to sleep sees the count first
        finished_.notify_all();
      }
    }
  }

  unsigned most_;
  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  const std::function<void(unsigned)>* job_ = nullptr;
  std::exception_ptr failure_;  // under mutex_
  std::atomic<bool> failed_{false};
  // Sequentially consistent, as a thread that goes to sleep counts itself
  // in `sleeping_` before it looks at the others once more.
  std::atomic<std::uint64_t> generation_{0};
  std::atomic<unsigned> running_{0};
  std::atomic<unsigned> sleeping_{0};
  std::atomic<bool> closing_{false};
};

// --- The stored states -------------------------------------------------------

std::uint64_t hash_of(const PackedState& state, int words) {
  std::uint64_t hash = 0x9E3779B97F4A7C15u;
  for (int w = 0; w < words; ++w) {
    hash ^= state.words[w];
    hash *= 0xBF58476D1CE4E5B9u;
    hash ^= hash >> 31;
  }
  hash *= 0x94D049BB133111EBu;
  return hash ^ (hash >> 29);
}

// Each state as a record of its packed bytes, the state it was first
// reached from and the command, in blocks that are never moved. The
// blocks are cut from chunks of up to CHUNK_BLOCKS of them, each chunk
// twice the one before.
struct Records {
  static constexpr int BLOCK_BITS = 16;
  static constexpr std::uint64_t BLOCK = std::uint64_t{1} << BLOCK_BITS;
  static constexpr std::size_t CHUNK_BLOCKS = 16;
  int state_bytes = 1;
  int width = 6;
  std::uint64_t count = 0;
  std::vector<std::uint8_t*> blocks;
  std::vector<std::unique_ptr<std::uint8_t[]>> chunks;

  std::uint8_t* at(std::uint64_t index) {
    return blocks[index >> BLOCK_BITS] + (index & (BLOCK - 1)) * width;
  }
  const std::uint8_t* at(std::uint64_t index) const {
    return blocks[index >> BLOCK_BITS] + (index & (BLOCK - 1)) * width;
  }
  // Gives the chunks it added.
  std::vector<std::span<std::uint8_t>> resize(std::uint64_t size) {
    std::vector<std::span<std::uint8_t>> added;
    while (blocks.size() * BLOCK < size) {
      const std::size_t count_in_chunk = std::clamp<std::size_t>(blocks.size(), 1, CHUNK_BLOCKS);
      const std::size_t block_bytes = BLOCK * static_cast<std::size_t>(width);
      const std::size_t bytes = count_in_chunk * block_bytes + 8;
      chunks.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(bytes));
      added.emplace_back(chunks.back().get(), bytes);
      for (std::size_t b = 0; b < count_in_chunk; ++b)
        blocks.push_back(chunks.back().get() + b * block_bytes);
    }
    count = size;
    return added;
  }
  void write(std::uint64_t index, const std::uint8_t* state, StateIndex parent,
             CommandNumber command) {
    std::uint8_t* record = at(index);
    std::memcpy(record, state, state_bytes);
    std::memcpy(record + state_bytes, &parent, 4);
    record[state_bytes + 4] = command;
  }
  PackedState state(std::uint64_t index) const {
    PackedState state;
    std::memcpy(state.words.data(), at(index), state_bytes);
    return state;
  }
  StateIndex parent(std::uint64_t index) const {
    StateIndex parent;
    std::memcpy(&parent, at(index) + state_bytes, 4);
    return parent;
  }
  CommandNumber command(std::uint64_t index) const { return at(index)[state_bytes + 4]; }
  std::uint64_t bytes() const { return blocks.size() * BLOCK * width; }

  // Whether two stored states are the same, compared a word at a time: a
  // chunk has a word to spare at its end, so the last word read may reach
  // past a record's state.
  bool same(const std::uint8_t* a, const std::uint8_t* b) const {
    const int whole = state_bytes / 8;
    std::uint64_t differs = 0;
    for (int w = 0; w < whole; ++w) differs |= word_at(a, w) ^ word_at(b, w);
    const int rest = state_bytes % 8;
    if (rest != 0)
      differs |= (word_at(a, whole) ^ word_at(b, whole)) & ((std::uint64_t{1} << (8 * rest)) - 1);
    return differs == 0;
  }
  static std::uint64_t word_at(const std::uint8_t* bytes, int word) {
    std::uint64_t value;
    std::memcpy(&value, bytes + 8 * word, 8);
    return value;
  }
};

const std::uint8_t* bytes_of(const PackedState& state) {
  return reinterpret_cast<const std::uint8_t*>(state.words.data());
}

// The set of stored states: open addressing over state numbers, split by
// the hash into shards that grow on their own (so growing one never holds
// two copies of the whole set) and that threads fill side by side. A slot
// holds a state's index + 1 (0 is empty) in its low `number_bits`, and in
// the bits above them as many bits of the state's hash as are left: a
// look-up compares with a state only when those agree, so it seldom reads
// a state it passes on its way. While a batch of new states is merged, a
// number past the stored states stands for a state pending in the batch.
constexpr int SHARD_BITS = 8;
constexpr std::size_t SHARDS = std::size_t{1} << SHARD_BITS;
// A pending state that was not stored: no number is all ones (see
// set_number_bits).
constexpr std::uint32_t TOMBSTONE = 0xFFFFFFFF;

std::size_t shard_of(std::uint64_t hash) {
  return static_cast<std::size_t>(hash >> (64 - SHARD_BITS));
}

// The shards are kept in groups (shard % groups), each group by one
// thread at a time. There are a few groups for each thread, taken in
// turn, so that a thread held up holds up only the group it has.
constexpr std::size_t MAX_GROUPS = 64;
std::size_t groups_for(unsigned threads) {
  return std::min<std::size_t>(MAX_GROUPS, 4 * std::size_t{threads});
}

struct alignas(CACHE_LINE) Shard {
  std::vector<std::uint32_t> slots;
  std::uint64_t used = 0;
};

}  // namespace

struct StateSpaceData {
  std::shared_ptr<const SearchGame> game;
  Records records;
  std::array<Shard, SHARDS> shards;
  std::vector<std::uint64_t> level_start{0};  // the first index of each depth
  std::vector<std::uint64_t> live;            // one bit a state, when marked
  bool marked = false;
  int number_bits = 32;

  std::uint64_t hash(const PackedState& state) const { return hash_of(state, game->words); }

  // Room in the slots for numbers up to `largest`, and one more, so that
  // no number is all ones.
  void set_number_bits(std::uint64_t largest) {
    number_bits = 1;
    while (number_bits < 32 && (std::uint64_t{1} << number_bits) <= largest + 1) ++number_bits;
  }
  // The bits of a hash a slot keeps: below those that choose the shard.
  std::uint64_t tag_of(std::uint64_t hash) const {
    const int tag_bits = 32 - number_bits;
    if (tag_bits == 0) return 0;
    return (hash >> (64 - SHARD_BITS - tag_bits)) & ((std::uint64_t{1} << tag_bits) - 1);
  }
  std::uint32_t slot_for(std::uint64_t number, std::uint64_t hash) const {
    return static_cast<std::uint32_t>(tag_of(hash) << number_bits | number);
  }
  std::uint64_t number_in(std::uint32_t slot) const {
    return slot & ((std::uint64_t{1} << number_bits) - 1);
  }
  // The index of the state the slot may hold, or NO_STATE when it holds
  // none or one with another tag.
  std::uint64_t candidate_in(std::uint32_t slot, std::uint64_t hash) const {
    if (slot == 0 || slot == TOMBSTONE || (std::uint64_t{slot} >> number_bits) != tag_of(hash))
      return NO_STATE;
    return number_in(slot) - 1;
  }

  // The slot of the state in its shard, or of the empty slot where it would go.
  template <typename Pending>
  std::uint64_t slot_of(const Shard& shard, const std::uint8_t* state, std::uint64_t hash,
                        std::uint64_t stored, const Pending& pending) const {
    const std::uint64_t mask = shard.slots.size() - 1;
    for (std::uint64_t at = hash & mask;; at = (at + 1) & mask) {
      const std::uint32_t slot = shard.slots[at];
      if (slot == 0) return at;
      const std::uint64_t index = candidate_in(slot, hash);
      if (index == NO_STATE) continue;
      const std::uint8_t* other = index < stored ? records.at(index) : pending(index - stored);
      if (records.same(other, state)) return at;
    }
  }

  StateIndex find(const PackedState& state) const { return find(state, hash(state)); }
  StateIndex find(const PackedState& state, std::uint64_t hash) const {
    const Shard& shard = shards[shard_of(hash)];
    if (shard.slots.empty()) return NO_STATE;
    const auto none = [](std::uint64_t) -> const std::uint8_t* { return nullptr; };
    const std::uint32_t slot =
        shard.slots[slot_of(shard, bytes_of(state), hash, records.count, none)];
    return slot == 0 ? NO_STATE : static_cast<StateIndex>(number_in(slot) - 1);
  }

  // Hashes the states a state leads to and starts loading the slots their
  // look-ups begin at and the states those hold, so that the look-ups,
  // each a miss of the cache, overlap.
  void look_ahead(const PackedState& from, const std::vector<Successor>& next,
                  std::array<std::uint64_t, 256>& hashes) const {
    for (std::size_t n = 0; n < next.size(); ++n) {
      hashes[n] = hash(next[n].next);
      prefetch_slot(hashes[n]);
    }
    for (std::size_t n = 0; n < next.size(); ++n) {
      if (next[n].won || next[n].next == from) continue;
      const Shard& shard = shards[shard_of(hashes[n])];
      if (shard.slots.empty()) continue;
      const std::uint32_t slot = shard.slots[hashes[n] & (shard.slots.size() - 1)];
      const std::uint64_t index = candidate_in(slot, hashes[n]);
      if (index < records.count) __builtin_prefetch(records.at(index));
    }
  }

  void prefetch_slot(std::uint64_t hash) const {
    const Shard& shard = shards[shard_of(hash)];
    if (!shard.slots.empty()) __builtin_prefetch(&shard.slots[hash & (shard.slots.size() - 1)]);
  }

  bool is_live(std::uint64_t index) const {
    auto& word = const_cast<std::uint64_t&>(live[index / 64]);
    return (std::atomic_ref<std::uint64_t>(word).load(std::memory_order_relaxed) >> (index % 64)) &
           1;
  }
  void set_live(std::uint64_t index) {
    std::atomic_ref<std::uint64_t>(live[index / 64])
        .fetch_or(std::uint64_t{1} << (index % 64), std::memory_order_relaxed);
  }
};

namespace {

// --- One batch of states expanded --------------------------------------------

// Threads for `states` to expand: one for every WIDEN_STATES, so that a
// small game is searched on one thread, with no others waiting on it.
constexpr std::uint64_t WIDEN_STATES = 1024;
unsigned threads_for(std::uint64_t states) {
  return static_cast<unsigned>(std::min<std::uint64_t>(states / WIDEN_STATES + 1, 1024));
}

constexpr std::uint64_t SLICE_STATES = 256;
constexpr std::uint64_t MAX_SLICES = 512;             // of one batch
constexpr std::uint64_t CANDIDATE_BUDGET = 1u << 20;  // new states a batch gathers at most

// What one thread found in a slice of the states being expanded: the
// states not stored yet, in the order found, and the first goal.
struct alignas(CACHE_LINE) Slice {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  std::vector<std::uint8_t> states;
  std::vector<std::uint64_t> hashes;
  std::vector<StateIndex> parents;
  std::vector<CommandNumber> commands;
  std::vector<std::uint32_t> by_group;      // candidates sorted by their shard's group
  std::vector<std::uint64_t> group_hashes;  // their hashes in that order
  std::vector<std::uint32_t> group_begin;   // where each group's begin in by_group
  std::vector<std::uint8_t> kept;           // by_group[k] is the first of its kind in the batch
  std::vector<std::uint8_t> first;          // the same, by candidate
  std::vector<std::uint32_t> rank;          // a first's number among the slice's firsts
  std::uint64_t firsts = 0;
  std::uint64_t base = 0;  // the number of the slice's first first among the batch's
  FoundWin goal_win;
  FoundWin best_win;
  std::size_t goal_state = SIZE_MAX;  // the candidate that meets the state goal
  std::uint64_t transitions = 0;
  bool stopped = false;  // at a goal: what follows it was not expanded

  void clear() {
    states.clear();
    hashes.clear();
    parents.clear();
    commands.clear();
    kept.clear();
    first.clear();
    rank.clear();
    firsts = base = transitions = 0;
    goal_win = best_win = FoundWin{};
    goal_state = SIZE_MAX;
    stopped = false;
  }
  std::size_t size() const { return parents.size(); }
};

// Where the states of a block still open lead, written down once they are
// few: state k of `states` leads to to[first[k]] ... to[first[k + 1] - 1].
struct alignas(CACHE_LINE) OpenWays {
  bool written = false;
  std::vector<StateIndex> states;
  std::vector<std::uint32_t> first;
  std::vector<StateIndex> to;

  std::size_t bytes() const {
    return (states.capacity() + first.capacity() + to.capacity()) * sizeof(std::uint32_t);
  }
};

constexpr std::uint64_t MARK_BLOCK = 1024;
constexpr std::uint64_t EDGE_BUDGET = std::uint64_t{96} << 20;

// The moves of the state a thread is expanding.
struct alignas(CACHE_LINE) Moves {
  std::vector<Successor> list;
};

// The new states of one shard pending in a batch: the slice and candidate
// each was found as, and the slot it holds.
struct alignas(CACHE_LINE) PendingStates {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> found;
  std::vector<std::uint64_t> slots;
};

struct Explorer {
  std::shared_ptr<const SearchGame> game;
  const ExploreOptions& options;
  const ExploreGoal& goal;
  StateSpaceData& data;
  Pool pool;
  std::uint64_t limit = 0;
  std::vector<Slice> slices;
  std::vector<Moves> moves;  // per thread
  std::size_t groups;        // of shards

  std::array<PendingStates, SHARDS> pending;
  std::uint64_t transitions = 0;
  int depth = 0;
  Clock::time_point began = Clock::now();
  Clock::time_point last_report = began;
  FoundWin first_win;
  FoundWin best_win;
  StateIndex goal_state = NO_STATE;
  std::uint64_t level_end = 1;  // of the level being expanded

  Explorer(std::shared_ptr<const SearchGame> game_, const ExploreOptions& options_,
           const ExploreGoal& goal_, StateSpaceData& data_)
      : game(std::move(game_)),
        options(options_),
        goal(goal_),
        data(data_),
        pool(threads_memory_allows(options_.threads != 0 ? options_.threads
                                                         : std::thread::hardware_concurrency())),
        moves(pool.most()),
        groups(groups_for(pool.most())) {}

  std::size_t group_of(std::uint64_t hash) const { return shard_of(hash) % groups; }

  bool interrupted() const {
    return options.interrupted != nullptr && options.interrupted->load(std::memory_order_relaxed);
  }
  // Interrupted, or a thread has failed.
  bool stopping() const { return interrupted() || pool.failed(); }

  // Commands from the start of the deepest state stored.
  int deepest() const { return data.records.count > level_end ? depth + 1 : depth; }
  double seconds() const { return std::chrono::duration<double>(Clock::now() - began).count(); }

  void report_progress(std::uint64_t pending_transitions) {
    if (options.progress == nullptr) return;
    const Clock::time_point now = Clock::now();
    if (now - last_report < std::chrono::milliseconds(250)) return;
    last_report = now;
    options.progress(options.progress_context,
                     SearchProgress{deepest(), data.records.count,
                                    transitions + pending_transitions, seconds()});
  }

  bool counts(Number score) const { return !goal.full_score || score >= max_score(*game); }

  // Expands one stored state into the slice; false when it met a goal
  // that stops the search.
  bool expand(std::uint64_t index, Slice& slice, std::vector<Successor>& next) {
    const PackedState state = data.records.state(index);
    successors(*game, state, next);
    std::array<std::uint64_t, 256> hashes;
    data.look_ahead(state, next, hashes);
    for (std::size_t n = 0; n < next.size(); ++n) {
      const Successor& move = next[n];
      ++slice.transitions;
      if (move.won) {
        const FoundWin win{static_cast<StateIndex>(index), move.command, move.score};
        if (slice.best_win.state == NO_STATE || win.score > slice.best_win.score)
          slice.best_win = win;
        if (counts(win.score) && slice.goal_win.state == NO_STATE) {
          slice.goal_win = win;
          if (goal.stop_at_win) return false;
        }
        continue;
      }
      if (move.next == state) continue;
      const std::uint64_t hash = hashes[n];
      if (data.find(move.next, hash) != NO_STATE) continue;
      slice.states.insert(slice.states.end(), bytes_of(move.next),
                          bytes_of(move.next) + data.records.state_bytes);
      slice.hashes.push_back(hash);
      slice.parents.push_back(static_cast<StateIndex>(index));
      slice.commands.push_back(move.command);
      if (goal.state_goal != nullptr && (*goal.state_goal)(decode(*game, move.next))) {
        slice.goal_state = slice.size() - 1;
        return false;
      }
    }
    return true;
  }

  // Phase 1: every thread expands slices of [begin, end) until the batch
  // has gathered enough new states. Returns the number of slices expanded.
  std::uint64_t expand_batch(std::uint64_t begin, std::uint64_t end) {
    const std::uint64_t count =
        std::min(MAX_SLICES, (end - begin + SLICE_STATES - 1) / SLICE_STATES);
    if (slices.size() < count) slices.resize(count);
    std::atomic<std::uint64_t> next_slice{0};
    std::atomic<std::uint64_t> gathered{0};
    std::atomic<std::uint64_t> stop_slice{count};
    std::atomic<std::uint64_t> expanded{0};
    const std::function<void(unsigned)> work = [&](unsigned thread) {
      for (;;) {
        if (gathered.load() >= CANDIDATE_BUDGET || stopping()) return;
        const std::uint64_t s = next_slice.fetch_add(1);
        if (s >= count || s > stop_slice.load()) return;
        Slice& slice = slices[s];
        slice.clear();
        slice.begin = begin + s * SLICE_STATES;
        slice.end = std::min(end, slice.begin + SLICE_STATES);
        for (std::uint64_t i = slice.begin; i < slice.end && !slice.stopped; ++i)
          slice.stopped = !expand(i, slice, moves[thread].list);
        slice.states.resize(slice.states.size() + 8);  // a word to spare, as in a chunk
        sort_by_group(slice);
        if (slice.stopped) {
          std::uint64_t seen = stop_slice.load();
          while (s < seen && !stop_slice.compare_exchange_weak(seen, s)) {
          }
        }
        gathered += slice.size();
        std::uint64_t done = expanded.load();
        while (done < s + 1 && !expanded.compare_exchange_weak(done, s + 1)) {
        }
        if (thread == 0) report_progress(slice.transitions);
      }
    };
    pool.run(work);
    // Every slice before the last one claimed was expanded whole.
    return std::min({expanded.load(), count, stop_slice.load() + 1});
  }

  // Phase 2: the threads take the groups of shards in turn and keep the
  // first of every new state, in the order found, giving it a number
  // pending in the batch.
  void keep_firsts(std::uint64_t used) {
    const std::uint64_t stored = data.records.count;
    std::atomic<std::size_t> next_group{0};
    pool.run([&](unsigned) {
      for (std::size_t group = next_group++; group < groups; group = next_group++) {
        for (std::size_t shard = group; shard < SHARDS; shard += groups) {
          pending[shard].found.clear();
          pending[shard].slots.clear();
        }
        keep_firsts_of(group, used, stored);
      }
    });
  }

  void keep_firsts_of(std::size_t group, std::uint64_t used, std::uint64_t stored) {
    // The look-ups, each a miss of the cache, are started ahead: the slot
    // a candidate's look-up begins at FAR candidates before it is kept,
    // the state that slot holds NEAR candidates before.
    constexpr int FAR = 16;
    constexpr int NEAR = 8;
    Candidates far(*this, used, group);
    Candidates near = far;
    for (int n = 0; n < FAR; ++n) {
      if (n < FAR - NEAR) near.prefetch_slot();
      far.prefetch_slot();
    }
    for (Candidates at(*this, used, group); !at.done(); at.next()) {
      far.prefetch_slot();
      near.prefetch_state(stored);
      keep_if_first(at.slice, at.k, stored);
    }
  }

  // The candidates of a batch in one group of shards, slice by slice.
  struct Candidates {
    const Explorer& explorer;
    std::uint64_t used;
    std::size_t group;
    std::uint64_t slice = 0;
    std::uint32_t k = 0;

    Candidates(const Explorer& explorer_, std::uint64_t used_, std::size_t group_)
        : explorer(explorer_), used(used_), group(group_) {
      k = used == 0 ? 0 : explorer.slices[0].group_begin[group];
      skip_empty();
    }
    bool done() const { return slice >= used; }
    void next() {
      ++k;
      skip_empty();
    }
    void skip_empty() {
      while (slice < used && k >= explorer.slices[slice].group_begin[group + 1]) {
        if (++slice < used) k = explorer.slices[slice].group_begin[group];
      }
    }
    std::uint64_t hash() const {
      const Slice& s = explorer.slices[slice];
      return s.group_hashes[k];
    }
    // Starts loading the slot the look-up begins at, and moves on.
    void prefetch_slot() {
      if (done()) return;
      explorer.data.prefetch_slot(hash());
      next();
    }
    // Starts loading the state held in that slot, stored or pending, and
    // moves on.
    void prefetch_state(std::uint64_t stored) {
      if (done()) return;
      const std::uint64_t h = hash();
      const Shard& shard = explorer.data.shards[shard_of(h)];
      const std::uint32_t held =
          shard.slots.empty() ? 0 : shard.slots[h & (shard.slots.size() - 1)];
      const std::uint64_t index = explorer.data.candidate_in(held, h);
      const auto& waiting = explorer.pending[shard_of(h)].found;
      if (index < stored) {
        __builtin_prefetch(explorer.data.records.at(index));
      } else if (index != NO_STATE && index - stored < waiting.size()) {
        const auto [s, n] = waiting[index - stored];
        __builtin_prefetch(explorer.candidate(s, n));
      }
      next();
    }
  };

  // Sorts the slice's new states by the group of their shard, so that the
  // thread that keeps a group's states in the next phase reads only those.
  void sort_by_group(Slice& slice) const {
    slice.kept.assign(slice.size(), 0);
    slice.group_begin.assign(groups + 1, 0);
    for (std::uint64_t hash : slice.hashes) ++slice.group_begin[group_of(hash) + 1];
    for (std::size_t g = 0; g < groups; ++g) slice.group_begin[g + 1] += slice.group_begin[g];
    slice.by_group.resize(slice.size());
    std::array<std::uint32_t, MAX_GROUPS> at;
    std::copy_n(slice.group_begin.begin(), groups, at.begin());
    for (std::size_t n = 0; n < slice.size(); ++n)
      slice.by_group[at[group_of(slice.hashes[n])]++] = static_cast<std::uint32_t>(n);
    slice.group_hashes.resize(slice.size());
    for (std::size_t k = 0; k < slice.size(); ++k)
      slice.group_hashes[k] = slice.hashes[slice.by_group[k]];
  }

  const std::uint8_t* candidate(std::uint64_t slice, std::uint64_t n) const {
    return slices[slice].states.data() + n * data.records.state_bytes;
  }

  // Keeps the slice's candidate by_group[k] when no state like it is
  // stored or pending.
  void keep_if_first(std::uint64_t s, std::uint32_t k, std::uint64_t stored) {
    Slice& slice = slices[s];
    const std::uint32_t n = slice.by_group[k];
    const std::uint64_t hash = slice.group_hashes[k];
    const std::size_t shard_number = shard_of(hash);
    Shard& shard = data.shards[shard_number];
    auto& waiting = pending[shard_number].found;
    const auto pending_state = [&](std::uint64_t p) {
      return candidate(waiting[p].first, waiting[p].second);
    };
    if ((shard.used + 1) * 2 > shard.slots.size()) grow(shard, shard_number, stored);
    const std::uint64_t at = data.slot_of(shard, candidate(s, n), hash, stored, pending_state);
    if (shard.slots[at] != 0) return;
    shard.slots[at] = data.slot_for(stored + waiting.size() + 1, hash);
    ++shard.used;
    waiting.emplace_back(static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(n));
    pending[shard_number].slots.push_back(at);
    slice.kept[k] = 1;
  }

  void grow(Shard& shard, std::size_t shard_number, std::uint64_t stored) {
    std::vector<std::uint32_t> old = std::move(shard.slots);
    shard.slots.assign(old.empty() ? 64 : old.size() * 2, 0);
    const std::uint64_t mask = shard.slots.size() - 1;
    auto& waiting = pending[shard_number].found;
    auto& positions = pending[shard_number].slots;
    for (std::uint32_t slot : old) {
      if (slot == 0 || slot == TOMBSTONE) continue;
      const std::uint64_t index = data.number_in(slot) - 1;
      std::uint64_t hash;
      if (index < stored) {
        hash = data.hash(data.records.state(index));
      } else {
        const auto [s, n] = waiting[index - stored];
        hash = slices[s].hashes[n];
      }
      std::uint64_t at = hash & mask;
      while (shard.slots[at] != 0) at = (at + 1) & mask;
      shard.slots[at] = slot;
      if (index >= stored) positions[index - stored] = at;
    }
    shard.used = 0;
    for (std::uint32_t slot : shard.slots) shard.used += slot != 0 ? 1 : 0;
  }

  // Phase 3: the firsts are numbered in the order found, slice by slice,
  // stored, and their pending numbers replaced. Returns false when the
  // state limit cut the batch short.
  bool store_firsts(std::uint64_t used) {
    constexpr std::uint64_t SLICES_TAKEN = 8;  // at a time, from a counter the threads share
    std::atomic<std::uint64_t> next_slices{0};
    pool.run([&](unsigned) {
      for (std::uint64_t from = next_slices.fetch_add(SLICES_TAKEN); from < used;
           from = next_slices.fetch_add(SLICES_TAKEN)) {
        for (std::uint64_t s = from; s < std::min(used, from + SLICES_TAKEN); ++s) rank_firsts(s);
      }
    });
    std::uint64_t total = 0;
    for (std::uint64_t s = 0; s < used; ++s) {
      slices[s].base = total;
      total += slices[s].firsts;
    }
    const std::uint64_t stored = data.records.count;
    const std::uint64_t kept = std::min(total, limit - stored);
    resize_records(stored + kept);
    // Then the groups' slots are given the numbers, and the slices' firsts
    // are written into the records, the threads taking either in turn.
    const std::uint64_t slice_tasks = (used + SLICES_TAKEN - 1) / SLICES_TAKEN;
    std::atomic<std::uint64_t> next_task{0};
    pool.run([&](unsigned) {
      for (std::uint64_t task = next_task++; task < groups + slice_tasks; task = next_task++) {
        if (task < groups) {
          number_slots(task, stored, kept);
          continue;
        }
        const std::uint64_t from = (task - groups) * SLICES_TAKEN;
        for (std::uint64_t s = from; s < std::min(used, from + SLICES_TAKEN); ++s)
          write_firsts(s, stored, kept);
      }
    });
    return kept == total;
  }

  // Which of the slice's candidates are firsts, in the order found, and the
  // number of each among them.
  void rank_firsts(std::uint64_t s) {
    Slice& slice = slices[s];
    slice.first.resize(slice.size());
    for (std::size_t k = 0; k < slice.size(); ++k) slice.first[slice.by_group[k]] = slice.kept[k];
    slice.rank.resize(slice.size());
    std::uint32_t firsts = 0;
    for (std::size_t n = 0; n < slice.size(); ++n) {
      slice.rank[n] = firsts;
      firsts += slice.first[n];
    }
    slice.firsts = firsts;
  }

  // A pending state's number, or NO_STATE when the state limit left it out.
  StateIndex number_of(std::uint64_t s, std::size_t n, std::uint64_t stored,
                       std::uint64_t kept) const {
    const std::uint64_t rank = slices[s].base + slices[s].rank[n];
    return rank < kept ? static_cast<StateIndex>(stored + rank) : NO_STATE;
  }

  void number_slots(std::size_t group, std::uint64_t stored, std::uint64_t kept) {
    for (std::size_t shard = group; shard < SHARDS; shard += groups) {
      const PendingStates& waiting = pending[shard];
      for (std::size_t k = 0; k < waiting.found.size(); ++k) {
        const auto [s, n] = waiting.found[k];
        const StateIndex index = number_of(s, n, stored, kept);
        data.shards[shard].slots[waiting.slots[k]] =
            index == NO_STATE ? TOMBSTONE : data.slot_for(index + 1, slices[s].hashes[n]);
      }
    }
  }

  void write_firsts(std::uint64_t s, std::uint64_t stored, std::uint64_t kept) {
    const Slice& slice = slices[s];
    for (std::size_t n = 0; n < slice.size(); ++n) {
      if (slice.first[n] == 0) continue;
      const StateIndex index = number_of(s, n, stored, kept);
      if (index == NO_STATE) return;  // and so are the rest
      data.records.write(index, candidate(s, n), slice.parents[n], slice.commands[n]);
    }
  }

  // A page of memory is given to the process when it is first written.
  // Threads that write their first records into pages side by side would
  // wait for each other on the kernel's lock of the table that maps those
  // pages (one for each 2 MiB), so a new chunk is touched before any record
  // is written into it, each thread taking whole 2 MiB pieces of it.
  void resize_records(std::uint64_t size) {
    constexpr std::size_t PIECE = std::size_t{2} << 20;
    constexpr std::size_t PAGE = 4096;
    for (const std::span<std::uint8_t> chunk : data.records.resize(size)) {
      std::atomic<std::size_t> next_piece{0};
      pool.run([&](unsigned) {
        for (std::size_t piece = next_piece++; piece * PIECE < chunk.size(); piece = next_piece++) {
          const std::size_t end = std::min(chunk.size(), (piece + 1) * PIECE);
          for (std::size_t at = piece * PIECE; at < end; at += PAGE) chunk[at] = 0;
        }
      });
    }
  }

  // What the batch found, in slice order, up to the first slice that met a
  // goal; false when that goal ends the search.
  bool take_goals(std::uint64_t used, std::uint64_t& counted_slices) {
    counted_slices = used;
    for (std::uint64_t s = 0; s < used; ++s) {
      const Slice& slice = slices[s];
      transitions += slice.transitions;
      if (slice.best_win.state != NO_STATE &&
          (best_win.state == NO_STATE || slice.best_win.score > best_win.score))
        best_win = slice.best_win;
      if (first_win.state == NO_STATE && slice.goal_win.state != NO_STATE)
        first_win = slice.goal_win;
      if (slice.stopped) {
        counted_slices = s + 1;
        return false;
      }
    }
    return true;
  }

  ExploreEnd run() {
    limit = options.max_states != 0 ? options.max_states : default_limit();
    limit = std::clamp<std::uint64_t>(limit, 1, NO_STATE - 2);
    // The largest number a slot can hold: past the stored states, those
    // pending in a batch, which gathers at most its budget and what the
    // slices still being expanded then add.
    data.set_number_bits(limit + CANDIDATE_BUDGET + pool.most() * SLICE_STATES * 256 + 1);
    data.records.state_bytes = game->bytes;
    data.records.width = game->bytes + 5;
    const PackedState start = start_state(*game);
    resize_records(1);
    data.records.write(0, bytes_of(start), NO_STATE, 0);
    Shard& shard = data.shards[shard_of(data.hash(start))];
    shard.slots.assign(64, 0);
    shard.slots[data.hash(start) & 63] = data.slot_for(1, data.hash(start));
    shard.used = 1;
    if (goal.state_goal != nullptr && (*goal.state_goal)(decode(*game, start))) {
      goal_state = 0;
      return ExploreEnd::found;
    }
    std::uint64_t begin = 0;
    std::uint64_t end = 1;
    while (begin < end) {
      level_end = end;
      data.level_start.push_back(end);  // where the states one command deeper begin
      for (std::uint64_t at = begin; at < end;) {
        pool.widen(threads_for(end - at));
        const std::uint64_t used = expand_batch(at, end);
        if (interrupted()) return ExploreEnd::interrupted;
        std::uint64_t counted = 0;
        const bool go_on = take_goals(used, counted);
        if (!go_on) return found_in(counted - 1);
        keep_firsts(used);
        if (!store_firsts(used)) return ExploreEnd::state_limit;
        at = std::min(end, at + used * SLICE_STATES);
      }
      begin = end;
      end = data.records.count;
      if (begin < end) ++depth;
    }
    data.level_start.pop_back();  // the level after the deepest, found empty
    return ExploreEnd::complete;
  }

  ExploreEnd found_in(std::uint64_t s) {
    const Slice& slice = slices[s];
    if (slice.goal_state == SIZE_MAX) return ExploreEnd::found;  // a win: first_win holds it
    // The state goal: store the way to it, so that its path can be read.
    const std::uint64_t index = data.records.count;
    resize_records(index + 1);
    data.records.write(index, candidate(s, slice.goal_state), slice.parents[slice.goal_state],
                       slice.commands[slice.goal_state]);
    goal_state = static_cast<StateIndex>(index);
    return ExploreEnd::found;
  }

  std::uint64_t default_limit() const { return default_state_limit(*game, pool.most()); }

  // What the search had reached when memory ran out.
  SearchOutOfMemory out_of_memory() const {
    SearchOutOfMemory failure;
    failure.progress = SearchProgress{deepest(), data.records.count, transitions, seconds()};
    if (first_win.state != NO_STATE)
      failure.win_commands = win_length(first_win);
    else if (best_win.state != NO_STATE)
      failure.win_commands = win_length(best_win);
    return failure;
  }
  int win_length(const FoundWin& win) const {
    const auto& starts = data.level_start;
    return static_cast<int>(std::upper_bound(starts.begin(), starts.end(), win.state) -
                            starts.begin());
  }

  // --- Which states can still win ----------------------------------------

  // A state is winnable when a command wins from it or leads to a winnable
  // state. The edges between states are not kept: every state not yet
  // known to be winnable is expanded again in sweeps, from the deepest
  // states back to the start and then the other way (a way to a win that
  // leads deeper is settled by a backward sweep, one that leads back by a
  // forward one). While EDGE_BUDGET lasts, a sweep writes down where the
  // open states of a block lead, and later sweeps settle that block on
  // what was written instead of expanding it again; a block whose states
  // are mostly settled gives its ways back to the budget.
  void mark_winnable() {
    const std::uint64_t count = data.records.count;
    data.live.assign((count + 63) / 64, 0);
    const std::uint64_t blocks = (count + MARK_BLOCK - 1) / MARK_BLOCK;
    std::vector<OpenWays> ways(blocks);
    std::atomic<std::int64_t> budget{static_cast<std::int64_t>(EDGE_BUDGET)};
    const double per_state = static_cast<double>(transitions) / static_cast<double>(count);
    bool backwards = true;
    pool.widen(threads_for(count));
    for (bool changed = true; changed && !interrupted(); backwards = !backwards) {
      std::atomic<bool> any{false};
      std::atomic<std::uint64_t> next_block{0};
      pool.run([&](unsigned thread) {
        std::vector<Successor>& next = moves[thread].list;
        for (std::uint64_t b = next_block++; b < blocks && !stopping(); b = next_block++) {
          const std::uint64_t block = backwards ? blocks - 1 - b : b;
          OpenWays& written = ways[block];
          bool found = false;
          if (written.written) {
            found = settle_block(written, backwards);
            if (found) budget += give_back(written);
          } else {
            const auto cost =
                static_cast<std::int64_t>(static_cast<double>(MARK_BLOCK) * (per_state * 4 + 12));
            const bool write = budget.fetch_sub(cost) >= cost;
            if (!write) budget += cost;
            found = sweep_block(block, backwards, next, write ? &written : nullptr);
            if (write) {
              written.written = true;
              budget += cost - static_cast<std::int64_t>(written.bytes());
            }
          }
          if (found) any = true;
          if (thread == 0) report_progress(0);
        }
      });
      changed = any.load();
    }
    data.marked = !interrupted();
  }

  // Drops the settled states of a block's ways when they are most of it;
  // gives the bytes freed.
  std::int64_t give_back(OpenWays& ways) const {
    std::size_t open = 0;
    for (StateIndex state : ways.states) open += data.is_live(state) ? 0 : 1;
    if (open * 2 > ways.states.size()) return 0;
    const auto before = static_cast<std::int64_t>(ways.bytes());
    OpenWays kept;
    kept.written = true;
    kept.first.push_back(0);
    for (std::size_t k = 0; k < ways.states.size(); ++k) {
      if (data.is_live(ways.states[k])) continue;
      kept.states.push_back(ways.states[k]);
      kept.to.insert(kept.to.end(), ways.to.begin() + ways.first[k],
                     ways.to.begin() + ways.first[k + 1]);
      kept.first.push_back(static_cast<std::uint32_t>(kept.to.size()));
    }
    ways = std::move(kept);
    return before - static_cast<std::int64_t>(ways.bytes());
  }

  // Expands the open states of a block; with `ways`, writes down where
  // those still open lead.
  bool sweep_block(std::uint64_t block, bool backwards, std::vector<Successor>& next,
                   OpenWays* ways) {
    const std::uint64_t begin = block * MARK_BLOCK;
    const std::uint64_t end = std::min(data.records.count, begin + MARK_BLOCK);
    bool found = false;
    for (std::uint64_t n = 0; n < end - begin; ++n) {
      const std::uint64_t i = backwards ? end - 1 - n : begin + n;
      if (data.is_live(i)) continue;
      if (leads_to_a_win(i, next, ways)) {
        data.set_live(i);
        found = true;
      }
    }
    return found;
  }

  // Settles the open states of a block on the ways written down.
  bool settle_block(const OpenWays& ways, bool backwards) {
    bool found = false;
    const std::size_t states = ways.states.size();
    for (std::size_t n = 0; n < states; ++n) {
      const std::size_t k = backwards ? states - 1 - n : n;
      const StateIndex state = ways.states[k];
      if (data.is_live(state)) continue;
      for (std::uint32_t w = ways.first[k]; w < ways.first[k + 1]; ++w) {
        if (!data.is_live(ways.to[w])) continue;
        data.set_live(state);
        found = true;
        break;
      }
    }
    return found;
  }

  bool leads_to_a_win(std::uint64_t index, std::vector<Successor>& next, OpenWays* ways) const {
    const PackedState state = data.records.state(index);
    successors(*game, state, next);
    std::array<std::uint64_t, 256> hashes;
    data.look_ahead(state, next, hashes);
    const std::size_t first = ways != nullptr ? ways->to.size() : 0;
    for (std::size_t n = 0; n < next.size(); ++n) {
      const Successor& move = next[n];
      bool wins = move.won && counts(move.score);
      if (!move.won && move.next != state) {
        const StateIndex to = data.find(move.next, hashes[n]);
        wins = data.is_live(to);
        if (!wins && ways != nullptr) ways->to.push_back(to);
      }
      if (!wins) continue;
      if (ways != nullptr) ways->to.resize(first);
      return true;
    }
    if (ways != nullptr) {
      if (ways->first.empty()) ways->first.push_back(0);
      ways->states.push_back(static_cast<StateIndex>(index));
      ways->first.push_back(static_cast<std::uint32_t>(ways->to.size()));
    }
    return false;
  }
};

}  // namespace

double bytes_per_state(const SearchGame& game) {
  // The record, its share of the shards' slots (a quarter to a half full)
  // and one bit for whether it can still win.
  return game.bytes + 5 + 4 * 8.0 / 3 + 1.0 / 8;
}

std::uint64_t fixed_search_bytes() {
  // The new states one batch gathers, the slices they are kept in, and the
  // ways out of the states still open when winnable states are marked.
  return CANDIDATE_BUDGET * (STATE_WORDS * 8 + 8 + 4 + 1 + 1 + 4) + MAX_SLICES * sizeof(Slice) +
         EDGE_BUDGET;
}

std::uint64_t default_state_limit(const SearchGame& game, unsigned threads) {
  constexpr std::uint64_t MOST = std::uint64_t{896} << 20;  // and the program: about 1 GiB
  const unsigned count =
      threads_memory_allows(threads != 0 ? threads : std::thread::hardware_concurrency());
  const std::uint64_t available = memory_available(count);
  const std::uint64_t budget = std::min(MOST, available / 4 * 3);
  const std::uint64_t fixed = fixed_search_bytes();
  // With less than the fixed structures at most take, the states get a
  // quarter of what there is: those structures seldom grow that far.
  const std::uint64_t for_states = budget > fixed + budget / 4 ? budget - fixed : budget / 4;
  const auto states =
      static_cast<std::uint64_t>(static_cast<double>(for_states) / bytes_per_state(game));
  return std::clamp<std::uint64_t>(states, 1, NO_STATE - 2);
}

std::string words_of(const SearchOutOfMemory& failure) {
  const SearchProgress& reached = failure.progress;
  return "out of memory after " + std::to_string(reached.states) + " states, " +
         std::to_string(reached.depth) + " commands deep, " +
         (failure.win_commands < 0
              ? std::string("without a win")
              : "a win in " + std::to_string(failure.win_commands) + " commands found") +
         " (--max-states sets a lower limit)";
}

Exploration run_exploration(std::shared_ptr<const SearchGame> game, const ExploreOptions& options,
                            const ExploreGoal& goal) {
  Exploration result;
  auto data = std::make_shared<StateSpaceData>();
  data->game = game;
  Explorer explorer(game, options, goal, *data);
  try {
    result.space.end = explorer.run();
    explorer.slices = {};
    if (goal.mark_winnable && result.space.end == ExploreEnd::complete) explorer.mark_winnable();
  } catch (const std::bad_alloc&) {
    throw explorer.out_of_memory();
  }
  if (explorer.interrupted()) result.space.end = ExploreEnd::interrupted;
  result.space.game = game;
  result.space.data = data;
  result.space.transitions = explorer.transitions;
  result.space.seconds = explorer.seconds();
  result.first_win = explorer.first_win;
  result.best_win = explorer.best_win;
  result.goal_state = explorer.goal_state;
  result.depth_searched =
      result.space.end == ExploreEnd::found ? explorer.depth : explorer.deepest();
  result.states_searched =
      result.space.end == ExploreEnd::found ? explorer.level_end : result.space.size();
  return result;
}

// --- StateSpace --------------------------------------------------------------

std::uint64_t StateSpace::size() const {
  return data->records.count;
}
PackedState StateSpace::state(StateIndex index) const {
  return data->records.state(index);
}
StateIndex StateSpace::find(const PackedState& state) const {
  return data->find(state);
}
void StateSpace::find_moves(const PackedState& from, const std::vector<Successor>& moves,
                            std::vector<StateIndex>& next) const {
  std::array<std::uint64_t, 256> hashes;
  data->look_ahead(from, moves, hashes);
  next.resize(moves.size());
  for (std::size_t n = 0; n < moves.size(); ++n) {
    const Successor& move = moves[n];
    next[n] = move.won || move.next == from ? NO_STATE : data->find(move.next, hashes[n]);
  }
}
int StateSpace::depth(StateIndex index) const {
  const auto& starts = data->level_start;
  return static_cast<int>(std::upper_bound(starts.begin(), starts.end(), index) - starts.begin()) -
         1;
}
int StateSpace::depth() const {
  return size() == 0 ? 0 : depth(static_cast<StateIndex>(size() - 1));
}
bool StateSpace::winnable(StateIndex index) const {
  return data->marked && data->is_live(index);
}
bool StateSpace::winnable_marked() const {
  return data->marked;
}
StateIndex StateSpace::parent(StateIndex index) const {
  return data->records.parent(index);
}
CommandNumber StateSpace::command(StateIndex index) const {
  return data->records.command(index);
}
std::vector<CommandNumber> StateSpace::path_to(StateIndex index) const {
  std::vector<CommandNumber> path;
  for (StateIndex at = index; parent(at) != NO_STATE; at = parent(at)) path.push_back(command(at));
  std::reverse(path.begin(), path.end());
  return path;
}
std::vector<std::string> StateSpace::commands_to(StateIndex index) const {
  std::vector<std::string> texts;
  for (CommandNumber c : path_to(index)) texts.push_back(command_text(*game, c));
  return texts;
}

StateSpace explore(std::shared_ptr<const SearchGame> game, const ExploreOptions& options,
                   bool mark_winnable) {
  ExploreGoal goal;
  goal.full_score = score_searched(*game);
  goal.mark_winnable = mark_winnable;
  return run_exploration(std::move(game), options, goal).space;
}

ShortestPath shortest_path(std::shared_ptr<const SearchGame> game,
                           const std::function<bool(const StateView&)>& wanted,
                           const ExploreOptions& options) {
  ExploreGoal goal;
  goal.state_goal = &wanted;
  const Exploration found = run_exploration(std::move(game), options, goal);
  ShortestPath path;
  path.end = found.space.end;
  path.states = found.space.size();
  path.transitions = found.space.transitions;
  if (found.goal_state != NO_STATE) {
    path.commands = found.space.path_to(found.goal_state);
    path.state = found.space.state(found.goal_state);
  }
  return path;
}

std::function<bool(const StateView&)> action_done_goal(int action) {
  return [action](const StateView& state) { return state.done[action]; };
}

std::function<bool(const StateView&)> item_carried_goal(int item) {
  return [item](const StateView& state) { return state.carried[item]; };
}

}  // namespace tamblewick
