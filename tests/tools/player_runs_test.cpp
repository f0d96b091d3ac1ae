// What players typed: key files read as the runner reads them, the commands
// that fell, `misses` and `test --add` as an author runs them.
#include "testing/player_runs.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "gamefile/files.hpp"
#include "support/session.hpp"

namespace tamblewick {
namespace {

using Lines = std::vector<std::string>;
using testing::run_program;

// The byte 0x08 and the letter e after it are in separate literals, because a hex escape takes in
// every hex digit that follows and would swallow the e. Erasing the accented letter removes both
// of its UTF-8 bytes, so "caf" and "e" make "cafe".
TEST(KeyFileLines, TypeWhatTheRunnerWouldType) {
  const struct {
    const char* name;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"CR LF, a lone CR and a lone LF are each one Enter",
       "look\r\nn\rs\ni\r\n",
       {"look", "n", "s", "i"}},
      {"DEL and BS erase a character, a UTF-8 one whole",
       "getx\x7f lamp\r\ncaf\xc3\xa9\x08"
       "e\r\n",
       {"get lamp", "cafe"}},
      {"ESC erases the line (a recalled line follows it)", "wrong\x1blook\r\n", {"look"}},
      {"other control bytes type nothing", "lo\x01ok\r\n", {"look"}},
      {"a last line without its Enter is kept", "look\r\nget la", {"look", "get la"}},
      {"an empty line is a command too", "\r\nlook\r\n", {"", "look"}},
  };
  for (const auto& c : cases) EXPECT_EQ(key_file_lines(c.bytes), c.lines) << c.name;
}

// The name counts in either case and with or without its extension, and only the first line is
// dropped.
TEST(KeyFileLines, TheGameNameTypedAtTheBannerIsNoCommand) {
  for (const char* typed : {"marigold", "MARIGOLD", "marigold.qav"}) {
    Lines lines{typed, "look"};
    drop_typed_game_name(lines, "games/MARIGOLD.QAV");
    EXPECT_EQ(lines, Lines{"look"}) << typed;
  }
  // A first line that is not the game's name must stay, even when the next line repeats it.
  Lines lines{"look", "look"};
  drop_typed_game_name(lines, "games/MARIGOLD.QAV");
  EXPECT_EQ(lines.size(), 2u);
}

// A hall with a lamp and a way east to a yard; lighting the lamp and
// feeding the cat are the game's actions.
std::unique_ptr<World> hall_game() {
  // Exits 3 and 4 are east and west, as the keys "e" and "w" below use them. The three messages at
  // the end differ, so each kind of miss has an answer of its own.
  auto world = testing::blank_game();
  world->rooms[1].name = "Hall";
  world->rooms[2].name = "Yard";
  world->rooms[1].exit[3] = 2;
  world->rooms[2].exit[4] = 1;
  world->items[1].article = "a ";
  world->items[1].noun = "lamp";
  world->items[1].location = 1;
  world->items[1].portable_mark = "D";
  world->actions[1].command = "light lamp";
  world->actions[1].room = ANY_ROOM;
  world->actions[1].response = "It glows.";
  world->actions[2].command = "feed cat";
  world->actions[2].alt_command = "give fish to cat";
  world->actions[2].room = 2;
  world->actions[2].response = "Purr.";
  world->actions[40].command = "win";
  world->actions[40].room = 2;
  world->messages[MESSAGE_NOT_UNDERSTOOD] = "Eh? Say it another way.";
  world->messages[MESSAGE_NOTHING_TO_EXAMINE] = "Nothing special.";
  world->messages[MESSAGE_NOTHING_TO_TAKE] = "You cannot take that.";
  return world;
}

// Seven of these ten commands fall: "pet cat" twice in the Yard and once in the Hall, "light the
// lamp" twice, and "x rug" and "get rug" once each. The moves between them make the rooms differ,
// and "light lamp" is the one action that works.
const Lines PLAYER_KEYS{"light the lamp", "x rug", "e",       "pet cat", "pet cat",
                        "light lamp",     "w",     "pet cat", "get rug", "light the lamp"};

// Shared by the tests on keys and on a transcript, so both must give the same groups. The most
// frequent miss comes first, and the two single ones stand in the order typed. The size is
// asserted first because the entries are then indexed.
void expect_the_players_misses(const std::vector<Miss>& misses) {
  ASSERT_EQ(misses.size(), 4u) << misses_text(misses);
  EXPECT_EQ(misses[0].command, "pet cat");
  EXPECT_EQ(misses[0].count, 3);
  // Rooms are listed in the order the command fell in them, so the Yard precedes the Hall, and the
  // second fall in the Yard adds nothing.
  EXPECT_EQ(misses[0].rooms, (Lines{"Yard", "Hall"}));
  EXPECT_EQ(misses[0].kind, MissKind::not_understood);
  EXPECT_EQ(misses[0].nearest, "feed cat");
  EXPECT_EQ(misses[1].command, "light the lamp");
  EXPECT_EQ(misses[1].count, 2);
  EXPECT_EQ(misses[1].nearest, "light lamp");
  EXPECT_EQ(misses[2].command, "x rug");
  EXPECT_EQ(misses[2].kind, MissKind::nothing_special);
  EXPECT_EQ(misses[2].nearest, "");
  EXPECT_EQ(misses[3].command, "get rug");
  EXPECT_EQ(misses[3].kind, MissKind::nothing_to_take);
  // Compares only the first line of the text, up to its newline.
  EXPECT_EQ(misses_text(misses).substr(0, misses_text(misses).find('\n')),
            "   3  pet cat  (Yard, Hall) not understood; nearest: feed cat");
}

TEST(Misses, GroupsTheCommandsThatFellWithWhereAndTheNearestAction) {
  const auto game = hall_game();
  expect_the_players_misses(
      misses_of(*game, commands_of_run(*game, play_thread(*game, PLAYER_KEYS))));
}

TEST(Misses, ATranscriptTellsTheSameAsTheKeys) {
  const auto game = hall_game();
  std::string keys;
  for (const std::string& line : PLAYER_KEYS) keys += line + "\r\n";
  // Quits and confirms, so the session ends by itself. These two extra inputs must not appear
  // among the misses.
  keys += "quit\r\ny\r\n";
  const auto played = testing::play(*game, keys);
  expect_the_players_misses(misses_of(*game, commands_of_transcript(played.stream())));
}

// "stroke the cat" finds "feed cat" by its noun, and "give the fish to cat" finds the action's
// alternative wording, which is what is returned. "go to the yard" shares only "to" with that
// wording, and this is too little for a match.
TEST(Misses, NearestActionSharesANounOrAVerbAndNotALittleWord) {
  const auto game = hall_game();
  EXPECT_EQ(nearest_action(*game, "stroke the cat"), "feed cat");
  EXPECT_EQ(nearest_action(*game, "give the fish to cat"), "give fish to cat");
  EXPECT_EQ(nearest_action(*game, "lamp"), "light lamp");
  EXPECT_EQ(nearest_action(*game, "go to the yard"), "");
}

// With "save" and "save 2" taken, the next free name is "save 3". An escape byte becomes an
// underscore, a blank name falls back to "player", and 80 letters are cut to the limit.
TEST(NewThreadName, IsFitForAThreadLineAndNotTakenYet) {
  const ParsedTestFile parsed =
      parse_test_file("t.tests", "thread save\n> look\nthread save 2\n> look\n");
  ASSERT_FALSE(parsed.error);
  EXPECT_EQ(new_thread_name(parsed.file, "save"), "save 3");
  EXPECT_EQ(new_thread_name(parsed.file, "my\x1b[2Jgame"), "my_[2Jgame");
  EXPECT_EQ(new_thread_name(parsed.file, "  "), "player");
  EXPECT_EQ(new_thread_name(parsed.file, std::string(80, 'k')).size(), THREAD_NAME_LIMIT);
}

void write(const std::filesystem::path& path, std::string_view bytes) {
  // The temporary stream is closed at the end of this statement, so the bytes are on disk before a
  // program is run on them. Binary mode keeps CR LF and control bytes as given.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read(const std::filesystem::path& path) {
  return read_whole_file(path.string(), 1 << 22).bytes;
}

const std::string SOURCE = R"([game]
intro = "Hi."
not_understood = "Eh?"
cannot_examine = "Nothing special."

[[rooms]]
id = "hall"
name = "Hall"
description = "A bare hall."

[[actions]]
id = "win"
slot = 40
command = "get up"
room = "any"
once = true
)";

