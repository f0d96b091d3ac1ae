// `tamblewick test`: plays a game's test threads, blesses them, writes JUnit XML, generates
// threads.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "app/commands.hpp"
#include "app/installed_games.hpp"
#include "app/test_add.hpp"
#include "checks/checker.hpp"
#include "gamefile/files.hpp"
#include "gamefile/report.hpp"
#include "testing/junit_report.hpp"
#include "testing/test_generation.hpp"
#include "testing/test_threads.hpp"

namespace tamblewick {

namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_FILE_PROBLEM = 2;
constexpr std::string_view TEST_FILE_EXTENSION = ".tests";
constexpr std::string_view TEST_FILE_INPUT = "the test file";

struct TestArguments {
  std::vector<std::string> paths;    // the game and the test files
  std::vector<std::string> threads;  // --thread: those to bless (all when none is named)
  bool blessing = false;
  std::string junit;
  bool generate = false;
  std::string output;
  std::vector<std::string> add;  // key files to add as threads
  std::uint64_t max_states = 0;  // with --generate; 0: the searches' own default
};

bool is_test_file(const std::string& path) {
  return path.size() > TEST_FILE_EXTENSION.size() &&
         path.compare(path.size() - TEST_FILE_EXTENSION.size(), TEST_FILE_EXTENSION.size(),
                      TEST_FILE_EXTENSION) == 0;
}

// A line on standard error, shown as names are.
void say(const std::string& line) {
  write_line(stderr, line);
}

// Lines made of what a test file holds (a diff, a thread's name), shown as
// names are but for their tabs, which a terminal only moves over.
void write_lines(std::FILE* stream, std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    std::string shown;
    for (std::size_t tab; (tab = line.find('\t')) != std::string_view::npos;) {
      shown += shown_name(line.substr(0, tab)) + '\t';
      line.remove_prefix(tab + 1);
    }
    shown += shown_name(line) + '\n';
    std::fwrite(shown.data(), 1, shown.size(), stream);
  }
}

std::string at_line(const std::string& path, int line) {
  return shown_name(path) + (line > 0 ? ":" + std::to_string(line) : "");
}

// Writes a whole file, or says why not; true when written.
bool write_file(const std::string& path, const std::string& content, const std::string& what) {
  const int error = replace_file(path, content);
  if (error == 0) return true;
  report_error(path, cannot("write " + what, error) + "; nothing written");
  return false;
}

// --- Playing the files -------------------------------------------------------

struct Run {
  const TestArguments& arguments;
  int passed = 0;
  int failed = 0;
  bool file_problem = false;
  std::map<std::string, std::unique_ptr<World>> games;  // loaded, by path
  std::vector<SuiteResult> suites;
  std::set<std::string> blessed_names_found;
};

void file_problem(Run& run, const std::string& path, int line, const std::string& message) {
  say(at_line(path, line) + ": error: " + message);
  run.file_problem = true;
  run.suites.push_back({path, {{"(the file)", 0, false, true, message, {}}}});
}

// The test files named, each once, in the register of the run's inputs.
std::vector<std::string> distinct_test_files(Run& run, const std::vector<std::string>& files) {
  std::vector<std::string> distinct;
  for (const std::string& path : files) {
    const auto inputs = run_inputs_at(path);
    const auto named = std::find_if(inputs.begin(), inputs.end(), [](const RunInput* input) {
      return input->what == TEST_FILE_INPUT;
    });
    if (named != inputs.end()) {
      file_problem(run, path, 0,
                   "is the test file " + (*named)->path + " again: it is tested once");
      continue;
    }
    add_run_input(path, TEST_FILE_INPUT);
    distinct.push_back(path);
  }
  return distinct;
}

// The game a file's threads play: the command line's, or the file's own.
const World* game_for(Run& run, const TestFile& file, const std::string& game_arg,
                      std::string& game_path) {
  if (!game_arg.empty()) {
    game_path = game_arg;
  } else if (file.game) {
    const TestLine& line = file.lines[*file.game];
    game_path =
        (std::filesystem::path(file.path).parent_path() / line.value).lexically_normal().string();
    std::error_code error;
    if (!std::filesystem::exists(game_path, error)) {
      file_problem(run, file.path, line.number,
                   "the game " + line.value + " does not exist (looked for " + game_path + ")");
      return nullptr;
    }
  } else {
    file_problem(run, file.path, 0,
                 "names no game: give the game first (tamblewick test GAME FILE) or add a line "
                 "game PATH");
    return nullptr;
  }
  auto& loaded = run.games[game_path];
  if (!loaded) {
    auto world = std::make_unique<World>();
    if (load_for_tool(game_path, *world) != 0) {
      run.file_problem = true;
      run.suites.push_back(
          {file.path, {{"(the game)", 0, false, true, "cannot load " + game_path, {}}}});
      run.games.erase(game_path);
      return nullptr;
    }
    loaded = std::move(world);
  }
  return loaded.get();
}

