// Code page 437: every glyph against glibc's own CP437 table, and the way back.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <set>

#include "console/cp437.hpp"

namespace tamblewick {
namespace {

// The character glibc's iconv gives for one CP437 byte, as a code point.
char32_t iconv_glyph(std::uint8_t byte) {
  const iconv_t to_utf32 = ::iconv_open("UTF-32LE", "CP437");
  if (to_utf32 == reinterpret_cast<iconv_t>(-1)) return 0;
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[4] = {};
  char* in_at = in;
  char* out_at = reinterpret_cast<char*>(out);
  std::size_t in_left = 1;
  std::size_t out_left = sizeof out;
  const std::size_t done = ::iconv(to_utf32, &in_at, &in_left, &out_at, &out_left);
  ::iconv_close(to_utf32);
  if (done == static_cast<std::size_t>(-1)) return 0;
  return out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<char32_t>(out[3]) << 24);
}

TEST(CodePage437, EveryPrintableByteShowsAsGlibcSaysAndTypesBackToItself) {
  for (int byte = 0x20; byte < 0x100; ++byte) {
    if (byte == 0x7F) continue;  // a control code to glibc; a picture on the screen
    SCOPED_TRACE(byte);
    const char32_t glyph = cp437_glyph(static_cast<std::uint8_t>(byte));
    EXPECT_EQ(glyph, iconv_glyph(static_cast<std::uint8_t>(byte)));
    if (byte != 0x20) {
      EXPECT_EQ(cp437_byte(glyph), byte);
    }
  }
}

TEST(CodePage437, ControlBytesShowAsPicturesOfTheirOwn) {
  std::set<char32_t> glyphs;
  for (int byte = 0; byte < 0x100; ++byte)
    glyphs.insert(cp437_glyph(static_cast<std::uint8_t>(byte)));
  EXPECT_EQ(glyphs.size(), 255u);  // byte 0 and the blank share one glyph, the rest differ
  for (int byte = 1; byte < 0x20; ++byte) {
    SCOPED_TRACE(byte);
    EXPECT_GE(cp437_glyph(static_cast<std::uint8_t>(byte)), 0xA0u);  // never a control code
    EXPECT_EQ(cp437_byte(byte), byte);  // typed control codes stay as they are
  }
  EXPECT_GE(cp437_glyph(0x7F), 0xA0u);
  EXPECT_EQ(cp437_byte(0x20AC), -1);  // the euro sign has no byte
}

}  // namespace
}  // namespace tamblewick
