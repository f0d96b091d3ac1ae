#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "driver/driver.hpp"
#include "gamefile/loader.hpp"
#include "headless/headless.hpp"
#include "terminal/terminal.hpp"
#include "tools/checker.hpp"

namespace {

using namespace tamblewick;

constexpr const char* USAGE =
    "tamblewick [--screen | --plain] [--transcript FILE] [GAME] | --check GAME";

struct Options {
  bool check = false;
  bool screen = false;
  bool plain = false;
  std::string transcript;
  std::string game;
};

// Plays from standard input. The stream of finished rows goes to standard
// output, or, with --screen, the final screen does when the run ends.
int play_headless(const Options& options, std::FILE* transcript) {
  auto world = std::make_unique<World>();
  auto console = std::make_unique<Console>();
  ByteKeys keys;
  keys.fd = STDIN_FILENO;
  stop_on_interrupt();
  console->keyboard = byte_keyboard(keys);
  LineOutput output{options.screen ? nullptr : stdout, transcript};
  output.terminal_echoes = ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
  keys.before_wait = [](void* context, const Console& waiting) {
    show_unfinished_row(*static_cast<LineOutput*>(context), waiting);
  };
  keys.before_wait_context = &output;
  console->rows = line_sink(output);

  Stop stop = run_game(*console, *world, options.game);
  try {
    flush_stream(*console);
  } catch (const Stop&) {
    // The stream broke while its last row was sent; the run's own stop counts.
  }
  if (options.screen) std::fputs(screen_text(console->screen).c_str(), stdout);
  std::fflush(stdout);
  if (!stop.error_line.empty())
    std::fprintf(stderr, "%.*s\n", static_cast<int>(stop.error_line.size()),
                 stop.error_line.begin());
  return stop.exit_code;
}

// Gives the terminal back however the run ends, an unexpected exception
// included.
struct TerminalGuard {
  Terminal& terminal;
  ~TerminalGuard() { close_terminal(terminal); }
};

// Plays full screen on the terminal of standard input and output. Returns
// -1, having changed nothing, when ncurses cannot drive the terminal.
int play_in_terminal(const std::string& game, std::FILE* transcript) {
  auto terminal = std::make_unique<Terminal>();
  if (!open_terminal(*terminal)) return -1;
  TerminalGuard guard{*terminal};
  auto world = std::make_unique<World>();
  auto console = std::make_unique<Console>();
  console->keyboard = terminal_keyboard(*terminal);
  LineOutput output{nullptr, transcript};
  console->rows = line_sink(output);

  const Stop stop = run_game(*console, *world, game);
  try {
    flush_stream(*console);
  } catch (const Stop&) {
    // The transcript broke while its last row was sent; the run's own stop counts.
  }
  show_final_screen(*terminal, console->screen);
  close_terminal(*terminal);
  // The error line is on the screen; it is repeated only where the screen is not.
  if (!stop.error_line.empty() && ::isatty(STDERR_FILENO) == 0)
    std::fprintf(stderr, "%.*s\n", static_cast<int>(stop.error_line.size()),
                 stop.error_line.begin());
  return stop.exit_code;
}

// Loads the game as the runner would and reports what an author should
// know about it. Exit code 1 when it holds errors, the run-time error's
// number when it cannot be loaded.
int check_game_file(const std::string& path) {
  auto world = std::make_unique<World>();
  try {
    load_game(path, *world);
  } catch (const RunTimeError& error) {
    const Text<80> line = error.line();
    std::fprintf(stderr, "%s: %.*s\n", path.c_str(), static_cast<int>(line.size()), line.begin());
    return error.number;
  }
  int errors = 0;
  int warnings = 0;
  for (const Finding& finding : check_game(*world, measure_file(path))) {
    const bool error = finding.severity == Severity::error;
    (error ? errors : warnings) += 1;
    std::printf("%s: %s: %s: %s\n", path.c_str(), error ? "error" : "warning",
                finding.where.c_str(), finding.what.c_str());
  }
  std::printf("%s: %d error%s, %d warning%s\n", path.c_str(), errors, errors == 1 ? "" : "s",
              warnings, warnings == 1 ? "" : "s");
  return errors > 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app{"Tamblewick Runner: plays .QAV text adventures on an 80 x 25 screen.", "tamblewick"};
  app.set_version_flag("--version", std::string("tamblewick ") + TAMBLEWICK_VERSION);
  auto* screen = app.add_flag("--screen", options.screen,
                              "play headless and print the final screen when the run ends");
  auto* plain =
      app.add_flag("--plain", options.plain,
                   "play headless, printing the rows as they are finished, even on a terminal");
  screen->excludes(plain);
  auto* transcript_option =
      app.add_option("--transcript", options.transcript, "write the rows played to FILE")
          ->type_name("FILE");
  auto* game =
      app.add_option("GAME", options.game, "the game file, loaded as given (no .QAV appended)");
  app.add_flag("--check", options.check,
               "check GAME for what an author should know and exit, without playing")
      ->excludes(screen, plain, transcript_option)
      ->needs(game);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "tamblewick: %s; usage: %s\n", e.what(), USAGE);
    return 2;
  }

  if (options.check) return check_game_file(options.game);

  std::FILE* transcript = nullptr;
  if (!options.transcript.empty()) {
    transcript = std::fopen(options.transcript.c_str(), "w");
    if (transcript == nullptr) {
      std::fprintf(stderr, "tamblewick: cannot write %s: %s\n", options.transcript.c_str(),
                   std::strerror(errno));
      return 2;
    }
  }
  const bool full_screen = !options.screen && !options.plain && ::isatty(STDIN_FILENO) == 1 &&
                           ::isatty(STDOUT_FILENO) == 1;
  int exit_code = full_screen ? play_in_terminal(options.game, transcript) : -1;
  if (exit_code < 0) {
    if (full_screen)
      std::fputs("tamblewick: cannot drive this terminal; playing line by line\n", stderr);
    exit_code = play_headless(options, transcript);
  }
  if (transcript != nullptr) std::fclose(transcript);
  return exit_code;
}
