// Benchmarks of the run: loading a game, starting up, the status bar and a headless turn.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>

#include "driver/driver.hpp"
#include "gamefile/loader.hpp"
#include "gamefile/writer.hpp"
#include "rules/status_bar.hpp"

// Counts every allocation, so the turn benchmark can show that play
// allocates nothing.
static std::atomic<long> allocations{0};
void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size)) return p;
  throw std::bad_alloc();
}
// The nothrow form too (std::stable_sort takes its buffer with it): else it
// would come from the library's allocator and go back to free.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++allocations;
  return std::malloc(size);
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
#pragma GCC diagnostic pop

namespace tamblewick {
namespace {

// A game with every text at its capacity: the most a load can read.
std::string full_game_path() {
  static const std::string path = [] {
    auto world = std::make_unique<World>();
    for (Room& room : world->rooms) {
      room.name = std::string(40, 'n');
      room.description = std::string(255, 'd');
      for (Number& exit : room.exit) exit = 20;
    }
    for (Item& item : world->items) {
      item.article = std::string(19, 'a');
      item.noun = std::string(20, 'o');
      item.examine_text = item.examine_text_done = std::string(255, 'x');
      item.portable_mark = "D";
      item.location = 5;
    }
    for (Action& action : world->actions) {
      action.command = action.alt_command = action.undo_command = std::string(50, 'c');
      action.response = action.room_text = action.room_text_done = std::string(255, 'r');
      action.once_mark = std::string(50, 'Y');
      action.points = 9;
    }
    for (auto& message : world->messages) message = std::string(255, 'm');
    const auto file = std::filesystem::temp_directory_path() / "tamblewick-bench-full.QAV";
    std::ofstream(file, std::ios::binary) << game_file_text(*world);
    return file.string();
  }();
  return path;
}

// Keys that never run out: the same command, again and again.
struct RepeatingKeys {
  std::string_view keys;
  std::size_t next = 0;
};

Key repeat_key(void* context, const Console&) {
  auto& repeating = *static_cast<RepeatingKeys*>(context);
  const unsigned char byte = static_cast<unsigned char>(repeating.keys[repeating.next]);
  repeating.next = (repeating.next + 1) % repeating.keys.size();
  return byte == '\r' ? KEY_ENTER : byte;
}

Key stop_at_first_key(void*, const Console&) {
  throw Stop{0, {}};
}

void BM_LoadFullGame(benchmark::State& state) {
  const std::string path = full_game_path();
  auto world = std::make_unique<World>();
  for (auto _ : state) {
    load_game(path, *world);
    benchmark::DoNotOptimize(world->status_colour);
  }
}
BENCHMARK(BM_LoadFullGame)->Unit(benchmark::kMicrosecond);

void BM_StartUpToFirstPrompt(benchmark::State& state) {
  const std::string path = full_game_path();
  for (auto _ : state) {
    auto console = std::make_unique<Console>();
    auto world = std::make_unique<World>();
    console->keyboard = Keyboard{stop_at_first_key, nullptr};
    benchmark::DoNotOptimize(run_game(*console, *world, path));
  }
}
BENCHMARK(BM_StartUpToFirstPrompt)->Unit(benchmark::kMicrosecond);

void BM_DrawStatusBar(benchmark::State& state) {
  auto console = std::make_unique<Console>();
  auto world = std::make_unique<World>();
  world->rooms[1].name = "The Long Gallery";
  for (auto _ : state) {
    world->moves = static_cast<Number>(world->moves + 1);
    draw_status_bar(*console, *world);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawStatusBar);

// One whole turn: the prompt and status bar, the command read from the
// keyboard, the answer, the scrolling.
void BM_HeadlessTurn(benchmark::State& state) {
  auto console = std::make_unique<Console>();
  auto world = std::make_unique<World>();
  load_game(*console, full_game_path(), *world);
  RepeatingKeys keys{"look\r"};
  console->keyboard = Keyboard{repeat_key, &keys};
  const long before = allocations;
  for (auto _ : state) play_turn(*console, *world);
  if (allocations != before) state.SkipWithError("a turn allocated memory");
  state.counters["allocations_per_turn"] = benchmark::Counter(
      static_cast<double>(allocations - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_HeadlessTurn);

}  // namespace
}  // namespace tamblewick
