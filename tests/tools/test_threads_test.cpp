// Test threads: how a run is written, judged, blessed and generated, and the files refused.
#include "testing/test_threads.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/session.hpp"
#include "testing/line_diff.hpp"
#include "testing/test_generation.hpp"

namespace tamblewick {
namespace {

using Lines = std::vector<std::string>;

// Fills the slot numbered number in place and returns a reference into world, so a caller can go
// on to add needs, points or effects. The reference is good for as long as world lives, and number
// must be a valid index into actions.
Action& action(World& world, int number, const char* command, Number room, const char* response) {
  Action& a = world.actions[number];
  a.command = command;
  a.room = room;
  a.response = response;
  // Marked N, an action is recorded as done once it succeeds. The door, the win condition and the
  // done lists in the transcripts below all rest on that; a test further down sets Y to switch it
  // off.
  a.once_mark = "N";
  return a;
}

// Room 1 east to room 2, whose door north to room 3 opens once the lamp is
// lit (with the lamp carried, 5 points). Singing in room 1 does nothing
// else; breaking the door in room 2 seals the game; winning needs room 3.
std::unique_ptr<World> lamp_game() {
  auto world = testing::blank_game();
  // The exit index is the direction: 3 is east, 4 is west and 1 is north. There is no way back
  // from room 3, which no test needs.
  world->rooms[1].exit[3] = 2;
  world->rooms[2].exit[4] = 1;
  world->rooms[2].exit[1] = 3;
  // exit_action names the action the north exit depends on and exit_state the state it must be in,
  // so 1 and 1 mean open once action 1 is done.
  world->rooms[2].exit_action[1] = 1;
  world->rooms[2].exit_state[1] = 1;
  Item& lamp = world->items[1];
  lamp.article = "a ";
  lamp.noun = "lamp";
  lamp.location = 1;
  lamp.portable_mark = "D";
  Action& light = action(*world, 1, "light lamp", ANY_ROOM, "The lamp glows.");
  light.points = 5;
  // Needs are written in pairs, here item 1 and the place it must be in. Without the lamp in hand,
  // light lamp does not succeed and the door stays shut.
  light.place_need[1] = 1;
  light.place_need[2] = CARRIED;
  action(*world, 2, "sing", 1, "La la.");
  action(*world, 3, "break door", 2, "Crack.");
  Action& win = action(*world, 40, "win", 3, "Done.");
  // The pair reads action 3, not done. It is what makes break door a trap: once action 3 is done,
  // win can no longer succeed.
  win.state_need[1] = 3;
  win.state_need[2] = 0;
  return world;
}

// Gives the position of the first line equal to line, or lines.size() when there is none, so a
// caller has to check the result before indexing with it.
std::size_t index_of(const Lines& lines, const std::string& line) {
  return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

TEST(PlayThread, WritesEachCommandsRowsAndTheStateOnlyWhenItChanged) {
  const auto game = lamp_game();
  const ThreadRun run = play_thread(*game, {"get lamp", "light lamp", "look", "e", "n", "win"});
  const Lines& lines = run.lines;
  // The introduction comes first, then each key line with its rows; the
  // prompt row that echoes a key line is left out.
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 3), (Lines{"|", "|", "| Message 1."}));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "| >> light lamp"), 0);
  const std::size_t light = index_of(lines, "> light lamp");
  // The response is read two lines below the key line and the state line four below it, so light +
  // 4 is the highest index used. A missing key line fails here too, since index_of then gives the
  // size.
  ASSERT_LT(light + 4, lines.size());
  EXPECT_EQ(lines[light + 2], "| The lamp glows.");
  EXPECT_EQ(lines[light + 4], "~ room 1 Room 1; score 5; carrying lamp; done 1");
  // look changes nothing: no state line before the next key line.
  const std::size_t look = index_of(lines, "> look");
  // Skips the rows of look and stops at the next key or state line. If look had changed the state,
  // a line starting with ~ would turn up before > e.
  const auto after_look = std::find_if(lines.begin() + look + 1, lines.end(),
                                       [](const auto& l) { return l[0] == '>' || l[0] == '~'; });
  EXPECT_EQ(*after_look, "> e");
  EXPECT_EQ(lines.back(), "= won");
  // The end line is last, so the state after win is the one before it. The score stays 5 because
  // win carries no points, and the done list now holds both 1 and 40.
  EXPECT_EQ(lines[lines.size() - 2], "~ room 3 Room 3; score 5; carrying lamp; done 1 40");
  EXPECT_EQ(run.keys_read, 6u);
  EXPECT_TRUE(run.done_at_some_point[1] && run.done_at_some_point[40]);
  // Action 2 is sing, which was not among the keys. The flags are indexed by action number.
  EXPECT_FALSE(run.done_at_some_point[2]);
}

