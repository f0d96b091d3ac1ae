#pragma once

#include <array>
#include <cstddef>

#include "console/console.hpp"

struct screen;  // ncurses

namespace tamblewick {

// The player's own terminal, driven through ncurses: it shows the console's
// screen at its top left and delivers the keys. What it last drew is kept,
// so that each wait for a key sends only the cells that changed.
struct Terminal {
  ::screen* curses = nullptr;
  int input_fd = 0;
  int output_fd = 1;
  bool colour = false;         // the PC palette, else reverse video and bold
  bool bright_colour = false;  // bright is a colour of its own, not bold
  bool lost = false;           // the terminal went away
  bool lost_reported = false;  // ... and the console was told so

  // What is on the terminal: valid is false when it must be drawn whole.
  Screen shown;
  bool shown_valid = false;
  bool notice_shown = false;  // the notice asking for a larger window is up

  // Bytes read and not yet taken as keys.
  std::array<char, 64> pending{};
  std::size_t pending_size = 0;
};

// Takes over standard input and output, which must be a terminal. Returns
// false, leaving the terminal as it was, when ncurses cannot drive it (an
// unknown type, or one that cannot place the cursor).
bool open_terminal(Terminal& terminal);

// The keyboard of the console: draws what changed, places the cursor and
// waits for a key. Ctrl-C, SIGTERM, SIGHUP and SIGQUIT end the run by
// throwing a Stop; Ctrl-Z suspends the runner; a terminal smaller than
// 80 x 25 shows a notice until it is large enough.
Keyboard terminal_keyboard(Terminal& terminal);

// Draws the screen once more, as the run left it.
void show_final_screen(Terminal& terminal, const Screen& screen);

// Gives the terminal back in its normal modes, the last screen left on it
// and the cursor on the row below it. Safe to call more than once.
void close_terminal(Terminal& terminal);

}  // namespace tamblewick
