// The program as users run it: options, exit codes, signals and the words on standard error.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cctype>
#include <fstream>
#include <sstream>

#include "gamefile/writer.hpp"
#include "support/session.hpp"
#include "support/shell.hpp"

namespace tamblewick {
namespace {

using testing::run_program;
using testing::TempDir;

// Gives the text of a game with just enough in it to be recognised on screen. Message 1 shows up
// when play starts and message 5 answers "jump", so the expected rows below depend on these exact
// words.
std::string small_game() {
  auto world = testing::blank_game();
  world->rooms[1].name = "Hall";
  // The byte 0x01 is expected back as ☺, which covers the conversion of a control byte on its way
  // to the terminal. The space after \x01 matters: a hex digit there would be read as part of the
  // escape.
  world->rooms[1].description = "A hall with a \x01 on the wall.";
  world->messages[1] = "Welcome.";
  world->messages[5] = "Pardon?";
  world->status_colour = 1;
  return game_file_text(*world);
}

// Splits at LF only, so a CR before it stays on the line: "a\r\nb" gives "a\r" and "b". A final LF
// adds no empty line, while a last line without one is still kept.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The keys hold one command and nothing after it, so the run ends at the second prompt, and the
// screen printed is the one left at that moment, with the error on it.
TEST(Program, ScreenModePrintsTheFinalScreenAndExitsWithTheRunsCode) {
  TempDir dir;
  const auto game = dir.write("HALL.QAV", small_game());
  const auto result = run_program({"--screen", game.string()}, "jump\r");
  EXPECT_EQ(result.exit_code, 100);  // the keys ran out at the next prompt
  const auto rows = lines_of(result.out);
  // A fatal assertion, because the checks below index into the rows and would read past the end if
  // the screen came out short.
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0], " Hall                         Score: 0 out of 0             No. of moves: 1");
  EXPECT_EQ(rows[2], "Welcome.");
  EXPECT_EQ(rows[4], "A hall with a ☺ on the wall.");
  EXPECT_EQ(rows[6], ">> jump");
  EXPECT_EQ(rows[8], "Pardon?");
  EXPECT_EQ(rows[10], ">>");
  EXPECT_EQ(rows[11], "Runtime error 100 at 0003:0010.");
  // The screen shows only the numbered error. Standard error repeats it and adds the reason in
  // words, and the comparison is exact, so any extra output there fails the test.
  EXPECT_EQ(result.err,
            "Runtime error 100 at 0003:0010.\n"
            "tamblewick: error: the keys ran out while a command was awaited\n");
}

TEST(Program, StreamModePrintsRowsAsTheyAreFinishedAndATranscriptGetsTheSame) {
  TempDir dir;
  const auto game = dir.write("HALL.QAV", small_game());
  const auto transcript = dir.path / "t.txt";
  const auto result = run_program({"--transcript", transcript.string(), game.string()}, "jump\r");
  // Rows are printed once they are finished, so here the status row comes just before each prompt,
  // first with 0 moves and then with 1. Screen mode has it once, as the top row, with the last
  // count.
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
  // The same string is compared with standard output and with the transcript, so a row that
  // reaches only one of them is caught.
  EXPECT_EQ(written.str(), expected);
}

TEST(Program, TheDialogueAppendsTheExtensionAndFindsTheFileInAnyCase) {
  TempDir dir;
  dir.write("Hall.qav", small_game());
  // No game is named on the command line, so "HALL" answers the question for a file name. It has
  // to become HALL.QAV and then match Hall.qav on disk. The keys end there, hence exit code 100 at
  // the first command prompt.
  const auto result = run_program({"--screen"}, "HALL\r", dir.path);
  EXPECT_EQ(result.exit_code, 100);
  EXPECT_EQ(lines_of(result.out)[2], "Welcome.");
}

