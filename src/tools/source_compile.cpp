/*
 * Turns a game source written in TOML into the lines of a game file, with messages that point back
 * into the source. compile_source parses the text and hands it to one Compiler, which first
 * numbers the rooms, items and actions and then fills a World field by field, so a record may
 * refer to one written further down. Ids become numbers through the maps made in that first step,
 * and texts become code page 437 bytes, laid out in screen rows where they are prose. Mistakes are
 * gathered rather than thrown; only a TOML syntax error ends the work at once. Lines are produced
 * only when no error was found.
 */
#include "tools/source_compile.hpp"

// The parser only: sources are read, never written, through toml++.
#define TOML_HEADER_ONLY 1
// Both macros must stand before the include below, since the header reads them while it is being
// included.
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <span>

#include "console/cp437.hpp"
#include "gamefile/writer.hpp"

namespace tamblewick {

namespace {

// A text printed as a plain line starts in column 1. Keeping each row to 79
// characters also keeps the last row from ending exactly at column 80,
// where the move to the next row and the line end would leave an empty row.
constexpr std::size_t ROW_WIDTH = SCREEN_COLUMNS - 1;

// Words a source may write where a room is expected. number_records refuses them as room ids,
// because location() and action_room() test for them before they look at the rooms map.
constexpr std::string_view CARRIED_WORD = "carried";
constexpr std::string_view NOWHERE_WORD = "nowhere";
constexpr std::string_view ANY_ROOM_WORD = "any";

using Keys = std::span<const std::string_view>;
// The keys each kind of table may hold, for check_keys. A new field needs its key here as well as
// a line that reads it; without the entry, every source that uses the field gets an "unknown key"
// error and no game file.
constexpr std::string_view TOP_KEYS[]{"game", "rooms", "items", "actions"};
constexpr std::string_view GAME_KEYS[]{"status_colour", "intro",          "ending",
                                       "cannot_take",   "cannot_examine", "not_understood"};
constexpr std::string_view ROOM_KEYS[]{"id", "slot", "name", "description", "exits"};
constexpr std::string_view EXIT_KEYS[]{"to", "open_when", "closed_when", "gate", "gate_state"};
constexpr std::string_view ITEM_KEYS[]{"id",           "slot",         "article",       "noun",
                                       "at",           "portable",     "portable_mark", "examine",
                                       "examine_done", "examine_after"};
constexpr std::string_view ACTION_KEYS[]{
    "id",         "slot",        "command",        "alt_command", "undo_command", "room",
    "response",   "room_text",   "room_text_done", "points",      "once",         "once_mark",
    "places",     "needs_items", "needs_done",     "trigger",     "destination",  "place_effect",
    "state_need", "place_need",  "state_effect"};
constexpr std::string_view TRIGGER_KEYS[]{"when", "done", "places"};
constexpr std::string_view EXACT_KEYS[]{"exact"};

// Gives where a value begins, so that a message about a bad value points at the value and not at
// its key.
SourcePlace place_of(const toml::node& node) {
  return {static_cast<long>(node.source().begin.line),
          static_cast<long>(node.source().begin.column)};
}

// Gives where the key itself begins, for mistakes that lie in the name: an unknown key, an id that
// does not exist, a word that is no direction.
SourcePlace place_of(const toml::key& key) {
  return {static_cast<long>(key.source().begin.line), static_cast<long>(key.source().begin.column)};
}

// The entries of a table in the order the source writes them.
std::vector<std::pair<const toml::key*, const toml::node*>> in_source_order(
    const toml::table& table) {
  // toml++ keeps a table sorted by key, so plain iteration would lose the author's order. The
  // entries are pointers into the table and hold only as long as it lives.
  std::vector<std::pair<const toml::key*, const toml::node*>> entries;
  for (auto&& [key, node] : table) entries.emplace_back(&key, &node);
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    // The column decides between keys on one line, which is the usual case for an inline table
    // such as { lamp = "hall", key = "carried" }.
    const auto pa = a.first->source().begin;
    const auto pb = b.first->source().begin;
    return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
  });
  return entries;
}

