// The full-screen front end played in a real terminal emulator: tmux, at
// 80 x 25, on a server of each test's own that goes with the test.

#include "terminal/terminal.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/driver.hpp"
#include "gamefile/writer.hpp"
#include "headless/headless.hpp"
#include "support/session.hpp"

namespace tamblewick {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

std::string shell_quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool tmux_available() {
  return std::system("tmux -V >/dev/null 2>&1") == 0;
}

// One tmux server with one pane, 80 x 25 unless told otherwise, running a
// shell command in a folder. The server is killed when the session goes.
class Tmux {
 public:
  Tmux() {
    static std::atomic<int> counter{0};
    socket_ = "tamblewick-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  }
  ~Tmux() {
    kill_server();
    if (!socket_path_.empty()) std::filesystem::remove(socket_path_);
  }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  std::string run(const std::string& arguments) const {
    const std::string command = "tmux -L " + socket_ + " -f /dev/null " + arguments + " 2>&1";
    std::string out;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[4096];
      std::size_t got = 0;
      while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
      ::pclose(pipe);
    }
    return out;
  }

  // The pane starts idle, so that the options are in force before the
  // command runs: a leaked clipboard or title sequence would show in a
  // buffer or in the window's name.
  void start(const std::string& shell_command, const std::filesystem::path& folder,
             int columns = 80, int rows = 25) {
    run("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
        " 'sleep 60'");
    run("set -g set-clipboard on \\; set -g allow-rename on \\; set -g automatic-rename off "
        "\\; set -g remain-on-exit on \\; rename-window game");
    socket_path_ = value("#{socket_path}");
    run("respawn-pane -k -c " + shell_quoted(folder.string()) + " " + shell_quoted(shell_command));
  }

  void keys(const std::string& tmux_keys) const { run("send-keys " + tmux_keys); }
  void type(const std::string& text) const { run("send-keys -l " + shell_quoted(text)); }
  std::string screen() const { return run("capture-pane -p"); }
  std::string styled_screen() const { return run("capture-pane -p -e -N"); }
  std::string value(const std::string& format) const {
    std::string out = run("display -p " + shell_quoted(format));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  std::string cursor() const { return value("#{cursor_x},#{cursor_y}"); }

  // Waits for the first command prompt of a game whose texts are one row each.
  bool wait_for_first_prompt() const {
    return wait_until(
        [&] { return cursor() == "3,6" && screen().find("\n>>\n") != std::string::npos; });
  }

  // Waits, at most five seconds, until the captured screen holds the text.
  bool wait_for(const std::string& text) const {
    return wait_until([&] { return screen().find(text) != std::string::npos; });
  }
  bool wait_until(const std::function<bool()>& done) const {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(30ms);
    }
    return done();
  }

  void kill_server() const { run("kill-server"); }

 private:
  std::string socket_;
  std::string socket_path_;  // tmux leaves it behind
};

// The runner's command line in a pane: its terminal type fixed, colours on
// unless the environment given says otherwise.
std::string runner(const std::string& arguments, const std::string& environment = {}) {
  return "env -u NO_COLOR TERM=tmux-256color " + environment + " " +
         shell_quoted(TAMBLEWICK_BINARY) + " " + arguments;
}

// Runs the runner and then reports, below it, whether the terminal's modes
// came back and the exit code. The runner's process id goes to the file
// "pid" for tests that signal it.
std::string runner_reporting_exit(const std::string& arguments) {
  return "trap : INT; modes=$(stty -g); sh -c 'echo $$ >pid; exec \"$0\" \"$@\"' " +
         runner(arguments) +
         "; code=$?; [ \"$(stty -g)\" = \"$modes\" ] && echo RESTORED; echo EXIT=$code; sleep 30";
}

std::unique_ptr<World> game_in_colour(int status_colour) {
  auto world = testing::blank_game();
  world->status_colour = static_cast<Number>(status_colour);
  return world;
}

// The style of one cell of `capture-pane -e` output.
struct Style {
  int foreground = -1;  // -1: the terminal's default
  int background = -1;
  bool bold = false;
  bool reverse = false;
  bool operator==(const Style&) const = default;
};

void apply_sgr(Style& style, const std::vector<int>& codes) {
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const int code = codes[i];
    if (code == 0) style = Style{};
    if (code == 1) style.bold = true;
    if (code == 22) style.bold = false;
    if (code == 7) style.reverse = true;
    if (code == 27) style.reverse = false;
    if (code >= 30 && code <= 37) style.foreground = code - 30;
    if (code >= 90 && code <= 97) style.foreground = code - 90 + 8;
    if (code == 39) style.foreground = -1;
    if (code >= 40 && code <= 47) style.background = code - 40;
    if (code >= 100 && code <= 107) style.background = code - 100 + 8;
    if (code == 49) style.background = -1;
    if ((code == 38 || code == 48) && i + 2 < codes.size() && codes[i + 1] == 5) {
      (code == 38 ? style.foreground : style.background) = codes[i + 2];
      i += 2;
    }
  }
}

