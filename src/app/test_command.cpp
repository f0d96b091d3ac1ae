// `tamblewick test`: plays a game's test threads, blesses them, writes JUnit XML, generates
// threads.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "app/commands.hpp"
#include "app/installed_games.hpp"
#include "checks/checker.hpp"
#include "gamefile/files.hpp"
#include "gamefile/report.hpp"
#include "testing/test_generation.hpp"
#include "testing/test_threads.hpp"

namespace tamblewick {

namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_FILE_PROBLEM = 2;
constexpr std::string_view TEST_FILE_EXTENSION = ".tests";

struct TestArguments {
  std::vector<std::string> paths;  // the game and the test files
  std::vector<std::string> bless;
  bool blessing = false;
  std::string junit;
  bool generate = false;
  std::string output;
};

bool is_test_file(const std::string& path) {
  return path.size() > TEST_FILE_EXTENSION.size() &&
         path.compare(path.size() - TEST_FILE_EXTENSION.size(), TEST_FILE_EXTENSION.size(),
                      TEST_FILE_EXTENSION) == 0;
}

void say(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
}

std::string at_line(const std::string& path, int line) {
  return shown_name(path) + (line > 0 ? ":" + std::to_string(line) : "");
}

// --- JUnit XML ---------------------------------------------------------------

std::string xml_escaped(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        // Control characters other than tab and line feed cannot stand in XML 1.0.
        if (static_cast<unsigned char>(c) < 32 && c != '\n' && c != '\t')
          escaped += '?';
        else
          escaped += c;
    }
  }
  return escaped;
}

struct CaseResult {
  std::string name;
  double seconds = 0;
  bool failed = false;
  bool error = false;  // a file problem rather than a difference
  std::string message;
  std::string details;
};

struct SuiteResult {
  std::string name;
  std::vector<CaseResult> cases;
};

std::string junit_xml(const std::vector<SuiteResult>& suites) {
  const auto count = [](const SuiteResult& suite, bool CaseResult::*flag) {
    return std::count_if(suite.cases.begin(), suite.cases.end(),
                         [&](const CaseResult& result) { return result.*flag; });
  };
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n";
  for (const SuiteResult& suite : suites) {
    const std::string name = xml_escaped(suite.name);
    xml += "  <testsuite name=\"" + name + "\" tests=\"" + std::to_string(suite.cases.size()) +
           "\" failures=\"" + std::to_string(count(suite, &CaseResult::failed)) + "\" errors=\"" +
           std::to_string(count(suite, &CaseResult::error)) + "\">\n";
    for (const CaseResult& result : suite.cases) {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%.6f", result.seconds);
      xml += "    <testcase classname=\"" + name + "\" name=\"" + xml_escaped(result.name) +
             "\" time=\"" + seconds + "\"";
      if (!result.failed && !result.error) {
        xml += "/>\n";
        continue;
      }
      const char* element = result.error ? "error" : "failure";
      xml += ">\n      <" + std::string(element) + " message=\"" + xml_escaped(result.message) +
             "\">" + xml_escaped(result.details) + "</" + element + ">\n    </testcase>\n";
    }
    xml += "  </testsuite>\n";
  }
  return xml + "</testsuites>\n";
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
                   "the game " + shown_name(line.value) + " does not exist (looked for " +
                       shown_name(game_path) + ")");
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
         (arguments.bless.empty() ||
          std::find(arguments.bless.begin(), arguments.bless.end(), name) != arguments.bless.end());
}

std::vector<std::string> keys_of(const TestFile& file, const Thread& thread) {
  std::vector<std::string> keys;
  for (const TestLine* line : key_lines(file, thread)) keys.push_back(line->value);
  return keys;
}

