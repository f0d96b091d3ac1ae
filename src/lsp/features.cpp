// The editor's features on a source: hover, navigation, rename, symbols, completion, fixes, layout.
#include <algorithm>
#include <array>

#include "gamefile/report.hpp"
#include "lsp/document.hpp"
#include "lsp/key_help.hpp"
#include "source/source_compile.hpp"
#include "source/source_vocabulary.hpp"

namespace tamblewick::lsp {

namespace {

namespace words = tamblewick::source;

// The protocol's kinds: of symbols, and of completion items.
enum SymbolKind {
  // The values are fixed by the protocol, which has no kinds for the records of a game: rooms are
  // sent as namespaces, items as objects and actions as functions.
  SYMBOL_MODULE = 2,
  SYMBOL_NAMESPACE = 3,
  SYMBOL_FUNCTION = 12,
  SYMBOL_OBJECT = 19
};
// Also the protocol's own numbers. Here rooms are shown as modules, items as variables and actions
// as functions, so that an editor gives each its own icon.
enum CompletionKind {
  COMPLETE_FUNCTION = 3,
  COMPLETE_FIELD = 5,
  COMPLETE_VARIABLE = 6,
  COMPLETE_MODULE = 9,
  COMPLETE_KEYWORD = 14,
  COMPLETE_CONSTANT = 21,
};

// The index is searched by the compiler's lines and character columns, so the editor's position is
// converted first. The pointer leads into document.index and must not be kept across analyse,
// which may replace the index.
const Mention* mention_under(const Document& document, Position position) {
  const Place place = compiler_place(document, position);
  return mention_at(document.index, place.line, place.column);
}

json location(const Document& document, const Span& span) {
  return {{"uri", document.uri}, {"range", to_json(range_of(document, span))}};
}

std::vector<const Mention*> mentions_of(const Document& document, const Mention& of) {
  std::vector<const Mention*> found;
  for (const Mention& mention : document.index.mentions) {
    // The kind is compared as well as the id, because a room and an item may share an id without
    // being the same record.
    if (mention.kind == of.kind && mention.id == of.id) found.push_back(&mention);
  }
  return found;
}

// Null until some text of this document has loaded; callers then do without the details of the
// game.
const World* loaded_world(const Document& document) {
  return document.last_loaded ? document.last_loaded->checked.world.get() : nullptr;
}
const RecordIds* loaded_ids(const Document& document) {
  return document.last_loaded ? &document.last_loaded->compiled.ids : nullptr;
}

// A room's id or number as the source would name it.
std::string room_named(const Document& document, int room) {
  // The two special places are tested before the ids are looked up. World::Rooms::names then
  // guards the index into the list, and a room without an id, or any room while no game has
  // loaded, is shown by its number.
  if (room == CARRIED) return std::string(words::CARRIED_WORD);
  if (room == 0) return std::string(words::NOWHERE_WORD);
  const RecordIds* ids = loaded_ids(document);
  if (ids != nullptr && World::Rooms::names(room) &&
      !ids->rooms[static_cast<std::size_t>(room)].empty())
    return tamblewick::quoted(ids->rooms[static_cast<std::size_t>(room)]);
  return std::to_string(room);
}

std::string room_summary(const Document& document, const World& game, int number) {
  const Room& room = game.rooms[number];
  std::string summary = shown_text(room.name.view());
  std::string exits;
  // Directions count from 1 in a room but from 0 in DIRECTIONS, hence d - 1. An exit of 0 leads
  // nowhere and is left out; one with an action attached is marked as gated.
  for (int d = 1; d <= DIRECTION_COUNT; ++d) {
    if (room.exit[d] == 0) continue;
    exits += (exits.empty() ? "" : ", ") +
             std::string(DIRECTIONS[static_cast<std::size_t>(d - 1)].word) + " → " +
             room_named(document, room.exit[d]);
    if (room.exit_action[d] != 0) exits += " (gated)";
  }
  return summary + "\n\nexits: " + (exits.empty() ? "none" : exits);
}

std::string item_summary(const Document& document, const World& game, int number) {
  const Item& item = game.items[number];
  // The mark is tested for being empty before its first character is read; either case of the
  // letter D counts as portable.
  const bool portable =
      !item.portable_mark.empty() && (item.portable_mark[0] == 'D' || item.portable_mark[0] == 'd');
  return shown_text(item.article.view()) + shown_text(item.noun.view()) +
         "\n\nat: " + room_named(document, item.location) + (portable ? "; portable" : "; fixed");
}

std::string action_summary(const Document& document, const World& game, int number) {
  const Action& action = game.actions[number];
  std::string summary = "command: " + tamblewick::quoted(shown_text(action.command.view()));
  if (!action.alt_command.empty())
    summary += ", or " + tamblewick::quoted(shown_text(action.alt_command.view()));
  // ANY_ROOM is handled here because room_named has no word for it and would show it as a plain
  // number or a room.
  summary += "\n\nroom: " + (action.room == ANY_ROOM ? std::string(words::ANY_ROOM_WORD)
                                                     : room_named(document, action.room));
  if (action.points != 0) summary += "; points: " + std::to_string(action.points);
  // The winning action is known by its position alone: it is the last one in the table.
  if (number == ACTION_COUNT) summary += "; wins the game";
  return summary;
}

std::string record_summary(const Document& document, const Mention& mention) {
  const int number = record_number(document, mention.kind, mention.id);
  // The number is left out when the id has none, as for a record typed since the last text that
  // compiled. With the number 3, a room called hall is titled **room 3 "hall"**.
  std::string title = "**" + std::string(kind_word(mention.kind)) +
                      (number > 0 ? " " + std::to_string(number) : "") + " " +
                      tamblewick::quoted(mention.id) + "**";
  const World* game = loaded_world(document);
  // Without a loaded game or a number there is no record to read, so the title alone is the
  // summary.
  if (game == nullptr || number == 0) return title;
  switch (mention.kind) {
    case RecordKind::room:
      return title + ": " + room_summary(document, *game, number);
    case RecordKind::item:
      return title + ": " + item_summary(document, *game, number);
    case RecordKind::action:
      return title + ": " + action_summary(document, *game, number);
  }
  return title;
}

std::string key_summary(const KeyMention& key) {
  std::string help = key_help(key.table, key.key);
  // Directions are the fallback: only a key without help of its own is tried as an exit. If that
  // fails too, the empty result makes hover answer null.
  if (help.empty() && direction_with_word(key.key) != 0)
    help = "An exit: the room reached going " + key.key +
           ", or `{ to = \"room\", open_when = \"action\" }`.";
  if (help.empty()) return {};
  return "**" + key.key + "**: " + help;
}

json markdown(std::string value) {
  return {{"kind", "markdown"}, {"value", std::move(value)}};
}

bool valid_id(std::string_view id) {
  if (id.empty()) return false;
  // rename writes an id between quotes just as it is, so the characters a TOML basic string would
  // need escaped are refused, and tabs with them.
  return std::none_of(id.begin(), id.end(), [](char c) {
    return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
}

// ---------------------------------------------------------------- completion

// Where the cursor stands in its line, read from the text before it.
struct Context {
  bool in_string = false;
  // Set only inside a string; elsewhere it stays empty and completion goes by outer and at_key.
  std::string key;      // the key the value or inline table belongs to
  std::string outer;    // the key of the inline table the cursor is in (exits, places...)
  bool at_key = false;  // where a key may be written
  bool at_header = false;
};

// Whether the word being typed follows the start of the line, a `{` or a
// `,`: where a key is written.
bool after_key_break(std::string_view before) {
  // Blanks are dropped from the end, then the word being typed, then the blanks before it; what
  // remains must be empty or end in a break. `exits = { north = "hall", so` leaves a comma, so a
  // key may stand there; `at = ha` leaves `=`, so it may not.
  const std::size_t last = before.find_last_not_of(" \t");
  const std::string_view tail = before.substr(0, last == std::string_view::npos ? 0 : last + 1);
  const std::size_t word_start =
      tail.find_last_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-");
  const std::string_view before_word =
      word_start == std::string_view::npos ? std::string_view() : tail.substr(0, word_start + 1);
  const std::size_t mark = before_word.find_last_not_of(" \t");
  return mark == std::string_view::npos || before_word[mark] == '{' || before_word[mark] == ',';
}

Context context_of(std::string_view before) {
  Context context;
  // Used as a stack whose last entry is the innermost table. For `exits = { north = "ha` the first
  // `=` makes exits the last key, `{` pushes it, and the second `=` makes north the last key. The
  // result is in_string with key north and outer exits.
  std::vector<std::string> open;  // the keys whose inline tables are open
  std::string last_key, word;
  bool in_string = false;
  for (std::size_t at = 0; at < before.size(); ++at) {
    const char c = before[at];
    if (in_string) {
      // The character after a backslash is skipped, so an escaped quote does not end the string.
      if (c == '\\')
        ++at;
      else if (c == '"')
        in_string = false;
      continue;
    }
    // Outside a string this starts a comment. The empty Context has none of its flags set, so
    // completion offers nothing.
    if (c == '#') return {};
    if (c == '"') {
      in_string = true;
      // A word with no `=` after it yet still counts as the key, as in `to "ha` while the line is
      // being typed.
      if (!word.empty()) last_key = word;
      continue;
    }
    if (c == '=') {
      last_key = word;
      word.clear();
    } else if (c == '{') {
      open.push_back(last_key);
      word.clear();
    } else if (c == '}') {
      if (!open.empty()) open.pop_back();
    } else if (c == ',') {
      word.clear();
    } else if (c != ' ' && c != '\t') {
      // A blank followed by another character starts a new word, so only the latest word before a
      // `=` becomes the key.
      if (at > 0 && (before[at - 1] == ' ' || before[at - 1] == '\t') && !word.empty())
        word.clear();
      word += c;
    }
  }
  context.in_string = in_string;
  context.outer = open.empty() ? std::string() : open.back();
  context.key = in_string ? last_key : std::string();
  const std::size_t first = before.find_first_not_of(" \t");
  // A line whose first character past the indent is `[` is taken as a header, and no key is
  // offered there.
  context.at_header = first != std::string_view::npos && before[first] == '[';
  context.at_key = !in_string && !context.at_header && after_key_break(before);
  return context;
}

// The table a line stands in, from the last header above it.
std::string table_at(const Document& document, long line) {
  // The search starts at the cursor's own line and goes upwards, so the nearest header wins; no
  // header above gives an empty name, for which completion offers the headers themselves.
  for (long at = line; at >= 0; --at) {
    const std::string_view row = line_text(document.text, document.lines, at);
    const std::size_t first = row.find_first_not_of(" \t[");
    // The row's first `[` must also be its first character past the indent, which passes over keys
    // with arrays as their values. In `[[rooms]]` the name starts at 2 and ends before the `]` at
    // 7.
    if (first == std::string_view::npos || row.find('[') != row.find_first_not_of(" \t")) continue;
    const std::size_t end = row.find_first_of("] \t", first);
    const std::string_view name =
        row.substr(first, end == std::string_view::npos ? end : end - first);
    // A bracketed line that names no top-level table, such as a row of an array, does not end the
    // search.
    if (std::find(std::begin(words::TOP_KEYS), std::end(words::TOP_KEYS), name) !=
        std::end(words::TOP_KEYS))
      return std::string(name);
  }
  return {};
}

struct Completions {
  const Document& document;
  json items = json::array();

  void add(std::string_view label, int kind, std::string detail, std::string help = {}) {
    json item{{"label", label}, {"kind", kind}};
    if (!detail.empty()) item["detail"] = std::move(detail);
    if (!help.empty()) item["documentation"] = markdown(std::move(help));
    items.push_back(std::move(item));
  }

  void ids(RecordKind kind) {
    for (const IndexedRecord& record : document.index.records) {
      // The list comes from the index, so a record is offered as soon as the text parses, even
      // before it has a number; one without an id has nothing to insert.
      if (record.kind != kind || record.id.empty()) continue;
      const int number = record_number(document, kind, record.id);
      const int item_kind = kind == RecordKind::room   ? COMPLETE_MODULE
                            : kind == RecordKind::item ? COMPLETE_VARIABLE
                                                       : COMPLETE_FUNCTION;
      add(record.id, item_kind,
          std::string(kind_word(kind)) + (number > 0 ? " " + std::to_string(number) : ""));
    }
  }
  void places(bool any) {
    ids(RecordKind::room);
    add(words::CARRIED_WORD, COMPLETE_KEYWORD, "in the player's hands");
    add(words::NOWHERE_WORD, COMPLETE_KEYWORD, "no place");
    // The word for every room is offered only where a condition on the room is written; an item's
    // place takes a single one.
    if (any) add(words::ANY_ROOM_WORD, COMPLETE_KEYWORD, "every room");
  }
  void marks(std::initializer_list<std::pair<std::string_view, std::string_view>> given) {
    for (const auto& [mark, meaning] : given) add(mark, COMPLETE_CONSTANT, std::string(meaning));
  }
  void keys(std::string_view table) {
    for (const KeyEntry& entry : table_keys(table)) add(entry.key, COMPLETE_FIELD, {}, entry.help);
  }
  void directions() {
    for (const Direction& direction : DIRECTIONS) add(direction.word, COMPLETE_KEYWORD, "an exit");
  }

  // A value between quotes, by the key it is given to.
  void value(const Context& context) {
    const std::string_view key = context.key;
    // In a table such as places the keys are item ids, so a key that equals an indexed item's id
    // is taken as an item being given its place.
    const bool item_key = std::any_of(
        document.index.records.begin(), document.index.records.end(),
        [&](const IndexedRecord& r) { return r.kind == RecordKind::item && r.id == key; });
    if (key == words::TO || direction_with_word(key) != 0 || key == words::DESTINATION)
      ids(RecordKind::room);
    else if (key == words::AT || item_key)
      places(false);
    else if (key == words::ROOM)
      places(true);
    else if (key == words::OPEN_WHEN || key == words::CLOSED_WHEN || key == words::GATE ||
             key == words::EXAMINE_AFTER || key == words::WHEN)
      ids(RecordKind::action);
    else if (key == words::ONCE_MARK_KEY)
      marks({{words::ONCE_MARK, "done on success"}, {words::REPEATABLE_MARK, "repeatable"}});
    else if (key == words::PORTABLE_MARK_KEY)
      marks({{words::PORTABLE_MARK, "can be taken"}, {words::FIXED_MARK, "fixed"}});
  }

  // A key inside an inline table, by the key the table is given to.
  void inline_key(std::string_view outer) {
    // The named tables come first. A direction's own table, as in `north = { to = "hall" }`, takes
    // the keys listed under EXITS, and the table of any other key is offered only EXACT.
    if (outer == words::EXITS)
      directions();
    else if (direction_with_word(outer) != 0)
      keys(words::EXITS);
    else if (outer == words::PLACES || outer == words::NEEDS_ITEMS)
      ids(RecordKind::item);
    else if (outer == words::NEEDS_DONE)
      ids(RecordKind::action);
    else if (outer == words::TRIGGER)
      for (std::string_view key : words::TRIGGER_KEYS) add(key, COMPLETE_FIELD, "of a trigger");
    else
      add(words::EXACT, COMPLETE_FIELD, "a text written as it stands, not laid out");
  }

  void headers() {
    add("[game]", COMPLETE_MODULE, "the messages and the status colour");
    add("[[rooms]]", COMPLETE_MODULE, "a room");
    add("[[items]]", COMPLETE_MODULE, "an item");
    add("[[actions]]", COMPLETE_MODULE, "an action");
  }
};

// ---------------------------------------------------------------- formatting

// Rows as compile lays a plain text out: a word that would run past the
// row's end starts the next row.
std::vector<std::string> rows_of(std::string_view text) {
  constexpr std::size_t ROW_WIDTH = 79;
  // Width is counted in characters, not bytes: UTF-8 continuation bytes are left out, so an
  // accented letter takes one column.
  const auto characters = [](std::string_view s) {
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
  };
  std::vector<std::string> rows{""};
  // The last word has no blank after it, so end becomes the text's size and start goes one past
  // it, which ends the loop.
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    const std::string_view word = text.substr(start, end - start);
    std::string& row = rows.back();
    // The 1 is the blank between row and word. After 74 characters a word of 4 still fits, making
    // 79, while one of 5 would make 80 and starts the next row. A word longer than a row is not
    // split.
    if (!row.empty() && characters(row) + 1 + characters(word) > ROW_WIDTH)
      rows.emplace_back(word);
    else
      row += (row.empty() ? "" : " ") + std::string(word);
    start = end + 1;
  }
  return rows;
}

// A plain text that can be written across lines with its value unchanged:
// longer than a row, single blanks between words, nothing to escape.
bool can_be_laid_out(std::string_view text) {
  // The length is tested first, so front and back are never called on an empty text. Blanks at the
  // ends or in pairs are refused because the line-ending backslashes would not keep them all.
  if (text.size() <= 79 || text.front() == ' ' || text.back() == ' ' ||
      text.find("  ") != std::string_view::npos)
    return false;
  return std::none_of(text.begin(), text.end(), [](char c) {
    return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
}

// The text as a multi-line string, a row a line: each line ends in a
// backslash, which TOML drops with the line end and the next line's indent.
std::string laid_out_string(std::string_view text) {
  std::string written = "\"\"\"\\\n";
  const std::vector<std::string> rows = rows_of(text);
  // The blank before each backslash is the one that parted the two words, and TOML keeps it. The
  // closing quotes follow the last row directly, so no line end gets into the value.
  for (std::size_t row = 0; row < rows.size(); ++row)
    written += "    " + rows[row] + (row + 1 < rows.size() ? " \\\n" : "\"\"\"");
  return written;
}

}  // namespace

json hover(const Document& document, Position position) {
  const Place place = compiler_place(document, position);
  if (const Mention* mention = mention_at(document.index, place.line, place.column))
    return {{"contents", markdown(record_summary(document, *mention))},
            {"range", to_json(range_of(document, mention->span))}};
  // Ids are tried before keys, because in a table such as places an item's id stands where a key
  // does. Null is the protocol's answer for nothing to show.
  if (const KeyMention* key = key_at(document.index, place.line, place.column)) {
    std::string summary = key_summary(*key);
    if (!summary.empty())
      return {{"contents", markdown(std::move(summary))},
              {"range", to_json(range_of(document, key->span))}};
  }
  return nullptr;
}

json definition(const Document& document, Position position) {
  const Mention* mention = mention_under(document, position);
  if (mention == nullptr) return nullptr;
  // The first definition in the index is the answer; an id that is used but defined nowhere gives
  // null.
  for (const Mention* found : mentions_of(document, *mention)) {
    if (found->definition) return location(document, found->span);
  }
  return nullptr;
}

json references(const Document& document, Position position, bool with_declaration) {
  const Mention* mention = mention_under(document, position);
  if (mention == nullptr) return nullptr;
  json found = json::array();
  for (const Mention* use : mentions_of(document, *mention)) {
    if (with_declaration || !use->definition) found.push_back(location(document, use->span));
  }
  return found;
}

json highlights(const Document& document, Position position) {
  const Mention* mention = mention_under(document, position);
  if (mention == nullptr) return nullptr;
  json found = json::array();
  for (const Mention* use : mentions_of(document, *mention)) {
    constexpr int READ = 2, WRITE = 3;  // a use reads the id, its definition writes it
    found.push_back({{"range", to_json(range_of(document, use->span))},
                     {"kind", use->definition ? WRITE : READ}});
  }
  return found;
}

json prepare_rename(const Document& document, Position position) {
  const Mention* mention = mention_under(document, position);
  // Null tells the editor that nothing can be renamed here, before the user is asked for a name.
  if (mention == nullptr) return nullptr;
  return {{"range", to_json(range_of(document, mention->span))}, {"placeholder", mention->id}};
}

json rename(const Document& document, Position position, const std::string& new_name) {
  const Mention* mention = mention_under(document, position);
  if (mention == nullptr) throw RequestFailed{"no room, item or action is named here"};
  // All the checks come before the first edit is made, so a refused name changes nothing in the
  // source.
  if (!valid_id(new_name))
    throw RequestFailed{
        tamblewick::quoted(new_name) +
        " cannot be an id: give a text without quotes, backslashes or control characters"};
  // Only rooms are held to this: the place words are written where a room's id could stand, and a
  // room with such a name could not be told from them.
  if (mention->kind == RecordKind::room && words::is_place_word(new_name))
    throw RequestFailed{"a room may not be called " + tamblewick::quoted(new_name) +
                        ", which names a place"};
  for (const IndexedRecord& record : document.index.records) {
    // Records of different kinds may share an id, so only the same kind is compared. Giving a
    // record the name it already has is let through.
    if (record.kind == mention->kind && record.id == new_name && new_name != mention->id)
      throw RequestFailed{"another " + std::string(kind_word(record.kind)) + " is called " +
                          tamblewick::quoted(new_name) + " (line " +
                          std::to_string(record.first_line) + ")"};
  }
  json edits = json::array();
  for (const Mention* use : mentions_of(document, *mention)) {
    const Range range = range_of(document, use->span);
    // A key of a pair table must be quoted unless it is a bare key.
    const bool bare = std::all_of(new_name.begin(), new_name.end(), [](char c) {
      // These are the characters TOML allows in a bare key; a blank or an accented letter makes
      // quotes necessary.
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             c == '_' || c == '-';
    });
    const std::size_t at = offset_of(document.text, document.lines, range.start);
    // The byte before the range tells whether the id already stands in quotes. Renaming lamp to
    // old lamp turns the key in `lamp = "hall"` into `"old lamp"`, while `id = "lamp"` keeps its
    // own quotes and gets only the new text.
    const bool quoted_here =
        at > 0 && (document.text[at - 1] == '"' || document.text[at - 1] == '\'');
    edits.push_back({{"range", to_json(range)},
                     {"newText", bare || quoted_here ? new_name : tamblewick::quoted(new_name)}});
  }
  return {{"changes", {{document.uri, edits}}}};
}

json document_symbols(const Document& document) {
  json symbols = json::array();
  const auto line_range = [&](long first, long last) {
    const long end_line = std::max(first, last) - 1;
    return Range{{first - 1, 0},
                 {end_line, utf16_length(line_text(document.text, document.lines, end_line))}};
  };
  if (document.index.game_line > 0) {
    const Range range = line_range(document.index.game_line, document.index.game_line);
    symbols.push_back({{"name", "[game]"},
                       {"kind", SYMBOL_MODULE},
                       {"range", to_json(range)},
                       {"selectionRange", to_json(range)}});
  }
  for (const IndexedRecord& record : document.index.records) {
    const Range range = line_range(record.first_line, record.last_line);
    // The protocol wants the selection inside the record's range; a record without an id gets an
    // empty one at its start.
    const Range selection =
        record.id.empty() ? Range{range.start, range.start} : range_of(document, record.id_span);
    const int number = record_number(document, record.kind, record.id);
    const int kind = record.kind == RecordKind::room   ? SYMBOL_NAMESPACE
                     : record.kind == RecordKind::item ? SYMBOL_OBJECT
                                                       : SYMBOL_FUNCTION;
    symbols.push_back({{"name", record.id.empty() ? "(no id)" : record.id},
                       {"detail", std::string(kind_word(record.kind)) +
                                      (number > 0 ? " " + std::to_string(number) : "")},
                       {"kind", kind},
                       {"range", to_json(range)},
                       {"selectionRange", to_json(selection)}});
  }
  return symbols;
}

void add_workspace_symbols(const Document& document, std::string_view query, json& symbols) {
  const auto lowered = [](std::string_view text) {
    std::string lower(text);
    // Only the letters A to Z are lowered; other characters must match exactly.
    for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return lower;
  };
  const std::string wanted = lowered(query);
  for (const IndexedRecord& record : document.index.records) {
    // An empty query is found at the start of every text, so it lists each record that has an id.
    // Matches are appended to the caller's array, which can gather several documents.
    if (record.id.empty() || lowered(record.id).find(wanted) == std::string::npos) continue;
    const int kind = record.kind == RecordKind::room   ? SYMBOL_NAMESPACE
                     : record.kind == RecordKind::item ? SYMBOL_OBJECT
                                                       : SYMBOL_FUNCTION;
    symbols.push_back({{"name", record.id},
                       {"kind", kind},
                       {"containerName", std::string(kind_word(record.kind)) + "s"},
                       {"location", location(document, record.id_span)}});
  }
}

json completion(const Document& document, Position position) {
  const std::size_t at = offset_of(document.text, document.lines, position);
  const std::size_t begin = offset_of(document.text, document.lines, {position.line, 0});
  // Only the cursor's line up to the cursor is read, so what is written after the cursor has no
  // say in what is offered.
  const Context context = context_of(std::string_view(document.text).substr(begin, at - begin));
  const std::string table = table_at(document, position.line);
  Completions completions{document};
  // The order matters: a string is settled by its key wherever it stands, and a header line comes
  // before any key. Between them, an open inline table outranks the table that the line belongs
  // to.
  if (context.in_string)
    completions.value(context);
  else if (context.at_header)
    completions.headers();
  else if (context.at_key && !context.outer.empty())
    completions.inline_key(context.outer);
  else if (context.at_key && table.empty())
    completions.headers();
  else if (context.at_key)
    completions.keys(table);
  // The list is not narrowed by the word typed so far; calling it complete lets the editor filter
  // it without asking again at each letter.
  return {{"isIncomplete", false}, {"items", completions.items}};
}

json code_actions(const Document& document, const Range& range) {
  const auto before = [](const Position& a, const Position& b) {
    return a.line != b.line ? a.line < b.line : a.character < b.character;
  };
  json actions = json::array();
  for (const Diagnostic& diagnostic : document.diagnostics) {
    // Both tests are strict, so ranges that only touch count as overlapping. For a finding at
    // characters 6 to 10, a cursor standing at 10 still gets the fix.
    if (!diagnostic.fix || before(diagnostic.range.end, range.start) ||
        before(range.end, diagnostic.range.start))
      continue;
    json edit{{"range", to_json(diagnostic.fix->range)}, {"newText", diagnostic.fix->replacement}};
    actions.push_back({{"title", "Change to " + tamblewick::quoted(diagnostic.fix->replacement)},
                       {"kind", "quickfix"},
                       {"isPreferred", true},
                       {"diagnostics", json::array({to_json(diagnostic)})},
                       {"edit", {{"changes", {{document.uri, json::array({edit})}}}}}});
  }
  return actions;
}

json formatting(const Document& document) {
  json edits = json::array();
  // The text must compile, because its lines are what the new layout is compared with at the end.
  if (!document.input || document.input->compiled.failed()) return edits;
  // This copy exists only for the trial compile; the edits' ranges are those of the unchanged
  // text, as the protocol expects.
  std::string formatted = document.text;
  // From the last text to the first, so that earlier offsets hold.
  std::vector<PlainText> texts = document.index.plain_texts;
  std::sort(texts.begin(), texts.end(), [](const PlainText& a, const PlainText& b) {
    return a.line != b.line ? a.line > b.line : a.column > b.column;
  });
  for (const PlainText& text : texts) {
    if (!can_be_laid_out(text.value)) continue;
    const Position start = protocol_position(document.text, document.lines, text.line, text.column);
    const std::size_t open = offset_of(document.text, document.lines, start);
    // A text already in triple quotes, or in single quotes, is left as it is.
    if (document.text.compare(open, 3, "\"\"\"") == 0 || document.text[open] != '"') continue;
    // The next quote is the closing one: can_be_laid_out has refused any value that holds a quote,
    // so no escaped one can come before it.
    const std::size_t close = document.text.find('"', open + 1);
    if (close == std::string::npos) continue;
    const std::string written = laid_out_string(text.value);
    formatted.replace(open, close + 1 - open, written);
    edits.push_back(
        {{"range", to_json(Range{start, position_of(document.text, document.lines, close + 1)})},
         {"newText", written}});
  }
  // Only a layout that compiles to the very same game is offered.
  if (edits.empty() || compile_source(formatted).lines != document.input->compiled.lines)
    return json::array();
  // The edits are given together or not at all: one text whose layout changes the compiled lines
  // withdraws the others too.
  return edits;
}

}  // namespace tamblewick::lsp
