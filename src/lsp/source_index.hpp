#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tamblewick::lsp {

// Where a source names what: each record's id where it is defined and
// every place another record names it, each key with the table it stands
// in, and the plain texts. Lines from 1, columns in characters from 1.

enum class RecordKind { room, item, action };
std::string_view kind_word(RecordKind kind);  // "room"

struct Span {
  long line = 0;
  long column = 0;
  long length = 0;  // in characters
};

// An id where it stands: a record's own (its definition) or a use of it.
struct Mention {
  RecordKind kind = RecordKind::room;
  std::string id;
  Span span;
  bool definition = false;
};

struct KeyMention {
  std::string table;  // "game", "rooms", "items", "actions", "exits" (an exit's own keys)
  std::string key;
  Span span;
};

struct IndexedRecord {
  RecordKind kind = RecordKind::room;
  std::string id;
  Span id_span;
  long first_line = 0;  // its table's header
  long last_line = 0;   // the line before the next header, or the last
};

// A plain text, one that compile lays out, given as a one-line string.
struct PlainText {
  std::string value;  // as the source means it (escapes read)
  long line = 0;
  long column = 0;  // of its opening quote
};

struct SourceIndex {
  bool parsed = false;  // false: the source is no TOML the parser reads
  std::vector<IndexedRecord> records;
  std::vector<Mention> mentions;  // in the order of the source
  std::vector<KeyMention> keys;
  std::vector<PlainText> plain_texts;
  long game_line = 0;  // the [game] header, 0 when there is none
};

SourceIndex index_source(std::string_view source_text);

// The mention or key under a place (line and character column from 1).
const Mention* mention_at(const SourceIndex& index, long line, long column);
const KeyMention* key_at(const SourceIndex& index, long line, long column);
// The record a line stands in.
const IndexedRecord* record_at(const SourceIndex& index, long line);

}  // namespace tamblewick::lsp
