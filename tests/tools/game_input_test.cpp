// The game a tool reads: a game file, or its source compiled in memory with
// every finding placed in the source.
#include "checks/game_input.hpp"

#include <gtest/gtest.h>

#include "gamefile/files.hpp"
#include "gamefile/loader.hpp"
#include "gamefile/writer.hpp"
#include "support/session.hpp"
#include "world/file_layout.hpp"

namespace tamblewick {
namespace {

using testing::run_program;

// Two rooms; the winning action's phrase draws a warning at line 16.
const std::string SOURCE = R"([game]
intro = "Hi."
ending = "Bye."
cannot_take = "No."
cannot_examine = "No."
not_understood = "Eh?"

[[rooms]]
id = "hall"
name = "Hall"
exits = { north = "yard" }

[[rooms]]
id = "yard"
name = "Yard"
exits = { south = "hall" }

[[actions]]
id = "win"
slot = 40
room = "yard"
command = "get up"
once = true
)";

// Joins the findings into one string, each closed by a newline, so one comparison checks their
// number, order, place and wording together.
std::string lines_of(const std::vector<PlacedFinding>& findings) {
  std::string lines;
  for (const PlacedFinding& f : findings) {
    lines += message_line(f.place,
                          f.severity == Severity::error ? MessageKind::error : MessageKind::warning,
                          f.what) +
             "\n";
  }
  return lines;
}

// Takes one source by two routes: compiled in memory, and written out as a game file and read
// back. The world and the finding must be the same by both; only the way the finding names its
// place and its action differs.
TEST(GameInput, ASourceIsTheGameItCompilesToWithItsFindingsInTheSource) {
  testing::TempDir dir;
  const std::string source = dir.write("g.toml", SOURCE).string();
  const GameInput input = read_game_input(source);
  // Stops here if nothing was loaded, because input.checked.world is dereferenced below.
  ASSERT_TRUE(input.loaded()) << lines_of(placed_findings(input));
  EXPECT_TRUE(input.from_source);

  // The same game as the file compile writes, loaded by the runner's loader.
  const std::string game = dir.write("G.QAV", input.game_text).string();
  World loaded;
  load_game(game, loaded);
  EXPECT_EQ(game_file_lines(*input.checked.world), game_file_lines(loaded));

  const MessagePlace command = field_place(input, action_field(40, action_line::COMMAND));
  EXPECT_EQ(command.line, 22);
  EXPECT_EQ(command.column, 11);
  EXPECT_EQ(lines_of(placed_findings(input)),
            source +
                ":22:11: warning: action \"win\", command: the phrase \"get up\" holds \"get \": "
                "the built-in get command answers it too\n");

  // The file compiled from it: the same finding at the file's line, by number.
  const GameInput file = read_game_input(game);
  ASSERT_TRUE(file.loaded());
  EXPECT_FALSE(file.from_source);
  // In a game file the field number is itself the line number, so one value is both the argument
  // and the expected line. The message has no column.
  const int line = action_field(40, action_line::COMMAND);
  EXPECT_EQ(field_place(file, line).line, line);
  EXPECT_EQ(lines_of(placed_findings(file)),
            game + ":" + std::to_string(line) +
                ": warning: action 40 (get up), command: the phrase \"get up\" holds \"get \": "
                "the built-in get command answers it too\n");
}

TEST(GameInput, ASourceWithErrorsOrNoSourceIsNotLoaded) {
  testing::TempDir dir;
  const std::string broken = dir.write("bad.TOML", SOURCE + "destination = \"yrad\"\n").string();
  const GameInput input = read_game_input(broken);
  EXPECT_TRUE(input.from_source);
  EXPECT_TRUE(input.compiled_failed());
  EXPECT_FALSE(input.loaded());
  EXPECT_EQ(lines_of(placed_findings(input)),
            broken + ":24:15: error: \"yrad\" is no room; did you mean \"yard\"?\n");

  const GameInput missing = read_game_input((dir.path / "none.toml").string());
  EXPECT_FALSE(missing.loaded());
  EXPECT_EQ(missing.read_error, ENOENT);
  EXPECT_EQ(input_failure_line(missing),
            (dir.path / "none.toml").string() + ": error: cannot read: no such file");
}

// check, map and solve take the source wherever they take a game file.
TEST(GameInput, EveryToolTakesASource) {
  testing::TempDir dir;
  const std::string source = dir.write("g.toml", SOURCE).string();
  const std::string game = (dir.path / "g.QAV").string();
  // Compiling without an output name must leave g.QAV beside g.toml, because the map and solve
  // comparisons below read it.
  ASSERT_EQ(run_program({"compile", source}, "").exit_code, 0);

  const auto checked = run_program({"check", source}, "");
  EXPECT_EQ(checked.exit_code, 0) << checked.err;
  EXPECT_EQ(checked.out, source +
                             ":22:11: warning: action \"win\", command: the phrase \"get up\" "
                             "holds \"get \": the built-in get command answers it too\n" +
                             source + ": 0 errors, 1 warning\n");
  // With --strict the single warning is enough for exit code 1, where the plain check gives 0.
  EXPECT_EQ(run_program({"check", "--strict", source}, "").exit_code, 1);

  std::string map = run_program({"map", source}, "").out;
  // The map names its input, so the names are made equal before comparing. The 6 is the length of
  // g.toml, and the replacement cannot form that name again, so the loop ends.
  for (std::size_t at; (at = map.find("g.toml")) != std::string::npos;) map.replace(at, 6, "g.QAV");
  EXPECT_EQ(map, run_program({"map", game}, "").out);
  const auto solved = run_program({"solve", source}, "");
  EXPECT_EQ(solved.exit_code, 0) << solved.err;
  EXPECT_EQ(solved.out, run_program({"solve", game}, "").out);

  const std::string broken = dir.write("bad.toml", SOURCE + "points = 100\n").string();
  for (const char* tool : {"check", "map", "solve", "decompile"}) {
    const auto refused = run_program({tool, broken}, "");
    EXPECT_EQ(refused.exit_code, 1) << tool;
    // Both streams are joined, so the test does not depend on which one a tool uses for the error.
    const std::string said = refused.err + refused.out;
    EXPECT_NE(said.find(broken + ":24:10: error: points = 100 does not fit a two-character field"),
              std::string::npos)
        << tool << ": " << said;
  }
  const auto missing = run_program({"map", (dir.path / "none.toml").string()}, "");
  // For a file that cannot be read, the exit code is the errno value itself.
  EXPECT_EQ(missing.exit_code, ENOENT);
  EXPECT_EQ(missing.err,
            (dir.path / "none.toml").string() + ": error: cannot read: no such file\n");
}

}  // namespace
}  // namespace tamblewick
