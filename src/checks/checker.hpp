#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/run_time_error.hpp"
#include "gamefile/report.hpp"
#include "source/records.hpp"
#include "world/file_layout.hpp"
#include "world/world.hpp"

namespace tamblewick {

// What an author's check of a game file finds: errors make the game
// unplayable in part (an unwinnable game, an exit that can never be
// taken, a number that stops the load); warnings are what the runner does
// without a word and the pitfalls that are easy to fall into.
struct Finding {
  Severity severity = Severity::warning;
  int field = 0;  // the field (1 to GAME_FILE_LINES) it is about; 0 = the file as a whole
  long line = 0;  // the file's line; 0 = no line (a World checked in memory)
  std::string what;
};

// What reading a game file showed: the game as the runner loads it, the
// line each field was read from, and the findings in the order of the file.
struct CheckedFile {
  std::unique_ptr<World> world = std::make_unique<World>();
  std::array<long, GAME_FILE_LINES + 1> field_lines{};  // 0 for fields never read
  std::vector<Finding> findings;
  std::optional<RunTimeError> failure;  // the file could not be loaded at all
  int errors = 0;
  int warnings = 0;
};

// The line of the file a field stands on, for FILE:LINE in findings: where
// it was read from (after the end of the data, the last line), or its usual
// line (field_name's order) when a malformed number stopped the load first. An action's record
// begins at field_line(checked, action_field(a, action_line::COMMAND)).
long field_line(const CheckedFile& checked, int field);

// Reads the file once, forwards, in bounded memory, through the loader
// itself, and checks the game it loaded.
// With `ids` (the game compiled from a source), findings name records by
// the source's ids.
CheckedFile check_file(std::string_view path, const RecordIds* ids = nullptr);

// The findings about a game in memory, each naming its field; lines are
// left 0. In the order of the fields.
std::vector<Finding> check_game(const World& world, const RecordIds* ids = nullptr);

// "room 3 (Beach), exit north", "action 40 (wind clockwork), once mark",
// "the file"; game texts as stored, not yet made fit for a terminal. With
// a source's ids, as the source gives the field: `room "beach", exits
// north`, `action "wind", once`, `[game] intro`.
std::string field_label(const World& world, int field, const RecordIds* ids = nullptr);

// One finding as a line in the form compilers use, "FILE:LINE: error: WHERE:
// what", with every game text shown through code page 437, so no byte of
// the game reaches the terminal as a control code. `file` is shown as given
// (control codes escaped), `field_file_line` the line to name.
std::string finding_line(std::string_view file, long line, const Finding& finding,
                         std::string_view label);

// What every tool says on standard error when a game file cannot be
// loaded at all: "GAME.QAV: error: cannot be read: no such file (Runtime
// error 002 at 0002:0010.)".
std::string load_failure_line(std::string_view file, const RunTimeError& error);

// "GAME.QAV: 1 error, 2 warnings".
std::string count_line(std::string_view file, int errors, int warnings);

}  // namespace tamblewick
