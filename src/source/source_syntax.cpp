// What the compiler says about a source's syntax: keys nested too deep, the
// parser's errors in plain words, and the name nearest a misspelt one.
#include "source/source_syntax.hpp"

#include <algorithm>
#include <vector>

namespace tamblewick {

namespace {

// ------------------------------------------------------------ the depth scan

bool is_bare_key_char(char c) {
  // Digits count as key characters, so a number is read as a part as well: 1.5 looks like a key of
  // two parts. That does no harm, because only a run of more than KEY_PART_LIMIT parts matters.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// Walks the text a byte at a time, counting lines and columns (in
// characters, as the parser counts them).
struct Scan {
  std::string_view text;
  std::size_t at = 0;
  // Starts at 1, 1 and moves only in step(), together with `at`, so the place is that of the byte
  // at `at`.
  SourcePlace place{1, 1};

  bool done() const { return at >= text.size(); }
  // Gives '\0' past the end, so callers may look ahead without a bounds check. A text can hold a
  // '\0' of its own, so the loops ask done() as well.
  char peek(std::size_t ahead = 0) const {
    return at + ahead < text.size() ? text[at + ahead] : '\0';
  }
  bool next_is(std::string_view s) const { return text.substr(at, s.size()) == s; }
  void step() {
    const char c = text[at++];
    if (c == '\n') {
      ++place.line;
      place.column = 1;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      // UTF-8 continuation bytes (10xxxxxx) do not move the column: é is the two bytes C3 A9 and
      // counts as one character.
      ++place.column;
    }
  }
  void skip_to_line_end() {
    while (!done() && peek() != '\n') step();
  }
  // A string on one line; stops at its closing quote or the line's end.
  void skip_string(char quote) {
    // Passes the opening quote first, or the loop would take it for the closing one.
    step();
    while (!done() && peek() != quote && peek() != '\n') {
      if (quote == '"' && peek() == '\\' && peek(1) != '\n') step();
      step();
    }
    if (peek() == quote) step();
  }
  // A string of several lines, from its opening to its closing three quotes.
  void skip_long_string(std::string_view quotes) {
    for (int i = 0; i < 3; ++i) step();
    // Stops at the first three quotes in a row; the last loop then takes the rest of that run,
    // since a text may end in quotes of its own: in """a"""" the fourth closing quote must not
    // open a new string.
    while (!done() && !next_is(quotes)) {
      if (quotes[0] == '"' && peek() == '\\') step();
      if (!done()) step();
    }
    while (!done() && peek() == quotes[0]) step();
  }
};

// ------------------------------------------------------------ plain words

// The byte offset of a line and column of the parser's.
std::size_t offset_of(std::string_view text, SourcePlace place) {
  Scan scan{text};
  while (!scan.done() && (scan.place.line < place.line ||
                          (scan.place.line == place.line && scan.place.column < place.column))) {
    scan.step();
  }
  return scan.at;
}

// The run of characters at the offset up to the next blank, comma,
// bracket or comment.
std::string_view word_at(std::string_view text, std::size_t at) {
  // Empty when `at` is the end of the text or already stands on one of the stopping characters.
  std::size_t end = at;
  while (end < text.size() &&
         std::string_view(" \t\r\n,]}#").find(text[end]) == std::string_view::npos)
    ++end;
  return text.substr(at, end - at);
}

// The name between the first two single quotes of the parser's words.
std::string_view quoted_name(std::string_view detail) {
  const std::size_t open = detail.find('\'');
  // When no quote was found `close` is npos too, so the one test below covers both no quote and a
  // single one.
  const std::size_t close = open == std::string_view::npos ? open : detail.find('\'', open + 1);
  if (close == std::string_view::npos) return {};
  return detail.substr(open + 1, close - open - 1);
}

bool has(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Edit distance with a swap of two neighbours as one edit.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  // d[i][j] is the distance between the first i characters of a and the first j of b. Time and
  // memory grow with the product of the lengths, which nearest_name keeps small by its length
  // limit.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      // The swap: "teh" and "the" are one edit apart by d[1][1] + 1, where two changes would make
      // it 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// The parser's "Error while parsing CONTEXT: DETAIL" taken apart.
std::pair<std::string_view, std::string_view> parser_words(std::string_view description) {
  // Without the lead, or without a ": " after it, the context is empty and the rest is all detail,
  // so tests on the context fail and the detail can still be shown. Both views point into the
  // description's text.
  constexpr std::string_view lead = "Error while parsing ";
  if (description.substr(0, lead.size()) != lead) return {{}, description};
  description.remove_prefix(lead.size());
  const std::size_t colon = description.find(": ");
  if (colon == std::string_view::npos) return {{}, description};
  return {description.substr(0, colon), description.substr(colon + 2)};
}

}  // namespace

// Reads the text as loose tokens without telling keys from values: names and one-line strings
// joined by dots add up, and any other token sets the count back to 0. For a.b.c the count goes 1,
// 2, 3.
std::optional<SourceMessage> too_deep_key(std::string_view source_text) {
  Scan scan{source_text};
  std::size_t parts = 0;  // of the key being read
  bool after_dot = false;
  while (!scan.done()) {
    const char c = scan.peek();
    const SourcePlace start = scan.place;
    bool part = false;
    if (c == '#') {
      scan.skip_to_line_end();
      continue;
    }
    // Blanks leave parts and after_dot alone, since TOML allows them round the dots: a . b has two
    // parts.
    if (c == ' ' || c == '\t') {
      scan.step();
      continue;
    }
    // Tested before the single quote, or """ would be read as an empty string and the start of
    // another. A long string cannot be a key, so it ends the count.
    if (scan.next_is("\"\"\"") || scan.next_is("'''")) {
      scan.skip_long_string(scan.text.substr(scan.at, 3));
    } else if (c == '"' || c == '\'') {
      scan.skip_string(c);
      part = true;
    } else if (is_bare_key_char(c)) {
      while (!scan.done() && is_bare_key_char(scan.peek())) scan.step();
      part = true;
    } else if (c == '.' && parts > 0 && !after_dot) {
      scan.step();
      after_dot = true;
      continue;
    } else {
      scan.step();
    }
    // A part after a dot extends the key, and one without a dot before it starts a new key at 1. A
    // second dot in a row fails the test above and resets the count, so in a..b the b is part 1
    // again.
    parts = part ? (after_dot ? parts + 1 : 1) : 0;
    after_dot = false;
    if (parts > KEY_PART_LIMIT) {
      return SourceMessage{Severity::error, start,
                           "the key nests deeper than " + std::to_string(KEY_PART_LIMIT) +
                               " dotted parts, deeper than any game needs"};
    }
  }
  return std::nullopt;
}

std::string plain_syntax_error(std::string_view description, std::string_view source_text,
                               SourcePlace place) {
  // The tests run in order and the first that fits answers; the end-of-file tests fall through
  // when the context is none of theirs.
  const auto [context, detail] = parser_words(description);
  const std::size_t at = offset_of(source_text, place);
  // The end of the text counts as a line end, so an unclosed quote on a last line without a
  // newline gets the same answer.
  const char here = at < source_text.size() ? source_text[at] : '\n';
  const bool line_end = here == '\n' || here == '\r';
  // A line end inside a one-line string is what the parser calls a control character here; a
  // different control character within the line keeps the parser's own words.
  if (has(context, "string") && has(detail, "control characters") && line_end) {
    const char quote = has(context, "literal") ? '\'' : '"';
    return std::string("the text has no closing ") + quote +
           " on its line (a text of several lines goes between " + std::string(3, quote) + ")";
  }
  if (has(detail, "end-of-file")) {
    if (has(context, "string")) return "the text has no closing quotes before the end of the file";
    if (has(context, "array")) return "the array has no closing ] before the end of the file";
    if (has(context, "inline table"))
      return "the table has no closing } before the end of the file";
  }
  if (has(context, "key-value pair") && has(detail, "expected '='")) {
    return "expected \"=\" and a value after the key";
  }
  if (has(detail, "could not determine value type") ||
      (context == "boolean" && has(detail, "expected"))) {
    const std::string word(word_at(source_text, at));
    return quoted(word) + " is no value: a text goes between double quotes (\"" + word +
           "\"); true, false and numbers stand without them";
  }
  if (has(detail, "cannot redefine existing")) {
    return quoted(quoted_name(detail)) + " is given twice; each key is given once in its table";
  }
  if (context == "table header" && has(detail, "expected ']'")) {
    return "the table header has no closing ]";
  }
  if (context == "inline table" && has(detail, "expected key or closing '}'")) {
    return "the table has no closing } on its line (a table between { } stands on one line)";
  }
  if (context == "key-value pair" && has(detail, "expected a comment or whitespace")) {
    return "one value after \"=\": only a comment (#) may follow it on its line";
  }
  // No plainer wording is known: the parser's detail stands, without its lead and context.
  return std::string(detail);
}

std::string_view nearest_name(std::string_view name, std::span<const std::string_view> names) {
  constexpr std::size_t LONGEST = 64;  // longer names are not typos of a short one
  // The edits allowed grow with the length: 1 up to four characters, 2 up to eight, 3 beyond.
  // "artcle" has six, so "article", one edit away, is found.
  const std::size_t allowed = name.size() <= 4 ? 1 : name.size() <= 8 ? 2 : 3;
  std::string_view nearest;
  // One more than allowed, so that the strict comparison below still takes a distance equal to
  // `allowed`. Among equals the earlier name in `names` wins.
  std::size_t best = allowed + 1;
  if (name.size() > LONGEST) return nearest;
  for (std::string_view candidate : names) {
    // The difference in length is the least the distance can be, so hopeless candidates are
    // dropped before the table is built.
    const std::size_t apart = candidate.size() > name.size() ? candidate.size() - name.size()
                                                             : name.size() - candidate.size();
    if (apart > allowed || candidate.size() > LONGEST) continue;
    const std::size_t distance = edit_distance(name, candidate);
    // A distance of 0 is the name itself and no suggestion. A distance as long as the name would
    // replace all of it, so a name of one letter never gets a suggestion.
    if (distance > 0 && distance < best && distance < name.size()) {
      nearest = candidate;
      best = distance;
    }
  }
  return nearest;
}

}  // namespace tamblewick