bool to_bless(const TestArguments& arguments, const std::string& name) {
  return arguments.blessing &&
         (arguments.threads.empty() || std::find(arguments.threads.begin(), arguments.threads.end(),
                                                 name) != arguments.threads.end());
}

std::vector<std::string> keys_of(const TestFile& file, const Thread& thread) {
  std::vector<std::string> keys;
  for (const TestLine* line : key_lines(file, thread)) keys.push_back(line->value);
  return keys;
}

// Why a test file may not be blessed, or empty. Only a plain file is
// replaced (a named pipe would have nothing to rename, and keep its reader
// waiting), never one that is also another input of the run, and never a
// read-only one: by its mode it is refused even where the user could write
// it (as root), since its owner asked for it to stay as it is.
std::string why_not_blessed(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {};  // reading it says why
  if (!S_ISREG(status.st_mode)) return "cannot bless: not a regular file; nothing written";
  for (const RunInput* input : run_inputs_at(path)) {
    if (input->what != TEST_FILE_INPUT)
      return "cannot bless: the file is " + input->what + " too; nothing written";
  }
  if ((status.st_mode & 0222) == 0)
    return "cannot bless: the file is read-only (no write permission); nothing written";
  if (::access(path.c_str(), W_OK) != 0)
    return "cannot bless: the file is read-only (" + std::string(std::strerror(errno)) +
           "); nothing written";
  return {};
}

// Why the tool would refuse a test file of this text, or empty: a file is
// read back before it is written, so that none is written that test then
// refuses (too large, a line too long, a game's name no line can hold).
std::string refused_as_test_file(const std::string& path, const std::string& text) {
  const ParsedTestFile reread = parse_test_file(path, text);
  if (!reread.error) return {};
  const int line = reread.error->line;
  return "the file would then be refused" +
         (line > 0 ? " at its line " + std::to_string(line) : std::string()) + " (" +
         reread.error->message + "); nothing written";
}

// Rewrites the file with its blessed threads; true when written (or when
// nothing was to be).
bool write_blessed(Run& run, const TestFile& file, const std::vector<BlessedThread>& blessed) {
  if (blessed.empty()) return true;
  if (const std::string why = why_not_blessed(file.path); !why.empty()) {
    file_problem(run, file.path, 0, why);
    return false;
  }
  const std::string text = file_text_with(file, blessed);
  if (const std::string why = refused_as_test_file(file.path, text); !why.empty()) {
    file_problem(run, file.path, 0, "cannot bless: " + why);
    return false;
  }
  if (!write_file(file.path, text, "the blessed threads")) {
    run.file_problem = true;
    return false;
  }
  std::printf("%s: blessed %zu thread%s\n", shown_name(file.path).c_str(), blessed.size(),
              blessed.size() == 1 ? "" : "s");
  return true;
}

// A thread played and judged; `blessing` when its new lines wait to be written.
struct ThreadOutcome {
  CaseResult result;
  ThreadVerdict verdict;
  bool blessing = false;
};

ThreadOutcome play_and_judge(Run& run, const TestFile& file, const Thread& thread,
                             const World& game, const std::string& game_path,
                             std::vector<BlessedThread>& blessed, std::size_t index) {
  const auto started = std::chrono::steady_clock::now();
  const ThreadRun played = play_thread(game, keys_of(file, thread));
  ThreadOutcome outcome{{thread.name, 0, false, false, {}, {}},
                        judge_thread(file, thread, played, game, shown_name(game_path)),
                        false};
  if (to_bless(run.arguments, thread.name)) {
    run.blessed_names_found.insert(thread.name);
    if (outcome.verdict.can_bless && !outcome.verdict.passed) {
      blessed.push_back({index, blessed_lines(file, thread, played)});
      outcome.blessing = true;
    }
  }
  outcome.result.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return outcome;
}

// Counts and reports the threads: a blessed one passes once its file is written.
void tally(Run& run, const std::string& path, std::vector<ThreadOutcome>& outcomes,
           bool blessed_written, SuiteResult& suite) {
  for (ThreadOutcome& outcome : outcomes) {
    const ThreadVerdict& verdict = outcome.verdict;
    if (verdict.passed || (outcome.blessing && blessed_written)) {
      ++run.passed;
    } else {
      ++run.failed;
      outcome.result.failed = true;
      outcome.result.message = verdict.message;
      outcome.result.details = verdict.diff + verdict.state_diff;
      write_lines(stdout, at_line(path, verdict.line) + ": " + verdict.message + "\n" +
                              verdict.diff + verdict.state_diff);
    }
    suite.cases.push_back(std::move(outcome.result));
  }
}

