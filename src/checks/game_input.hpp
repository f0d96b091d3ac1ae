#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "checks/checker.hpp"
#include "gamefile/report.hpp"
#include "source/source_compile.hpp"

namespace tamblewick {

// Whether a path names a game's source rather than its game file: it ends
// in ".toml" (in any letter case).
bool is_source_path(std::string_view path);

// The largest source the tools read: far more than any game's source.
inline constexpr std::size_t SOURCE_SIZE_LIMIT = 4 << 20;

// A game as the authors' tools read it: a game file, read once as `check`
// reads it (a pipe will do), or a source, compiled in memory and then read
// the same way from the lines it compiles to. Either way the tools see the
// game the runner would play, and every finding knows its place in what
// the author wrote.
struct GameInput {
  std::string path;
  bool from_source = false;
  int read_error = 0;       // the source could not be read: the system's error number
  CompiledSource compiled;  // a source's: its own messages, where each field came from, its ids
  CheckedFile checked;      // the game as loaded, the line of each field, check's findings
  std::string game_text;    // a source's compiled file (CR LF lines); empty for a game file

  // The game loaded: it can be played, mapped and searched.
  bool loaded() const { return read_error == 0 && !compiled_failed() && !checked.failure; }
  bool compiled_failed() const { return from_source && read_error == 0 && compiled.failed(); }
};

// Reads the game at `path`, a game file or (by its name) a source.
GameInput read_game_input(const std::string& path);
// Reads the source at `path`, whatever its name.
GameInput read_source_input(const std::string& path);
// A source's text, compiled as if read from `path` (an editor's unsaved
// text, say).
GameInput source_input_from_text(const std::string& path, std::string_view text);

// Where a field stands, as a message names it: GAME.QAV:LINE, or in a
// source SOURCE:LINE:COLUMN. The place refers to `input.path`.
MessagePlace field_place(const GameInput& input, int field);

// A finding as a tool reports it: at its place, and its text (the field's
// label and what was found, game texts shown as their glyphs).
struct PlacedFinding {
  MessagePlace place;
  Severity severity = Severity::warning;
  std::string what;
};

// A finding about the input's game (check's, or a search's) at the place
// of its field.
PlacedFinding placed_finding(const GameInput& input, const Finding& finding);

// Every finding of the input in the order an editor walks through them: a
// source's own messages with the game's findings at the places in the
// source their fields came from; a file's findings at their lines.
std::vector<PlacedFinding> placed_findings(const GameInput& input);

// What stopped the input from loading, said as the tools say it on
// standard error; empty when it loaded (a source's errors are findings).
std::string input_failure_line(const GameInput& input);

}  // namespace tamblewick
