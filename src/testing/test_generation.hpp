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

GeneratedThreads generate_threads(const World& game, const SolveOptions& search);

// A walkthrough's commands as key lines: a quit question is answered "n".
std::vector<std::string> key_lines_of(const std::vector<std::string>& walkthrough);

}  // namespace tamblewick