// Rewrites the file with its blessed threads, refusing a file that is not
// to be written (a read-only one is never replaced behind its owner's back).
void write_blessed(Run& run, const TestFile& file, const std::vector<BlessedThread>& blessed) {
  if (blessed.empty()) return;
  // Read-only by its mode is refused even where the user could write it
  // (as root): its owner asked for it to stay as it is.
  struct stat status {};
  const bool read_only = ::stat(file.path.c_str(), &status) == 0 && (status.st_mode & 0222) == 0;
  if (read_only || ::access(file.path.c_str(), W_OK) != 0) {
    file_problem(run, file.path, 0,
                 "cannot bless: the file is read-only (" +
                     std::string(read_only ? "no write permission" : std::strerror(errno)) +
                     "); nothing written");
    return;
  }
  if (!write_file(file.path, file_text_with(file, blessed), "the blessed threads")) {
    run.file_problem = true;
    return;
  }
  std::printf("%s: blessed %zu thread%s\n", shown_name(file.path).c_str(), blessed.size(),
              blessed.size() == 1 ? "" : "s");
}

void test_file(Run& run, const std::string& path, const std::string& game_arg) {
  const WholeFile text = read_whole_file(path, TEST_FILE_LIMIT);
  if (text.error != 0) {
    return file_problem(
        run, path, 0,
        text.error == EFBIG
            ? "larger than " + std::to_string(TEST_FILE_LIMIT >> 20) + " MiB: no test file is"
            : cannot("read", text.error));
  }
  const ParsedTestFile parsed = parse_test_file(path, text.bytes);
  if (parsed.error) return file_problem(run, path, parsed.error->line, parsed.error->message);
  const TestFile& file = parsed.file;
  std::string game_path;
  const World* game = game_for(run, file, game_arg, game_path);
  if (game == nullptr) return;

  SuiteResult suite{path, {}};
  std::vector<BlessedThread> blessed;
  for (std::size_t index = 0; index < file.threads.size(); ++index) {
    const Thread& thread = file.threads[index];
    const auto started = std::chrono::steady_clock::now();
    const ThreadRun played = play_thread(*game, keys_of(file, thread));
    ThreadVerdict verdict = judge_thread(file, thread, played, *game, shown_name(game_path));
    CaseResult result{thread.name, 0, false, false, {}, {}};
    if (to_bless(run.arguments, thread.name)) {
      run.blessed_names_found.insert(thread.name);
      if (verdict.can_bless) {
        std::vector<std::string> lines = blessed_lines(file, thread, played);
        std::vector<std::string> before;
        for (std::size_t i = thread.first; i < thread.end; ++i)
          before.push_back(file.lines[i].text);
        if (lines != before) blessed.push_back({index, std::move(lines)});
        verdict.passed = true;
      }
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (verdict.passed) {
      ++run.passed;
    } else {
      ++run.failed;
      result.failed = true;
      result.message = verdict.message;
      result.details = verdict.diff + verdict.state_diff;
      std::printf("%s: %s\n%s%s", at_line(path, verdict.line).c_str(), verdict.message.c_str(),
                  verdict.diff.c_str(), verdict.state_diff.c_str());
    }
    suite.cases.push_back(std::move(result));
  }
  run.suites.push_back(std::move(suite));
  write_blessed(run, file, blessed);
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
      say("tamblewick test: error: two games given (" + shown_name(game) + " and " +
          shown_name(path) + "); a test file's name ends in .tests");
      return EXIT_FILE_PROBLEM;
    }
  }
  if (files.empty()) {
    files.push_back(std::filesystem::path(game).replace_extension(TEST_FILE_EXTENSION).string());
  }
  Run run{arguments, 0, 0, false, {}, {}, {}};
  for (const std::string& file : files) test_file(run, file, game);
  for (const std::string& name : arguments.bless) {
    if (run.blessed_names_found.count(name) == 0) {
      say("tamblewick test: error: --bless: no thread is named \"" + name + "\"");
      run.file_problem = true;
    }
  }
  if (!arguments.junit.empty() &&
      !write_file(arguments.junit, junit_xml(run.suites), "the JUnit report"))
    run.file_problem = true;
  std::printf("%d passed, %d failed\n", run.passed, run.failed);
  if (std::fflush(stdout) != 0) {
    say("tamblewick test: error: cannot write standard output: " +
        std::string(std::strerror(errno)));
    return EXIT_FILE_PROBLEM;
  }
  return run.file_problem ? EXIT_FILE_PROBLEM : run.failed > 0 ? EXIT_FAILED : 0;
}

