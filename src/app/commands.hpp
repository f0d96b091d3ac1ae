#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <string_view>

namespace tamblewick {

struct GameInput;
struct World;

// The program's command line: play by default, and a subcommand for each
// of the authors' tools. Each add_… function declares its subcommand on
// `app`; when that subcommand is given, its callback runs the tool and
// leaves the tool's exit code in `exit_code`.

struct PlayOptions {
  bool check = false;  // --check: the older spelling of `check GAME`
  bool screen = false;
  bool plain = false;
  std::string transcript;
  std::string record;  // --record FILE: the keys read, appended
  std::string replay;  // --replay FILE: keys played before the player's
  std::string game;
};

// The options of play, on the program itself.
void add_play_options(CLI::App& app, PlayOptions& options);
// Plays one run as the options say and returns its exit code.
int play(const PlayOptions& options);

// `check GAME`.
void add_check_command(CLI::App& app, int& exit_code);
// Loads the game as the runner would and reports what an author should
// know about it. Exit code 1 when it holds errors (or, when strict,
// warnings), the run-time error's number when it cannot be loaded.
// With `deep`, the search-backed findings follow (exit code 3 when the
// search stopped at its state limit).
struct SearchLimits;
int check_game_file(const std::string& path, bool strict = false,
                    const SearchLimits* deep = nullptr);

// `compile SOURCE.toml [-o GAME.QAV]` and `decompile GAME.QAV [-o SOURCE.toml]`.
void add_compile_command(CLI::App& app, int& exit_code);
void add_decompile_command(CLI::App& app, int& exit_code);

// `map GAME [-o FILE] [--format dot|svg]`: the rooms as a Graphviz graph.
void add_map_command(CLI::App& app, int& exit_code);

// Writes a Graphviz graph to the file (standard output when empty) as DOT
// or, with format "svg", laid out by Graphviz; the file is replaced only
// once complete. A failure is said once on stderr and gives
// EXIT_CANNOT_WRITE.
int write_graph(const std::string& dot, const std::string& format, const std::string& output);
// The game a tool reads, put in the register of the run's inputs
// (gamefile/files.hpp) as the game file or, by its name, the game's source.
void add_game_input(const std::string& path);
// EXIT_USAGE, said once ("OUTPUT: error: the output would be the game file
// itself; name another with -o"), when the output is one of the run's
// inputs, by any name; else 0. Every command asks it of every output before
// it does its work.
int refuse_output_over_input(const std::string& output, std::string_view option);

// `chart GAME [-o FILE] [--format dot|svg] [--threads N] [--max-states N]`:
// the puzzle dependency chart, derived from every state the game reaches.
void add_chart_command(CLI::App& app, int& exit_code);

// `solve GAME [--full-score] [--dead-ends] [--threads N] [--max-states N]
// [-o FILE]`: the shortest winning walkthrough, found by searching every
// state the game can reach.
void add_solve_command(CLI::App& app, int& exit_code);

// What the searching tools share: the dead ends of a search that sought
// them, said on standard error (how many states are lost, in how many
// traps, and with `trap_lines` each trap at the place of what sealed it),
// and the exit code of a search's end.
struct SolveResult;
struct SearchLimits;
void report_dead_ends(const SolveResult& result, const GameInput& input, bool trap_lines = true);
int exit_code_of(const SolveResult& result);
// How the search ended, in words: "won in 23 commands, score 37 out of 45".
std::string verdict(const SolveResult& result, bool dead_ends, bool full_score);
// Runs the search with Ctrl-C asking it to stop (through `limits`) and, at
// a terminal, a progress line for the game called `name`.
void run_interruptible(const std::string& name, SearchLimits& limits,
                       const std::function<void()>& search);

// `prove GAME [-o DIR] [--threads N] [--max-states N]`: one exploration of
// every state, every analysis: the shortest and full-score walkthroughs,
// the traps, the deep check's findings, the chart and generated threads,
// reported and, with -o, written into DIR.
void add_prove_command(CLI::App& app, int& exit_code);

// `test [GAME] FILE.tests... [--bless [THREAD...]] [--junit FILE]` and
// `test --generate GAME [-o FILE.tests]`: walkthrough tests of a game.
void add_test_command(CLI::App& app, int& exit_code);

// `new GAME.toml`: a starter game's source, never over an existing file.
void add_new_command(CLI::App& app, int& exit_code);

// `misses GAME FILE...`: the commands of players' key files and transcripts
// that the game did not understand, grouped and counted.
void add_misses_command(CLI::App& app, int& exit_code);

// `lsp`: the language server for game sources, over standard input and
// output.
void add_lsp_command(CLI::App& app, int& exit_code);

// A count and its noun, singular for one: "1 error", "2 errors".
inline std::string counted(unsigned long long count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// `help [COMMAND]`: the help of the program or of one of its commands.
void add_help_command(CLI::App& app, int& exit_code);

// Loads a game for one of the authors' tools: a game file, or its source
// (.toml) compiled in memory (tools/game_input.hpp). A file the loader
// rejects is reported on stderr as `check` reports it ("GAME: Runtime error
// ..."), and the error's number is returned; a source with errors has them
// reported at SOURCE:LINE:COLUMN and gives 1; 0 when the game was loaded.
int load_for_tool(const std::string& path, World& world);
// The same, keeping what was read: the game, and where each of its fields
// stands in the file or the source, to place a tool's findings.
int load_for_tool(const std::string& path, GameInput& input);

// The exit codes every command shares (each tool adds its own below 2 and
// above: 1 for findings, 3 for solve's limit, the run-time error's number
// when a game cannot be loaded):
// a file cannot be read or written, standard output included; the command
// line is wrong, or names an output that is refused.
inline constexpr int EXIT_CANNOT_WRITE = 2;
inline constexpr int EXIT_USAGE = 2;
// Memory ran out: the system's error number for it, as the runner's run-time
// errors are the system's numbers.
inline constexpr int EXIT_OUT_OF_MEMORY = 12;
// Anything else the program did not foresee (it says what).
inline constexpr int EXIT_INTERNAL_FAILURE = 70;

// The searching tools' ends (solve, check --deep, chart, test --generate,
// prove): the game cannot be won (or, for check, it has errors); the
// search reached its state limit first; it was interrupted (128 + SIGINT,
// as shells report it).
inline constexpr int EXIT_UNWINNABLE = 1;
inline constexpr int EXIT_STATE_LIMIT = 3;
inline constexpr int EXIT_INTERRUPTED = 130;

}  // namespace tamblewick
