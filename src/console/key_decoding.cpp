// Key bytes as the runner's keys: UTF-8, line ends, Backspace, Escape and the arrow sequences.
#include "console/key_decoding.hpp"

#include <algorithm>

#include "console/cp437.hpp"

namespace tamblewick {

namespace {

// Turns the front of a byte buffer into one key and the number of bytes it used up. decode_key
// picks a branch by the first byte: escape_key, with control_sequence behind it, for ESC, utf8_key
// for bytes from 0x80, and a direct answer for the rest. No state is kept between calls, so an
// incomplete key comes back with length 0 and the same bytes must be passed again with more behind
// them.
constexpr int ESC = 0x1B;
constexpr std::size_t SEQUENCE_LIMIT = 32;  // longer escape sequences are cut here

int byte_at(std::string_view bytes, std::size_t index) {
  return static_cast<unsigned char>(bytes[index]);
}

bool final_byte(int byte) {
  return byte >= 0x40 && byte <= 0x7E;
}

Key cursor_key(int final) {
  if (final == 'A') return KEY_HISTORY_BACK;
  if (final == 'B') return KEY_HISTORY_FORWARD;
  return KEY_OTHER;
}

// ESC [ parameters and intermediates, then one final byte.
DecodedKey control_sequence(std::string_view bytes, bool more_may_follow) {
  // Starts behind ESC and [. For ESC [ 1 ; 5 A the final byte is at index 5, giving
  // KEY_HISTORY_BACK with length 6; the parameters are ignored.
  for (std::size_t i = 2; i < bytes.size() && i < SEQUENCE_LIMIT; ++i) {
    const int byte = byte_at(bytes, i);
    if (final_byte(byte)) return {cursor_key(byte), i + 1};
    // The offending byte is left out of the length, so the next call decodes it as a key of its
    // own.
    if (byte < 0x20 || byte > 0x3F) return {KEY_OTHER, i};  // broken off
  }
  if (bytes.size() < SEQUENCE_LIMIT && more_may_follow) return {KEY_NONE, 0};
  return {KEY_OTHER, std::min(bytes.size(), SEQUENCE_LIMIT)};
}

DecodedKey escape_key(std::string_view bytes, bool more_may_follow) {
  if (bytes.size() == 1)
    return more_may_follow ? DecodedKey{KEY_NONE, 0} : DecodedKey{KEY_ESCAPE, 1};
  const int second = byte_at(bytes, 1);
  if (second == '[') return control_sequence(bytes, more_may_follow);
  if (second == 'O') {
    if (bytes.size() == 2)
      return more_may_follow ? DecodedKey{KEY_NONE, 0} : DecodedKey{KEY_ESCAPE, 1};
    const int third = byte_at(bytes, 2);
    if (final_byte(third)) return {cursor_key(third), 3};
  }
  return {KEY_ESCAPE, 1};  // Escape, then whatever followed it on its own
}

bool continuation(int byte) {
  return byte >= 0x80 && byte <= 0xBF;
}

// A UTF-8 character typed as its code page 437 byte; bytes that are not
// UTF-8 are typed as they are.
DecodedKey utf8_key(std::string_view bytes, bool more_may_follow) {
  const int lead = byte_at(bytes, 0);
  std::size_t length = 0;
  char32_t code_point = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = static_cast<char32_t>(lead & 0x1F);
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = static_cast<char32_t>(lead & 0x0F);
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = static_cast<char32_t>(lead & 0x07);
  } else {
    return {lead, 1};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i == bytes.size()) return more_may_follow ? DecodedKey{KEY_NONE, 0} : DecodedKey{lead, 1};
    const int byte = byte_at(bytes, i);
    if (!continuation(byte)) return {lead, 1};
    // For C3 A9 the lead leaves 3, and 3 << 6 | 0x29 gives 0xE9.
    code_point = (code_point << 6) | static_cast<char32_t>(byte & 0x3F);
  }
  // Two-byte forms need no test because leads start at 0xC2. E0 80 80 would give 0, below 0x800,
  // so only its lead byte is typed.
  const bool overlong =
      (length == 3 && code_point < 0x800) || (length == 4 && code_point < 0x10000);
  const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
  if (overlong || surrogate || code_point > 0x10FFFF) return {lead, 1};
  const int typed = cp437_byte(code_point);
  // The full length goes with KEY_NONE, which tells a character without a byte from an incomplete
  // one.
  return {typed < 0 ? KEY_NONE : typed, length};
}

}  // namespace

DecodedKey decode_key(std::string_view bytes, bool more_may_follow, Escapes escapes) {
  const int first = byte_at(bytes, 0);
  switch (first) {
    case '\r':
      // A CR at the end of the buffer is Enter at once, with length 1; decode_key_file relies on
      // that length to skip an LF that arrives later.
      return {KEY_ENTER, bytes.size() > 1 && bytes[1] == '\n' ? 2u : 1u};
    case '\n':
      return {KEY_ENTER, 1};
    case 8:
    case 127:
      return {KEY_BACKSPACE, 1};
    case ESC:
      if (escapes == Escapes::typed) return {KEY_ESCAPE, 1};
      return escape_key(bytes, more_may_follow);
    default:
      if (first >= 0x80) return utf8_key(bytes, more_may_follow);
      return {first, 1};
  }
}

}  // namespace tamblewick
