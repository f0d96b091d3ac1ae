// Game file to source and back: for every file the loader accepts,
// compile(decompile(F)) loads to the same game as F, and compiling the
// source of a compiled file gives the same bytes again.
#include <gtest/gtest.h>

#include <random>

#include "checks/checker.hpp"
#include "gamefile/files.hpp"
#include "gamefile/loader.hpp"
#include "gamefile/writer.hpp"
#include "source/source_compile.hpp"
#include "source/source_decompile.hpp"
#include "support/session.hpp"
#include "world/file_layout.hpp"

namespace tamblewick {
namespace {

std::unique_ptr<World> load_text(const testing::TempDir& dir, std::string_view file_text) {
  auto world = std::make_unique<World>();
  load_game(dir.write("ROUND.QAV", file_text).string(), *world);
  return world;
}

// Every field of every record: the writer's lines hold each field (the
// loader's article blank and carried flag both show in them), checked
// field by field so a difference names its place.
void expect_same_game(const World& expected, const World& got, const std::string& context) {
  const std::vector<std::string> a = game_file_lines(expected);
  const std::vector<std::string> b = game_file_lines(got);
  for (int field = 1; field <= GAME_FILE_LINES; ++field) {
    ASSERT_EQ(a[field - 1], b[field - 1]) << field_label(expected, field) << "\n" << context;
  }
  for (int i = 1; i <= ITEM_COUNT; ++i) {
    ASSERT_EQ(expected.items[i].article, got.items[i].article) << "item " << i << "\n" << context;
    ASSERT_EQ(expected.items[i].carried, got.items[i].carried) << "item " << i << "\n" << context;
  }
}

// Compiles a source that must compile, as file text.
std::string compiled_text(const std::string& source) {
  const CompiledSource compiled = compile_source(source);
  std::string messages;
  for (const SourceMessage& m : compiled.messages)
    messages += std::to_string(m.place.line) + ": " + m.what + "\n";
  EXPECT_FALSE(compiled.failed()) << messages << source;
  return game_file_text(compiled.lines);
}

// Random game files of the kinds the loader accepts: texts of any bytes
// but CR and 26 (lone line feeds and control characters included), longer
// than their fields or not; short numbers written in every way; integer
// lines with blank lines before and words after; empty and odd records.
struct GameFileMaker {
  std::mt19937 random;
  explicit GameFileMaker(unsigned seed) : random(seed) {}

  int below(int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }

  std::string text(std::size_t capacity) {
    if (below(3) == 0) return "";
    const std::size_t length = static_cast<std::size_t>(below(static_cast<int>(capacity) + 8));
    const bool plain = below(3) != 0;
    std::string t;
    for (std::size_t i = 0; i < length; ++i) {
      if (plain) {
        t += below(5) == 0 ? ' ' : static_cast<char>('a' + below(26));
        continue;
      }
      char c = static_cast<char>(below(256));
      if (c == '\r' || c == 26) c = '~';
      t += c;
    }
    return t;
  }

  std::string short_number() {
    static const char* const forms[] = {"",   "0",   "7", "21", "-1", "-9",  "99", "$F", " 3",
                                        "3 ", "12x", "x", "+5", "07", "-$A", "$",  " "};
    return forms[below(static_cast<int>(std::size(forms)))];
  }

  std::string integer_line() {
    std::string line = below(8) == 0 ? "\r\n \t\r\n" : "";
    static const char* const forms[] = {"0",      "1",     "2",     "21",  "-1",       "32767",
                                        "-32768", "99999", "$FFFF", "+12", "3 4 five", "  7"};
    return line + forms[below(static_cast<int>(std::size(forms)))];
  }

  std::string mark() {
    static const char* const forms[] = {"", "D", "d", "F", "N", "n", "Y", "Dx", "no", " N"};
    return forms[below(static_cast<int>(std::size(forms)))];
  }