// Decodes one character of UTF-8 (which the TOML parser has checked).
char32_t next_code_point(std::string_view text, std::size_t& at) {
  // The cast to unsigned matters: where char is signed, bytes from 0x80 up would be negative and
  // the comparisons below would take them for ASCII.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(at);
  int length = first < 0x80 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
  // The mask keeps the payload bits of the first byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
  // For C3 A9 the length is 2, C3 & 1F gives 3, and 3 shifted by 6 with 29 (hex) added gives E9,
  // the letter é.
  char32_t code = length == 1 ? first : first & (0x3F >> (length - 1));
  for (int i = 1; i < length && at + i < text.size(); ++i)
    code = (code << 6) | (byte(at + i) & 0x3F);
  // Moves the caller's position past the whole character, so repeated calls walk the text from one
  // character to the next.
  at += static_cast<std::size_t>(length);
  return code;
}

// The state of one compilation: the World being filled, the messages so far, the source places and
// the id maps. The maps and the numbering are filled once by compile(), so each source needs a
// fresh Compiler.
struct Compiler {
  std::vector<SourceMessage> messages;
  std::unique_ptr<World> world = std::make_unique<World>();
  // Source place for each line of the game file, indexed by the line's number from 1, hence the
  // extra element. The readers set a field's place to that of its enclosing table first and narrow
  // it to the value if there is one, so a field left out still leads somewhere useful.
  std::array<SourcePlace, GAME_FILE_LINES + 1> origin{};
  // Ids to record numbers, one map per kind, so a room and an item may share an id. The
  // transparent std::less<> lets lookup() search with a string_view without building a string.
  std::map<std::string, int, std::less<>> rooms, items, actions;

  // Records a mistake and returns; the caller then leaves the field as it was and goes on. One
  // message is enough to keep compile_source from producing lines, so a half-filled World does no
  // harm.
  void error(SourcePlace place, std::string what) {
    messages.push_back({Severity::error, place, std::move(what)});
  }

  // Reports each key of the table that is not in the list, but stops nothing: the known keys of
  // the same table are still read and checked.
  void check_keys(const toml::table& table, Keys allowed, std::string_view where) {
    for (auto&& [key, node] : table) {
      if (std::find(allowed.begin(), allowed.end(), key.str()) != allowed.end()) continue;
      error(place_of(key), "unknown key " + quoted(key.str()) + " in " + std::string(where));
    }
  }

  // Game bytes of a source text, or nothing (with an error) when a game
  // file cannot hold them.
  std::optional<std::string> game_bytes(std::string_view text, const toml::node& node,
                                        std::string_view key) {
    // Collects one byte per character, so the lengths compared later are those in the game file,
    // not in UTF-8. An é takes two bytes in the source and counts as one here.
    std::string bytes;
    for (std::size_t at = 0; at < text.size();) {
      const char32_t code = next_code_point(text, at);
      const int byte = game_byte(code);
      if (byte < 0 || byte == '\r' || byte == 26) {
        error(place_of(node),
              std::string(key) + (byte < 0 ? " holds a character that code page 437 does not have"
                                  : byte == '\r'
                                      ? " holds a carriage return, which would end its line"
                                      : " holds character 26, which ends a game file's data"));
        // Gives up at the first character that does not fit, so a text yields at most one such
        // message.
        return std::nullopt;
      }
      bytes += static_cast<char>(byte);
    }
    return bytes;
  }

  // A text field: a string (laid out when `shown`), or { exact = "..." },
  // written as it stands.
  template <std::size_t N>
  void text(const toml::table& table, std::string_view key, Text<N>& out, int field, bool shown,
            std::size_t capacity = N) {
    // A missing key leaves `out` alone, so callers set any default before calling; only the place
    // is recorded, as that of the table.
    origin[field] = place_of(table);
    const toml::node* node = table.get(key);
    if (node == nullptr) return;
    origin[field] = place_of(*node);
    // Fields read with `shown` false, such as names, nouns and commands, count as exact already.
    // lay_out could pad blanks into the middle of a long one.
    bool exact = !shown;
    const toml::node* value = node;
    if (const toml::table* form = node->as_table()) {
      check_keys(*form, EXACT_KEYS, std::string(key));
      value = form->get("exact");
      exact = true;
    }
    // The null case is a table without an "exact" key; the message then points at the table, since
    // there is no value to point at.
    if (value == nullptr || !value->is_string()) {
      error(place_of(*node), std::string(key) + " must be a text (or { exact = \"...\" })");
      return;
    }
    std::optional<std::string> bytes = game_bytes(value->as_string()->get(), *value, key);
    if (!bytes) return;
    if (!exact) *bytes = lay_out(*bytes);
    // Checked after the layout because the padding takes room in the field too: two words of 40
    // characters with a blank between them are 81 characters in the source but 120 once laid out.
    // A text that is too long is refused, not cut.
    if (bytes->size() > capacity) {
      error(place_of(*value), std::string(key) + " has " + std::to_string(bytes->size()) +
                                  (exact ? " characters" : " characters once laid out") +
                                  "; the field holds " + std::to_string(capacity));
      return;
    }
    out = *bytes;
  }

