// `tamblewick prove`: one exploration of every state, and every analysis of it.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "analysis/proof.hpp"
#include "app/commands.hpp"
#include "checks/game_input.hpp"
#include "gamefile/files.hpp"
#include "gamefile/report.hpp"
#include "testing/test_generation.hpp"

namespace tamblewick {

namespace {

// One run's command line. prove_game_file takes it by value, because run_interruptible fills the
// hooks of the search into limits and those must not outlive the run. An empty folder means that
// no files are written.
struct ProveArguments {
  std::string game;
  std::string folder;  // -o: where the proof's files go
  SearchLimits limits;
};

// The search-backed findings on standard output, as check --deep lists them.
void write_findings(const GameInput& input, const DeepCheck& deep) {
  for (const Finding& finding : deep.findings) {
    const PlacedFinding placed = placed_finding(input, finding);
    write_line(stdout, message_line(placed.place, MessageKind::warning, placed.what));
  }
}

std::string chart_summary(const Chart& chart) {
  if (!chart.winnable) return "no chart: the game cannot be won";
  std::size_t no_return = 0;
  // Five steps of which two are marked no_return give a chart of 5 steps with 2 points of no
  // return.
  for (const ChartStep& step : chart.steps) no_return += step.no_return ? 1 : 0;
  return "chart of " + counted(chart.steps.size(), "step") + ", " + counted(no_return, "point") +
         " of no return";
}

// Goes to standard error throughout, so standard output carries the findings alone and can be
// piped.
void report_proof(const GameInput& input, const Proof& proof, const GeneratedThreads& threads) {
  const std::string game = shown_name(input.path) + ": ";
  write_line(stderr, game + "shortest: " + verdict(proof.shortest, true, false));
  // Left out when the full-score search has no walkthrough and ended as the shortest one did: for
  // a game that cannot be won, the line would say the same thing twice.
  if (!proof.full.walkthrough.empty() || proof.full.end != proof.shortest.end)
    write_line(stderr, game + "full score: " + verdict(proof.full, false, true));
  // The traps are findings of the deep check, listed with them.
  report_dead_ends(proof.shortest, input, false);
  // Without a complete proof the caller passes empty threads, so the counts below would read as
  // results when they are not.
  if (!proof_complete(proof)) {
    write_line(stderr, game +
                           "no deep check, chart or test threads: the search did not see "
                           "every state");
    return;
  }
  write_line(stderr, game + counted(proof.deep.findings.size(), "finding") + " of the deep check");
  write_line(stderr, game + chart_summary(proof.chart));
  write_line(stderr, game + counted(threads.threads.size(), "generated test thread"));
}

// The files of the proof, each replaced only once complete; the game file
// itself is never one of them. 0, or the exit code of a failure.
struct ProofFile {
  std::string name;
  std::string content;
};

// Stops at the first failure. Files replaced before it stay in the folder.
int write_proof_files(const ProveArguments& arguments, const std::vector<ProofFile>& files) {
  std::error_code error;
  // The error_code overload does not throw, so a failed lookup just leads on to mkdir, whose errno
  // then names the reason. mkdir makes the last folder of the path only: with -o a/b and no a, it
  // fails. The mode 0777 is still narrowed by the umask.
  if (!std::filesystem::is_directory(arguments.folder, error) &&
      ::mkdir(arguments.folder.c_str(), 0777) != 0) {
    report_error(arguments.folder, cannot("make the folder", errno));
    return EXIT_CANNOT_WRITE;
  }
  for (const ProofFile& file : files) {
    const std::string path = (std::filesystem::path(arguments.folder) / file.name).string();
    // Checked for each path right before it is replaced, since the names come from the game's stem
    // and the folder may be the one the game lies in.
    if (const int refused = refuse_output_over_input(path, "-o"); refused != 0) return refused;
    if (const int failed = replace_file(path, file.content); failed != 0) {
      report_error(path, cannot("write", failed));
      return EXIT_CANNOT_WRITE;
    }
    report_note(path, "written");
  }
  return 0;
}

// Builds the contents in memory, without touching the disk. The names come from the stem, which
// drops the last extension: games/cave.toml gives cave.walkthrough, cave-full-score.walkthrough,
// cave-chart.dot and cave.tests.
std::vector<ProofFile> proof_files(const ProveArguments& arguments, const World& world,
                                   const Proof& proof, const GeneratedThreads& threads) {
  const std::string stem = std::filesystem::path(arguments.game).stem().string();
  std::vector<ProofFile> files;
  if (!proof.shortest.walkthrough.empty())
    files.push_back({stem + ".walkthrough", walkthrough_keys(proof.shortest.walkthrough)});
  // When the shortest win already has the full score by the same commands, a second file would
  // only be a copy.
  if (!proof.full.walkthrough.empty() && proof.full.walkthrough != proof.shortest.walkthrough)
    files.push_back({stem + "-full-score.walkthrough", walkthrough_keys(proof.full.walkthrough)});
  if (proof.chart.winnable)
    files.push_back({stem + "-chart.dot", chart_dot(world, proof.chart, stem)});
  // The generated text needs the path its own file will have, so this joins folder and name just
  // as write_proof_files does. Keep the two in step.
  const std::string tests = (std::filesystem::path(arguments.folder) / (stem + ".tests")).string();
  files.push_back(
      {stem + ".tests", generated_file_text(world, game_line_for(arguments.game, tests), threads)});
  return files;
}

// Loads, searches, reports and then writes files, in that order. A failure at any stage returns
// its own exit code and skips the later ones.
int prove_game_file(ProveArguments arguments) {
  add_game_input(arguments.game);
  GameInput input;
  if (const int error = load_for_tool(arguments.game, input); error != 0) return error;
  // A reference into input, which therefore has to live until the files are written.
  const World& world = *input.checked.world;
  Proof proof;
  try {
    // The lambda captures by reference, so prove_game sees the limits after run_interruptible has
    // put its hooks in. A copy made earlier would miss them.
    run_interruptible(shown_name(arguments.game), arguments.limits,
                      [&] { proof = prove_game(world, arguments.limits); });
  } catch (const std::length_error& error) {
    // Ends the command with the exit code of an unwinnable game, before any finding is printed or
    // file written.
    report_error(arguments.game, std::string("cannot be proved: ") + error.what());
    return EXIT_UNWINNABLE;
  }
  const GeneratedThreads threads = proof_complete(proof)
                                       ? generate_threads(world, proof.shortest, proof.full)
                                       : GeneratedThreads{};
  write_findings(input, proof.deep);
  report_proof(input, proof, threads);
  if (!finish_standard_output()) return EXIT_CANNOT_WRITE;
  // A search that was interrupted or hit its limit does not even create the folder.
  if (!arguments.folder.empty() && proof_complete(proof)) {
    if (const int failed =
            write_proof_files(arguments, proof_files(arguments, world, proof, threads));
        failed != 0)
      return failed;
  }
  // The shortest search alone decides: a game that can be won, though not with the full score,
  // still exits with 0.
  return exit_code_of(proof.shortest);
}

}  // namespace

void add_prove_command(CLI::App& app, int& exit_code) {
  auto* prove = app.add_subcommand(
      "prove",
      "search every state once and give every analysis of it: the shortest and full-score "
      "walkthroughs, the traps, the deep check's findings, the chart and generated test "
      "threads");
  // The options are bound to these fields by reference and the callback runs during parsing, after
  // this function has returned. The callback's copy of the pointer keeps them alive until then.
  auto arguments = std::make_shared<ProveArguments>();
  prove->add_option("GAME", arguments->game, "the game file, or its source (.toml)")->required();
  prove
      ->add_option("-o,--output", arguments->folder,
                   "write the walkthroughs, the chart (DOT) and the test threads into the "
                   "folder DIR")
      ->type_name("DIR");
  prove
      ->add_option("--threads", arguments->limits.threads,
                   "threads to search with (default: every core)")
      ->check(CLI::Range(1u, 1024u))
      ->type_name("N");
  // The upper bound keeps NO_STATE itself out of the range. The check applies to a value given by
  // the user; without the option, the default in SearchLimits stands.
  prove
      ->add_option("--max-states", arguments->limits.max_states,
                   "states to store at most (default: what fits in about 1 GiB)")
      ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{NO_STATE - 1}))
      ->type_name("N");
  prove->footer(
      "Exit code: 0 when the game can be won, 1 when it cannot, 2 when an output cannot be "
      "written, 3 when --max-states was reached first, 130 when interrupted.");
  prove->callback([arguments, &exit_code] { exit_code = prove_game_file(*arguments); });
}

}  // namespace tamblewick
