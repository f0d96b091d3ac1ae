// JUnit XML of a test run.
#include "testing/junit_report.hpp"

#include <algorithm>
#include <cstdio>

#include "testing/test_threads.hpp"

namespace tamblewick {

namespace {

// DEL and the controls 0x80 to 0x9F are refused as well, though XML 1.0 merely discourages them,
// so xml_escaped spells them out as \xNN.
bool xml_character(char32_t c) {
  return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c < 0x7F) ||
         (c >= 0xA0 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) || c >= 0x10000;
}

void append_bytes_as_text(std::string& text, std::string_view bytes) {
  constexpr char DIGITS[] = "0123456789ABCDEF";
  for (const char c : bytes) {
    // Where char is signed, a byte from 0x80 up would be negative and index before DIGITS; the
    // cast makes 0xE9 give 14 and 9, written \xE9.
    const auto byte = static_cast<unsigned char>(c);
    text += "\\x";
    text += DIGITS[byte >> 4];
    text += DIGITS[byte & 15];
  }
}

}  // namespace

std::string xml_escaped(std::string_view text, bool attribute) {
  std::string escaped;
  while (!text.empty()) {
    char32_t c = 0;
    const std::size_t length = utf8_character(text, c);
    // A length of 0 means that no character could be decoded: one byte is still taken, so that the
    // loop moves on and decoding resumes at the next byte.
    const std::string_view bytes = text.substr(0, std::max<std::size_t>(length, 1));
    text.remove_prefix(bytes.size());
    if (length == 0 || !xml_character(c)) {
      append_bytes_as_text(escaped, bytes);
    } else if (c == '&') {
      escaped += "&amp;";
    } else if (c == '<') {
      escaped += "&lt;";
    } else if (c == '>') {
      escaped += "&gt;";
    } else if (c == '"') {
      escaped += "&quot;";
    } else if (c == '\r' || (attribute && (c == '\t' || c == '\n'))) {
      // An XML parser turns CR and CR LF into LF even in element text, so CR is written as &#13;
      // everywhere, while a tab or LF needs this in attributes alone.
      escaped += "&#" + std::to_string(static_cast<unsigned>(c)) + ";";
    } else {
      escaped += bytes;
    }
  }
  return escaped;
}

std::string junit_xml(const std::vector<SuiteResult>& suites) {
  const auto count = [](const SuiteResult& suite, bool CaseResult::*flag) {
    return std::count_if(suite.cases.begin(), suite.cases.end(),
                         [&](const CaseResult& result) { return result.*flag; });
  };
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n";
  for (const SuiteResult& suite : suites) {
    const std::string name = xml_escaped(suite.name, true);
    xml += "  <testsuite name=\"" + name + "\" tests=\"" + std::to_string(suite.cases.size()) +
           "\" failures=\"" + std::to_string(count(suite, &CaseResult::failed)) + "\" errors=\"" +
           std::to_string(count(suite, &CaseResult::error)) + "\">\n";
    for (const CaseResult& result : suite.cases) {
      // Room for 24 digits before the point and six after; snprintf cuts a longer number instead
      // of overrunning the array.
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%.6f", result.seconds);
      xml += "    <testcase classname=\"" + name + "\" name=\"" + xml_escaped(result.name, true) +
             "\" time=\"" + seconds + "\"";
      if (!result.failed && !result.error) {
        xml += "/>\n";
        continue;
      }
      // An error takes precedence when both flags are set, so a case holds one such element at
      // most.
      const char* element = result.error ? "error" : "failure";
      xml += ">\n      <" + std::string(element) + " message=\"" +
             xml_escaped(result.message, true) + "\">" + xml_escaped(result.details, false) + "</" +
             element + ">\n    </testcase>\n";
    }
    xml += "  </testsuite>\n";
  }
  return xml + "</testsuites>\n";
}

}  // namespace tamblewick