  // Accepts only a TOML integer, so 3.0 or "3" is an error.
  std::optional<std::int64_t> integer(const toml::node& node, std::string_view key) {
    if (const auto* number = node.as_integer()) return number->get();
    error(place_of(node), std::string(key) + " must be a whole number");
    return std::nullopt;
  }

  // A number for a field read as two characters: -9 to 99.
  void short_number(std::int64_t value, SourcePlace place, std::string_view key, Number& out,
                    int field) {
    // The place is set before the range is checked, so origin holds it even when the value is
    // refused. The check comes before the cast, while the value still has its full 64 bits.
    origin[field] = place;
    if (value < -9 || value > 99) {
      error(place, std::string(key) + " = " + std::to_string(value) +
                       " does not fit a two-character field (-9 to 99)");
      return;
    }
    out = static_cast<Number>(value);
  }

  // Like short_number, for fields with a line of their own and the full 16-bit range. A value of
  // 100 passes here but not there.
  void integer_line(std::int64_t value, SourcePlace place, std::string_view key, Number& out,
                    int field) {
    origin[field] = place;
    if (value < -32768 || value > 32767) {
      error(place, std::string(key) + " = " + std::to_string(value) + " is not a 16-bit number");
      return;
    }
    out = static_cast<Number>(value);
  }

  // Relies on number_records having filled `ids`. `kind` only words the message.
  std::optional<std::int64_t> lookup(std::string_view name, SourcePlace place,
                                     const std::map<std::string, int, std::less<>>& ids,
                                     std::string_view kind) {
    const auto found = ids.find(name);
    if (found != ids.end()) return found->second;
    error(place, quoted(name) + " is no " + std::string(kind));
    return std::nullopt;
  }

  // A record named by its id, or a number as it stands.
  std::optional<std::int64_t> reference(const toml::node& node,
                                        const std::map<std::string, int, std::less<>>& ids,
                                        std::string_view kind, std::string_view key) {
    // A plain number is not compared with the records that exist; only the width of the field it
    // ends up in limits it.
    if (const auto* number = node.as_integer()) return number->get();
    if (const auto* name = node.as_string()) return lookup(name->get(), place_of(node), ids, kind);
    error(place_of(node),
          std::string(key) + " must name a " + std::string(kind) + " or be a number");
    return std::nullopt;
  }

  // Reads a place for an item: "carried" becomes CARRIED, "nowhere" becomes 0, and anything else
  // must be a room. For a node that is no string, value<std::string>() is empty and equals neither
  // word, so numbers go on to reference().
  std::optional<std::int64_t> location(const toml::node& node, std::string_view key) {
    if (node.value<std::string>() == CARRIED_WORD) return CARRIED;
    if (node.value<std::string>() == NOWHERE_WORD) return 0;
    return reference(node, rooms, "room (or \"carried\", \"nowhere\")", key);
  }

  // Shared path for single numbers: `read` turns the node into a number by the rules of that
  // field, and the range check then stores it. On a missing key or a failed read `out` keeps its
  // value, so an error is reported once, by whichever step met it.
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

  std::optional<std::int64_t> plain_number(const toml::node& node, std::string_view key) {
    return integer(node, key);
  }
  std::optional<std::int64_t> room_number(const toml::node& node, std::string_view key) {
    return reference(node, rooms, "room", key);
  }
  std::optional<std::int64_t> action_number(const toml::node& node, std::string_view key) {
    return reference(node, actions, "action", key);
  }
  // "any" is stored as the same number, CARRIED, that location() gives for "carried"; which of the
  // two is meant depends on the field. Here only "any" is accepted as a word.
  std::optional<std::int64_t> action_room(const toml::node& node, std::string_view key) {
    if (node.value<std::string>() == ANY_ROOM_WORD) return CARRIED;
    return reference(node, rooms, "room (or \"any\")", key);
  }
  // true and false stand for 1 and 0; a whole number passes unchanged, for states other than those
  // two.
  std::optional<std::int64_t> done_value(const toml::node& node, std::string_view key) {
    if (const auto* flag = node.as_boolean()) return flag->get() ? 1 : 0;
    return integer(node, key);
  }

