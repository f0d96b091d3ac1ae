// The source compiler: a TOML game source to the lines of a game file.
#include "source/source_compile.hpp"

// The parser only: sources are read, never written, through toml++.
#define TOML_HEADER_ONLY 1
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "console/cp437.hpp"
#include "gamefile/writer.hpp"
#include "source/source_syntax.hpp"
#include "source/source_vocabulary.hpp"

namespace tamblewick {

namespace {

// A text printed as a plain line starts in column 1. Keeping each row to 79
// characters also keeps the last row from ending exactly at column 80,
// where the move to the next row and the line end would leave an empty row.
constexpr std::size_t ROW_WIDTH = SCREEN_COLUMNS - 1;

using source::Keys;
using IdNumbers = std::map<std::string, int, std::less<>>;

// Only the start of the region is kept, so a message points at the first character of the key or
// value it concerns.
SourcePlace place_of(const toml::source_region& region) {
  return {static_cast<long>(region.begin.line), static_cast<long>(region.begin.column)};
}
SourcePlace place_of(const toml::node& node) {
  return place_of(node.source());
}
SourcePlace place_of(const toml::key& key) {
  return place_of(key.source());
}

// The entries of a table in the order the source writes them.
std::vector<std::pair<const toml::key*, const toml::node*>> in_source_order(
    const toml::table& table) {
  // The entries point into the table, so the result must not outlive it.
  std::vector<std::pair<const toml::key*, const toml::node*>> entries;
  for (auto&& [key, node] : table) entries.emplace_back(&key, &node);
  // toml::table iterates by key, not by position, so { sword = ..., lamp = ... } would give lamp
  // first. The order matters to pairs(), which writes the entries one after another into numbered
  // places.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    const auto pa = a.first->source().begin;
    const auto pb = b.first->source().begin;
    return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
  });
  return entries;
}

// Decodes one character of UTF-8 (which the TOML parser has checked).
char32_t next_code_point(std::string_view text, std::size_t& at) {
  // A plain char may be signed; as unsigned char, bytes from 0x80 up compare and shift as positive
  // numbers.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(at);
  // The lead byte tells the length. For the bytes C3 A9, C3 is below E0, so the length is 2; the
  // mask 0x3F >> 1 = 0x1F leaves 3 of the lead byte, and (3 << 6) | 0x29 gives 0xE9, the code
  // point of é.
  int length = first < 0x80 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
  char32_t code = length == 1 ? first : first & (0x3F >> (length - 1));
  for (int i = 1; i < length && at + i < text.size(); ++i)
    code = (code << 6) | (byte(at + i) & 0x3F);
  // The caller's position moves past the whole character here, which is what ends the loop in
  // game_bytes().
  at += static_cast<std::size_t>(length);
  return code;
}

// A value's type as the source format's documentation names it.
std::string kind_of(const toml::node& node) {
  if (node.is_string()) return "a text";
  if (node.is_integer()) return "a whole number";
  if (node.is_floating_point()) return "a decimal number";
  // A boolean is named by its value, so a message reads "must be a text, not true".
  if (const auto* flag = node.as_boolean()) return flag->get() ? "true" : "false";
  if (node.is_table()) return "a table";
  if (node.is_array()) return "an array";
  return "a date or time";
}

// The tail of an error message: empty when nearest_name() finds nothing close, so callers can
// append it without a test of their own.
std::string did_you_mean(std::string_view name, std::span<const std::string_view> names) {
  const std::string_view nearest = nearest_name(name, names);
  return nearest.empty() ? std::string() : "; did you mean " + tamblewick::quoted(nearest) + "?";
}

// The same for an id that was looked up: the candidates are the fixed words the place accepts
// together with the ids of that kind, so a misspelt word and a misspelt id both get a suggestion.
std::string did_you_mean(std::string_view name, const IdNumbers& ids,
                         std::span<const std::string_view> words = {}) {
  std::vector<std::string_view> names(words.begin(), words.end());
  for (const auto& [id, number] : ids) names.push_back(id);
  return did_you_mean(name, names);
}

// One kind of record: its table, its words and how many a game holds.
struct RecordKind {
  std::string_view table;  // "rooms"
  std::string_view kind;   // "room"
  int count;
};
constexpr RecordKind ROOM_RECORDS{source::ROOMS, "room", ROOM_COUNT};
constexpr RecordKind ITEM_RECORDS{source::ITEMS, "item", ITEM_COUNT};
constexpr RecordKind ACTION_RECORDS{source::ACTIONS, "action", ACTION_COUNT};

// A record of the source with the number it is given; 0 for one that is
// not compiled (its slot is refused).
struct NumberedRecord {
  // Between take_slots() and give_free_numbers() the number is provisional: above 0 is a slot
  // granted, 0 is none yet or a slot already held by another record, -1 is a slot value that was
  // refused.
  int number = 0;
  // Points into the parsed source, which has to stay alive while the records are in use.
  const toml::table* table = nullptr;
};

// Holds the state of one compilation. compile() first numbers the three kinds of records, which
// fills the id maps, and then reads the game, rooms, items and actions into the world, noting for
// the fields it reads the source place of their game file line. Errors are collected instead of
// thrown, so one run reports many; a field with an error keeps the value it had and the reading
// goes on.
struct Compiler {
  std::vector<SourceMessage> messages;
  // On the heap, so that the whole world does not lie in the stack frame of compile_source().
  std::unique_ptr<World> world = std::make_unique<World>();
  // Indexed by game file line, counted from 1, hence the extra element. A field the source gives
  // has the place of its value, a field left out the place of its table, and a line that no record
  // or setting reaches keeps the zero place.
  std::array<SourcePlace, GAME_FILE_LINES + 1> origin{};
  // From id to number, one map for each kind, so a room and an item may share an id. The number 0
  // marks an id whose record is not compiled.
  IdNumbers rooms, items, actions;
  RecordIds source_ids;

