#pragma once

#include <array>
#include <cstdint>

namespace tamblewick {

inline constexpr int SCREEN_COLUMNS = 80;
inline constexpr int SCREEN_ROWS = 25;

// Colour numbers of the PC text palette, as game files use them.
enum Colour : std::uint8_t {
  BLACK = 0,
  BLUE = 1,
  GREEN = 2,
  CYAN = 3,
  RED = 4,
  MAGENTA = 5,
  BROWN = 6,
  LIGHT_GREY = 7,
};

// One character cell: a byte shown as its code page 437 glyph, on a
// background colour, in light grey or (bright) white.
struct Cell {
  std::uint8_t byte = ' ';
  std::uint8_t background = BLACK;
  bool bright = false;

  bool operator==(const Cell&) const = default;
};

// A rectangle of the screen in 1-based screen coordinates, edges included.
struct Window {
  int left = 1;
  int top = 1;
  int right = SCREEN_COLUMNS;
  int bottom = SCREEN_ROWS;

  bool operator==(const Window&) const = default;
};

// The whole 80 x 25 text screen. Positions held here are screen
// coordinates; the console operations take and give window coordinates.
struct Screen {
  std::array<std::array<Cell, SCREEN_COLUMNS>, SCREEN_ROWS> cells{};
  Window window;
  int column = 1;  // cursor
  int row = 1;
  std::uint8_t background = BLACK;  // colours of the next character written
  bool bright = false;

  Cell& at(int screen_column, int screen_row) { return cells[screen_row - 1][screen_column - 1]; }
  const Cell& at(int screen_column, int screen_row) const {
    return cells[screen_row - 1][screen_column - 1];
  }
};

}  // namespace tamblewick
