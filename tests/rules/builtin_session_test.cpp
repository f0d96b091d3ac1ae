// A whole session through the built program, headless, using every
// built-in command.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "command_fixtures.hpp"
#include "gamefile/writer.hpp"

namespace tamblewick {
namespace {

using testing::answer_to;
using testing::blank_game;
using testing::HELP;
using testing::put_item;
using testing::Rows;
using testing::run_program;
using testing::TempDir;

// Gives the game as file text, because the program reads it from disk. Message 3 answers a refused
// take and message 4 an examine that finds nothing. The workbench, marked "F", is neither listed
// by "look" nor picked up by "take all", and asking for it gives message 3.
std::string tool_shed_game() {
  auto world = blank_game();
  world->rooms[1].name = "Tool shed";
  world->rooms[1].description = "A dusty tool shed.";
  world->messages[1] = "Welcome to the shed.";
  world->messages[3] = "You cannot take that.";
  world->messages[4] = "You see nothing special.";
  world->messages[5] = "Pardon?";
  put_item(*world, 1, "a", "lamp", 1).examine_text = "An old oil lamp.";
  put_item(*world, 2, "a", "key", 1).examine_text = "A rusty key.";
  put_item(*world, 3, "the", "workbench", 1, "F").examine_text = "Scarred oak.";
  return game_file_text(*world);
}

// Each command of the session with the rows that answer it.
const std::vector<std::pair<std::string, Rows>> SESSION = {
    {"look", {"A dusty tool shed.", "Also here is:  A lamp, and a key"}},
    {"get lamp", {"You take a lamp"}},
    {"take all", {"You take a key"}},
    {"i", {"You have:-", "A lamp, and a key."}},
    {"x lamp", {"An old oil lamp."}},
    {"examine workbench", {"Scarred oak."}},
    {"drop lamp", {"You drop a lamp."}},
    {"drop all", {"You drop a key."}},
    {"inventory", {"You have:-", "Absolutly nothing."}},
    {"l", {"A dusty tool shed.", "Also here is:  A lamp, and a key"}},
    {"get workbench", {"You cannot take that."}},
    {"x spoon", {"You see nothing special."}},
    {"drop spoon", {"You do not have that to drop in the first place."}},
    {"help", HELP},
    {"quit", {"Are you sure you want to quit?", "Quit [Y/N] >> yes", "Quit [Y/N] >> n"}},
    {"q", {"Are you sure you want to quit?", "Quit [Y/N] >> y", "Seef Iik Air."}},
};

// A file that cannot be opened gives no rows, not an error.
Rows read_rows(const std::filesystem::path& path) {
  std::ifstream in(path);
  Rows rows;
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  return rows;
}

TEST(BuiltinSession, EveryBuiltinCommandThroughTheProgram) {
  TempDir dir;
  const auto game = dir.write("SHED.QAV", tool_shed_game());
  const auto transcript = dir.path / "transcript.txt";
  std::string keys;
  // The quit question reads from the same keys as the commands, so its replies must follow
  // directly. After "quit", "yes" is not accepted and the question is put again, then "n" plays
  // on; after "q", "y" ends the program.
  for (const auto& [command, answer] : SESSION) {
    keys += command + "\n";
    if (command == "quit") keys += "yes\nn\n";
    if (command == "q") keys += "y\n";
  }
  const auto result =
      run_program({"--screen", "--transcript", transcript.string(), game.string()}, keys);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");

  // Once the screen is full, the prompt's scroll also sends the empty row
  // below each answer.
  const Rows rows = read_rows(transcript);
  // Answers come from the transcript because the screen keeps just the last rows. They are looked
  // up by command text, and no command is in SESSION twice.
  for (const auto& [command, expected] : SESSION) {
    Rows answer = answer_to(rows, command);
    // One empty row is removed, so a second would still fail. The emptiness test comes first
    // because back() on an empty vector is undefined.
    if (!answer.empty() && answer.back().empty()) answer.pop_back();
    EXPECT_EQ(answer, expected) << command;
  }

  // The bar was last drawn for the 16th command, after 15 moves.
  const std::string status_bar = " Tool shed" + std::string(18, ' ') + "  Score: 0 out of 0" +
                                 std::string(13, ' ') + "No. of moves: 15";
  // The screen has 25 rows. The bar keeps the top one while the rest scrolls, so the answer to
  // "drop spoon" is still there but its prompt has gone.
  const Rows screen = {
      status_bar,
      "",
      "You do not have that to drop in the first place.",
      "",
      ">> help",
      "",
      HELP[0],
      HELP[1],
      HELP[2],
      HELP[3],
      HELP[4],
      HELP[5],
      "",
      ">> quit",
      "",
      "Are you sure you want to quit?",
      "Quit [Y/N] >> yes",
      "Quit [Y/N] >> n",
      "",
      ">> q",
      "",
      "Are you sure you want to quit?",
      "Quit [Y/N] >> y",
      "Seef Iik Air.",
      "",
  };
  std::string expected;
  for (const std::string& row : screen) expected += row + "\n";
  EXPECT_EQ(result.out, expected);
}

}  // namespace
}  // namespace tamblewick