  // Adds to the list and returns; the caller decides whether to go on. Messages come in the order
  // of the work, and compile_source() sorts them by place at the end.
  void error(SourcePlace place, std::string what) {
    messages.push_back({Severity::error, place, std::move(what)});
  }

  // Reports unknown keys at the key itself and leaves them otherwise alone: the table is still
  // read for the keys that are known, so its other errors show in the same run.
  void check_keys(const toml::table& table, Keys allowed, std::string_view where) {
    for (auto&& [key, node] : table) {
      if (std::find(allowed.begin(), allowed.end(), key.str()) != allowed.end()) continue;
      error(place_of(key), "unknown key " + tamblewick::quoted(key.str()) + " in " +
                               std::string(where) + did_you_mean(key.str(), allowed));
    }
  }

  // Game bytes of a source text, or nothing (with an error) when a game
  // file cannot hold them.
  std::optional<std::string> game_bytes(std::string_view text, const toml::node& node,
                                        std::string_view key) {
    std::string bytes;
    for (std::size_t at = 0; at < text.size();) {
      const char32_t code = next_code_point(text, at);
      const int byte = game_byte(code);
      // The test runs on the game byte, not the code point, so it also sees what code page 437
      // made of the character. A negative byte means there is no such character in it.
      if (byte < 0 || byte == '\r' || byte == 26) {
        error(place_of(node),
              std::string(key) + (byte < 0 ? " holds a character that code page 437 does not have"
                                  : byte == '\r'
                                      ? " holds a carriage return, which would end its line"
                                      : " holds character 26, which ends a game file's data"));
        return std::nullopt;
      }
      // Each character becomes one byte, so the size of the result is the number of characters,
      // and text() can compare it with the size of the field.
      bytes += static_cast<char>(byte);
    }
    return bytes;
  }

  // A text field: a string (laid out when `shown`), or { exact = "..." },
  // written as it stands.
  template <std::size_t N>
  void text(const toml::table& table, std::string_view key, Text<N>& out, int field, bool shown) {
    // The origin is set before the key is looked up: a field left out points to its table, and a
    // field given moves on to its own place below.
    origin[field] = place_of(table);
    const toml::node* node = table.get(key);
    if (node == nullptr) return;
    origin[field] = place_of(*node);
    // `exact` decides whether lay_out() runs. It starts true for fields that are not shown, such
    // as names and commands, so for those the { exact = ... } form and a plain string give the
    // same result.
    bool exact = !shown;
    const toml::node* value = node;
    if (const toml::table* form = node->as_table()) {
      check_keys(*form, source::EXACT_KEYS, std::string(key));
      value = form->get(source::EXACT);
      exact = true;
    }
    // A form without its exact key leaves `value` null; the message then names the kind of the
    // whole node, "a table", as there is no inner value to describe.
    if (value == nullptr || !value->is_string()) {
      error(place_of(*node), std::string(key) + " must be a text (or { exact = \"...\" }), not " +
                                 kind_of(value == nullptr ? *node : *value));
      return;
    }
    std::optional<std::string> bytes = game_bytes(value->as_string()->get(), *value, key);
    if (!bytes) return;
    // Laying out has to come before the size check, since it can lengthen a text: a row of 70
    // characters that is followed by another one is padded to the full screen width. A text that
    // fits as written may therefore be too long for its field here.
    if (!exact) *bytes = lay_out(*bytes);
    if (bytes->size() > N) {
      error(place_of(*value), std::string(key) + " has " + std::to_string(bytes->size()) +
                                  (exact ? " characters" : " characters once laid out") +
                                  "; the field holds " + std::to_string(N));
      return;
    }
    out = *bytes;
  }

  std::optional<std::int64_t> integer(const toml::node& node, std::string_view key) {
    if (const auto* number = node.as_integer()) return number->get();
    error(place_of(node), std::string(key) + " must be a whole number, not " + kind_of(node));
    return std::nullopt;
  }

  // A number for a field read as two characters: -9 to 99.
  void short_number(std::int64_t value, SourcePlace place, std::string_view key, Number& out,
                    int field) {
    // Set even when the value is refused, as in integer_line(); callers that have read a value
    // need not note its place themselves.
    origin[field] = place;
    // Two characters hold a minus sign and one digit, or two digits: -9 and 99 pass, -10 and 100
    // do not. The check works on 64 bits, before the cast below could cut the value.
    if (value < -9 || value > 99) {
      error(place, std::string(key) + " = " + std::to_string(value) +
                       " does not fit a two-character field (-9 to 99)");
      return;
    }
    out = static_cast<Number>(value);
  }

  // The counterpart of short_number() for a number that has a wider field: here exits, their gates
  // and the status colour. The limits are those of a signed 16-bit number.
  void integer_line(std::int64_t value, SourcePlace place, std::string_view key, Number& out,
                    int field) {
    origin[field] = place;
    if (value < -32768 || value > 32767) {
      error(place, std::string(key) + " = " + std::to_string(value) + " is not a 16-bit number");
      return;
    }
    out = static_cast<Number>(value);
  }

