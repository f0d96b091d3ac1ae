#pragma once

#include "world/text.hpp"
#include "world/world.hpp"

namespace tamblewick {

// Plain substring search as the built-in commands use it: characters are
// compared as they stand (case and blanks count), and both texts take part
// with their first 40 characters only.

// True when the pattern lies wholly inside the text from the 1-based
// position on. A pattern that would run past the text's end never matches.
bool matches_at(Number position, const Text<40>& text, const Text<40>& pattern);

// True when the pattern matches at one of the text's positions 1 to its
// length, so an empty text contains nothing, not even an empty pattern.
bool contains_text(const Text<40>& text, const Text<40>& pattern);

}  // namespace tamblewick