  // ---------------------------------------------------------- numbering

  // Gives each record of the array its number: its slot, or else the next
  // free one in the order of the source.
  std::vector<std::pair<int, const toml::table*>> number_records(
      const toml::table& source, std::string_view key, std::string_view kind, int count,
      std::map<std::string, int, std::less<>>& ids) {
    // The result points into the parsed source, which must outlive it. A number of 0 means that no
    // place was left, and compile() skips such records.
    std::vector<std::pair<int, const toml::table*>> records;
    const toml::node* node = source.get(key);
    if (node == nullptr) return records;
    const toml::array* array = node->as_array();
    if (array == nullptr) {
      error(place_of(*node),
            std::string(key) + " must be an array of tables ([[" + std::string(key) + "]])");
      return records;
    }
    // Slots are claimed in a first pass over all records, before any free number is given out. For
    // three records of which only the second has a slot, slot = 1, the numbers are 2, 1 and 3; in
    // a single pass the first would have taken 1.
    std::vector<bool> taken(static_cast<std::size_t>(count) + 1);
    for (const toml::node& element : *array) {
      const toml::table* table = element.as_table();
      if (table == nullptr) {
        error(place_of(element), std::string(kind) + " must be a table");
        continue;
      }
      int number = 0;
      if (const toml::node* slot = table->get("slot")) {
        const auto value = slot->value<std::int64_t>();
        // The tests stand in this order so that `taken` is indexed only with a number from 1 to
        // count.
        if (!value || *value < 1 || *value > count || taken[static_cast<std::size_t>(*value)]) {
          error(place_of(*slot), "slot must be a free number from 1 to " + std::to_string(count));
          // The record is dropped, so its id is not registered either, and references to it are
          // reported as unknown as well.
          continue;
        }
        number = static_cast<int>(*value);
        taken[static_cast<std::size_t>(number)] = true;
      }
      records.emplace_back(number, table);
    }
    // `next` only moves up: numbers below it are taken, so the search does not start again from 1
    // for each record.
    int next = 1;
    for (auto& [number, table] : records) {
      if (number != 0) continue;
      while (next <= count && taken[static_cast<std::size_t>(next)]) ++next;
      if (next > count) {
        error(place_of(*table),
              "a game holds at most " + std::to_string(count) + " " + std::string(kind) + "s");
        // One message covers the overflow; the records from here on that have no slot keep number
        // 0. Their ids are still registered below, so references to them add no further errors.
        break;
      }
      number = next;
      taken[static_cast<std::size_t>(next)] = true;
    }
    for (const auto& [number, table] : records) {
      const toml::node* id = table->get("id");
      if (id == nullptr || !id->is_string() || id->as_string()->get().empty()) {
        error(place_of(*table), std::string(kind) + " needs an id (id = \"...\")");
        continue;
      }
      const std::string& name = id->as_string()->get();
      const bool reserved =
          key == "rooms" && (name == CARRIED_WORD || name == NOWHERE_WORD || name == ANY_ROOM_WORD);
      if (reserved)
        error(place_of(*id), tamblewick::quoted(name) + " cannot be a room's id: it means a place");
      // emplace keeps the first record under an id, so references go to that one while the second
      // use is reported.
      if (!ids.emplace(name, number).second) {
        error(place_of(*id),
              std::string(kind) + " id " + tamblewick::quoted(name) + " is used twice");
      }
    }
    return records;
  }

  // ---------------------------------------------------------- records

