// Lines and columns: the compiler's characters, the protocol's UTF-16 code units.
#include "lsp/text_positions.hpp"

#include <algorithm>

namespace tamblewick::lsp {

namespace {

// The length in bytes of the UTF-8 sequence a byte begins (1 for a byte
// that begins none, so that every byte is passed over).
std::size_t sequence_length(unsigned char first) {
  // Bytes below 0xC0 are ASCII or continuation bytes. Above that the first byte tells the length:
  // 0xC3 begins two bytes, 0xE2 three and 0xF0 four.
  if (first < 0xC0) return 1;
  if (first < 0xE0) return 2;
  return first < 0xF0 ? 3 : 4;
}

// UTF-16 code units of the character a byte begins.
long units_of(unsigned char first) {
  // Four-byte sequences encode characters beyond U+FFFF, which UTF-16 writes as a surrogate pair.
  return first >= 0xF0 ? 2 : 1;
}

}  // namespace

LineStarts line_starts(std::string_view text) {
  LineStarts lines;
  lines.starts.push_back(0);
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\n') lines.starts.push_back(at + 1);
  }
  return lines;
}

std::string_view line_text(std::string_view text, const LineStarts& lines, long line) {
  if (line < 0 || static_cast<std::size_t>(line) >= lines.starts.size()) return {};
  const std::size_t begin = lines.starts[static_cast<std::size_t>(line)];
  std::size_t end = static_cast<std::size_t>(line) + 1 < lines.starts.size()
                        ? lines.starts[static_cast<std::size_t>(line) + 1] - 1
                        : text.size();
  if (end > begin && text[end - 1] == '\r') --end;
  return text.substr(begin, end - begin);
}

Position protocol_position(std::string_view text, const LineStarts& lines, long line, long column) {
  if (line <= 0) return {};
  const std::string_view row = line_text(text, lines, line - 1);
  long units = 0;
  std::size_t at = 0;
  // Counting begins at 1 because column 1 has nothing before it. In a row of one four-byte
  // character followed by "ab", column 3 passes two characters and gives 2 + 1 = 3 units.
  for (long passed = 1; passed < column && at < row.size(); ++passed) {
    const auto first = static_cast<unsigned char>(row[at]);
    units += units_of(first);
    at += sequence_length(first);
  }
  return {line - 1, units};
}

std::size_t offset_of(std::string_view text, const LineStarts& lines, Position position) {
  if (position.line < 0) return 0;
  if (static_cast<std::size_t>(position.line) >= lines.starts.size()) return text.size();
  const std::string_view row = line_text(text, lines, position.line);
  const std::size_t begin = lines.starts[static_cast<std::size_t>(position.line)];
  std::size_t at = 0;
  // A position between the two halves of a surrogate pair lands behind the whole character, never
  // inside its bytes.
  for (long units = 0; units < position.character && at < row.size();) {
    const auto first = static_cast<unsigned char>(row[at]);
    units += units_of(first);
    // A sequence cut short at the row's end would otherwise carry the offset past the row.
    at = std::min(row.size(), at + sequence_length(first));
  }
  return begin + at;
}

Position position_of(std::string_view text, const LineStarts& lines, std::size_t offset) {
  offset = std::min(offset, text.size());
  const auto after = std::upper_bound(lines.starts.begin(), lines.starts.end(), offset);
  const auto line = static_cast<long>(after - lines.starts.begin()) - 1;
  const std::size_t begin = lines.starts[static_cast<std::size_t>(line)];
  return {line, utf16_length(text.substr(begin, offset - begin))};
}

long utf16_length(std::string_view text) {
  long units = 0;
  for (std::size_t at = 0; at < text.size();
       at += sequence_length(static_cast<unsigned char>(text[at])))
    units += units_of(static_cast<unsigned char>(text[at]));
  return units;
}

}  // namespace tamblewick::lsp
