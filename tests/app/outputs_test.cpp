// Every output of every command, as a user meets it: what is refused, what an
// old file looks like afterwards, what a broken standard output gives, and
// that no name reaches the terminal raw.
#include <gtest/gtest.h>

#include <cstring>

#include "gamefile/writer.hpp"
#include "support/case_names.hpp"
#include "support/session.hpp"
#include "support/shell.hpp"

namespace tamblewick {
namespace {

using testing::TempDir;

// Each script runs in a folder holding GAME.QAV (won by "win") and its copy
// orig.QAV, UNWON.QAV (which cannot be won), BIG.QAV (whose search is too
// long to end), g.toml (GAME.QAV's source,
// without findings), with $T the program and $DEMO the demo game. `err` is
// the start of the program's standard error when it ends in a line
// end, otherwise a part of it; `check`, run afterwards in the
// folder, prints "ok" when the files are as they must be.
struct OutputCase {
  const char* name;
  const char* script;
  // The exit status of the whole script, which is that of its last command. Scripts that run the
  // program in the background therefore end with wait or with a saved code.
  int exit_code;
  const char* err;
  // A row without a check still has its folder searched for leftover temporary files.
  const char* check = "";
};

// GoogleTest finds this function through the namespace of OutputCase and prints a failing row by
// its name instead of dumping the bytes of the struct.
void PrintTo(const OutputCase& c, std::ostream* out) {
  *out << c.name;
}

// cmp prints nothing and only sets its status, so ok appears just when both files hold the same
// bytes.
constexpr const char* GAME_UNCHANGED = "cmp -s GAME.QAV orig.QAV && echo ok";
// The pattern is a dot followed by exactly six characters at the end of a name, and ls -a brings
// in hidden names too. A new case must not create a file of its own whose name ends that way, such
// as one with a six-letter extension, or it will fail here.
constexpr const char* NO_TEMPORARY = "! ls -a | grep -q '\\.......$'";  // NAME.XXXXXX

// Every script starts in a fresh folder, so rows do not depend on their order. In a pipeline only
// the last command sets the status: the row ending in "| true" expects 0 whatever the compiler
// returns, and its files carry the proof. Rows that send an interrupt wait until the process
// exists, give it 0.3 seconds to get going, and take its exit code from wait. The Ctrl-C row also
// holds the pipe named keys open on descriptor 4, so the program's standard input opens and does
// not reach its end.
const OutputCase OUTPUT_CASES[] = {
    // The game is never an output, by whatever name.
    {"map onto the game", "\"$T\" map GAME.QAV -o GAME.QAV", 2,
     "GAME.QAV: error: the output would be the game file itself", GAME_UNCHANGED},
    {"map onto a symbolic link to the game", "ln -s GAME.QAV link; \"$T\" map GAME.QAV -o link", 2,
     "the output would be the game file itself", GAME_UNCHANGED},
    {"solve onto the game", "\"$T\" solve GAME.QAV -o GAME.QAV", 2,
     "GAME.QAV: error: the output would be the game file itself", GAME_UNCHANGED},
    {"solve onto a hard link to the game", "ln GAME.QAV hard; \"$T\" solve GAME.QAV -o hard", 2,
     "the output would be the game file itself", GAME_UNCHANGED},
    {"decompile onto a hard link to the game",
     "ln GAME.QAV hard; \"$T\" decompile GAME.QAV -o hard", 2,
     "the output would be the game file itself", GAME_UNCHANGED},

    // No input of the run is an output, whichever option names it.
    {"test --junit onto the game",
     "printf 'game GAME.QAV\\nthread t\\n> win\\n' >t.tests; "
     "\"$T\" test t.tests --junit GAME.QAV",
     2, "GAME.QAV: error: the output would be the game file itself; name another with --junit\n",
     GAME_UNCHANGED},
    {"test --junit onto the game given first",
     "printf 'thread t\\n> win\\n' >t.tests; "
     "\"$T\" test GAME.QAV t.tests --junit ./GAME.QAV",
     2, "./GAME.QAV: error: the output would be the game file itself (GAME.QAV)", GAME_UNCHANGED},
    {"test --junit onto a symbolic link to the game",
     "printf 'game GAME.QAV\\nthread t\\n> win\\n' >t.tests; ln -s GAME.QAV link.xml; "
     "\"$T\" test t.tests --junit link.xml",
     2, "link.xml: error: the output would be the game file itself", GAME_UNCHANGED},
    {"test --junit onto the source a game line names",
     "cp g.toml g.orig; printf 'game g.toml\\nthread t\\n> win\\n' >t.tests; "
     "\"$T\" test t.tests --junit g.toml",
     2, "g.toml: error: the output would be the game's source itself",
     "cmp -s g.toml g.orig && echo ok"},
    {"test --junit onto the test file itself",
     "printf 'game GAME.QAV\\nthread t\\n> win\\n' >t.tests; cp t.tests t.orig; "
     "\"$T\" test t.tests --junit t.tests",
     2, "t.tests: error: the output would be the test file itself; name another with --junit\n",
     "cmp -s t.tests t.orig && echo ok"},
    {"test --junit onto a hard link to the test file",
     "printf 'game GAME.QAV\\nthread t\\n> win\\n' >t.tests; ln t.tests h.xml; "
     "\"$T\" test t.tests --junit h.xml",
     2, "h.xml: error: the output would be the test file itself (t.tests)",
     "[ \"$(head -c 4 t.tests)\" = game ] && echo ok"},
    {"test --bless of one file under two names blesses it once",
     "printf 'game GAME.QAV\\nthread t\\n> win\\n' >t.tests; ln t.tests u.tests; "
     "\"$T\" test t.tests u.tests --bless",
     2, "u.tests: error: is the test file t.tests again: it is tested once",
     "[ $(grep -c '^thread' t.tests) = 1 ] && grep -q '^= won' t.tests && echo ok"},
    {"test --generate onto the game", "\"$T\" test --generate GAME.QAV -o GAME.QAV", 2,
     "GAME.QAV: error: the output would be the game file itself", GAME_UNCHANGED},
    {"chart onto the game", "\"$T\" chart GAME.QAV -o GAME.QAV", 2,
     "GAME.QAV: error: the output would be the game file itself", GAME_UNCHANGED},
    {"map onto the source it reads", "cp g.toml g.orig; \"$T\" map g.toml -o g.toml", 2,
     "g.toml: error: the output would be the game's source itself",
     "cmp -s g.toml g.orig && echo ok"},
    {"compile onto a symbolic link to its source",
     "cp g.toml g.orig; ln -s g.toml s.QAV; \"$T\" compile g.toml -o s.QAV", 2,
     "s.QAV: error: the output would be the source itself (g.toml)",
     "cmp -s g.toml g.orig && echo ok"},
    {"decompile onto the game", "\"$T\" decompile GAME.QAV -o GAME.QAV", 2,
     "GAME.QAV: error: the output would be the game file itself", GAME_UNCHANGED},
    {"a record that is a symbolic link to the game",
     "ln -s GAME.QAV r.keys; \"$T\" --record r.keys GAME.QAV </dev/null", 2,
     "r.keys: error: the record cannot be the game file\n", GAME_UNCHANGED},
    {"a transcript that is a hard link to the replay",
     "printf 'look\\r' >k.keys; ln k.keys tr; \"$T\" --replay k.keys --transcript tr GAME.QAV "
     "</dev/null",
     2, "tr: error: the transcript cannot be the file of keys to replay\n",
     "[ \"$(cat k.keys)\" = \"$(printf 'look\\r')\" ] && echo ok"},

    // A game file is read no further than a game can hold.
    {"a sparse game file of 64 GiB in the list of games",
     "truncate -s 64G HUGE.QAV; timeout 20 \"$T\" --list-games >out", 0, "",
     "grep -q '^  huge .*larger than a game file can be (16 MiB)' out && echo ok"},
    {"a sparse game file of 64 GiB checked",
     "truncate -s 64G HUGE.QAV; timeout 20 \"$T\" check HUGE.QAV", 27,
     "HUGE.QAV: error: larger than a game file can be (16 MiB): read no further"},
    {"a sparse game file of 64 GiB played",
     "truncate -s 64G HUGE.QAV; timeout 20 \"$T\" HUGE.QAV </dev/null", 27,
     "HUGE.QAV: error: larger than a game file can be (16 MiB): read no further"},

    // An output is replaced only by a complete one.
    {"solve that finds no win keeps the old walkthrough",
     "echo old >w.keys; \"$T\" solve UNWON.QAV -o w.keys", 1, "cannot be won",
     "[ \"$(cat w.keys)\" = old ] && echo ok"},
    {"solve that stops at its limit keeps the old walkthrough",
     "echo old >w.keys; \"$T\" solve \"$DEMO\" --max-states 2 -o w.keys", 3, "--max-states",
     "[ \"$(cat w.keys)\" = old ] && echo ok"},
    {"solve that wins replaces the walkthrough",
     "echo old >w.keys; \"$T\" solve GAME.QAV -o w.keys", 0, "won in 1 command,",
     "grep -q '^win' w.keys && echo ok"},
    {"solve that is interrupted keeps the old walkthrough",
     "echo old >w.keys; \"$T\" solve --engine explicit --threads 1 BIG.QAV -o w.keys & pid=$!; "
     "wait_until '[ -e /proc/$pid/fd ]'; sleep 0.3; kill -INT $pid; wait $pid",
     130, "interrupted after", "[ \"$(cat w.keys)\" = old ] && echo ok"},
    {"map as a picture without Graphviz keeps the old picture",
     "echo old >old.svg; PATH=/nowhere \"$T\" map GAME.QAV --format svg -o old.svg", 2,
     "old.svg: error: cannot run Graphviz's dot",
     "[ \"$(cat old.svg)\" = old ] && ls | grep -qx old.svg && echo ok"},

    // Outputs that are not plain files are written as compilers write them.
    {"compile into a named pipe",
     "\"$T\" compile g.toml -o plain.QAV; mkfifo out.QAV; cat out.QAV >got & "
     "\"$T\" compile g.toml -o out.QAV; code=$?; wait; exit $code",
     0, "", "[ -p out.QAV ] && cmp -s got plain.QAV && echo ok"},
    {"compile into /dev/null", "\"$T\" compile g.toml -o /dev/null", 0, "",
     "[ -c /dev/null ] && echo ok"},
    {"compile onto a symbolic link",
     "echo old >target.QAV; ln -s target.QAV link.QAV; \"$T\" compile g.toml -o link.QAV", 0, "",
     "[ -L link.QAV ] && cmp -s target.QAV GAME.QAV && echo ok"},
    {"compile onto a mode-600 file",
     "echo old >p.QAV; chmod 600 p.QAV; \"$T\" compile g.toml -o p.QAV", 0, "",
     "[ \"$(stat -c %a p.QAV)\" = 600 ] && cmp -s p.QAV GAME.QAV && echo ok"},
    {"compile onto a hard-linked file",
     "echo old >a.QAV; ln a.QAV b.QAV; \"$T\" compile g.toml -o a.QAV", 0, "",
     "[ a.QAV -ef b.QAV ] && cmp -s b.QAV GAME.QAV && echo ok"},
    {"compile onto a read-only file",
     "echo old >r.QAV; chmod 444 r.QAV; \"$T\" compile g.toml -o r.QAV", 2,
     "r.QAV: error: cannot write: permission denied", "[ \"$(cat r.QAV)\" = old ] && echo ok"},
    {"decompile onto a mode-600 symbolic link's target",
     "echo old >t.toml; chmod 600 t.toml; ln -s t.toml s.toml; \"$T\" decompile GAME.QAV -o s.toml",
     0, "",
     "[ -L s.toml ] && [ \"$(stat -c %a t.toml)\" = 600 ] && grep -q Hall t.toml && echo ok"},
    {"compile whose standard error breaks leaves no temporary file",
     "printf '[game\\n' >bad.toml; \"$T\" compile bad.toml -o out.QAV 2>&1 | true", 0, "",
     "! [ -e out.QAV ] && echo ok"},

    // Standard output is checked: a failure is one line and exit code 2,
    // also when the output is larger than one buffer of the stream.
    {"test --generate to a full device", "\"$T\" test --generate GAME.QAV >/dev/full", 2,
     "standard output: error: cannot write: no space left on device\n"},
    {"a long decompile to a full device", "\"$T\" decompile \"$DEMO\" >/dev/full", 2,
     "standard output: error: cannot write: no space left on device\n"},
    {"a long test run to a full device",
     "{ echo 'game GAME.QAV'; for n in $(seq 400); do printf 'thread %s\\n> look\\n' $n; done; } "
     ">t.tests; \"$T\" test t.tests >/dev/full",
     2, "standard output: error: cannot write: no space left on device\n"},

    {"decompile to a full device", "\"$T\" decompile GAME.QAV >/dev/full", 2,
     "standard output: error: cannot write: no space left on device\n"},
    {"check to a full device", "\"$T\" check GAME.QAV >/dev/full", 2,
     "standard output: error: cannot write: no space left on device\n"},
    {"help to a full device", "\"$T\" --help >/dev/full", 2,
     "standard output: error: cannot write: no space left on device\n"},
    {"map to a full device", "\"$T\" map GAME.QAV >/dev/full", 2,
     "standard output: error: cannot write: no space left on device\n"},
    {"solve to a full device", "\"$T\" solve GAME.QAV >/dev/full", 2,
     "standard output: error: cannot write: no space left on device\nGAME.QAV: won in"},

    // Play's outputs: never the game, even when its name is typed.
    {"a record named as the game typed at the prompt",
     "printf 'GAME\\r' | \"$T\" --record GAME.QAV >/dev/null", 13,
     "GAME.QAV: error: this run writes to it (as the record or the transcript)", GAME_UNCHANGED},
    {"a transcript named as the game typed at the prompt",
     "printf 'game\\r' | \"$T\" --transcript GAME.QAV >/dev/null", 13,
     "this run writes to it (as the record or the transcript)", GAME_UNCHANGED},
    {"a transcript that is the record", "\"$T\" --record f --transcript f GAME.QAV </dev/null", 2,
     "f: error: the transcript cannot be the record\n", "! [ -s f ] && echo ok"},
    {"a typed game with a record keeps the keys typed",
     "printf 'GAME\\rlook\\r' | \"$T\" --record r.keys >/dev/null", 100, "",
     "[ \"$(cat r.keys)\" = \"$(printf 'GAME\\r\\nlook\\r\\n')\" ] && echo ok"},
    {"a replay of a game that comes through a pipe plays the game both times",
     "printf 'look\\r' >save.keys; mkfifo P.QAV; cat GAME.QAV >P.QAV & "
     "\"$T\" --replay save.keys P.QAV </dev/null >out",
     100, "", "grep -q '^ Hall ' out && grep -q 'moves: 1' out && echo ok"},
    {"Ctrl-C during a replay's unseen run",
     "yes look | head -1000000 | tr '\\n' '\\r' >save.keys; mkfifo keys; "
     "\"$T\" --replay save.keys GAME.QAV <keys >out & pid=$!; exec 4>keys; "
     "wait_until '[ -e /proc/$pid/fd ]'; sleep 0.3; kill -INT $pid; wait $pid",
     255, "", "! grep -q Hall out && echo ok"},

    // Names and texts are shown, never obeyed, by the terminal.
    {"a file name with a control sequence, in play",
     "\"$T\" \"$(printf 'x\\033[31mRED.QAV')\" </dev/null", 2,
     "x\\x1B[31mRED.QAV: error: no such file"},
    {"a file name with a control sequence, in map", "\"$T\" map \"$(printf 'x\\033[31mRED.QAV')\"",
     2, "x\\x1B[31mRED.QAV: error: "},
    {"a file name with a control sequence, in solve's summary",
     "cp GAME.QAV \"$(printf 'x\\033[31mRED.QAV')\"; "
     "\"$T\" solve \"$(printf 'x\\033[31mRED.QAV')\" >/dev/null",
     0, "x\\x1B[31mRED.QAV: won in", "! grep -q \"$(printf '\\033')\" err && echo ok"},
    {"a UTF-8 file name in the map's title", "cp GAME.QAV café.QAV; \"$T\" map café.QAV >out", 0,
     "", "grep -q 'label=\"café.QAV\"' out && echo ok"},
};

// The leading :: picks GoogleTest's namespace. Inside tamblewick a plain testing means the
// project's own helpers, such as testing::run_shell.
class Outputs : public ::testing::TestWithParam<OutputCase> {};

// Builds the folder anew for one row, runs its script, then compares the exit code, the standard
// error and the files left behind. These comparisons are EXPECTs, so one failing row reports
// everything that differs.
TEST_P(Outputs, AreSafeAndFailuresAreSaidOnce) {
  const OutputCase& c = GetParam();
  TempDir dir;
  auto game = testing::blank_game();
  game->rooms[1].name = "Hall";
  game->actions[40].command = "win";
  game->actions[40].room = ANY_ROOM;
  game->actions[40].once_mark = "N";
  dir.write("GAME.QAV", game_file_text(*game));
  // The copy is written separately and is not a link, so a script that damages GAME.QAV cannot
  // change what it is compared with.
  dir.write("orig.QAV", game_file_text(*game));
  // The blank game is used as it comes, without the win command, for the rows that need a search
  // to finish without finding a win.
  dir.write("UNWON.QAV", game_file_text(*testing::blank_game()));
  // 39 actions, each done once in any order: 2^39 states, a search no test waits for.
  auto big = testing::blank_game();
  // Slots 1 to 39 are filled, and slot 40, which holds the winning command in GAME.QAV, is left as
  // blank_game made it. With each action either done or not, 2^39 is about 550 billion
  // combinations, so the interrupted solve is still searching when its signal arrives.
  for (int a = 1; a < ACTION_COUNT; ++a) {
    big->actions[a].command = "press " + std::to_string(a);
    big->actions[a].room = ANY_ROOM;
    // The mark makes an action count as done after its first use, which is what doubles the number
    // of states with each action added.
    big->actions[a].once_mark = "N";
  }
  dir.write("BIG.QAV", game_file_text(*big));
  // Makes g.toml from the game and proves that it compiles back to the same bytes. Rows that
  // compile g.toml rely on this when they compare their output with GAME.QAV. The chain stops at
  // the first failing step, and c.QAV is removed so that scripts start with only the described
  // files.
  const testing::ShellRun compiled =
      testing::run_shell(dir.path,
                         "\"$T\" decompile GAME.QAV -o g.toml && \"$T\" compile g.toml -o c.QAV && "
                         "cmp -s c.QAV GAME.QAV && rm c.QAV");
  // This is an ASSERT because with a wrong g.toml the rows would fail for reasons that have
  // nothing to do with their outputs.
  ASSERT_EQ(compiled.exit_code, 0)
      << "GAME.QAV does not compile back from its source: " << compiled.err;

  // The path of the demo game is joined in at compile time and put in single quotes, so spaces in
  // the source folder do no harm. It is set in front of the script only; the check below is passed
  // on without it.
  const testing::ShellRun run = testing::run_shell(
      dir.path, std::string("DEMO='" TAMBLEWICK_SOURCE_DIR "/games/DEMO.QAV'; ") + c.script);
  EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
  // The test for an empty string has to come first, since the length minus one would otherwise
  // wrap around and index far outside the text. An empty err compares two empty strings, so such a
  // row says nothing about the standard error.
  if (c.err[0] == '\0' || c.err[std::strlen(c.err) - 1] == '\n') {
    // Only the beginning is compared, so more lines may follow. An expected text ending in a line
    // end does fix its whole line: "r.keys: error: the record cannot be the game file\n" leaves no
    // room for a further explanation on that line.
    EXPECT_EQ(run.err.substr(0, std::strlen(c.err)), c.err);
  } else {
    // Without a final line end the text may stand anywhere. The row for solve to a full device
    // uses this to span two lines, the output error and the start of the summary after it.
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
  if (c.check[0] != '\0') {
    // The check runs as a second shell command after the program has ended, so it sees the files
    // as they were left.
    EXPECT_TRUE(testing::says_ok(dir.path, c.check)) << c.check;
  }
  // Applies to every row, whether the program succeeded, refused or was interrupted. The echo is
  // added here because NO_TEMPORARY, unlike GAME_UNCHANGED, only sets a status.
  EXPECT_TRUE(testing::says_ok(dir.path, std::string(NO_TEMPORARY) + " && echo ok"))
      << "a temporary file was left behind";
}

// Makes one test of each row, so a new row needs no other registration. The last argument supplies
// the parameter part of the test name, which GoogleTest requires to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Cases, Outputs, ::testing::ValuesIn(OUTPUT_CASES),
                         testing::case_name<OutputCase>);

// However much a search is allowed to store, it ends in words: done, or out
// of memory with its exit code, never an abort.
TEST(Outputs, AHugeStateLimitNeverAborts) {
  TempDir dir;
  // The limit is 2^32 - 2, so memory may well run out before the state count stops the search. The
  // walkthrough is thrown away, as only the way the run ends matters.
  const testing::ShellRun run =
      testing::run_shell(dir.path, "\"$T\" solve \"" TAMBLEWICK_SOURCE_DIR
                                   "/games/DEMO.QAV\" --max-states 4294967294 >/dev/null");
  // This comes before the other checks because the sanitizer ends the process in its own way, with
  // neither of the exit codes accepted below.
  if (run.err.find("AddressSanitizer: allocator is out of memory") != std::string::npos)
    GTEST_SKIP() << "under AddressSanitizer an allocation too large aborts, never throws";
  // Which of the two endings occurs depends on the memory at hand, so both pass: 0 for a finished
  // search and 12 for running out.
  EXPECT_TRUE(run.exit_code == 0 || run.exit_code == 12) << run.exit_code << " " << run.err;
  // The GNU C++ runtime prints this word when an exception is left uncaught, so its absence shows
  // that a failed allocation was handled.
  EXPECT_EQ(run.err.find("terminate"), std::string::npos) << run.err;
  if (run.exit_code == 12) {
    // Compared as a whole, so running out of memory must give this one line and nothing before or
    // after it.
    EXPECT_EQ(run.err, "tamblewick: error: out of memory\n");
  }
}

}  // namespace
}  // namespace tamblewick
