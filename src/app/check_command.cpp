// `tamblewick check`, and the load every tool starts with.
#include <cstdio>
#include <memory>

#include "app/commands.hpp"
#include "gamefile/report.hpp"
#include "tools/checker.hpp"
#include "tools/game_input.hpp"

namespace tamblewick {

namespace {

MessageKind kind_of(Severity severity) {
  return severity == Severity::error ? MessageKind::error : MessageKind::warning;
}

// Writes the findings; gives the count of errors and of warnings.
std::pair<int, int> write_findings(std::FILE* stream, const GameInput& input) {
  int errors = 0;
  int warnings = 0;
  for (const PlacedFinding& finding : placed_findings(input)) {
    (finding.severity == Severity::error ? errors : warnings) += 1;
    write_line(stream, message_line(finding.place, kind_of(finding.severity), finding.what));
  }
  return {errors, warnings};
}

}  // namespace

int check_game_file(const std::string& path, bool strict) {
  const GameInput input = read_game_input(path);
  const auto [errors, warnings] = write_findings(stdout, input);
  const std::string failure = input_failure_line(input);
  if (!failure.empty()) write_line(stderr, failure);
  const auto& load_failure = input.checked.failure;
  if (input.read_error == 0 && (!load_failure || load_failure->number == ERROR_BAD_NUMBER)) {
    write_line(stdout, count_line(path, errors, warnings));
  }
  if (!finish_standard_output()) return EXIT_CANNOT_WRITE;
  if (input.read_error != 0) return input.read_error;
  if (load_failure) return load_failure->number;
  return errors > 0 || (strict && warnings > 0) ? 1 : 0;
}

int load_for_tool(const std::string& path, World& world) {
  const GameInput input = read_game_input(path);
  if (input.compiled_failed()) {
    const auto [errors, warnings] = write_findings(stderr, input);
    write_line(stderr, count_line(path, errors, warnings));
    return 1;
  }
  if (!input.loaded()) {
    write_line(stderr, input_failure_line(input));
    return input.read_error != 0 ? input.read_error : input.checked.failure->number;
  }
  world = *input.checked.world;
  return 0;
}

void add_check_command(CLI::App& app, int& exit_code) {
  auto* check = app.add_subcommand(
      "check", "report what an author should know about a game file, line by line");
  auto path = std::make_shared<std::string>();
  auto strict = std::make_shared<bool>(false);
  check
      ->add_option("GAME", *path,
                   "the game file, read once (a pipe will do), or its source (.toml), compiled "
                   "in memory")
      ->required();
  check->add_flag("--strict", *strict, "count warnings as errors for the exit code");
  check->footer(
      "Each finding is a line FILE:LINE: error|warning: WHERE: what (SOURCE:LINE:COLUMN for a "
      "source); a count follows. "
      "Exit code: 0 without errors, 1 with errors (or warnings, with --strict), 2 when standard "
      "output cannot be written, the run-time error's number when the file cannot be loaded at "
      "all.");
  check->callback([path, strict, &exit_code] { exit_code = check_game_file(*path, *strict); });
}

}  // namespace tamblewick
