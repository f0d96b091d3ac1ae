// The decompiler: a loaded game back to a TOML source that compiles to the same file.
#include "source/source_decompile.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "console/cp437.hpp"
#include "gamefile/report.hpp"
#include "source/records.hpp"
#include "source/source_compile.hpp"
#include "source/source_vocabulary.hpp"
#include "world/file_layout.hpp"

namespace tamblewick {

namespace {

// The ids the source gives the records it lists; empty for a record left
// out because it is empty.
using Ids = RecordIds;

// Lower-cases ASCII letters, keeps digits and turns a run of other characters into one underscore,
// none at the front: "Rusty  Key!" gives rusty_key. Bytes above 0x7F count as other characters.
// `taken` holds the ids already given out for the same table, and the id returned is added to it.
std::string make_id(std::string_view text, std::string_view kind, int number,
                    std::set<std::string>& taken) {
  std::string id;
  for (char c : text) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (c >= 'A' && c <= 'Z') {
      id += static_cast<char>(c - 'A' + 'a');
    } else if (letter) {
      id += c;
    } else if (!id.empty() && id.back() != '_') {
      id += '_';
    }
    // Stops at 21 characters, one past the limit, so that the cut below can tell a word ending
    // exactly at 20 from one that runs on.
    if (id.size() > 20) break;
  }
  // Short enough to read where it is named: whole words, at most 20 characters.
  if (id.size() > 20) {
    // "The Small Wooden Bridge" stops as the_small_wooden_brid; the last underscore is at 16,
    // which leaves the_small_wooden. A single long word has no underscore and is cut hard at 20.
    const std::size_t cut = id.rfind('_', 20);
    id.resize(cut == std::string::npos || cut == 0 ? 20 : cut);
  }
  while (!id.empty() && id.back() == '_') id.pop_back();
  // A text without ASCII letters or digits leaves nothing, so the record's number makes the id, as
  // in room_7. This must come before the look at id[0] below.
  if (id.empty()) id = std::string(kind) + "_" + std::to_string(number);
  // An id does not start with a digit: "3 coins" as an item becomes item_3_coins.
  if (id[0] >= '0' && id[0] <= '9') id = std::string(kind) + "_" + id;
  // location() writes room ids and the words for carried and nowhere as the same kind of string,
  // so a room id that equals a place word gets a suffix to stay distinct from it.
  if (kind == "room" && source::is_place_word(id)) id += "_room";
  std::string unique = id;
  // insert() fails for an id already taken, so a second "key" becomes key_2 and a third key_3. The
  // loop goes on past a key_2 that another text has already produced. The suffix may take the id
  // past 20 characters.
  for (int n = 2; !taken.insert(unique).second; ++n) unique = id + "_" + std::to_string(n);
  return unique;
}

// A room that is empty here gets no id and is left out of the source, so a single nonzero exit,
// gate or gate state is enough to keep it.
bool is_empty(const Room& room) {
  for (int d = 1; d <= DIRECTION_COUNT; ++d) {
    if (room.exit[d] != 0 || room.exit_action[d] != 0 || room.exit_state[d] != 0) return false;
  }
  return room.name.empty() && room.description.empty();
}

// An article of one blank counts as empty, in line with items(), which drops one trailing blank
// and then writes nothing for it.
bool is_empty(const Item& item) {
  return (item.article.empty() || item.article == " ") && item.noun.empty() && item.location == 0 &&
         !item.carried && item.examine_text_done.empty() && item.examine_text.empty() &&
         item.portable_mark.empty() && item.examine_action == 0;
}

bool is_zero(const PairColumn& column) {
  for (Number n : column) {
    if (n != 0) return false;
  }
  return true;
}

// Every field that actions() writes has to be tested here; a field missing from this test could be
// lost together with an otherwise empty action.
bool is_empty(const Action& action) {
  return action.command.empty() && action.alt_command.empty() && action.undo_command.empty() &&
         action.room == 0 && action.response.empty() && action.room_text.empty() &&
         action.room_text_done.empty() && action.points == 0 && action.once_mark.empty() &&
         is_zero(action.place_effect) && is_zero(action.state_need) && is_zero(action.place_need) &&
         is_zero(action.state_effect) && action.destination == 0;
}

// Goes through the records in number order, so the first of several with the same name gets the
// plain id. `taken` is cleared between the tables, which lets a room and an item share an id. An
// empty entry in the result marks a record to leave out.
Ids make_ids(const World& world) {
  Ids ids;
  std::set<std::string> taken;
  for (int r = 1; r <= ROOM_COUNT; ++r) {
    if (!is_empty(world.rooms[r]))
      ids.rooms[r] = make_id(world.rooms[r].name.view(), "room", r, taken);
  }
  taken.clear();
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    if (!is_empty(world.items[i]))
      ids.items[i] = make_id(world.items[i].noun.view(), "item", i, taken);
  }
  taken.clear();
  for (int a = 1; a <= ACTION_COUNT; ++a) {
    const Action& action = world.actions[a];
    if (is_empty(action)) continue;
    // The first phrase that is not empty names the action. When all three are empty, make_id()
    // gets an empty text and falls back to the number, as in action_12.
    const std::string_view phrase = !action.command.empty()       ? action.command.view()
                                    : !action.alt_command.empty() ? action.alt_command.view()
                                                                  : action.undo_command.view();
    ids.actions[a] = make_id(phrase, "action", a, taken);
  }
  return ids;
}