  // Finds the number of an id. For a record that was noted but not compiled this is 0, returned
  // without an error, because the record has its own message already. `words` only widens the
  // suggestions; the callers test for those words before they come here.
  std::optional<std::int64_t> lookup(std::string_view name, SourcePlace place, const IdNumbers& ids,
                                     std::string_view kind,
                                     std::span<const std::string_view> words = {}) {
    const auto found = ids.find(name);
    if (found != ids.end()) return found->second;
    error(place, tamblewick::quoted(name) + " is no " + std::string(kind) +
                     did_you_mean(name, ids, words));
    return std::nullopt;
  }

  // A record named by its id, or a number as it stands.
  std::optional<std::int64_t> reference(const toml::node& node, const IdNumbers& ids,
                                        std::string_view kind, std::string_view key,
                                        std::span<const std::string_view> words = {}) {
    // A number is not compared with the records of the source, so it may name a slot the source
    // leaves empty. Its range is checked later, by short_number() or integer_line().
    if (const auto* number = node.as_integer()) return number->get();
    if (const auto* name = node.as_string()) {
      return lookup(name->get(), place_of(node), ids, kind, words);
    }
    error(place_of(node), std::string(key) + " must name a " + std::string(kind) +
                              " (its id, in double quotes) or be a number, not " + kind_of(node));
    return std::nullopt;
  }

  std::optional<std::int64_t> location(const toml::node& node, std::string_view key) {
    // The place words are tested before the ids, so they win over a room of the same name;
    // note_ids() refuses such a room id for that reason. A node that is not a string gives an
    // empty optional, which equals neither word.
    if (node.value<std::string>() == source::CARRIED_WORD) return CARRIED;
    if (node.value<std::string>() == source::NOWHERE_WORD) return 0;
    constexpr std::string_view words[]{source::CARRIED_WORD, source::NOWHERE_WORD};
    return reference(node, rooms, "room (or \"carried\", \"nowhere\")", key, words);
  }

  // Reads one numeric field. `read` is the member function that turns the node into a number (a
  // plain number, a room, an action, a location), so the origin, the absent key and the range
  // check are handled here once. When the key is absent or the reader reports an error, `out`
  // keeps its value.
  void number_field(const toml::table& table, std::string_view key, Number& out, int field,
                    std::optional<std::int64_t> (Compiler::*read)(const toml::node&,
                                                                  std::string_view),
                    bool two_characters = true) {
    origin[field] = place_of(table);
    const toml::node* node = table.get(key);
    if (node == nullptr) return;
    const std::optional<std::int64_t> value = (this->*read)(*node, key);
    if (!value) return;
    if (two_characters) {
      short_number(*value, place_of(*node), key, out, field);
    } else {
      integer_line(*value, place_of(*node), key, out, field);
    }
  }

  // A mark given as true or false, or as the mark itself under its own key.
  template <std::size_t N>
  void mark(const toml::table& table, std::string_view flag_key, std::string_view mark_key,
            std::string_view marked, std::string_view unmarked, Text<N>& out, int field) {
    // Set first, so the unmarked form stands when neither key is given, when both are, or when the
    // text under the mark key is refused.
    out = unmarked;
    origin[field] = place_of(table);
    if (table.contains(mark_key) && table.contains(flag_key)) {
      error(place_of(table),
            "give " + std::string(flag_key) + " or " + std::string(mark_key) + ", not both");
    } else if (const toml::node* flag = table.get(flag_key)) {
      origin[field] = place_of(*flag);
      if (!flag->is_boolean()) {
        error(place_of(*flag),
              std::string(flag_key) + " must be true or false, not " + kind_of(*flag));
      }
      // Leaving the key out and writing false come to the same mark; only the origin differs, the
      // value's place instead of the table's.
      out = flag->value_or(false) ? marked : unmarked;
    } else if (table.contains(mark_key)) {
      text(table, mark_key, out, field, false);
    }
  }

  std::optional<std::int64_t> plain_number(const toml::node& node, std::string_view key) {
    return integer(node, key);
  }
  std::optional<std::int64_t> room_number(const toml::node& node, std::string_view key) {
    return reference(node, rooms, "room", key);
  }
  std::optional<std::int64_t> action_number(const toml::node& node, std::string_view key) {
    return reference(node, actions, "action", key);
  }
  std::optional<std::int64_t> action_room(const toml::node& node, std::string_view key) {
    if (node.value<std::string>() == source::ANY_ROOM_WORD) return ANY_ROOM;
    constexpr std::string_view words[]{source::ANY_ROOM_WORD};
    return reference(node, rooms, "room (or \"any\")", key, words);
  }
  // Reads what an action's done state should be: true is 1, false is 0, and a number passes as it
  // stands, so values other than 0 and 1 can be given too.
  std::optional<std::int64_t> done_value(const toml::node& node, std::string_view key) {
    if (const auto* flag = node.as_boolean()) return flag->get() ? 1 : 0;
    if (const auto* number = node.as_integer()) return number->get();
    error(place_of(node),
          std::string(key) + " must be true or false (or a number), not " + kind_of(node));
    return std::nullopt;
  }

  // ---------------------------------------------------------- numbering

  // A table of the source by its name. A misspelt name that stands in its
  // place (`[gmae]`) is taken for it, so that its one error ("unknown key")
  // is not followed by an error at every use of what it holds.
  std::vector<const toml::node*> tables_named(const toml::table& source, std::string_view key) {
    std::vector<const toml::node*> named;
    for (auto&& [name, node] : source) {
      const bool known = std::find(std::begin(source::TOP_KEYS), std::end(source::TOP_KEYS),
                                   name.str()) != std::end(source::TOP_KEYS);
      // A known name is matched exactly and never taken for a neighbour, otherwise a correct table
      // could be read as another kind. An unknown name goes to the one key it is nearest to, so it
      // cannot be read as two kinds.
      if (name.str() == key || (!known && nearest_name(name.str(), source::TOP_KEYS) == key))
        named.push_back(&node);
    }
    return named;
  }

