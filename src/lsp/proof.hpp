#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "checks/checker.hpp"
#include "world/world.hpp"

namespace tamblewick::lsp {

// What a search of every state the game can reach proves about it, for
// the editor: the findings only a search can give (traps at their sealing
// action with what they cost, actions never done, items never carried,
// the best score below the maximum) and whether and how soon it is won.
// The one place the server calls the analyses: their proof, from one
// exploration of every state.

struct ProofOptions {
  unsigned threads = 0;          // 0: every core
  std::uint64_t max_states = 0;  // 0: as many as fit in about 1 GiB
  const std::atomic<bool>* interrupted = nullptr;
  // Said between the searches: "finding the shortest win".
  void (*progress)(void* context, const std::string& step) = nullptr;
  void* progress_context = nullptr;
};

enum class ProofEnd { complete, state_limit, interrupted, too_large };

struct EditorProof {
  ProofEnd end = ProofEnd::complete;
  std::uint64_t states = 0;
  std::vector<Finding> findings;  // only when complete
  // Complete: the length of the shortest win, or -1 when it cannot be won.
  int shortest_win = -1;
  std::string verdict;  // "won in 23 commands", "cannot be won: ...", why the proof stopped
};

EditorProof prove_for_editor(const World& game, const ProofOptions& options);

}  // namespace tamblewick::lsp
