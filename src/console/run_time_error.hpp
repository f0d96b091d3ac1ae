#pragma once

#include <cstdint>
#include <string>

#include "world/text.hpp"

namespace tamblewick {

// The place a run-time error is reported from, shown as two hexadecimal
// numbers in the error line.
struct ErrorSite {
  std::uint16_t segment;
  std::uint16_t offset;
};

inline constexpr ErrorSite SITE_FILE_OPEN{0x0002, 0x0010};
inline constexpr ErrorSite SITE_FILE_READ{0x0002, 0x0020};
inline constexpr ErrorSite SITE_FILE_NUMBER{0x0002, 0x0030};
inline constexpr ErrorSite SITE_FILE_CLOSE{0x0002, 0x0040};
inline constexpr ErrorSite SITE_KEYBOARD{0x0003, 0x0010};
inline constexpr ErrorSite SITE_OUTPUT{0x0003, 0x0020};

// Run-time error numbers the runner reports itself; the others are the
// system's error numbers.
inline constexpr int ERROR_FILE_NOT_FOUND = 2;
inline constexpr int ERROR_READ_PAST_END = 100;  // the keyboard ended while a line was read
inline constexpr int ERROR_OUTPUT = 101;         // the stream could not be written
inline constexpr int ERROR_BAD_NUMBER = 106;

// A failed console or file operation. Thrown where it happens; the console
// shows it as its error line and ends the run with the number as exit code.
// The other fields say what happened in words, for the person running the
// program and for the authors' tools; each is empty (or 0) when it does not
// apply, and they are put into words once, by `describe`.
struct RunTimeError {
  int number = 0;
  ErrorSite site{};
  Text<255> file{};      // the file (or output) it happened to, as named
  int file_line = 0;     // the line of that file, counted from 1, where it happened
  Text<40> field{};      // what was being read: "room 1, exit north", "a command"
  Text<32> text{};       // the text that could not be read, as far as it was kept
  int system_error = 0;  // the system's error number, when `number` is not it
  Text<255> reason{};    // what happened, when the number alone cannot say it

  // "Runtime error NNN at SSSS:OOOO."
  [[nodiscard]] Text<80> line() const;
};

// The error in words, in the usual form of a command-line program's message
// (without the program's name): `GAME.QAV line 5 (room 1, exit north): "xyz"
// is not a number`, `nosuch.QAV: no such file`.
std::string describe(const RunTimeError& error);

// What happened, without where: `"xyz" is not a number`, `no such file`.
std::string error_reason(const RunTimeError& error);

// The system's error number as words in the same style: "no such file",
// "permission denied".
std::string system_error_words(int error_number);

}  // namespace tamblewick