  // The records of a kind in source order, from its array of tables and
  // any misspelt one (`[[item]]` among `[[items]]`).
  std::vector<const toml::node*> record_nodes(const toml::table& source, const RecordKind& kind) {
    std::vector<const toml::node*> records;
    for (const toml::node* node : tables_named(source, kind.table)) {
      const toml::array* array = node->as_array();
      if (array == nullptr) {
        error(place_of(*node), std::string(kind.table) + " must be an array of tables ([[" +
                                   std::string(kind.table) + "]]), not " + kind_of(*node));
        continue;
      }
      for (const toml::node& element : *array) records.push_back(&element);
    }
    // Tables from a correctly spelt and a misspelt array are merged by line, since the order
    // decides the free numbers. The sort is stable so that inline tables written on one line stay
    // in the order of their array.
    std::stable_sort(records.begin(), records.end(), [](const toml::node* a, const toml::node* b) {
      return a->source().begin.line < b->source().begin.line;
    });
    return records;
  }

  // The slot a record asks for: 0 for none, -1 for one refused.
  int asked_slot(const toml::table& table, int count) {
    const toml::node* slot = table.get(source::SLOT);
    if (slot == nullptr) return 0;
    const toml::value<std::int64_t>* value = slot->as_integer();
    if (value == nullptr || value->get() < 1 || value->get() > count) {
      error(place_of(*slot), "slot must be a whole number from 1 to " + std::to_string(count) +
                                 (value == nullptr ? ", not " + kind_of(*slot) : std::string()));
      return -1;
    }
    return static_cast<int>(value->get());
  }

  // Describes a record for a message about another one. The line number is included because the id
  // may be absent, or not a text.
  std::string record_called(const RecordKind& kind, const toml::table& table) {
    const toml::node* id = table.get(source::ID);
    const std::string name = id != nullptr && id->is_string()
                                 ? tamblewick::quoted(id->as_string()->get())
                                 : "without an id";
    return std::string(kind.kind) + " " + name + " at line " +
           std::to_string(table.source().begin.line);
  }

  // Gives each record its slot; two that ask for one slot name each other.
  std::vector<NumberedRecord> take_slots(const std::vector<const toml::node*>& elements,
                                         const RecordKind& kind) {
    std::vector<NumberedRecord> records;
    // One entry for each slot, counted from 1, with the first table that asked for it. Entry 0
    // stands for records without a usable slot and stays null, since only slots above 0 are
    // stored.
    std::vector<const toml::table*> holder(static_cast<std::size_t>(kind.count) + 1);
    for (const toml::node* node : elements) {
      const toml::node& element = *node;
      const toml::table* table = element.as_table();
      // Possible when the array is written out with plain values, as in rooms = [1, 2]. Such an
      // element takes no number and is not seen by the later steps.
      if (table == nullptr) {
        error(place_of(element),
              std::string(kind.kind) + " must be a table, not " + kind_of(element));
        continue;
      }
      const int slot = asked_slot(*table, kind.count);
      const toml::table*& first = holder[static_cast<std::size_t>(std::max(slot, 0))];
      if (slot > 0 && first != nullptr) {
        const std::string taken = "slot " + std::to_string(slot) + " is also given to ";
        // Both records get an error, at their own slot keys, so the clash shows wherever the
        // reader looks first. The first record keeps the slot; the second goes on with number 0,
        // so that its id is still noted.
        error(place_of(*table->get(source::SLOT)), taken + record_called(kind, *first));
        error(place_of(*first->get(source::SLOT)), taken + record_called(kind, *table));
        records.push_back({0, table});
        continue;
      }
      if (slot > 0) first = table;
      records.push_back({slot, table});
    }
    return records;
  }

  // Gives each record without a slot the next free number, in source order.
  void give_free_numbers(std::vector<NumberedRecord>& records, const RecordKind& kind) {
    // The slots asked for are marked before a free number is given, so an early record cannot take
    // a slot that a later one names. With three rooms of which the second has slot = 1, the first
    // gets 2 and the third 3.
    std::vector<bool> taken(static_cast<std::size_t>(kind.count) + 1);
    for (NumberedRecord& record : records) {
      if (record.number > 0) taken[static_cast<std::size_t>(record.number)] = true;
    }
    int next = 1;
    for (NumberedRecord& record : records) {
      if (record.number < 0) record.number = 0;
      // A record with a slot key but no number had its slot refused. It gets no free number
      // instead: it has its error, and another number would only shift the records after it.
      if (record.number != 0 || record.table->contains(source::SLOT)) continue;
      while (next <= kind.count && taken[static_cast<std::size_t>(next)]) ++next;
      if (next > kind.count) {
        error(place_of(*record.table), "a game holds at most " + std::to_string(kind.count) + " " +
                                           std::string(kind.kind) + "s");
        return;
      }
      record.number = next;
      taken[static_cast<std::size_t>(next)] = true;
    }
  }