// The test file, read and parsed; nothing once its problem is said.
std::optional<TestFile> read_test_file(Run& run, const std::string& path) {
  if (run.arguments.blessing) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
      file_problem(run, path, 0, "cannot bless: not a regular file; nothing written");
      return std::nullopt;
    }
  }
  const WholeFile text = read_whole_file(path, TEST_FILE_LIMIT);
  if (text.error != 0) {
    file_problem(run, path, 0,
                 text.error == EFBIG ? "larger than " + std::to_string(TEST_FILE_LIMIT >> 20) +
                                           " MiB: no test file is"
                                     : cannot("read", text.error));
    return std::nullopt;
  }
  ParsedTestFile parsed = parse_test_file(path, text.bytes);
  if (parsed.error) {
    file_problem(run, path, parsed.error->line, parsed.error->message);
    return std::nullopt;
  }
  return std::move(parsed.file);
}

void test_file(Run& run, const std::string& path, const std::string& game_arg) {
  const std::optional<TestFile> file = read_test_file(run, path);
  if (!file) return;
  std::string game_path;
  const World* game = game_for(run, *file, game_arg, game_path);
  if (game == nullptr) return;

  std::vector<ThreadOutcome> outcomes;
  std::vector<BlessedThread> blessed;
  for (std::size_t index = 0; index < file->threads.size(); ++index)
    outcomes.push_back(
        play_and_judge(run, *file, file->threads[index], *game, game_path, blessed, index));
  const bool written = write_blessed(run, *file, blessed);
  SuiteResult suite{path, {}};
  tally(run, path, outcomes, written, suite);
  run.suites.push_back(std::move(suite));
}

// The JUnit report, unless it would overwrite an input of the run (said).
void write_junit(Run& run) {
  const std::string& junit = run.arguments.junit;
  if (junit.empty()) return;
  if (refuse_output_over_input(junit, "--junit") != 0 ||
      !write_file(junit, junit_xml(run.suites), "the JUnit report"))
    run.file_problem = true;
}

int test_files(const TestArguments& arguments) {
  std::string game;
  std::vector<std::string> files;
  for (const std::string& path : arguments.paths) {
    if (is_test_file(path)) {
      files.push_back(path);
    } else if (game.empty()) {
      game = path;
    } else {
      say("tamblewick test: error: two games given (" + game + " and " + path +
          "); a test file's name ends in .tests");
      return EXIT_FILE_PROBLEM;
    }
  }
  if (files.empty()) {
    files.push_back(std::filesystem::path(game).replace_extension(TEST_FILE_EXTENSION).string());
  }
  // `--bless NAME`, as a thread was once named, names no game file.
  std::error_code ignored;
  if (arguments.blessing && !game.empty() && !std::filesystem::path(game).has_extension() &&
      !std::filesystem::exists(game, ignored)) {
    report_error(game, "no such game; a thread to bless is named with --thread " + game);
    return EXIT_FILE_PROBLEM;
  }
  if (!arguments.add.empty()) {
    if (files.size() != 1) {
      say("tamblewick test: error: --add adds threads to one test file; name one");
      return EXIT_FILE_PROBLEM;
    }
    if (const int error = add_threads_from_keys(files[0], game, arguments.add); error != 0)
      return error;
  }
  Run run{arguments, 0, 0, false, {}, {}, {}};
  if (!game.empty()) add_game_input(game);
  files = distinct_test_files(run, files);
  // Refused before any thread runs; the games that the files' game lines
  // name are asked about again once they are known.
  if (refuse_output_over_input(arguments.junit, "--junit") != 0) return EXIT_FILE_PROBLEM;
  for (const std::string& file : files) test_file(run, file, game);
  for (const std::string& name : arguments.threads) {
    if (run.blessed_names_found.count(name) == 0) {
      say("tamblewick test: error: --thread: no thread is named \"" + name + "\"");
      run.file_problem = true;
    }
  }
  write_junit(run);
  std::printf("%d passed, %d failed\n", run.passed, run.failed);
  if (!finish_standard_output()) return EXIT_FILE_PROBLEM;
  return run.file_problem ? EXIT_FILE_PROBLEM : run.failed > 0 ? EXIT_FAILED : 0;
}

// --- Generating --------------------------------------------------------------