  void exits(const toml::table& table, int r) {
    // Runs for each room, with or without exits, so that the lines of all its directions get a
    // place.
    Room& room = world->rooms[r];
    const toml::node* node = table.get("exits");
    for (int d = 1; d <= DIRECTION_COUNT; ++d) {
      origin[room_field(r, room_line::exit(d))] = origin[room_field(r, room_line::exit_action(d))] =
          origin[room_field(r, room_line::exit_state(d))] = place_of(table);
    }
    if (node == nullptr) return;
    const toml::table* given = node->as_table();
    if (given == nullptr) {
      error(place_of(*node), "exits must be a table such as { north = \"hall\" }");
      return;
    }
    // Each entry is either a plain target, north = "hall", or a table that adds a gate, north = {
    // to = "hall", open_when = "unlock" }. A faulty entry is skipped and the others are still
    // read.
    for (auto&& [key, target] : *given) {
      const int d = direction_with_word(key.str());
      if (d == 0) {
        error(place_of(key), quoted(key.str()) + " is no direction");
        continue;
      }
      const std::string way = "exit " + std::string(key.str());
      const toml::table* gated = target.as_table();
      if (gated == nullptr) {
        // Exits are checked as 16-bit numbers, not as two-character ones.
        if (auto to = room_number(target, way)) {
          integer_line(*to, place_of(target), way, room.exit[d], room_field(r, room_line::exit(d)));
        }
        continue;
      }
      check_keys(*gated, EXIT_KEYS, way);
      if (const toml::node* to = gated->get("to")) {
        if (auto value = room_number(*to, way))
          integer_line(*value, place_of(*to), way, room.exit[d], room_field(r, room_line::exit(d)));
      }
      // The three forms exclude each other because all of them fill the same pair of fields, the
      // action and the state wanted of it.
      const int gates = (gated->contains("open_when") ? 1 : 0) +
                        (gated->contains("closed_when") ? 1 : 0) +
                        (gated->contains("gate") ? 1 : 0);
      if (gates > 1) {
        error(place_of(*gated), way + ": give one of open_when, closed_when and gate");
        continue;
      }
      const toml::node* gate = gated->get("open_when");
      // open_when leaves the state at 1 and closed_when sets it to 0. The general form, gate, also
      // starts from 1 and may give another number in gate_state.
      Number state = 1;
      // The assignment inside the condition is meant: closed_when is looked up only if open_when
      // is absent, and if it is absent too, `gate` stays null for the line below.
      if (gate == nullptr && (gate = gated->get("closed_when")) != nullptr) state = 0;
      if (gate == nullptr) gate = gated->get("gate");
      if (const toml::node* given_state = gated->get("gate_state")) {
        if (!gated->contains("gate")) {
          error(place_of(*given_state), way + ": gate_state goes with gate");
        } else if (auto value = integer(*given_state, "gate_state")) {
          integer_line(*value, place_of(*given_state), "gate_state", state,
                       room_field(r, room_line::exit_state(d)));
        }
      }
      // Without a gate the exit's action and state keep the values the World started with.
      if (gate == nullptr) continue;
      if (auto value = action_number(*gate, way)) {
        integer_line(*value, place_of(*gate), way, room.exit_action[d],
                     room_field(r, room_line::exit_action(d)));
        // Stored only once the action is known, so a gate that names no action does not leave a
        // state without its action.
        room.exit_state[d] = state;
      }
    }
  }

  void room(const toml::table& table, int r) {
    check_keys(table, ROOM_KEYS, "a room");
    Room& room = world->rooms[r];
    text(table, "name", room.name, room_field(r, room_line::NAME), false);
    text(table, "description", room.description, room_field(r, room_line::DESCRIPTION), true);
    exits(table, r);
  }

  void item(const toml::table& table, int i) {
    check_keys(table, ITEM_KEYS, "an item");
    Item& item = world->items[i];
    // Clears the blank that compile() gave every item. Otherwise an item without an article would
    // end up with two blanks after the append below, instead of one.
    item.article = "";
    text(table, "article", item.article, item_field(i, item_line::ARTICLE), false);
    // The loader adds one blank to the article, within its 20 characters.
    item.article.append(' ');
    text(table, "noun", item.noun, item_field(i, item_line::NOUN), false);
    number_field(table, "at", item.location, item_field(i, item_line::LOCATION),
                 &Compiler::location);
    // A carried item is held as location 0 with the flag set, not as location CARRIED. The test is
    // on the number, so it works alike for the word and for the number itself.
    if (item.location == CARRIED) {
      item.location = 0;
      item.carried = true;
    }
    text(table, "examine_done", item.examine_text_done, item_field(i, item_line::EXAMINE_TEXT_DONE),
         true);
    text(table, "examine", item.examine_text, item_field(i, item_line::EXAMINE_TEXT), true);
    const int mark = item_field(i, item_line::PORTABLE_MARK);
    // The default equals portable = false. `portable` chooses between "D" and "F"; portable_mark
    // writes a mark of the author's own.
    item.portable_mark = "F";
    origin[mark] = place_of(table);
    if (table.contains("portable_mark") && table.contains("portable")) {
      error(place_of(table), "give portable or portable_mark, not both");
    } else if (const toml::node* portable = table.get("portable")) {
      origin[mark] = place_of(*portable);
      if (!portable->is_boolean()) error(place_of(*portable), "portable must be true or false");
      item.portable_mark = portable->value_or(false) ? "D" : "F";
    } else if (table.contains("portable_mark")) {
      text(table, "portable_mark", item.portable_mark, mark, false);
    }
    number_field(table, "examine_after", item.examine_action,
                 item_field(i, item_line::EXAMINE_ACTION), &Compiler::action_number);
  }

