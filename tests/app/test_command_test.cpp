// `tamblewick test` and `tamblewick new` as an author runs them: results, bless, JUnit, bad input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "gamefile/files.hpp"
#include "gamefile/writer.hpp"
#include "support/case_names.hpp"
#include "support/session.hpp"
#include "support/shell.hpp"

namespace tamblewick {
namespace {

using testing::run_program;

// One room with a bell to ring: ringing it wins.
std::string bell_game() {
  auto world = testing::blank_game();
  // A reference, so the fields set below end up in the world that is turned into text.
  Action& ring = world->actions[40];
  ring.command = "ring bell";
  ring.room = 1;
  ring.response = "Dong.";
  ring.once_mark = "N";
  return game_file_text(*world);
}

std::string read(const std::filesystem::path& path) {
  // The second argument is 16777216, twice the 8 MiB at which the program refuses a test file.
  return read_whole_file(path.string(), 1 << 24).bytes;
}

// A folder of its own for each test, with the game already in it. A test writes its thread file
// with tests() and then runs the program on it with test().
struct Folder {
  testing::TempDir dir;
  // Members are initialised in the order they are declared, so dir has to stay above game, whose
  // initialiser writes into that folder.
  std::filesystem::path game = dir.write("BELL.QAV", bell_game());
  std::filesystem::path tests(const std::string& text) const {
    return dir.write("bell.tests", "game BELL.QAV\n" + text);
  }
  // Runs the test subcommand with the folder as working directory and no keys, so names such as
  // "bell.tests" need no path.
  testing::ProgramResult test(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), "test");
    return run_program(arguments, "", dir.path);
  }
};

// Follows one file through its life: not blessed, half blessed, wholly blessed and passing, then
// changed so that one thread fails. Each step relies on the file the step before it left behind.
TEST(TestCommand, BlessesThenPassesAndFailsWithTheThreadsLineAndDiff) {
  Folder folder;
  const auto file = folder.tests("thread ring\n> look\n> ring bell\n\nthread quiet\n> look\n");
  const auto unblessed = folder.test({"bell.tests"});
  EXPECT_EQ(unblessed.exit_code, 1);
  EXPECT_NE(unblessed.out.find("bell.tests:2: thread \"ring\": has no expected transcript yet"),
            std::string::npos)
      << unblessed.out;
  EXPECT_NE(unblessed.out.find("\n0 passed, 2 failed\n"), std::string::npos);

  ::umask(022);
  const auto bless = folder.test({"bell.tests", "--bless", "--thread", "ring"});
  EXPECT_EQ(bless.exit_code, 1) << bless.err;  // "quiet" is still not blessed
  EXPECT_NE(bless.out.find("bell.tests: blessed 1 thread\n"), std::string::npos) << bless.out;
  struct stat status {};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  // The umask set above is inherited by the program, so the mode expected does not depend on who
  // runs the tests: 0666 without 022 is 0644. A blessed file must not end up with narrower rights,
  // such as those of a private temporary file.
  EXPECT_EQ(status.st_mode & 0777, 0644u);
  // Blessing writes the rows shown under the command that produced them, each behind a bar, and an
  // empty row as a bar alone.
  EXPECT_NE(read(file).find("> ring bell\n|\n| Dong.\n"), std::string::npos) << read(file);

  // --thread names the threads to bless; the test file may come after it.
  ASSERT_EQ(folder.test({"--bless", "--thread", "quiet", "bell.tests"}).exit_code, 0);
  const auto passes = folder.test({"BELL.QAV", "bell.tests", "--junit", "results.xml"});
  EXPECT_EQ(passes.exit_code, 0) << passes.out;
  // Exact, so a run in which everything passes prints its totals and nothing else.
  EXPECT_EQ(passes.out, "2 passed, 0 failed\n");
  EXPECT_NE(read(folder.dir.path / "results.xml")
                .find("<testcase classname=\"bell.tests\" "
                      "name=\"ring\""),
            std::string::npos);

  // A changed answer: the thread's line, the diff and the state.
  std::string text = read(file);
  // The expectation is changed, not the game. Seven is the length of "| Dong.", so just those
  // characters are replaced.
  text.replace(text.find("| Dong."), 7, "| Ding.");
  // Drops the first line, since tests() puts the game line back; otherwise the file would have
  // two.
  folder.tests(text.substr(text.find('\n') + 1));
  const auto fails = folder.test({"bell.tests", "--junit", "results.xml"});
  EXPECT_EQ(fails.exit_code, 1);
  // Commands are counted from 1 within the thread: look is the first and ring bell the second.
  EXPECT_NE(fails.out.find("thread \"ring\": differs after command 2 'ring bell'\n--- bell.tests\n"
                           "+++ what BELL.QAV shows now\n"),
            std::string::npos)
      << fails.out;
  // Minus is what the file expects and plus is what the game shows now, so the edited "Ding." is
  // on the minus side.
  EXPECT_NE(fails.out.find("-| Ding.\n+| Dong.\n"), std::string::npos);
  EXPECT_NE(fails.out.find("(only the text differs)"), std::string::npos);
  EXPECT_NE(fails.out.find("\n1 passed, 1 failed\n"), std::string::npos);
  // The quotes around the thread's name must be escaped, as they stand inside an XML attribute.
  EXPECT_NE(read(folder.dir.path / "results.xml").find("<failure message=\"thread &quot;ring"),
            std::string::npos);
}

