// The full-screen front end: ncurses output of the cells that changed, keys read with poll().
#include "terminal/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "console/cp437.hpp"
#include "console/key_decoding.hpp"
#include "console/stop_request.hpp"

// After the project's own headers: curses defines macros with common names.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>
#include <locale.h>
#include <term.h>

namespace tamblewick {

namespace {

constexpr int WAKE_UP_MS = 1000;    // the longest wait before the terminal is checked again
constexpr int ESCAPE_WAIT_MS = 25;  // how long the rest of an escape sequence may take

// --- Signals -------------------------------------------------------------------
//
// The handlers only note the signal and wake the key wait through a pipe;
// the key wait acts on it, and so do the file reading and the writing,
// which the signals that end the run interrupt (they are not restarted).

volatile std::sig_atomic_t suspend_requested = 0;
volatile std::sig_atomic_t redraw_requested = 0;  // resized, or continued
int wake_pipe[2] = {-1, -1};
int terminal_fd = -1;  // the terminal, while it is open

void wake() {
  const int saved = errno;
  const char byte = 0;
  [[maybe_unused]] const ssize_t ignored = ::write(wake_pipe[1], &byte, 1);
  errno = saved;
}

// Output paused with Ctrl-S would hold the run at its next write (ncurses
// writes again when a signal cuts a write short), and the run could not
// reach the place where it stops. Turning off XON/XOFF lets the output go
// on; the terminal's own modes come back as the run ends.
void let_paused_output_go_on() {
  termios modes{};
  if (terminal_fd < 0 || ::tcgetattr(terminal_fd, &modes) != 0) return;
  if ((modes.c_iflag & IXON) == 0) return;
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
  ::tcsetattr(terminal_fd, TCSANOW, &modes);
}

void on_stop_signal(int number) {
  const int saved = errno;
  request_stop(exit_code_of_signal(number));
  let_paused_output_go_on();
  errno = saved;
  wake();
}

void on_suspend(int) {
  suspend_requested = 1;
  wake();
}

void on_redraw(int) {
  redraw_requested = 1;
  wake();
}

void install(int number, void (*handler)(int), bool unless_ignored, bool restart = true) {
  struct sigaction action {};
  if (unless_ignored && sigaction(number, nullptr, &action) == 0 && action.sa_handler == SIG_IGN)
    return;  // nohup and the like: keep it ignored
  action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = restart ? SA_RESTART : 0;
  sigaction(number, &action, nullptr);
}

void install_signal_handlers() {
  install(SIGINT, on_stop_signal, false, false);
  install(SIGTERM, on_stop_signal, false, false);
  install(SIGQUIT, on_stop_signal, false, false);
  install(SIGHUP, on_stop_signal, true, false);
  install(SIGTSTP, on_suspend, true);
  install(SIGWINCH, on_redraw, false);
  install(SIGCONT, on_redraw, false);  // stopped and continued from outside
}

void restore_signal_defaults() {
  for (int number : {SIGINT, SIGTERM, SIGQUIT, SIGWINCH, SIGCONT}) std::signal(number, SIG_DFL);
  for (int number : {SIGHUP, SIGTSTP}) {
    struct sigaction action {};
    if (sigaction(number, nullptr, &action) == 0 && action.sa_handler != SIG_IGN)
      std::signal(number, SIG_DFL);
  }
}

bool open_wake_pipe() {
  if (wake_pipe[0] >= 0) return true;
  if (::pipe(wake_pipe) != 0) return false;
  for (int fd : wake_pipe) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  return true;
}

void drain_wake_pipe() {
  char bytes[64];
  while (::read(wake_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

// --- Setting up ---------------------------------------------------------------

// Game screens are code page 437 glyphs written as UTF-8, whatever the
// locale says.
void use_utf8_characters() {
  setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) setlocale(LC_CTYPE, "C.UTF-8");
}

bool string_capability(const char* name, char*& value) {
  value = tigetstr(name);
  return value != nullptr && value != reinterpret_cast<char*>(-1);
}

// ncurses switches to the alternate screen as it starts and back as it
// ends, which would take the last screen away when the runner exits. The
// switch it has already sent is undone at once, and both switches are
// emptied so that neither the end nor a resume after Ctrl-Z sends them.
void stay_on_the_normal_screen() {
  refresh();  // sends the switch ncurses has queued, before ours goes out
  char* enter = nullptr;
  char* leave = nullptr;
  if (string_capability("rmcup", leave)) {
    putp(leave);
    std::fflush(stdout);
    leave[0] = '\0';
  }
  if (string_capability("smcup", enter)) enter[0] = '\0';
  clearok(curscr, TRUE);
}

// The PC palette in curses colour numbers, indexed by PC colour number.
constexpr short CURSES_COLOURS[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                     COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
constexpr short BRIGHT_WHITE = 15;

short colour_pair(std::uint8_t background, bool bright) {
  return static_cast<short>(1 + background * 2 + (bright ? 1 : 0));
}

void set_up_colours(Terminal& terminal) {
  const char* no_colour = std::getenv("NO_COLOR");
  terminal.colour = has_colors() && (no_colour == nullptr || no_colour[0] == '\0');
  if (!terminal.colour || start_color() != OK) {
    terminal.colour = false;
    return;
  }
  // The runner's cells always name their colours; the terminal's own stay
  // for what lies beyond the screen and for the moments ncurses rests
  // between updates, which keeps each update short.
  use_default_colors();
  terminal.bright_colour = COLORS >= 16 && COLOR_PAIRS > 16;
  for (std::uint8_t background = 0; background < 8; ++background) {
    const short white = terminal.bright_colour ? BRIGHT_WHITE : COLOR_WHITE;
    init_pair(colour_pair(background, false), COLOR_WHITE, CURSES_COLOURS[background]);
    init_pair(colour_pair(background, true), white, CURSES_COLOURS[background]);
  }
}

// --- Drawing ------------------------------------------------------------------

bool large_enough() {
  return COLS >= SCREEN_COLUMNS && LINES >= SCREEN_ROWS;
}

void draw_cell(const Terminal& terminal, int column, int row, const Cell& cell) {
  const wchar_t glyph[2] = {static_cast<wchar_t>(cp437_glyph(cell.byte)), L'\0'};
  attr_t attributes = A_NORMAL;
  short pair = 0;
  if (terminal.colour) {
    pair = colour_pair(cell.background, cell.bright);
    if (cell.bright && !terminal.bright_colour) attributes |= A_BOLD;
  } else {
    if (cell.background != BLACK) attributes |= A_REVERSE;
    if (cell.bright) attributes |= A_BOLD;
  }
  cchar_t character;
  setcchar(&character, glyph, attributes, pair, nullptr);
  mvwadd_wch(stdscr, row - 1, column - 1, &character);
}

bool same_cursor(const Screen& a, const Screen& b) {
  return a.column == b.column && a.row == b.row;
}

// Draws the cells that differ from what the terminal shows (all of them
// when it must be drawn whole) and puts the cursor where the screen has it.
void draw(Terminal& terminal, const Screen& screen) {
  const bool whole = !terminal.shown_valid;
  bool changed = whole || !same_cursor(screen, terminal.shown);
  if (whole) werase(stdscr);
  const int row_count = std::min(SCREEN_ROWS, LINES);
  const int column_count = std::min(SCREEN_COLUMNS, COLS);
  for (int row = 1; row <= row_count; ++row) {
    for (int column = 1; column <= column_count; ++column) {
      const Cell& cell = screen.at(column, row);
      if (!whole && cell == terminal.shown.at(column, row)) continue;
      draw_cell(terminal, column, row, cell);
      changed = true;
    }
  }
  terminal.shown = screen;
  terminal.shown_valid = true;
  terminal.notice_shown = false;
  if (!changed) return;
  if (whole) clearok(curscr, TRUE);
  wmove(stdscr, std::min(screen.row, LINES) - 1, std::min(screen.column, COLS) - 1);
  wrefresh(stdscr);
}

// The first of the wordings (longest first) that fits the width, or the last cut to it.
std::string fitting(std::initializer_list<std::string> wordings) {
  const std::size_t width = static_cast<std::size_t>(std::max(COLS, 1));
  for (const std::string& wording : wordings) {
    if (wording.size() <= width) return wording;
  }
  return std::data(wordings)[wordings.size() - 1].substr(0, width);
}

// Says what size is wanted and what it is, in words that fit any window.
void show_size_notice(Terminal& terminal) {
  if (terminal.notice_shown) return;
  const std::string size = std::to_string(COLS) + " x " + std::to_string(LINES);
  const std::string wanted = fitting(
      {"Please make the window 80 x 25.", "Please make it 80 x 25.", "Need 80 x 25.", "80x25"});
  const std::string now =
      fitting({"This one is " + size + ".", "This is " + size + ".", "Now " + size + ".",
               std::to_string(COLS) + "x" + std::to_string(LINES)});
  werase(stdscr);
  mvwaddnstr(stdscr, 0, 0, wanted.c_str(), COLS);
  if (LINES > 1) mvwaddnstr(stdscr, 1, 0, now.c_str(), COLS);
  clearok(curscr, TRUE);
  wrefresh(stdscr);
  terminal.shown_valid = false;
  terminal.notice_shown = true;
}

// --- Events -------------------------------------------------------------------

// Takes the terminal's size as it is now; the screen is drawn whole at the
// next wait.
void redraw_whole(Terminal& terminal) {
  redraw_requested = 0;
  struct winsize size {};
  if (::ioctl(terminal.output_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    resizeterm(size.ws_row, size.ws_col);
  terminal.shown_valid = false;
  terminal.notice_shown = false;
}

// Gives the terminal back to the shell until the runner is continued, then
// draws it whole: the shell has written on it meanwhile.
void suspend(Terminal& terminal) {
  suspend_requested = 0;
  endwin();
  std::signal(SIGTSTP, SIG_DFL);
  std::raise(SIGTSTP);
  install(SIGTSTP, on_suspend, false);
  redraw_whole(terminal);
}

void act_on_signals(Terminal& terminal) {
  check_for_stop();
  if (suspend_requested != 0) suspend(terminal);
  if (redraw_requested != 0) redraw_whole(terminal);
}

void read_input(Terminal& terminal) {
  const std::size_t room = terminal.pending.size() - terminal.pending_size;
  if (room == 0) return;
  const ssize_t got =
      ::read(terminal.input_fd, terminal.pending.data() + terminal.pending_size, room);
  if (got > 0) {
    terminal.pending_size += static_cast<std::size_t>(got);
  } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
    terminal.lost = true;
  }
}

// Waits up to `timeout_ms` for input or a signal. Returns whether bytes
// came in.
bool wait_for_input(Terminal& terminal, int timeout_ms) {
  pollfd sources[2] = {{terminal.input_fd, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
  const int ready = ::poll(sources, 2, timeout_ms);
  if (ready <= 0) return false;
  if (sources[1].revents != 0) drain_wake_pipe();
  const short input = sources[0].revents;
  if ((input & POLLIN) != 0) {
    const std::size_t before = terminal.pending_size;
    read_input(terminal);
    return terminal.pending_size > before;
  }
  if ((input & (POLLHUP | POLLERR | POLLNVAL)) != 0) terminal.lost = true;
  return false;
}

void take_pending(Terminal& terminal, std::size_t count) {
  std::memmove(terminal.pending.data(), terminal.pending.data() + count,
               terminal.pending_size - count);
  terminal.pending_size -= count;
}

// The next key in the bytes read, waiting briefly for the rest of one that
// was cut off; KEY_NONE when the bytes make no key.
Key take_key(Terminal& terminal) {
  std::string_view bytes(terminal.pending.data(), terminal.pending_size);
  DecodedKey key = decode_key(bytes, true);
  if (key.length == 0) {
    if (wait_for_input(terminal, ESCAPE_WAIT_MS)) return KEY_NONE;  // decoded again, longer
    bytes = std::string_view(terminal.pending.data(), terminal.pending_size);
    key = decode_key(bytes, false);
  }
  take_pending(terminal, key.length);
  return key.key;
}

// Between key waits (a long load, say): a terminal that went away ends the run.
void stop_if_lost(void* context) {
  Terminal& terminal = *static_cast<Terminal*>(context);
  pollfd source{terminal.input_fd, 0, 0};
  if (::poll(&source, 1, 0) == 1 && (source.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
    terminal.lost = true;
  if (!terminal.lost) return;
  terminal.lost_reported = true;
  RunTimeError error{ERROR_READ_PAST_END, SITE_KEYBOARD};
  error.reason = "the terminal went away";
  throw Stop{error.number, error.line(), error};
}

Key next_terminal_key(void* context, const Console& console) {
  Terminal& terminal = *static_cast<Terminal*>(context);
  if (terminal.lost_reported) throw Stop{ERROR_READ_PAST_END, {}};
  for (;;) {
    act_on_signals(terminal);
    if (terminal.lost) {
      terminal.lost_reported = true;
      return KEY_END_OF_INPUT;
    }
    if (!large_enough()) {
      show_size_notice(terminal);
      terminal.pending_size = 0;  // keys typed blind are dropped
      wait_for_input(terminal, WAKE_UP_MS);
      terminal.pending_size = 0;
      continue;
    }
    draw(terminal, console.screen);
    if (terminal.pending_size > 0) {
      const Key key = take_key(terminal);
      if (key != KEY_NONE) return key;
      continue;
    }
    wait_for_input(terminal, WAKE_UP_MS);
  }
}

}  // namespace

bool open_terminal(Terminal& terminal) {
  if (!open_wake_pipe()) return false;
  use_utf8_characters();
  install_signal_handlers();  // before ncurses, which then leaves them alone
  terminal.curses = newterm(nullptr, stdout, stdin);
  char* move_to = nullptr;
  if (terminal.curses != nullptr && !string_capability("cup", move_to)) {
    endwin();  // a terminal that cannot place the cursor shows no screen
    delscreen(terminal.curses);
    terminal.curses = nullptr;
  }
  if (terminal.curses == nullptr) {
    restore_signal_defaults();
    return false;
  }
  terminal.input_fd = fileno(stdin);
  terminal.output_fd = fileno(stdout);
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  stay_on_the_normal_screen();
  set_up_colours(terminal);
  terminal.shown_valid = false;
  terminal_fd = terminal.output_fd;
  set_stop_check(StopCheck{stop_if_lost, &terminal});
  return true;
}

Keyboard terminal_keyboard(Terminal& terminal) {
  return Keyboard{next_terminal_key, &terminal};
}

void show_final_screen(Terminal& terminal, const Screen& screen) {
  if (terminal.curses == nullptr || terminal.lost) return;
  if (!large_enough()) terminal.shown_valid = false;
  draw(terminal, screen);
}

void close_terminal(Terminal& terminal) {
  if (terminal.curses == nullptr) return;
  endwin();
  // The cursor goes to the row below the screen, where the shell's prompt
  // comes next; on a terminal of 25 rows the screen moves up one row.
  char* move_to = nullptr;
  if (!terminal.lost && string_capability("cup", move_to)) {
    putp(tiparm(move_to, std::min(SCREEN_ROWS, LINES) - 1, 0));
    std::fputs("\n", stdout);
    std::fflush(stdout);
  }
  delscreen(terminal.curses);
  terminal.curses = nullptr;
  set_stop_check({});
  terminal_fd = -1;
  restore_signal_defaults();
}

}  // namespace tamblewick