TEST(PlayThread, EndsAsTheRunDid) {
  const auto game = lamp_game();
  // Each case gives the keys to play and the lines the transcript must end with. With no keys at
  // all there is no state line, because nothing has changed since the start, while a single e
  // moves the player and so brings one.
  const struct {
    Lines keys;
    Lines last_lines;
  } cases[] = {
      // The quit question's row holds the answer, so it is written whole.
      {{"quit", "y"}, {"> y", "| Quit [Y/N] >> y", "| Seef Iik Air.", "= quit"}},
      // Keys used up at a prompt: the prompt waiting is no row.
      {{"e"},
       {"|  Room 2                       Score: 0 out of 5             No. of moves: 1",
        "~ room 2 Room 2; score 0", "= playing"}},
      {{},
       {"|  Room 1                       Score: 0 out of 5             No. of moves: 0",
        "= playing"}},
      // An item dropped elsewhere is moved; one taken is carried.
      {{"get lamp", "e", "drop lamp"},
       {"|  Room 2                       Score: 0 out of 5             No. of moves: 3",
        "~ room 2 Room 2; score 0; moved lamp to 2", "= playing"}},
  };
  for (const auto& c : cases) {
    const Lines lines = play_thread(*game, c.keys).lines;
    // Guards the subtraction below: a transcript shorter than the expected tail would put the
    // iterator before the first line.
    ASSERT_GE(lines.size(), c.last_lines.size());
    EXPECT_EQ(Lines(lines.end() - static_cast<long>(c.last_lines.size()), lines.end()),
              c.last_lines)
        << c.keys.size() << " keys";
  }
}

ParsedTestFile parsed(const std::string& text) {
  return parse_test_file("t.tests", text);
}

// The file with every thread blessed.
std::string blessed(const TestFile& file, const World& game) {
  // Each thread is replayed from its own key lines and its new lines are paired with its index in
  // file. The text is rebuilt once, after the loop, so the indexes still refer to the file as it
  // was parsed.
  std::vector<BlessedThread> threads;
  for (std::size_t i = 0; i < file.threads.size(); ++i) {
    const Thread& thread = file.threads[i];
    Lines keys;
    for (const TestLine* line : key_lines(file, thread)) keys.push_back(line->value);
    threads.push_back({i, blessed_lines(file, thread, play_thread(game, keys))});
  }
  return file_text_with(file, threads);
}

// Replays the keys the file holds on the game given and judges the result against the lines
// recorded there. Passing a game other than the one the file was blessed with is how the tests
// below provoke a difference.
ThreadVerdict verdict(const TestFile& file, const World& game, std::size_t thread = 0) {
  Lines keys;
  for (const TestLine* line : key_lines(file, file.threads[thread])) keys.push_back(line->value);
  return judge_thread(file, file.threads[thread], play_thread(game, keys), game, "G.QAV");
}