// Each case gives bad content or bad arguments and must end with its own exit code and message,
// with the test file left as it was.
TEST(TestCommand, BadInputIsAClearErrorAtItsLineAndLosesNothing) {
  const struct {
    const char* name;
    // May hold a NUL, so the binary case gives its length: 9 bytes for the thread line and 7 for
    // "> lo", the NUL, "k" and the newline make 16. Without the length the string would stop at
    // the NUL.
    std::string tests;  // after the game line
    std::vector<std::string> arguments;
    int exit_code;
    std::string says;  // on standard output or error
  } cases[] = {
      {"a missing game",
       "",
       {"MISSING.tests"},
       2,
       "MISSING.tests: error: cannot read: no such file"},
      {"binary",
       std::string("thread t\n> lo\0k\n", 16),
       {"bell.tests"},
       2,
       "bell.tests:3: error: a NUL byte"},
      {"keys after the end",
       "thread t\n> ring bell\n>\n> look\n",
       {"bell.tests"},
       1,
       "bell.tests:5: thread \"t\": the game ended (won) after command 2 ''"},
      {"a stray line",
       "thread t\nring bell\n",
       {"bell.tests"},
       2,
       "bell.tests:3: error: not a line of a test file"},
      {"two games", "thread t\n", {"BELL.QAV", "OTHER.QAV"}, 2, "two games given"},
      {"no such thread to bless",
       "thread t\n",
       {"bell.tests", "--bless", "--thread", "x"},
       2,
       "no thread is named \"x\""},
  };
  for (const auto& c : cases) {
    Folder folder;
    const auto file = folder.tests(c.tests);
    const auto result = folder.test(c.arguments);
    EXPECT_EQ(result.exit_code, c.exit_code) << c.name << "\n" << result.err << result.out;
    // Problems with a thread go to standard output and problems with a file or the arguments to
    // standard error, so both are searched together.
    EXPECT_NE((result.err + result.out).find(c.says), std::string::npos)
        << c.name << "\n"
        << result.err << result.out;
    // Compares the whole file, which also shows that the case with --bless wrote nothing once its
    // thread name was refused.
    EXPECT_EQ(read(file), "game BELL.QAV\n" + c.tests) << c.name;
  }
}

TEST(TestCommand, TheGameLineIsReadFromTheTestFilesFolder) {
  Folder folder;
  std::filesystem::create_directory(folder.dir.path / "t");
  // From t, ../BELL.QAV is the game in the folder above. Taken from the working directory of the
  // first run, the same name would point outside the temporary folder.
  folder.dir.write("t/bell.tests", "game ../BELL.QAV\nthread t\n> ring bell\n");
  folder.dir.write("t/lost.tests", "# where is it?\ngame ../NOPE.QAV\nthread t\n");
  EXPECT_EQ(folder.test({"t/bell.tests", "--bless"}).exit_code, 0);
  // Calls run_program directly because Folder::test would run in the folder above t.
  const auto lost = run_program({"test", "bell.tests", "lost.tests"}, "", folder.dir.path / "t");
  EXPECT_EQ(lost.exit_code, 2);
  EXPECT_NE(lost.err.find("lost.tests:2: error: the game ../NOPE.QAV does not exist"),
            std::string::npos)
      << lost.err;
  // The file with the missing game sets the exit code to 2, but the other file is still run and
  // counted.
  EXPECT_NE(lost.out.find("1 passed, 0 failed"), std::string::npos);
}