// A TOML basic string holding the game text: code page 437 characters as
// themselves, control characters escaped.
std::string string_of(std::string_view text) {
  std::string out = "\"";
  char utf8[4];
  for (char c : text) {
    // char may be signed; without the cast the bytes from 0x80 up could be negative and would pass
    // the test for control characters below.
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += c;
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte < 0x20 || byte == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04X", byte);
      out += code;
    } else if (byte < 0x80) {
      out += c;
    } else {
      // append_utf8 fills the buffer and returns the length, and both are done before append()
      // copies the bytes.
      out.append(utf8, append_utf8(cp437_glyph(byte), utf8));
    }
  }
  return out + "\"";
}

// A text printed as a plain line: as the words the compiler lays out again
// when that gives the same text, else exactly as it stands.
std::string shown_text_value(std::string_view text) {
  // Undoes the layout: cuts the text into screen rows, strips the padding at the end of each row
  // but the last, and joins the rows with one blank. Blanks at the end of the last row belong to
  // the text and stay.
  if (text.size() > SCREEN_COLUMNS - 1) {
    std::string words;
    for (std::size_t at = 0; at < text.size(); at += SCREEN_COLUMNS) {
      std::string_view row = text.substr(at, SCREEN_COLUMNS);
      if (at + SCREEN_COLUMNS < text.size()) {
        while (!row.empty() && row.back() == ' ') row.remove_suffix(1);
      }
      if (at > 0) words += ' ';
      words += row;
    }
    // The joined words are only a guess. A row filled to its last column in the middle of a word,
    // for one, gets a blank the text did not have, so the guess counts only when laying it out
    // gives back the same bytes.
    if (lay_out(words) == text) return string_of(words);
  }
  // A text that the layout leaves alone can stand as a plain string; otherwise it is wrapped in a
  // table under the EXACT key.
  if (lay_out(text) == text) return string_of(text);
  return "{ " + std::string(source::EXACT) + " = " + string_of(text) + " }";
}

std::string number_text(Number n) {
  return std::to_string(n);
}

// Builds the source in `out`, line by line. The reference methods turn numbers into ids and note
// in `strays` those that have none; the next call of line() writes these as a comment and clears
// them. A value therefore has to be built directly before its own line is written. The world is
// held by reference and must outlive the writer.
struct Writer {
  const World& world;
  Ids ids;
  std::string out;
  // Numbers on the line being written that name no record of this game.
  mutable std::vector<std::string> strays;

  // The value must not contain a line break, since the comment behind it runs to the end of the
  // line; string_of() escapes line breaks for that reason. A stray room 47 adds "# not in this
  // game: room 47".
  void line(std::string_view key, const std::string& value) {
    out += std::string(key) + " = " + value;
    if (!strays.empty()) {
      out += "  # not in this game:";
      for (const std::string& stray : strays) out += " " + stray;
    }
    strays.clear();
    out += "\n";
  }