// The styles of the cells of every row; styles carry over from row to row
// as the capture writes them.
std::vector<std::vector<Style>> cell_styles(const std::string& styled) {
  std::vector<std::vector<Style>> rows;
  Style style;
  for (const std::string& line : lines_of(styled)) {
    std::vector<Style> cells;
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
        std::vector<int> codes;
        std::size_t j = i + 2;
        int number = 0;
        for (; j < line.size() && line[j] != 'm'; ++j) {
          if (line[j] == ';') {
            codes.push_back(number);
            number = 0;
          } else {
            number = number * 10 + (line[j] - '0');
          }
        }
        codes.push_back(number);
        apply_sgr(style, codes);
        i = j + 1;
        continue;
      }
      if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) cells.push_back(style);
      ++i;
    }
    rows.push_back(cells);
  }
  return rows;
}

bool bright(const Style& style) {
  return style.bold || style.foreground == 15;
}

class TerminalFrontEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
  }
  std::filesystem::path write_game(const World& world, std::string_view name = "GAME.QAV") {
    return dir_.write(name, game_file_text(world));
  }
  TempDir dir_;
  Tmux tmux_;
};

TEST_F(TerminalFrontEnd, ShowsTheBannerAndTakesTheFileNameAtItsPrompt) {
  write_game(*testing::blank_game());
  tmux_.start(runner(""), dir_.path);
  ASSERT_TRUE(tmux_.wait_for("Enter filename to run: ________.QAV")) << tmux_.screen();
  const auto rows = lines_of(tmux_.screen());
  ASSERT_GE(rows.size(), 5u);
  EXPECT_EQ(rows[0], "Tamblewick Runner      by the Tamblewick developers");
  EXPECT_EQ(rows[2], "Version 2.00");
  EXPECT_EQ(tmux_.cursor(), "23,4");
  EXPECT_EQ(tmux_.value("#{alternate_on}"), "0");

  tmux_.type("GAME");
  ASSERT_TRUE(tmux_.wait_for("Enter filename to run: GAME____.QAV")) << tmux_.screen();
  EXPECT_EQ(tmux_.cursor(), "27,4");
  tmux_.keys("Enter");
  ASSERT_TRUE(tmux_.wait_for("Description 1.")) << tmux_.screen();
  EXPECT_NE(tmux_.screen().find("Message 1."), std::string::npos);
  EXPECT_EQ(lines_of(tmux_.screen())[0].substr(0, 7), " Room 1");
}

struct ColourCase {
  int status_colour;
  int ansi_background;  // the same colour in the terminal's numbering
};

TEST_F(TerminalFrontEnd, PlaysTurnsWithTheStatusBarInItsColourAndBrightText) {
  for (const ColourCase c : {ColourCase{1, 4}, ColourCase{6, 3}, ColourCase{3, 6}}) {
    SCOPED_TRACE(c.status_colour);
    Tmux tmux;
    write_game(*game_in_colour(c.status_colour));
    tmux.start(runner("GAME.QAV"), dir_.path);
    ASSERT_TRUE(tmux.wait_for_first_prompt()) << tmux.screen();
    tmux.type("hello");
    tmux.keys("Enter");
    tmux.type("wave");
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.wait_for("No. of moves: 2")) << tmux.screen();
    ASSERT_TRUE(tmux.wait_until([&] { return tmux.cursor() == "3,14"; })) << tmux.screen();
    const auto rows = lines_of(tmux.screen());
    EXPECT_EQ(rows[6], ">> hello");
    EXPECT_EQ(rows[8], "Message 5.");
    EXPECT_EQ(rows[10], ">> wave");

    const auto styles = cell_styles(tmux.styled_screen());
    ASSERT_GE(styles.size(), 10u);
    ASSERT_GE(styles[0].size(), 80u);
    for (int column : {0, 40, 79}) {
      EXPECT_EQ(styles[0][column].background, c.ansi_background) << column;
      EXPECT_TRUE(bright(styles[0][column])) << column;
    }
    const Style& answer = styles[8][0];  // the M of "Message 5."
    EXPECT_EQ(answer.background, 0);
    EXPECT_EQ(answer.foreground, 7);
    EXPECT_FALSE(answer.bold);
  }
}

