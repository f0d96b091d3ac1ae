// The source compiler: each key to its field, and each mistake to one message at its place.
#include "source/source_compile.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "source/starter_game.hpp"
#include "support/session.hpp"
#include "world/file_layout.hpp"

namespace tamblewick {
namespace {

// A small game that uses a little of everything; the cases below change it.
const std::string BASE = R"(
[game]
status_colour = 3
intro = "Hello."
ending = "Bye."
cannot_take = "No."
cannot_examine = "Nothing."
not_understood = "Eh?"

[[rooms]]
id = "hall"
name = "Hall"
description = "A hall."
exits = { north = "attic", up = { to = "attic", open_when = "open_hatch" }, down = { to = "attic", closed_when = "open_hatch" } }

[[rooms]]
id = "attic"
name = "Attic"
description = "An attic."

[[items]]
id = "lamp"
article = "a"
noun = "lamp"
at = "carried"
portable = true
examine = "A lamp."
examine_done = "A lit lamp."
examine_after = "win"

[[items]]
id = "rope"
article = "the"
noun = "rope"
at = "attic"

[[actions]]
id = "open_hatch"
command = "open hatch"
undo_command = "close hatch"
room = "hall"
response = "It opens."
points = -3
once = true
places = { rope = "hall" }
needs_items = { lamp = "carried" }

[[actions]]
id = "win"
slot = 40
command = "pull rope"
room = "any"
response = "Done."
points = 99
once = true
needs_done = { open_hatch = true }
trigger = { when = "open_hatch", done = true, places = { lamp = "nowhere" } }
destination = "attic"
)";

// Changes only the first place where the old text occurs, so a caller must quote enough to hit the
// right one. A text that is not found fails the test but returns the source as it was, because a
// fatal check cannot be used in a function that returns a value.
std::string replaced(std::string text, std::string_view old, std::string_view by) {
  const std::size_t at = text.find(old);
  EXPECT_NE(at, std::string::npos) << old;
  if (at != std::string::npos) text.replace(at, old.size(), by);
  return text;
}

// For sources that should compile without a word: any message at all, error or not, is reported as
// a failure. The failure does not stop the test, so callers check the size before they index the
// lines.
std::vector<std::string> lines_of(const std::string& source) {
  const CompiledSource compiled = compile_source(source);
  for (const SourceMessage& m : compiled.messages) ADD_FAILURE() << m.place.line << ": " << m.what;
  return compiled.lines;
}

// Takes a line number counted from 1, as the file layout does: first 3 and count 2 give lines[2]
// and lines[3]. The range must lie inside the lines, since nothing is checked here.
std::vector<std::string> record(const std::vector<std::string>& lines, int first, int count) {
  return {lines.begin() + first - 1, lines.begin() + first - 1 + count};
}

using Lines = std::vector<std::string>;

// Follows each kind of record from its keys to its lines, including records the source leaves out.
TEST(CompileSource, WritesEveryRecordInItsLines) {
  const Lines lines = lines_of(BASE);
  // The file has a fixed number of lines. A wrong count stops the test here, before record() reads
  // past the end.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(GAME_FILE_LINES));
  // The colour is written after the five texts, although the source gives it first.
  EXPECT_EQ(record(lines, message_field(1), 6),
            (Lines{"Hello.", "Bye.", "No.", "Nothing.", "Eh?", "3"}));
  // north, south, east, west, up, down, in, out: rooms, gates, states
  EXPECT_EQ(record(lines, room_field(1, 1), ROOM_LINES),
            (Lines{"Hall", "A hall.", "2", "0", "0", "0", "2", "2", "0", "0", "0", "0", "0",
                   "0",    "1",       "1", "0", "0", "0", "0", "0", "0", "1", "0", "0", "0"}));
  // A room absent from the source is still written in full: an empty name and description, then
  // three groups of eight zeros.
  Lines empty_room(2, "");
  empty_room.insert(empty_room.end(), 24, "0");
  EXPECT_EQ(record(lines, room_field(3, 1), ROOM_LINES), empty_room);
  // Carried is written as place 21, the text for after the action comes before the first one, and
  // examine_after becomes the slot of "win", 40.
  EXPECT_EQ(record(lines, item_field(1, 1), ITEM_LINES),
            (Lines{"a", "lamp", "21", "A lit lamp.", "A lamp.", "D", "40"}));
  // Without the portable key the mark is F, where the lamp has D. The texts left out are empty
  // lines and the action is 0.
  EXPECT_EQ(record(lines, item_field(2, 1), ITEM_LINES),
            (Lines{"the", "rope", "2", "", "", "F", "0"}));
  // groups of place_effect, state_need, place_need, state_effect
  const Lines hatch = record(lines, action_field(1, 1), ACTION_LINES);
  // The groups interleave four lists, so one pair is spread over two groups. The rope's move to
  // the hall is the 2 that opens the first group and the 1 that opens the second, and the need for
  // the lamp to be carried is 1 and 21, each two lines further on.
  EXPECT_EQ(Lines(hatch.begin(), hatch.begin() + 17),
            (Lines{"open hatch", "", "close hatch", "1", "It opens.", "", "", "-3", "N", "2", "0",
                   "1", "0", "1", "0", "21", "0"}));
  const Lines win = record(lines, action_field(40, 1), ACTION_LINES);
  // Room "any" shares the number 21 with "carried"; which one is meant depends on the field.
  EXPECT_EQ(Lines(win.begin(), win.begin() + 4), (Lines{"pull rope", "", "", "21"}));
  // The second value of groups one and two is the need: action 1 in state 1. The fourth value of
  // all four groups is the trigger: action 1, state 1, item 1, place 0 for nowhere.
  EXPECT_EQ(
      Lines(win.begin() + 9, win.begin() + 25),
      (Lines{"0", "1", "0", "1", "0", "1", "0", "1", "0", "0", "0", "1", "0", "0", "0", "0"}));
  EXPECT_EQ(win[41], "2");
  // A slot that no action takes has an empty command.
  EXPECT_EQ(lines[action_field(2, 1) - 1], "");
}

// Besides names, the source takes raw numbers, marks and exact texts. These must reach the file
// unchanged even when they refer to nothing in the game.
TEST(CompileSource, WritesNumbersThatNameNothingAndExactTexts) {
  std::string source =
      replaced(BASE, "exits = { north = \"attic\",",
               "exits = { east = { to = 0, gate = 45, gate_state = 7 }, north = 33,");
  source = replaced(source, "portable = true", "portable_mark = \"d\"");
  // The text includes the start of the next line because both actions have "once = true" and the
  // change is meant for open_hatch.
  source = replaced(source, "once = true\nplaces", "once_mark = \"nope\"\nplaces");
  // The arrays are given as flat lists in slot order, and the compiler spreads them over the
  // interleaved groups of the record.
  source = replaced(source, "places = { rope = \"hall\" }",
                    "place_effect = [0, 5, 25, 21]\nstate_need = [0, 0, 0, 0, 0, 0, 4, -9]");
  source = replaced(source, "description = \"A hall.\"",
                    "description = { exact = \"A  hall. \\u0001\\t\" }");
  const Lines lines = lines_of(source);
  ASSERT_FALSE(lines.empty());
  const Lines hall = record(lines, room_field(1, 1), ROOM_LINES);
  // An exact text skips the laying out: the double blank, the control character and the tab at the
  // end all survive.
  EXPECT_EQ(hall[1], "A  hall. \x01\t");
  EXPECT_EQ(hall[room_line::exit(1) - 1], "33");
  // The exit leads to room 0, that is nowhere, and still keeps its gate 45 and state 7 below.
  EXPECT_EQ(hall[room_line::exit(3) - 1], "0");
  EXPECT_EQ(hall[room_line::exit_action(3) - 1], "45");
  EXPECT_EQ(hall[room_line::exit_state(3) - 1], "7");
  EXPECT_EQ(lines[item_field(1, item_line::PORTABLE_MARK) - 1], "d");
  const Lines hatch = record(lines, action_field(1, 1), ACTION_LINES);
  EXPECT_EQ(hatch[action_line::ONCE_MARK - 1], "nope");
  EXPECT_EQ(hatch[action_line::place_effect(2) - 1], "5");
  EXPECT_EQ(hatch[action_line::place_effect(3) - 1], "25");
  EXPECT_EQ(hatch[action_line::place_effect(4) - 1], "21");
  // Entries seven and eight of the flat list land in the last two groups, and a negative number is
  // kept.
  EXPECT_EQ(hatch[action_line::state_need(7) - 1], "4");
  EXPECT_EQ(hatch[action_line::state_need(8) - 1], "-9");
}

// Texts are shown in rows of 80 columns. lay_out pads the blank between two words so that a word
// which would cross a row's end starts on the next row instead.
TEST(LayOut, BreaksBetweenWordsAtTheRowEnds) {
  // A text that fits in one row comes back as it is.
  const std::string short_text =
      "word word word word word word word word word word word word "
      "word word word end";  // 78 characters
  EXPECT_EQ(lay_out(short_text), short_text);
  std::string text;
  // The words run from 2 to 8 letters in turn, so that the row ends fall at different points
  // within them.
  for (int n = 0; n < 60; ++n)
    text += (n ? " w" : "w") + std::string(static_cast<std::size_t>(n % 7 + 1), '1');
  const std::string laid = lay_out(text);
  std::string words;
  for (std::size_t at = 0; at < laid.size(); at += 80) {
    const std::string row = laid.substr(at, 80);
    EXPECT_NE(row.front(), ' ');
    EXPECT_LE(row.find_last_not_of(' '), 78u) << row;  // at most 79 characters shown
    if (at + 80 < laid.size()) {
      // No word may run over the boundary: either the row ends in a blank or the next one starts
      // with one.
      EXPECT_TRUE(row.back() == ' ' || laid[at + 80] == ' ');
    }
    // Strips the padding from each row and joins the rows with one blank. The result must equal
    // the original text, which shows that no word was lost, cut or moved.
    if (!words.empty()) words += ' ';
    words += row.substr(0, row.find_last_not_of(' ') + 1);
  }
  EXPECT_EQ(words, text);

  // Blanks in front of a text's first word and in front of the word a row
  // starts with are the author's: only the one blank between two words is
  // widened.
  const std::string indented = "   " + text;
  EXPECT_EQ(lay_out(indented).substr(0, 5), "   w1");
  // The letters fill columns 1 to 79 and the first blank column 80, so the second blank opens the
  // next row. It stays there in front of the "b".
  const std::string two_blanks = std::string(79, 'a') + "  b";
  EXPECT_EQ(lay_out(two_blanks), two_blanks);

  const std::string long_text = "The " + [] {
    std::string very;
    for (int i = 0; i < 20; ++i) very += "very ";
    return very;
  }() + "end.";
  const Lines lines =
      lines_of(replaced(BASE, "description = \"A hall.\"", "description = \"" + long_text + "\""));
  EXPECT_EQ(lines[room_field(1, room_line::DESCRIPTION) - 1], lay_out(long_text));
  // "The" and fifteen times "very" end in column 78. A sixteenth would start in column 80 and be
  // cut, so the blank before it is widened and it starts the second row, at index 80.
  EXPECT_EQ(lines[room_field(1, room_line::DESCRIPTION) - 1].substr(80, 5), "very ");
}

struct Refusal {
  std::string old_text;
  std::string new_text;
  std::string complaint;  // part of the message
  long line;              // where it points; 0 when not checked
  long column;
};

TEST(CompileSource, RefusesWhatAGameFileCannotHoldAndSaysWhere) {
  // The limits are tried just past their edge. A points field holds two characters, so 99 and -3
  // in BASE pass while 100 and -10 do not; names hold 40 characters and nouns 20.
  const Refusal cases[] = {
      {"description = \"A hall.\"", "description = \"A\\rhall.\"", "carriage return", 13, 15},
      {"intro = \"Hello.\"", "intro = \"Hello.\\u001a\"", "character 26", 4, 9},
      {"response = \"Done.\"", "response = \"Snowman \\u2603\"", "code page 437", 0, 0},
      {"points = 99", "points = 100", "points = 100 does not fit a two-character field", 54, 10},
      {"points = -3", "points = -10", "two-character field", 0, 0},
      {"status_colour = 3", "status_colour = 70000", "not a 16-bit number", 3, 17},
      {"name = \"Hall\"", "name = \"" + std::string(41, 'H') + "\"",
       "has 41 characters; the field holds 40", 0, 0},
      {"noun = \"lamp\"", "noun = \"" + std::string(21, 'l') + "\"", "the field holds 20", 0, 0},
      {"response = \"Done.\"",
       "response = \"" +
           [] {
             // 130 times two characters gives 260, already over the 255 that the field holds.
             std::string t;
             for (int i = 0; i < 130; ++i) t += "d ";
             return t;
           }() +
           "\"",
       "once laid out; the field holds 255", 0, 0},
      {"at = \"attic\"", "at = \"cellar\"", "\"cellar\" is no room", 35, 6},
      {"examine_after = \"win\"", "examine_after = \"lose\"", "\"lose\" is no action", 0, 0},
      {"places = { rope = \"hall\" }", "places = { rop = \"hall\" }", "\"rop\" is no item", 45, 12},
      {"exits = { north = \"attic\",", "exits = { northeast = \"attic\",", "is no direction", 0, 0},
      {"open_when = \"open_hatch\"", "open_when = \"open_hatch\", closed_when = \"win\"",
       "give one of open_when, closed_when and gate", 0, 0},
      {"id = \"rope\"", "id = \"lamp\"", "item id \"lamp\" is used twice", 0, 0},
      {"id = \"attic\"", "id = \"carried\"", "cannot be a room's id", 0, 0},
      {"slot = 40", "slot = 41", "slot must be a whole number from 1 to 40", 0, 0},
      {"needs_items = { lamp = \"carried\" }",
       "needs_items = { lamp = \"carried\", rope = \"hall\", a = \"hall\", b = \"hall\", c = \"x\" "
       "}",
       "at most 4 fit", 0, 0},
      {"needs_done = { open_hatch = true }", "needs_done = { open_hatch = \"yes\" }",
       "needs_done's open_hatch must be true or false (or a number), not a text", 0, 0},
      {"portable = true", "portable = \"yes\"", "true or false", 0, 0},
      {"places = { rope = \"hall\" }", "places = { rope = \"hall\" }\nplace_effect = [1, 2]",
       "give places or place_effect, not both", 0, 0},
      {"noun = \"rope\"", "nuon = \"rope\"", "unknown key \"nuon\" in an item", 34, 1},
      {"[game]", "[game", "", 2, 6},
  };
  for (const Refusal& c : cases) {
    const CompiledSource compiled = compile_source(replaced(BASE, c.old_text, c.new_text));
    EXPECT_TRUE(compiled.failed()) << c.new_text;
    // The complaint is looked for among all the messages, because one change can cause several: a
    // renamed room, for example, leaves the exits that led to it without a target.
    const auto found = std::find_if(
        compiled.messages.begin(), compiled.messages.end(),
        [&](const SourceMessage& m) { return m.what.find(c.complaint) != std::string::npos; });
    // Fatal, since the iterator is dereferenced next.
    ASSERT_NE(found, compiled.messages.end())
        << c.new_text << ": " << (compiled.messages.empty() ? "" : compiled.messages[0].what);
    const SourceMessage& first = *found;
    EXPECT_EQ(first.severity, Severity::error);
    if (c.line != 0) {
      EXPECT_EQ(first.place.line, c.line) << c.new_text << ": " << first.what;
      EXPECT_EQ(first.place.column, c.column) << c.new_text << ": " << first.what;
    }
  }
}

std::string repeated(std::string_view part, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += part;
  return text;
}

// Stricter than Refusal: the source is complete, the message is compared as a whole, and it must
// be the only one.
struct Mistake {
  const char* name;
  std::string source;
  std::string message;  // the whole message
  long line;
  long column;
};

// Each mistake is said once, in the source format's words, at its place.
TEST(CompileSource, SaysEachMistakeOnceInPlainWords) {
  // Deep enough to exhaust the stack of a parser that recurses once for each part.
  const std::string deep = repeated("a.", 200000);
  // Each part "a." takes two columns, so the 257th, the first one too many, starts in column 2 *
  // 256 + 1 = 513, or 514 after the opening bracket. The third case has exactly 256 parts and
  // passes the depth check, so its complaint is only that the key is unknown.
  const Mistake cases[] = {
      {"a table header nested 200,000 deep", "[" + deep + "a]\n",
       "the key nests deeper than 256 dotted parts, deeper than any game needs", 1, 514},
      {"a dotted key nested 200,000 deep", "[game]\n" + deep + "a = 1\n",
       "the key nests deeper than 256 dotted parts, deeper than any game needs", 2, 513},
      {"a key of 256 parts is only unknown", "[game]\n" + repeated("k.", 255) + "k = 1\n",
       "unknown key \"k\" in [game]", 2, 1},
      {"slot given as true", replaced(BASE, "slot = 40", "slot = true"),
       "slot must be a whole number from 1 to 40, not true", 50, 8},
      {"a text without its closing quote", replaced(BASE, "intro = \"Hello.\"", "intro = \"Hello."),
       "the text has no closing \" on its line (a text of several lines goes between \"\"\")", 4,
       16},
      {"a key without =", replaced(BASE, "status_colour = 3", "status_colour 3"),
       "expected \"=\" and a value after the key", 3, 15},
      {"a bare word as a value", replaced(BASE, "intro = \"Hello.\"", "intro = Hello"),
       "\"Hello\" is no value: a text goes between double quotes (\"Hello\"); true, false and "
       "numbers stand without them",
       4, 9},
      {"a key given twice", replaced(BASE, "ending = \"Bye.\"", "intro = \"Bye.\""),
       "\"intro\" is given twice; each key is given once in its table", 5, 9},
      {"a misspelt key",
       replaced(BASE, "description = \"An attic.\"", "descripton = \"An attic.\""),
       "unknown key \"descripton\" in a room; did you mean \"description\"?", 19, 1},
      {"a misspelt room", replaced(BASE, "at = \"attic\"", "at = \"atic\""),
       "\"atic\" is no room (or \"carried\", \"nowhere\"); did you mean \"attic\"?", 35, 6},
      {"a misspelt place word", replaced(BASE, "at = \"carried\"", "at = \"carried \""),
       "\"carried \" is no room (or \"carried\", \"nowhere\"); did you mean \"carried\"?", 25, 6},
      {"a misspelt direction", replaced(BASE, "exits = { north", "exits = { nrth"),
       "\"nrth\" is no direction; did you mean \"north\"?", 14, 11},
      {"a word near nothing", replaced(BASE, "examine_after = \"win\"", "examine_after = \"zzz\""),
       "\"zzz\" is no action", 29, 17},
      {"a misspelt table", replaced(BASE, "[[items]]\nid = \"rope\"", "[[item]]\nid = \"rope\""),
       "unknown key \"item\" in the source; did you mean \"items\"?", 31, 3},
      {"a misspelt table alone", replaced(BASE, "[game]", "[gmae]"),
       "unknown key \"gmae\" in the source; did you mean \"game\"?", 2, 2},
  };
  for (const Mistake& c : cases) {
    const CompiledSource compiled = compile_source(c.source);
    // A second message would mean that one mistake had set off another. The check is fatal because
    // messages[0] is read below.
    ASSERT_EQ(compiled.messages.size(), 1u)
        << c.name << ": " << compiled.messages.size()
        << (compiled.messages.empty() ? std::string()
                                      : ", the first: " + compiled.messages[0].what);
    const SourceMessage& message = compiled.messages[0];
    EXPECT_TRUE(compiled.failed()) << c.name;
    EXPECT_EQ(message.severity, Severity::error) << c.name;
    EXPECT_EQ(message.what, c.message) << c.name;
    EXPECT_EQ(message.place.line, c.line) << c.name << ": " << message.what;
    EXPECT_EQ(message.place.column, c.column) << c.name << ": " << message.what;
  }
}

// The depth check must count dots only in keys. 300 dotted parts in a text, a comment or a text of
// several lines are no nesting, so the two overlong texts are the only complaints.
TEST(CompileSource, KeyPartsInsideTextsAndCommentsAreNotCounted) {
  const std::string dots = repeated("a.", 300);
  std::string source = replaced(BASE, "intro = \"Hello.\"", "intro = \"" + dots + "\" # " + dots);
  // TOML drops the line break right after the opening quotes but keeps the one before the closing
  // quotes. That is why ending has 601 characters and intro 600.
  source = replaced(source, "ending = \"Bye.\"", "ending = '''\n" + dots + "\n'''");
  const CompiledSource compiled = compile_source(source);
  ASSERT_EQ(compiled.messages.size(), 2u);
  EXPECT_EQ(compiled.messages[0].what,
            "intro has 600 characters once laid out; the field holds 255");
  EXPECT_EQ(compiled.messages[1].what,
            "ending has 601 characters once laid out; the field holds 255");
}

// Both records of one slot are named, each at the other's slot.
TEST(CompileSource, TwoRecordsInOneSlotNameEachOther) {
  const std::string source =
      replaced(BASE, "id = \"open_hatch\"", "id = \"open_hatch\"\nslot = 40");
  const CompiledSource compiled = compile_source(source);
  std::vector<std::string> said;
  for (const SourceMessage& m : compiled.messages)
    said.push_back(std::to_string(m.place.line) + ": " + m.what);
  // Each message stands at its own record's slot key and names the header line of the other. The
  // order is compared too, and it follows the source.
  EXPECT_EQ(said, (std::vector<std::string>{
                      "39: slot 40 is also given to action \"win\" at line 49",
                      "51: slot 40 is also given to action \"open_hatch\" at line 37",
                  }));
}

TEST(CompileSource, RefusesAFileThatIsNotUtf8WithItsPlace) {
  // The byte 0xE9 is é in Latin-1, but in UTF-8 it opens a sequence that the closing quote breaks
  // off.
  const CompiledSource compiled = compile_source("[game]\nintro = \"caf\xe9\"\n");
  ASSERT_EQ(compiled.messages.size(), 1u);
  EXPECT_NE(compiled.messages[0].what.find("utf-8"), std::string::npos)
      << compiled.messages[0].what;
  EXPECT_EQ(compiled.messages[0].place.line, 2);
}

TEST(CompileSource, MapsCodePage437AndControlCharacters) {
  // The accented letter, the shade block and the face are in the source as UTF-8. The last three
  // characters are escapes that the compiler itself has to read, hence the doubled backslashes.
  const Lines lines = lines_of(
      replaced(BASE, "intro = \"Hello.\"", "intro = \"caf\u00e9 \u2592\u263a \\u0000\\u007f\\n\""));
  // Each character becomes one byte: é is 0x82, the shade block 0xB1 and the face 0x01. The zero
  // byte is added as a single character because a string literal would end there.
  EXPECT_EQ(lines[message_field(1) - 1], std::string("caf\x82 \xb1\x01 ") + '\0' + "\x7f\n");
}

// The starter of `tamblewick new` and the studio's New game: whatever the
// name, even one holding the recipe's placeholder, it is named in the
// recipe and the game compiles without a message.
TEST(StarterGame, CompilesCleanlyAndNamesItsFilesForAnyName) {
  // If the placeholder were replaced again inside text already filled in, the last two names would
  // come out garbled or the loop would not end.
  for (const std::string name : {"castle", "GAME", "my-GAME-GAME"}) {
    const std::string text = starter_game_source(name);
    // The blank after ".toml" makes sure that the file name ends there.
    EXPECT_NE(text.find("tamblewick compile " + name + ".toml "), std::string::npos) << name;
    const CompiledSource compiled = compile_source(text);
    EXPECT_FALSE(compiled.failed()) << name;
    // Stricter than the line above: a message that does not fail the compilation is not wanted in
    // a new author's first game either.
    EXPECT_TRUE(compiled.messages.empty()) << name;
  }
}

}  // namespace
}  // namespace tamblewick
