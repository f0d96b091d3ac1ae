// The screen model and line input: wrapping, scrolling, editing, recall and the row stream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.hpp"
#include "support/case_names.hpp"
#include "support/session.hpp"

namespace tamblewick {
namespace {

using testing::scripted_console;

TEST(Screen, WrapsAtTheWindowsRightEdgeAndScrollsOnlyTheWindow) {
  auto sc = scripted_console();
  Console& console = sc->console;
  put_text(console, "top row stays");
  // The window covers screen rows 2 to 4 and cursor_row counts from its top, so the row 2 expected
  // after the first text is screen row 3.
  set_window(console, 1, 2, 80, 4);
  put_text(console, std::string(80, 'a'));  // fills row 2, cursor to row 3
  EXPECT_EQ(cursor_row(console), 2);
  EXPECT_EQ(cursor_column(console), 1);
  put_text(console, "b");
  end_line(console);
  // The c stands on screen row 4, so the line end after it pushes the row of a's out, moves b to
  // row 2 and c to row 3, and leaves row 4 blank with the cursor on the window's third row.
  put_text(console, "c");
  end_line(console);  // on the window's last row: the window scrolls
  EXPECT_EQ(sc->row(1), "top row stays");
  EXPECT_EQ(sc->row(2), "b");
  EXPECT_EQ(sc->row(3), "c");
  EXPECT_EQ(sc->row(4), "");
  EXPECT_EQ(cursor_row(console), 3);
}

// A scrollback sees every row that leaves the window's top, in order and
// before it is overwritten; rows outside the window never scroll.
TEST(Screen, HandsEachRowScrollingOffTheWindowToTheScrollSink) {
  auto sc = scripted_console();
  Console& console = sc->console;
  std::vector<std::string> gone;
  console.scrolled = ScrollSink{[](void* context, const Screen& screen, int row) {
                                  std::string text;
                                  // The row number counts from 1, the cells array from 0.
                                  for (const Cell& cell : screen.cells[row - 1])
                                    text += static_cast<char>(cell.byte);
                                  // On an all-blank row the search gives npos, and npos + 1 wraps
                                  // to 0, so the whole text is erased.
                                  text.erase(text.find_last_not_of(' ') + 1);
                                  static_cast<std::vector<std::string>*>(context)->push_back(text);
                                },
                                &gone};
  put_text(console, "status");
  set_window(console, 1, 2, 80, 3);
  // The window has two rows, so the line end after "two" is the first to scroll and hands over
  // "one". The one after "four" hands over "three" and leaves "four" on screen row 2.
  for (const char* line : {"one", "two", "three", "four"}) {
    put_text(console, line);
    end_line(console);
  }
  EXPECT_EQ(gone, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(sc->row(1), "status");
  EXPECT_EQ(sc->row(2), "four");
}

TEST(Screen, IgnoresPositionsOutsideTheWindowAndInvalidWindows) {
  auto sc = scripted_console();
  Console& console = sc->console;
  set_window(console, 1, 2, 80, 25);
  // Positions count from the window's corner: row 3 of a window starting at screen row 2 is screen
  // row 4. The refused moves below must leave the cursor there.
  go_to(console, 5, 3);
  go_to(console, 81, 1);
  go_to(console, 1, 25);  // row 25 of a 24-row window
  go_to(console, 0, 1);
  EXPECT_EQ(console.screen.column, 5);
  EXPECT_EQ(console.screen.row, 4);
  // In turn: left edge below 1, right edge left of the left one, bottom above top, right edge past
  // 80, bottom past 25. Each must leave the earlier window in force.
  for (const Window bad : {Window{0, 1, 80, 25}, Window{10, 1, 9, 25}, Window{1, 5, 80, 4},
                           Window{1, 1, 81, 25}, Window{1, 1, 80, 26}}) {
    set_window(console, bad.left, bad.top, bad.right, bad.bottom);
    EXPECT_EQ(console.screen.window, (Window{1, 2, 80, 25}));
  }
}

TEST(Screen, CellsCarryTheColoursTheyWereWrittenIn) {
  auto sc = scripted_console();
  Console& console = sc->console;
  // 9 is binary 1001, and its low three bits give colour 1.
  set_background(console, 9);  // AND 7
  set_bright(console, true);
  put_text(console, "x");
  // -1 has all its bits set, so its low three bits give 7.
  set_background(console, -1);
  set_bright(console, false);
  put_text(console, "y");
  EXPECT_EQ(sc->cell(1, 1), (Cell{'x', 1, true}));
  EXPECT_EQ(sc->cell(2, 1), (Cell{'y', 7, false}));
  // Clearing fills with the colours set now: the cell that held a bright x on 1 becomes a plain
  // blank on 7.
  clear_window(console);
  EXPECT_EQ(sc->cell(1, 1), (Cell{' ', 7, false}));
}

TEST(Screen, EveryByteIsOneCell) {
  auto sc = scripted_console();
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // The 256 bytes fill three rows and 16 columns of a fourth. A backspace, CR or LF that moved the
  // cursor would shift the cells after it.
  put_text(sc->console, all);
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(sc->cell(1 + b % 80, 1 + b / 80).byte, b);
  }
  // The row comes back as UTF-8: one byte for the blank and three for each of the three glyphs
  // make the 10 bytes compared.
  EXPECT_EQ(sc->row(1).substr(0, 10), " ☺☻♥");
}

struct LineCase {
  const char* name;
  std::string keys;
  std::size_t capacity;
  std::string expected;
};
// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const LineCase& c, std::ostream* out) {
  *out << c.name;
}

class InputLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(InputLine, EditsAndCutsTheTypedLine) {
  const LineCase& c = GetParam();
  auto sc = scripted_console(c.keys);
  EXPECT_EQ(input_line(sc->console, c.capacity).view(), c.expected);
  EXPECT_EQ(cursor_column(sc->console), 1);  // Enter ends the line
}

// In typing_stops_at_126 the last four of 130 letters are refused before the backspace, which
// leaves 125; cutting only at the end would give 126. The euro case splits its literal because the
// b after \xac would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Keys, InputLine,
    ::testing::Values(
        LineCase{"plain", "look\r", 40, "look"}, LineCase{"lf_is_enter", "look\n", 40, "look"},
        LineCase{"backspace", "lookx\b\r", 40, "look"},
        LineCase{"delete", "lookx\x7f\r", 40, "look"},
        LineCase{"escape", "junk\x1blook\r", 40, "look"},
        LineCase{"cut_to_capacity", std::string(50, 'a') + "\r", 40, std::string(40, 'a')},
        LineCase{"typing_stops_at_126", std::string(130, 'b') + "\b\r", 126, std::string(125, 'b')},
        LineCase{"utf8_to_cp437", "caf\xc3\xa9\r", 40, "caf\x82"},
        LineCase{"utf8_without_glyph_ignored",
                 "a\xe2\x82\xac"
                 "b\r",
                 40, "ab"},
        LineCase{"raw_high_byte_kept", "a\x82\r", 40, "a\x82"},
        LineCase{"control_bytes_typed", "a\tb\r", 40, "a\tb"}),
    testing::case_name<LineCase>);