TEST_F(TerminalFrontEnd, WithoutColoursShowsTheStatusBarReversedAndBrightAsBold) {
  write_game(*game_in_colour(4));
  for (const std::string environment : {"NO_COLOR=1", "TERM=vt100"}) {
    SCOPED_TRACE(environment);
    Tmux tmux;
    tmux.start(runner("GAME.QAV", environment), dir_.path);
    ASSERT_TRUE(tmux.wait_for_first_prompt()) << tmux.screen();
    const auto styles = cell_styles(tmux.styled_screen());
    ASSERT_GE(styles.size(), 4u);
    ASSERT_GE(styles[0].size(), 80u);
    for (int column : {0, 79}) {
      EXPECT_TRUE(styles[0][column].reverse) << column;
      EXPECT_TRUE(styles[0][column].bold) << column;
      EXPECT_EQ(styles[0][column].background, -1) << column;
    }
    EXPECT_EQ(styles[2][0], Style{});  // "Message 1." in the terminal's own colours
  }
}

TEST_F(TerminalFrontEnd, EditsAndRecallsLinesWithTheTerminalsKeys) {
  write_game(*testing::blank_game());
  tmux_.start(runner("GAME.QAV"), dir_.path);
  ASSERT_TRUE(tmux_.wait_for_first_prompt()) << tmux_.screen();
  const auto prompt_row = [&] { return lines_of(tmux_.screen())[6]; };
  const auto shows = [&](const std::string& line) {
    return tmux_.wait_until([&] { return prompt_row() == line; });
  };
  tmux_.type("abcd");
  tmux_.keys("BSpace");
  EXPECT_TRUE(shows(">> abc")) << prompt_row();
  tmux_.keys("C-h");
  EXPECT_TRUE(shows(">> ab")) << prompt_row();
  tmux_.keys("Left F1 Home");        // no character: ignored
  tmux_.type("\u00e9\u20ac\u2591");  // é and ░ are on the PC, € is not
  EXPECT_TRUE(shows(">> ab\u00e9\u2591")) << prompt_row();
  tmux_.keys("Escape");
  EXPECT_TRUE(shows(">>")) << prompt_row();
  tmux_.type("first");
  tmux_.keys("Enter");
  ASSERT_TRUE(tmux_.wait_for("No. of moves: 1")) << tmux_.screen();
  tmux_.keys("Up");
  ASSERT_TRUE(tmux_.wait_until([&] { return lines_of(tmux_.screen())[10] == ">> first"; }))
      << tmux_.screen();
  tmux_.keys("Down");
  EXPECT_TRUE(tmux_.wait_until([&] { return lines_of(tmux_.screen())[10] == ">>"; }))
      << tmux_.screen();
  EXPECT_EQ(tmux_.cursor(), "3,10");
}

TEST_F(TerminalFrontEnd, AsksForALargerWindowAndGoesOnWhereItWas) {
  write_game(*testing::blank_game());
  tmux_.start(runner("GAME.QAV"), dir_.path);
  ASSERT_TRUE(tmux_.wait_for_first_prompt()) << tmux_.screen();
  tmux_.type("look");
  ASSERT_TRUE(tmux_.wait_for(">> look"));

  tmux_.run("resize-window -x 60 -y 20");
  ASSERT_TRUE(tmux_.wait_for("Please make the window 80 x 25.")) << tmux_.screen();
  EXPECT_TRUE(tmux_.wait_for("This one is 60 x 20."));
  tmux_.type("zz");  // typed blind: dropped
  tmux_.run("resize-window -x 79 -y 30");
  EXPECT_TRUE(tmux_.wait_for("This one is 79 x 30.")) << tmux_.screen();

  tmux_.run("resize-window -x 80 -y 25");
  ASSERT_TRUE(tmux_.wait_for(">> look")) << tmux_.screen();
  EXPECT_EQ(tmux_.screen().find("Please make"), std::string::npos);
  EXPECT_EQ(tmux_.cursor(), "7,6");
  tmux_.type(" here");
  tmux_.keys("Enter");
  ASSERT_TRUE(tmux_.wait_for("Message 5.")) << tmux_.screen();
  EXPECT_EQ(lines_of(tmux_.screen())[6], ">> look here");
}