  // Notes each record's id; records left uncompiled keep theirs too, so
  // that their uses are not errors as well.
  void note_ids(const std::vector<NumberedRecord>& records, const RecordKind& kind,
                IdNumbers& numbers, std::span<std::string> names) {
    for (const NumberedRecord& record : records) {
      const toml::node* id = record.table->get(source::ID);
      if (id == nullptr || !id->is_string() || id->as_string()->get().empty()) {
        // Without an id nothing is noted, but the record keeps its number and is still compiled,
        // so errors in its fields are found as well.
        error(place_of(*record.table), std::string(kind.kind) + " needs an id (id = \"...\")");
        continue;
      }
      const std::string& name = id->as_string()->get();
      if (kind.table == source::ROOMS && source::is_place_word(name)) {
        // The id is noted all the same, so uses of the room do not bring further errors.
        error(place_of(*id), tamblewick::quoted(name) + " cannot be a room's id: it means a place");
      }
      // emplace() leaves an existing entry alone, so with two equal ids the first record keeps the
      // name and references go to it.
      if (!numbers.emplace(name, record.number).second) {
        error(place_of(*id),
              std::string(kind.kind) + " id " + tamblewick::quoted(name) + " is used twice");
      } else if (record.number > 0) {
        // For the tools, which name records by number. A record with number 0 has no place here:
        // element 0 belongs to no record.
        names[static_cast<std::size_t>(record.number)] = name;
      }
    }
  }

  // Gives each record of the kind its number: its slot, or else the next
  // free one in the order of the source.
  std::vector<NumberedRecord> number_records(const toml::table& source, const RecordKind& kind,
                                             IdNumbers& numbers, std::span<std::string> names) {
    std::vector<NumberedRecord> records = take_slots(record_nodes(source, kind), kind);
    give_free_numbers(records, kind);
    note_ids(records, kind, numbers, names);
    return records;
  }

  // ---------------------------------------------------------- rooms

  void note_exit_origins(const toml::table& table, int r) {
    for (int d = 1; d <= DIRECTION_COUNT; ++d) {
      origin[room_field(r, room_line::exit(d))] = origin[room_field(r, room_line::exit_action(d))] =
          origin[room_field(r, room_line::exit_state(d))] = place_of(table);
    }
  }

  // The gate of an exit's table: which action, and the done value it needs.
  void exit_gate(const toml::table& gated, int r, int d, const std::string& way) {
    Room& room = world->rooms[r];
    const int gates = (gated.contains(source::OPEN_WHEN) ? 1 : 0) +
                      (gated.contains(source::CLOSED_WHEN) ? 1 : 0) +
                      (gated.contains(source::GATE) ? 1 : 0);
    if (gates > 1) {
      // Returns with the exit's gate untouched, since there is no telling which of the forms is
      // meant; the room it leads to has been read already.
      error(place_of(gated), way + ": give one of open_when, closed_when and gate");
      return;
    }
    const toml::node* gate = gated.get(source::OPEN_WHEN);
    Number state = 1;
    // The closed_when key is looked up only if open_when gave nothing, and the state turns to 0
    // only if it is found.
    if (gate == nullptr && (gate = gated.get(source::CLOSED_WHEN)) != nullptr) state = 0;
    if (gate == nullptr) gate = gated.get(source::GATE);
    if (const toml::node* given_state = gated.get(source::GATE_STATE)) {
      if (!gated.contains(source::GATE)) {
        error(place_of(*given_state), way + ": gate_state goes with gate");
      } else if (auto value = integer(*given_state, source::GATE_STATE)) {
        // The value goes into the local `state`, but the origin noted is that of the exit's state
        // line, which is where it ends up.
        integer_line(*value, place_of(*given_state), source::GATE_STATE, state,
                     room_field(r, room_line::exit_state(d)));
      }
    }
    if (gate == nullptr) return;
    if (auto value = action_number(*gate, way)) {
      integer_line(*value, place_of(*gate), way, room.exit_action[d],
                   room_field(r, room_line::exit_action(d)));
      // Inside the test on purpose: a gate whose action cannot be resolved leaves the exit's state
      // as it was.
      room.exit_state[d] = state;
    }
  }

  // One exit: a room, or a table with the room and its gate.
  void exit(const toml::node& target, int r, int d, const std::string& way) {
    Room& room = world->rooms[r];
    const toml::table* gated = target.as_table();
    // A bare value is the room itself; in a table the room stands under its own key. A table
    // without that key is no error here, and the exit's room keeps its value while the gate is
    // still read.
    const toml::node* to = gated == nullptr ? &target : gated->get(source::TO);
    if (gated != nullptr) check_keys(*gated, source::EXIT_KEYS, way);
    if (to != nullptr) {
      if (auto value = room_number(*to, way)) {
        integer_line(*value, place_of(*to), way, room.exit[d], room_field(r, room_line::exit(d)));
      }
    }
    if (gated != nullptr) exit_gate(*gated, r, d, way);
  }

  void exits(const toml::table& table, int r) {
    note_exit_origins(table, r);
    const toml::node* node = table.get(source::EXITS);
    if (node == nullptr) return;
    const toml::table* given = node->as_table();
    if (given == nullptr) {
      error(place_of(*node),
            "exits must be a table such as { north = \"hall\" }, not " + kind_of(*node));
      return;
    }
    std::array<std::string_view, DIRECTION_COUNT> words{};
    // Directions count from 1 in the world, with 0 meaning none, while the DIRECTIONS array counts
    // from 0; hence the d - 1.
    for (int d = 1; d <= DIRECTION_COUNT; ++d) words[d - 1] = DIRECTIONS[d - 1].word;
    for (auto&& [key, target] : *given) {
      const int d = direction_with_word(key.str());
      if (d == 0) {
        error(place_of(key),
              tamblewick::quoted(key.str()) + " is no direction" + did_you_mean(key.str(), words));
        continue;
      }
      exit(target, r, d, "exit " + std::string(key.str()));
    }
  }

