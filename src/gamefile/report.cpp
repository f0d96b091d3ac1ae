// The program's messages: the compilers' line form, and names and game texts made safe to show.
#include "gamefile/report.hpp"

#include <algorithm>
#include <cerrno>

#include "console/cp437.hpp"

namespace tamblewick {

namespace {

// The length of the UTF-8 sequence that starts the text, or 0 when it is
// no well-formed sequence.
std::size_t utf8_sequence(std::string_view text, char32_t& code_point) {
  // Reads without a bounds check, so the text must not be empty; the length is tested below before
  // any byte after the first is read.
  const auto byte = [&text](std::size_t n) { return static_cast<unsigned char>(text[n]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t lowest = 0;
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  // C0 and C1 are left out as leads because they could only spell code points below 0x80, which
  // take one byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code_point = lead & 0x1F, lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code_point = lead & 0x0F, lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code_point = lead & 0x07, lowest = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t n = 1; n < length; ++n) {
    if ((byte(n) & 0xC0) != 0x80) return 0;
    // Each following byte adds six bits: C3 A9 starts as 3 and becomes 0xE9.
    code_point = (code_point << 6) | (byte(n) & 0x3F);
  }
  const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
  // Refuses a code point spelled longer than needed: E0 80 AF gives 0x2F, below the 0x800 that
  // three bytes start at.
  if (code_point < lowest || surrogate || code_point > 0x10FFFF) return 0;
  return length;
}

// Covers 0x80 to 0x9F too, which some terminals obey as control codes even when they arrive as
// well-formed UTF-8.
bool control(char32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F);
}

void append_escaped(std::string& text, unsigned char byte) {
  constexpr char DIGITS[] = "0123456789ABCDEF";
  text += "\\x";
  text += DIGITS[byte >> 4];
  text += DIGITS[byte & 15];
}

const char* kind_word(MessageKind kind) {
  switch (kind) {
    case MessageKind::error:
      return "error";
    case MessageKind::warning:
      return "warning";
    case MessageKind::note:
      break;
  }
  return "note";
}

}  // namespace

std::string shown_name(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  while (!name.empty()) {
    char32_t code_point = 0;
    const std::size_t length = utf8_sequence(name, code_point);
    if (length == 0 || control(code_point)) {
      // A control code has all its bytes escaped, so U+0085 shows as \xC2\x85. Where no sequence
      // starts, a single byte is escaped and reading resumes at the next one, which may start a
      // good sequence.
      for (std::size_t n = 0; n < std::max<std::size_t>(length, 1); ++n)
        append_escaped(shown, static_cast<unsigned char>(name[n]));
      name.remove_prefix(std::max<std::size_t>(length, 1));
      continue;
    }
    shown.append(name.substr(0, length));
    name.remove_prefix(length);
  }
  return shown;
}

std::string shown_text(std::string_view game_text) {
  return cp437_to_utf8(game_text);
}

std::string message_line(const MessagePlace& place, MessageKind kind, std::string_view what) {
  std::string line = place.file.empty() ? std::string(PROGRAM_NAME) : shown_name(place.file);
  if (place.line > 0) {
    line += ":" + std::to_string(place.line);
    // A column is shown only together with a line.
    if (place.column > 0) line += ":" + std::to_string(place.column);
  }
  line += ": ";
  line += kind_word(kind);
  line += ": ";
  // A line feed inside the words comes out as \x0A, which keeps the message on one line.
  line += shown_name(what);
  return line;
}

void report(const MessagePlace& place, MessageKind kind, std::string_view what) {
  const std::string line = message_line(place, kind, what) + "\n";
  // A C string is enough here: shown_name has turned any zero byte into \x00, so nothing cuts the
  // line short.
  std::fputs(line.c_str(), stderr);
}

void write_line(std::FILE* stream, std::string_view line) {
  const std::string shown = shown_name(line) + "\n";
  std::fwrite(shown.data(), 1, shown.size(), stream);
}

// An error number of 0 is worded as EIO, so that a failure is not described as success.
std::string cannot(std::string_view doing, int system_error) {
  return "cannot " + std::string(doing) + ": " +
         system_error_words(system_error != 0 ? system_error : EIO);
}

std::string run_time_error_message(const RunTimeError& error) {
  std::string what;
  // The field is named where the file's line is; otherwise the reason names it.
  if (error.file_line > 0 && !error.field.empty()) what = std::string(error.field.view()) + ": ";
  what += error_reason(error);
  return message_line({error.file.view(), error.file_line}, MessageKind::error, what);
}

namespace {
int standard_output_error = 0;  // the first failure of write_standard_output
}  // namespace

void write_standard_output(std::string_view bytes) {
  // Cleared first, so that a value left by an earlier call is not taken for the cause of this
  // failure.
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() &&
      standard_output_error == 0)
    standard_output_error = errno != 0 ? errno : EIO;
}

bool finish_standard_output() {
  errno = 0;
  // A flush can succeed with nothing left to write, so the stream's error flag is asked as well;
  // it remembers earlier failed writes.
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return true;
  // The first failed write gives the cause, then the flush's errno, then EIO.
  const int error = standard_output_error != 0 ? standard_output_error : errno != 0 ? errno : EIO;
  // Otherwise the flag would stay set, and another call would report failure even without a new
  // one.
  std::clearerr(stdout);
  report_error("standard output", cannot("write", error));
  return false;
}

}  // namespace tamblewick