TEST_F(TerminalFrontEnd, StartsInASmallWindowWithTheNotice) {
  write_game(*testing::blank_game());
  tmux_.start(runner(""), dir_.path, 40, 10);
  ASSERT_TRUE(tmux_.wait_for("Please make the window 80 x 25.")) << tmux_.screen();
  tmux_.run("resize-window -x 100 -y 30");
  ASSERT_TRUE(tmux_.wait_for("Enter filename to run: ________.QAV")) << tmux_.screen();
  EXPECT_EQ(tmux_.cursor(), "23,4");
}

struct EndCase {
  const char* name;
  const char* signal;  // sent to the runner, or null to press Ctrl-C
  int exit_code;
};

TEST_F(TerminalFrontEnd, EndsOnCtrlCAndSignalsLeavingTheScreenAndTheTerminalsModes) {
  write_game(*testing::blank_game());
  for (const EndCase c : {EndCase{"Ctrl-C", nullptr, 255}, EndCase{"SIGTERM", "TERM", 143},
                          EndCase{"SIGHUP", "HUP", 129}, EndCase{"SIGQUIT", "QUIT", 131}}) {
    SCOPED_TRACE(c.name);
    Tmux tmux;
    std::filesystem::remove(dir_.path / "pid");
    tmux.start(runner_reporting_exit("--transcript rows.txt GAME.QAV"), dir_.path);
    ASSERT_TRUE(tmux.wait_for_first_prompt()) << tmux.screen();
    tmux.type("hello");
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.wait_for("Message 5."));
    if (c.signal == nullptr) {
      tmux.keys("C-c");
    } else {
      const std::string pid = read_text(dir_.path / "pid");
      ASSERT_FALSE(pid.empty());
      ASSERT_EQ(std::system(("kill -" + std::string(c.signal) + " " + pid).c_str()), 0);
    }
    const std::string exit_line = "EXIT=" + std::to_string(c.exit_code);
    ASSERT_TRUE(tmux.wait_for(exit_line)) << tmux.screen();
    const auto rows = lines_of(tmux.screen());
    // The last screen stays, moved up by the rows written below it.
    std::size_t prompt = 0;
    while (prompt < rows.size() && rows[prompt] != ">> hello") ++prompt;
    ASSERT_LT(prompt, rows.size()) << tmux.screen();
    EXPECT_EQ(rows[prompt - 2], "Description 1.");
    EXPECT_EQ(rows[prompt + 2], "Message 5.");
    EXPECT_EQ(rows[prompt + 4], ">>");
    EXPECT_EQ(rows[prompt + 4 + 15], "RESTORED") << tmux.screen();  // right below row 25
    EXPECT_EQ(rows[prompt + 5 + 15], exit_line);
    EXPECT_EQ(tmux.value("#{alternate_on}"), "0");
    // The transcript holds every finished row, and the prompt the run ended at.
    const std::string transcript = read_text(dir_.path / "rows.txt");
    EXPECT_NE(transcript.find("\nDescription 1.\n"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("\n>> hello\n\nMessage 5.\n"), std::string::npos) << transcript;
    EXPECT_TRUE(transcript.ends_with("\n>>\n")) << transcript;
  }
}

struct FinishCase {
  const char* name;
  const char* command;
  const char* question;  // what the runner asks before it ends
  const char* answer;    // tmux keys
  const char* last_line;
};