TEST(Program, BadOptionsGetAOneLineUsageAndExitCode2) {
  // In order: an unknown option, two modes that exclude each other, an option without its value,
  // and a second game. Only the first list spells out its type, as the nested lists after it take
  // no part in deducing the element type.
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--bogus"},
                                                    {"--screen", "--plain"},
                                                    {"--transcript"},
                                                    {"a", "b"}}) {
    const auto result = run_program(arguments, "");
    EXPECT_EQ(result.exit_code, 2) << arguments[0];
    // One newline in all means that the complaint and the usage share a single line.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_NE(result.err.find("usage: tamblewick"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
}

// --- The program's edges, run from a shell -----------------------------------------
//
// Each case is a shell script run in a folder holding GAME.QAV (the small
// game) and BAD.QAV (the same with a word as room 1's north exit), with $T
// the runner. The script's last command is the one whose exit code counts;
// `err` collects the runner's standard error, and `check` is a further
// command whose output must be "ok".

struct ShellCase {
  // Also becomes part of the test's name through shell_case_name, so two names must still differ
  // once their punctuation and spaces are turned into underscores.
  const char* name;
  // A doubled backslash here leaves a single one for the shell: printf gets 'jump\r' and sends the
  // word followed by a CR, which is the Enter key to the runner.
  const char* script;
  // A run ended by a signal gives 128 plus the signal's number: 129 for SIGHUP (1), 131 for
  // SIGQUIT (3) and 143 for SIGTERM (15). Ctrl-C differs, with 255 and not 130.
  int exit_code;
  const char* err;         // the runner's standard error, exactly
  // Left empty, it means that there is nothing to check after the script.
  const char* check = "";  // prints "ok" when the files are as they must be
};

// GoogleTest finds this by argument-dependent lookup and prints the case by its name; otherwise it
// would dump the bytes of the struct.
void PrintTo(const ShellCase& c, std::ostream* out) {
  *out << c.name;
}

