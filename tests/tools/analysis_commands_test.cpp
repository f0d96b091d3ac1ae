// The analyses on the command line: solve --dead-ends, check --deep and chart.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "gamefile/writer.hpp"
#include "source/source_decompile.hpp"
#include "support/sanitizers.hpp"
#include "support/shell.hpp"
#include "tools/analysis_fixtures.hpp"

namespace tamblewick {
namespace {

namespace fixtures = testing::fixtures;
using testing::run_program;

// Each test writes a small fixture game into a temporary folder of its own, runs the program there
// with the folder as working directory, and checks the exit code and what was said. Because the
// program starts in that folder, arguments and expected messages can name the game by its bare
// file name. The expected texts come from working the fixture through by hand, so changing a
// fixture changes the state counts and traps looked for here.
std::string written(const testing::TempDir& dir, const char* name, const World& game) {
  return dir.write(name, game_file_text(game)).string();
}

// The whole line, newline included, is compared wherever a lever game is searched for traps. The
// 661 is a line of the game file as written out, so a change to the file's layout moves it. One
// state is lost: the player in the Hall, lever pulled, rope still in the Crypt.
const std::string LEVER_TRAP =
    "LEVER.QAV:661: warning: action 1 (pull lever), command: trap: after 'pull lever' the game "
    "can no longer be won: the way east from Hall to Crypt never opens again; Crypt is never "
    "entered again; the rope (in Crypt) can never be carried again; 1 state lost; shortest way "
    "in: pull lever\n";

TEST(AnalysisCommands, SolveDeadEndsPrintsEachTrapAtItsLineWithItsCost) {
  testing::TempDir dir;
  written(dir, "LEVER.QAV", *fixtures::lever_closes_the_crypt());
  // The traps are explained on the solver's own states, or, when those hold
  // the score too, on a search without it: the same lines either way.
  for (const bool full_score : {false, true}) {
    // Without -o the walkthrough goes to standard output; here it is thrown away, and the traps
    // are read from the error stream.
    std::vector<std::string> arguments{"solve", "LEVER.QAV", "--dead-ends", "-o", "/dev/null"};
    if (full_score) arguments.push_back("--full-score");
    const auto result = run_program(arguments, "", dir.path);
    EXPECT_EQ(result.exit_code, 0) << full_score;
    EXPECT_NE(result.err.find(LEVER_TRAP), std::string::npos) << full_score << "\n" << result.err;
  }
}

// Under an address-space limit, with 15 threads asked for: the default
// state limit is met before memory runs out (exit 3), and a limit past what
// memory holds ends in words with what the search reached (exit 12), never
// by a signal, run after run.
TEST(AnalysisCommands, ASearchUnderAnAddressSpaceLimitEndsInWords) {
  if (BUILT_WITH_ADDRESS_SANITIZER) GTEST_SKIP() << "the sanitizer maps more than any such limit";
  testing::TempDir dir;
  written(dir, "VAST.QAV", *fixtures::vast_game());
  // ulimit runs in the shell started for this one command, so the limit binds that shell and the
  // program but not the test process. It counts in KiB: 50000 is a little under 49 MiB.
  const auto under_limit = [&](const std::string& options) {
    return testing::run_shell(
        dir.path, "ulimit -v 50000; \"$T\" solve --engine explicit --threads 15 " + options +
                      " VAST.QAV >/dev/null");
  };
  const testing::ShellRun limited = under_limit("");
  EXPECT_EQ(limited.exit_code, 3) << limited.err;
  // rfind with position 0 tries only the start of the text, so this demands that the message comes
  // first on the error stream, with nothing before it.
  EXPECT_EQ(limited.err.rfind("VAST.QAV: stopped at the limit of ", 0), 0u) << limited.err;
  for (int run = 1; run <= 3; ++run) {
    const testing::ShellRun failed = under_limit("--max-states 4294967294");
    EXPECT_EQ(failed.exit_code, 12) << "run " << run << ": " << failed.err;
    EXPECT_EQ(failed.err.rfind("tamblewick: error: out of memory after ", 0), 0u) << failed.err;
    // The figures in the middle of the message depend on where memory ran out, so only its
    // beginning and its end are compared.
    EXPECT_NE(failed.err.find(" commands deep, without a win (--max-states sets a lower limit)\n"),
              std::string::npos)
        << failed.err;
  }
}

TEST(AnalysisCommands, CheckDeepAddsTheSearchedFindingsToTheCount) {
  testing::TempDir dir;
  written(dir, "LEVER.QAV", *fixtures::lever_closes_the_crypt());
  const auto plain = run_program({"check", "LEVER.QAV"}, "", dir.path);
  const auto deep = run_program({"check", "--deep", "LEVER.QAV"}, "", dir.path);
  EXPECT_EQ(deep.exit_code, 0);
  // The plain check must not mention the trap, which shows that the finding below comes from the
  // search --deep adds.
  EXPECT_EQ(plain.out.find("trap:"), std::string::npos);
  EXPECT_NE(deep.out.find(LEVER_TRAP), std::string::npos) << deep.out;
  // The trap is only a warning: the same deep check exits 0 without --strict and 1 with it.
  const auto strict = run_program({"check", "--deep", "--strict", "LEVER.QAV"}, "", dir.path);
  EXPECT_EQ(strict.exit_code, 1);
}

TEST(AnalysisCommands, ChartWritesDotOrSvg) {
  testing::TempDir dir;
  written(dir, "CELLAR.QAV", *fixtures::branches_that_join());
  const auto dot = run_program({"chart", "CELLAR.QAV"}, "", dir.path);
  EXPECT_EQ(dot.exit_code, 0) << dot.err;
  // Opening the door (action 5) needs the box opened (action 2) first, so the fixture itself
  // dictates this edge.
  EXPECT_NE(dot.out.find("  action2 -> action5;\n"), std::string::npos) << dot.out;
  const auto svg =
      run_program({"chart", "CELLAR.QAV", "--format", "svg", "-o", "chart.svg"}, "", dir.path);
  EXPECT_EQ(svg.exit_code, 0) << svg.err;
  // file_size throws when the file is missing, so this fails for a chart never written as well as
  // for an empty one.
  EXPECT_TRUE(std::filesystem::file_size(dir.path / "chart.svg") > 0);
}

TEST(AnalysisCommands, ASearchStoppedAtTheStateLimitSaysSoAndExits3) {
  testing::TempDir dir;
  written(dir, "LEVER.QAV", *fixtures::lever_closes_the_crypt());
  struct Case {
    std::vector<std::string> arguments;
    std::string said;
  };
  // The game has 9 states, so a limit of 2 stops each of these searches early. The first argument
  // is the subcommand, which names the case when it fails.
  for (const Case& c :
       {Case{{"check", "--deep", "--max-states", "2", "LEVER.QAV"}, "stopped at the limit"},
        Case{{"chart", "--max-states", "2", "LEVER.QAV"}, "stopped at the limit"},
        Case{{"prove", "--max-states", "2", "LEVER.QAV", "-o", "proof"},
             "no deep check, chart or test threads"}}) {
    const auto result = run_program(c.arguments, "", dir.path);
    EXPECT_EQ(result.exit_code, 3) << c.arguments[0];
    EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path / "proof"));  // nothing half known is written
}

// Counts the places where the part begins, which equals the number of lines only if the part
// occurs at most once in each. The search resumes one character on, so overlapping finds count
// too: "aa" is found twice in "aaa". The part must not be empty, as that matches at every
// position.
std::size_t lines_with(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

TEST(AnalysisCommands, SolveDeadEndsCountsTheTrapsItPrints) {
  testing::TempDir dir;
  written(dir, "URN.QAV", *fixtures::two_traps_equally_near());
  const auto result =
      run_program({"solve", "--dead-ends", "URN.QAV", "-o", "/dev/null"}, "", dir.path);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // The six states are Hall and Yard with both things whole, the Pit with the urn smashed, Hall
  // and Yard with the vase smashed, and the Pit with both smashed. Only the first two can still
  // win.
  EXPECT_NE(result.err.find("URN.QAV: 4 of 6 states can no longer win, in 2 traps\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(lines_with(result.err, ": trap: after '"), 2u) << result.err;
  // The one that loses most first.
  EXPECT_LT(result.err.find("after 'smash vase'"), result.err.find("after 'smash urn'"));
}

TEST(AnalysisCommands, EveryToolPlacesAFindingOnASourceAtItsLineAndColumn) {
  testing::TempDir dir;
  dir.write("lever.toml", decompile_game(*fixtures::lever_closes_the_crypt(), "lever.toml"));
  const std::regex placed(R"(lever\.toml:\d+:\d+: warning: action "pull_lever", command: trap: )");
  const auto solved =
      run_program({"solve", "--dead-ends", "lever.toml", "-o", "/dev/null"}, "", dir.path);
  EXPECT_TRUE(std::regex_search(solved.err, placed)) << solved.err;
  const auto checked = run_program({"check", "--deep", "lever.toml"}, "", dir.path);
  EXPECT_TRUE(std::regex_search(checked.out, placed)) << checked.out;
  const auto proved = run_program({"prove", "lever.toml"}, "", dir.path);
  EXPECT_TRUE(std::regex_search(proved.out, placed)) << proved.out;
  // prove reports its findings on standard output, as check does, while solve uses the error
  // stream. A trap on both streams would be reported twice.
  EXPECT_FALSE(std::regex_search(proved.err, placed)) << "the trap is said twice:\n" << proved.err;
}

TEST(AnalysisCommands, ProveWritesEveryAnswerOfOneSearchIntoItsFolder) {
  testing::TempDir dir;
  written(dir, "LEVER.QAV", *fixtures::lever_closes_the_crypt());
  const auto result = run_program({"prove", "LEVER.QAV", "-o", "proof"}, "", dir.path);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find(LEVER_TRAP), std::string::npos) << result.out;
  // With the lever up, the player is in either room and the rope is in the Hall, in the Crypt or
  // carried: 6 states. Once it is pulled the player stays in the Hall, with the same three places
  // for the rope: 3 more. Of these 9, only the one with the rope left in the Crypt is lost.
  EXPECT_NE(result.err.find("LEVER.QAV: 1 of 9 states can no longer win, in 1 trap\n"),
            std::string::npos)
      << result.err;
  // The file names are built from the game's name without its extension, so LEVER.QAV gives
  // LEVER.tests.
  for (const char* name : {"LEVER.walkthrough", "LEVER-chart.dot", "LEVER.tests"})
    EXPECT_TRUE(std::filesystem::exists(dir.path / "proof" / name)) << name;
  // The threads it wrote pass, the trap's among them.
  const auto tests = run_program({"test", "proof/LEVER.tests"}, "", dir.path);
  EXPECT_EQ(tests.exit_code, 0) << tests.out << tests.err;
  EXPECT_NE(tests.out.find("0 failed"), std::string::npos) << tests.out;
  // Its walkthrough is solve's.
  const auto solved = run_program({"solve", "LEVER.QAV"}, "", dir.path);
  // Opened as binary so that the bytes are compared with solve's output just as they were written.
  std::ifstream walkthrough(dir.path / "proof" / "LEVER.walkthrough", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(walkthrough), {}), solved.out);
}

TEST(AnalysisCommands, ChartOfAGameThatCannotBeWonSaysSo) {
  testing::TempDir dir;
  auto game = fixtures::branches_that_join();
  // One changed mark on the last action is enough to leave this otherwise winnable fixture without
  // a win.
  game->actions[ACTION_COUNT].once_mark = "Y";
  written(dir, "NEVER.QAV", *game);
  const auto result = run_program({"chart", "NEVER.QAV"}, "", dir.path);
  EXPECT_EQ(result.exit_code, 1);
  // The whole error stream is compared, so no other message may appear. The exit code 1 keeps this
  // apart from a search stopped at its limit, which exits 3.
  EXPECT_EQ(result.err, "NEVER.QAV: error: no chart: the game cannot be won\n");
  EXPECT_TRUE(result.out.empty());
}

}  // namespace
}  // namespace tamblewick
