// The reporter: the compilers' line form, and names that cannot drive the terminal.
#include "gamefile/report.hpp"

#include <gtest/gtest.h>

namespace tamblewick {
namespace {

// Escaping goes byte by byte, so a rejected sequence shows each of its bytes. U+009B is
// well-formed UTF-8 but a control, and both its bytes are escaped. The last name is built with its
// length, since a plain literal would end at the zero byte.
TEST(ShownName, KeepsUtf8AndEscapesEveryControlAndEveryByteThatIsNoUtf8) {
  struct {
    std::string name, shown;
  } cases[] = {
      {"GAME.QAV", "GAME.QAV"},
      {"café ♪.QAV", "café ♪.QAV"},
      {"x\x1b[31mRED.QAV", "x\\x1B[31mRED.QAV"},
      {"tab\tand\x7f", "tab\\x09and\\x7F"},
      {"c1 \xc2\x9b"
       "31m",
       "c1 \\xC2\\x9B31m"},                          // U+009B, a terminal's CSI
      {"latin1 caf\xe9", "latin1 caf\\xE9"},         // no UTF-8
      {"overlong \xc0\xaf", "overlong \\xC0\\xAF"},  // '/' spelt long
      {"cut \xe2\x99", "cut \\xE2\\x99"},
      {"surrogate \xed\xa0\x80", "surrogate \\xED\\xA0\\x80"},
      {std::string("nul\0", 4), "nul\\x00"},
  };
  // A failure prints the expected form, as the raw name may hold terminal controls.
  for (const auto& c : cases) EXPECT_EQ(shown_name(c.name), c.shown) << c.shown;
}

// Line and column drop out with their colons when they are not given, and without a file the
// program's name takes its place.
TEST(MessageLine, TakesTheCompilersFormAndShowsItsWordsSafely) {
  EXPECT_EQ(message_line({"g.toml", 3, 7}, MessageKind::error, "bad key"),
            "g.toml:3:7: error: bad key");
  EXPECT_EQ(message_line({"G.QAV", 12}, MessageKind::warning, "odd"), "G.QAV:12: warning: odd");
  EXPECT_EQ(message_line({"x\x1b.QAV"}, MessageKind::note, "said \x1b[2J"),
            "x\\x1B.QAV: note: said \\x1B[2J");
  EXPECT_EQ(message_line({}, MessageKind::error, "out of memory"),
            "tamblewick: error: out of memory");
  EXPECT_EQ(cannot("write", ENOENT), "cannot write: no such file");
  EXPECT_EQ(cannot("write", ENOSPC), "cannot write: no space left on device");
}

TEST(MessageLine, PutsARunTimeErrorWhereItHappened) {
  RunTimeError bad_number{ERROR_BAD_NUMBER, SITE_FILE_NUMBER};
  bad_number.file = "BAD.QAV";
  bad_number.file_line = 3;
  bad_number.field = "room 1, exit north";
  // Text from the game file is not escaped as names are: byte 1 appears as ☺, its code page 437
  // glyph.
  bad_number.text = "\x01y";
  EXPECT_EQ(run_time_error_message(bad_number),
            "BAD.QAV:3: error: room 1, exit north: \"☺y\" is not a number");
  RunTimeError missing{ERROR_FILE_NOT_FOUND, SITE_FILE_OPEN};
  missing.file = "x\x1b[31mRED.QAV";
  EXPECT_EQ(run_time_error_message(missing), "x\\x1B[31mRED.QAV: error: no such file");
  // No file is set here, so the message starts with the program's name and the field goes into the
  // sentence.
  RunTimeError keys{ERROR_READ_PAST_END, SITE_KEYBOARD};
  keys.field = "a command";
  EXPECT_EQ(run_time_error_message(keys),
            "tamblewick: error: the keys ran out while a command was awaited");
}

}  // namespace
}  // namespace tamblewick