// The signal cases must not fire early, so each waits for proof that the runner has got there: the
// first status row, the open file under /proc, or a write call (number 1 on x86-64) in progress.
// Descriptor 4 holds the pipe's writing end open, so the runner sees no end of input. For a full
// pipe, a sleep holds the reading end without reading while 3000 commands produce output. The exit
// code is saved before that sleep is killed, since kill would replace it.
const ShellCase SHELL_CASES[] = {
    // Run-time errors, in words too.
    {"missing game", "\"$T\" NONE.QAV </dev/null", 2,
     "Runtime error 002 at 0002:0010.\nNONE.QAV: error: no such file\n"},
    {"a folder", "mkdir demo; \"$T\" demo </dev/null", 21,
     "Runtime error 021 at 0002:0020.\ndemo: error: is a folder\n"},
    {"malformed number", "\"$T\" BAD.QAV </dev/null", 106,
     "Runtime error 106 at 0002:0030.\n"
     "BAD.QAV:3: error: room 1, exit north: \"xyz\" is not a number\n"},
    {"keys ran out at a command", "printf 'jump\\r' | \"$T\" GAME.QAV >/dev/null", 100,
     "Runtime error 100 at 0003:0010.\n"
     "tamblewick: error: the keys ran out while a command was awaited\n"},
    {"keys ran out at the file name", "\"$T\" </dev/null >/dev/null", 100,
     "Runtime error 100 at 0003:0010.\n"
     "tamblewick: error: the keys ran out while the file name was awaited\n"},
    {"two files in other letter cases",
     ": >demo.qav; : >DEMO.QAV; \"$T\" Demo.QAV </dev/null >/dev/null", 2,
     "Runtime error 002 at 0002:0010.\n"
     "Demo.QAV: error: both DEMO.QAV and demo.qav match; type the name exactly\n"},
    {"a typed name holding NUL", "printf 'GAME\\000\\r' | \"$T\" >/dev/null", 2,
     "Runtime error 002 at 0002:0010.\nGAME\\0.QAV: error: no such file\n"},

    // Output that fails is reported, in every mode.
    {"standard output full after a quit", "printf 'q\\ry\\r' | \"$T\" GAME.QAV >/dev/full", 101,
     "Runtime error 101 at 0003:0020.\nstandard output: error: cannot write: no space left on "
     "device\n"},
    {"final screen to a full device", "printf 'q\\ry\\r' | \"$T\" --screen GAME.QAV >/dev/full",
     101,
     "Runtime error 101 at 0003:0020.\nstandard output: error: cannot write: no space left on "
     "device\n"},
    {"transcript on a full device",
     "printf 'q\\ry\\r' | \"$T\" --transcript /dev/full GAME.QAV >/dev/null", 101,
     "Runtime error 101 at 0003:0020.\n/dev/full: error: cannot write: no space left on device\n"},
    {"standard output closed", "printf 'q\\ry\\r' | \"$T\" --transcript t.txt GAME.QAV >&-", 0, "",
     "[ \"$(grep -c Welcome t.txt)\" = 1 ] && echo ok"},
    {"standard input closed", "\"$T\" GAME.QAV <&- >/dev/null", 100,
     "Runtime error 100 at 0003:0010.\n"
     "tamblewick: error: the keys ran out while a command was awaited\n"},

    // The transcript never destroys a file.
    {"transcript that cannot be opened", "\"$T\" --transcript no/t.txt GAME.QAV </dev/null", 2,
     "no/t.txt: error: cannot write the transcript: no such file\n"},
    {"transcript is the game",
     "cp GAME.QAV saved; \"$T\" --transcript GAME.QAV GAME.QAV </dev/null", 2,
     "GAME.QAV: error: the transcript cannot be the game file\n",
     "cmp -s GAME.QAV saved && echo ok"},
    {"transcript is the game through a link",
     "cp GAME.QAV saved; ln -s GAME.QAV link; \"$T\" --transcript link ./GAME.QAV </dev/null", 2,
     "link: error: the transcript cannot be the game file\n", "cmp -s GAME.QAV saved && echo ok"},
    {"transcript is appended to",
     "echo earlier >t.txt; printf 'q\\ry\\r' | \"$T\" --transcript t.txt GAME.QAV >/dev/null", 0,
     "", "[ \"$(head -1 t.txt)\" = earlier ] && grep -q Welcome t.txt && echo ok"},
    {"a failed load leaves the transcript",
     "echo earlier >t.txt; \"$T\" --transcript t.txt NONE.QAV </dev/null >/dev/null", 2,
     "Runtime error 002 at 0002:0010.\nNONE.QAV: error: no such file\n",
     "[ \"$(head -1 t.txt)\" = earlier ] && echo ok"},

    // Signals end a run at once wherever it waits.
    {"Ctrl-C at a command",
     "mkfifo keys; \"$T\" GAME.QAV <keys >out & pid=$!; exec 4>keys; "
     "wait_until 'grep -qs \"moves: 0\" out'; kill -INT $pid; wait $pid",
     255, ""},
    {"SIGTERM at a command",
     "mkfifo keys; \"$T\" GAME.QAV <keys >out & pid=$!; exec 4>keys; "
     "wait_until 'grep -qs \"moves: 0\" out'; kill -TERM $pid; wait $pid",
     143, ""},
    {"Ctrl-C while an endless game file is read",
     "\"$T\" /dev/zero </dev/null & pid=$!; "
     "wait_until 'ls -l /proc/$pid/fd 2>/dev/null | grep -q zero'; kill -INT $pid; wait $pid",
     255, ""},
    {"SIGQUIT while an endless game file is read",
     "\"$T\" /dev/zero </dev/null & pid=$!; "
     "wait_until 'ls -l /proc/$pid/fd 2>/dev/null | grep -q zero'; kill -QUIT $pid; wait $pid",
     131, ""},
    {"Ctrl-C while a named pipe waits for its writer",
     "mkfifo PIPE.QAV; \"$T\" PIPE.QAV </dev/null & pid=$!; "
     "wait_until 'ls -l /proc/$pid/fd 2>/dev/null | grep -q PIPE'; kill -INT $pid; wait $pid",
     255, ""},
    {"SIGHUP while output waits on a full pipe",
     "yes look | head -3000 >keys; mkfifo out; sleep 30 <out & reader=$!; "
     "\"$T\" GAME.QAV <keys >out & pid=$!; "
     "wait_until '[ \"$(cut -d\" \" -f1 /proc/$pid/syscall)\" = 1 ]'; kill -HUP $pid; "
     "wait $pid; code=$?; kill $reader; exit $code",
     129, ""},
    {"Ctrl-C while output waits on a full pipe",
     "yes look | head -3000 >keys; mkfifo out; sleep 30 <out & reader=$!; "
     "\"$T\" GAME.QAV <keys >out & pid=$!; "
     "wait_until '[ \"$(cut -d\" \" -f1 /proc/$pid/syscall)\" = 1 ]'; kill -INT $pid; "
     "wait $pid; code=$?; kill $reader; exit $code",
     255, ""},

    // Keys that come slowly on a non-blocking input are waited for.
    {"non-blocking standard input",
     "(sleep 0.3; printf 'look\\r'; sleep 0.3; printf 'q\\ry\\r') | "
     "python3 -c 'import os,sys; os.set_blocking(0, False); "
     "os.execv(sys.argv[1], sys.argv[1:])' \"$T\" GAME.QAV >out",
     0, "", "grep -q '>> look' out && echo ok"},
};

