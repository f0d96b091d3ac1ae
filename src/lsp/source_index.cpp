// The source's ids, keys and plain texts where they stand, read with the compiler's parser.
#include "lsp/source_index.hpp"

// Both macros must be set before toml.h is included, because the library reads them while its
// header is being processed.
#define TOML_HEADER_ONLY 1
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include <algorithm>
#include <array>

#include "lsp/text_positions.hpp"
#include "source/source_syntax.hpp"
#include "source/source_vocabulary.hpp"

namespace tamblewick::lsp {

namespace {

namespace words = tamblewick::source;

// Counts code points by skipping UTF-8 continuation bytes, those of the form 10xxxxxx. "é" is the
// bytes C3 A9: C3 counts and A9 does not, so the result is 1.
long characters(std::string_view text) {
  return static_cast<long>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

constexpr std::array<std::string_view, 11> PLAIN_TEXT_KEYS{
    words::DESCRIPTION,     words::RESPONSE,        words::ROOM_TEXT,       words::ROOM_TEXT_DONE,
    words::EXAMINE,         words::EXAMINE_DONE,    words::MESSAGE_KEYS[0], words::MESSAGE_KEYS[1],
    words::MESSAGE_KEYS[2], words::MESSAGE_KEYS[3], words::MESSAGE_KEYS[4]};

// Walks the parsed tables and gathers what it finds in `index`. The raw text and its line starts
// are kept beside it because the parser gives places only as line and column, while the quote test
// and the search for headers need the bytes. `text` is a view, so the source must outlive the
// Indexer; the strings put in the index are copies.
struct Indexer {
  std::string_view text;
  LineStarts lines;
  SourceIndex index;

  // Whether the character at a place opens a quoted string or key.
  bool quote_at(long line, long column) const {
    // The character column goes to UTF-16 units and then to a byte offset, so multi-byte
    // characters earlier in the line do not shift the place. The offset can equal the text's size,
    // hence the bounds test before the byte is read.
    const std::size_t at = offset_of(text, lines, protocol_position(text, lines, line, column));
    return at < text.size() && (text[at] == '"' || text[at] == '\'');
  }

  // Gives the span of the name itself, without its opening quote. For `id = "lamp"` the region
  // begins at column 6, on the quote, so the span is column 7, length 4. A bare key has no quote
  // and keeps its column.
  Span span_of(const toml::source_region& region, std::string_view name) const {
    const auto line = static_cast<long>(region.begin.line);
    auto column = static_cast<long>(region.begin.column);
    if (quote_at(line, column)) ++column;
    return {line, column, characters(name)};
  }

  void mention(RecordKind kind, const toml::node& node, bool definition = false) {
    const auto* id = node.as_string();
    // Values of another type and empty strings name no record, so callers can pass on any node
    // they find without testing it first.
    if (id == nullptr || id->get().empty()) return;
    // A room field may hold a place word instead of a room's id; that is no use of a room and gets
    // no mention.
    if (kind == RecordKind::room && words::is_place_word(id->get())) return;
    index.mentions.push_back({kind, id->get(), span_of(node.source(), id->get()), definition});
  }
  // For tables whose keys are ids. A key is always recorded as a use, since definitions come only
  // from a record's own id value.
  void mention(RecordKind kind, const toml::key& key) {
    index.mentions.push_back(
        {kind, std::string(key.str()), span_of(key.source(), key.str()), false});
  }

  // `name` is the table's name from the vocabulary, not its spelling in the source, so keys under
  // a misspelt table are filed with those of the table it stands for.
  void keys_of(const toml::table& table, std::string_view name) {
    for (auto&& entry : table) {
      const toml::key& key = entry.first;
      index.keys.push_back(
          {std::string(name), std::string(key.str()), span_of(key.source(), key.str())});
    }
  }

  // { item = place, ... }: items named by the keys, rooms by the values.
  void item_places(const toml::node* node) {
    // Takes null so that callers can hand over the result of `get` directly; a missing key and a
    // value that is no table both add nothing.
    const auto* pairs = node != nullptr ? node->as_table() : nullptr;
    if (pairs == nullptr) return;
    for (auto&& [key, place] : *pairs) {
      mention(RecordKind::item, key);
      mention(RecordKind::room, place);
    }
  }

  void exits(const toml::node* node) {
    const auto* table = node != nullptr ? node->as_table() : nullptr;
    if (table == nullptr) return;
    for (auto&& [direction, exit] : *table) {
      // The direction is filed as a key of the rooms table. The exits name is kept for the keys
      // inside a gated exit, so the two sets stay apart in the index.
      index.keys.push_back({std::string(words::ROOMS), std::string(direction.str()),
                            span_of(direction.source(), direction.str())});
      const auto* gated = exit.as_table();
      // An exit is either the room's id itself or a table holding the room and its gates. Whatever
      // is no table is tried as an id, and `mention` drops it if it is no string.
      if (gated == nullptr) {
        mention(RecordKind::room, exit);
        continue;
      }
      keys_of(*gated, words::EXITS);
      if (const auto* to = gated->get(words::TO)) mention(RecordKind::room, *to);
      for (std::string_view gate : {words::OPEN_WHEN, words::CLOSED_WHEN, words::GATE}) {
        if (const auto* action = gated->get(gate)) mention(RecordKind::action, *action);
      }
    }
  }

  void plain_texts(const toml::table& table) {
    for (std::string_view key : PLAIN_TEXT_KEYS) {
      // `get_as` gives null for a missing key and for a value of another type alike, so only
      // strings are taken.
      const auto* value = table.get_as<std::string>(key);
      if (value == nullptr) continue;
      // The place is stored as the parser gives it, on the opening quote, without the step past it
      // that `span_of` makes.
      const auto begin = value->source().begin;
      index.plain_texts.push_back(
          {value->get(), static_cast<long>(begin.line), static_cast<long>(begin.column)});
    }
  }

  void room(const toml::table& table) { exits(table.get(words::EXITS)); }

  void item(const toml::table& table) {
    if (const auto* at = table.get(words::AT)) mention(RecordKind::room, *at);
    if (const auto* after = table.get(words::EXAMINE_AFTER)) mention(RecordKind::action, *after);
  }

  void action(const toml::table& table) {
    for (std::string_view key : {words::ROOM, words::DESTINATION}) {
      if (const auto* room = table.get(key)) mention(RecordKind::room, *room);
    }
    item_places(table.get(words::PLACES));
    item_places(table.get(words::NEEDS_ITEMS));
    if (const auto* needs = table.get_as<toml::table>(words::NEEDS_DONE)) {
      // Only the keys name actions here; the values are not ids and are left unread.
      for (auto&& [key, value] : *needs) mention(RecordKind::action, key);
    }
    if (const auto* trigger = table.get_as<toml::table>(words::TRIGGER)) {
      if (const auto* when = trigger->get(words::WHEN)) mention(RecordKind::action, *when);
      item_places(trigger->get(words::PLACES));
    }
  }

  void records(const toml::table& source, std::string_view name, RecordKind kind) {
    // A misspelt table name stands for the table it is nearest to, as
    // compile takes it.
    for (auto&& [key, node] : source) {
      const std::string_view table = key.str();
      const bool known = std::find(std::begin(words::TOP_KEYS), std::end(words::TOP_KEYS), table) !=
                         std::end(words::TOP_KEYS);
      // A known name stands only for itself, and the nearest name is sought just for unknown ones.
      // Several tables can therefore feed one kind: the rightly spelt one and any misspelt one
      // nearest to it.
      if ((known ? table : nearest_name(table, words::TOP_KEYS)) != name) continue;
      const auto* array = node.as_array();
      if (array == nullptr) continue;
      for (const toml::node& element : *array) {
        if (const auto* record_table = element.as_table()) record(*record_table, name, kind);
      }
    }
  }

  void record(const toml::table& table, std::string_view name, RecordKind kind) {
    // The last line stays 0 until `close_records` fills it in. A record without a string id is
    // still kept, with an empty id and span, so that its lines can be found.
    IndexedRecord entry{kind, {}, {}, static_cast<long>(table.source().begin.line), 0};
    if (const auto* id = table.get(words::ID)) {
      if (const auto* value = id->as_string()) {
        entry.id = value->get();
        entry.id_span = span_of(id->source(), value->get());
        mention(kind, *id, true);
      }
    }
    keys_of(table, name);
    plain_texts(table);
    if (kind == RecordKind::room) room(table);
    if (kind == RecordKind::item) item(table);
    if (kind == RecordKind::action) action(table);
    index.records.push_back(std::move(entry));
  }

  void game(const toml::table& source) {
    const auto* table = source.get_as<toml::table>(words::GAME);
    if (table == nullptr) return;
    index.game_line = static_cast<long>(table->source().begin.line);
    keys_of(*table, words::GAME);
    plain_texts(*table);
  }

  // Each record runs to the line before the next header of any table.
  void close_records() {
    // Headers are read from the text rather than from the parsed tables, so a table that yields no
    // record also ends the one before it.
    std::vector<long> headers;
    for (long line = 1; line <= static_cast<long>(lines.starts.size()); ++line) {
      const std::string_view row = line_text(text, lines, line - 1);
      const std::size_t first = row.find_first_not_of(" \t");
      if (first != std::string_view::npos && row[first] == '[') headers.push_back(line);
    }
    // Records were gathered kind by kind, rooms, items, then actions; this puts them in the order
    // of the source.
    std::sort(index.records.begin(), index.records.end(),
              [](const auto& a, const auto& b) { return a.first_line < b.first_line; });
    const long last = static_cast<long>(lines.starts.size());
    for (IndexedRecord& record : index.records) {
      const auto next = std::upper_bound(headers.begin(), headers.end(), record.first_line);
      record.last_line = next == headers.end() ? last : *next - 1;
    }
  }
};

// The end is inclusive, so a cursor just behind the last character still counts: column 7 with
// length 4 covers columns 7 to 11.
bool covers(const Span& span, long line, long column) {
  return span.line == line && column >= span.column && column <= span.column + span.length;
}

}  // namespace

std::string_view kind_word(RecordKind kind) {
  switch (kind) {
    case RecordKind::room:
      return "room";
    case RecordKind::item:
      return "item";
    case RecordKind::action:
      return "action";
  }
  return {};
}

SourceIndex index_source(std::string_view source_text) {
  Indexer indexer{source_text, line_starts(source_text), {}};
  // Tested before parsing, so such a source never reaches the parser and comes back with `parsed`
  // false, like one that fails to parse.
  if (too_deep_key(source_text)) return {};
  toml::table source;
  try {
    source = toml::parse(source_text);
  } catch (const toml::parse_error&) {
    return {};
  }
  // Set once parsing has succeeded, which lets a caller tell an empty but readable source from an
  // unreadable one.
  indexer.index.parsed = true;
  indexer.game(source);
  indexer.records(source, words::ROOMS, RecordKind::room);
  indexer.records(source, words::ITEMS, RecordKind::item);
  indexer.records(source, words::ACTIONS, RecordKind::action);
  // Must follow all three `records` calls, since it sets the last line only of records already
  // gathered.
  indexer.close_records();
  auto& mentions = indexer.index.mentions;
  std::sort(mentions.begin(), mentions.end(), [](const Mention& a, const Mention& b) {
    return a.span.line != b.span.line ? a.span.line < b.span.line : a.span.column < b.span.column;
  });
  // The move is written out because `index` is a member of a local object, and returning a member
  // would otherwise copy it.
  return std::move(indexer.index);
}

// The pointer leads into the given index and holds only while that index lives and its list is
// unchanged. It is null when no mention covers the place; `key_at` and `record_at` work the same
// way.
const Mention* mention_at(const SourceIndex& index, long line, long column) {
  for (const Mention& mention : index.mentions) {
    if (covers(mention.span, line, column)) return &mention;
  }
  return nullptr;
}

const KeyMention* key_at(const SourceIndex& index, long line, long column) {
  for (const KeyMention& key : index.keys) {
    if (covers(key.span, line, column)) return &key;
  }
  return nullptr;
}

// Lines above the first record and lines of the game table belong to no record and give null.
const IndexedRecord* record_at(const SourceIndex& index, long line) {
  for (const IndexedRecord& record : index.records) {
    if (line >= record.first_line && line <= record.last_line) return &record;
  }
  return nullptr;
}

}  // namespace tamblewick::lsp
