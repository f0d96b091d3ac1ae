// `tamblewick test` and `tamblewick new` as an author runs them: results, bless, JUnit, bad input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "gamefile/files.hpp"
#include "gamefile/writer.hpp"
#include "support/session.hpp"

namespace tamblewick {
namespace {

using testing::run_program;

// One room with a bell to ring: ringing it wins.
std::string bell_game() {
  auto world = testing::blank_game();
  Action& ring = world->actions[40];
  ring.command = "ring bell";
  ring.room = 1;
  ring.response = "Dong.";
  ring.once_mark = "N";
  return game_file_text(*world);
}

std::string read(const std::filesystem::path& path) {
  return read_whole_file(path.string(), 1 << 24).bytes;
}

struct Folder {
  testing::TempDir dir;
  std::filesystem::path game = dir.write("BELL.QAV", bell_game());
  std::filesystem::path tests(const std::string& text) const {
    return dir.write("bell.tests", "game BELL.QAV\n" + text);
  }
  testing::ProgramResult test(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), "test");
    return run_program(arguments, "", dir.path);
  }
};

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
  EXPECT_EQ(status.st_mode & 0777, 0644u);
  EXPECT_NE(read(file).find("> ring bell\n|\n| Dong.\n"), std::string::npos) << read(file);

  // --thread names the threads to bless; the test file may come after it.
  ASSERT_EQ(folder.test({"--bless", "--thread", "quiet", "bell.tests"}).exit_code, 0);
  const auto passes = folder.test({"BELL.QAV", "bell.tests", "--junit", "results.xml"});
  EXPECT_EQ(passes.exit_code, 0) << passes.out;
  EXPECT_EQ(passes.out, "2 passed, 0 failed\n");
  EXPECT_NE(read(folder.dir.path / "results.xml")
                .find("<testcase classname=\"bell.tests\" "
                      "name=\"ring\""),
            std::string::npos);

  // A changed answer: the thread's line, the diff and the state.
  std::string text = read(file);
  text.replace(text.find("| Dong."), 7, "| Ding.");
  folder.tests(text.substr(text.find('\n') + 1));
  const auto fails = folder.test({"bell.tests", "--junit", "results.xml"});
  EXPECT_EQ(fails.exit_code, 1);
  EXPECT_NE(fails.out.find("thread \"ring\": differs after command 2 'ring bell'\n--- bell.tests\n"
                           "+++ what BELL.QAV shows now\n"),
            std::string::npos)
      << fails.out;
  EXPECT_NE(fails.out.find("-| Ding.\n+| Dong.\n"), std::string::npos);
  EXPECT_NE(fails.out.find("(only the text differs)"), std::string::npos);
  EXPECT_NE(fails.out.find("\n1 passed, 1 failed\n"), std::string::npos);
  EXPECT_NE(read(folder.dir.path / "results.xml").find("<failure message=\"thread &quot;ring"),
            std::string::npos);
}

TEST(TestCommand, BadInputIsAClearErrorAtItsLineAndLosesNothing) {
  const struct {
    const char* name;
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
    EXPECT_NE((result.err + result.out).find(c.says), std::string::npos)
        << c.name << "\n"
        << result.err << result.out;
    EXPECT_EQ(read(file), "game BELL.QAV\n" + c.tests) << c.name;
  }
}

TEST(TestCommand, TheGameLineIsReadFromTheTestFilesFolder) {
  Folder folder;
  std::filesystem::create_directory(folder.dir.path / "t");
  folder.dir.write("t/bell.tests", "game ../BELL.QAV\nthread t\n> ring bell\n");
  folder.dir.write("t/lost.tests", "# where is it?\ngame ../NOPE.QAV\nthread t\n");
  EXPECT_EQ(folder.test({"t/bell.tests", "--bless"}).exit_code, 0);
  const auto lost = run_program({"test", "bell.tests", "lost.tests"}, "", folder.dir.path / "t");
  EXPECT_EQ(lost.exit_code, 2);
  EXPECT_NE(lost.err.find("lost.tests:2: error: the game ../NOPE.QAV does not exist"),
            std::string::npos)
      << lost.err;
  EXPECT_NE(lost.out.find("1 passed, 0 failed"), std::string::npos);
}

TEST(TestCommand, ACrLfFileIsReadAndBlessedWithItsLineEnds) {
  Folder folder;
  const auto file = folder.dir.write("bell.tests", "game BELL.QAV\r\nthread t\r\n> ring bell\r\n");
  ASSERT_EQ(folder.test({"bell.tests", "--bless"}).exit_code, 0);
  const std::string text = read(file);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(text.begin(), text.end(), '\r'));
  EXPECT_EQ(folder.test({"bell.tests"}).out, "1 passed, 0 failed\n");
}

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
  EXPECT_EQ(folder.test({"new.tests"}).out, "1 passed, 0 failed\n");
  const auto again = folder.test({"--generate", "BELL.QAV", "-o", "new.tests"});
  EXPECT_EQ(again.exit_code, 2);
  EXPECT_NE(again.err.find("exists already"), std::string::npos);
  EXPECT_EQ(read(folder.dir.path / "new.tests"), text);
}

TEST(NewCommand, WritesAStarterThatCompilesCleanAndNeverOverwrites) {
  testing::TempDir dir;
  const auto made = run_program({"new", "start.toml"}, "", dir.path);
  EXPECT_EQ(made.exit_code, 0) << made.err;
  const auto compiled = run_program({"compile", "--strict", "start.toml"}, "", dir.path);
  EXPECT_EQ(compiled.exit_code, 0) << compiled.err;
  EXPECT_EQ(compiled.err.find(": warning:"), std::string::npos) << compiled.err;
  EXPECT_NE(compiled.err.find("0 errors, 0 warnings"), std::string::npos) << compiled.err;
  EXPECT_EQ(run_program({"solve", "start.QAV"}, "", dir.path).exit_code, 0);

  const auto kept = dir.write("mine.toml", "# my game\n");
  const auto refused = run_program({"new", "mine.toml"}, "", dir.path);
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_NE(refused.err.find("mine.toml: error: exists already"), std::string::npos) << refused.err;
  EXPECT_EQ(read(kept), "# my game\n");
}

}  // namespace
}  // namespace tamblewick
