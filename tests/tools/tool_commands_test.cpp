// `tamblewick compile` and `tamblewick decompile` as a user runs them: what
// they write, what they refuse, and that a refused run loses nothing.
#include <gtest/gtest.h>

#include "gamefile/files.hpp"
#include "support/session.hpp"

namespace tamblewick {
namespace {

using testing::run_program;

const std::string SOURCE = R"([game]
intro = "Hi."
ending = "Bye."
cannot_take = "No."
cannot_examine = "No."
not_understood = "Eh?"

[[rooms]]
id = "hall"
name = "Hall"

[[actions]]
id = "win"
slot = 40
command = "get up"
room = "any"
once = true
)";

// Line ends come through unchanged, so callers compare against strings that spell out \r\n.
std::string read(const std::filesystem::path& path) {
  return read_whole_file(path.string(), 1 << 22).bytes;
}

TEST(CompileCommand, WritesTheGameBesideItsSourceAndPointsFindingsIntoTheSource) {
  testing::TempDir dir;
  const auto source = dir.write("game.toml", SOURCE);
  // With no -o the name comes from the source: game.toml gives game.QAV in the same folder.
  const auto result = run_program({"compile", source.string()}, "");
  // A warning alone leaves the exit code at 0; the same source under --strict gives 1 in the next
  // test. The whole of standard error is compared, so the order, finding first and then the
  // summary, is tested too.
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // The checker's warning about the phrase, at the phrase in the source.
  EXPECT_EQ(result.err, source.string() +
                            ":15:11: warning: action \"win\", command: the phrase \"get up\" "
                            "holds \"get \": the built-in get command answers it too\n"
                            "wrote " +
                            (dir.path / "game.QAV").string() +
                            ": 1 room, 0 items, 1 action; 0 errors, 1 warning\n");
  const std::string game = read(dir.path / "game.QAV");
  // Eight characters are "Hall" and two line ends. SOURCE gives the room no description, and the
  // line after its name comes out empty.
  EXPECT_EQ(game.substr(0, 8), "Hall\r\n\r\n");
  const auto check = run_program({"check", (dir.path / "game.QAV").string()}, "");
  EXPECT_EQ(check.exit_code, 0);
}

TEST(CompileCommand, ErrorsWriteNothingAndKeepTheOldFile) {
  testing::TempDir dir;
  // One old game serves as the output of all the cases, so its bytes must survive each refused run
  // in turn.
  const auto old_game = dir.write("G.QAV", "the old game\r\n");
  struct {
    const char* name;
    std::string source;
    std::vector<std::string> options;
    int exit_code;
    std::string message;  // part of standard error
  } cases[] = {
      {"a number the field cannot hold",
       SOURCE + "points = 100\n",
       {},
       1,
       ":18:10: error: points = 100 does not fit a two-character field (-9 to 99)"},
      {"a syntax error", "[game\n", {}, 1, ":1:6: error: "},
      {"not UTF-8", "[game]\nintro = \"\xff\"\n", {}, 1, ":2:"},
      {"an unwinnable game",
       SOURCE.substr(0, SOURCE.size() - 12),
       {},
       1,
       ":12:1: error: action \"win\", once: the winning action is not once = true"},
      {"warnings under --strict", SOURCE, {"--strict"}, 1, "nothing written"},
  };
  for (const auto& c : cases) {
    // The same g.toml is rewritten for each case, which keeps the folder at two files however many
    // cases there are.
    const auto source = dir.write("g.toml", c.source);
    std::vector<std::string> arguments{"compile", source.string(), "-o", old_game.string()};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const auto result = run_program(arguments, "");
    EXPECT_EQ(result.exit_code, c.exit_code) << c.name << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.name << ": " << result.err;
    EXPECT_EQ(read(old_game), "the old game\r\n") << c.name;
  }
  // Counted before the forced run below: g.toml and G.QAV are the two files expected.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path)) ++files;
  EXPECT_EQ(files, 2u) << "a temporary file was left behind";

  // --force writes a game the check finds errors in; the source must still be sound.
  const auto source = dir.write("g.toml", SOURCE.substr(0, SOURCE.size() - 12));
  const auto forced =
      run_program({"compile", source.string(), "-o", old_game.string(), "--force"}, "");
  // Forcing changes whether the file is written, not the verdict: the error still gives 1.
  EXPECT_EQ(forced.exit_code, 1);
  // The old file began with "the ol", so finding "Hall" and a line end here shows that it was
  // replaced.
  EXPECT_EQ(read(old_game).substr(0, 6), "Hall\r\n");
}

// The checker finds a command before its alt_command; written the other way
// round on one line, they are listed as they stand, by column.
TEST(CompileCommand, ListsSeveralFindingsOnOneLineByColumn) {
  testing::TempDir dir;
  dir.write("one.toml",
            "actions = [ { id = \"w\", slot = 40, room = \"any\", once = true, alt_command = "
            "\"Ring\", command = \"Win\" } ]\n"
            "rooms = [ { id = \"a\", description = \"D.\", name = \"A\" } ]\n"
            "[game]\nintro = \"x.\"\nending = \"y.\"\ncannot_take = \"a\"\n"
            "cannot_examine = \"b\"\nnot_understood = \"c\"\n");
  // Both tools run inside the folder and get a bare file name, so the findings start with
  // "one.toml". The two streams are joined because the test is about order and not about which
  // stream a tool writes to.
  for (const char* tool : {"compile", "check"}) {
    const auto result = run_program({tool, "one.toml"}, "", dir.path);
    const std::string all = result.out + result.err;
    // Columns 77 and 95 are the opening quotes of "Ring" and "Win" on the first line, which holds
    // the whole action.
    const std::size_t alt = all.find("one.toml:1:77: warning: action \"w\", alt_command:");
    const std::size_t command = all.find("one.toml:1:95: warning: action \"w\", command:");
    ASSERT_NE(alt, std::string::npos) << tool << "\n" << all;
    // Both positions must be known before they are compared: npos is the largest size_t, so a
    // missing command finding would otherwise pass as coming after alt.
    ASSERT_NE(command, std::string::npos) << tool << "\n" << all;
    EXPECT_LT(alt, command) << tool << "\n" << all;
    EXPECT_NE(all.find("0 errors, 2 warnings"), std::string::npos) << all;
  }
}

TEST(CompileCommand, RefusesBadFilesClearly) {
  testing::TempDir dir;
  const auto source = dir.write("g.toml", SOURCE);
  std::filesystem::create_directory(dir.path / "folder.QAV");
  // A source that cannot be read gives the system's error number, as from
  // every tool; an output that cannot be written gives 2.
  struct {
    std::vector<std::string> arguments;
    // 2 is also the number for a missing source, so the code alone does not tell a failed read
    // from a failed write; the message does. A folder given as the source gives 21.
    int exit_code;
    std::string message;
  } cases[] = {
      {{"compile", (dir.path / "none.toml").string()},
       2,
       "none.toml: error: cannot read: no such file"},
      {{"compile", dir.path.string()}, 21, ": error: cannot read: is a folder"},
      {{"compile", source.string(), "-o", source.string()},
       2,
       "the output would be the source itself"},
      {{"compile", source.string(), "-o", (dir.path / "folder.QAV").string()},
       2,
       "folder.QAV: error: cannot write: is a folder"},
      {{"compile", source.string(), "-o", (dir.path / "no/such/G.QAV").string()},
       2,
       "G.QAV: error: cannot write: no such file"},
  };
  for (const auto& c : cases) {
    const auto result = run_program(c.arguments, "");
    // In each case the last argument is the path being refused, so it serves as the name of the
    // case.
    EXPECT_EQ(result.exit_code, c.exit_code) << c.arguments.back();
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  // One case names the source as its own output, so this would catch a run that emptied or
  // replaced it before refusing.
  EXPECT_EQ(read(source), SOURCE);
}

TEST(DecompileCommand, WritesTheSourceThatCompilesBackAndRefusesToOverwriteTheGame) {
  testing::TempDir dir;
  const std::string demo = TAMBLEWICK_SOURCE_DIR "/games/DEMO.QAV";
  // The game arrives on standard input under the path /dev/stdin, and without -o the source goes
  // to standard output.
  const auto to_stdout = run_program({"decompile", "/dev/stdin"}, read(demo));
  EXPECT_EQ(to_stdout.exit_code, 0) << to_stdout.err;
  EXPECT_NE(to_stdout.out.find("id = \"wind_clockwork\"\nslot = 40\n"), std::string::npos);

  const std::string source = (dir.path / "demo.toml").string();
  EXPECT_EQ(run_program({"decompile", demo, "-o", source}, "").exit_code, 0);
  // The two runs name the same game by different paths, so the first line is left out of the
  // comparison. Text with no newline at all makes substr throw, which fails the test.
  const auto after_heading = [](const std::string& text) { return text.substr(text.find('\n')); };
  EXPECT_EQ(after_heading(read(source)), after_heading(to_stdout.out));
  const std::string game = (dir.path / "DEMO.QAV").string();
  EXPECT_EQ(run_program({"compile", source, "-o", game}, "").exit_code, 0);
  // The round trip must be exact to the byte, from game to source and back to game.
  EXPECT_EQ(read(game), read(demo));

  // The compiled copy in the temporary folder is used here, so a run that did overwrite its input
  // would not touch the demo game.
  const auto itself = run_program({"decompile", game, "-o", game}, "");
  EXPECT_EQ(itself.exit_code, 2);
  EXPECT_NE(itself.err.find("the output would be the game file itself"), std::string::npos);
  EXPECT_EQ(read(game), read(demo));

  // The third line is a word, and loading stops there; the same 106 is the exit code and part of
  // the message.
  const auto bad = dir.write("BAD.QAV", "Hall\r\nA hall.\r\nfive\r\n");
  const auto unloadable = run_program({"decompile", bad.string()}, "");
  EXPECT_EQ(unloadable.exit_code, 106);
  EXPECT_NE(unloadable.err.find("Runtime error 106"), std::string::npos);
  EXPECT_EQ(run_program({"decompile", (dir.path / "NONE.QAV").string()}, "").exit_code, 2);
}

}  // namespace
}  // namespace tamblewick
