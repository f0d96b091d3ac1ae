// `tamblewick misses`: the commands players typed that the game did not understand.
#include <cstdio>
#include <memory>

#include "app/commands.hpp"
#include "gamefile/files.hpp"
#include "gamefile/report.hpp"
#include "testing/player_runs.hpp"

namespace tamblewick {

namespace {

// Gathers the commands typed in players' key files and transcripts and prints those the game did
// not understand, with counts. list_misses loads the game once, has read_commands append each
// file's commands to one shared list, and derives the misses from the whole list. A transcript's
// commands are taken from its text, while a key file is played against the game to find them. A
// file that cannot be used is reported and passed over, and shows in the exit code.
constexpr int EXIT_FILE_PROBLEM = 2;
// A save or a transcript of a long evening is well under this.
constexpr std::size_t PLAYER_FILE_LIMIT = 8 << 20;

struct MissesOptions {
  std::string game;
  std::vector<std::string> files;
};

// The prompt mark counts only at the start of the text or right after a line break, not in the
// middle of a row. Text without it, an empty file included, is taken for a key file.
bool is_transcript(std::string_view text) {
  return text.starts_with(">> ") || text.find("\n>> ") != std::string_view::npos;
}

// The commands of one player's file, or a problem said and nothing.
bool read_commands(const World& game, const MissesOptions& options, const std::string& path,
                   std::vector<TypedCommand>& commands) {
  const WholeFile file = read_whole_file(path, PLAYER_FILE_LIMIT);
  if (file.error != 0) {
    report_error(path, file.error == EFBIG ? "larger than 8 MiB: no key file or transcript is"
                                           : cannot("read", file.error));
    return false;
  }
  // Refused before the kind of file is decided, since binary data without a prompt mark would
  // otherwise be played as keys.
  if (file.bytes.find('\0') != std::string::npos) {
    report_error(path, "holds NUL bytes: it is no key file and no transcript");
    return false;
  }
  std::vector<TypedCommand> read;
  if (is_transcript(file.bytes)) {
    read = commands_of_transcript(file.bytes);
  } else {
    std::vector<std::string> keys = key_file_lines(file.bytes);
    // The game is already loaded here, so its name, if typed at the prompt, must not be played as
    // a command.
    drop_typed_game_name(keys, options.game);
    read = commands_of_run(game, play_thread(game, keys));
  }
  commands.insert(commands.end(), read.begin(), read.end());
  return true;
}

int list_misses(const MissesOptions& options) {
  auto game = std::make_unique<World>();
  if (const int error = load_for_tool(options.game, *game); error != 0) return error;
  std::vector<TypedCommand> commands;
  bool all_read = true;
  // The call stands left of && so that it runs for every path; the other way round, one bad file
  // would keep the later ones from being read.
  for (const std::string& path : options.files)
    all_read = read_commands(*game, options, path, commands) && all_read;
  const std::vector<Miss> misses = misses_of(*game, commands);
  int missed = 0;
  // Repeats count: one miss typed three times and another typed once give 4 not understood, 2
  // different.
  for (const Miss& miss : misses) missed += miss.count;
  write_line(stdout, shown_name(options.game) + ": " + std::to_string(commands.size()) +
                         " commands typed, " + std::to_string(missed) + " not understood or " +
                         "nothing special (" + std::to_string(misses.size()) + " different)");
  const std::string text = misses_text(misses);
  // Hands write_line each row without its line break. For "a\nbc\n" the rows start at 0 and 2, and
  // start then reaches 5, the size. The last row needs its line break too, as stepping past it
  // ends the loop.
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    write_line(stdout, std::string_view(text).substr(start, end - start));
    start = end + 1;
  }
  // A failed standard output takes precedence over an unreadable player file.
  if (!finish_standard_output()) return EXIT_CANNOT_WRITE;
  return all_read ? 0 : EXIT_FILE_PROBLEM;
}

}  // namespace

void add_misses_command(CLI::App& app, int& exit_code) {
  auto* command = app.add_subcommand(
      "misses", "list the commands players typed that the game did not understand");
  auto options = std::make_shared<MissesOptions>();
  command->add_option("GAME", options->game, "the game file or its source (.toml)")->required();
  command
      ->add_option("FILES", options->files,
                   "key files (--record, the page's Download save) and transcripts "
                   "(--transcript, the page's Save transcript)")
      ->required();
  command->footer(
      "Each command that got the game's not-understood message, or its answer that there is "
      "nothing special or nothing to take, is listed once with how often it was typed, the "
      "rooms it was typed in and the action whose phrase shares the most words with it. "
      "Exit code: 0 when listed, 2 when a file cannot be read or is no key file or transcript, "
      "1 when the game's source has errors, the run-time error's number when the game cannot "
      "be loaded.");
  command->callback([options, &exit_code] { exit_code = list_misses(*options); });
}

}  // namespace tamblewick