  void room(const toml::table& table, int r) {
    check_keys(table, source::ROOM_KEYS, "a room");
    Room& room = world->rooms[r];
    text(table, source::NAME, room.name, room_field(r, room_line::NAME), false);
    text(table, source::DESCRIPTION, room.description, room_field(r, room_line::DESCRIPTION), true);
    exits(table, r);
  }

  // ---------------------------------------------------------- items

  void item(const toml::table& table, int i) {
    check_keys(table, source::ITEM_KEYS, "an item");
    Item& item = world->items[i];
    // compile() has put one blank in every item's article. It is cleared first because the append
    // below adds the blank again, for an article given and for one left out alike; otherwise an
    // item without an article would get two.
    item.article = "";
    text(table, source::ARTICLE, item.article, item_field(i, item_line::ARTICLE), false);
    // The loader adds one blank to the article, within its 20 characters.
    item.article.append(' ');
    text(table, source::NOUN, item.noun, item_field(i, item_line::NOUN), false);
    number_field(table, source::AT, item.location, item_field(i, item_line::LOCATION),
                 &Compiler::location);
    // "carried" is a location in the source but a flag of its own in the world, so it is taken out
    // of the location here, after number_field() has set it. A number equal to CARRIED is treated
    // the same way.
    item.carried = item.location == CARRIED;
    if (item.carried) item.location = 0;
    text(table, source::EXAMINE_DONE, item.examine_text_done,
         item_field(i, item_line::EXAMINE_TEXT_DONE), true);
    text(table, source::EXAMINE, item.examine_text, item_field(i, item_line::EXAMINE_TEXT), true);
    mark(table, source::PORTABLE, source::PORTABLE_MARK_KEY, source::PORTABLE_MARK,
         source::FIXED_MARK, item.portable_mark, item_field(i, item_line::PORTABLE_MARK));
    number_field(table, source::EXAMINE_AFTER, item.examine_action,
                 item_field(i, item_line::EXAMINE_ACTION), &Compiler::action_number);
  }

  // ---------------------------------------------------------- actions

  using ColumnRead = std::optional<std::int64_t> (Compiler::*)(const toml::node&, std::string_view);

  // One of an action's columns: the key, the records its pairs name first
  // and how their second number is read.
  struct Column {
    std::string_view key;
    std::string_view raw_key;
    // Turns a place in the column, 1 to 8, into its line within the action, which is how an error
    // or an origin finds the right game file line.
    int (*line_of)(int);
    int limit;  // pairs the key may give
    // Where the keys of the table are looked up: the item ids or the action ids. The map must be
    // complete by then, which compile() sees to by numbering the records first.
    const IdNumbers* first;
    std::string_view kind;
    ColumnRead second;
  };

  // Pairs from a table { first = second, ... } in the order written, into
  // the column from place `from` on.
  void pairs(const toml::node& node, std::string_view key, const Column& column, int a,
             PairColumn& numbers, int from) {
    const toml::table* table = node.as_table();
    if (table == nullptr) {
      error(
          place_of(node),
          std::string(key) + " must be a table such as { lamp = \"hall\" }, not " + kind_of(node));
      return;
    }
    // Checked before anything is written, so a table that is too long changes nothing. The limit
    // also keeps `place` within the column's eight numbers.
    if (static_cast<int>(table->size()) > column.limit) {
      error(place_of(node), std::string(key) + " has " + std::to_string(table->size()) +
                                " entries; at most " + std::to_string(column.limit) + " fit");
      return;
    }
    int place = from;
    // An entry fills two neighbouring places. With lamp as item 3 and hall as room 7, { lamp =
    // "hall" } read from place 1 puts 3 in place 1 and 7 in place 2, and the next entry starts at
    // place 3.
    for (const auto& [name, value] : in_source_order(*table)) {
      if (auto number = lookup(name->str(), place_of(*name), *column.first, column.kind)) {
        short_number(*number, place_of(*name), key, numbers[place],
                     action_field(a, column.line_of(place)));
      }
      const std::string entry = std::string(key) + "'s " + std::string(name->str());
      if (auto number = (this->*column.second)(*value, entry)) {
        short_number(*number, place_of(*value), key, numbers[place + 1],
                     action_field(a, column.line_of(place + 1)));
      }
      // Moves on even when a half of the entry was refused, so the later entries keep their own
      // places.
      place += 2;
    }
  }

  // A column as its eight numbers, [1, 21, 0, ...].
  void raw_column(const toml::table& table, std::string_view key, int a, int (*line_of)(int),
                  PairColumn& column) {
    const toml::node* node = table.get(key);
    if (node == nullptr) return;
    const toml::array* numbers = node->as_array();
    // Fewer than eight numbers are allowed: the places after the last one keep their values.
    if (numbers == nullptr || numbers->size() > 8) {
      error(place_of(*node), std::string(key) + " must be an array of at most 8 numbers");
      return;
    }
    for (std::size_t j = 0; j < numbers->size(); ++j) {
      // The array counts from 0, the column from 1, so the first number goes to place 1.
      const int place = static_cast<int>(j) + 1;
      if (auto value = integer((*numbers)[j], key)) {
        short_number(*value, place_of((*numbers)[j]), key, column[place],
                     action_field(a, line_of(place)));
      }
    }
  }

  void column(const toml::table& table, const Column& column, int a, PairColumn& numbers) {
    // Points the eight lines to the action's table first; the pairs or numbers read below then
    // replace the places they fill.
    for (int j = 1; j <= 8; ++j) origin[action_field(a, column.line_of(j))] = place_of(table);
    if (table.contains(column.key) && table.contains(column.raw_key)) {
      error(place_of(table), "give " + std::string(column.key) + " or " +
                                 std::string(column.raw_key) + ", not both");
      return;
    }
    if (const toml::node* node = table.get(column.key)) {
      pairs(*node, column.key, column, a, numbers, 1);
    }
    // Does nothing when the pairs were read above, because the test for both keys has already
    // ruled out that this one is present.
    raw_column(table, column.raw_key, a, column.line_of, numbers);
  }