int generate_file(const TestArguments& arguments) {
  if (arguments.paths.size() != 1 || is_test_file(arguments.paths[0])) {
    report({}, MessageKind::error,
           "--generate takes one game: tamblewick test --generate GAME -o FILE.tests");
    return EXIT_FILE_PROBLEM;
  }
  const std::string& game_path = arguments.paths[0];
  const std::string& output = arguments.output;
  add_game_input(game_path);
  if (const int refused = refuse_output_over_input(output, "-o"); refused != 0) return refused;
  if (!output.empty()) {
    std::error_code error;
    if (!is_test_file(output)) {
      report_error(output, "a test file's name ends in .tests");
      return EXIT_FILE_PROBLEM;
    }
    if (std::filesystem::exists(std::filesystem::symlink_status(output, error))) {
      report_error(output,
                   "exists already: --generate writes a new test file and never replaces one");
      return EXIT_FILE_PROBLEM;
    }
  }
  auto game = std::make_unique<World>();
  if (const int error = load_for_tool(game_path, *game); error != 0) return error;
  SearchLimits limits;
  limits.max_states = arguments.max_states;
  const GeneratedThreads generated = generate_threads(*game, limits);
  if (generated.stopped_at_limit) {
    report_error(game_path, "no threads: the search stopped at the limit of " +
                                std::to_string(generated.states) +
                                " states before it found a win; nothing written");
    return EXIT_STATE_LIMIT;
  }
  const std::string text = generated_file_text(*game, game_line_for(game_path, output), generated);
  if (const std::string why = refused_as_test_file(output, text); !why.empty()) {
    report_error(output.empty() ? "standard output" : output, "no threads written: " + why);
    return EXIT_FILE_PROBLEM;
  }
  if (output.empty()) {
    write_standard_output(text);
    return finish_standard_output() ? 0 : EXIT_FILE_PROBLEM;
  }
  if (!write_file(output, text, "the threads")) return EXIT_FILE_PROBLEM;
  write_line(stderr, shown_name(output) + ": " + counted(generated.threads.size(), "thread") +
                         " for " + shown_name(game_path));
  return 0;
}

// The options of generating threads: --generate, -o, --max-states.
CLI::Option* add_generate_options(CLI::App* test, TestArguments& arguments) {
  auto* generate = test->add_flag("--generate", arguments.generate,
                                  "write threads from the solver's searches for GAME (with -o, "
                                  "to a new test file)");
  test->add_option("-o,--output", arguments.output, "with --generate: the test file to write")
      ->needs(generate)
      ->type_name("FILE.tests");
  test->add_option("--max-states", arguments.max_states,
                   "with --generate: states each search stores at most (default: what fits in "
                   "about 1 GiB); exit 3 when the search for a win stops there")
      ->needs(generate)
      ->check(CLI::PositiveNumber)
      ->type_name("N");
  return generate;
}

}  // namespace

void add_test_command(CLI::App& app, int& exit_code) {
  auto* test = app.add_subcommand(
      "test",
      "play the threads of test files (FILE.tests) and compare what the game shows with what "
      "they expect");
  auto arguments = std::make_shared<TestArguments>();
  test->add_option("FILES", arguments->paths,
                   "the game, then its test files (default: the game's name with .tests); "
                   "without a game, each test file's own game line names it");
  auto* bless = test->add_flag("--bless", arguments->blessing,
                               "write what the game shows now as the expected transcript of "
                               "the threads named with --thread (of every thread when none is)");
  // One name an option, so that the files may follow it.
  test->add_option("--thread", arguments->threads, "with --bless: a thread to bless (repeatable)")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->needs(bless)
      ->type_name("NAME");
  test->add_option("--junit", arguments->junit, "also write the results as JUnit XML to FILE")
      ->type_name("FILE");
  auto* generate = add_generate_options(test, *arguments);
  auto* add = test->add_option("--add", arguments->add,
                               "add each key file (a player's save, a --record file) to the "
                               "test file as a new thread, named after it")
                  ->type_name("FILE.keys");
  generate->excludes(bless);
  generate->excludes(add);
  test->footer(
      "Exit code: 0 when every thread passes, 1 when a thread fails, 2 on a problem with a "
      "file, 3 when --generate stopped at its state limit. The test file's lines: man 5 "
      "tamblewick-test. The installed games' tests: " +
      installed_games_folder() + "/*/*.tests");
  test->callback([arguments, &exit_code] {
    if (arguments->paths.empty()) {
      say("tamblewick test: error: name a game or a test file (FILE.tests); see tamblewick test "
          "--help");
      exit_code = EXIT_FILE_PROBLEM;
      return;
    }
    exit_code = arguments->generate ? generate_file(*arguments) : test_files(*arguments);
  });
}

}  // namespace tamblewick
