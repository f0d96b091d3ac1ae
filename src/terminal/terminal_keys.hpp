#pragma once

#include <cstddef>
#include <string_view>

#include "console/console.hpp"

namespace tamblewick {

// Bytes that make no key, such as a character code page 437 cannot show.
inline constexpr Key KEY_NONE = -2;

// The first key in the bytes a terminal sent, and how many bytes it took.
struct TerminalKey {
  Key key = KEY_NONE;
  std::size_t length = 0;  // 0: the bytes begin a key that is not complete yet
};

// Decodes the first key of `bytes` (not empty). CR, LF and CR LF are Enter;
// BS and DEL erase the last character; a lone ESC is Escape; the cursor keys
// Up and Down recall lines and every other escape sequence is KEY_OTHER;
// UTF-8 characters are typed as their code page 437 byte (KEY_NONE when it
// has none); every other byte is typed as it is. While `more_may_follow`, a
// key cut off at the end of the bytes is left for more bytes to complete;
// otherwise it is taken as far as it goes.
TerminalKey decode_terminal_key(std::string_view bytes, bool more_may_follow);

}  // namespace tamblewick
