// An open source compiled, indexed and its findings placed where the editor shows them.
#include "lsp/document.hpp"

#include <algorithm>

namespace tamblewick::lsp {

namespace {

// Every byte of a multi-byte UTF-8 character is 0x80 or above, so counting those as name
// characters keeps a range from ending in the middle of one accented letter.
bool name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || static_cast<unsigned char>(c) >= 0x80;
}

// The first text between double quotes after `from` in a message.
std::string_view quoted_after(std::string_view message, std::size_t from = 0) {
  const std::size_t open = message.find('"', from);
  // An empty view stands for no complete pair of quotes; diagnostic_at offers no fix when the
  // misspelt name comes back empty.
  if (open == std::string_view::npos) return {};
  const std::size_t close = message.find('"', open + 1);
  if (close == std::string_view::npos) return {};
  return message.substr(open + 1, close - open - 1);
}

// The byte range of the name or value at an offset: inside its quotes, a
// bare word, or the one character.
std::pair<std::size_t, std::size_t> token_at(std::string_view row, std::size_t at) {
  // A place at or past the row's end gives an empty range there, which also keeps row[at] below
  // within the row.
  if (at >= row.size()) return {row.size(), row.size()};
  if (row[at] == '"' || row[at] == '\'') {
    // The range leaves out the quotes: for "hall" with its opening quote at 0 it is 1 to 5. With
    // no closing quote in the row it runs from the opening quote to the row's end.
    const std::size_t close = row.find(row[at], at + 1);
    if (close != std::string_view::npos) return {at + 1, close};
    return {at, row.size()};
  }
  std::size_t end = at;
  while (end < row.size() && name_character(row[end])) ++end;
  // On a character such as `=` the loop stops at once with end equal to at; the maximum still
  // gives a range of one byte.
  return {at, std::max(end, at + 1)};
}

}  // namespace

void analyse(Document& document) {
  // The line starts come first, because diagnostic_at turns every finding's place into a range
  // through them.
  document.lines = line_starts(document.text);
  document.diagnostics.clear();
  document.too_large = document.text.size() > SOURCE_SIZE_LIMIT;
  if (document.too_large) {
    // Only the current input is dropped: last_loaded and index keep what an earlier text gave.
    document.input.reset();
    document.diagnostics.push_back(
        {{},
         Severity::error,
         "the source has " + std::to_string(document.text.size()) + " bytes, more than the " +
             std::to_string(SOURCE_SIZE_LIMIT) + " a game's source may have; it is not compiled",
         std::nullopt});
    return;
  }
  auto input = std::make_shared<GameInput>(source_input_from_text(document.path, document.text));
  if (input->loaded()) document.last_loaded = input;
  document.input = input;
  // A text that does not parse leaves the index as it was, so its spans are then those of an
  // earlier text.
  if (SourceIndex index = index_source(document.text); index.parsed)
    document.index = std::move(index);
  for (const PlacedFinding& finding : placed_findings(*input))
    document.diagnostics.push_back(
        diagnostic_at(document, finding.place, finding.severity, finding.what));
}

Diagnostic diagnostic_at(const Document& document, const MessagePlace& place, Severity severity,
                         std::string message) {
  Diagnostic diagnostic{{}, severity, std::move(message), std::nullopt};
  // A finding without a line concerns the source as a whole and keeps the default range.
  if (place.line <= 0) return diagnostic;
  const Position start =
      protocol_position(document.text, document.lines, place.line, std::max(place.column, 1L));
  const std::string_view row = line_text(document.text, document.lines, start.line);
  const std::size_t line_begin = document.lines.starts[static_cast<std::size_t>(start.line)];
  // token_at works in bytes within the row, so the protocol position is turned into a byte offset
  // and the line's start taken off; position_of turns the result back.
  const std::size_t at = offset_of(document.text, document.lines, start) - line_begin;
  const auto [begin, end] = token_at(row, at);
  diagnostic.range = {position_of(document.text, document.lines, line_begin + begin),
                      position_of(document.text, document.lines, line_begin + end)};
  const std::size_t mean = diagnostic.message.find("did you mean \"");
  if (mean != std::string::npos) {
    const std::string_view misspelt = quoted_after(diagnostic.message);
    const std::string_view meant = quoted_after(diagnostic.message, mean);
    // The fix is offered only when the range holds exactly the first quoted text of the message.
    // With "hal" quoted first and "hall" after `did you mean`, the row must read hal there, or the
    // edit would overwrite something else.
    if (!misspelt.empty() && row.substr(begin, end - begin) == misspelt)
      diagnostic.fix = Fix{diagnostic.range, std::string(meant)};
  }
  return diagnostic;
}

json to_json(const Position& position) {
  return {{"line", position.line}, {"character", position.character}};
}

json to_json(const Range& range) {
  return {{"start", to_json(range.start)}, {"end", to_json(range.end)}};
}

json to_json(const Diagnostic& diagnostic) {
  return {{"range", to_json(diagnostic.range)},
          {"severity", diagnostic.severity == Severity::error ? 1 : 2},
          {"source", "tamblewick"},
          {"message", diagnostic.message}};
}

Position position_from(const json& position) {
  const long line = position.at("line").get<long>();
  const long character = position.at("character").get<long>();
  // A missing field or a text in place of a number already throws a json exception from at or get;
  // a negative number joins them, so callers have one kind to catch.
  if (line < 0 || character < 0)
    throw json::other_error::create(501, "a negative position", &position);
  return {line, character};
}

Range range_from(const json& range) {
  return {position_from(range.at("start")), position_from(range.at("end"))};
}

Place compiler_place(const Document& document, Position position) {
  const std::size_t at = offset_of(document.text, document.lines, position);
  const Position start{position.line, 0};
  const std::size_t begin = offset_of(document.text, document.lines, start);
  const std::string_view before = std::string_view(document.text).substr(begin, at - begin);
  // Compiler columns count characters, so UTF-8 continuation bytes are passed over: after a
  // two-byte é at the start of a line, one character is counted and the column is 2.
  const auto characters = std::count_if(before.begin(), before.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  });
  return {position.line + 1, static_cast<long>(characters) + 1};
}

Range range_of(const Document& document, const Span& span) {
  return {protocol_position(document.text, document.lines, span.line, span.column),
          protocol_position(document.text, document.lines, span.line, span.column + span.length)};
}

int record_number(const Document& document, RecordKind kind, std::string_view id) {
  const std::shared_ptr<const GameInput>& input =
      document.input && !document.input->compiled.failed() ? document.input : document.last_loaded;
  // An empty id would match the first empty entry of a list, so it is turned away before the
  // search.
  if (!input || id.empty()) return 0;
  const RecordIds& ids = input->compiled.ids;
  const auto find = [&](const auto& names) {
    const auto found = std::find(names.begin(), names.end(), id);
    // An id's index in its list is its record number, and 0 means none. When two records share an
    // id, the first is found.
    return found == names.end() ? 0 : static_cast<int>(found - names.begin());
  };
  switch (kind) {
    case RecordKind::room:
      return find(ids.rooms);
    case RecordKind::item:
      return find(ids.items);
    case RecordKind::action:
      return find(ids.actions);
  }
  return 0;
}

}  // namespace tamblewick::lsp
