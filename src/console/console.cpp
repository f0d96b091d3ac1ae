// The console: writing on the screen model, its window and stream of rows, and line input.
#include "console/console.hpp"

#include <algorithm>
#include <cstring>

#include "console/cp437.hpp"
#include "console/stop_request.hpp"

namespace tamblewick {

namespace {

// --- The stream of finished rows -------------------------------------------

// A row is finished when a line end or a wrap leaves it; rows the cursor
// leaves otherwise (a cursor move, a scroll, the end of the run) are sent if
// they were written since they were last sent. Row 1 holds the status bar
// during play and is written again at every prompt, so it is sent only when
// it differs from what was sent for it last.
void send_row(Console& console, int screen_row) {
  Stream& stream = console.stream;
  stream.dirty[screen_row - 1] = false;
  if (stream.broken || console.rows.write_row == nullptr) return;

  char utf8[ROW_UTF8_CAPACITY];
  const std::size_t size = row_to_utf8(console.screen.cells[screen_row - 1], utf8);
  if (screen_row == 1) {
    const bool same = stream.last_top_row_size == static_cast<int>(size) &&
                      std::memcmp(stream.last_top_row.data(), utf8, size) == 0;
    if (same) return;
    std::memcpy(stream.last_top_row.data(), utf8, size);
    stream.last_top_row_size = static_cast<int>(size);
  }
  if (!console.rows.write_row(console.rows.context, std::string_view(utf8, size))) {
    stream.broken = true;
    check_for_stop();  // a signal that cut the write short ends the run as the signal does
    fail(console, ERROR_OUTPUT, SITE_OUTPUT);
  }
}

void send_row_if_written(Console& console) {
  if (console.stream.dirty[console.screen.row - 1]) send_row(console, console.screen.row);
}

// --- The screen --------------------------------------------------------------

Cell blank_cell(const Screen& screen) {
  return Cell{' ', screen.background, screen.bright};
}

void scroll_window(Console& console) {
  Screen& screen = console.screen;
  const Window& window = screen.window;
  if (console.stream.dirty[window.top - 1]) send_row(console, window.top);
  if (console.scrolled.row_scrolled_off != nullptr)
    console.scrolled.row_scrolled_off(console.scrolled.context, screen, window.top);
  for (int row = window.top; row < window.bottom; ++row) {
    // One copy per row: scrolling runs many times a turn.
    std::copy(&screen.at(window.left, row + 1), &screen.at(window.right, row + 1) + 1,
              &screen.at(window.left, row));
    console.stream.dirty[row - 1] = console.stream.dirty[row];
  }
  for (int column = window.left; column <= window.right; ++column) {
    screen.at(column, window.bottom) = blank_cell(screen);
  }
  console.stream.dirty[window.bottom - 1] = false;
}

// Column 1 of the next row, scrolling when the cursor is on the last row.
void next_row(Console& console) {
  Screen& screen = console.screen;
  screen.column = screen.window.left;
  if (screen.row == screen.window.bottom) {
    scroll_window(console);
  } else {
    ++screen.row;
  }
}

void put_byte(Console& console, char byte) {
  Screen& screen = console.screen;
  screen.at(screen.column, screen.row) =
      Cell{static_cast<std::uint8_t>(byte), screen.background, screen.bright};
  console.stream.dirty[screen.row - 1] = true;
  if (screen.column == screen.window.right) {
    send_row(console, screen.row);
    next_row(console);
  } else {
    ++screen.column;
  }
}

// Takes back the last character echoed: the cursor steps back one cell,
// onto the end of the row above when it stands at the start of a row.
void unecho(Console& console) {
  Screen& screen = console.screen;
  if (screen.column > screen.window.left) {
    --screen.column;
  } else if (screen.row > screen.window.top) {
    --screen.row;
    screen.column = screen.window.right;
  } else {
    return;
  }
  screen.at(screen.column, screen.row) = blank_cell(screen);
  console.stream.dirty[screen.row - 1] = true;
}

// --- Line input --------------------------------------------------------------

Key next_key(Console& console) {
  if (console.keyboard.next_key == nullptr) return KEY_END_OF_INPUT;
  return console.keyboard.next_key(console.keyboard.context, console);
}

void remember(History& history, const Text<INPUT_LIMIT>& line) {
  if (line.empty()) return;
  if (history.count > 0 && history.lines[history.count - 1] == line) return;
  if (history.count == HISTORY_SIZE) {
    std::rotate(history.lines.begin(), history.lines.begin() + 1, history.lines.end());
    --history.count;
  }
  history.lines[history.count++] = line;
}

void erase_typed(Console& console, Text<INPUT_LIMIT>& typed) {
  for (std::size_t i = 0; i < typed.size(); ++i) unecho(console);
  typed.assign("");
}

void type_byte(Console& console, Text<INPUT_LIMIT>& typed, char byte) {
  if (typed.full()) return;
  typed.append(byte);
  put_byte(console, byte);
}

}  // namespace

void set_window(Console& console, int left, int top, int right, int bottom) {
  const bool valid = left >= 1 && left <= right && right <= SCREEN_COLUMNS && top >= 1 &&
                     top <= bottom && bottom <= SCREEN_ROWS;
  if (!valid) return;
  Screen& screen = console.screen;
  if (screen.row != top) send_row_if_written(console);
  screen.window = Window{left, top, right, bottom};
  screen.column = left;
  screen.row = top;
}

void clear_window(Console& console) {
  send_row_if_written(console);
  Screen& screen = console.screen;
  const Window& window = screen.window;
  for (int row = window.top; row <= window.bottom; ++row) {
    for (int column = window.left; column <= window.right; ++column) {
      screen.at(column, row) = blank_cell(screen);
    }
    console.stream.dirty[row - 1] = false;
  }
  screen.column = window.left;
  screen.row = window.top;
}

void go_to(Console& console, int column, int row) {
  Screen& screen = console.screen;
  const Window& window = screen.window;
  const int screen_column = window.left + column - 1;
  const int screen_row = window.top + row - 1;
  if (column < 1 || row < 1 || screen_column > window.right || screen_row > window.bottom) return;
  if (screen_row != screen.row) send_row_if_written(console);
  screen.column = screen_column;
  screen.row = screen_row;
}

int cursor_row(const Console& console) {
  return console.screen.row - console.screen.window.top + 1;
}

int cursor_column(const Console& console) {
  return console.screen.column - console.screen.window.left + 1;
}

void set_background(Console& console, int colour) {
  console.screen.background = static_cast<std::uint8_t>(colour & 7);
}

void set_bright(Console& console, bool on) {
  console.screen.bright = on;
}

void put_text(Console& console, std::string_view text) {
  for (char byte : text) put_byte(console, byte);
}

void end_line(Console& console) {
  send_row(console, console.screen.row);
  next_row(console);
}

Text<INPUT_LIMIT> input_line(Console& console, std::size_t capacity) {
  Text<INPUT_LIMIT> typed;
  int recalled = console.history.count;  // one past the newest line
  for (;;) {
    const Key key = next_key(console);
    switch (key) {
      case KEY_END_OF_INPUT: {
        RunTimeError error{ERROR_READ_PAST_END, SITE_KEYBOARD};
        error.field = "a command";  // the dialogue at start says when it is the file name
        fail(console, error);
      }
      case KEY_ENTER: {
        remember(console.history, typed);
        end_line(console);
        return Text<INPUT_LIMIT>(typed.view().substr(0, capacity));
      }
      case KEY_BACKSPACE:
        if (!typed.empty()) {
          unecho(console);
          typed.truncate(typed.size() - 1);
        }
        break;
      case KEY_ESCAPE:
        erase_typed(console, typed);
        break;
      case KEY_HISTORY_BACK:
      case KEY_HISTORY_FORWARD: {
        const int step = key == KEY_HISTORY_BACK ? -1 : 1;
        const int wanted = recalled + step;
        if (wanted < 0 || wanted > console.history.count) break;
        recalled = wanted;
        erase_typed(console, typed);
        if (recalled < console.history.count) {
          for (char byte : console.history.lines[recalled]) type_byte(console, typed, byte);
        }
        break;
      }
      default:
        if (key >= 0 && key <= 255) type_byte(console, typed, static_cast<char>(key));
        break;
    }
  }
}

void wait_for_key(Console& console) {
  next_key(console);
}

void stop_program(int exit_code) {
  throw Stop{exit_code, {}};
}

void fail(Console& console, const RunTimeError& error) {
  const Text<80> line = error.line();
  if (console.screen.column != console.screen.window.left) end_line(console);
  put_text(console, line);
  throw Stop{error.number, line, error};
}

void flush_stream(Console& console) {
  send_row_if_written(console);
}

}  // namespace tamblewick