// Four commands come from the key file and one from the transcript, which makes the five typed.
// All five fall, and "jump" is counted across both files: two and one make three.
TEST(MissesCommand, ListsKeyFilesAndTranscriptsAndRefusesWhatIsNeither) {
  testing::TempDir dir;
  write(dir.path / "game.toml", SOURCE);
  write(dir.path / "save.keys", "jump\r\nx wall\r\njump\r\nstand up\r\n");
  // The transcript imitates the screen: a status line naming the room, the prompt with the
  // command, then the game's answer. Its "jump" must be placed in the Hall like those from the
  // keys.
  write(dir.path / "transcript.txt",
        " Hall    Score: 0 out of 0    No. of moves: 0\n>> jump\n\nEh?\n");
  // The length is given because the bytes start with NUL, where a string built from the literal
  // alone would end at once.
  write(dir.path / "binary.keys", std::string("\0\x01\x02", 3));
  const auto listed =
      run_program({"misses", (dir.path / "game.toml").string(), (dir.path / "save.keys").string(),
                   (dir.path / "transcript.txt").string()},
                  "");
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_NE(listed.out.find("game.toml: 5 commands typed, 5 not understood or nothing special "
                            "(3 different)"),
            std::string::npos)
      << listed.out;
  EXPECT_NE(listed.out.find("   3  jump  (Hall) not understood\n"), std::string::npos)
      << listed.out;
  // "up" is the word shared with the action's "get up", so that action is offered as the nearest.
  EXPECT_NE(listed.out.find("   1  stand up  (Hall) not understood; nearest: get up\n"),
            std::string::npos)
      << listed.out;
  EXPECT_NE(listed.out.find("   1  x wall  (Hall) nothing special\n"), std::string::npos);

  const struct {
    const char* file;
    const char* says;
  } refused[] = {{"binary.keys", "holds NUL bytes"}, {"none.keys", "cannot read"}};
  for (const auto& c : refused) {
    const auto result = run_program(
        {"misses", (dir.path / "game.toml").string(), (dir.path / c.file).string()}, "");
    // Input that cannot be used gives exit code 2, both for a binary file and for one that does
    // not exist.
    EXPECT_EQ(result.exit_code, 2) << c.file;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
  }
}