TEST(TestCommand, ACrLfFileIsReadAndBlessedWithItsLineEnds) {
  Folder folder;
  // Written without tests(), which would put a game line ending in a bare LF in front.
  const auto file = folder.dir.write("bell.tests", "game BELL.QAV\r\nthread t\r\n> ring bell\r\n");
  ASSERT_EQ(folder.test({"bell.tests", "--bless"}).exit_code, 0);
  const std::string text = read(file);
  // If blessing added its lines with a bare LF, there would be more LFs than CRs.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(text.begin(), text.end(), '\r'));
  EXPECT_EQ(folder.test({"bell.tests"}).out, "1 passed, 0 failed\n");
}

// Root can write to a file whatever its mode, so waiting for the write to fail is not enough; the
// refusal has to come from looking at the mode.
TEST(TestCommand, AReadOnlyFileIsNotBlessedEvenByRoot) {
  Folder folder;
  const auto file = folder.tests("thread t\n> ring bell\n");
  ::chmod(file.c_str(), 0444);
  const auto result = folder.test({"bell.tests", "--bless"});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.err.find("read-only"), std::string::npos) << result.err;
  EXPECT_EQ(read(file), "game BELL.QAV\nthread t\n> ring bell\n");
}

TEST(TestCommand, GenerateWritesANewFileThatPassesAndNeverReplacesOne) {
  Folder folder;
  const auto generated = folder.test({"--generate", "BELL.QAV", "-o", "new.tests"});
  EXPECT_EQ(generated.exit_code, 0) << generated.err;
  const std::string text = read(folder.dir.path / "new.tests");
  EXPECT_NE(text.find("game BELL.QAV\n\nthread shortest win\n"), std::string::npos) << text;
  // The generated thread already carries its transcript, so it passes without being blessed first.
  EXPECT_EQ(folder.test({"new.tests"}).out, "1 passed, 0 failed\n");
  const auto again = folder.test({"--generate", "BELL.QAV", "-o", "new.tests"});
  EXPECT_EQ(again.exit_code, 2);
  EXPECT_NE(again.err.find("exists already"), std::string::npos);
  // The second run was refused, and the file must still hold what the first one wrote.
  EXPECT_EQ(read(folder.dir.path / "new.tests"), text);
}

TEST(NewCommand, WritesAStarterThatCompilesCleanAndNeverOverwrites) {
  testing::TempDir dir;
  const auto made = run_program({"new", "start.toml"}, "", dir.path);
  EXPECT_EQ(made.exit_code, 0) << made.err;
  const auto compiled = run_program({"compile", "--strict", "start.toml"}, "", dir.path);
  EXPECT_EQ(compiled.exit_code, 0) << compiled.err;
  // Searches for the marker of a single warning, with its colons, because the summary line
  // contains the word "warnings" even when there are none.
  EXPECT_EQ(compiled.err.find(": warning:"), std::string::npos) << compiled.err;
  EXPECT_NE(compiled.err.find("0 errors, 0 warnings"), std::string::npos) << compiled.err;
  // Solves start.QAV, the output of the compile step above, so the starter is shown to be winnable
  // as well as free of errors.
  EXPECT_EQ(run_program({"solve", "start.QAV"}, "", dir.path).exit_code, 0);

  const auto kept = dir.write("mine.toml", "# my game\n");
  const auto refused = run_program({"new", "mine.toml"}, "", dir.path);
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_NE(refused.err.find("mine.toml: error: exists already"), std::string::npos) << refused.err;
  EXPECT_EQ(read(kept), "# my game\n");
}

// Each script runs in a folder holding BELL.QAV (won by "ring bell") and
// bell.tests, its one thread "t" still to be blessed, with $T the program
// and $DEMO the demo game. `says` is a part of what it printed (standard
// output, then standard error, in the folder's `out`); `check`, run
// afterwards, prints "ok" when the files are as they must be.
struct CommandCase {
  const char* name;
  // Bytes that are awkward to write are given to printf in octal: \302\233 is U+009B in UTF-8 and
  // \357\277\276 is U+FFFE, which XML cannot hold.
  const char* script;
  int exit_code;
  // Found anywhere in the output. An empty string is found in any output, so such a case rests on
  // its exit code and its check.
  const char* says;
  // Backslashes pass through C++, the shell's double quotes and a Python string, each of which
  // halves them: eight before xEF become four, then two, then the single one in the name compared.
  const char* check = "";
};

void PrintTo(const CommandCase& c, std::ostream* out) {
  *out << c.name;
}

// The test makes bell.orig before the script starts, so this compares with the file as first
// written. A script that writes its own bell.tests has to copy it again.
constexpr const char* TESTS_UNCHANGED = "cmp -s bell.tests bell.orig && echo ok";
// Runs every tool on s.toml and prints the exit codes they gave, once each.
constexpr const char* EVERY_TOOL =
    "for c in compile check map solve decompile chart 'test --generate'; do "
    "$T $c s.toml >/dev/null 2>>tools.err; echo $?; done | sort -u";

