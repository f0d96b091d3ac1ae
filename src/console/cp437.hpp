#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen.hpp"

namespace tamblewick {

// The code page 437 glyph that shows a byte on the screen.
char32_t cp437_glyph(std::uint8_t byte);

// The byte whose glyph is the given character, or -1 when code page 437 has
// none. Control codes below 32 map to themselves.
int cp437_byte(char32_t code_point);

// Writes the UTF-8 form of a character of the basic plane (at most three
// bytes) and returns its length.
std::size_t append_utf8(char32_t code_point, char* out);

// Game text as it shows on the screen, as UTF-8: printable ASCII as it
// stands, every other byte as its glyph, so no control character reaches a
// terminal raw.
std::string cp437_to_utf8(std::string_view bytes);

// Longest UTF-8 form of a row.
inline constexpr std::size_t ROW_UTF8_CAPACITY = SCREEN_COLUMNS * 3;

// Writes a screen row as UTF-8 without its trailing blanks and returns the
// length. `out` must hold ROW_UTF8_CAPACITY bytes.
std::size_t row_to_utf8(const std::array<Cell, SCREEN_COLUMNS>& row, char* out);

}  // namespace tamblewick
