#pragma once

#include <optional>
#include <string_view>

#include "gamefile/text_file.hpp"
#include "world/text.hpp"
#include "world/world.hpp"

namespace tamblewick {

// The number syntax of game files: an optional sign, then decimal digits
// (at most 31 bits of magnitude) or "$" and hexadecimal digits (at most 32
// bits). The result is the low 16 bits of the value; nothing else may follow.
std::optional<Number> parse_number(std::string_view text);

// Consumes the rest of the current line: up to and including the next CR,
// and one LF directly after it.
void skip_rest_of_line(TextFile& file);

// Consumes and returns the buffered characters before the next CR or
// character 26, at most `limit` of them; empty when the buffer is used up.
std::string_view take_line_characters(TextFile& file, std::size_t limit);

// The first N characters of the line exactly as they stand.
template <std::size_t N>
Text<N> read_text_line(TextFile& file) {
  Text<N> text;
  while (!text.full()) {
    const int c = peek_char(file);
    if (c == END_OF_DATA || c == CR) break;
    text.append(take_line_characters(file, N - text.size()));
  }
  skip_rest_of_line(file);
  return text;
}

// The first number token from here on, across blank lines; the rest of its
// line is skipped. A token that is not a number throws run-time error 106,
// naming the token and its line.
Number read_integer_line(TextFile& file);

// The first two characters of a line as a number, 0 when they are none.
// `cut_trailing_blank` lets a digit followed by a blank count as the digit.
Number read_short_number(TextFile& file, bool cut_trailing_blank = false);

}  // namespace tamblewick
