#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tamblewick {

// The results of a test run as JUnit XML, for CI services: a test suite a
// test file, a test case a thread. A failing thread is a <failure>, a file
// that could not be tested (unreadable, malformed, its game not loaded) an
// <error>; the suite's failures= and errors= count them.

struct CaseResult {
  std::string name;
  double seconds = 0;
  bool failed = false;
  bool error = false;  // a file problem rather than a difference
  std::string message;
  std::string details;
};

struct SuiteResult {
  std::string name;
  std::vector<CaseResult> cases;
};

// Well-formed whatever the names hold: a byte that is no UTF-8 and a
// character that XML 1.0 cannot hold (a control character, U+FFFE, U+FFFF)
// are written as the text \xNN of their bytes; a tab or a line end in an
// attribute as a character reference, so that it reads back as itself.
std::string xml_escaped(std::string_view text, bool attribute);

std::string junit_xml(const std::vector<SuiteResult>& suites);

}  // namespace tamblewick
