// Word-wrapped output: where rows break and what the cursor does.
#include "console/word_wrap.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "support/case_names.hpp"
#include "support/session.hpp"

namespace tamblewick {
namespace {

using testing::scripted_console;

// A text of `length` letters with blanks at the given 1-based positions;
// each letter tells its own position (a to z over and over), so a row
// shows where its characters came from.
std::string text_with_blanks(std::size_t length, std::initializer_list<std::size_t> blanks) {
  std::string text;
  for (std::size_t position = 1; position <= length; ++position) {
    text += static_cast<char>('a' + (position - 1) % 26);
  }
  for (std::size_t position : blanks) text[position - 1] = ' ';
  return text;
}

// Characters `from` to `to` of the text, 1-based and inclusive.
std::string part(const std::string& text, std::size_t from, std::size_t to) {
  return text.substr(from - 1, to - from + 1);
}

struct WrapCase {
  const char* name;
  std::string text;
  std::size_t written_length;
  std::vector<std::string> rows;  // screen rows 1, 2, ... as left on the screen
  int cursor_row_after;           // where the line end leaves the cursor
};
void PrintTo(const WrapCase& c, std::ostream* out) {
  *out << c.name;
}

std::vector<WrapCase> wrap_cases() {
  std::vector<WrapCase> cases;
  {
    const std::string t = text_with_blanks(79, {10, 40});
    cases.push_back({"ShortTextIsUnchanged", t, 79, {t, ""}, 2});
  }
  {
    const std::string t = text_with_blanks(80, {10, 40});
    // A full row and the line end leave an empty row.
    cases.push_back({"ExactlyOneRow", t, 80, {t, ""}, 3});
  }
  {
    const std::string t = text_with_blanks(100, {80, 81, 90});
    cases.push_back({"BlanksAt80And81", t, 100, {part(t, 1, 79), part(t, 82, 100), ""}, 3});
  }
  {
    const std::string t = text_with_blanks(100, {70, 81});
    cases.push_back({"WordEndingAt80", t, 100, {part(t, 1, 80), part(t, 82, 100), ""}, 3});
  }
  {
    const std::string t = text_with_blanks(100, {79, 86});
    cases.push_back({"OneLetterOnTheFirstRow", t, 104, {part(t, 1, 78), part(t, 80, 100), ""}, 3});
  }
  {
    const std::string t = text_with_blanks(100, {75, 90});
    cases.push_back(
        {"FiveLettersOnTheFirstRow", t, 112, {part(t, 1, 74), part(t, 76, 100), ""}, 3});
  }
  {
    // 170 characters: the trailing blanks spill onto an empty third row.
    const std::string t = text_with_blanks(150, {71, 100, 120});
    cases.push_back(
        {"TrailingBlanksRunOntoARow", t, 170, {part(t, 1, 70), part(t, 72, 150), "", ""}, 4});
  }
  {
    // Grows past 160 at the first break; the second is never examined, so
    // the console splits the word at the end of the second row.
    const std::string t = text_with_blanks(155, {71, 100, 140});
    cases.push_back({"GrowthDoesNotBringInTheSecondBreak",
                     t,
                     175,
                     {part(t, 1, 70), part(t, 72, 151), part(t, 152, 155), ""},
                     4});
  }
  {
    // Widened with m = 3 at both breaks it would hold 256 characters before
    // its trailing blanks: all of those and the last letter are cut.
    const std::string t = text_with_blanks(250, {77, 154});
    cases.push_back({"CutAt255",
                     t,
                     255,
                     {part(t, 1, 76), part(t, 78, 153), part(t, 155, 234), part(t, 235, 249), ""},
                     5});
  }
  {
    // A word that starts the text and runs past the break is left to the
    // console: there is no blank in front of it to widen.
    const std::string t = text_with_blanks(100, {90});
    cases.push_back({"WordStartingTheText", t, 100, {part(t, 1, 80), part(t, 81, 100), ""}, 3});
  }
  {
    // A third row is never adjusted.
    const std::string t = text_with_blanks(245, {80, 160, 235});
    cases.push_back({"ThirdRowLeftToTheConsole",
                     t,
                     245,
                     {part(t, 1, 79), part(t, 81, 159), part(t, 161, 240), part(t, 241, 245), ""},
                     5});
  }
  return cases;
}

class PrintWrapped : public ::testing::TestWithParam<WrapCase> {};

TEST_P(PrintWrapped, MovesWordsOffTheFirstTwoRowEnds) {
  const WrapCase& c = GetParam();
  EXPECT_EQ(widen_for_rows(Text<255>(c.text)).size(), c.written_length);

  auto sc = scripted_console();
  print_wrapped(sc->console, Text<255>(c.text));
  for (std::size_t i = 0; i < c.rows.size(); ++i) {
    EXPECT_EQ(sc->row(static_cast<int>(i) + 1), c.rows[i]) << "row " << i + 1;
  }
  EXPECT_EQ(sc->console.screen.row, c.cursor_row_after);
  EXPECT_EQ(sc->console.screen.column, 1);
}

INSTANTIATE_TEST_SUITE_P(Texts, PrintWrapped, ::testing::ValuesIn(wrap_cases()),
                         testing::case_name<WrapCase>);

TEST(WidenForRows, PlacesTheBlanksExactly) {
  // The blank at 75 becomes six blanks (75 to 80), the word starts at 81,
  // and seven blanks end the text.
  const std::string t = text_with_blanks(100, {75, 90});
  const std::string expected =
      part(t, 1, 74) + std::string(6, ' ') + part(t, 76, 100) + std::string(7, ' ');
  EXPECT_EQ(widen_for_rows(Text<255>(t)).view(), expected);
}

TEST(WidenForRows, KeepsASecondBlankAfterTheBreak) {
  const std::string t = text_with_blanks(100, {50, 81, 82});
  // The blank at 81 goes to the end; the one from 82 now starts row two.
  EXPECT_EQ(widen_for_rows(Text<255>(t)).view(), part(t, 1, 80) + part(t, 82, 100) + " ");
}

}  // namespace
}  // namespace tamblewick