const CommandCase COMMAND_CASES[] = {
    // new: the placeholder replaced once, the name made safe for its comments.
    {"new GAME.toml", "timeout 20 \"$T\" new GAME.toml && \"$T\" compile --strict GAME.toml", 0,
     "wrote GAME.toml", "grep -q 'compile GAME.toml ' GAME.toml && echo ok"},
    {"new with a name that holds GAME",
     "timeout 20 \"$T\" new MYGAMES.toml && \"$T\" compile --strict MYGAMES.toml", 0,
     "0 errors, 0 warnings", "grep -q 'solve MYGAMES.QAV' MYGAMES.toml && echo ok"},
    {"new NAME.toml names NAME in its recipe", "\"$T\" new NAME.toml", 0, "wrote NAME.toml",
     "grep -q 'compile NAME.toml ' NAME.toml && grep -q 'writes NAME.QAV' NAME.toml && "
     "grep -q -- '-o NAME.tests' NAME.toml && ! grep -q 'NAME.toml.QAV' NAME.toml && echo ok"},
    {"new with a line break in the name",
     "f=\"$(printf 'a\\nb.toml')\"; timeout 20 \"$T\" new \"$f\" && \"$T\" compile --strict \"$f\"",
     0, "0 errors, 0 warnings", "grep -q 'compile a.x0Ab.toml' a*b.toml && echo ok"},

    // --generate says a search that stopped at its limit, as solve does.
    {"generate that stops at the state limit",
     "\"$T\" test --generate \"$DEMO\" --max-states 1000 -o d.tests", 3,
     "DEMO.QAV: error: no threads: the search stopped at the limit of 1000 states",
     "! [ -e d.tests ] && ! grep -q 'cannot be won' out && echo ok"},
    {"generate says one command and one thread in the singular",
     "\"$T\" test --generate BELL.QAV -o one.tests", 0, "one.tests: 1 thread for BELL.QAV\n",
     "grep -q '^# the shortest win: 1 command, score' one.tests && echo ok"},
    {"generate for a game whose name no game line can hold",
     "f=\"$(printf 'a\\nb.QAV')\"; cp BELL.QAV \"$f\"; \"$T\" test --generate \"$f\" -o n.tests", 2,
     "n.tests: error: no threads written: the file would then be refused at its line 5",
     "! [ -e n.tests ] && echo ok"},
    {"generate of a source with errors", "printf '[game\\n' >e.toml; \"$T\" test --generate e.toml",
     1, "e.toml:1:"},

    // --bless writes nothing that the tool would refuse, and says so.
    {"bless that would make the file too large",
     "python3 -c \"import sys; pad = 8388608 - 65; sys.stdout.write('game BELL.QAV\\n' + "
     "('#' * 99 + '\\n') * (pad // 100) + '#' * (pad % 100 - 1) + '\\nthread t\\n> ring "
     "bell\\n')\" >bell.tests; cp bell.tests bell.orig; \"$T\" test bell.tests --bless",
     2, "bell.tests: error: cannot bless: the file would then be refused (larger than 8 MiB",
     "grep -q '0 passed, 1 failed' out && cmp -s bell.tests bell.orig && echo ok"},
    {"bless of a read-only file is no pass", "chmod 444 bell.tests; \"$T\" test bell.tests --bless",
     2, "bell.tests: error: cannot bless: the file is read-only",
     "grep -q '0 passed, 1 failed' out && cmp -s bell.tests bell.orig && echo ok"},
    {"bless onto a named pipe", "mkfifo f.tests; timeout 10 \"$T\" test BELL.QAV f.tests --bless",
     2, "f.tests: error: cannot bless: not a regular file"},
    {"bless takes the game for a game, never a thread", "\"$T\" test --bless BELL.QAV bell.tests",
     0, "bell.tests: blessed 1 thread\n", "grep -q '^= won' bell.tests && echo ok"},
    {"bless followed by a thread's name", "\"$T\" test bell.tests --bless t", 2,
     "t: error: no such game; a thread to bless is named with --thread t\n", TESTS_UNCHANGED},
    {"a thread named without bless", "\"$T\" test bell.tests --thread t", 2,
     "--thread requires --bless", TESTS_UNCHANGED},

    // No control byte reaches the terminal raw; JUnit XML is always well-formed.
    {"a C1 control in a thread's name",
     "printf 'game BELL.QAV\\nthread a\\302\\233b\\n> ring bell\\n' >bell.tests; "
     "\"$T\" test bell.tests",
     2, "bell.tests:2: error: a control character (U+009B): a test file holds none but tabs"},
    {"an escape in a thread asked to be blessed",
     "\"$T\" test bell.tests --bless --thread \"$(printf 'x\\033[2Jy')\"", 2,
     "--thread: no thread is named \"x\\x1B[2Jy\"",
     "! grep -q \"$(printf '\\033')\" out && echo ok"},
    {"JUnit XML of names XML cannot hold",
     "f=\"$(printf 'bad\\377.tests')\"; printf 'game BELL.QAV\\nthread \\357\\277\\276\\n> ring "
     "bell\\nthread a\\tb\\n> ring bell\\n' >\"$f\"; \"$T\" test \"$f\" --junit r.xml",
     1, "0 passed, 2 failed",
     "python3 -c \"import xml.dom.minidom as m; d = m.parse('r.xml'); "
     "names = [c.getAttribute('name') for c in d.getElementsByTagName('testcase')]; "
     "suite = d.getElementsByTagName('testsuite')[0].getAttribute('name'); "
     "assert names == ['\\\\\\\\xEF\\\\\\\\xBF\\\\\\\\xBE', 'a\\\\tb'], names; "
     "assert suite == 'bad\\\\\\\\xFF.tests', suite; print('ok')\""},
    {"JUnit counts failing threads as failures and file problems as errors",
     "printf 'game BELL.QAV\\nthread t\\n> ring bell\\nthread u\\n> ring bell\\n' >bell.tests; "
     "\"$T\" test bell.tests --bless --thread t >/dev/null; printf 'thread\\n' >bad.tests; "
     "\"$T\" test bell.tests bad.tests --junit r.xml",
     2, "1 passed, 1 failed",
     "python3 -c \"import xml.dom.minidom as m; "
     "s = m.parse('r.xml').getElementsByTagName('testsuite'); "
     "got = [(x.getAttribute('name'), x.getAttribute('tests'), x.getAttribute('failures'), "
     "x.getAttribute('errors')) for x in s]; "
     "assert got == [('bell.tests', '2', '1', '0'), ('bad.tests', '1', '0', '1')], got; "
     "print('ok')\""},

    // One exit code for one failure, from every tool that reads a source.
    {"a source too large to read, from every tool",
     "printf '[game]\\nintro = \"%s\"\\n' \"$(head -c 10000000 /dev/zero | tr '\\0' a)\" "
     ">s.toml; [ \"$(EVERY)\" = 27 ] || { EVERY; exit 1; }",
     0, ""},
    {"a source with errors, from every tool",
     "printf '[game\\n' >s.toml; [ \"$(EVERY)\" = 1 ] || { EVERY; exit 1; }", 0, ""},
};

