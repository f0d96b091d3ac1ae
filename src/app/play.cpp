#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "app/commands.hpp"
#include "app/installed_games.hpp"
#include "app/key_record.hpp"
#include "driver/driver.hpp"
#include "gamefile/files.hpp"
#include "gamefile/text_file.hpp"
#include "headless/headless.hpp"
#include "terminal/terminal.hpp"

namespace tamblewick {

namespace {

constexpr int EXIT_USAGE = 2;

// The files a run writes to: standard output and the transcript.
struct Outputs {
  std::FILE* transcript = nullptr;
  std::string transcript_name;
};

bool stopped_by_signal(const Stop& stop) {
  return stop.exit_code > 128 && stop.error.number == 0;
}

// Writes out what is buffered without waiting: after a signal, standard
// output may be a pipe that nobody reads or a terminal that is paused.
void flush_without_waiting(std::FILE* stream) {
  const int fd = ::fileno(stream);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  std::fflush(stream);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags);
  __fpurge(stream);  // what could not go now is dropped, so the exit does not wait for it
  std::clearerr(stream);
}

RunTimeError output_error(std::string_view name, int system_error) {
  RunTimeError error{ERROR_OUTPUT, SITE_OUTPUT};
  error.file = name;
  error.system_error = system_error != 0 ? system_error : EIO;
  return error;
}

// Flushes and closes what the run wrote. A write that failed on the way (a
// full disk, a closed pipe) turns the run's end into run-time error 101,
// naming the output, unless the run already ended with an error of its own
// or by a signal.
void finish_outputs(Stop& stop, const LineOutput& output, Outputs& outputs) {
  int stream_error = output.stream_error;
  if (stopped_by_signal(stop)) {
    flush_without_waiting(stdout);
  } else if (std::fflush(stdout) != 0 && stream_error == 0) {
    stream_error = errno;
  }
  int transcript_error = output.transcript_error;
  if (outputs.transcript != nullptr) {
    const bool closed =
        std::fflush(outputs.transcript) == 0 && std::fclose(outputs.transcript) == 0;
    if (!closed && transcript_error == 0) transcript_error = errno;
    outputs.transcript = nullptr;
  }
  const bool run_had_its_error = stop.error.number != 0 && stop.error.number != ERROR_OUTPUT;
  if (run_had_its_error || stopped_by_signal(stop)) return;
  RunTimeError failed{};
  if (stream_error != 0)
    failed = output_error("standard output", stream_error);
  else if (transcript_error != 0)
    failed = output_error(outputs.transcript_name, transcript_error);
  else
    return;
  stop.exit_code = ERROR_OUTPUT;
  stop.error = failed;
  if (stop.error_line.empty()) stop.error_line = failed.line();
}

// The end of every run, in either front end: the last row to the stream,
// the last screen shown, the outputs closed and checked, and the run-time
// error said in words on standard error, where the terminal is the shell's
// again.
struct Ending {
  std::function<void(const Console&)> show_last_screen;
  bool error_line_on_screen = false;  // the player sees it there
};

int end_run(Console& console, Stop stop, const LineOutput& output, Outputs& outputs,
            const Ending& ending) {
  try {
    flush_stream(console);
  } catch (const Stop&) {
    // An output broke while the last row was sent; finish_outputs names it.
  }
  ending.show_last_screen(console);
  finish_outputs(stop, output, outputs);
  if (!stop.error_line.empty() && !ending.error_line_on_screen)
    std::fprintf(stderr, "%.*s\n", static_cast<int>(stop.error_line.size()),
                 stop.error_line.begin());
  if (stop.error.number != 0)
    std::fprintf(stderr, "tamblewick: %s\n", describe(stop.error).c_str());
  std::fflush(stderr);
  return stop.exit_code;
}

// Plays from standard input. The stream of finished rows goes to standard
// output, or, with --screen, the final screen does when the run ends.
int play_headless(const PlayOptions& options, Outputs& outputs, KeyRecord& record) {
  auto world = std::make_unique<World>();
  auto console = std::make_unique<Console>();
  ByteKeys keys;
  keys.fd = STDIN_FILENO;
  stop_on_signals();
  console->keyboard = recording_keyboard(record, byte_keyboard(keys));
  LineOutput output{options.screen ? nullptr : stdout, outputs.transcript};
  output.terminal_echoes = ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
  keys.before_wait = [](void* context, const Console& waiting) {
    show_unfinished_row(*static_cast<LineOutput*>(context), waiting);
  };
  keys.wait_ended = [](void* context) { end_shown_row(*static_cast<LineOutput*>(context)); };
  keys.wait_context = &output;
  console->rows = line_sink(output);

  const Stop stop = run_game(*console, *world, options.game);
  const Ending ending{[&options](const Console& last) {
                        if (options.screen) std::fputs(screen_text(last.screen).c_str(), stdout);
                      },
                      false};
  return end_run(*console, stop, output, outputs, ending);
}

// Gives the terminal back however the run ends, an unexpected exception
// included.
struct TerminalGuard {
  Terminal& terminal;
  ~TerminalGuard() { close_terminal(terminal); }
};

// Plays full screen on the terminal of standard input and output. Returns
// -1, having changed nothing, when ncurses cannot drive the terminal.
int play_in_terminal(const std::string& game, Outputs& outputs, KeyRecord& record) {
  auto terminal = std::make_unique<Terminal>();
  if (!open_terminal(*terminal)) return -1;
  TerminalGuard guard{*terminal};
  auto world = std::make_unique<World>();
  auto console = std::make_unique<Console>();
  console->keyboard = recording_keyboard(record, terminal_keyboard(*terminal));
  LineOutput output{nullptr, outputs.transcript};
  console->rows = line_sink(output);

  const Stop stop = run_game(*console, *world, game);
  // The error line is on the screen; it is repeated only where the screen is not.
  const Ending ending{[&terminal](const Console& last) {
                        show_final_screen(*terminal, last.screen);
                        close_terminal(*terminal);
                      },
                      ::isatty(STDERR_FILENO) == 1};
  return end_run(*console, stop, output, outputs, ending);
}

// Opens the transcript to be appended to. Returns false, with a message,
// when it cannot be opened or is the game itself.
bool open_transcript(const PlayOptions& options, Outputs& outputs) {
  if (options.transcript.empty()) return true;
  if (!options.game.empty() && same_file(options.transcript, options.game)) {
    std::fprintf(stderr, "tamblewick: %s: the transcript cannot be the game file\n",
                 options.transcript.c_str());
    return false;
  }
  outputs.transcript = std::fopen(options.transcript.c_str(), "ae");
  if (outputs.transcript == nullptr) {
    std::fprintf(stderr, "tamblewick: %s: cannot open the transcript: %s\n",
                 options.transcript.c_str(), system_error_words(errno).c_str());
    return false;
  }
  outputs.transcript_name = options.transcript;
  return true;
}

}  // namespace

