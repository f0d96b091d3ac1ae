#pragma once

#include "console/console.hpp"
#include "world/text.hpp"

namespace tamblewick {

// The text as print_wrapped writes it: a word that would be split by the
// end of the first or the second 80-column row is pushed onto the next row
// by widening the blank in front of it, and a blank that would start the
// next row is moved to the end. Later rows are left to the console. The
// result keeps the first 255 characters.
Text<255> widen_for_rows(Text<255> text);

// Writes the widened text as one piece, starting at column 1 of a row, and
// ends the line.
void print_wrapped(Console& console, Text<255> text);

}  // namespace tamblewick
