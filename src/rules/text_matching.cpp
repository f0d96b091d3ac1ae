// Text matching: whether a command holds a phrase, and where.
#include "rules/text_matching.hpp"

#include <string_view>

namespace tamblewick {

bool matches_at(Number position, const Text<40>& text, const Text<40>& pattern) {
  // Keeps the subtraction below from wrapping round to a huge unsigned start.
  if (position < 1) return false;
  const auto start = static_cast<std::size_t>(position - 1);
  // Keeps the loop inside the text: in the 8 characters of "get lamp", "lamp" fits at position 5
  // (4 + 4 = 8) but not at 6.
  if (start + pattern.size() > text.size()) return false;
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    if (text[start + k] != pattern[k]) return false;
  }
  return true;
}

bool contains_text(const Text<40>& text, const Text<40>& pattern) {
  for (std::size_t position = 1; position <= text.size(); ++position) {
    if (matches_at(static_cast<Number>(position), text, pattern)) return true;
  }
  return false;
}

}  // namespace tamblewick