  std::string file() {
    std::string out;
    const auto line = [&](const std::string& l) { out += l + "\r\n"; };
    for (int field = 1; field <= GAME_FILE_LINES; ++field) {
      const FieldName name = field_name(field);
      const bool empty_record = name.record != Record::message && name.number % 3 == 0;
      switch (field_kind(field)) {
        case FieldKind::integer:
          line(empty_record ? "0" : integer_line());
          break;
        case FieldKind::short_number:
          line(empty_record ? "0" : short_number());
          break;
        case FieldKind::text: {
          const bool is_mark = name.field == "portable mark" || name.field == "once mark";
          const std::size_t capacity = name.record == Record::room && name.line == 1     ? 40
                                       : name.record == Record::item && name.line <= 2   ? 20
                                       : name.record == Record::action && name.line <= 3 ? 50
                                                                                         : 255;
          line(empty_record ? "" : is_mark ? mark() : text(capacity));
          break;
        }
      }
    }
    return out;
  }
};

TEST(RoundTrip, EveryLoadableFileCompilesBackToTheSameGame) {
  testing::TempDir dir;
  for (unsigned seed = 1; seed <= 60; ++seed) {
    const std::string file = GameFileMaker(seed).file();
    const auto game = load_text(dir, file);
    const std::string source = decompile_game(*game, "ROUND.QAV");
    const std::string compiled = compiled_text(source);
    const auto again = load_text(dir, compiled);
    expect_same_game(*game, *again, "seed " + std::to_string(seed));
    // The source of a compiled file compiles to the same bytes.
    EXPECT_EQ(compiled_text(decompile_game(*again, "ROUND.QAV")), compiled) << "seed " << seed;
  }
}

TEST(RoundTrip, TheDemoComesBackByteForByte) {
  testing::TempDir dir;
  const std::string demo =
      compiled_text(read_whole_file(TAMBLEWICK_SOURCE_DIR "/games/demo/demo.toml", 1 << 22).bytes);
  const auto game = load_text(dir, demo);
  EXPECT_EQ(compiled_text(decompile_game(*game, "DEMO.QAV")), demo);
}

TEST(RoundTrip, TextsAlreadyBrokenAcrossRowsKeepTheirRows) {
  auto world = testing::blank_game();
  std::string by_hand(79, 'a');
  by_hand += "  b";  // padded by hand, not as compile lays texts out
  std::string any_bytes;
  for (int c = 1; c < 256; ++c) {
    if (c != '\r' && c != 26 && any_bytes.size() < 255) any_bytes += static_cast<char>(c);
  }
  world->rooms[1].description = by_hand;
  world->rooms[2].description = any_bytes;
  world->messages[1] = "   leading and trailing blanks   ";
  testing::TempDir dir;
  const auto game = load_text(dir, game_file_text(*world));
  const std::string source = decompile_game(*game, "G.QAV");
  EXPECT_NE(source.find("description = { exact = "), std::string::npos);
  expect_same_game(*game, *load_text(dir, compiled_text(source)), source);
}

// Rooms named as the words for places get ids that are not those words.
TEST(RoundTrip, RoomsNamedLikePlaceWordsAreRenamed) {
  auto world = testing::blank_game();
  world->rooms[1].name = "Carried";
  world->rooms[2].name = "nowhere";
  world->rooms[3].name = "ANY";
  world->rooms[1].exit[1] = 2;
  world->items[1].noun = "key";
  world->items[1].location = 3;
  testing::TempDir dir;
  const auto game = load_text(dir, game_file_text(*world));
  const std::string source = decompile_game(*game, "G.QAV");
  for (const char* id : {"carried_room", "nowhere_room", "any_room"}) {
    EXPECT_NE(source.find("id = \"" + std::string(id) + "\""), std::string::npos) << id;
  }
  EXPECT_NE(source.find("exits = { north = \"nowhere_room\" }"), std::string::npos) << source;
  EXPECT_NE(source.find("at = \"any_room\""), std::string::npos) << source;
  expect_same_game(*game, *load_text(dir, compiled_text(source)), source);
}

}  // namespace
}  // namespace tamblewick
