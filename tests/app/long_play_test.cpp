// A long headless session: 100 000 commands of every kind, played through
// the real driver, run to their end in flat memory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "driver/driver.hpp"
#include "gamefile/writer.hpp"
#include "headless/headless.hpp"
#include "support/memory.hpp"
#include "support/sanitizers.hpp"
#include "support/session.hpp"

namespace tamblewick {
namespace {

using testing::heap_in_use;
using testing::resident_kb;
using testing::TempDir;

// Three rooms; a lamp, a statue and a key; a lever that opens the way into
// the shed, a lamp that can be rubbed for points again and again (so the
// score reaches the 16-bit limit too), and a jump back to the hall.
std::unique_ptr<World> long_play_game() {
  auto world = testing::blank_game();
  World& w = *world;
  w.rooms[1].exit[1] = 2;  // north to the yard
  w.rooms[1].exit[7] = 3;  // in to the shed, once the door is open
  w.rooms[1].exit_action[7] = 3;
  w.rooms[1].exit_state[7] = 1;
  w.rooms[2].exit[2] = 1;
  w.rooms[3].exit[8] = 1;
  const auto item = [&](int i, std::string_view noun, Number location, std::string_view mark) {
    w.items[i].article = "a ";
    w.items[i].noun = noun;
    w.items[i].location = location;
    w.items[i].portable_mark = mark;
    w.items[i].examine_text = "Nothing special.";
  };
  item(1, "lamp", 1, "D");
  item(2, "statue", 2, "F");
  item(3, "key", 0, "d");
  w.items[3].carried = 1;
  Action& lever = w.actions[1];
  lever.command = "pull lever";
  lever.alt_command = "yank lever";
  lever.undo_command = "push lever";
  lever.room = CARRIED;
  lever.response = "Click.";
  lever.once_mark = "N";
  lever.points = 2;
  Action& rub = w.actions[2];
  rub.command = "rub lamp";
  rub.room = CARRIED;
  rub.response = "The lamp warms.";
  rub.points = 99;
  rub.place_need[1] = 1;
  rub.place_need[2] = CARRIED;
  Action& door = w.actions[3];
  door.command = "open door";
  door.undo_command = "close door";
  door.room = 1;
  door.response = "The door opens.";
  door.once_mark = "n";
  door.state_need[1] = 1;
  door.state_need[2] = 1;
  Action& jump = w.actions[4];
  jump.command = "jump";
  jump.room = 2;
  jump.response = "Boing.";
  jump.destination = 1;
  w.actions[40].command = "win";  // never typed
  w.actions[40].once_mark = "N";
  return world;
}

// One command each, Enter included: built-ins, actions, moves, editing.
std::vector<std::string> command_cycle() {
  return {
      "look\r",
      "l\r",
      "i\r",
      "inventory\r",
      "help\r",
      "get lamp\r",
      "rub lamp\r",
      "x lamp\r",
      "drop lamp\r",
      "take all\r",
      "drop all\r",
      "examine statue\r",
      "pull lever\r",
      "yank lever\r",
      "open door\r",
      "in\r",
      "out\r",
      "close door\r",
      "push lever\r",
      "north\r",
      "jump\r",
      "n\r",
      "s\r",
      "e\r",
      "\r",
      "quit\rn\r",
      "q\rY\rn\r",
      std::string(126, 'x') + "\r",
      std::string(130, 'y') + "\r",
      "get lampxyz\b\b\b\r",
      "garbage\x1blook\r",
      "Look\r",
  };
}

constexpr int COMMANDS = 100'000;
constexpr int CHECKPOINT_MOVES = 10'000;

std::string long_play_script() {
  const std::vector<std::string> cycle = command_cycle();
  std::string script;
  for (int i = 0; i < COMMANDS - 1; ++i) script += cycle[i % cycle.size()];
  return script + "quit\ry\r";
}

// Rows are counted, not kept, so the session itself holds nothing that
// grows; the resident size is taken when the move count first passes the
// checkpoint.
// Answers that show each kind of command was really answered.
constexpr std::array<std::string_view, 8> WATCHED_ANSWERS = {
    "You take a lamp",
    "The lamp warms.",
    "Click.",
    "The door opens.",
    "Description 3.",
    "Boing.",
    "Are you sure you want to quit?",
    "You have already done that!",
};

struct Watch {
  const World* world = nullptr;
  long rows = 0;
  std::array<int, WATCHED_ANSWERS.size()> answers{};
  long resident_at_checkpoint = 0;
  std::size_t heap_at_checkpoint = 0;
  int moves_seen = 0;  // commands seen so far, up to the 16-bit limit
  Number last_moves = 0;
};

bool watch_row(void* context, std::string_view utf8) {
  Watch& watch = *static_cast<Watch*>(context);
  ++watch.rows;
  for (std::size_t i = 0; i < WATCHED_ANSWERS.size(); ++i) {
    if (utf8.find(WATCHED_ANSWERS[i]) != std::string_view::npos) ++watch.answers[i];
  }
  if (watch.world->moves != watch.last_moves) {
    watch.last_moves = watch.world->moves;
    ++watch.moves_seen;
    if (watch.moves_seen == CHECKPOINT_MOVES) {
      watch.resident_at_checkpoint = resident_kb();
      watch.heap_at_checkpoint = heap_in_use();
    }
  }
  return true;
}

TEST(LongPlay, HundredThousandCommandsRunToTheirEndInFlatMemory) {
  TempDir dir;
  const auto game = dir.write("LONG.QAV", game_file_text(*long_play_game()));
  const std::string script = long_play_script();

  auto console = std::make_unique<Console>();
  auto world = std::make_unique<World>();
  ByteKeys keys;
  keys.memory = script;
  console->keyboard = byte_keyboard(keys);
  Watch watch;
  watch.world = world.get();
  console->rows = RowSink{watch_row, &watch};

  const auto start = std::chrono::steady_clock::now();
  const Stop stop = run_game(*console, *world, game.string());
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const long resident_at_end = resident_kb();
  const std::size_t heap_at_end = heap_in_use();

  EXPECT_EQ(stop.exit_code, 0) << stop.error_line.view();
  EXPECT_TRUE(keys.ended || keys.memory.empty());
  // The move count and the score are 16 bits wide and stop at the limit.
  EXPECT_EQ(world->moves, 32767);
  EXPECT_NE(screen_text(console->screen).find("No. of moves: 32767"), std::string::npos);
  EXPECT_EQ(world->score, 32767);
  EXPECT_NE(screen_text(console->screen).find("Seef Iik Air."), std::string::npos);
  for (const Item& item : world->items) EXPECT_TRUE(item.carried == 0 || item.carried == 1);
  for (const Action& action : world->actions) EXPECT_TRUE(action.done == 0 || action.done == 1);
  for (std::size_t i = 0; i < WATCHED_ANSWERS.size(); ++i) {
    EXPECT_GT(watch.answers[i], 0) << "never answered: " << WATCHED_ANSWERS[i];
  }
  EXPECT_GE(world->current_room, 1);
  EXPECT_LE(world->current_room, 3);

  ASSERT_GT(watch.resident_at_checkpoint, 0);
  // What play keeps is the heap it holds: the resident size also follows
  // pages of code and stack the system faults in or reclaims, which on a
  // busy machine is noise. AddressSanitizer has a heap of its own, so there
  // LeakSanitizer and the turn benchmark's allocation count cover play.
  if (!BUILT_WITH_ADDRESS_SANITIZER) {
    EXPECT_LE(heap_at_end, watch.heap_at_checkpoint + 4096)
        << "the heap in use grew from " << watch.heap_at_checkpoint << " to " << heap_at_end
        << " bytes";
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf(
      "%d commands, %ld rows in %.2f s: %.0f commands/s; resident %ld kB after %d "
      "commands, %ld kB at the end; peak RSS %ld kB\n",
      COMMANDS, watch.rows, elapsed.count(), COMMANDS / elapsed.count(),
      watch.resident_at_checkpoint, CHECKPOINT_MOVES, resident_at_end, usage.ru_maxrss);
}

}  // namespace
}  // namespace tamblewick
