#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "app/commands.hpp"
#include "gamefile/writer.hpp"
#include "tools/checker.hpp"
#include "tools/source_compile.hpp"
#include "tools/tool_files.hpp"

namespace tamblewick {

namespace {

struct CompileOptions {
  std::string source;
  std::string output;
  bool force = false;
  bool strict = false;
};

void say(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
}

std::string at(const std::string& source, SourcePlace place) {
  std::string text = escaped_name(source);
  if (place.line > 0) text += ":" + std::to_string(place.line) + ":" + std::to_string(place.column);
  return text;
}

std::string severity_word(Severity severity) {
  return severity == Severity::error ? "error" : "warning";
}

std::string default_output(const std::string& source) {
  return std::filesystem::path(source).replace_extension(".QAV").string();
}

int compile_file(const CompileOptions& options) {
  // A full game can have hundreds of findings: written in blocks, not a
  // write a line (the program's exit flushes them).
  std::setvbuf(stderr, nullptr, _IOFBF, 1 << 16);
  const std::string& source = options.source;
  const std::string output = options.output.empty() ? default_output(source) : options.output;
  if (same_file(source, output)) {
    say(escaped_name(source) +
        ": error: the output would be the source itself; name another with -o");
    return 2;
  }
  const FileText text = read_whole_file(source);
  if (!text.error.empty()) {
    say(escaped_name(source) + ": error: cannot read: " + text.error);
    return 2;
  }
  const CompiledSource compiled = compile_source(text.text);
  int errors = 0;
  int warnings = 0;
  for (const SourceMessage& message : compiled.messages) {
    (message.severity == Severity::error ? errors : warnings) += 1;
    say(at(source, message.place) + ": " + severity_word(message.severity) + ": " +
        escaped_name(message.what));
  }
  if (compiled.failed()) {
    say(count_line(source, errors, warnings));
    return 1;
  }

  // The file as written is checked as `check` would check it.
  PendingOutput pending = write_pending(output, game_file_text(compiled.lines));
  if (!pending.error.empty()) {
    say(escaped_name(output) + ": error: cannot write: " + pending.error);
    return 2;
  }
  const CheckedFile checked = check_file(pending.temporary);
  std::vector<std::pair<SourcePlace, std::string>> found;
  for (const Finding& finding : checked.findings) {
    (finding.severity == Severity::error ? errors : warnings) += 1;
    found.emplace_back(compiled.origin[finding.field],
                       severity_word(finding.severity) + ": " +
                           shown_text(field_label(*checked.world, finding.field)) + ": " +
                           shown_text(finding.what));
  }
  // In the order of the source, as an editor walks through them.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.first.line != b.first.line ? a.first.line < b.first.line
                                        : a.first.column < b.first.column;
  });
  for (const auto& [place, what] : found) say(at(source, place) + ": " + what);
  const bool refused = (errors > 0 || (options.strict && warnings > 0)) && !options.force;
  if (errors + warnings > 0)
    say(count_line(source, errors, warnings) + (refused ? "; nothing written" : ""));
  if (refused || checked.failure) {
    discard(pending);
    return 1;
  }
  if (!commit(pending)) {
    say(escaped_name(output) + ": error: cannot write: " + pending.error);
    return 2;
  }
  return errors > 0 ? 1 : 0;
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
      "complete. Exit code: 0 when written, 1 on errors in the source or the game, 2 when a "
      "file cannot be read or written. The source format: docs/source-format.md.");
  command->callback([options, &exit_code] { exit_code = compile_file(*options); });
}

}  // namespace tamblewick
