// Run-time errors: the error line on the screen and the words for standard error.
#include "console/run_time_error.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/cp437.hpp"

namespace tamblewick {

// Puts a RunTimeError into words in two forms. line() gives the fixed error line with number and
// site, while describe() joins the place in the file to the reason from error_reason, which turns
// to system_error_words for system failures. Nothing here prints or throws.
std::string system_error_words(int error_number) {
  switch (error_number) {
    case ENOENT:
      return "no such file";
    case EISDIR:
      return "is a folder";
    default:
      break;
  }
  std::string words = std::strerror(error_number);
  if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z')
    words[0] = static_cast<char>(words[0] + 32);
  return words;
}

std::string error_reason(const RunTimeError& error) {
  // A ready-made reason wins over anything derived from the number.
  if (!error.reason.empty()) return std::string(error.reason.view());
  switch (error.number) {
    case ERROR_BAD_NUMBER:
      return "\"" + cp437_to_utf8(error.text.view()) + "\" is not a number";
    case ERROR_READ_PAST_END:
      return "the keys ran out while " +
             std::string(error.field.empty() ? "a line" : error.field.view()) + " was awaited";
    case ERROR_OUTPUT:
      // Without a system error the number 101 would be looked up as an errno, so EIO stands in.
      return system_error_words(error.system_error != 0 ? error.system_error : EIO);
    case ERROR_FILE_NOT_FOUND:
      // The runner's own number, not the system's: it need not be ENOENT's
      // value everywhere (in the browser it is EACCES's).
      return system_error_words(error.system_error != 0 ? error.system_error : ENOENT);
    default:
      return system_error_words(error.system_error != 0 ? error.system_error : error.number);
  }
}

Text<80> RunTimeError::line() const {
  char line_text[64];
  // Number 106 at SITE_FILE_NUMBER gives "Runtime error 106 at 0002:0030."; a number below 100 is
  // padded with zeros to three digits.
  std::snprintf(line_text, sizeof line_text, "Runtime error %03d at %04X:%04X.", number,
                static_cast<unsigned>(site.segment), static_cast<unsigned>(site.offset));
  return Text<80>(line_text);
}

std::string describe(const RunTimeError& error) {
  std::string where(error.file.view());
  if (error.file_line > 0) {
    where += " line " + std::to_string(error.file_line);
    // The field is added only beside a line number; for ERROR_READ_PAST_END error_reason names it
    // instead.
    if (!error.field.empty()) where += " (" + std::string(error.field.view()) + ")";
  }
  const std::string reason = error_reason(error);
  return where.empty() ? reason : where + ": " + reason;
}

}  // namespace tamblewick
