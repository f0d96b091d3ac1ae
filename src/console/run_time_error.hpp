#pragma once

#include <cstdint>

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
struct RunTimeError {
  int number = 0;
  ErrorSite site{};

  // "Runtime error NNN at SSSS:OOOO."
  [[nodiscard]] Text<80> line() const;
};

}  // namespace tamblewick
