// The status bar (room, score, moves) and the command prompt below it.
#include "rules/status_bar.hpp"

#include <charconv>

namespace tamblewick {

namespace {

void append_number(Text<SCREEN_COLUMNS>& line, Number number) {
  char digits[8];
  const auto result = std::to_chars(digits, digits + sizeof digits, number);
  // to_chars writes no terminating zero, so the length comes from the end pointer: 250 gives three
  // characters.
  line.append(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

// Only lengthens: a line already at or past the length stays as it is. The length must lie within
// what the line can hold.
void pad_to(Text<SCREEN_COLUMNS>& line, std::size_t length) {
  while (line.size() < length) line.append(' ');
}

void use_window(Console& console, const Window& window) {
  set_window(console, window.left, window.top, window.right, window.bottom);
}

}  // namespace

Text<SCREEN_COLUMNS> status_line(const World& world) {
  Text<SCREEN_COLUMNS> line(" ");
  if (World::Rooms::names(world.current_room)) line.append(world.rooms[world.current_room].name);
  // The blank and a name of up to 27 characters fit before this column; a longer name pushes the
  // score to the right.
  pad_to(line, 28);
  line.append("  Score: ");
  append_number(line, world.score);
  line.append(" out of ");
  append_number(line, world.max_score);
  pad_to(line, 60);
  line.append("No. of moves: ");
  append_number(line, world.moves);
  pad_to(line, 80);
  return line;
}

void draw_status_bar(Console& console, const World& world) {
  use_window(console, BAR_WINDOW);
  set_background(console, world.status_colour);
  set_bright(console, true);
  put_text(console, status_line(world));
  use_window(console, PLAY_AREA);
}

void prompt_for_command(Console& console, World& world) {
  // Read before the bar is drawn, since drawing it moves the cursor to the play area's top left.
  int row = cursor_row(console) + 1;
  if (row > PLAY_AREA_ROWS) {
    // The last output stands on the bottom row: ending the line makes room, and the prompt takes
    // that row.
    end_line(console);
    row = PLAY_AREA_ROWS;
  }
  draw_status_bar(console, world);
  // The bar's background is still set here; brightness stays on until the command has been typed.
  set_background(console, BLACK);
  go_to(console, 1, row);
  put_text(console, ">> ");
  world.command_line = input_line<40>(console);
  end_line(console);
  set_bright(console, false);
}

void draw_final_status(Console& console, const World& world) {
  draw_status_bar(console, world);
  go_to(console, 1, PLAY_AREA_ROWS);
}

}  // namespace tamblewick
