#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/solve.hpp"
#include "world/world.hpp"

namespace tamblewick {

// Threads for a new test file, found by the solver: the shortest win, the
// shortest win with the full score, one thread into each trap, and as few
// further threads as cover between them every action that can become done.

struct GeneratedThread {
  std::string name;
  std::vector<std::string> comments;
  std::vector<std::string> keys;
};

struct GeneratedThreads {
  std::vector<GeneratedThread> threads;
  std::vector<std::string> notes;  // what was not found, for the file's head
  // The search for the shortest win stopped at its state limit: nothing is
  // known of the game's wins, and no thread is generated.
  bool stopped_at_limit = false;
  std::uint64_t states = 0;  // those it had stored then
};

// The threads from what the searches found: `shortest` a search for dead
// ends (so its space explored whole, its traps), `full` one for the full
// score.
GeneratedThreads generate_threads(const World& game, const SolveResult& shortest,
                                  const SolveResult& full);
// The same, searching the game within the limits.
GeneratedThreads generate_threads(const World& game, const SearchLimits& limits);

// The generated threads as a new test file's text: a head that says how
// they were made (and the notes), the `game` line, and each thread played
// to its expected transcript.
std::string generated_file_text(const World& game, const std::string& game_line,
                                const GeneratedThreads& generated);
// The `game` line of a test file written to `output` (standard output
// when empty: the current folder) for the game at `game_path`.
std::string game_line_for(const std::string& game_path, const std::string& output);

// A walkthrough's commands as key lines: a quit question is answered "n".
std::vector<std::string> key_lines_of(const std::vector<std::string>& walkthrough);

}  // namespace tamblewick
