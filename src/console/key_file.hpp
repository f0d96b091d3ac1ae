#pragma once

#include <array>
#include <string_view>

#include "console/console.hpp"
#include "console/key_decoding.hpp"

namespace tamblewick {

// A key file holds the keys of a run as bytes: walkthroughs are written in
// it, and a player's keys are kept in it to resume a game. The characters
// as typed (in UTF-8), CR LF for Enter, DEL for Backspace, ESC for Escape.
// A line recalled with Up or Down is written as ESC and the recalled
// characters, which has the same effect; keys without a character change
// nothing while a line is typed and are not written. Read back as the
// headless front end reads keys (decode_key with Escapes::typed, an LF
// after a CR skipped), the bytes type the same lines.
struct KeyFileWriter {
  bool line_start = true;  // the next key begins a line
  int recalled = 0;        // the history line Up and Down have reached, counted as input_line does
  std::array<char, 1 + INPUT_LIMIT * 3> bytes{};
};

// The bytes that stand for `key`, read at a key wait of `console`: empty
// when the key has none. Every key the run reads must pass through here, in
// order, for recalled lines to come out right.
std::string_view key_file_bytes(KeyFileWriter& writer, const Console& console, Key key);

// The first key of a key file's `bytes` (not empty), as decode_key gives it
// with Escapes::typed. An LF straight after the lone CR of the key before
// (`after_cr`, kept from call to call) belongs to that Enter and is passed
// over as KEY_NONE.
DecodedKey decode_key_file(std::string_view bytes, bool more_may_follow, bool& after_cr);

}  // namespace tamblewick
