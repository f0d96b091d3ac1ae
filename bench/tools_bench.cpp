// The authors' tools on a game that fills every field: check, compile and
// decompile in-process, and as whole runs of the program beside its
// start-up alone.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "checks/checker.hpp"
#include "gamefile/loader.hpp"
#include "gamefile/writer.hpp"
#include "source/source_compile.hpp"
#include "source/source_decompile.hpp"

extern char** environ;

namespace tamblewick {
namespace {

// Words up to the given length.
std::string words(std::string_view first, std::size_t length) {
  std::string text(first);
  // Overshoots the length, then the resize cuts back to it exactly, even in mid-word. For "the"
  // and 19 the text grows 3, 9, 15, 21 and is cut to "the word0 word1 wor".
  for (int n = 0; text.size() < length; ++n) text += " word" + std::to_string(n % 97);
  text.resize(length);
  return text;
}

// Every record used and every text at its capacity, numbers that name
// records, pairs in every column.
World full_world() {
  World world;
  for (int r = 1; r <= ROOM_COUNT; ++r) {
    Room& room = world.rooms[r];
    room.name = words("Room " + std::to_string(r), 40);
    room.description = words("Description", 255);
    for (int d = 1; d <= DIRECTION_COUNT; ++d) {
      // The remainder plus one stays within 1 to ROOM_COUNT, as records are numbered from 1. With
      // 20 rooms, room 20 in direction 1 gives 21 % 20 + 1 = 2.
      room.exit[d] = static_cast<Number>((r + d) % ROOM_COUNT + 1);
      room.exit_action[d] = static_cast<Number>(d);
      room.exit_state[d] = 1;
    }
  }
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    Item& item = world.items[i];
    // Nineteen characters and the closing space make 20.
    item.article = words("the", 19) + " ";
    item.noun = words("noun" + std::to_string(i), 20);
    item.location = static_cast<Number>(i);
    item.examine_text = item.examine_text_done = words("Examined", 255);
    item.portable_mark = "D";
    item.examine_action = static_cast<Number>(i);
  }
  for (int a = 1; a <= ACTION_COUNT; ++a) {
    Action& action = world.actions[a];
    // The action's number stands near the front, so it survives the cut to 40 and no two actions
    // share a command.
    action.command = words("do " + std::to_string(a), 40);
    action.alt_command = words("try " + std::to_string(a), 40);
    action.undo_command = words("undo " + std::to_string(a), 40);
    action.room = static_cast<Number>(a % ROOM_COUNT + 1);
    action.response = action.room_text = action.room_text_done = words("Response", 255);
    action.points = 9;
    action.once_mark = "N";
    // Odd slots hold an item and the even slot after it that item's place, so j steps by two. For
    // action 1 and j = 1, with 20 items, the effect puts item 3 in place 1 while the need asks for
    // item 4 to be carried.
    for (int j = 1; j <= 8; j += 2) {
      action.place_effect[j] = static_cast<Number>((a + j) % ITEM_COUNT + 1);
      action.place_effect[j + 1] = static_cast<Number>(j);
      action.place_need[j] = static_cast<Number>((a + j + 1) % ITEM_COUNT + 1);
      action.place_need[j + 1] = CARRIED;
    }
    for (int j = 1; j <= 5; j += 2) {
      action.state_need[j] = static_cast<Number>((a + j) % ACTION_COUNT + 1);
      action.state_need[j + 1] = 1;
    }
    // The first pair names an action, the next one in turn, with the last wrapping round to 1. The
    // pairs from slot 3 on wrap at ITEM_COUNT instead: for action 1 they are 5 and 3, 7 and 5, 9
    // and 7.
    action.state_effect[1] = static_cast<Number>(a % ACTION_COUNT + 1);
    action.state_effect[2] = 1;
    for (int j = 3; j <= 7; j += 2) {
      action.state_effect[j] = static_cast<Number>((a + j) % ITEM_COUNT + 1);
      action.state_effect[j + 1] = static_cast<Number>(j);
    }
    action.destination = static_cast<Number>(a % ROOM_COUNT + 1);
  }
  for (auto& message : world.messages) message = words("Message", 255);
  world.status_colour = 1;
  return world;
}

// The paths are built from folder, and members are initialised in the order they are declared, so
// folder has to stay first. The names are fixed, so a later run overwrites the files of an earlier
// one.
struct Files {
  std::filesystem::path folder = std::filesystem::temp_directory_path() / "tamblewick-tools-bench";
  std::string game = (folder / "FULL.QAV").string();
  std::string source = (folder / "full.toml").string();
  std::string game_out = (folder / "OUT.QAV").string();
  std::string source_out = (folder / "out.toml").string();
};

const Files& files() {
  static const Files made = [] {
    Files f;
    std::filesystem::create_directories(f.folder);
    const auto world = std::make_unique<World>(full_world());
    // The stream is a temporary that closes at the end of this statement, so the whole file is on
    // disk before load_game opens it.
    std::ofstream(f.game, std::ios::binary) << game_file_text(*world);
    auto loaded = std::make_unique<World>();
    load_game(f.game, *loaded);
    std::ofstream(f.source, std::ios::binary) << decompile_game(*loaded, "FULL.QAV");
    return f;
  }();
  return made;
}

// Binary mode keeps line ends as they are. A file that can't be opened gives an empty string.
std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the program to its end, its output thrown away; its exit status,
// or -1 when it did not exit of its own.
int run_program(std::vector<std::string> arguments) {
  // Must come before the pointers are taken, since inserting moves the strings. After that the
  // by-value vector stays unchanged, which keeps argv valid until the spawn.
  arguments.insert(arguments.begin(), TAMBLEWICK_BINARY);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These opens take place in the child, so the benchmark's own output is untouched.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  int status = 0;
  // posix_spawn returns an error number rather than setting errno, so zero means started. It takes
  // argv[0] as a path and does not search PATH.
  const bool started = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  // The tests run left to right, so nothing is waited for unless a child started. A child ended by
  // a signal fails WIFEXITED and gives -1, while a normal exit with 1 gives 1.
  if (!started || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

void run(benchmark::State& state, const std::vector<std::string>& arguments) {
  for (auto _ : state) {
    const int status = run_program(arguments);
    // Exit statuses 0 and 1 both count as a completed run; -1, or 2 and above, ends the benchmark.
    // SkipWithError does not leave the loop by itself, hence the break.
    if (status < 0 || status > 1) {
      state.SkipWithError("the program failed");
      break;
    }
  }
}

void BM_ProgramStartUp(benchmark::State& state) {
  run(state, {"--version"});
}
// Real time is needed because the work happens in another process, whose CPU time is not counted
// as this one's.
BENCHMARK(BM_ProgramStartUp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProgramCheckFullGame(benchmark::State& state) {
  // The argument list is built before run starts its loop, so making the files is not timed.
  run(state, {"check", files().game});
}
BENCHMARK(BM_ProgramCheckFullGame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProgramCompileFullGame(benchmark::State& state) {
  run(state, {"compile", files().source, "-o", files().game_out, "--force"});
}
BENCHMARK(BM_ProgramCompileFullGame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProgramDecompileFullGame(benchmark::State& state) {
  run(state, {"decompile", files().game, "-o", files().source_out});
}
BENCHMARK(BM_ProgramDecompileFullGame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The demo's test threads, played and compared as an author runs them after
// a change: the whole process, meant to take at most 50 ms.
void BM_ProgramTestDemoThreads(benchmark::State& state) {
  run(state, {"test", TAMBLEWICK_SOURCE_DIR "/games/demo/demo.tests"});
}
BENCHMARK(BM_ProgramTestDemoThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

// The starter game `new` writes (about ten states), searched whole on
// every core: a search starts on one thread and widens only for a large
// frontier, so this is meant to take at most twice BM_ProgramStartUp.
void BM_ProgramDeadEndsStarterGame(benchmark::State& state) {
  // Made once and kept, with an empty string standing for failure. Calling files() also makes sure
  // the folder exists, and any starter left by an earlier run is removed before `new` writes its
  // own. Only exit status 0 counts here, stricter than in run.
  static const std::string starter = [] {
    const std::string path = (files().folder / "starter.toml").string();
    std::filesystem::remove(path);
    return run_program({"new", path}) == 0 ? path : std::string();
  }();
  if (starter.empty()) {
    state.SkipWithError("cannot write the starter game");
    return;
  }
  run(state, {"solve", "--dead-ends", starter});
}
BENCHMARK(BM_ProgramDeadEndsStarterGame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CheckFullGame(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(check_file(files().game).warnings);
}
BENCHMARK(BM_CheckFullGame)->Unit(benchmark::kMicrosecond);

void BM_CompileFullGame(benchmark::State& state) {
  // Read ahead of the loop, so only compiling from memory is timed.
  const std::string source = read(files().source);
  for (auto _ : state) benchmark::DoNotOptimize(compile_source(source).lines.size());
}
BENCHMARK(BM_CompileFullGame)->Unit(benchmark::kMicrosecond);

void BM_DecompileFullGame(benchmark::State& state) {
  auto world = std::make_unique<World>();
  load_game(files().game, *world);
  for (auto _ : state) benchmark::DoNotOptimize(decompile_game(*world, "FULL.QAV").size());
}
BENCHMARK(BM_DecompileFullGame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tamblewick
