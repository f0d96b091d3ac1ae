// `tamblewick test --add`: a player's key file turned into a new test thread.
#include "app/test_add.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "app/commands.hpp"
#include "gamefile/files.hpp"
#include "gamefile/report.hpp"
#include "testing/player_runs.hpp"
#include "testing/test_threads.hpp"

namespace tamblewick {

namespace {

// Works in memory until its last step: the test file's text is read or begun, the game is loaded
// once, and each key file is played and its thread put into the text, which is parsed again before
// the next key file. The disk is written once, after the last key file, so a problem with one of
// them leaves the test file as it was. The text and its parse must match at each step, because the
// next thread is named and placed from them.
constexpr int EXIT_FILE_PROBLEM = 2;
// The message for a larger file in thread_of_key_file says 1 MiB in words, so the two change
// together.
constexpr std::size_t KEY_FILE_LIMIT = 1 << 20;

namespace fs = std::filesystem;

// The test file's text, or a new one's first lines when it does not exist.
bool tests_text(const std::string& tests_path, const std::string& game_arg, std::string& text,
                bool& created) {
  std::error_code error;
  // The error_code form keeps a lookup that fails from throwing.
  created = !fs::exists(tests_path, error);
  if (created) {
    if (game_arg.empty()) {
      report_error(tests_path,
                   "does not exist: give the game first to begin it (tamblewick test "
                   "GAME FILE.tests --add FILE.keys)");
      return false;
    }
    const fs::path folder = fs::absolute(tests_path).parent_path();
    // The game is written relative to the test file's own folder, because game_path_of joins it to
    // that folder again: for /g/t/a.tests and /g/cave.dat the line is "game ../cave.dat".
    text = "# Threads of players' key files: tamblewick test " +
           fs::path(tests_path).filename().string() + "\ngame " +
           fs::absolute(game_arg).lexically_relative(folder).string() + "\n";
    return true;
  }
  const WholeFile file = read_whole_file(tests_path, TEST_FILE_LIMIT);
  if (file.error != 0) {
    report_error(tests_path, file.error == EFBIG ? "larger than 8 MiB: no test file is"
                                                 : cannot("read", file.error));
    return false;
  }
  text = file.bytes;
  return true;
}

std::string game_path_of(const TestFile& file, const std::string& game_arg) {
  // The command line's game wins over the file's own line. With neither, the empty game_arg goes
  // back, which the caller takes as no game named.
  if (!game_arg.empty() || !file.game) return game_arg;
  // Normalised so that t/../cave.dat becomes cave.dat; an absolute path on the game line replaces
  // the folder.
  return (fs::path(file.path).parent_path() / file.lines[*file.game].value)
      .lexically_normal()
      .string();
}

// The game is never an output, by any name: said, and true, when it is.
bool is_the_game(const std::string& tests_path, const std::string& game_path) {
  if (!same_file(game_path, tests_path)) return false;
  report_error(tests_path, "is the game itself (" + shown_name(game_path) +
                               "): threads are never written over it");
  return true;
}

bool is_read_only(const std::string& path) {
  struct stat status {};
  // A file that does not exist yet is not read-only, which lets a new test file through.
  if (::stat(path.c_str(), &status) != 0) return false;
  // The mode is asked as well as access, since access grants root a write that no permission bit
  // allows.
  return (status.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;
}

// The thread a key file makes, or a problem said and false.
bool thread_of_key_file(const World& game, const std::string& game_path, const TestFile& file,
                        const std::string& key_path, std::vector<std::string>& lines) {
  if (same_file(key_path, file.path)) {
    report_error(key_path, "is the test file itself: --add takes key files");
    return false;
  }
  const WholeFile keys = read_whole_file(key_path, KEY_FILE_LIMIT);
  if (keys.error != 0) {
    report_error(key_path, keys.error == EFBIG ? "larger than 1 MiB: no key file is"
                                               : cannot("read", keys.error));
    return false;
  }
  if (keys.bytes.find('\0') != std::string::npos) {
    report_error(key_path, "holds NUL bytes: it is no key file");
    return false;
  }
  std::vector<std::string> typed = key_file_lines(keys.bytes);
  // Done before the test for no commands, so a file left with nothing by it is refused too.
  drop_typed_game_name(typed, game_path);
  if (typed.empty()) {
    report_error(key_path, "types no command: nothing to add");
    return false;
  }
  // The parse holds the threads added earlier in this run, so the new name is chosen with those in
  // view as well.
  const std::string name = new_thread_name(file, fs::path(key_path).stem().string());
  lines =
      new_thread_lines(name, {"a player's keys, from " + fs::path(key_path).filename().string()},
                       play_thread(game, typed));
  return true;
}

}  // namespace

int add_threads_from_keys(const std::string& tests_path, const std::string& game_arg,
                          const std::vector<std::string>& key_files) {
  if (!game_arg.empty() && is_the_game(tests_path, game_arg)) return EXIT_FILE_PROBLEM;
  std::string text;
  bool created = false;
  if (!tests_text(tests_path, game_arg, text, created)) return EXIT_FILE_PROBLEM;
  // Asked before the game is loaded and the keys are played, so no work is done for a file that
  // may not be written.
  if (is_read_only(tests_path)) {
    report_error(tests_path, "cannot add threads: the file is read-only; nothing written");
    return EXIT_FILE_PROBLEM;
  }
  // A file just begun holds no thread yet, which a test file must.
  ParsedTestFile parsed;
  // No parse sets the path of a new file, and game_path_of and thread_of_key_file both need it.
  if (created)
    parsed.file.path = tests_path;
  else
    parsed = parse_test_file(tests_path, text);
  if (parsed.error) {
    report_error(tests_path + ":" + std::to_string(parsed.error->line), parsed.error->message);
    return EXIT_FILE_PROBLEM;
  }
  const std::string game_path = game_path_of(parsed.file, game_arg);
  if (game_path.empty()) {
    report_error(tests_path, "names no game: give the game first (tamblewick test GAME FILE)");
    return EXIT_FILE_PROBLEM;
  }
  // The first check knew just the command line's game; this one also covers a game named by the
  // file's own line.
  if (is_the_game(tests_path, game_path)) return EXIT_FILE_PROBLEM;
  auto game = std::make_unique<World>();
  if (load_for_tool(game_path, *game) != 0) return EXIT_FILE_PROBLEM;
  for (const std::string& key_path : key_files) {
    std::vector<std::string> lines;
    if (!thread_of_key_file(*game, game_path, parsed.file, key_path, lines))
      return EXIT_FILE_PROBLEM;
    text = text_with_thread_added(parsed.file, text, lines);
    // Read back as test will read it: what is written is never refused later.
    parsed = parse_test_file(tests_path, text);
    // The size is tested beside the parse because tests_text reads the file under this same limit.
    if (parsed.error || text.size() > TEST_FILE_LIMIT) {
      report_error(key_path, "cannot be added: the test file would not read back (" +
                                 (parsed.error ? parsed.error->message : "over 8 MiB") +
                                 "); nothing written");
      return EXIT_FILE_PROBLEM;
    }
    // back() needs a thread to be there, which a parse without error gives.
    report_note(tests_path, "added thread \"" + parsed.file.threads.back().name + "\" from " +
                                shown_name(key_path));
  }
  if (const int error = replace_file(tests_path, text); error != 0) {
    report_error(tests_path, cannot("write the added threads", error) + "; nothing written");
    return EXIT_FILE_PROBLEM;
  }
  return 0;
}

}  // namespace tamblewick