  using ColumnRead = std::optional<std::int64_t> (Compiler::*)(const toml::node&, std::string_view);

  // Pairs from a table { first = second, ... } in the order written, into
  // the column from place `from` on.
  void pairs(const toml::node& node, std::string_view key, int a, int (*line_of)(int),
             PairColumn& column, int from, int limit,
             const std::map<std::string, int, std::less<>>& first, std::string_view kind,
             ColumnRead second) {
    const toml::table* table = node.as_table();
    if (table == nullptr) {
      error(place_of(node), std::string(key) + " must be a table such as { lamp = \"hall\" }");
      return;
    }
    // Checked before anything is written. Each entry takes two places, so `limit` and `from`
    // together keep the loop within the eight of the column: from 1 with 4 entries, or from 3 with
    // 3, ends at place 8.
    if (static_cast<int>(table->size()) > limit) {
      error(place_of(node), std::string(key) + " has " + std::to_string(table->size()) +
                                " entries; at most " + std::to_string(limit) + " fit");
      return;
    }
    // With lamp as item 3 and hall as room 5, { lamp = "hall" } read from place 1 puts 3 in place
    // 1 and 5 in place 2; a second entry goes to places 3 and 4.
    int place = from;
    for (const auto& [name, value] : in_source_order(*table)) {
      if (auto number = lookup(name->str(), place_of(*name), first, kind)) {
        short_number(*number, place_of(*name), key, column[place], action_field(a, line_of(place)));
      }
      if (auto number = (this->*second)(*value, key)) {
        short_number(*number, place_of(*value), key, column[place + 1],
                     action_field(a, line_of(place + 1)));
      }
      // Moves on even when half of a pair failed, so later pairs keep their own places and lines.
      place += 2;
    }
  }

  // A column as its eight numbers, [1, 21, 0, ...].
  void raw_column(const toml::table& table, std::string_view key, int a, int (*line_of)(int),
                  PairColumn& column) {
    const toml::node* node = table.get(key);
    if (node == nullptr) return;
    const toml::array* numbers = node->as_array();
    if (numbers == nullptr || numbers->size() > 8) {
      error(place_of(*node), std::string(key) + " must be an array of at most 8 numbers");
      return;
    }
    for (std::size_t j = 0; j < numbers->size(); ++j) {
      // Columns count from 1 and the array from 0. With fewer than eight numbers, the remaining
      // places keep their values.
      const int place = static_cast<int>(j) + 1;
      if (auto value = integer((*numbers)[j], key)) {
        short_number(*value, place_of((*numbers)[j]), key, column[place],
                     action_field(a, line_of(place)));
      }
    }
  }

  void column(const toml::table& table, std::string_view friendly, std::string_view raw, int a,
              int (*line_of)(int), PairColumn& numbers, int limit,
              const std::map<std::string, int, std::less<>>& first, std::string_view kind,
              ColumnRead second) {
    // Each place of a column is a line of its own, found through `line_of`; all eight point at the
    // action's table until a value narrows them.
    for (int j = 1; j <= 8; ++j) origin[action_field(a, line_of(j))] = place_of(table);
    if (table.contains(friendly) && table.contains(raw)) {
      error(place_of(table),
            "give " + std::string(friendly) + " or " + std::string(raw) + ", not both");
      return;
    }
    if (const toml::node* node = table.get(friendly)) {
      pairs(*node, friendly, a, line_of, numbers, 1, limit, first, kind, second);
    }
    // Does nothing if the raw key is missing, so this line also serves the friendly form and an
    // action with neither.
    raw_column(table, raw, a, line_of, numbers);
  }

