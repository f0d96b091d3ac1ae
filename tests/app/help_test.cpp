// The help of every command: one layout, 80 columns, the project's words.
#include "app/help_format.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "support/session.hpp"

namespace tamblewick {
namespace {

using testing::run_program;

TEST(Wrapped, FillsLinesUpToTheWidthAndKeepsLineBreaks) {
  EXPECT_EQ(wrapped("one two three four", 2, 12),
            (std::vector<std::string>{"  one two", "  three four"}));
  EXPECT_EQ(wrapped("first\nsecond line", 0, 80),
            (std::vector<std::string>{"first", "second line"}));
  // A word longer than the line stands alone rather than being cut.
  EXPECT_EQ(wrapped("a /a/very/long/path b", 0, 8),
            (std::vector<std::string>{"a", "/a/very/long/path", "b"}));
}

// The commands that the program's help lists.
std::vector<std::string> listed_commands(const std::string& help) {
  std::vector<std::string> commands;
  std::istringstream lines(help);
  bool inside = false;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] != ' ')
      inside = line == "Commands:";
    else if (inside && line.size() > 2 && line[2] != ' ')
      commands.push_back(line.substr(2, line.find(' ', 2) - 2));
  }
  return commands;
}

// What a reader should never see: the argument parser's own types, rules
// and wording, or a line wider than a terminal.
void expect_in_house_words(const std::string& name, const std::string& help) {
  for (const char* internal : {"TEXT", "UINT", " INT", "FLOAT", "Excludes", "Needs", "REQUIRED",
                               "[1 - ", "Subcommands", "Positionals", "Print this help"})
    EXPECT_EQ(help.find(internal), std::string::npos) << name << " shows " << internal;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);)
    EXPECT_LE(line.size(), HELP_WIDTH) << name << ": " << line;
}

TEST(Help, EveryCommandInOneLayoutAndInEightyColumns) {
  const auto program = run_program({"--help"}, "");
  ASSERT_EQ(program.exit_code, 0);
  expect_in_house_words("tamblewick", program.out);
  EXPECT_EQ(program.out.rfind("Usage: tamblewick [OPTIONS] [GAME]\n", 0), 0u) << program.out;
  const auto commands = listed_commands(program.out);
  ASSERT_GE(commands.size(), 9u) << program.out;
  for (const auto& command : commands) {
    const auto help = run_program({command, "--help"}, "");
    EXPECT_EQ(help.exit_code, 0) << command;
    EXPECT_EQ(help.out.rfind("Usage: tamblewick " + command, 0), 0u) << help.out;
    expect_in_house_words(command, help.out);
    // The option's value is named in the project's words, not by its type.
    if (command == "chart") {
      EXPECT_NE(help.out.find("  --threads N "), std::string::npos) << help.out;
    }
  }
}

TEST(Help, TheHelpCommandGivesTheCommandsHelp) {
  for (const std::string command : {"solve", "test", "help"}) {
    const auto asked = run_program({"help", command}, "");
    EXPECT_EQ(asked.exit_code, 0);
    EXPECT_EQ(asked.out, run_program({command, "--help"}, "").out) << command;
    EXPECT_EQ(asked.err, "");
  }
  EXPECT_EQ(run_program({"help"}, "").out, run_program({"--help"}, "").out);
  const auto unknown = run_program({"help", "fly"}, "");
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err,
            "tamblewick: error: help: no command 'fly' (tamblewick --help lists them)\n");
}

}  // namespace
}  // namespace tamblewick