TEST(BlessThread, WritesTheTranscriptKeepingKeysAndCommentsInPlace) {
  const auto game = lamp_game();
  for (const std::string end : {"\n", "\r\n"}) {
    std::string text;
    for (const char* line :
         {"# head", "game G.QAV", "", "thread t", "# first the lamp", "> get lamp",
          "# then light it", "> light lamp", "", "thread u", "> sing"})
      text += line + end;
    const ParsedTestFile before = parsed(text);
    ASSERT_FALSE(before.error) << before.error->message;
    const ThreadVerdict unblessed = verdict(before.file, *game);
    EXPECT_FALSE(unblessed.passed);
    EXPECT_EQ(unblessed.line, 4);
    EXPECT_NE(unblessed.message.find("no expected transcript yet"), std::string::npos);

    const std::string after_text = blessed(before.file, *game);
    const ParsedTestFile after = parsed(after_text);
    ASSERT_FALSE(after.error) << after.error->message;
    for (std::size_t thread = 0; thread < 2; ++thread)
      EXPECT_TRUE(verdict(after.file, *game, thread).passed) << thread;
    // Comments stand before the key lines they stood before; the line ends stay.
    EXPECT_NE(after_text.find("# first the lamp" + end + "> get lamp" + end), std::string::npos);
    EXPECT_NE(after_text.find("# then light it" + end + "> light lamp" + end), std::string::npos);
    // The two opening lines are 6 and 10 characters long, so the prefix is 18 bytes with line
    // feeds alone and 20 with CR LF.
    EXPECT_EQ(after_text.substr(0, 6 + 10 + 2 * end.size()), "# head" + end + "game G.QAV" + end);
    const auto crs = std::count(after_text.begin(), after_text.end(), '\r');
    // As many carriage returns as line feeds means the added transcript lines took on the file's
    // own line end; a file with plain line feeds must gain no carriage return.
    EXPECT_EQ(crs, end == "\r\n" ? std::count(after_text.begin(), after_text.end(), '\n') : 0);
    // Blessing what passes changes nothing.
    EXPECT_EQ(blessed(after.file, *game), after_text);
  }
}

TEST(JudgeThread, SaysWhereTheGameNowDiffersAndWhetherOnlyTheTextDid) {
  const auto game = lamp_game();
  // The blessed text is parsed again so that the line numbers in recorded are those of the file
  // with its transcript, which are the ones a verdict reports.
  const ParsedTestFile recorded =
      parsed(blessed(parsed("thread t\n> get lamp\n> light lamp\n> e\n").file, *game));
  ASSERT_FALSE(recorded.error);
  // Looks the row up instead of fixing its number, so a change in the rows before it does not
  // break the test. Line numbers start at 1, so the 0 for a missing row cannot match a real one.
  const int glows_line = [&] {
    for (const TestLine& line : recorded.file.lines)
      if (line.text == "| The lamp glows.") return line.number;
    return 0;
  }();

  auto reworded = lamp_game();
  reworded->actions[1].response = "The lamp shines.";
  const ThreadVerdict wording = verdict(recorded.file, *reworded);
  EXPECT_FALSE(wording.passed);
  EXPECT_EQ(wording.line, glows_line);
  EXPECT_EQ(wording.message, "thread \"t\": differs after command 2 'light lamp'");
  EXPECT_NE(wording.diff.find("\n-| The lamp glows.\n+| The lamp shines.\n"), std::string::npos);
  EXPECT_NE(wording.diff.find("@@ -" + std::to_string(glows_line - 3) + ","), std::string::npos)
      << wording.diff;
  EXPECT_NE(wording.state_diff.find("only the text differs"), std::string::npos);

  // Repeatable, the action is never done: the same words, another state.
  auto repeatable = lamp_game();
  repeatable->actions[1].once_mark = "Y";
  const ThreadVerdict logic = verdict(recorded.file, *repeatable);
  // The row still matches, so the first difference is the state line below it. That line belongs
  // to the same command, hence the same message as for the reworded game.
  EXPECT_EQ(logic.message, "thread \"t\": differs after command 2 'light lamp'");
  EXPECT_NE(logic.state_diff.find("done: expected 1; got none"), std::string::npos)
      << logic.state_diff;
}

TEST(JudgeThread, KeysAfterTheGameEndedAreAnErrorAtTheirLine) {
  const auto game = lamp_game();
  const ParsedTestFile file = parsed("thread t\n> quit\n> y\n> look\n> e\n");
  // The trailing underscore keeps the variable from hiding the function verdict, which its own
  // initializer calls.
  const ThreadVerdict verdict_ = verdict(file.file, *game);
  EXPECT_FALSE(verdict_.passed);
  // Recording a new transcript would not help, since two of the four keys are left over once quit
  // is answered. The line reported is that of look, the first key not read.
  EXPECT_FALSE(verdict_.can_bless);
  EXPECT_EQ(verdict_.line, 4);
  EXPECT_EQ(verdict_.message,
            "thread \"t\": the game ended (quit) after command 2 'y'; this key line and those "
            "after it are never read");
}