  // Fills the state_effect column from named parts: place 1 the action, place 2 the state, places
  // 3 to 8 up to three item pairs. With open as action 4, key as item 2 and hall as room 7, { when
  // = "open", done = false, places = { key = "hall" } } gives 4, 0, 2, 7.
  void trigger(const toml::table& table, int a) {
    Action& action = world->actions[a];
    const toml::node* node = table.get("trigger");
    if (node == nullptr) return;
    const toml::table* trigger = node->as_table();
    if (trigger == nullptr) {
      error(place_of(*node), "trigger must be a table { when = ..., done = ..., places = ... }");
      return;
    }
    check_keys(*trigger, TRIGGER_KEYS, "trigger");
    if (const toml::node* when = trigger->get("when")) {
      if (auto value = action_number(*when, "trigger when"))
        short_number(*value, place_of(*when), "when", action.state_effect[1],
                     action_field(a, action_line::state_effect(1)));
    }
    // The default for a trigger without `done`, set only when there is a trigger table, so other
    // actions do not get a stray 1 here.
    action.state_effect[2] = 1;
    if (const toml::node* done = trigger->get("done")) {
      if (auto value = done_value(*done, "done"))
        short_number(*value, place_of(*done), "done", action.state_effect[2],
                     action_field(a, action_line::state_effect(2)));
    }
    if (const toml::node* places = trigger->get("places")) {
      pairs(*places, "trigger places", a, action_line::state_effect, action.state_effect, 3, 3,
            items, "item", &Compiler::location);
    }
  }

  void action(const toml::table& table, int a) {
    check_keys(table, ACTION_KEYS, "an action");
    Action& action = world->actions[a];
    text(table, "command", action.command, action_field(a, action_line::COMMAND), false);
    text(table, "alt_command", action.alt_command, action_field(a, action_line::ALT_COMMAND),
         false);
    text(table, "undo_command", action.undo_command, action_field(a, action_line::UNDO_COMMAND),
         false);
    number_field(table, "room", action.room, action_field(a, action_line::ROOM),
                 &Compiler::action_room);
    text(table, "response", action.response, action_field(a, action_line::RESPONSE), true);
    text(table, "room_text", action.room_text, action_field(a, action_line::ROOM_TEXT), true);
    text(table, "room_text_done", action.room_text_done,
         action_field(a, action_line::ROOM_TEXT_DONE), true);
    number_field(table, "points", action.points, action_field(a, action_line::POINTS),
                 &Compiler::plain_number);
    const int mark = action_field(a, action_line::ONCE_MARK);
    // The default equals once = false: "Y" is stored unless once = true makes it "N". once_mark
    // writes the mark directly.
    action.once_mark = "Y";
    origin[mark] = place_of(table);
    if (table.contains("once_mark") && table.contains("once")) {
      error(place_of(table), "give once or once_mark, not both");
    } else if (const toml::node* once = table.get("once")) {
      origin[mark] = place_of(*once);
      if (!once->is_boolean()) error(place_of(*once), "once must be true or false");
      action.once_mark = once->value_or(false) ? "N" : "Y";
    } else if (table.contains("once_mark")) {
      text(table, "once_mark", action.once_mark, mark, false);
    }
    column(table, "places", "place_effect", a, action_line::place_effect, action.place_effect, 4,
           items, "item", &Compiler::location);
    // The limit is 3 pairs here, not 4, so the friendly form fills places 1 to 6 at most; the raw
    // form state_need can reach all eight.
    column(table, "needs_done", "state_need", a, action_line::state_need, action.state_need, 3,
           actions, "action", &Compiler::done_value);
    column(table, "needs_items", "place_need", a, action_line::place_need, action.place_need, 4,
           items, "item", &Compiler::location);
    // trigger() and raw_column() set places only for values they read, so the column's defaults
    // are set here, as column() does for the other three.
    for (int j = 1; j <= 8; ++j)
      origin[action_field(a, action_line::state_effect(j))] = place_of(table);
    if (table.contains("trigger") && table.contains("state_effect")) {
      // Unlike column(), this goes on and reads both forms, which also reports the mistakes inside
      // them; the error already rules out any output.
      error(place_of(table), "give trigger or state_effect, not both");
    }
    trigger(table, a);
    raw_column(table, "state_effect", a, action_line::state_effect, action.state_effect);
    number_field(table, "destination", action.destination,
                 action_field(a, action_line::DESTINATION), &Compiler::room_number);
  }

  void game(const toml::table& source) {
    const toml::node* node = source.get("game");
    if (node == nullptr) return;
    const toml::table* game = node->as_table();
    if (game == nullptr) {
      error(place_of(*node), "game must be a table ([game])");
      return;
    }
    check_keys(*game, GAME_KEYS, "[game]");
    // The order is that of the message numbers: keys[0] is message 1. Reordering this list would
    // put texts in the wrong messages.
    constexpr std::array<std::string_view, MESSAGE_COUNT> keys{"intro", "ending", "cannot_take",
                                                               "cannot_examine", "not_understood"};
    for (int m = 1; m <= MESSAGE_COUNT; ++m) {
      text(*game, keys[m - 1], world->messages[m], message_field(m), true);
    }
    // `false` chooses the 16-bit check, since this number is not a two-character field.
    number_field(*game, "status_colour", world->status_colour, STATUS_COLOUR_LINE,
                 &Compiler::plain_number, false);
  }

