#include "rules/text_matching.hpp"

#include <string_view>

namespace tamblewick {

namespace {

bool matches_from(std::size_t start, std::string_view text, std::string_view pattern) {
  if (start + pattern.size() > text.size()) return false;
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    if (text[start + k] != pattern[k]) return false;
  }
  return true;
}

}  // namespace

bool matches_at(Number position, Text<40> text, Text<40> pattern) {
  if (position < 1) return false;
  return matches_from(static_cast<std::size_t>(position - 1), text.view(), pattern.view());
}

bool contains_text(Text<40> text, Text<40> pattern) {
  for (std::size_t start = 0; start < text.size(); ++start) {
    if (matches_from(start, text.view(), pattern.view())) return true;
  }
  return false;
}

}  // namespace tamblewick
