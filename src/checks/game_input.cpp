// The game a tool reads: a game file as check reads it, or its source compiled in memory.
#include "checks/game_input.hpp"

#include <algorithm>

#include "gamefile/files.hpp"
#include "gamefile/writer.hpp"

namespace tamblewick {

namespace {

// Turns a path, or a source's text in memory, into one GameInput, and places the findings about
// it. A source is compiled, turned into game file text and read back by check_file through a
// memory file, so both kinds of input end in the same `checked`. A step that fails returns early
// and leaves the later members at their defaults. The placing functions then branch on
// from_source: a source's fields are looked up in the compiler's origin table, a game file's in
// the lines that check_file noted.
bool ends_with_toml(std::string_view path) {
  constexpr std::string_view extension = ".toml";
  if (path.size() < extension.size()) return false;
  const std::string_view end = path.substr(path.size() - extension.size());
  return std::equal(end.begin(), end.end(), extension.begin(), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

// A source compiled, and its game file read from memory as check reads files.
void compile_input(GameInput& input, std::string_view text) {
  input.compiled = compile_source(text);
  // The compiler's messages stay in input.compiled, where placed_findings collects them;
  // read_error stays 0, so input_failure_line does not call this a read failure.
  if (input.compiled.failed()) return;
  input.game_text = game_file_text(input.compiled.lines);
  MemoryFile file;
  if (const int error = open_memory_file(file, input.game_text); error != 0) {
    input.read_error = error;
    return;
  }
  input.checked = check_file(file.path, &input.compiled.ids);
}

void read_source(GameInput& input) {
  const WholeFile text = read_whole_file(input.path, SOURCE_SIZE_LIMIT);
  if (text.error != 0) {
    input.read_error = text.error;
    return;
  }
  compile_input(input, text.bytes);
}

// The column decides only within one line: 3:9 comes before 4:1.
bool comes_before(const MessagePlace& a, const MessagePlace& b) {
  return a.line != b.line ? a.line < b.line : a.column < b.column;
}

}  // namespace

bool is_source_path(std::string_view path) {
  return ends_with_toml(path);
}

GameInput read_game_input(const std::string& path) {
  if (is_source_path(path)) return read_source_input(path);
  GameInput input;
  input.path = path;
  input.checked = check_file(path);
  return input;
}

GameInput read_source_input(const std::string& path) {
  GameInput input;
  input.path = path;
  input.from_source = true;
  read_source(input);
  return input;
}

GameInput source_input_from_text(const std::string& path, std::string_view text) {
  GameInput input;
  input.path = path;
  input.from_source = true;
  compile_input(input, text);
  return input;
}

MessagePlace field_place(const GameInput& input, int field) {
  // A field outside 1 to GAME_FILE_LINES gets the path alone. The test also guards the origin
  // lookup below, which is indexed by the field number itself, not by field - 1.
  if (field <= 0 || field > GAME_FILE_LINES) return {input.path};
  if (!input.from_source) return {input.path, field_line(input.checked, field)};
  const SourcePlace place = input.compiled.origin[static_cast<std::size_t>(field)];
  return {input.path, place.line, place.column};
}

PlacedFinding placed_finding(const GameInput& input, const Finding& finding) {
  const RecordIds* ids = input.from_source ? &input.compiled.ids : nullptr;
  // The world is dereferenced for the label, so the input must hold one before a finding can be
  // placed.
  return {field_place(input, finding.field), finding.severity,
          shown_text(field_label(*input.checked.world, finding.field, ids)) + ": " +
              shown_text(finding.what)};
}

std::vector<PlacedFinding> placed_findings(const GameInput& input) {
  std::vector<PlacedFinding> placed;
  for (const SourceMessage& message : input.compiled.messages) {
    placed.push_back(
        {{input.path, message.place.line, message.place.column}, message.severity, message.what});
  }
  for (const Finding& finding : input.checked.findings) {
    PlacedFinding at = placed_finding(input, finding);
    // A file's finding keeps the line it was found on, even when its field gives no place. In a
    // source that number would count lines of the compiled text, which the author never wrote.
    if (!input.from_source) at.place.line = finding.line;
    placed.push_back(at);
  }
  if (input.from_source) {
    // The sort is stable, so at equal places the compiler's messages stay ahead of the game's
    // findings.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const auto& a, const auto& b) { return comes_before(a.place, b.place); });
  }
  return placed;
}

std::string input_failure_line(const GameInput& input) {
  if (input.read_error != 0) {
    return message_line({input.path}, MessageKind::error, cannot("read", input.read_error));
  }
  if (input.checked.failure) return load_failure_line(input.path, *input.checked.failure);
  return {};
}

}  // namespace tamblewick
