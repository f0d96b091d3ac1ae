// `tamblewick check`, and the load every tool starts with.
#include <cstdio>
#include <memory>

#include "app/commands.hpp"
#include "gamefile/loader.hpp"
#include "gamefile/report.hpp"
#include "tools/checker.hpp"

namespace tamblewick {

int check_game_file(const std::string& path, bool strict) {
  const CheckedFile checked = check_file(path);
  for (const Finding& finding : checked.findings) {
    write_line(stdout, finding_line(path, finding.line, finding,
                                    field_label(*checked.world, finding.field)));
  }
  if (checked.failure) write_line(stderr, load_failure_line(path, *checked.failure));
  if (!checked.failure || checked.failure->number == ERROR_BAD_NUMBER) {
    write_line(stdout, count_line(path, checked.errors, checked.warnings));
  }
  if (!finish_standard_output()) return EXIT_CANNOT_WRITE;
  if (checked.failure) return checked.failure->number;
  return checked.errors > 0 || (strict && checked.warnings > 0) ? 1 : 0;
}

int load_for_tool(const std::string& path, World& world) {
  try {
    load_game(path, world);
  } catch (const RunTimeError& error) {
    write_line(stderr, load_failure_line(path, error));
    return error.number;
  }
  return 0;
}

void add_check_command(CLI::App& app, int& exit_code) {
  auto* check = app.add_subcommand(
      "check", "report what an author should know about a game file, line by line");
  auto path = std::make_shared<std::string>();
  auto strict = std::make_shared<bool>(false);
  check->add_option("GAME", *path, "the game file, read once (a pipe will do)")->required();
  check->add_flag("--strict", *strict, "count warnings as errors for the exit code");
  check->footer(
      "Each finding is a line FILE:LINE: error|warning: WHERE: what; a count follows. "
      "Exit code: 0 without errors, 1 with errors (or warnings, with --strict), 2 when standard "
      "output cannot be written, the run-time error's number when the file cannot be loaded at "
      "all.");
  check->callback([path, strict, &exit_code] { exit_code = check_game_file(*path, *strict); });
}

}  // namespace tamblewick
