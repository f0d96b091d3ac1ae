// `tamblewick compile`: a TOML source to a checked game file, findings pointing into the source.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "app/commands.hpp"
#include "gamefile/files.hpp"
#include "gamefile/report.hpp"
#include "gamefile/writer.hpp"
#include "tools/checker.hpp"
#include "tools/source_compile.hpp"

namespace tamblewick {

namespace {

constexpr std::size_t SOURCE_SIZE_LIMIT = 4 << 20;  // far more than any game's source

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

void report_source_messages(const std::string& source, const CompiledSource& compiled,
                            Tally& tally) {
  for (const SourceMessage& message : compiled.messages) {
    tally.count(message.severity);
    report({source, message.place.line, message.place.column}, kind_of(message.severity),
           message.what);
  }
}

// The game's findings, at the places in the source the fields came from, in
// the order of the source, as an editor walks through them.
void report_game_findings(const std::string& source, const CompiledSource& compiled,
                          const CheckedFile& checked, Tally& tally) {
  std::vector<std::pair<SourcePlace, const Finding*>> found;
  for (const Finding& finding : checked.findings) {
    tally.count(finding.severity);
    found.emplace_back(compiled.origin[finding.field], &finding);
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.first.line != b.first.line ? a.first.line < b.first.line
                                        : a.first.column < b.first.column;
  });
  for (const auto& [place, finding] : found) {
    report(
        {source, place.line, place.column}, kind_of(finding->severity),
        shown_text(field_label(*checked.world, finding->field)) + ": " + shown_text(finding->what));
  }
}

// The source's text, unless the output would overwrite it or it cannot be
// read: 0, or the exit code, the reason said.
int read_source(const std::string& source, const std::string& output, std::string& text) {
  if (same_file(source, output)) {
    report_error(source, "the output would be the source itself; name another with -o");
    return EXIT_USAGE;
  }
  WholeFile file = read_whole_file(source, SOURCE_SIZE_LIMIT);
  if (file.error != 0) {
    report_error(source, cannot("read", file.error));
    return EXIT_CANNOT_WRITE;
  }
  text = std::move(file.bytes);
  return 0;
}

// The game file as it will be written, checked as `check` would check it,
// its findings reported: 0 when it may be written, or the exit code.
int check_before_writing(const CompileOptions& options, const std::string& output,
                         const CompiledSource& compiled, const std::string& game, Tally& tally) {
  MemoryFile file;
  if (const int error = open_memory_file(file, game); error != 0) {
    report_error(output, cannot("check the game", error));
    return EXIT_CANNOT_WRITE;
  }
  const CheckedFile checked = check_file(file.path);
  report_game_findings(options.source, compiled, checked, tally);
  if (checked.failure) write_line(stderr, load_failure_line(output, *checked.failure));
  const bool refused =
      (tally.errors > 0 || (options.strict && tally.warnings > 0)) && !options.force;
  if (tally.errors + tally.warnings > 0)
    write_line(stderr, count_line(options.source, tally.errors, tally.warnings) +
                           (refused ? "; nothing written" : ""));
  return refused || checked.failure ? 1 : 0;
}

int compile_file(const CompileOptions& options) {
  // A full game can have hundreds of findings: written in blocks, not a
  // write a line (the program's exit flushes them).
  std::setvbuf(stderr, nullptr, _IOFBF, 1 << 16);
  const std::string& source = options.source;
  const std::string output = options.output.empty() ? default_output(source) : options.output;
  std::string text;
  if (const int unread = read_source(source, output, text); unread != 0) return unread;
  const CompiledSource compiled = compile_source(text);
  Tally tally;
  report_source_messages(source, compiled, tally);
  if (compiled.failed()) {
    write_line(stderr, count_line(source, tally.errors, tally.warnings));
    return 1;
  }
  const std::string game = game_file_text(compiled.lines);
  if (const int refused = check_before_writing(options, output, compiled, game, tally); refused)
    return refused;
  if (const int error = replace_file(output, game); error != 0) {
    report_error(output, cannot("write", error));
    return EXIT_CANNOT_WRITE;
  }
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
      "complete. Exit code: 0 when written, 1 on errors in the source or the game, 2 when a "
      "file cannot be read or written. The source format: docs/source-format.md.");
  command->callback([options, &exit_code] { exit_code = compile_file(*options); });
}

}  // namespace tamblewick
