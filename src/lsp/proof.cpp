// The analyses behind the editor's proof: the deep check's findings and the shortest win.
#include "lsp/proof.hpp"

#include <stdexcept>

#include "analysis/deep_check.hpp"
#include "analysis/solve.hpp"

namespace tamblewick::lsp {

namespace {

void say(const ProofOptions& options, const std::string& step) {
  if (options.progress != nullptr) options.progress(options.progress_context, step);
}

std::string stopped_verdict(ProofEnd end, std::uint64_t states) {
  if (end == ProofEnd::state_limit)
    return "not proved: the search stopped at its limit of " + std::to_string(states) + " states";
  return "not proved: the search was stopped";
}

ProofEnd end_of(DeepCheckEnd end) {
  if (end == DeepCheckEnd::interrupted) return ProofEnd::interrupted;
  return end == DeepCheckEnd::state_limit ? ProofEnd::state_limit : ProofEnd::complete;
}

ProofEnd end_of(SearchEnd end) {
  if (end == SearchEnd::interrupted) return ProofEnd::interrupted;
  return end == SearchEnd::state_limit ? ProofEnd::state_limit : ProofEnd::complete;
}

std::string won_verdict(std::size_t commands) {
  return "won in " + std::to_string(commands) + (commands == 1 ? " command" : " commands");
}

}  // namespace

EditorProof prove_for_editor(const World& game, const ProofOptions& options) {
  EditorProof proof;
  try {
    say(options, "searching every state");
    DeepCheckOptions deep_options{options.threads, options.max_states, options.interrupted};
    DeepCheck deep = deep_check(game, deep_options);
    proof.states = deep.states;
    proof.end = end_of(deep.end);
    if (proof.end != ProofEnd::complete) {
      proof.verdict = stopped_verdict(proof.end, proof.states);
      return proof;
    }
    say(options, "finding the shortest win");
    SolveOptions solve_options;
    solve_options.threads = options.threads;
    solve_options.max_states = options.max_states;
    solve_options.interrupted = options.interrupted;
    const SolveResult solved = solve_game(game, solve_options);
    proof.end = end_of(solved.end);
    if (proof.end != ProofEnd::complete) {
      proof.verdict = stopped_verdict(proof.end, solved.states);
      return proof;
    }
    proof.findings = std::move(deep.findings);
    if (solved.end == SearchEnd::won) {
      proof.shortest_win = static_cast<int>(solved.walkthrough.size());
      proof.verdict = won_verdict(solved.walkthrough.size());
    } else {
      proof.verdict = "cannot be won: none of the " + std::to_string(solved.states) +
                      " states the player can reach wins";
    }
  } catch (const std::length_error& error) {
    proof = EditorProof{ProofEnd::too_large, 0, {}, -1, std::string("not proved: ") + error.what()};
  }
  return proof;
}

}  // namespace tamblewick::lsp
