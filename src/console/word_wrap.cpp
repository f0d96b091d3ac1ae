// Game text printed word-wrapped at the window's right edge.
#include "console/word_wrap.hpp"

namespace tamblewick {

namespace {

using Wide = Text<255>;

constexpr std::size_t FIRST_BREAK = 80;  // the last column of the first row
constexpr std::size_t SECOND_BREAK = 160;

// Positions here are 1-based, as the columns they stand for.
bool blank_at(const Wide& text, std::size_t position) {
  return text[position - 1] == ' ';
}

void append_blanks(Wide& text, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) text.append(' ');
}

// The word across the break starts after the blank at k and has m = p - k
// characters on this row. That blank becomes m + 1 blanks, so the word
// starts the next row, and m + 2 blanks go on the end.
void push_word_to_next_row(Wide& text, std::size_t break_at) {
  std::size_t k = break_at - 1;
  while (k >= 1 && !blank_at(text, k)) --k;
  if (k == 0) return;  // the word starts the text: no blank to widen
  const std::size_t m = break_at - k;
  Wide widened;
  widened.append(text.view().substr(0, k - 1));
  append_blanks(widened, m + 1);
  widened.append(text.view().substr(k));
  append_blanks(widened, m + 2);
  text = widened;
}

void adjust_break(Wide& text, std::size_t break_at) {
  // Nothing follows a break at the very end of the text.
  if (text.size() <= break_at) return;
  if (!blank_at(text, break_at) && !blank_at(text, break_at + 1)) {
    push_word_to_next_row(text, break_at);
  }
  if (blank_at(text, break_at + 1)) {
    text.erase(break_at);  // 0-based: the character after the break
    text.append(' ');
  }
}

}  // namespace

Wide widen_for_rows(Wide text) {
  // The length as given decides which breaks count; growth at the first
  // does not bring in the second.
  const std::size_t length = text.size();
  if (length >= FIRST_BREAK) adjust_break(text, FIRST_BREAK);
  if (length >= SECOND_BREAK) adjust_break(text, SECOND_BREAK);
  return text;
}

void print_wrapped(Console& console, Text<255> text) {
  put_text(console, widen_for_rows(text));
  end_line(console);
}

}  // namespace tamblewick
