#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "gamefile/writer.hpp"
#include "support/session.hpp"

namespace tamblewick {
namespace {

using testing::run_program;
using testing::TempDir;

std::string small_game() {
  auto world = testing::blank_game();
  world->rooms[1].name = "Hall";
  world->rooms[1].description = "A hall with a \x01 on the wall.";
  world->messages[1] = "Welcome.";
  world->messages[5] = "Pardon?";
  world->status_colour = 1;
  return game_file_text(*world);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Program, ScreenModePrintsTheFinalScreenAndExitsWithTheRunsCode) {
  TempDir dir;
  const auto game = dir.write("HALL.QAV", small_game());
  const auto result = run_program({"--screen", game.string()}, "jump\r");
  EXPECT_EQ(result.exit_code, 100);  // the keys ran out at the next prompt
  const auto rows = lines_of(result.out);
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0], " Hall                         Score: 0 out of 0             No. of moves: 1");
  EXPECT_EQ(rows[2], "Welcome.");
  EXPECT_EQ(rows[4], "A hall with a ☺ on the wall.");
  EXPECT_EQ(rows[6], ">> jump");
  EXPECT_EQ(rows[8], "Pardon?");
  EXPECT_EQ(rows[10], ">>");
  EXPECT_EQ(rows[11], "Runtime error 100 at 0003:0010.");
  EXPECT_EQ(result.err, "Runtime error 100 at 0003:0010.\n");
}

TEST(Program, StreamModePrintsRowsAsTheyAreFinishedAndATranscriptGetsTheSame) {
  TempDir dir;
  const auto game = dir.write("HALL.QAV", small_game());
  const auto transcript = dir.path / "t.txt";
  const auto result = run_program({"--transcript", transcript.string(), game.string()}, "jump\r");
  const std::string expected =
      "\n\nWelcome.\n\nA hall with a ☺ on the wall.\n"
      " Hall                         Score: 0 out of 0             No. of moves: 0\n"
      ">> jump\n\nPardon?\n"
      " Hall                         Score: 0 out of 0             No. of moves: 1\n"
      ">>\nRuntime error 100 at 0003:0010.\n";
  EXPECT_EQ(result.out, expected);
  std::ifstream in(transcript);
  std::stringstream written;
  written << in.rdbuf();
  EXPECT_EQ(written.str(), expected);
}

TEST(Program, TheDialogueAppendsTheExtensionAndFindsTheFileInAnyCase) {
  TempDir dir;
  dir.write("Hall.qav", small_game());
  const auto result = run_program({"--screen"}, "HALL\r", dir.path);
  EXPECT_EQ(result.exit_code, 100);
  EXPECT_EQ(lines_of(result.out)[2], "Welcome.");
}

TEST(Program, AMissingGameGivesError2) {
  TempDir dir;
  const auto result = run_program({(dir.path / "NONE.QAV").string()}, "");
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.err, "Runtime error 002 at 0002:0010.\n");
}

TEST(Program, BadOptionsGetAOneLineUsageAndExitCode2) {
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--bogus"},
                                                    {"--screen", "--plain"},
                                                    {"--transcript"},
                                                    {"a", "b"}}) {
    const auto result = run_program(arguments, "");
    EXPECT_EQ(result.exit_code, 2) << arguments[0];
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_NE(result.err.find("usage: tamblewick"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
}

TEST(Program, CtrlCEndsAHeadlessRunWithExitCode255) {
  TempDir dir;
  const auto game = dir.write("HALL.QAV", small_game());
  // The runner waits on a pipe that the shell holds open until the end.
  const std::string fifo = (dir.path / "keys").string();
  const std::string script = "mkfifo '" + fifo + "'; '" + std::string(TAMBLEWICK_BINARY) + "' '" +
                             game.string() + "' <'" + fifo + "' >/dev/null 2>&1 & pid=$!; " +
                             "exec 4>'" + fifo + "'; sleep 0.3; kill -INT $pid; wait $pid; echo $?";
  std::FILE* shell = ::popen(script.c_str(), "r");
  ASSERT_NE(shell, nullptr);
  char answer[16] = {};
  ASSERT_NE(std::fgets(answer, sizeof answer, shell), nullptr);
  ::pclose(shell);
  EXPECT_EQ(std::string(answer), "255\n");
}

TEST(Program, HelpAndVersion) {
  const auto help = run_program({"--help"}, "");
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("--transcript"), std::string::npos);
  const auto version = run_program({"--version"}, "");
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "tamblewick " TAMBLEWICK_VERSION "\n");
}

}  // namespace
}  // namespace tamblewick