  // Fills the state effect column from its readable form: place 1 is the action triggered, place 2
  // the done value it gets, and places 3 to 8 are item and location pairs.
  void trigger(const toml::table& table, int a) {
    Action& action = world->actions[a];
    const toml::node* node = table.get(source::TRIGGER);
    if (node == nullptr) return;
    const toml::table* trigger = node->as_table();
    if (trigger == nullptr) {
      error(place_of(*node),
            "trigger must be a table { when = ..., done = ..., places = ... }, not " +
                kind_of(*node));
      return;
    }
    check_keys(*trigger, source::TRIGGER_KEYS, "trigger");
    if (const toml::node* when = trigger->get(source::WHEN)) {
      if (auto value = action_number(*when, "trigger when"))
        short_number(*value, place_of(*when), source::WHEN, action.state_effect[1],
                     action_field(a, action_line::state_effect(1)));
    }
    // A trigger without `done` sets its action to done. The default has to be written before the
    // key is read, or it would replace a value given.
    action.state_effect[2] = 1;
    if (const toml::node* done = trigger->get(source::DONE)) {
      if (auto value = done_value(*done, "trigger done"))
        short_number(*value, place_of(*done), source::DONE, action.state_effect[2],
                     action_field(a, action_line::state_effect(2)));
    }
    if (const toml::node* places = trigger->get(source::PLACES)) {
      // At most 3 pairs, starting from place 3: the first two of the eight places are taken by the
      // action and its done value, which leaves six numbers.
      const Column triggered{
          source::PLACES, source::STATE_EFFECT, action_line::state_effect, 3, &items,
          "item",         &Compiler::location};
      pairs(*places, "trigger places", triggered, a, action.state_effect, 3);
    }
  }

  void action_texts(const toml::table& table, int a) {
    Action& action = world->actions[a];
    text(table, source::COMMAND, action.command, action_field(a, action_line::COMMAND), false);
    text(table, source::ALT_COMMAND, action.alt_command, action_field(a, action_line::ALT_COMMAND),
         false);
    text(table, source::UNDO_COMMAND, action.undo_command,
         action_field(a, action_line::UNDO_COMMAND), false);
    text(table, source::RESPONSE, action.response, action_field(a, action_line::RESPONSE), true);
    text(table, source::ROOM_TEXT, action.room_text, action_field(a, action_line::ROOM_TEXT), true);
    text(table, source::ROOM_TEXT_DONE, action.room_text_done,
         action_field(a, action_line::ROOM_TEXT_DONE), true);
  }

  void action_columns(const toml::table& table, int a) {
    Action& action = world->actions[a];
    column(table,
           {source::PLACES, source::PLACE_EFFECT, action_line::place_effect, 4, &items, "item",
            &Compiler::location},
           a, action.place_effect);
    column(table,
           {source::NEEDS_DONE, source::STATE_NEED, action_line::state_need, 3, &actions, "action",
            &Compiler::done_value},
           a, action.state_need);
    column(table,
           {source::NEEDS_ITEMS, source::PLACE_NEED, action_line::place_need, 4, &items, "item",
            &Compiler::location},
           a, action.place_need);
    // The other three columns get this from column(). It is done by hand here because trigger()
    // and raw_column() are called directly, and it must come before both, as they replace the
    // places they fill.
    for (int j = 1; j <= 8; ++j)
      origin[action_field(a, action_line::state_effect(j))] = place_of(table);
    if (table.contains(source::TRIGGER) && table.contains(source::STATE_EFFECT)) {
      error(place_of(table), "give trigger or state_effect, not both");
    }
    trigger(table, a);
    raw_column(table, source::STATE_EFFECT, a, action_line::state_effect, action.state_effect);
  }

  void action(const toml::table& table, int a) {
    // Unlike the readers below, which look only for the keys they know, this is what catches a
    // misspelt key of the action.
    check_keys(table, source::ACTION_KEYS, "an action");
    Action& action = world->actions[a];
    action_texts(table, a);
    number_field(table, source::ROOM, action.room, action_field(a, action_line::ROOM),
                 &Compiler::action_room);
    number_field(table, source::POINTS, action.points, action_field(a, action_line::POINTS),
                 &Compiler::plain_number);
    mark(table, source::ONCE, source::ONCE_MARK_KEY, source::ONCE_MARK, source::REPEATABLE_MARK,
         action.once_mark, action_field(a, action_line::ONCE_MARK));
    action_columns(table, a);
    number_field(table, source::DESTINATION, action.destination,
                 action_field(a, action_line::DESTINATION), &Compiler::room_number);
  }

  // ---------------------------------------------------------- the game

  void game(const toml::table& source) {
    const std::vector<const toml::node*> named = tables_named(source, source::GAME);
    if (named.empty()) return;
    // One table is read. If a misspelt one stands beside it, the check of the top keys has
    // reported that already, and a source with an error yields no game file.
    const toml::node* node = named.front();
    const toml::table* game = node->as_table();
    if (game == nullptr) {
      error(place_of(*node), "game must be a table ([game]), not " + kind_of(*node));
      return;
    }
    check_keys(*game, source::GAME_KEYS, "[game]");
    // Messages count from 1 in the world; their keys are in an array from 0, in the same order, so
    // message 1 has the key at index 0.
    for (int m = 1; m <= MESSAGE_COUNT; ++m) {
      text(*game, source::MESSAGE_KEYS[static_cast<std::size_t>(m - 1)], world->messages[m],
           message_field(m), true);
    }
    // The last argument selects the 16-bit check: this number has a wider field than the two
    // characters of the others read through number_field().
    number_field(*game, source::STATUS_COLOUR, world->status_colour, STATUS_COLOUR_LINE,
                 &Compiler::plain_number, false);
  }

