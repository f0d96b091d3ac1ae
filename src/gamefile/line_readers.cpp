// The three line readers of game files and the number syntax.
#include "gamefile/line_readers.hpp"

#include <algorithm>
#include <cstdint>

namespace tamblewick {

namespace {

// Letters get 10 to 15 whatever the base, and the last step turns a value not below the base into
// -1: 'F' is 15 in base 16 and -1 in base 10.
int digit_value(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  return value < base ? value : -1;
}

// One field can bring several calls, since skip_rest_of_line hands over a buffered piece at a
// time. Lengths therefore add up and flags are only ever set here; begin_field resets them.
void note_skipped(FieldObserver& observer, std::string_view skipped) {
  observer.rest.append(skipped);
  observer.current.rest_length += skipped.size();
  if (skipped.find('\n') != std::string_view::npos) observer.current.lone_line_feed = true;
  for (char c : skipped) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would pass
    // for controls.
    if (static_cast<unsigned char>(c) > ' ') observer.current.rest_has_text = true;
  }
}

// The number syntax, in one place for both forms above.
[[gnu::always_inline]] inline std::optional<std::int64_t> whole_value(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  // The limit holds for the magnitude, before the sign is applied: -2147483647 is a number,
  // -2147483648 is none.
  std::int64_t limit = 0x7FFFFFFF;
  // The sign stands before the "$": "-$10" is -16, while "$-10" fails at the '-'.
  if (!text.empty() && text.front() == '$') {
    base = 16;
    limit = 0xFFFFFFFF;
    text.remove_prefix(1);
  }
  // Refuses an empty text, and also a lone sign or a lone "$".
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    const int digit = digit_value(c, base);
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
    // Tested after each digit, so that the value is within the limit before the next
    // multiplication and 64 bits cannot overflow, however long the text.
    if (value > limit) return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace

std::optional<std::int64_t> parse_number_value(std::string_view text) {
  return whole_value(text);
}

std::optional<Number> parse_number(std::string_view text) {
  const std::optional<std::int64_t> value = whole_value(text);
  if (!value) return std::nullopt;
  // 65537 (0x10001) becomes 1, and -1 keeps the bits 0xFFFF.
  return static_cast<Number>(static_cast<std::uint16_t>(*value & 0xFFFF));
}

std::string_view take_line_characters(TextFile& file, std::size_t limit) {
  // The view returned points into the buffer and is no copy: use it before the buffer is filled
  // again.
  const char* start = reinterpret_cast<const char*>(file.buffer.data() + file.position);
  std::size_t count = 0;
  const std::size_t available = std::min(limit, file.filled - file.position);
  while (count < available && start[count] != CR && start[count] != CTRL_Z) ++count;
  file.position += count;
  return {start, count};
}

void skip_rest_of_line(TextFile& file) {
  // A piece ends where the buffer does, so the loop peeks again until it meets the CR. When the
  // data ends first, no line is counted.
  for (int c = peek_char(file); c != END_OF_DATA; c = peek_char(file)) {
    if (c != CR) {
      const std::string_view skipped = take_line_characters(file, file.buffer.size());
      if (file.observer != nullptr) [[unlikely]]
        note_skipped(*file.observer, skipped);
      continue;
    }
    skip_char(file);
    ++file.line;
    if (peek_char(file) == LF) skip_char(file);
    return;
  }
}

void begin_field(TextFile& file, FieldKind kind, std::size_t capacity) {
  FieldObserver& observer = *file.observer;
  observer.current = FieldRead{};
  observer.rest.assign({});
  observer.current.kind = kind;
  observer.current.capacity = capacity;
  observer.current.line = file.line;
  if (peek_char(file) == END_OF_DATA) {
    observer.current.no_data = true;
    // A byte still unread in the buffer at the end of data tells character 26 from a file that
    // simply ran out.
    observer.current.ctrl_z = file.position < file.filled && file.buffer[file.position] == CTRL_Z;
  }
}

void end_field(TextFile& file, std::string_view kept) {
  FieldObserver& observer = *file.observer;
  FieldRead& read = observer.current;
  read.kept = kept;
  // A line "ABCDE" read into three characters has length 3 + 2 = 5. For an integer,
  // read_integer_line has already set the length of the whole token.
  if (read.kind != FieldKind::integer) read.length = kept.size() + read.rest_length;
  // This view and `kept` point into storage that is reused or goes away after the field, so the
  // callback must copy what it wants to keep.
  read.rest = observer.rest.view();
  if (kept.find('\n') != std::string_view::npos) read.lone_line_feed = true;
  observer.field_read(observer.context, read);
}

template <bool Observed>
Number read_integer_line(TextFile& file) {
  FieldObserver* const observer = Observed ? file.observer : nullptr;
  if constexpr (Observed) begin_field(file, FieldKind::integer, TOKEN_LIMIT);
  int c = peek_char(file);
  // Crosses blanks, control characters and line ends alike, counting a line at each CR.
  for (bool after_cr = false; c != END_OF_DATA && c <= ' '; c = peek_char(file)) {
    if (c == CR) ++file.line;
    if constexpr (Observed) {
      if (c == LF && !after_cr) observer->current.lone_line_feed = true;
      after_cr = c == CR;
    }
    skip_char(file);
  }
  if constexpr (Observed) {
    observer->current.lines_skipped = file.line - observer->current.line;
    observer->current.line = file.line;
    observer->current.no_data = c == END_OF_DATA;
  }
  Text<TOKEN_LIMIT> token;
  std::size_t length = 0;
  while (c != END_OF_DATA && c > ' ') {
    token.append(static_cast<char>(c));  // beyond the limit: consumed and dropped
    // Counts the whole token, though only its first TOKEN_LIMIT characters are parsed: 32 zeros
    // and then a 7 read as 0.
    ++length;
    skip_char(file);
    c = peek_char(file);
  }
  const std::optional<Number> value = parse_number(token.view());
  if constexpr (Observed) {
    observer->current.length = length;
    observer->current.number = parse_number_value(token.view());
    observer->current.value = value.value_or(0);
    // The throw below passes over the end_field at the bottom, so the observer hears of a bad
    // token here.
    if (!value && length > 0) end_field(file, token.view());
  }
  // A length of 0 means that the data ended before a token; that is no error and gives 0.
  if (!value && length > 0) {
    RunTimeError error{ERROR_BAD_NUMBER, SITE_FILE_NUMBER};
    // Still the token's own line, as the rest of it has not been skipped yet.
    error.file_line = static_cast<int>(file.line);
    error.text = token;
    throw error;
  }
  skip_rest_of_line(file);
  if constexpr (Observed) end_field(file, token.view());
  return value.value_or(0);
}

template <bool Observed>
Number read_short_number(TextFile& file, bool cut_trailing_blank) {
  if constexpr (Observed) begin_field(file, FieldKind::short_number, 2);
  const Text<2> text = take_text_line<2>(file);
  std::string_view digits = text.view();
  // With the flag "7 " reads as 7; without it the blank makes it no number, hence 0. Leading
  // blanks are dropped in both cases, so " 7" is 7.
  if (cut_trailing_blank && digits.size() == 2 && digits[1] == ' ') digits.remove_suffix(1);
  while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  const Number value = parse_number(digits).value_or(0);
  if constexpr (Observed) {
    file.observer->current.number = parse_number_value(digits);
    file.observer->current.value = value;
    end_field(file, text.view());
  }
  return value;
}

// The template bodies stand only in this file, and the header declares these four forms extern:
// callers elsewhere link to them.
template Number read_integer_line<false>(TextFile& file);
template Number read_integer_line<true>(TextFile& file);
template Number read_short_number<false>(TextFile& file, bool cut_trailing_blank);
template Number read_short_number<true>(TextFile& file, bool cut_trailing_blank);

}  // namespace tamblewick
