// Key decoding: complete and partial byte sequences as keys.
#include "console/key_decoding.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tamblewick {
namespace {

struct KeyCase {
  std::string bytes;
  bool more_may_follow;
  Key key;
  std::size_t length;
};

TEST(KeyDecoding, DecodesTheFirstKeyOfWhatTheTerminalSent) {
  const KeyCase cases[] = {
      {"a", true, 'a', 1},
      {"\r", true, KEY_ENTER, 1},  // Enter is not held back for an LF
      {"\r\nx", true, KEY_ENTER, 2},
      {"\n", true, KEY_ENTER, 1},
      {"\b", true, KEY_BACKSPACE, 1},
      {"\x7f", true, KEY_BACKSPACE, 1},
      {"\t", true, '\t', 1},  // other control codes are typed as they are
      {"\x01", true, 1, 1},
      {"\x1b[A", true, KEY_HISTORY_BACK, 3},
      {"\x1b[B", true, KEY_HISTORY_FORWARD, 3},
      {"\x1bOA", true, KEY_HISTORY_BACK, 3},  // the keypad's own mode
      {"\x1bOB", true, KEY_HISTORY_FORWARD, 3},
      {"\x1b[1;5A", true, KEY_HISTORY_BACK, 6},
      {"\x1b[C", true, KEY_OTHER, 3},
      {"\x1b[15~x", true, KEY_OTHER, 5},  // F5
      {"\x1bOP", true, KEY_OTHER, 3},     // F1
      {"\x1b[2J", true, KEY_OTHER, 4},
      {"\x1b", false, KEY_ESCAPE, 1},
      {"\x1b"
       "a",
       true, KEY_ESCAPE, 1},  // Alt-a: Escape, then the a
      {"\x1b\x1b[A", true, KEY_ESCAPE, 1},
      {"\x1bO", false, KEY_ESCAPE, 1},
      {"\x1b[12", false, KEY_OTHER, 4},
      {"\x1b[1\x01", true, KEY_OTHER, 3},   // broken off by a control code
      {"\xc3\xa9", true, 0x82, 2},          // é
      {"\xe2\x96\x91", true, 0xB0, 3},      // ░
      {"\xe2\x82\xac", true, KEY_NONE, 3},  // € has no glyph: no key
      {"\xf0\x9f\x98\x80", true, KEY_NONE, 4},
      {"\xe9x", true, 0xE9, 1},         // not UTF-8: the byte as it is
      {"\xc0\xaf", true, 0xC0, 1},      // overlong
      {"\xed\xa0\x80", true, 0xED, 1},  // surrogate
      {"\xc3", false, 0xC3, 1},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    const DecodedKey key = decode_key(c.bytes, c.more_may_follow);
    EXPECT_EQ(key.key, c.key);
    EXPECT_EQ(key.length, c.length);
  }
}

// Keys written as bytes (headless play): ESC is Escape at once, and what
// follows it is typed; the rest decodes as a terminal's keys do.
TEST(KeyDecoding, TypedBytesTakeEscapeAloneAndTypeWhatFollows) {
  const KeyCase cases[] =
      {
          {"\x1b[A", true, KEY_ESCAPE, 1},  {"\x1b", true, KEY_ESCAPE, 1},  // nothing is waited for
          {"\x1bOA", false, KEY_ESCAPE, 1}, {"[A", true, '[', 1},
          {"\r\n", true, KEY_ENTER, 2},     {"\xc3\xa9", true, 0x82, 2},
          {"\xc3", true, KEY_NONE, 0},  // the rest of a character is waited for
      };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    const DecodedKey key = decode_key(c.bytes, c.more_may_follow, Escapes::typed);
    EXPECT_EQ(key.key, c.key);
    EXPECT_EQ(key.length, c.length);
  }
}

TEST(KeyDecoding, WaitsForTheRestOfAKeyCutOffAtTheEnd) {
  for (const std::string bytes : {"\x1b", "\x1b[", "\x1b[1;5", "\x1bO", "\xc3", "\xe2\x96"}) {
    SCOPED_TRACE(::testing::PrintToString(bytes));
    EXPECT_EQ(decode_key(bytes, true).length, 0u);
  }
}

TEST(KeyDecoding, CutsOffAnEndlessEscapeSequence) {
  const std::string endless = "\x1b[" + std::string(60, '1');
  const DecodedKey key = decode_key(endless, true);
  EXPECT_EQ(key.key, KEY_OTHER);
  EXPECT_EQ(key.length, 32u);  // the first 32 bytes; the rest are typed as they are
}

}  // namespace
}  // namespace tamblewick
