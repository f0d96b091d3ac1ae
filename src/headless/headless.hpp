#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "console/console.hpp"

namespace tamblewick {

// Keys read from a byte stream, one byte a key: standard input when the
// runner plays headless, or bytes in memory for tests and tools. CR, LF and
// CR LF are Enter; BS and DEL erase the last character; ESC erases the line;
// UTF-8 characters are typed as their code page 437 byte (or ignored when
// it has none); every other byte is typed as it is.
struct ByteKeys {
  int fd = -1;              // read from this descriptor when not negative
  std::string_view memory;  // otherwise these bytes
  std::array<unsigned char, 4096> buffer{};
  std::size_t position = 0;
  std::size_t filled = 0;
  bool ended = false;
  bool after_cr = false;
  // Called before a read from the descriptor that may block, and when a
  // wait ends with no key: the input ended, or the run was stopped.
  void (*before_wait)(void* context, const Console& console) = nullptr;
  void (*wait_ended)(void* context) = nullptr;
  void* wait_context = nullptr;
};

Keyboard byte_keyboard(ByteKeys& keys);

// Makes Ctrl-C (SIGINT) end a headless run with exit code 255, and
// SIGTERM, SIGHUP (unless ignored) and SIGQUIT with 128 + the signal's
// number, wherever the run waits.
void stop_on_signals();

// Writes each finished row as a line, to standard output, a transcript or
// both. The transcript is flushed line by line so that nothing is lost when
// the run is cut off.
struct LineOutput {
  std::FILE* stream = nullptr;
  std::FILE* transcript = nullptr;
  bool terminal_echoes = false;  // standard input is a terminal that echoes typed lines
  bool typed_row_shown = false;  // the next row is on the terminal already
  bool shown_row_ended = false;  // ... and its line was ended with no line typed
  int stream_error = 0;          // the system's error number of the first failed write
  int transcript_error = 0;
};

RowSink line_sink(LineOutput& output);

// For play at a terminal whose own line editing echoes what is typed: before
// the runner waits for a line, the unfinished row (a prompt) is shown up to
// the cursor, and the row that the typed line then finishes is not printed
// again on the stream. Flushes the stream in any case.
void show_unfinished_row(LineOutput& output, const Console& console);

// When a wait at a terminal ends with no line typed (Ctrl-C, the end of
// input), ends the line of the row shown, so that what follows starts on a
// line of its own.
void end_shown_row(LineOutput& output);

// The whole screen as 25 lines of UTF-8, trailing blanks removed.
std::string screen_text(const Screen& screen);

}  // namespace tamblewick
