// Record and replay: keys written as they are read, a save played back unseen, and its refusals.
#include "app/key_record.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "driver/driver.hpp"
#include "gamefile/writer.hpp"
#include "support/session.hpp"

namespace tamblewick {
namespace {

using testing::run_program;
using testing::TempDir;

// One room; "win" anywhere wins the game.
std::string winnable_game() {
  auto world = testing::blank_game();
  world->rooms[1].name = "Hall";
  world->messages[5] = "Pardon?";
  // Action 40 is the one whose command wins. The word jump, typed in the tests below, matches no
  // action set here, yet it still counts as a move.
  world->actions[40].command = "win";
  world->actions[40].room = ANY_ROOM;
  world->actions[40].response = "You win.";
  world->actions[40].once_mark = "N";
  return game_file_text(*world);
}

// Binary mode keeps every carriage return, because the tests compare records byte for byte. A file
// that cannot be opened reads as an empty string, the same as an empty file.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Keys handed out from a list, as a front end delivers them.
struct KeyList {
  std::vector<Key> keys;
  // Index of the next key to hand out. It lives in the list and not in the callback, so the list
  // must outlive the run that reads from it.
  std::size_t next = 0;
};

// Once the list is used up, each further call returns the end of input and leaves the index alone,
// so the game can ask again without reading past the vector.
Key next_listed_key(void* context, const Console&) {
  KeyList& list = *static_cast<KeyList*>(context);
  return list.next < list.keys.size() ? list.keys[list.next++] : KEY_END_OF_INPUT;
}

std::vector<Key> typed(std::string_view text) {
  std::vector<Key> keys;
  // The cast through unsigned char keeps bytes above 127 from turning into negative key values.
  for (char c : text) keys.push_back(c == '\n' ? KEY_ENTER : static_cast<unsigned char>(c));
  return keys;
}

struct Played {
  Stop stop;
  std::string screen;
  int moves = 0;
};

// Each call plays in a new Console and World, so two runs share nothing but the game file and what
// their keyboards deliver. The screen and the move count are read after run_game returns and so
// show the final state.
Played play_with(const std::string& game, Keyboard keyboard) {
  auto console = std::make_unique<Console>();
  auto world = std::make_unique<World>();
  console->keyboard = keyboard;
  Played played;
  played.stop = run_game(*console, *world, game);
  played.screen = screen_text(console->screen);
  played.moves = world->moves;
  return played;
}

// Plays a list of keys while recording it, then plays the record with no live keyboard behind it.
// Both runs must end with the same screen and the same move count.
TEST(KeyRecord, ARecordReplaysToTheSameScreenWhateverKeysWereUsed) {
  TempDir dir;
  const std::string game = dir.write("G.QAV", winnable_game()).string();
  const std::string save = (dir.path / "save.keys").string();
  // Editing keys, line recall past both ends, characters that are control
  // codes or line ends as bytes, a key without a character.
  KeyList list;
  for (const auto& part :
       {typed("jump\nlook\n"),
        std::vector<Key>{KEY_HISTORY_BACK, KEY_HISTORY_BACK, KEY_HISTORY_BACK, KEY_ENTER},
        std::vector<Key>{KEY_HISTORY_BACK, KEY_HISTORY_FORWARD, KEY_HISTORY_FORWARD, 'x'},
        std::vector<Key>{KEY_OTHER, 0x82, 0x01, 0x0D, 0x0A, 0x7F, 0x1B, KEY_ENTER}, typed("ab"),
        std::vector<Key>{KEY_BACKSPACE, KEY_ESCAPE, 'c', KEY_ENTER},
        std::vector<Key>{KEY_HISTORY_BACK, KEY_BACKSPACE, KEY_ENTER}}) {
    list.keys.insert(list.keys.end(), part.begin(), part.end());
  }
  auto record = std::make_unique<KeyRecord>();
  record->record_path = save;
  ASSERT_TRUE(start_key_record(*record, game));
  const Played original = play_with(game, recording_keyboard(*record, {next_listed_key, &list}));
  finish_key_record(*record);
  // Exit code 100 is the end of input: the list ran out without a quit or a win.
  ASSERT_EQ(original.stop.exit_code, 100);
  // The list holds six Enter keys: two in the first part, then one in each of the second, fourth,
  // sixth and seventh. The raw bytes 0x0D and 0x0A are characters here and add no move.
  ASSERT_EQ(original.moves, 6);

  auto replay = std::make_unique<KeyRecord>();
  replay->replay_path = save;
  ASSERT_TRUE(start_key_record(*replay, game));
  // The empty second argument means there is no front end to ask, so every key of this run has to
  // come from the record.
  const Played again = play_with(game, recording_keyboard(*replay, {}));
  EXPECT_EQ(again.screen, original.screen);
  EXPECT_EQ(again.moves, original.moves);
  EXPECT_EQ(replay->note, "");
}

// The front end draws the screen when it is asked for a key.
struct FrontEnd {
  int asked = 0;
  std::string screen_when_first_asked;
};

Key note_and_end(void* context, const Console& console) {
  FrontEnd& front_end = *static_cast<FrontEnd*>(context);
  // Only the first call saves the screen, but every call is counted, so the test can tell how far
  // the game had got when it first wanted a live key.
  if (front_end.asked++ == 0) front_end.screen_when_first_asked = screen_text(console.screen);
  return KEY_END_OF_INPUT;
}

TEST(KeyRecord, TheFrontEndIsAskedForNoKeyUntilTheReplayIsPlayed) {
  TempDir dir;
  const std::string game = dir.write("G.QAV", winnable_game()).string();
  auto record = std::make_unique<KeyRecord>();
  record->replay_path = dir.write("walk.keys", "look\njump\n").string();
  ASSERT_TRUE(start_key_record(*record, game));
  FrontEnd front_end;
  const Played played = play_with(game, recording_keyboard(*record, {note_and_end, &front_end}));
  // The front end answers its first request with the end of input, which stops the game; a higher
  // count would mean it had been asked during the replay too.
  EXPECT_EQ(front_end.asked, 1);
  // Two moves already on the screen at the first request show that look and jump were both played
  // before the front end was called.
  EXPECT_NE(front_end.screen_when_first_asked.find("No. of moves: 2"), std::string::npos)
      << front_end.screen_when_first_asked;
  EXPECT_EQ(played.moves, 2);
}

TEST(KeyRecord, AReplayIsFittedToTheGame) {
  struct Case {
    const char* name;
    std::string keys;
    // How many bytes from the start of the keys are kept for the replay. The move count covers
    // only these, so a command that ends the game is in neither.
    std::size_t bytes;
    bool ends_game;
    bool mid_line;
    int moves;
  };
  // For "look\r\nju" all 8 bytes are kept and only look is a move. In the declined quit, the
  // answer n is no move of its own, so quit and look make 2. An accepted quit is cut from its
  // first letter: "look\r\n" leaves 6 bytes and 1 move.
  const std::vector<Case> cases = {
      {"nothing", "", 0, false, false, 0},
      {"whole lines", "look\r\njump\r\n", 12, false, false, 2},
      {"in the middle of a line", "look\r\nju", 8, false, true, 1},
      {"a declined quit", "quit\r\nn\r\nlook\n", 14, false, false, 2},
      {"waiting for the answer to quit", "quit\r\n", 6, false, false, 1},
      {"a quit, cut with its line end", "look\r\nquit\r\ny\r\nlook\r\n", 6, true, false, 1},
      {"a win", "look\nwin\n", 5, true, false, 1},
      {"a win and the key after it", "win\nx", 0, true, false, 0},
  };
  TempDir dir;
  const std::string game = dir.write("G.QAV", winnable_game()).string();
  for (const Case& c : cases) {
    const ReplayFit fit = fit_replay(c.keys, game);
    EXPECT_EQ(fit.bytes, c.bytes) << c.name;
    EXPECT_EQ(fit.ends_game, c.ends_game) << c.name;
    EXPECT_EQ(fit.mid_line, c.mid_line) << c.name;
    EXPECT_EQ(fit.moves, c.moves) << c.name;
  }
}

TEST(KeyRecord, TheSameFileResumesAndGoesOnWhereTheGameWasQuit) {
  TempDir dir;
  const std::string game = dir.write("G.QAV", winnable_game()).string();
  const std::string save = (dir.path / "save.keys").string();
  auto first = run_program({"--record", save, game}, "jump\nlook\nquit\ny\n");
  ASSERT_EQ(first.exit_code, 0);
  // Enter arrives as a bare line feed and is recorded as a carriage return and line feed; the
  // confirmed quit is part of the record as well.
  EXPECT_EQ(read_file(save), "jump\r\nlook\r\nquit\r\ny\r\n");

  // Replay and record name one file. The quit and its answer are cut, since they would end the
  // game again, and hop is appended after the two commands that remain.
  const auto resumed = run_program({"--screen", "--replay", save, "--record", save, game}, "hop\n");
  EXPECT_EQ(resumed.exit_code, 100);
  EXPECT_EQ(read_file(save), "jump\r\nlook\r\nhop\r\n");
  // The note counts moves from one: jump is 1, look is 2 and the quit is 3.
  EXPECT_NE(resumed.err.find(save + ": note: its move 3 ends the game"), std::string::npos)
      << resumed.err;
  EXPECT_NE(resumed.err.find("the rest was cut from the file"), std::string::npos);
  const auto in_one_go = run_program({"--screen", game}, "jump\nlook\nhop\n");
  EXPECT_EQ(resumed.out, in_one_go.out);
}

TEST(KeyRecord, ARecordOfItsOwnGetsTheReplayedKeysThenTheNewOnes) {
  TempDir dir;
  const std::string game = dir.write("G.QAV", winnable_game()).string();
  const auto walk = dir.write("walk.keys", "jump\nlo");
  const std::string save = (dir.path / "save.keys").string();
  const auto result = run_program({"--replay", walk.string(), "--record", save, game}, "ok\n");
  EXPECT_EQ(read_file(walk), "jump\nlo");
  // The replayed bytes are copied as they stood, so jump keeps its bare line feed. The typed ok
  // completes the unfinished lo, and only this new Enter is written as a carriage return and line
  // feed.
  EXPECT_EQ(read_file(save), "jump\nlook\r\n");
  EXPECT_NE(result.out.find(">> look\n"), std::string::npos) << result.out;
  EXPECT_NE(result.err.find("ends in the middle of a line"), std::string::npos) << result.err;
}

TEST(KeyRecord, FilesThatCannotBeUsedAreRefusedBeforeTheGameStarts) {
  TempDir dir;
  const std::string game = dir.write("G.QAV", winnable_game()).string();
  const std::string missing = (dir.path / "none.keys").string();
  const std::string unwritable = (dir.path / "no" / "such" / "folder.keys").string();
  // Each row gives the option, its path and the start of the expected error. The empty standard
  // output shows that no screen was drawn before the refusal. /dev/zero never ends, so its row
  // also needs the reading to stop at a size limit.
  for (const auto& [option, path, says] :
       std::vector<std::tuple<std::string, std::string, std::string>>{
           {"--replay", missing, missing + ": error: cannot read the keys to replay: no such file"},
           {"--replay", dir.path.string(),
            dir.path.string() + ": error: cannot read the keys to replay: is a folder"},
           {"--replay", "/dev/zero",
            "/dev/zero: error: cannot read the keys to replay: file too large"},
           {"--record", unwritable, unwritable + ": error: cannot write the record: no such file"},
           {"--record", dir.path.string(),
            dir.path.string() + ": error: cannot write the record: is a folder"},
           {"--record", game, game + ": error: the record cannot be the game file"}}) {
    const auto result = run_program({option, path, game}, "look\n");
    EXPECT_EQ(result.exit_code, 2) << option << " " << path;
    EXPECT_EQ(result.out, "") << option << " " << path;
    // Searching backwards from position 0 can match only at the start, which makes this a test for
    // a prefix.
    EXPECT_EQ(result.err.rfind(says, 0), 0u) << result.err;
  }
  // The last row named the game as the record, so its bytes are compared with a freshly built
  // copy.
  EXPECT_EQ(read_file(game), winnable_game());
}

TEST(KeyRecord, AKeyThatCannotBeWrittenStopsTheRunAsABrokenOutputDoes) {
  TempDir dir;
  const std::string game = dir.write("G.QAV", winnable_game()).string();
  // /dev/full can be opened but refuses every write, so the failure comes at the first key and not
  // at the start of the run.
  const auto result = run_program({"--record", "/dev/full", game}, "look\nlook\n");
  EXPECT_EQ(result.exit_code, 101);
  // A key has to be written before the game gets it; otherwise the screen would show a command
  // that the record lacks.
  EXPECT_EQ(result.out.find(">> look"), std::string::npos) << "the key was played unrecorded";
  EXPECT_NE(result.err.find("/dev/full: error: cannot write the record: no space left on device"),
            std::string::npos)
      << result.err;
}

}  // namespace
}  // namespace tamblewick