TEST(InputLine, EchoesWhatIsTypedAndErasesWhatIsTakenBack) {
  auto sc = scripted_console("abc\bd\r");
  put_text(sc->console, ">> ");
  input_line(sc->console, 40);
  EXPECT_EQ(sc->row(1), ">> abd");
  // The row is sent once, as it stood when Enter ended it, without the c that was taken back.
  ASSERT_EQ(sc->rows.size(), 1u);
  EXPECT_EQ(sc->rows[0], ">> abd");
}

TEST(InputLine, UpAndDownRecallEarlierLines) {
  auto sc = scripted_console();
  Console& console = sc->console;
  ByteKeys& keys = sc->keys;
  (void)keys;
  // A front end that delivers special keys: drive the history directly.
  struct Script {
    std::vector<Key> keys;
    // The position lives outside the keyboard function, so each input_line call goes on where the
    // last one stopped.
    std::size_t next = 0;
  } script{{'o', 'n', 'e', KEY_ENTER, 't', 'w', 'o', KEY_ENTER, KEY_HISTORY_BACK, KEY_HISTORY_BACK,
            KEY_HISTORY_BACK, KEY_HISTORY_FORWARD, '!', KEY_ENTER}};
  console.keyboard = Keyboard{[](void* context, const Console&) {
                                auto& s = *static_cast<Script*>(context);
                                return s.next < s.keys.size() ? s.keys[s.next++] : KEY_END_OF_INPUT;
                              },
                              &script};
  EXPECT_EQ(input_line(console, 40), "one");
  EXPECT_EQ(input_line(console, 40), "two");
  // The first step back shows "two", the second "one", and the third finds nothing older and
  // stays. The step forward returns to "two", and the ! is added to that.
  EXPECT_EQ(input_line(console, 40), "two!");
  EXPECT_EQ(sc->row(3), "two!");
}