  // Returns the number to be written in place of an id. 0 refers to no record, so it is not noted.
  std::string stray(std::string_view kind, Number n) const {
    if (n != 0) strays.push_back(std::string(kind) + " " + number_text(n));
    return number_text(n);
  }
  static std::string entry(std::string_view key, const std::string& value) {
    return std::string(key) + " = " + value;
  }

  // A mark as `flag = true` for the marked one, nothing for the default,
  // and as itself for any other.
  void mark(std::string_view flag, std::string_view mark_key, std::string_view marked,
            std::string_view unmarked, std::string_view value) {
    if (value == marked) {
      line(flag, "true");
    } else if (value != unmarked) {
      line(mark_key, string_of(value));
    }
  }

  // For names and phrases, which are written as they stand; shown() is for texts that go through
  // the screen layout. Both leave out an empty text.
  void text(std::string_view key, std::string_view value) {
    if (!value.empty()) line(key, string_of(value));
  }
  void shown(std::string_view key, std::string_view value) {
    if (!value.empty()) line(key, shown_text_value(value));
  }

  // names() must be asked first, as it guards the index into the ids. A number out of range and
  // the number of a room left out both end up as plain numbers with a note. The item and action
  // versions work the same way.
  std::string room_ref(Number n) const {
    return World::Rooms::names(n) && !ids.rooms[n].empty() ? string_of(ids.rooms[n])
                                                           : stray("room", n);
  }
  std::string item_ref(Number n) const {
    return World::Items::names(n) && !ids.items[n].empty() ? string_of(ids.items[n])
                                                           : stray("item", n);
  }
  std::string action_ref(Number n) const {
    return World::Actions::names(n) && !ids.actions[n].empty() ? string_of(ids.actions[n])
                                                               : stray("action", n);
  }
  // The two special values are tested before room_ref(), which would write them as numbers.
  std::string location(Number n) const {
    if (n == CARRIED) return string_of(source::CARRIED_WORD);
    if (n == 0) return string_of(source::NOWHERE_WORD);
    return room_ref(n);
  }
  // A state other than 0 or 1 stays a number, so that it is not lost by being forced into true or
  // false.
  static std::string done_value(Number n) {
    return n == 1 ? "true" : n == 0 ? "false" : number_text(n);
  }

  // The pairs from place `from` as { id = value, ... }, when the column
  // can be written so: the pairs in use come first, each names a listed
  // record (once), and the rest of the column is 0.
  template <typename Value>
  bool pairs(const PairColumn& column, int from, int count, bool items, Value value,
             std::string& written) const {
    // A key may stand only once in a TOML inline table, so a record named twice makes the column
    // unfit for this form.
    std::set<Number> named;
    written = "{ ";
    bool ended = false;
    for (int first = from; first < from + 2 * count; first += 2) {
      const Number record = column[first];
      if (record == 0) {
        // A value without a record has no key to stand under, so the column cannot be written this
        // way.
        if (column[first + 1] != 0) return false;
        ended = true;
        continue;
      }
      const std::string& id =
          items ? (World::Items::names(record) ? ids.items[record] : std::string())
                : (World::Actions::names(record) ? ids.actions[record] : std::string());
      // A pair after an empty one is refused too: written as a table it would lose the gap, and
      // its place in the column with it.
      if (ended || id.empty() || !named.insert(record).second) return false;
      if (written.size() > 2) written += ", ";
      // The id stands as a bare key, without quotes, which works because make_id() uses just a-z,
      // 0-9 and underscores. A stray noted by value() stays pending if a later pair fails, and
      // then goes on the raw line.
      written += id + " = " + value(column[first + 1]);
    }
    // With from 1 and count 3 this checks places 7 and 8; with four pairs from 1, or three from 3,
    // nothing is left to check.
    for (int rest = from + 2 * count; rest <= 8; ++rest) {
      if (column[rest] != 0) return false;
    }
    written = written.size() > 2 ? written + " }" : "{}";
    return true;
  }

  // The fallback that keeps places 1 to 8 as numbers, zeros included, as in [3, 1, 0, 0, 0, 0, 0,
  // 0].
  void raw(std::string_view key, const PairColumn& column) {
    if (is_zero(column)) return;
    std::string numbers = "[";
    for (int j = 1; j <= 8; ++j) numbers += (j > 1 ? ", " : "") + number_text(column[j]);
    line(key, numbers + "]");
  }

