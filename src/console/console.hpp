#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "console/run_time_error.hpp"
#include "console/screen.hpp"
#include "world/text.hpp"

namespace tamblewick {

struct Console;

// Keys as the front ends deliver them: 0 to 255 are typed characters (code
// page 437 bytes); the keys above have a meaning of their own.
using Key = int;
inline constexpr Key KEY_ENTER = 0x100;
inline constexpr Key KEY_BACKSPACE = 0x101;        // erases the last character
inline constexpr Key KEY_ESCAPE = 0x102;           // erases the whole line
inline constexpr Key KEY_HISTORY_BACK = 0x103;     // Up: an earlier line
inline constexpr Key KEY_HISTORY_FORWARD = 0x104;  // Down: a later line
inline constexpr Key KEY_OTHER = 0x105;            // a key with no character
inline constexpr Key KEY_END_OF_INPUT = -1;        // the keyboard is gone

// Where keys come from. The front end shows the screen before it waits, so
// it is handed the screen at every call. It may end the run itself by
// throwing a Stop (a signal, a lost terminal).
struct Keyboard {
  Key (*next_key)(void* context, const Console& console) = nullptr;
  void* context = nullptr;
};

// Where finished rows go, as UTF-8 without trailing blanks. Returns false
// when the row could not be written.
struct RowSink {
  bool (*write_row)(void* context, std::string_view utf8) = nullptr;
  void* context = nullptr;
};

// Where a row goes as it scrolls off the top of the window, colours and
// all: a front end that keeps a scrollback listens here. `row` is the
// screen row (the window's top) just before the scroll overwrites it.
struct ScrollSink {
  void (*row_scrolled_off)(void* context, const Screen& screen, int row) = nullptr;
  void* context = nullptr;
};

inline constexpr int INPUT_LIMIT = 126;  // characters that can be typed on one line
inline constexpr int HISTORY_SIZE = 32;

// The lines entered so far, newest last, for recall with Up and Down.
struct History {
  std::array<Text<INPUT_LIMIT>, HISTORY_SIZE> lines{};
  int count = 0;  // lines held, at most HISTORY_SIZE
};

// The stream keeps track of which rows were written since they were last
// passed to the row sink.
struct Stream {
  std::array<bool, SCREEN_ROWS> dirty{};
  std::array<char, SCREEN_COLUMNS * 3> last_top_row{};  // UTF-8 of row 1 as last sent
  int last_top_row_size = -1;
  bool broken = false;  // the sink failed once; nothing more is sent
};

// The one console of a run: the in-memory screen that every part of the
// runner writes to, the keyboard that feeds it and the stream of finished
// rows. Front ends only show the screen and deliver keys.
struct Console {
  Screen screen;
  Keyboard keyboard;
  RowSink rows;
  ScrollSink scrolled;
  Stream stream;
  History history;
};

// How a run ended: the exit code, and the run-time error line when it
// ended with one, with the error itself (number 0 when there was none).
struct Stop {
  int exit_code = 0;
  Text<80> error_line{};
  RunTimeError error{};
};

inline constexpr int EXIT_BREAK = 255;  // Ctrl-C

// Window and cursor. Positions are 1-based within the current window.
void set_window(Console& console, int left, int top, int right, int bottom);
void clear_window(Console& console);
void go_to(Console& console, int column, int row);
int cursor_row(const Console& console);
int cursor_column(const Console& console);

// Colours of the characters written next.
void set_background(Console& console, int colour);
void set_bright(Console& console, bool on);

// Output: characters at the cursor, wrapping at the window's right edge and
// scrolling the window at its bottom.
void put_text(Console& console, std::string_view text);
template <std::size_t N>
void put_text(Console& console, const Text<N>& text) {
  put_text(console, text.view());
}
void end_line(Console& console);

// A plain line: the pieces written one after another, unwrapped, then a
// line end.
template <typename... Pieces>
void print_line(Console& console, const Pieces&... pieces) {
  (put_text(console, pieces), ...);
  end_line(console);
}

// Input: an echoed, edited line of at most INPUT_LIMIT typed characters, of
// which the first `capacity` are returned; and one key, not echoed.
Text<INPUT_LIMIT> input_line(Console& console, std::size_t capacity);
template <std::size_t N>
Text<N> input_line(Console& console) {
  return Text<N>(input_line(console, N));
}
void wait_for_key(Console& console);

// Ending the run: both unwind to the program's entry by throwing a Stop.
[[noreturn]] void stop_program(int exit_code);
// Writes the error's line ("Runtime error NNN at SSSS:OOOO.") on its own
// row and stops with the error number as exit code.
[[noreturn]] void fail(Console& console, const RunTimeError& error);
[[noreturn]] inline void fail(Console& console, int error_number, ErrorSite site) {
  fail(console, RunTimeError{error_number, site});
}

// Sends the cursor's row to the stream if it was written and not yet sent.
// Called when a run ends, so the last row (a prompt, say) is not lost.
void flush_stream(Console& console);

}  // namespace tamblewick
