// Play: the run in either front end, its transcript, record and replay, and its end.
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "app/commands.hpp"
#include "app/installed_games.hpp"
#include "app/key_record.hpp"
#include "console/stop_request.hpp"
#include "driver/driver.hpp"
#include "gamefile/files.hpp"
#include "gamefile/report.hpp"
#include "gamefile/text_file.hpp"
#include "headless/headless.hpp"
#include "terminal/terminal.hpp"

namespace tamblewick {

namespace {

// The files a run writes to besides standard output, and the game it plays.
struct Outputs {
  std::FILE* transcript = nullptr;
  std::string transcript_name;
  // While the game's name is still to be typed, the transcript's rows wait
  // in memory here: the name might be the transcript's own.
  std::FILE* held_transcript = nullptr;
  char* held_rows = nullptr;
  std::size_t held_size = 0;
  LineOutput* line = nullptr;  // the run's row sink, once it has one
  KeyRecord* record = nullptr;
  // A game that a replay plays twice is read once: a pipe's bytes are kept here.
  MemoryFile game_copy;
  std::string game_name;  // as given
  std::string game;       // what the runs load: the name given, or the copy
};

// The held rows written to the transcript, and the transcript written
// straight to from then on; dropped, with the transcript, when the game
// typed was refused for being the transcript itself.
void release_held_transcript(Outputs& outputs) {
  if (outputs.held_transcript == nullptr) return;
  std::fclose(outputs.held_transcript);
  outputs.held_transcript = nullptr;
  std::FILE*& transcript = outputs.transcript;
  if (transcript != nullptr && run_output_refused(::fileno(transcript))) {
    std::fclose(transcript);
    transcript = nullptr;
  }
  if (transcript != nullptr && outputs.held_size > 0 &&
      (std::fwrite(outputs.held_rows, 1, outputs.held_size, transcript) != outputs.held_size ||
       std::fflush(transcript) != 0) &&
      outputs.line != nullptr && outputs.line->transcript_error == 0) {
    outputs.line->transcript_error = errno != 0 ? errno : EIO;
  }
  std::free(outputs.held_rows);
  outputs.held_rows = nullptr;
  if (outputs.line != nullptr) outputs.line->transcript = transcript;
}

// Told after the introduction and every turn: the game is known by then.
void release_held_outputs(void* context, const Console&, const World&) {
  Outputs& outputs = *static_cast<Outputs*>(context);
  release_held_transcript(outputs);
  release_key_record_or_stop(*outputs.record);
}

TurnObserver releasing_held_outputs(Outputs& outputs) {
  return TurnObserver{release_held_outputs, &outputs};
}

// The transcript's stream for the row sink: the held one while the game is unknown.
std::FILE* transcript_stream(const Outputs& outputs) {
  return outputs.held_transcript != nullptr ? outputs.held_transcript : outputs.transcript;
}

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
  error.reason = cannot("write", error.system_error);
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
  release_held_transcript(outputs);
  finish_outputs(stop, output, outputs);
  if (!stop.error_line.empty() && !ending.error_line_on_screen)
    std::fprintf(stderr, "%.*s\n", static_cast<int>(stop.error_line.size()),
                 stop.error_line.begin());
  if (!outputs.game_copy.path.empty() && stop.error.file.view() == outputs.game_copy.path)
    stop.error.file = outputs.game_name;
  if (stop.error.number != 0) write_line(stderr, run_time_error_message(stop.error));
  std::fflush(stderr);
  return stop.exit_code;
}

// The run's row sink lives in the play function that made it: the outputs
// forget it as that function returns, however it returns.
struct LineInUse {
  Outputs& outputs;
  ~LineInUse() { outputs.line = nullptr; }
};

// Plays from standard input. The stream of finished rows goes to standard
// output, or, with --screen, the final screen does when the run ends.
int play_headless(const PlayOptions& options, Outputs& outputs, KeyRecord& record) {
  auto world = std::make_unique<World>();
  auto console = std::make_unique<Console>();
  ByteKeys keys;
  keys.fd = STDIN_FILENO;
  stop_on_signals();
  console->keyboard = recording_keyboard(record, byte_keyboard(keys));
  LineOutput output{options.screen ? nullptr : stdout, transcript_stream(outputs)};
  outputs.line = &output;
  const LineInUse line_in_use{outputs};
  output.terminal_echoes = ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
  keys.before_wait = [](void* context, const Console& waiting) {
    show_unfinished_row(*static_cast<LineOutput*>(context), waiting);
  };
  keys.wait_ended = [](void* context) { end_shown_row(*static_cast<LineOutput*>(context)); };
  keys.wait_context = &output;
  console->rows = line_sink(output);

  const Stop stop = run_game(*console, *world, outputs.game, releasing_held_outputs(outputs));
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
int play_in_terminal(Outputs& outputs, KeyRecord& record) {
  auto terminal = std::make_unique<Terminal>();
  if (!open_terminal(*terminal)) return -1;
  TerminalGuard guard{*terminal};
  auto world = std::make_unique<World>();
  auto console = std::make_unique<Console>();
  console->keyboard = recording_keyboard(record, terminal_keyboard(*terminal));
  LineOutput output{nullptr, transcript_stream(outputs)};
  outputs.line = &output;
  const LineInUse line_in_use{outputs};
  console->rows = line_sink(output);

  const Stop stop = run_game(*console, *world, outputs.game, releasing_held_outputs(outputs));
  // The error line is on the screen; it is repeated only where the screen is not.
  const Ending ending{[&terminal](const Console& last) {
                        show_final_screen(*terminal, last.screen);
                        close_terminal(*terminal);
                      },
                      ::isatty(STDERR_FILENO) == 1};
  return end_run(*console, stop, output, outputs, ending);
}

bool refuse(const std::string& path, const std::string& what) {
  report_error(path, what);
  return false;
}

// Opens the transcript to be appended to. Returns false, with a message,
// when it cannot be opened or is another file of the run.
bool open_transcript(const PlayOptions& options, Outputs& outputs) {
  const std::string& path = options.transcript;
  if (path.empty()) return true;
  if (const RunInput* input = run_input_at(path))
    return refuse(path, "the transcript cannot be " + input->what);
  outputs.transcript = std::fopen(path.c_str(), "ae");
  if (outputs.transcript == nullptr) return refuse(path, cannot("write the transcript", errno));
  // Now that it exists, the record can be told from it by its inode.
  if (same_file(options.record, ::fileno(outputs.transcript)))
    return refuse(path, "the transcript cannot be the record");
  outputs.transcript_name = path;
  add_run_output(::fileno(outputs.transcript));
  if (options.game.empty()) {
    outputs.held_transcript = ::open_memstream(&outputs.held_rows, &outputs.held_size);
    if (outputs.held_transcript == nullptr)
      return refuse(path, cannot("hold the transcript", errno));
  }
  return true;
}

// A game that the replay's unseen run and the real run both read is read
// once, when a second reading could differ: a pipe, a device.
bool read_game_once(const PlayOptions& options, Outputs& outputs) {
  outputs.game_name = options.game;
  outputs.game = options.game;
  struct stat status {};
  if (options.replay.empty() || options.game.empty() ||
      ::stat(options.game.c_str(), &status) != 0 || S_ISREG(status.st_mode) ||
      S_ISDIR(status.st_mode))
    return true;
  const WholeFile game = read_whole_file(options.game, GAME_FILE_LIMIT);
  check_for_stop();  // a Ctrl-C while the pipe was awaited
  if (game.error != 0) return refuse(options.game, cannot("read", game.error));
  if (const int error = open_memory_file(outputs.game_copy, game.bytes); error != 0)
    return refuse(options.game, cannot("read", error));
  outputs.game = outputs.game_copy.path;
  return true;
}

int play_with_files(const PlayOptions& options, Outputs& outputs, KeyRecord& record) {
  add_run_input(options.game, "the game file");
  add_run_input(options.replay, "the file of keys to replay");
  if (!read_game_once(options, outputs) || !open_transcript(options, outputs)) return EXIT_USAGE;
  outputs.record = &record;
  record.replay_path = options.replay;
  record.record_path = options.record;
  record.held = options.game.empty();
  if (!start_key_record(record, outputs.game)) return EXIT_USAGE;
  if (record.stopped != 0) return record.stopped;
  const bool full_screen = !options.screen && !options.plain && ::isatty(STDIN_FILENO) == 1 &&
                           ::isatty(STDOUT_FILENO) == 1;
  int exit_code = full_screen ? play_in_terminal(outputs, record) : -1;
  if (exit_code < 0) {
    if (full_screen) report_note({}, "cannot drive this terminal; playing line by line");
    exit_code = play_headless(options, outputs, record);
  }
  return exit_code;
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
  // From here on, as during play: a Ctrl-C during the replay's unseen run too.
  stop_on_signals();
  Outputs outputs;
  auto record = std::make_unique<KeyRecord>();
  int exit_code = 0;
  try {
    exit_code = play_with_files(options, outputs, *record);
  } catch (const Stop& stop) {
    exit_code = stop.exit_code;  // stopped before the run began
  }
  finish_key_record(*record);
  return exit_code;
}

}  // namespace tamblewick
