#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "console/run_time_error.hpp"

namespace tamblewick {

// The one voice of the program and its tools. Every message is a line in
// the form compilers use:
//
//   FILE: error: what           FILE:LINE: warning: what
//   FILE:LINE:COLUMN: error: what
//   tamblewick: note: what      (when no file is concerned)
//
// and no byte of a name or a game's text reaches the terminal as a control
// code: names keep their UTF-8 and show control codes (and bytes that are
// no UTF-8) as \xNN; game texts show as their code page 437 glyphs.

inline constexpr std::string_view PROGRAM_NAME = "tamblewick";

// A name the user gave (a path, a source's text) fit for a terminal.
std::string shown_name(std::string_view name);
// A game's text (code page 437 bytes) as its glyphs in UTF-8.
std::string shown_text(std::string_view game_text);

enum class MessageKind { error, warning, note };

// What a message is about: a file, and where in it (0 for no line or column).
struct MessagePlace {
  std::string_view file;  // empty: the program itself
  long line = 0;
  long column = 0;
};

// The message as a line, without its line end. `what` is shown as names
// are: game texts in it are to be passed through shown_text first.
std::string message_line(const MessagePlace& place, MessageKind kind, std::string_view what);

// Writes the message on standard error.
void report(const MessagePlace& place, MessageKind kind, std::string_view what);
inline void report_error(std::string_view file, std::string_view what) {
  report({file}, MessageKind::error, what);
}
inline void report_note(std::string_view file, std::string_view what) {
  report({file}, MessageKind::note, what);
}

// Writes a line the program made (a finding, a count) on the stream, shown
// as names are, with its line end.
void write_line(std::FILE* stream, std::string_view line);

// A failed system call in the program's words: "cannot write: no such file".
std::string cannot(std::string_view doing, int system_error);

// A run-time error as a message: `GAME.QAV:3: error: room 1, exit north:
// "xyz" is not a number`, `tamblewick: error: the keys ran out while a
// command was awaited`.
std::string run_time_error_message(const RunTimeError& error);

// Writes the bytes on standard output; a failure is kept, with its cause,
// for finish_standard_output to say (a write larger than the stream's
// buffer goes straight to the file, and nothing is left to flush).
void write_standard_output(std::string_view bytes);

// Flushes standard output at the end of a command and checks every write
// made to it. False, having reported the failure ("standard output: error:
// cannot write: no space left on device"), when any failed.
bool finish_standard_output();

}  // namespace tamblewick