TEST_F(TerminalFrontEnd, EndsAWonOrQuitGameWithExitCodeZero) {
  auto world = testing::blank_game();
  world->actions[ACTION_COUNT].command = "win";
  world->actions[ACTION_COUNT].room = CARRIED;
  world->actions[ACTION_COUNT].response = "You win.";
  world->actions[ACTION_COUNT].once_mark = "N";
  world->messages[MESSAGE_ENDING] = "The end.";
  write_game(*world);
  for (const FinishCase c :
       {FinishCase{"quit", "q", "Quit [Y/N] >>", "y Enter", "Seef Iik Air."},
        FinishCase{"won", "win", "Press any key...", "x", "Press any key..."}}) {
    SCOPED_TRACE(c.name);
    Tmux tmux;
    tmux.start(runner_reporting_exit("GAME.QAV"), dir_.path, 80, 30);
    ASSERT_TRUE(tmux.wait_for_first_prompt()) << tmux.screen();
    tmux.type(c.command);
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.wait_for(c.question)) << tmux.screen();
    EXPECT_EQ(tmux.screen().find("EXIT="), std::string::npos);  // waits for the answer
    tmux.keys(c.answer);
    ASSERT_TRUE(tmux.wait_for("EXIT=0")) << tmux.screen();
    const std::string screen = tmux.screen();
    EXPECT_NE(screen.find(c.last_line), std::string::npos) << screen;
    const auto rows = lines_of(screen);
    ASSERT_GE(rows.size(), 27u);
    EXPECT_EQ(rows[25], "RESTORED") << screen;
    EXPECT_EQ(rows[26], "EXIT=0");
  }
}

// --plain at a terminal: the terminal echoes the typed line itself, so the
// prompt is shown before each wait and the finished row is not repeated.
TEST_F(TerminalFrontEnd, PlainPlayShowsEachPromptAndTheTypedLineOnce) {
  auto world = testing::blank_game();
  world->messages[5] = "Pardon?";
  write_game(*world);
  tmux_.start(runner("--plain GAME.QAV"), dir_.path);
  // The cursor stands after ">> ": the prompt was shown before any key came.
  ASSERT_TRUE(tmux_.wait_until([&] { return tmux_.cursor() == "3,6"; })) << tmux_.screen();
  tmux_.type("jump");
  tmux_.keys("Enter");
  ASSERT_TRUE(tmux_.wait_until([&] { return tmux_.cursor() == "3,10"; })) << tmux_.screen();
  const auto rows = lines_of(tmux_.screen());
  ASSERT_GE(rows.size(), 11u);
  EXPECT_EQ(rows[4], "Description 1.");
  EXPECT_EQ(rows[5].substr(0, 7), " Room 1");
  EXPECT_EQ(rows[6], ">> jump");
  EXPECT_EQ(rows[7], "");
  EXPECT_EQ(rows[8], "Pardon?");
  EXPECT_EQ(rows[9].substr(0, 7), " Room 1");
  EXPECT_EQ(rows[10], ">>");
}

// Ctrl-C at a --plain prompt: the line with the echoed ^C is ended, so the
// shell goes on at the start of a line of its own.
TEST_F(TerminalFrontEnd, PlainPlayEndsTheLineOnCtrlC) {
  write_game(*testing::blank_game());
  tmux_.start(runner_reporting_exit("--plain GAME.QAV"), dir_.path);
  ASSERT_TRUE(tmux_.wait_until([&] { return tmux_.cursor() == "3,6"; })) << tmux_.screen();
  tmux_.keys("C-c");
  ASSERT_TRUE(tmux_.wait_for("EXIT=255")) << tmux_.screen();
  const auto rows = lines_of(tmux_.screen());
  ASSERT_GE(rows.size(), 9u);
  EXPECT_EQ(rows[6], ">> ^C");
  EXPECT_EQ(rows[7], "RESTORED");
  EXPECT_EQ(rows[8], "EXIT=255");
}

struct ErrorCase {
  const char* name;
  const char* arguments;
  const char* typed;  // the file name typed at the prompt, if any
  const char* error_line;
  const char* words;
  int exit_code;
};