// --- Generating --------------------------------------------------------------

std::string generated_file(const World& game, const std::string& game_line,
                           const GeneratedThreads& generated) {
  std::string text =
      "# Threads written by tamblewick test --generate from the solver's searches.\n"
      "# Read them through once; from then on run tamblewick test after every change,\n"
      "# and tamblewick test --bless NAME when a change is meant.\n";
  for (const std::string& note : generated.notes) text += "# " + note + "\n";
  text += "game " + game_line + "\n";
  for (const GeneratedThread& thread : generated.threads) {
    text += "\n";
    for (const std::string& line :
         new_thread_lines(thread.name, thread.comments, play_thread(game, thread.keys)))
      text += line + "\n";
  }
  return text;
}

int generate_file(const TestArguments& arguments) {
  if (arguments.paths.size() != 1 || is_test_file(arguments.paths[0])) {
    say("tamblewick test: error: --generate takes one game: tamblewick test --generate GAME -o "
        "FILE.tests");
    return EXIT_FILE_PROBLEM;
  }
  const std::string& game_path = arguments.paths[0];
  const std::string& output = arguments.output;
  if (!output.empty()) {
    std::error_code error;
    if (!is_test_file(output)) {
      say(shown_name(output) + ": error: a test file's name ends in .tests");
      return EXIT_FILE_PROBLEM;
    }
    if (std::filesystem::exists(output, error)) {
      say(shown_name(output) +
          ": error: exists already: --generate writes a new test file and never replaces one");
      return EXIT_FILE_PROBLEM;
    }
  }
  auto game = std::make_unique<World>();
  if (load_for_tool(game_path, *game) != 0) return EXIT_FILE_PROBLEM;
  const GeneratedThreads generated = generate_threads(*game, SolveOptions{});
  namespace fs = std::filesystem;
  const fs::path folder = output.empty() ? fs::current_path() : fs::absolute(output).parent_path();
  const std::string game_line = fs::absolute(game_path).lexically_relative(folder).string();
  const std::string text = generated_file(*game, game_line, generated);
  if (output.empty()) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0) {
      say("tamblewick test: error: cannot write standard output: " +
          std::string(std::strerror(errno)));
      return EXIT_FILE_PROBLEM;
    }
  } else if (!write_file(output, text, "the threads")) {
    return EXIT_FILE_PROBLEM;
  } else {
    std::fprintf(stderr, "%s: %zu thread%s for %s\n", shown_name(output).c_str(),
                 generated.threads.size(), generated.threads.size() == 1 ? "" : "s",
                 shown_name(game_path).c_str());
  }
  return 0;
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
  auto* bless = test->add_option("--bless", arguments->bless,
                                 "write what the game shows now as the expected transcript of "
                                 "the threads named (all when none is named)")
                    ->expected(0, -1)
                    ->type_name("[THREAD...]");
  test->add_option("--junit", arguments->junit, "also write the results as JUnit XML to FILE")
      ->type_name("FILE");
  auto* generate = test->add_flag("--generate", arguments->generate,
                                  "write threads from the solver's searches for GAME (with -o, "
                                  "to a new test file)");
  test->add_option("-o,--output", arguments->output, "with --generate: the test file to write")
      ->needs(generate)
      ->type_name("FILE.tests");
  generate->excludes(bless);
  test->footer(
      "Exit code: 0 when every thread passes, 1 when a thread fails, 2 on a problem "
      "with a file. The test file's lines: man 5 tamblewick-test. The installed "
      "games' tests: " +
      installed_games_folder() + "/*/*.tests");
  test->callback([arguments, bless, &exit_code] {
    arguments->blessing = bless->count() > 0;
    // `--bless` without names comes through as one empty name, and
    // `--bless FILE.tests` takes the file for a name: it is a file.
    std::erase(arguments->bless, std::string());
    for (const std::string& name : arguments->bless)
      if (is_test_file(name)) arguments->paths.push_back(name);
    std::erase_if(arguments->bless, is_test_file);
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
