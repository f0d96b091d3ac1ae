// `tamblewick check`, and the load every tool starts with.
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "analysis/deep_check.hpp"
#include "app/commands.hpp"
#include "checks/checker.hpp"
#include "checks/game_input.hpp"
#include "gamefile/files.hpp"
#include "gamefile/report.hpp"

namespace tamblewick {

namespace {

// Reads a game, prints its findings as lines with a count, and turns the outcome into an exit
// code; a search over the game's states can add further findings. The same reading and printing
// serve other tools through load_for_tool, which prints findings only when a source fails to
// compile, and then to standard error. Those tools also register their input here, so that an
// output naming the same file can be refused.
MessageKind kind_of(Severity severity) {
  return severity == Severity::error ? MessageKind::error : MessageKind::warning;
}

void write_finding(std::FILE* stream, const PlacedFinding& finding) {
  write_line(stream, message_line(finding.place, kind_of(finding.severity), finding.what));
}

// Writes the findings; gives the count of errors and of warnings.
std::pair<int, int> write_findings(std::FILE* stream, const GameInput& input) {
  int errors = 0;
  int warnings = 0;
  for (const PlacedFinding& finding : placed_findings(input)) {
    (finding.severity == Severity::error ? errors : warnings) += 1;
    write_finding(stream, finding);
  }
  return {errors, warnings};
}

// The search-backed findings, at the places of their fields; false when
// the search stopped before it had seen every state.
bool check_deeply(const GameInput& input, const SearchLimits& options, int& warnings) {
  DeepCheck deep;
  try {
    deep = deep_check(*input.checked.world, options);
  } catch (const std::length_error& error) {
    report({input.path}, MessageKind::warning,
           std::string("the deep check cannot search this game: ") + error.what());
    return false;
  }
  // A finding such as "never used" holds only if every state was seen, so a partial search has its
  // findings dropped, not printed in part.
  if (deep.end != ExploreEnd::complete) {
    report({input.path}, MessageKind::warning,
           "the deep check stopped at the limit of " + std::to_string(deep.states) +
               " states (--max-states) before it had seen every state; it reports nothing");
    return false;
  }
  for (const Finding& finding : deep.findings)
    write_finding(stdout, placed_finding(input, finding));
  // Deep findings add to the warnings and never to the errors, so they change the exit code only
  // under --strict.
  warnings += static_cast<int>(deep.findings.size());
  return true;
}

}  // namespace

// A null `deep` means no search. The findings of the plain check are written first, then those of
// the search, then the count, so the count covers both.
int check_game_file(const std::string& path, bool strict, const SearchLimits* deep) {
  const GameInput input = read_game_input(path);
  auto [errors, warnings] = write_findings(stdout, input);
  bool complete = true;
  if (deep != nullptr && input.loaded()) complete = check_deeply(input, *deep, warnings);
  const std::string failure = input_failure_line(input);
  if (!failure.empty()) write_line(stderr, failure);
  const auto& load_failure = input.checked.failure;
  // A game that could not be read gets no count, nor does one that failed to load, except for
  // ERROR_BAD_NUMBER, where the count still follows the findings.
  if (input.read_error == 0 && (!load_failure || load_failure->number == ERROR_BAD_NUMBER)) {
    write_line(stdout, count_line(path, errors, warnings));
  }
  // Comes before the other exit codes: when the findings could not be written out, that outranks
  // whatever they said.
  if (!finish_standard_output()) return EXIT_CANNOT_WRITE;
  if (input.read_error != 0) return input.read_error;
  if (load_failure) return load_failure->number;
  // Findings outrank an unfinished search: one error with the state limit reached gives 1, while
  // two warnings without --strict give EXIT_STATE_LIMIT.
  if (errors > 0 || (strict && warnings > 0)) return 1;
  return complete ? 0 : EXIT_STATE_LIMIT;
}

void add_game_input(const std::string& path) {
  add_run_input(path, is_source_path(path) ? "the game's source" : "the game file");
}

// Gives 0 when the output may be used. The input's own path is added in brackets only when it is
// spelled differently from the output, so that the user sees which file is meant.
int refuse_output_over_input(const std::string& output, std::string_view option) {
  const RunInput* input = run_input_at(output);
  if (input == nullptr) return 0;
  const std::string other = input->path == output ? "" : " (" + input->path + ")";
  report_error(output, "the output would be " + input->what + " itself" + other +
                           "; name another with " + std::string(option));
  return EXIT_USAGE;
}

// Registers the path itself, as the overload it calls does not. On an error `world` is left as it
// was; on success it gets a copy, since `input` ends with this function.
int load_for_tool(const std::string& path, World& world) {
  add_game_input(path);
  GameInput input;
  const int error = load_for_tool(path, input);
  if (error == 0) world = *input.checked.world;
  return error;
}

// Fills `input` even when it fails, so the caller must look at the result before using the world
// in it.
int load_for_tool(const std::string& path, GameInput& input) {
  input = read_game_input(path);
  if (input.compiled_failed()) {
    const auto [errors, warnings] = write_findings(stderr, input);
    write_line(stderr, count_line(path, errors, warnings));
    return 1;
  }
  if (!input.loaded()) {
    write_line(stderr, input_failure_line(input));
    // The failure is read only when read_error is 0, which relies on an unloaded game having one
    // of the two set.
    return input.read_error != 0 ? input.read_error : input.checked.failure->number;
  }
  return 0;
}

void add_check_command(CLI::App& app, int& exit_code) {
  auto* check = app.add_subcommand(
      "check", "report what an author should know about a game file, line by line");
  auto path = std::make_shared<std::string>();
  auto strict = std::make_shared<bool>(false);
  auto deep = std::make_shared<bool>(false);
  auto deep_options = std::make_shared<SearchLimits>();
  check
      ->add_option("GAME", *path,
                   "the game file, read once (a pipe will do), or its source (.toml), compiled "
                   "in memory")
      ->required();
  check->add_flag("--strict", *strict, "count warnings as errors for the exit code");
  check->add_flag("--deep", *deep,
                  "also search every state the game reaches: what play never uses, the best "
                  "winning score, and every trap with what it costs");
  check
      ->add_option("--max-states", deep_options->max_states,
                   "with --deep, states to store at most (default: what fits in about 1 GiB)")
      ->check(CLI::PositiveNumber)
      ->type_name("N");
  check
      ->add_option("--threads", deep_options->threads,
                   "with --deep, threads to search with (default: every core)")
      ->check(CLI::Range(1u, 1024u))
      ->type_name("N");
  check->footer(
      "Each finding is a line FILE:LINE: error|warning: WHERE: what (SOURCE:LINE:COLUMN for a "
      "source); a count follows. "
      "Exit code: 0 without errors, 1 with errors (or warnings, with --strict), 2 when standard "
      "output cannot be written, 3 when --deep stopped at --max-states, the run-time error's "
      "number when the file cannot be loaded at all.");
  // Without --deep a null pointer is passed, so --max-states and --threads are accepted but have
  // no effect. The captured shared pointers keep the option values alive until the callback runs.
  check->callback([path, strict, deep, deep_options, &exit_code] {
    exit_code = check_game_file(*path, *strict, *deep ? deep_options.get() : nullptr);
  });
}

}  // namespace tamblewick