  void compile(const toml::table& source) {
    check_keys(source, TOP_KEYS, "the source");
    // All three kinds are numbered before any record is read. A room's gate names an action and an
    // action names rooms and items, so reading records earlier would report good ids as unknown.
    const auto room_records = number_records(source, "rooms", "room", ROOM_COUNT, rooms);
    const auto item_records = number_records(source, "items", "item", ITEM_COUNT, items);
    const auto action_records = number_records(source, "actions", "action", ACTION_COUNT, actions);
    // Items without a record keep this single blank, the same article that item() leaves when a
    // record gives none.
    for (int i = 1; i <= ITEM_COUNT; ++i) world->items[i].article = " ";
    game(source);
    for (const auto& [number, table] : room_records) {
      if (number != 0) room(*table, number);
    }
    for (const auto& [number, table] : item_records) {
      if (number != 0) item(*table, number);
    }
    for (const auto& [number, table] : action_records) {
      if (number != 0) action(*table, number);
    }
  }
};

}  // namespace

// Characters below 0x80 keep their number, control characters included, so the caller has to turn
// away carriage return and character 26. A negative result means that the code page lacks the
// character.
int game_byte(char32_t code_point) {
  if (code_point < 0x80) return static_cast<int>(code_point);
  return cp437_byte(code_point);
}

// Breaks a long text at blanks into rows of at most ROW_WIDTH and pads each row but the last to
// the full screen width, so the next one starts in column 1. Two words of 40 characters need 81
// with their blank, so the second starts a new row: 80 characters and then 40.
std::string lay_out(std::string_view text) {
  if (text.size() <= ROW_WIDTH) return std::string(text);
  std::vector<std::string> rows;
  std::string row;
  for (std::size_t start = 0;;) {
    // find gives npos after the last blank; min turns that into the end of the text, which also
    // ends the loop below.
    const std::size_t end = std::min(text.find(' ', start), text.size());
    const std::string_view word = text.substr(start, end - start);
    if (!row.empty() && row.size() + 1 + word.size() > ROW_WIDTH) {
      rows.push_back(row);
      row = word;
    } else if (!row.empty()) {
      row += ' ';
      row += word;
    } else {
      // Reached while the row is still empty, so a long text loses its leading blanks. A word
      // longer than a row is taken whole and not split.
      row = word;
    }
    if (end == text.size()) break;
    start = end + 1;
  }
  std::string laid;
  for (std::string& finished : rows) {
    // The max keeps resize from cutting a row that holds a word longer than the screen is wide.
    finished.resize(std::max<std::size_t>(finished.size(), SCREEN_COLUMNS), ' ');
    laid += finished;
  }
  return laid + row;
}

// Gives the messages, the origin of each line and, if there were no errors, the lines. Callers
// have to look at the messages: after an error `lines` is left as a new CompiledSource has it.
CompiledSource compile_source(std::string_view source_text) {
  CompiledSource compiled;
  Compiler compiler;
  try {
    const toml::table source = toml::parse(source_text);
    compiler.compile(source);
  } catch (const toml::parse_error& error) {
    // After a syntax error there is no table to compile, so this is the only message.
    compiled.messages.push_back({Severity::error,
                                 {static_cast<long>(error.source().begin.line),
                                  static_cast<long>(error.source().begin.column)},
                                 std::string(error.description())});
    return compiled;
  }
  compiled.messages = std::move(compiler.messages);
  // The compiler meets mistakes by kind of record and by field, not from top to bottom, so they
  // are sorted into source order here. The stable sort keeps messages about the same place in the
  // order they were found.
  std::stable_sort(compiled.messages.begin(), compiled.messages.end(),
                   [](const SourceMessage& a, const SourceMessage& b) {
                     return a.place.line != b.place.line ? a.place.line < b.place.line
                                                         : a.place.column < b.place.column;
                   });
  compiled.origin = compiler.origin;
  const bool errors =
      std::any_of(compiled.messages.begin(), compiled.messages.end(),
                  [](const SourceMessage& m) { return m.severity == Severity::error; });
  if (!errors) compiled.lines = game_file_lines(*compiler.world);
  return compiled;
}

}  // namespace tamblewick
