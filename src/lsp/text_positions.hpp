#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tamblewick::lsp {

// Places in a document as the protocol gives them: a line from 0 and a
// column in UTF-16 code units; and as the compiler gives them: a line and
// a column in characters (code points), both from 1.

struct Position {
  long line = 0;
  long character = 0;
  friend bool operator==(const Position&, const Position&) = default;
};
struct Range {
  Position start;
  Position end;
};

// The byte offset of each line's start in a text.
struct LineStarts {
  std::vector<std::size_t> starts;
};
LineStarts line_starts(std::string_view text);

// A line's text without its line end; empty past the last line.
std::string_view line_text(std::string_view text, const LineStarts& lines, long line);

// The protocol's position of a compiler's place (line and column from 1,
// the column in characters); a column past the line's end stops there.
Position protocol_position(std::string_view text, const LineStarts& lines, long line, long column);
// The byte offset of a protocol position in the text, kept within the text.
std::size_t offset_of(std::string_view text, const LineStarts& lines, Position position);
// The protocol's position of a byte offset.
Position position_of(std::string_view text, const LineStarts& lines, std::size_t offset);

// UTF-16 code units of a UTF-8 text.
long utf16_length(std::string_view text);

}  // namespace tamblewick::lsp
