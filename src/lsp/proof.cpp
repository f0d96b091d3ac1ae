// The analyses behind the editor's proof: one exploration of every state, its findings and its
// shortest win.
#include "lsp/proof.hpp"

#include <stdexcept>

#include "analysis/proof.hpp"

namespace tamblewick::lsp {

namespace {

// Does nothing without a callback, so callers need not test for one.
void say(const ProofOptions& options, const std::string& step) {
  if (options.progress != nullptr) options.progress(options.progress_context, step);
}

std::string stopped_verdict(ProofEnd end, std::uint64_t states) {
  if (end == ProofEnd::state_limit)
    return "not proved: the search stopped at its limit of " + std::to_string(states) + " states";
  return "not proved: the search was stopped";
}

std::string won_verdict(std::size_t commands) {
  return "won in " + std::to_string(commands) + (commands == 1 ? " command" : " commands");
}

// How an incomplete proof stopped.
ProofEnd end_of(const Proof& proof) {
  // One interrupted search is enough to report an interruption; an incomplete proof with none is
  // put down to the state limit.
  const bool interrupted = proof.shortest.end == SearchEnd::interrupted ||
                           proof.full.end == SearchEnd::interrupted ||
                           proof.deep.end == ExploreEnd::interrupted;
  return interrupted ? ProofEnd::interrupted : ProofEnd::state_limit;
}

}  // namespace

// Calls prove_game once under the caller's limits and turns its result into a verdict. A proof cut
// short keeps its state count but no findings, and shortest_win stays -1.
EditorProof prove_for_editor(const World& game, const ProofOptions& options) {
  EditorProof editor;
  try {
    say(options, "searching every state");
    SearchLimits limits;
    limits.threads = options.threads;
    limits.max_states = options.max_states;
    limits.interrupted = options.interrupted;
    const Proof proof = prove_game(game, limits);
    // Taken before the completeness check, because the verdict of a stopped search names this
    // count.
    editor.states = proof.shortest.states;
    if (!proof_complete(proof)) {
      editor.end = end_of(proof);
      editor.verdict = stopped_verdict(editor.end, editor.states);
      return editor;
    }
    editor.findings = proof.deep.findings;
    if (proof.shortest.end == SearchEnd::won) {
      // The walkthrough's size serves as the count of commands: 23 entries give 23 and "won in 23
      // commands", one gives "won in 1 command".
      editor.shortest_win = static_cast<int>(proof.shortest.walkthrough.size());
      editor.verdict = won_verdict(proof.shortest.walkthrough.size());
    } else {
      editor.verdict = "cannot be won: none of the " + std::to_string(proof.shortest.states) +
                       " states the player can reach wins";
    }
  } catch (const std::length_error& error) {
    // The whole result is replaced, so nothing set before the throw is left in it.
    editor =
        EditorProof{ProofEnd::too_large, 0, {}, -1, std::string("not proved: ") + error.what()};
  }
  return editor;
}

}  // namespace tamblewick::lsp
