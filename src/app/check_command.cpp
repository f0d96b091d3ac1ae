// `tamblewick check`, and the load every tool starts with.
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "app/commands.hpp"
#include "gamefile/loader.hpp"
#include "gamefile/report.hpp"
#include "tools/checker.hpp"
#include "tools/deep_check.hpp"

namespace tamblewick {

namespace {

constexpr int EXIT_STATE_LIMIT = 3;

// The search-backed findings, at the lines the fields were read from;
// false when the search stopped before it had seen every state.
bool check_deeply(const std::string& path, const CheckedFile& checked,
                  const DeepCheckOptions& options, int& warnings) {
  DeepCheck deep;
  try {
    deep = deep_check(*checked.world, options);
  } catch (const std::length_error& error) {
    report({path}, MessageKind::warning,
           std::string("the deep check cannot search this game: ") + error.what());
    return false;
  }
  if (deep.end != DeepCheckEnd::complete) {
    report({path}, MessageKind::warning,
           "the deep check stopped at the limit of " + std::to_string(deep.states) +
               " states (--max-states) before it had seen every state; it reports nothing");
    return false;
  }
  for (const Finding& finding : deep.findings) {
    const long line = finding.field > 0 ? checked.field_lines[finding.field] : 0;
    write_line(stdout,
               finding_line(path, line, finding, field_label(*checked.world, finding.field)));
  }
  warnings += static_cast<int>(deep.findings.size());
  return true;
}

}  // namespace

int check_game_file(const std::string& path, bool strict, const DeepCheckOptions* deep) {
  const CheckedFile checked = check_file(path);
  for (const Finding& finding : checked.findings) {
    write_line(stdout, finding_line(path, finding.line, finding,
                                    field_label(*checked.world, finding.field)));
  }
  int warnings = checked.warnings;
  bool complete = true;
  if (deep != nullptr && !checked.failure) complete = check_deeply(path, checked, *deep, warnings);
  if (checked.failure) write_line(stderr, load_failure_line(path, *checked.failure));
  if (!checked.failure || checked.failure->number == ERROR_BAD_NUMBER) {
    write_line(stdout, count_line(path, checked.errors, warnings));
  }
  if (!finish_standard_output()) return EXIT_CANNOT_WRITE;
  if (checked.failure) return checked.failure->number;
  if (checked.errors > 0 || (strict && warnings > 0)) return 1;
  return complete ? 0 : EXIT_STATE_LIMIT;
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
  auto deep = std::make_shared<bool>(false);
  auto deep_options = std::make_shared<DeepCheckOptions>();
  check->add_option("GAME", *path, "the game file, read once (a pipe will do)")->required();
  check->add_flag("--strict", *strict, "count warnings as errors for the exit code");
  check->add_flag("--deep", *deep,
                  "also search every state the game reaches: what play never uses, the best "
                  "winning score, and every trap with what it costs");
  check
      ->add_option("--max-states", deep_options->max_states,
                   "with --deep, states to store at most (default: what fits in about 1 GiB)")
      ->check(CLI::PositiveNumber);
  check
      ->add_option("--threads", deep_options->threads,
                   "with --deep, threads to search with (default: every core)")
      ->check(CLI::Range(1u, 1024u));
  check->footer(
      "Each finding is a line FILE:LINE: error|warning: WHERE: what; a count follows. "
      "Exit code: 0 without errors, 1 with errors (or warnings, with --strict), 2 when standard "
      "output cannot be written, 3 when --deep stopped at --max-states, the run-time error's "
      "number when the file cannot be loaded at all.");
  check->callback([path, strict, deep, deep_options, &exit_code] {
    exit_code = check_game_file(*path, *strict, *deep ? deep_options.get() : nullptr);
  });
}

}  // namespace tamblewick