TEST(ParseTestFile, RefusesWhatIsNotAsTheFormatSaysAtItsLine) {
  const struct {
    std::string text;
    int line;
    const char* says;
  } cases[] = {
      {std::string("thread t\n> lo\0ok\n", 15), 2, "a NUL byte"},
      {"thread t\n| caf\xC3\n", 2, "not UTF-8"},
      {"thread t\n| a\rb\n", 2, "carriage return"},
      {"thread \x1b[2Jt\n", 1, "a control character (1B)"},
      {"thread a\xC2\x9B"
       "b\n",
       1, "a control character (U+009B)"},  // a terminal's CSI
      {"thread t\n# \xC2\x9D\n", 2, "a control character (U+009D)"},
      {"thread t\nlook\n", 2, "not a line of a test file"},
      {"thread t\n|x\n", 2, "a blank must follow the mark |"},
      {"> look\n", 1, "before the first thread"},
      {"thread t\nthread  t \n", 2, "a second thread named \"t\" (the first is at line 1)"},
      {"thread\n", 1, "names its thread"},
      {"thread t\ngame G.QAV\n", 2, "before the first thread"},
      {"game a\ngame b\nthread t\n", 2, "a second game line"},
      {"thread t\n= lost\n", 2, "= won, = quit or = playing"},
      {"thread t\n= won\n= won\n", 3, "one end line"},
      {"thread t\n> a\tb\n", 2, "control characters"},
      {"thread t\n> \xE2\x82\xAC\n", 2, "cannot type"},  // the euro sign: no code page 437 byte
      {"thread t\n> " + std::string(127, 'a') + "\n", 2, "at most 126 characters"},
      {"thread t\n| " + std::string(TEST_LINE_LIMIT, 'a') + "\n", 2, "longer than 4096 bytes"},
      {std::string(TEST_FILE_LIMIT + 1, '#'), 0, "larger than 8 MiB"},
      {"# nothing\n", 0, "holds no thread"},
  };
  for (const auto& c : cases) {
    const ParsedTestFile result = parsed(c.text);
    ASSERT_TRUE(result.error) << c.says;
    EXPECT_EQ(result.error->line, c.line) << c.says;
    EXPECT_NE(result.error->message.find(c.says), std::string::npos) << result.error->message;
  }
  // What the format allows: a mark alone, trailing blanks on rows, a byte
  // order mark, a key line as long as a player can type, a tab in a name.
  const std::string longest_keys = "> " + std::string(126, 'a');
  const ParsedTestFile fine =
      parsed("\xEF\xBB\xBFthread t\tu\n>\n|   \n| row  \n~ room 1\n" + longest_keys + "\n");
  ASSERT_FALSE(fine.error) << fine.error->message;
  EXPECT_EQ(fine.file.threads[0].name, "t\tu");
  // The expected lines take in the key lines but not the thread line, and lose their trailing
  // blanks: the row of three blanks comes back as the bare mark. The key line of 126 characters is
  // the longest accepted, one less than the case refused above.
  EXPECT_EQ(expected_lines(fine.file, fine.file.threads[0]),
            (Lines{">", "|", "| row", "~ room 1", longest_keys}));
}

// The edit script as a string: " a" kept, "-a" removed, "+a" added.
std::string script(const Lines& before, const Lines& after) {
  std::string text;
  for (const EditedLine& line : diff_lines(before, after)) {
    text += line.edit == Edit::kept ? ' ' : line.edit == Edit::removed ? '-' : '+';
    // The index of an added line counts in after, that of a kept or removed one in before. Mixing
    // them up would print the wrong text as soon as the two sides shift.
    text += line.edit == Edit::added ? after[line.index] : before[line.index];
  }
  return text;
}

// Turns each character into a line of its own, so short words can stand for whole files; an empty
// word gives no lines.
Lines letters(const std::string& word) {
  Lines lines;
  for (const char c : word) lines.emplace_back(1, c);
  return lines;
}

