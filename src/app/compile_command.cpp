// `tamblewick compile`: a TOML source to a checked game file, findings pointing into the source.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "app/commands.hpp"
#include "checks/checker.hpp"
#include "checks/game_input.hpp"
#include "gamefile/files.hpp"
#include "gamefile/report.hpp"

namespace tamblewick {

namespace {

struct CompileOptions {
  std::string source;
  std::string output;
  bool force = false;
  bool strict = false;
};

// Findings are counted as they are reported.
struct Tally {
  int errors = 0;
  int warnings = 0;
  void count(Severity severity) { (severity == Severity::error ? errors : warnings) += 1; }
};

MessageKind kind_of(Severity severity) {
  return severity == Severity::error ? MessageKind::error : MessageKind::warning;
}

std::string default_output(const std::string& source) {
  return std::filesystem::path(source).replace_extension(".QAV").string();
}

// The source's messages and the game's findings, in the order of the source.
Tally report_findings(const GameInput& input) {
  Tally tally;
  for (const PlacedFinding& finding : placed_findings(input)) {
    tally.count(finding.severity);
    report(finding.place, kind_of(finding.severity), finding.what);
  }
  return tally;
}

// "wrote GAME.QAV: 9 rooms, 9 items, 10 actions; 0 errors, 2 warnings"
std::string wrote_line(const std::string& output, const RecordIds& ids, const Tally& tally) {
  const auto listed = [](const auto& names) {
    return static_cast<std::size_t>(std::count_if(
        names.begin(), names.end(), [](const std::string& id) { return !id.empty(); }));
  };
  return "wrote " + shown_name(output) + ": " + counted(listed(ids.rooms), "room", "rooms") + ", " +
         counted(listed(ids.items), "item", "items") + ", " +
         counted(listed(ids.actions), "action", "actions") + "; " +
         counted(static_cast<std::size_t>(tally.errors), "error", "errors") + ", " +
         counted(static_cast<std::size_t>(tally.warnings), "warning", "warnings");
}

// The source compiled and its game checked as `check` would check it, in
// memory, unless the output would overwrite the source or it cannot be
// read: 0, or the exit code, the reason said.
int read_source(const std::string& source, const std::string& output, GameInput& input) {
  add_run_input(source, "the source");
  if (const int refused = refuse_output_over_input(output, "-o"); refused != 0) return refused;
  input = read_source_input(source);
  if (input.read_error != 0) {
    write_line(stderr, input_failure_line(input));
    return input.read_error;  // as every tool that reads it says it
  }
  return 0;
}

// Whether the findings refuse the game: 0 when it may be written, or the
// exit code, the count said.
int refusal(const CompileOptions& options, const std::string& output, const GameInput& input,
            const Tally& tally) {
  if (input.checked.failure) write_line(stderr, load_failure_line(output, *input.checked.failure));
  const bool refused =
      input.compiled_failed() ||
      ((tally.errors > 0 || (options.strict && tally.warnings > 0)) && !options.force);
  if (!refused && !input.checked.failure) return 0;
  write_line(stderr, count_line(options.source, tally.errors, tally.warnings) +
                         (input.compiled_failed() ? "" : "; nothing written"));
  return 1;
}

int compile_file(const CompileOptions& options) {
  // A full game can have hundreds of findings: written in blocks, not a
  // write a line (the program's exit flushes them).
  std::setvbuf(stderr, nullptr, _IOFBF, 1 << 16);
  const std::string& source = options.source;
  const std::string output = options.output.empty() ? default_output(source) : options.output;
  GameInput input;
  if (const int unread = read_source(source, output, input); unread != 0) return unread;
  const Tally tally = report_findings(input);
  if (const int refused = refusal(options, output, input, tally); refused != 0) return refused;
  if (const int error = replace_file(output, input.game_text); error != 0) {
    report_error(output, cannot("write", error));
    return EXIT_CANNOT_WRITE;
  }
  write_line(stderr, wrote_line(output, input.compiled.ids, tally));
  return tally.errors > 0 ? 1 : 0;
}

}  // namespace

void add_compile_command(CLI::App& app, int& exit_code) {
  auto* command =
      app.add_subcommand("compile", "write a game file from its TOML source, and check it");
  auto options = std::make_shared<CompileOptions>();
  command->add_option("SOURCE", options->source, "the game's source (TOML, UTF-8)")->required();
  command
      ->add_option("-o,--output", options->output,
                   "the game file to write (default: SOURCE with .QAV in place of .toml)")
      ->type_name("GAME");
  command->add_flag("--strict", options->strict, "refuse warnings as well as errors");
  command->add_flag("--force", options->force,
                    "write the game file even when the check finds errors in the game");
  command->footer(
      "Findings point into the source: SOURCE:LINE:COLUMN: error|warning: what. "
      "Nothing is written when there are errors, and the old file stays until the new one is "
      "complete. Exit code: 0 when written, 1 on errors in the source or the game, 2 when the "
      "game file cannot be written, the system's error number when the source cannot be read "
      "(2: no such file, 27: too large). The source format: man 5 tamblewick-source.");
  command->callback([options, &exit_code] { exit_code = compile_file(*options); });
}

}  // namespace tamblewick