  template <typename Compile>
  void records(const std::vector<NumberedRecord>& numbered, Compile compile) {
    for (const NumberedRecord& record : numbered) {
      if (record.number != 0) compile(*record.table, record.number);
    }
  }

  void compile(const toml::table& source) {
    check_keys(source, source::TOP_KEYS, "the source");
    // The three kinds are numbered before a single field is read, because references go in all
    // directions: an exit may name a later room or an action that gates it, and an action may name
    // items, rooms and other actions.
    const auto room_records = number_records(source, ROOM_RECORDS, rooms, source_ids.rooms);
    const auto item_records = number_records(source, ITEM_RECORDS, items, source_ids.items);
    const auto action_records = number_records(source, ACTION_RECORDS, actions, source_ids.actions);
    // Covers the slots for which the source has no record: item() runs only for numbered records,
    // so the others would be left without the blank.
    for (int i = 1; i <= ITEM_COUNT; ++i) world->items[i].article = " ";
    game(source);
    records(room_records, [this](const toml::table& t, int r) { room(t, r); });
    records(item_records, [this](const toml::table& t, int i) { item(t, i); });
    records(action_records, [this](const toml::table& t, int a) { action(t, a); });
  }
};

void sort_by_place(std::vector<SourceMessage>& messages) {
  // Stable, so messages at one place stay in the order they were found.
  std::stable_sort(messages.begin(), messages.end(),
                   [](const SourceMessage& a, const SourceMessage& b) {
                     return a.place.line != b.place.line ? a.place.line < b.place.line
                                                         : a.place.column < b.place.column;
                   });
}

bool has_errors(const std::vector<SourceMessage>& messages) {
  return std::any_of(messages.begin(), messages.end(),
                     [](const SourceMessage& m) { return m.severity == Severity::error; });
}

}  // namespace

// Characters below 0x80 keep their code, control characters included, so a carriage return reaches
// the test in game_bytes() unchanged. The rest are looked up, and the result is negative for a
// character the code page does not have.
int game_byte(char32_t code_point) {
  if (code_point < 0x80) return static_cast<int>(code_point);
  return cp437_byte(code_point);
}

// Breaks a text into rows at its blanks and pads each row but the last to the screen width, so
// that printed in one piece it wraps between words. A text that fits in one row is returned
// unchanged. The blank at a break is dropped, and the padding takes its place.
std::string lay_out(std::string_view text) {
  if (text.size() <= ROW_WIDTH) return std::string(text);
  std::vector<std::string> rows;
  std::string row;
  bool started = false;  // the row holds its first word, perhaps an empty one
  for (std::size_t start = 0;;) {
    // Two blanks in a row give an empty word between them, which adds its own blank to the row, so
    // double and leading blanks inside a row survive. Without a further blank, find() gives npos
    // and min() makes it the end of the text.
    const std::size_t end = std::min(text.find(' ', start), text.size());
    const std::string_view word = text.substr(start, end - start);
    // The 1 is the blank before the word. With rows of 79, a row of 75 takes a word of 3 (75 + 1 +
    // 3 = 79) but not one of 4. A row's first word is taken whatever its length, as there is
    // nowhere better to break.
    if (started && row.size() + 1 + word.size() > ROW_WIDTH) {
      rows.push_back(row);
      row = word;
    } else {
      if (started) row += ' ';
      row += word;
    }
    started = true;
    if (end == text.size()) break;
    start = end + 1;
  }
  std::string laid;
  for (std::string& finished : rows) {
    // The max() keeps resize() from cutting a row that holds a single word longer than the screen
    // is wide.
    finished.resize(std::max<std::size_t>(finished.size(), SCREEN_COLUMNS), ' ');
    laid += finished;
  }
  // The last row gets no padding, so the text ends with its own last character.
  return laid + row;
}

CompiledSource compile_source(std::string_view source_text) {
  CompiledSource compiled;
  // Has to come before the parse: a source with such a key is refused with this one message and
  // does not reach toml::parse().
  if (std::optional<SourceMessage> deep = too_deep_key(source_text)) {
    compiled.messages.push_back(std::move(*deep));
    return compiled;
  }
  Compiler compiler;
  try {
    // The compiler works with pointers into this table, which ends with the block. What is used
    // afterwards (messages, places, ids and the world) holds copies.
    const toml::table source = toml::parse(source_text);
    compiler.compile(source);
  } catch (const toml::parse_error& error) {
    // The parser throws at the first syntax error, before compile() has begun, so this is the one
    // message for such a source. Its description is reworded with the help of the source text and
    // the place.
    compiled.messages.push_back(
        {Severity::error, place_of(error.source()),
         plain_syntax_error(error.description(), source_text, place_of(error.source()))});
    return compiled;
  }
  compiled.messages = std::move(compiler.messages);
  sort_by_place(compiled.messages);
  compiled.origin = compiler.origin;
  compiled.ids = std::move(compiler.source_ids);
  // A world with errors has fields left at earlier values, so no lines are made from it. The
  // messages, origins and ids are handed over in either case.
  if (!has_errors(compiled.messages)) compiled.lines = game_file_lines(*compiler.world);
  return compiled;
}

}  // namespace tamblewick
