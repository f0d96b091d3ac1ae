#pragma once

#include <cstddef>
#include <string_view>

#include "console/console.hpp"

namespace tamblewick {

// Bytes that make no key, such as a character code page 437 cannot show.
inline constexpr Key KEY_NONE = -2;

// The first key in the bytes a keyboard sent, and how many bytes it took.
struct DecodedKey {
  Key key = KEY_NONE;
  std::size_t length = 0;  // 0: the bytes begin a key that is not complete yet
};

// What ESC begins: a terminal's escape sequences (the cursor keys), or, for
// keys that are bytes written by someone, Escape itself, with the bytes after
// it typed as they are.
enum class Escapes { sequences, typed };

// Decodes the first key of `bytes` (not empty). CR, LF and CR LF are Enter;
// BS and DEL erase the last character; a lone ESC is Escape; with
// Escapes::sequences the cursor keys Up and Down recall lines and every
// other escape sequence is KEY_OTHER; UTF-8 characters are typed as their
// code page 437 byte (KEY_NONE when it has none); every other byte is typed
// as it is. While `more_may_follow`, a key cut off at the end of the bytes
// is left for more bytes to complete; otherwise it is taken as far as it goes.
DecodedKey decode_key(std::string_view bytes, bool more_may_follow,
                      Escapes escapes = Escapes::sequences);

}  // namespace tamblewick
