#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/commands.hpp"
#include "app/installed_games.hpp"
#include "app/key_record.hpp"
#include "driver/driver.hpp"
#include "gamefile/text_file.hpp"
#include "headless/headless.hpp"
#include "terminal/terminal.hpp"

namespace tamblewick {

namespace {

// Plays from standard input. The stream of finished rows goes to standard
// output, or, with --screen, the final screen does when the run ends.
int play_headless(const PlayOptions& options, std::FILE* transcript, KeyRecord& record) {
  auto world = std::make_unique<World>();
  auto console = std::make_unique<Console>();
  ByteKeys keys;
  keys.fd = STDIN_FILENO;
  stop_on_interrupt();
  console->keyboard = recording_keyboard(record, byte_keyboard(keys));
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
int play_in_terminal(const std::string& game, std::FILE* transcript, KeyRecord& record) {
  auto terminal = std::make_unique<Terminal>();
  if (!open_terminal(*terminal)) return -1;
  TerminalGuard guard{*terminal};
  auto world = std::make_unique<World>();
  auto console = std::make_unique<Console>();
  console->keyboard = recording_keyboard(record, terminal_keyboard(*terminal));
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

}  // namespace

void add_play_options(CLI::App& app, PlayOptions& options) {
  auto* screen = app.add_flag("--screen", options.screen,
                              "play headless and print the final screen when the run ends");
  auto* plain =
      app.add_flag("--plain", options.plain,
                   "play headless, printing the rows as they are finished, even on a terminal");
  screen->excludes(plain);
  auto* transcript =
      app.add_option("--transcript", options.transcript, "write the rows played to FILE")
          ->type_name("FILE");
  auto* game =
      app.add_option("GAME", options.game, "the game file, loaded as given (no .QAV appended)");
  auto* record = app.add_option("--record", options.record,
                                "append every key the game reads to FILE, as it is read")
                     ->type_name("FILE");
  auto* replay = app.add_option("--replay", options.replay,
                                "play the keys in FILE first, unseen, then go on from the keyboard")
                     ->type_name("FILE");
  app.add_flag("--check", options.check,
               "check GAME for what an author should know and exit, without playing")
      ->excludes(screen, plain, transcript, record, replay)
      ->needs(game);
}

int play(const PlayOptions& options) {
  if (options.check) return check_game_file(options.game);
  set_installed_games_folder(installed_games_folder());
  auto record = std::make_unique<KeyRecord>();
  record->replay_path = options.replay;
  record->record_path = options.record;
  if (!start_key_record(*record, options.game)) return 2;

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
  int exit_code = full_screen ? play_in_terminal(options.game, transcript, *record) : -1;
  if (exit_code < 0) {
    if (full_screen)
      std::fputs("tamblewick: cannot drive this terminal; playing line by line\n", stderr);
    exit_code = play_headless(options, transcript, *record);
  }
  finish_key_record(*record);
  if (transcript != nullptr) std::fclose(transcript);
  return exit_code;
}

}  // namespace tamblewick
