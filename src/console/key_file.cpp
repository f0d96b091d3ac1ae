// The key file: keys written as bytes that read back as the same keys.
#include "console/key_file.hpp"

#include "console/cp437.hpp"

namespace tamblewick {

namespace {

struct Bytes {
  KeyFileWriter& writer;
  std::size_t size = 0;

  void add(char byte) { writer.bytes[size++] = byte; }

  // Printable ASCII and NUL stand for themselves; every other byte is
  // written as the character it shows, which reads back as that byte and
  // never as a line end or an erase.
  void add_typed(unsigned char byte) {
    if (byte == 0 || (byte >= 0x20 && byte <= 0x7E)) {
      add(static_cast<char>(byte));
    } else {
      size += append_utf8(cp437_glyph(byte), writer.bytes.data() + size);
    }
  }
};

}  // namespace

std::string_view key_file_bytes(KeyFileWriter& writer, const Console& console, Key key) {
  if (writer.line_start) {
    writer.recalled = console.history.count;
    writer.line_start = false;
  }
  Bytes bytes{writer};
  switch (key) {
    case KEY_ENTER:
      bytes.add('\r');
      bytes.add('\n');
      writer.line_start = true;
      break;
    case KEY_BACKSPACE:
      bytes.add('\x7F');
      break;
    case KEY_ESCAPE:
      bytes.add('\x1B');
      break;
    case KEY_HISTORY_BACK:
    case KEY_HISTORY_FORWARD: {
      // As input_line does it: a step past either end of the history does nothing.
      const int wanted = writer.recalled + (key == KEY_HISTORY_BACK ? -1 : 1);
      if (wanted < 0 || wanted > console.history.count) break;
      writer.recalled = wanted;
      bytes.add('\x1B');
      if (wanted == console.history.count) break;
      for (char byte : console.history.lines[wanted])
        bytes.add_typed(static_cast<unsigned char>(byte));
      break;
    }
    default:
      if (key >= 0 && key <= 255) bytes.add_typed(static_cast<unsigned char>(key));
      break;
  }
  return {writer.bytes.data(), bytes.size};
}

DecodedKey decode_key_file(std::string_view bytes, bool more_may_follow, bool& after_cr) {
  if (after_cr && bytes[0] == '\n') {
    after_cr = false;
    return {KEY_NONE, 1};
  }
  const DecodedKey key = decode_key(bytes, more_may_follow, Escapes::typed);
  if (key.length > 0) after_cr = bytes[0] == '\r' && key.length == 1;
  return key;
}

}  // namespace tamblewick
