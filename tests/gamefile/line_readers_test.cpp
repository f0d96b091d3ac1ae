// The three line readers and the number syntax, case by case.
#include "gamefile/line_readers.hpp"

#include <gtest/gtest.h>

#include "support/session.hpp"

namespace tamblewick {
namespace {

using testing::TempDir;

// Reads the given file text with one reader, returning the value and what
// the next text line holds afterwards.
struct Reading {
  // The folder is declared before the file and so is destroyed after it; by then the destructor
  // has closed the file that lies in it.
  TempDir dir;
  TextFile file;
  explicit Reading(std::string_view content) {
    open_text_file(file, dir.write("F.QAV", content).string());
  }
  ~Reading() { close_file(file); }
  // Takes the line it returns, so a second call gives the line after it. At the end of the data it
  // gives an empty string.
  std::string rest() { return std::string(read_text_line<255>(file).view()); }
};

struct NumberCase {
  const char* text;
  // Empty for text that is no number, which keeps it apart from a number that is 0.
  std::optional<Number> value;
};

// The size limit applies to the whole magnitude, and only then are the low 16 bits kept. 65537 is
// 65536 + 1 and gives 1; 2147483647 is $7FFFFFFF, whose low half $FFFF reads as -1, and its
// negative gives 1. One more in decimal gives no value at all.
TEST(ParseNumber, FollowsTheNumberSyntax) {
  const NumberCase cases[] = {
      {"7", 7},
      {"+7", 7},
      {"-1", -1},
      {"$10", 16},
      {"$a", 10},
      {"-$10", -16},
      {"00012", 12},
      {"32767", 32767},
      {"32768", -32768},  // low 16 bits
      {"65537", 1},
      {"2147483647", -1},  // the largest decimal magnitude: 31 bits
      {"-2147483647", 1},
      {"2147483648", std::nullopt},
      {"$FFFFFFFF", -1},  // the largest hexadecimal value: 32 bits
      {"$100000000", std::nullopt},
      {"$0000000000001", 1},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"+$", std::nullopt},
      {"7a", std::nullopt},
      {"$G", std::nullopt},
      {"1.5", std::nullopt},
      {"--1", std::nullopt},
      {" 7", std::nullopt},
  };
  for (const NumberCase& c : cases) EXPECT_EQ(parse_number(c.text), c.value) << c.text;
}

struct IntegerCase {
  const char* name;
  std::string file;
  Number value;
  std::string next_line;
};

TEST(ReadIntegerLine, TakesTheFirstTokenAndSkipsItsLine) {
  // The Ctrl-Z literals are split because a hexadecimal escape takes every hex digit after it:
  // "\x1a5" would be one character. In the last case the first 32 characters are 31 zeros and the
  // 1, so the value is 1 and "2345" goes with the rest of the line.
  const IntegerCase cases[] = {
      {"plain", "12\r\nnext", 12, "next"},
      {"cr_alone", "12\rnext", 12, "next"},
      {"blanks_first", "   12\r\nnext", 12, "next"},
      {"second_token_ignored", "3 4\r\nnext", 3, "next"},
      {"blank_lines_skipped", "\r\n\r\n \t\r\n5\r\nnext", 5, "next"},
      {"lf_alone_is_skipped_as_blank", "\n\n9\r\nnext", 9, "next"},
      {"hex", "$10\r\nnext", 16, "next"},
      {"end_of_data", "", 0, ""},
      {"ctrl_z_before_token",
       "\r\n\x1a"
       "5\r\n",
       0, ""},
      {"ctrl_z_ends_token",
       "7\x1a"
       "8\r\nnext",
       7, ""},
      {"token_cut_at_32", std::string(31, '0') + "12345\r\nnext", 1, "next"},
  };
  for (const IntegerCase& c : cases) {
    Reading reading(c.file);
    // The number has to be read first: both calls move the same file on.
    EXPECT_EQ(read_integer_line(reading.file), c.value) << c.name;
    EXPECT_EQ(reading.rest(), c.next_line) << c.name;
  }
}

TEST(ReadIntegerLine, StopsWithError106OnAWord) {
  for (const char* bad : {"north\r\n", "12x\r\n", "-\r\n", "$\r\n"}) {
    Reading reading(bad);
    try {
      read_integer_line(reading.file);
      // Reached only when nothing was thrown; without it a reader that took the word for a number
      // would pass unnoticed.
      ADD_FAILURE() << bad << " was read as a number";
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.number, 106) << bad;
      EXPECT_EQ(error.line(), "Runtime error 106 at 0002:0030.");
    }
  }
}

struct ShortCase {
  const char* line;
  Number value;
  Number place_need_value;
};

// The two columns differ only where a blank follows the digit, as in "7 " and "7 9": plainly read
// these are 0, with the second argument true they are 7. A third character has no say, so "123"
// gives 12 and "99x" gives 99.
TEST(ReadShortNumber, ReadsTheFirstTwoCharacters) {
  const ShortCase cases[] = {
      {"7", 7, 7},     {" 7", 7, 7},  {"07", 7, 7}, {"-1", -1, -1}, {"$A", 10, 10},
      {"123", 12, 12}, {"7x", 0, 0},  {"", 0, 0},   {" ", 0, 0},    {"7 ", 0, 7},
      {"99x", 99, 99}, {"\t7", 0, 0}, {"  ", 0, 0}, {"$", 0, 0},    {"7 9", 0, 7},
  };
  for (const ShortCase& c : cases) {
    Reading plain(std::string(c.line) + "\r\nnext");
    EXPECT_EQ(read_short_number(plain.file), c.value) << '"' << c.line << '"';
    // The characters after the second are skipped with their line; otherwise "123" would leave "3"
    // here.
    EXPECT_EQ(plain.rest(), "next");
    Reading place_need(std::string(c.line) + "\r\n");
    EXPECT_EQ(read_short_number(place_need.file, true), c.place_need_value) << '"' << c.line << '"';
  }
}

TEST(ReadTextLine, KeepsTheLineAsItStandsUpToItsCapacity) {
  // Of the 300 x's the read keeps 255 and drops the other 45 with their line, so the next read
  // gives "after".
  Reading reading("  two blanks  \r\nlone\nlf\r\n" + std::string(300, 'x') + "\r\nafter\r\r\n");
  EXPECT_EQ(read_text_line<40>(reading.file), "  two blanks  ");
  EXPECT_EQ(read_text_line<40>(reading.file), "lone\nlf");
  EXPECT_EQ(read_text_line<255>(reading.file), std::string(255, 'x'));
  EXPECT_EQ(read_text_line<20>(reading.file), "after");
  EXPECT_EQ(read_text_line<20>(reading.file), "");  // CR alone ends an empty line
  EXPECT_EQ(read_text_line<20>(reading.file), "");  // end of data
}

TEST(ReadTextLine, CtrlZEndsTheDataForGood) {
  Reading reading("cut\x1ahere\r\nmore\r\n");
  // The end also holds for the number reader: it gives 0, where the word "more" would have stopped
  // it with error 106.
  EXPECT_EQ(read_text_line<40>(reading.file), "cut");
  EXPECT_EQ(read_text_line<40>(reading.file), "");
  EXPECT_EQ(read_integer_line(reading.file), 0);
}

}  // namespace
}  // namespace tamblewick