  // Tries the readable table first and falls back to the raw numbers under the other key, so a
  // given column appears under one key at most.
  void column(std::string_view friendly, std::string_view raw_key, const PairColumn& numbers,
              int count, bool items) {
    if (is_zero(numbers)) return;
    std::string written;
    const bool ok =
        items ? pairs(
                    numbers, 1, count, true, [&](Number n) { return location(n); }, written)
              : pairs(numbers, 1, count, false, done_value, written);
    if (ok && written != "{}") {
      line(friendly, written);
    } else {
      raw(raw_key, numbers);
    }
  }

  // Place 1 names an action, place 2 the state it is compared with, and places 3 to 8 hold three
  // item pairs. [4, 1, 2, 0, 0, 0, 0, 0] gives action 4 with done true, and item 2 going nowhere.
  // If action 4 is not listed or the pairs do not fit, the column is written raw.
  void trigger(const PairColumn& numbers) {
    if (is_zero(numbers)) return;
    std::string places;
    const Number when = numbers[1];
    const bool named = World::Actions::names(when) && !ids.actions[when].empty();
    if (named && pairs(
                     numbers, 3, 3, true, [&](Number n) { return location(n); }, places)) {
      std::string value = "{ " + std::string(source::WHEN) + " = " + string_of(ids.actions[when]) +
                          ", " + std::string(source::DONE) + " = " + done_value(numbers[2]);
      if (places != "{}") value += ", " + std::string(source::PLACES) + " = " + places;
      line(source::TRIGGER, value + " }");
    } else {
      raw(source::STATE_EFFECT, numbers);
    }
  }

  void exits(const Room& room) {
    std::string written;
    for (int d = 1; d <= DIRECTION_COUNT; ++d) {
      const Number to = room.exit[d];
      const Number gate = room.exit_action[d];
      const Number state = room.exit_state[d];
      // An exit is skipped only when all three numbers are 0; a gate or state without a
      // destination is still written.
      if (to == 0 && gate == 0 && state == 0) continue;
      // The room's arrays count directions from 1, the DIRECTIONS table from 0.
      written += (written.empty() ? "" : ", ") + std::string(DIRECTIONS[d - 1].word) + " = ";
      const bool named_gate = World::Actions::names(gate) && !ids.actions[gate].empty();
      if (gate == 0 && state == 0) {
        written += room_ref(to);
      } else if (named_gate && (state == 0 || state == 1)) {
        // State 1 makes the gate an OPEN_WHEN, state 0 a CLOSED_WHEN: destination 5 with gate 3
        // and state 1 is written as to room 5, open when action 3.
        written += "{ " + entry(source::TO, room_ref(to)) + ", " +
                   entry(state == 1 ? source::OPEN_WHEN : source::CLOSED_WHEN,
                         string_of(ids.actions[gate])) +
                   " }";
      } else {
        // Covers what the short form cannot say: a gate that is not listed, a state other than 0
        // or 1, or a state without a gate.
        written += "{ " + entry(source::TO, room_ref(to)) + ", " +
                   entry(source::GATE, action_ref(gate)) + ", " +
                   entry(source::GATE_STATE, number_text(state)) + " }";
      }
    }
    if (!written.empty()) line(source::EXITS, "{ " + written + " }");
  }

  // A record's heading, and its slot when the order alone would not give
  // it its number.
  void heading(std::string_view table, std::string_view kind, int number, int& listed,
               const std::string& id) {
    out += "\n[[" + std::string(table) + "]]  # " + std::string(kind) + " " +
           std::to_string(number) + "\n";
    line(source::ID, string_of(id));
    // `listed` counts the records written so far in this table. With rooms 1, 2 and 4, room 4 is
    // the third and needs its slot; after such a gap each later record needs one as well.
    if (number != ++listed) line(source::SLOT, std::to_string(number));
  }

  void game() {
    out += "[" + std::string(source::GAME) + "]\n";
    line(source::STATUS_COLOUR, number_text(world.status_colour));
    for (int m = 1; m <= MESSAGE_COUNT; ++m) {
      // Messages count from 1, their keys from 0.
      shown(source::MESSAGE_KEYS[static_cast<std::size_t>(m - 1)], world.messages[m].view());
    }
  }