// The last screen stays with the error line where the run wrote it, and the
// error in words follows on the shell's own line once the terminal is back.
TEST_F(TerminalFrontEnd, ShowsARunTimeErrorAndSaysItInWordsOnceTheTerminalIsBack) {
  for (const ErrorCase c :
       {ErrorCase{"given", "MISSING.QAV", nullptr, "Runtime error 002 at 0002:0010.",
                  "MISSING.QAV: error: no such file", 2},
        ErrorCase{"typed", "", "nosuch", "Runtime error 002 at 0002:0010.",
                  "nosuch.QAV: error: no such file", 2},
        ErrorCase{"a folder", "demo", nullptr, "Runtime error 021 at 0002:0020.",
                  "demo: error: is a folder", 21}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directories(dir_.path / "demo");
    Tmux tmux;
    // Taller than the screen: the shell goes on right below its row 25.
    tmux.start(runner_reporting_exit(c.arguments), dir_.path, 80, 30);
    if (c.typed != nullptr) {
      ASSERT_TRUE(tmux.wait_for("Enter filename to run")) << tmux.screen();
      tmux.type(c.typed);
      tmux.keys("Enter");
    }
    const std::string exit_line = "EXIT=" + std::to_string(c.exit_code);
    ASSERT_TRUE(tmux.wait_for(exit_line)) << tmux.screen();
    const auto rows = lines_of(tmux.screen());
    ASSERT_GE(rows.size(), 28u);
    EXPECT_EQ(rows[0], c.error_line);
    EXPECT_EQ(rows[25], c.words);
    EXPECT_EQ(rows[26], "RESTORED");
    EXPECT_EQ(rows[27], exit_line);
  }
}

struct WhereCase {
  const char* name;
  const char* game;
  const char* ready;   // a shell test that holds once the runner is there; $pid is its id
  const char* before;  // tmux keys sent first, if any
  const char* signal;  // sent to the runner, or null to press Ctrl-C
  int exit_code;
};

// Wherever the run is (reading a game file that never ends, waiting for a
// named pipe's writer, writing to a paused terminal), a signal ends it at
// once and gives the terminal back.
TEST_F(TerminalFrontEnd, EndsAtOnceOnASignalWhereverTheRunIs) {
  write_game(*testing::blank_game());
  ::mkfifo((dir_.path / "PIPE.QAV").c_str(), 0600);
  constexpr const char* READING = "ls -l /proc/$pid/fd 2>/dev/null | grep -q -e zero -e PIPE";
  for (const WhereCase c :
       {WhereCase{"Ctrl-C, endless file", "/dev/zero", READING, nullptr, nullptr, 255},
        WhereCase{"SIGTERM, endless file", "/dev/zero", READING, nullptr, "TERM", 143},
        WhereCase{"SIGQUIT, endless file", "/dev/zero", READING, nullptr, "QUIT", 131},
        WhereCase{"Ctrl-C, pipe without writer", "PIPE.QAV", READING, nullptr, nullptr, 255},
        WhereCase{"SIGHUP, pipe without writer", "PIPE.QAV", READING, nullptr, "HUP", 129},
        WhereCase{"SIGTERM, output paused", "GAME.QAV", "true", "C-s", "TERM", 143},
        WhereCase{"SIGHUP, output paused", "GAME.QAV", "true", "C-s", "HUP", 129}}) {
    SCOPED_TRACE(c.name);
    Tmux tmux;
    std::filesystem::remove(dir_.path / "pid");
    tmux.start(runner_reporting_exit(c.game), dir_.path);
    ASSERT_TRUE(tmux.wait_until([&] { return !read_text(dir_.path / "pid").empty(); }));
    std::string pid = read_text(dir_.path / "pid");
    pid.pop_back();
    const std::string ready = "pid=" + pid + "; " + c.ready;
    ASSERT_TRUE(tmux.wait_until([&] { return std::system(ready.c_str()) == 0; }));
    if (c.before != nullptr) {
      ASSERT_TRUE(tmux.wait_for_first_prompt()) << tmux.screen();
      tmux.keys(c.before);
      tmux.type("look");  // its echo waits behind the pause
      tmux.keys("Enter");
    }
    if (c.signal == nullptr) {
      tmux.keys("C-c");
    } else {
      ASSERT_EQ(std::system(("kill -" + std::string(c.signal) + " " + pid).c_str()), 0);
    }
    const std::string exit_line = "EXIT=" + std::to_string(c.exit_code);
    ASSERT_TRUE(tmux.wait_for(exit_line)) << tmux.screen();
    EXPECT_NE(tmux.screen().find("RESTORED\n" + exit_line), std::string::npos) << tmux.screen();
  }
}

TEST_F(TerminalFrontEnd, ANoticeTooLargeForTheWindowIsShortenedNotOverwritten) {
  write_game(*testing::blank_game());
  tmux_.start(runner("GAME.QAV"), dir_.path, 10, 3);
  ASSERT_TRUE(tmux_.wait_for("80x25")) << tmux_.screen();
  EXPECT_TRUE(tmux_.wait_until([&] {
    const auto rows = lines_of(tmux_.screen());
    return rows.size() >= 2 && rows[0] == "80x25" && rows[1] == "10x3";
  })) << tmux_.screen();
  tmux_.run("resize-window -x 15 -y 3");
  EXPECT_TRUE(tmux_.wait_for("Need 80 x 25.")) << tmux_.screen();
  EXPECT_TRUE(tmux_.wait_for("This is 15 x 3.")) << tmux_.screen();
}

TEST_F(TerminalFrontEnd, EndsSoonWhenTheTerminalGoesAway) {
  write_game(*testing::blank_game());
  for (const char* game : {"GAME.QAV", "/dev/zero"}) {  // at a command, and while loading
    SCOPED_TRACE(game);
    Tmux tmux;
    const auto code = dir_.path / "code";
    std::filesystem::remove(code);
    // The shell outlives the terminal, to note the exit code; the runner
    // inherits its ignored SIGHUP and must notice the loss by itself.
    tmux.start("trap '' HUP; echo $$ >shell; " + runner(game) + "; echo $? >code", dir_.path);
    if (std::string_view(game) == "GAME.QAV") {
      ASSERT_TRUE(tmux.wait_for_first_prompt()) << tmux.screen();
    } else {
      // Until the front end has set the terminal's modes, a lost terminal
      // would only make it play headless, which reads /dev/zero until a signal.
      const std::string full_screen =
          "stty -F " + shell_quoted(tmux.value("#{pane_tty}")) + " -a | grep -q -- -icanon";
      ASSERT_TRUE(tmux.wait_until([&] { return std::system(full_screen.c_str()) == 0; }));
    }
    tmux.kill_server();
    EXPECT_TRUE(tmux.wait_until([&] { return !read_text(code).empty(); }));
    EXPECT_EQ(read_text(code), "100\n");
  }
}

TEST_F(TerminalFrontEnd, ComesBackWholeAfterCtrlZ) {
  write_game(*testing::blank_game());
  tmux_.start("exec bash --norc --noprofile -i", dir_.path);
  ASSERT_TRUE(tmux_.wait_until([&] {
    return tmux_.screen().find('$') != std::string::npos ||
           tmux_.screen().find('#') != std::string::npos;
  }));
  tmux_.type(runner("GAME.QAV"));
  tmux_.keys("Enter");
  ASSERT_TRUE(tmux_.wait_for_first_prompt()) << tmux_.screen();
  tmux_.type("abc");
  ASSERT_TRUE(tmux_.wait_for(">> abc"));
  tmux_.keys("C-z");
  ASSERT_TRUE(tmux_.wait_for("Stopped")) << tmux_.screen();
  tmux_.keys("C-l");  // the shell clears the screen: nothing of the game is left
  tmux_.type("fg");
  tmux_.keys("Enter");
  ASSERT_TRUE(tmux_.wait_for(">> abc")) << tmux_.screen();
  const auto rows = lines_of(tmux_.screen());
  EXPECT_EQ(rows[0].substr(0, 7), " Room 1");
  EXPECT_EQ(rows[2], "Message 1.");
  EXPECT_EQ(tmux_.cursor(), "6,6");
  tmux_.keys("Enter");
  EXPECT_TRUE(tmux_.wait_for("Message 5.")) << tmux_.screen();
}

// --- The escape-sequence guard -------------------------------------------------

// Texts that a terminal would obey if they reached it as they stand: clear
// the screen, move the cursor, set the title and the clipboard.
constexpr std::string_view HOSTILE =
    "\x1b[2J\x1b[H\x1b[10;10HX\x1b]0;PWNED\x07\x1b]2;PWNED\x1b\\\x1bkPWNED\x1b\\"
    "\x1b]52;c;UFdORUQ=\x07\x1b[?1049h\x1b"
    "c";

std::string bytes_from(int first, int last) {
  std::string bytes;
  for (int byte = first; byte <= last; ++byte) {
    if (byte != 13 && byte != 26) bytes += static_cast<char>(byte);
  }
  return bytes;
}

std::unique_ptr<World> hostile_game() {
  auto world = testing::blank_game();
  world->rooms[1].name = std::string(
      "\x1b]0;PWNED\x07\x1b[2J\x9b"
      "2J\x1b"
      "c");
  world->messages[1] = bytes_from(1, 127);
  world->rooms[1].description = bytes_from(128, 255) + std::string(HOSTILE);
  world->status_colour = 2;
  return world;
}

// The screen the runner holds when it first waits for a key.
struct FirstWait {
  Screen screen;
};

Key snapshot_and_stop(void* context, const Console& console) {
  static_cast<FirstWait*>(context)->screen = console.screen;
  throw Stop{0, {}};
}

TEST_F(TerminalFrontEnd, ShowsEveryByteAsItsGlyphAndObeysNone) {
  const auto world = hostile_game();
  const auto game = write_game(*world);
  auto expected = std::make_unique<FirstWait>();
  {
    auto sc = testing::scripted_console();
    sc->console.keyboard = Keyboard{snapshot_and_stop, expected.get()};
    auto played = std::make_unique<World>();
    run_game(sc->console, *played, game.string());
    ASSERT_EQ(played->rooms[1].description.view(), world->rooms[1].description.view());
  }
  const std::string expected_text = screen_text(expected->screen);
  ASSERT_NE(expected_text.find("\u2190]0;PWNED"), std::string::npos);  // ESC shows as ←

  tmux_.start(runner("GAME.QAV"), dir_.path);
  const std::string title = tmux_.value("#{pane_title}|#{window_name}");
  const std::string cursor =
      std::to_string(expected->screen.column - 1) + "," + std::to_string(expected->screen.row - 1);
  ASSERT_TRUE(tmux_.wait_until([&] { return tmux_.cursor() == cursor; })) << tmux_.screen();
  EXPECT_EQ(lines_of(tmux_.screen()), lines_of(expected_text));
  EXPECT_EQ(tmux_.value("#{pane_title}|#{window_name}"), title);
  EXPECT_EQ(tmux_.value("#{alternate_on},#{pane_width}x#{pane_height}"), "0,80x25");
  EXPECT_EQ(tmux_.run("list-buffers"), "");
}

// --- Bytes sent ------------------------------------------------------------------

// The runner on a terminal of its own, to count what it writes.
class Pty {
 public:
  Pty(const std::filesystem::path& folder, const std::string& game,
      const char* terminal_type = "xterm-256color") {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (::chdir(folder.c_str()) != 0) ::_exit(127);
      ::setenv("TERM", terminal_type, 1);
      ::unsetenv("NO_COLOR");
      ::execl(TAMBLEWICK_BINARY, TAMBLEWICK_BINARY, game.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~Pty() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool started() const { return pid_ > 0; }
  void send(std::string_view keys) const {
    [[maybe_unused]] const auto ignored = ::write(master_, keys.data(), keys.size());
  }
  // What the runner writes until it has been quiet for a while.
  std::string output() const {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    pollfd source{master_, POLLIN, 0};
    while (std::chrono::steady_clock::now() < deadline && ::poll(&source, 1, 300) > 0) {
      char buffer[4096];
      const ssize_t got = ::read(master_, buffer, sizeof buffer);
      if (got <= 0) break;
      out.append(buffer, static_cast<std::size_t>(got));
    }
    return out;
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
};

TEST(TerminalOutput, SendsOnlyWhatChanged) {
  TempDir dir;
  dir.write("GAME.QAV", game_file_text(*testing::blank_game()));
  Pty pty(dir.path, "GAME.QAV");
  ASSERT_TRUE(pty.started());
  const std::string first = pty.output();
  ASSERT_NE(first.find("Description 1."), std::string::npos);
  for (char key : std::string("wave")) {
    pty.send(std::string(1, key));
    EXPECT_LE(pty.output().size(), 32u) << key;  // the character and its colours
  }
  pty.send("\r");
  const std::string turn = pty.output();
  EXPECT_NE(turn.find("Message 5."), std::string::npos);
  // Two rows and the move count changed; the screen holds 2000 cells.
  EXPECT_LT(turn.size(), 160u) << turn;
}

TEST(TerminalOutput, PlaysLineByLineOnATerminalItCannotDrive) {
  TempDir dir;
  dir.write("GAME.QAV", game_file_text(*testing::blank_game()));
  for (const char* terminal_type : {"dumb", "no-such-terminal"}) {
    SCOPED_TRACE(terminal_type);
    Pty pty(dir.path, "GAME.QAV", terminal_type);
    ASSERT_TRUE(pty.started());
    const std::string out = pty.output();
    EXPECT_NE(out.find("cannot drive this terminal; playing line by line"), std::string::npos);
    EXPECT_NE(out.find("\r\nDescription 1.\r\n"), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace tamblewick