TEST(InputLine, HistoryKeepsARepeatedLineOnceAndOnlyTheNewestLines) {
  std::string keys = "look\rlook\rinv\rlook\r";
  for (int n = 1; n <= HISTORY_SIZE + 3; ++n) keys += "go " + std::to_string(n) + "\r";
  auto sc = scripted_console(keys);
  for (int i = 0; i < 4; ++i) input_line(sc->console, 40);
  const History& history = sc->console.history;
  ASSERT_EQ(history.count, 3);  // the second "look" in a row is not kept again
  EXPECT_EQ(history.lines[0], "look");
  EXPECT_EQ(history.lines[1], "inv");
  EXPECT_EQ(history.lines[2], "look");  // the same line after another one is
  for (int n = 1; n <= HISTORY_SIZE + 3; ++n) input_line(sc->console, 40);
  ASSERT_EQ(history.count, HISTORY_SIZE);
  // The numbered lines alone are three more than fit, so the three earlier lines and "go 1" to "go
  // 3" are gone.
  EXPECT_EQ(history.lines[0], "go 4");  // the oldest go first
  EXPECT_EQ(history.lines[HISTORY_SIZE - 1], "go " + std::to_string(HISTORY_SIZE + 3));
}

TEST(InputLine, EndOfInputStopsTheRunWithARuntimeError) {
  auto sc = scripted_console("unfinished");
  try {
    input_line(sc->console, 40);
    FAIL() << "input_line returned at the end of input";
  } catch (const Stop& stop) {
    EXPECT_EQ(stop.exit_code, ERROR_READ_PAST_END);
    EXPECT_EQ(stop.error_line, "Runtime error 100 at 0003:0010.");
  }
  // The typed text stays on its row, and the error line starts on the next one.
  EXPECT_EQ(sc->row(1), "unfinished");
  EXPECT_EQ(sc->row(2), "Runtime error 100 at 0003:0010.");
}

TEST(WaitForKey, TakesOneKeyUnechoedAndReturnsAtTheEndOfInput) {
  auto sc = scripted_console("xy\r");
  wait_for_key(sc->console);
  EXPECT_EQ(sc->row(1), "");  // the key is not shown
  // Only the x was taken, so the y is still there to be read.
  EXPECT_EQ(input_line(sc->console, 40), "y");
  EXPECT_NO_THROW(wait_for_key(sc->console));  // no keys left: no run-time error
}

TEST(Stream, SendsRowsAsTheyAreFinishedAndTheTopRowOnlyWhenItChanged) {
  auto sc = scripted_console();
  Console& console = sc->console;
  put_text(console, "status");
  set_window(console, 1, 2, 80, 25);  // leaving a written row sends it
  put_text(console, "line");
  end_line(console);
  end_line(console);                        // an empty line counts
  put_text(console, std::string(85, 'w'));  // a wrap finishes a row
  // Moving the window leaves the row holding the last five w's, which sends it.
  set_window(console, 1, 1, 80, 2);
  put_text(console, "status");  // unchanged top row: not sent again
  set_window(console, 1, 1, 80, 2);
  put_text(console, "status 2");
  set_window(console, 1, 2, 80, 25);
  flush_stream(console);
  const std::vector<std::string> expected{"status", "line",    "", std::string(80, 'w'),
                                          "wwwww",  "status 2"};
  EXPECT_EQ(sc->rows, expected);
}

}  // namespace
}  // namespace tamblewick