TEST(DiffLines, FindsAShortestEditScript) {
  // The scripts are compared exactly, so they fix more than the length: a removal comes before the
  // addition that replaces it, and where several scripts are equally short, one particular choice
  // is expected.
  const struct {
    const char* before;
    const char* after;
    const char* script;
  } cases[] = {
      {"abc", "abc", " a b c"},
      {"", "xy", "+x+y"},
      {"xy", "", "-x-y"},
      {"abc", "ac", " a-b c"},
      {"abc", "axc", " a-b+x c"},
      // The classic case: five edits, no fewer.
      {"abcabba", "cbabac", "-a-b c+b a b-b a+c"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(script(letters(c.before), letters(c.after)), c.script) << c.before << " " << c.after;
}

TEST(UnifiedDiff, NumbersHunksFromTheFirstLineAndKeepsThreeLinesAround) {
  Lines before = letters("abcdefghijklmnop"), after = before;
  after[7] = "H";
  const std::string diff = unified_diff(before, after, DiffSides{"old", "new", 10, 3});
  EXPECT_EQ(diff, "--- old\n+++ new\n@@ -14,7 +14,7 @@\n e\n f\n g\n-h\n+H\n i\n j\n k\n");
  // Equal sides give an empty string, without even the two file headers.
  EXPECT_EQ(unified_diff(before, before, DiffSides{}), "");
}

TEST(UnifiedDiff, ChangesAtMostTwiceTheContextApartShareAHunk) {
  const struct {
    std::size_t second;  // the first change is at line 2 (index 1)
    int hunks;
  } cases[] = {{7, 1}, {8, 1}, {9, 2}};  // 5, 6 and 7 unchanged lines between
  for (const auto& c : cases) {
    Lines before = letters("abcdefghijklmnop"), after = before;
    after[1] = "B";
    after[c.second] = "X";
    const std::string diff = unified_diff(before, after, DiffSides{"old", "new", 1, 3});
    int hunks = 0;
    // The first header is found at its own start, later ones by the line feed before them. The
    // marks closing a header are followed by a line feed, not a blank, so they are not counted.
    for (std::size_t at = diff.find("@@ "); at != std::string::npos;
         at = diff.find("\n@@ ", at + 1))
      ++hunks;
    EXPECT_EQ(hunks, c.hunks) << c.second << "\n" << diff;
  }
}

TEST(GenerateThreads, WinsTrapsAndCoversEveryActionThatCanBeDone) {
  const auto game = lamp_game();
  SearchLimits options;
  // The exact key lists below must come out the same whichever of the two threads reaches a state
  // first.
  options.threads = 2;
  const GeneratedThreads generated = generate_threads(*game, options);
  Lines names;
  for (const GeneratedThread& thread : generated.threads) names.push_back(thread.name);
  // The shortest win has the full score; breaking the door is the trap, and
  // singing is done by no other thread.
  EXPECT_EQ(names, (Lines{"shortest win", "trap 1", "coverage 1"}));
  // Lighting the lamp before going east would be just as short, so this also pins which of the
  // equal wins is chosen.
  EXPECT_EQ(generated.threads[0].keys, (Lines{"get lamp", "e", "light lamp", "n", "win"}));
  EXPECT_EQ(generated.threads[1].keys, (Lines{"e", "break door"}));
  EXPECT_EQ(generated.threads[2].keys, (Lines{"sing"}));
  EXPECT_TRUE(generated.notes.empty());
  // Each thread, written out, passes as it stands.
  std::string text = "game G.QAV\n";
  for (const GeneratedThread& thread : generated.threads)
    for (const std::string& line :
         new_thread_lines(thread.name, thread.comments, play_thread(*game, thread.keys)))
      text += line + "\n";
  const ParsedTestFile file = parsed(text);
  ASSERT_FALSE(file.error) << file.error->message;
  for (std::size_t thread = 0; thread < file.file.threads.size(); ++thread)
    EXPECT_TRUE(verdict(file.file, *game, thread).passed) << thread;
}

}  // namespace
}  // namespace tamblewick
