#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/screen.hpp"

namespace tamblewick {

// The studio's engine: what the authors' page asks of the tools, each
// answer a JSON text for the page's script. Game files live in the
// module's own file system, where the loader reads them as it reads any.

// Compiles and checks a source exactly as `tamblewick compile` does and
// writes the game file to `game_path` when it compiles. The answer: every
// finding with its source line and column, the counts, the map's DOT and
// where each room, exit, item and action stands in the source. The map
// is titled with `file_name`, as `tamblewick map` titles it.
std::string studio_compile(std::string_view source, const std::string& game_path,
                           std::string_view file_name);

// The source of a game file, as `tamblewick decompile` writes it.
std::string studio_decompile(const std::string& game_path, std::string_view file_name);

// How the studio's searches run: on one thread, telling `progress` how
// far they have come.
struct StudioSolve {
  void (*progress)(int depth, double states, double seconds) = nullptr;
};

// Plays every thread of a test file (tamblewick-test(5)) on the game file
// at `game_path`, whatever game the file names, and judges each as
// `tamblewick test` does; with `bless`, instead the file's text with every
// failing thread that can be blessed blessed (or only the thread `only`,
// counted from 0), unless that text would not read back as a test file.
// `progress` is told the threads played so far and their number.
struct StudioTests {
  bool bless = false;
  int only = -1;
  void (*progress)(int played, double threads, double seconds) = nullptr;
};
std::string studio_tests(std::string_view tests_text, const std::string& game_path,
                         const StudioTests& options);

// A text (as code points) as the runner lays it on its 80-column screen
// when it prints it: the rows it fills, and whether it was cut at 255.
std::string studio_preview(const std::vector<int>& code_points);

// The starter game of `tamblewick new NAME.toml`, for a new game named `name`.
std::string studio_new_game(std::string_view name);

// The studio's Prove: one search of every state and every answer of it,
// as `tamblewick prove` gives them: the shortest and the full-score
// searches' answers (the walkthroughs, with the traps), the deep check's
// findings at their places in the source, the chart's DOT (titled
// `file_name`) with the records' places, and a new test file's text.
std::string studio_prove(std::string_view source, const std::string& game_path,
                         std::string_view file_name, const StudioSolve& options);

// Keys as the page sends them: a character's code point or one of these.
inline constexpr int STUDIO_ENTER = -1;
inline constexpr int STUDIO_BACKSPACE = -2;
inline constexpr int STUDIO_ESCAPE = -3;
inline constexpr int STUDIO_UP = -4;
inline constexpr int STUDIO_DOWN = -5;

// Plays the game file from its start with the keys given and leaves the
// screen as it stands when they run out (or when the run ends). The
// answer: whether the run ended, its exit code and error line, the cursor.
std::string studio_play(const std::string& game_path, const std::vector<int>& keys, Screen& screen);

// A text as a JSON string, quotes included.
std::string json_string(std::string_view text);

}  // namespace tamblewick
