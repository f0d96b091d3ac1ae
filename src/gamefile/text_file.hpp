#pragma once

#include <array>
#include <string_view>

#include "console/run_time_error.hpp"

namespace tamblewick {

// Marks the end of a text file's data: the physical end, or character 26
// (Ctrl-Z), after which nothing is ever read.
inline constexpr int END_OF_DATA = -1;
inline constexpr int CTRL_Z = 26;
inline constexpr int CR = 13;
inline constexpr int LF = 10;

struct FieldObserver;

// More than a game file holds, however long its lines: a plain file is read
// no further (a sparse file of many gigabytes) and refused as too large
// (EFBIG). A pipe or a device is read until it ends or a stop is asked for.
inline constexpr std::size_t GAME_FILE_LIMIT = std::size_t{16} << 20;

// A text file open for reading, read forwards through a fixed buffer so
// that a file of any size is read in bounded memory.
struct TextFile {
  int fd = -1;
  bool waits = false;  // a pipe or a device: data may be slow to come
  std::array<unsigned char, 1 << 15> buffer{};
  std::size_t position = 0;
  std::size_t filled = 0;
  std::size_t bytes_read = 0;  // of a plain file, up to GAME_FILE_LIMIT
  bool ended = false;
  long line = 1;  // the line being read: 1 more after each CR the readers consume
  // Told of every field the line readers read, for tools that report on a
  // file's lines; none during play.
  FieldObserver* observer = nullptr;
};

// Opens the named file for reading. When no file has that name but exactly
// one file in its folder matches it without regard to letter case, that one
// is opened. A name without a folder that the current folder does not hold
// is then looked for, by the same rule, in the installed games' folder. A
// failure throws a RunTimeError with the system's error number (2 when no
// file, or more than one, matches). A named pipe is waited for until a
// writer comes; a requested stop ends the wait (check_for_stop).
void open_text_file(TextFile& file, std::string_view name);

// Where open_text_file looks for the installed games; empty (the default)
// looks nowhere but where the name says.
void set_installed_games_folder(std::string_view folder);

// Refills the buffer when it is used up; gives the next character as peek_char does.
int refill(TextFile& file);

// The next character (0 to 255) without consuming it, or END_OF_DATA.
inline int peek_char(TextFile& file) {
  if (file.position < file.filled) {
    const int c = file.buffer[file.position];
    if (c != CTRL_Z) return c;
  }
  return refill(file);
}
// Consumes the character that peek_char gave.
inline void skip_char(TextFile& file) {
  ++file.position;
}

// Closes the file; a failure throws a RunTimeError.
void close_file(TextFile& file);

// Closes a file that is still open when it goes, whatever ended the reading.
struct OpenTextFile {
  TextFile file;
  OpenTextFile() = default;
  OpenTextFile(const OpenTextFile&) = delete;
  OpenTextFile& operator=(const OpenTextFile&) = delete;
  ~OpenTextFile();
};

}  // namespace tamblewick
