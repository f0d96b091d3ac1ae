#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "gamefile/text_file.hpp"
#include "world/file_layout.hpp"
#include "world/text.hpp"
#include "world/world.hpp"

namespace tamblewick {

// Of a longer token on an integer line only this many characters count.
inline constexpr std::size_t TOKEN_LIMIT = 32;

// The number syntax of game files: an optional sign, then decimal digits
// (at most 31 bits of magnitude) or "$" and hexadecimal digits (at most 32
// bits); nothing else may follow. The whole value, before any cut.
std::optional<std::int64_t> parse_number_value(std::string_view text);

// The same, as the low 16 bits of the value: what a field receives.
std::optional<Number> parse_number(std::string_view text);

// What a reader did with one field, as its observer is told: where the
// value stood, what the file holds there and what the field received.
struct FieldRead {
  FieldKind kind = FieldKind::text;
  std::size_t capacity = 0;  // of the text; 2 for short numbers; TOKEN_LIMIT for integers
  long line = 0;             // the line the value was read from
  std::string_view kept;     // the characters read into the field (an integer's counted token)
  std::size_t length = 0;    // characters of the line (an integer's whole token)
  std::string_view rest;     // the start of what was skipped after them on the line
  std::size_t rest_length = 0;
  bool rest_has_text = false;          // something other than blanks and controls was skipped
  long lines_skipped = 0;              // line ends skipped in front of an integer's token
  bool lone_line_feed = false;         // a line feed that does not follow a CR was read
  bool no_data = false;                // the data had ended before the field: empty or 0
  bool ctrl_z = false;                 // ... and character 26 ended it
  std::optional<std::int64_t> number;  // numbers: the value as written, none when no number
  Number value = 0;                    // numbers: what the field received
};

// Called once for every field read while TextFile.observer is set, before
// a token that is not a number stops the load.
struct FieldObserver {
  void (*field_read)(void* context, const FieldRead& read) = nullptr;
  void* context = nullptr;
  // Filled by the readers while a field is read.
  FieldRead current;
  Text<80> rest;
};

// Consumes the rest of the current line: up to and including the next CR,
// and one LF directly after it.
void skip_rest_of_line(TextFile& file);

// Consumes and returns the buffered characters before the next CR or
// character 26, at most `limit` of them; empty when the buffer is used up.
std::string_view take_line_characters(TextFile& file, std::size_t limit);

// The observer's side of the readers; they call these only while observed.
void begin_field(TextFile& file, FieldKind kind, std::size_t capacity);
void end_field(TextFile& file, std::string_view kept);

// The first N characters of the line exactly as they stand; the rest of
// the line is skipped.
template <std::size_t N>
Text<N> take_text_line(TextFile& file) {
  Text<N> text;
  while (!text.full()) {
    const int c = peek_char(file);
    if (c == END_OF_DATA || c == CR) break;
    text.append(take_line_characters(file, N - text.size()));
  }
  skip_rest_of_line(file);
  return text;
}

// Each reader comes in two forms: plain, as play reads, and `Observed`,
// which also tells TextFile.observer (which must be set) what it read.
template <std::size_t N, bool Observed = false>
Text<N> read_text_line(TextFile& file) {
  if constexpr (!Observed) {
    return take_text_line<N>(file);
  } else {
    begin_field(file, FieldKind::text, N);
    Text<N> text = take_text_line<N>(file);
    end_field(file, text.view());
    return text;
  }
}

// The first number token from here on, across blank lines; the rest of its
// line is skipped. A token that is not a number throws run-time error 106,
// naming the token and its line.
template <bool Observed = false>
Number read_integer_line(TextFile& file);

// The first two characters of a line as a number, 0 when they are none.
// `cut_trailing_blank` lets a digit followed by a blank count as the digit.
template <bool Observed = false>
Number read_short_number(TextFile& file, bool cut_trailing_blank = false);

extern template Number read_integer_line<false>(TextFile& file);
extern template Number read_integer_line<true>(TextFile& file);
extern template Number read_short_number<false>(TextFile& file, bool cut_trailing_blank);
extern template Number read_short_number<true>(TextFile& file, bool cut_trailing_blank);

}  // namespace tamblewick