// The first run creates the test file and records the game in it, so later runs can leave the game
// out. Adding the same keys again must make a second thread with a free name and not replace the
// first.
TEST(TestAddCommand, TurnsAPlayersKeysIntoAThreadThatPasses) {
  testing::TempDir dir;
  write(dir.path / "game.toml", SOURCE);
  write(dir.path / "save.keys", "game\r\njump\r\nget up\r\n");  // typed at the banner first
  const std::string tests = (dir.path / "game.tests").string();
  const std::string game = (dir.path / "game.toml").string();
  const std::string keys = (dir.path / "save.keys").string();

  const auto begun = run_program({"test", game, tests, "--add", keys}, "");
  EXPECT_EQ(begun.exit_code, 0) << begun.err;
  EXPECT_NE(begun.err.find("added thread \"save\""), std::string::npos) << begun.err;
  const auto again = run_program({"test", tests, "--add", keys}, "");
  EXPECT_EQ(again.exit_code, 0) << again.err;
  // Kept as the reference for the rest of the test: each refused command must leave the file equal
  // to this text.
  const std::string text = read(tests);
  EXPECT_NE(text.find("game game.toml\n"), std::string::npos) << text;
  EXPECT_NE(text.find("thread save\n# a player's keys, from save.keys\n"), std::string::npos);
  EXPECT_NE(text.find("thread save 2\n"), std::string::npos);
  EXPECT_NE(text.find("> jump\n"), std::string::npos);
  // The first line of the keys is the game's name typed at the banner, so it must not become a
  // command of the thread.
  EXPECT_EQ(text.find("> game\n"), std::string::npos);
  // "get up" is the command of the action in slot 40, so the recorded thread ends in a win.
  EXPECT_NE(text.find("= won"), std::string::npos);
  EXPECT_EQ(run_program({"test", tests}, "").out, "2 passed, 0 failed\n");

  write(dir.path / "binary.keys", std::string("\0\x01", 2));
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    const char* says;
  } refused[] = {
      {"the test file as its own key file", {"test", tests, "--add", tests}, "is the test file"},
      {"a binary file", {"test", tests, "--add", (dir.path / "binary.keys").string()}, "NUL"},
      {"a new test file without a game",
       {"test", (dir.path / "new.tests").string(), "--add", keys},
       "give the game first"},
  };
  for (const auto& c : refused) {
    const auto result = run_program(c.arguments, "");
    EXPECT_EQ(result.exit_code, 2) << c.name;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << c.name << ": " << result.err;
    EXPECT_EQ(read(tests), text) << c.name;
  }
  // The link has a different name but leads to the game file, so comparing the two paths as text
  // would not show that they are the same. Adding a thread through it would write into the game's
  // source.
  std::filesystem::create_symlink(game, dir.path / "game-link.tests");
  const auto onto_game =
      run_program({"test", game, (dir.path / "game-link.tests").string(), "--add", keys}, "");
  EXPECT_EQ(onto_game.exit_code, 2);
  EXPECT_NE(onto_game.err.find("is the game itself"), std::string::npos) << onto_game.err;
  EXPECT_EQ(read(game), SOURCE);
  ::chmod(tests.c_str(), 0444);
  // The mode set above leaves nobody write permission. The command must then refuse with a message
  // and keep the two threads already there.
  const auto read_only = run_program({"test", tests, "--add", keys}, "");
  EXPECT_EQ(read_only.exit_code, 2);
  EXPECT_NE(read_only.err.find("read-only"), std::string::npos) << read_only.err;
  EXPECT_EQ(read(tests), text);
}

}  // namespace
}  // namespace tamblewick