void add_play_options(CLI::App& app, PlayOptions& options) {
  auto* screen = app.add_flag("--screen", options.screen,
                              "play headless and print the final screen when the run ends");
  auto* plain =
      app.add_flag("--plain", options.plain,
                   "play headless, printing the rows as they are finished, even on a terminal");
  screen->excludes(plain);
  auto* transcript = app.add_option("--transcript", options.transcript,
                                    "append the rows played to FILE (never the game file itself)")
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
  Outputs outputs;
  if (!open_transcript(options, outputs)) return EXIT_USAGE;
  auto record = std::make_unique<KeyRecord>();
  record->replay_path = options.replay;
  record->record_path = options.record;
  if (!start_key_record(*record, options.game)) return EXIT_USAGE;
  const bool full_screen = !options.screen && !options.plain && ::isatty(STDIN_FILENO) == 1 &&
                           ::isatty(STDOUT_FILENO) == 1;
  int exit_code = full_screen ? play_in_terminal(options.game, outputs, *record) : -1;
  if (exit_code < 0) {
    if (full_screen)
      std::fputs("tamblewick: cannot drive this terminal; playing line by line\n", stderr);
    exit_code = play_headless(options, outputs, *record);
  }
  finish_key_record(*record);
  return exit_code;
}

}  // namespace tamblewick
