#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "source/records.hpp"
#include "world/file_layout.hpp"

namespace tamblewick {

// A place in a source file, 1-based; 0 when there is none.
struct SourcePlace {
  long line = 0;
  long column = 0;
};

struct SourceMessage {
  Severity severity = Severity::error;
  SourcePlace place;
  std::string what;  // in UTF-8, as the source holds its texts
};

// A game source compiled: the lines of the game file (code page 437, no
// line ends), and where in the source each field came from. With errors
// there are no lines.
struct CompiledSource {
  std::vector<std::string> lines;
  std::array<SourcePlace, GAME_FILE_LINES + 1> origin{};
  std::vector<SourceMessage> messages;
  RecordIds ids;  // the id of each record the source lists
  bool failed() const { return lines.empty(); }
};

// Compiles the TOML source of a game (see docs/source-format.md).
CompiledSource compile_source(std::string_view source_text);

// A plain text as the source gives it, laid out for the screen: the blank
// in front of a word that would run across the end of a row is widened so
// that the word starts the next row. Texts of at most 79 characters stay
// as they are.
std::string lay_out(std::string_view text);

// The code page 437 byte of a character of the source, or -1 when a game
// file cannot hold it.
int game_byte(char32_t code_point);

}  // namespace tamblewick