class Commands : public ::testing::TestWithParam<CommandCase> {};

// Runs a script in a new Folder, then compares the exit code, searches the output and looks at the
// files.
TEST_P(Commands, EndAsTheyShouldAndSayWhy) {
  const CommandCase& c = GetParam();
  Folder folder;
  folder.tests("thread t\n> ring bell\n");
  // Fatal, because without the copy the checks that a file is unchanged would have nothing to
  // compare with.
  ASSERT_TRUE(testing::says_ok(folder.dir.path, "cp bell.tests bell.orig && echo ok"));
  // Makes the loop a shell function, so that a script can capture its output. Seven runs that
  // agree leave one line after sort -u, such as 27; a second code adds a line and the comparison
  // fails. $c is unquoted in the loop so that 'test --generate' splits into two words.
  const std::string every = std::string("EVERY() { ") + EVERY_TOOL + "; }; ";
  // Both streams go to the file out, which the checks can search afterwards, and it is then copied
  // to standard error so that it arrives in run.err. The script's exit code is saved first, as cat
  // would replace it.
  const testing::ShellRun run = testing::run_shell(
      folder.dir.path, std::string("DEMO='" TAMBLEWICK_SOURCE_DIR "/games/DEMO.QAV'; ") + every +
                           "{ " + c.script + "; } >out 2>&1; code=$?; cat out >&2; exit $code");
  EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
  EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  if (c.check[0] != '\0') {
    // Runs after the script in the same folder, where out, any results file and the test files
    // still are.
    EXPECT_TRUE(testing::says_ok(folder.dir.path, c.check)) << c.check;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Commands, ::testing::ValuesIn(COMMAND_CASES),
                         testing::case_name<CommandCase>);

}  // namespace
}  // namespace tamblewick
