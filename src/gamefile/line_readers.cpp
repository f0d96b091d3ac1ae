#include "gamefile/line_readers.hpp"

#include <algorithm>
#include <cstdint>

namespace tamblewick {

namespace {

constexpr std::size_t TOKEN_LIMIT = 32;

int digit_value(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  return value < base ? value : -1;
}

}  // namespace

std::optional<Number> parse_number(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  std::int64_t limit = 0x7FFFFFFF;
  if (!text.empty() && text.front() == '$') {
    base = 16;
    limit = 0xFFFFFFFF;
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    const int digit = digit_value(c, base);
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
    if (value > limit) return std::nullopt;
  }
  if (negative) value = -value;
  return static_cast<Number>(static_cast<std::uint16_t>(value & 0xFFFF));
}

std::string_view take_line_characters(TextFile& file, std::size_t limit) {
  const char* start = reinterpret_cast<const char*>(file.buffer.data() + file.position);
  std::size_t count = 0;
  const std::size_t available = std::min(limit, file.filled - file.position);
  while (count < available && start[count] != CR && start[count] != CTRL_Z) ++count;
  file.position += count;
  return {start, count};
}

void skip_rest_of_line(TextFile& file) {
  for (int c = peek_char(file); c != END_OF_DATA; c = peek_char(file)) {
    if (c != CR) {
      take_line_characters(file, file.buffer.size());
      continue;
    }
    skip_char(file);
    if (peek_char(file) == LF) skip_char(file);
    return;
  }
}

Number read_integer_line(TextFile& file) {
  int c = peek_char(file);
  while (c != END_OF_DATA && c <= ' ') {
    skip_char(file);
    c = peek_char(file);
  }
  if (c == END_OF_DATA) return 0;

  const int line = file.line;
  Text<TOKEN_LIMIT> token;
  while (c != END_OF_DATA && c > ' ') {
    token.append(static_cast<char>(c));  // beyond the limit: consumed and dropped
    skip_char(file);
    c = peek_char(file);
  }
  const std::optional<Number> value = parse_number(token.view());
  if (!value) {
    RunTimeError error{ERROR_BAD_NUMBER, SITE_FILE_NUMBER};
    error.file_line = line;
    error.text = token;
    throw error;
  }
  skip_rest_of_line(file);
  return *value;
}

Number read_short_number(TextFile& file, bool cut_trailing_blank) {
  Text<2> text = read_text_line<2>(file);
  if (cut_trailing_blank && text.size() == 2 && text[1] == ' ') text.truncate(1);
  std::string_view digits = text.view();
  while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  return parse_number(digits).value_or(0);
}

}  // namespace tamblewick