class ProgramEdge : public ::testing::TestWithParam<ShellCase> {};

// Every case gets a new folder with both games, so a script may overwrite, link or delete files
// without touching another case.
TEST_P(ProgramEdge, EndsWithItsExactOutcome) {
  const ShellCase& c = GetParam();
  TempDir dir;
  dir.write("GAME.QAV", small_game());
  std::vector<std::string> bad = lines_of(small_game());
  // Index 2 is the third line of the file, which is why the malformed number is expected to be
  // reported at BAD.QAV:3.
  bad[2] = "xyz";
  std::string bad_text;
  for (std::string line : bad) bad_text += line + "\n";  // each line still ends with its CR
  dir.write("BAD.QAV", bad_text);
  const testing::ShellRun run = testing::run_shell(dir.path, c.script);
  EXPECT_EQ(run.exit_code, c.exit_code);
  EXPECT_EQ(run.err, c.err);
  // The check runs in the same folder after the script has ended, so it sees the files as the
  // runner left them.
  if (c.check[0] != '\0') {
    EXPECT_TRUE(testing::says_ok(dir.path, c.check)) << c.check;
  }
}

// GoogleTest accepts only letters, digits and underscores in such a name and refuses duplicates:
// "Ctrl-C at a command" becomes "Ctrl_C_at_a_command". The cast is needed because isalnum is
// undefined for negative char values.
std::string shell_case_name(const ::testing::TestParamInfo<ShellCase>& info) {
  std::string name;
  for (const char* c = info.param.name; *c != '\0'; ++c)
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Shell, ProgramEdge, ::testing::ValuesIn(SHELL_CASES), shell_case_name);

TEST(Program, HelpAndVersion) {
  const auto help = run_program({"--help"}, "");
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("append the rows played to FILE"), std::string::npos);
  const auto version = run_program({"--version"}, "");
  EXPECT_EQ(version.exit_code, 0);
  // Only the first line is compared, and the version is a string literal joined to the name at
  // compile time. The two searches below begin with a newline, so their text must start a line of
  // its own.
  EXPECT_EQ(version.out.substr(0, version.out.find('\n')), "tamblewick " TAMBLEWICK_VERSION);
  EXPECT_NE(version.out.find("\nCopyright (C) 2026 The Tamblewick Runner developers."),
            std::string::npos);
  EXPECT_NE(version.out.find("\nLicense: MIT"), std::string::npos);
}

}  // namespace
}  // namespace tamblewick