  void rooms() {
    out += "\n# ---------------------------------------------------------------- rooms\n";
    int listed = 0;
    for (int r = 1; r <= ROOM_COUNT; ++r) {
      // An empty id means that make_ids() found the record empty; items() and actions() skip
      // theirs by the same test.
      if (ids.rooms[r].empty()) continue;
      const Room& room = world.rooms[r];
      heading(source::ROOMS, "room", r, listed, ids.rooms[r]);
      text(source::NAME, room.name.view());
      shown(source::DESCRIPTION, room.description.view());
      exits(room);
    }
  }

  void items() {
    out += "\n# ---------------------------------------------------------------- items\n";
    int listed = 0;
    for (int i = 1; i <= ITEM_COUNT; ++i) {
      if (ids.items[i].empty()) continue;
      const Item& item = world.items[i];
      heading(source::ITEMS, "item", i, listed, ids.items[i]);
      std::string_view article = item.article.view();
      // Drops a single trailing blank, so "the " is written as "the".
      if (!article.empty() && article.back() == ' ') article.remove_suffix(1);
      text(source::ARTICLE, article);
      text(source::NOUN, item.noun.view());
      if (item.carried) {
        line(source::AT, location(CARRIED));
      } else if (item.location != 0) {
        line(source::AT, location(item.location));
      }
      mark(source::PORTABLE, source::PORTABLE_MARK_KEY, source::PORTABLE_MARK, source::FIXED_MARK,
           item.portable_mark.view());
      shown(source::EXAMINE, item.examine_text.view());
      shown(source::EXAMINE_DONE, item.examine_text_done.view());
      if (item.examine_action != 0) line(source::EXAMINE_AFTER, action_ref(item.examine_action));
    }
  }

  void actions() {
    out += "\n# -------------------------------------------------------------- actions\n";
    int listed = 0;
    for (int a = 1; a <= ACTION_COUNT; ++a) {
      if (ids.actions[a].empty()) continue;
      const Action& action = world.actions[a];
      heading(source::ACTIONS, "action", a, listed, ids.actions[a]);
      text(source::COMMAND, action.command.view());
      text(source::ALT_COMMAND, action.alt_command.view());
      text(source::UNDO_COMMAND, action.undo_command.view());
      // ANY_ROOM is a special value rather than a room to look up, so it is tested before
      // room_ref(). Room 0 gets no line.
      if (action.room == ANY_ROOM) {
        line(source::ROOM, string_of(source::ANY_ROOM_WORD));
      } else if (action.room != 0) {
        line(source::ROOM, room_ref(action.room));
      }
      shown(source::RESPONSE, action.response.view());
      shown(source::ROOM_TEXT, action.room_text.view());
      shown(source::ROOM_TEXT_DONE, action.room_text_done.view());
      if (action.points != 0) line(source::POINTS, number_text(action.points));
      mark(source::ONCE, source::ONCE_MARK_KEY, source::ONCE_MARK, source::REPEATABLE_MARK,
           action.once_mark.view());
      column(source::PLACES, source::PLACE_EFFECT, action.place_effect, 4, true);
      column(source::NEEDS_ITEMS, source::PLACE_NEED, action.place_need, 4, true);
      // Only three pairs are read here, so a nonzero number in places 7 or 8 sends the whole
      // column to the raw form.
      column(source::NEEDS_DONE, source::STATE_NEED, action.state_need, 3, false);
      trigger(action.state_effect);
      if (action.destination != 0) line(source::DESTINATION, room_ref(action.destination));
    }
  }
};

}  // namespace

std::string decompile_game(const World& world, std::string_view file_name) {
  // The ids of all tables must be ready before the first line is written, because exits and items
  // name actions that come later in the source. The initialisers follow the order of the fields in
  // Writer.
  Writer writer{world, make_ids(world), {}, {}};
  writer.out = "# The source of " + shown_name(file_name) +
               ", written by tamblewick decompile.\n"
               "# `tamblewick compile` turns it back into a game file; docs/source-format.md\n"
               "# tells every key. Records are numbered in the order they stand here, or by\n"
               "# their slot; numbers stand where a record is named that the game lacks.\n\n";
  writer.game();
  writer.rooms();
  writer.items();
  writer.actions();
  return writer.out;
}

}  // namespace tamblewick
