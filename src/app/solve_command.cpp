// `tamblewick solve`: the shortest walkthrough, its output and its summary.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#include "analysis/solve.hpp"
#include "analysis/symbolic_solve.hpp"
#include "app/commands.hpp"
#include "checks/game_input.hpp"
#include "gamefile/files.hpp"
#include "gamefile/report.hpp"

namespace tamblewick {

namespace {

// Caps the trap lines of report_dead_ends: with 23 traps, 20 are listed and the last line counts 3
// more.
constexpr std::size_t TRAPS_SHOWN = 20;

// A signal handler receives no context pointer, so the flag has to be global. The search reads it
// through limits.interrupted.
std::atomic<bool> interrupted{false};

// Only sets the flag, since very little is allowed inside a signal handler. The search notices it
// and returns what it has, so the command can still report.
void on_interrupt(int) {
  interrupted.store(true);
}

struct SolveArguments {
  std::string game;
  // Empty means standard output.
  std::string output;
  bool full_score = false;
  bool dead_ends = false;
  // One of explicit, symbolic and auto, as the option's check enforces. solve_game_file treats
  // anything but the first two as auto.
  std::string engine = "auto";
  SearchLimits limits;
};

// The progress line, shown at a terminal once a search takes a second.
struct ProgressLine {
  // Points at the name given to run_interruptible, which outlives the search.
  const std::string* game;
  bool shown = false;
};

// Called by the search with the context that run_interruptible stored, hence the cast back to
// ProgressLine.
void show_progress(void* context, const SearchProgress& progress) {
  auto& line = *static_cast<ProgressLine*>(context);
  if (progress.seconds < 1) return;
  // The carriage return goes back to the start of the line and the escape sequence clears what a
  // longer earlier text left there, so the line is redrawn in place. There is no newline:
  // run_interruptible erases it at the end.
  std::fprintf(stderr, "\r%s: %d commands deep, %llu states, %llu transitions, %.0f s\033[K",
               line.game->c_str(), progress.depth, static_cast<unsigned long long>(progress.states),
               static_cast<unsigned long long>(progress.transitions), progress.seconds);
  line.shown = true;
}

}  // namespace

// Puts the end of a search into words, for solve and prove alike. The two flags don't change the
// result, only the wording when the state limit was reached: dead_ends lets a win found before the
// stop be told, full_score names which win is missing.
std::string verdict(const SolveResult& result, bool dead_ends, bool full_score) {
  const std::string score =
      "score " + std::to_string(result.score) + " out of " + std::to_string(result.max_score);
  const std::string commands = counted(result.walkthrough.size(), "command", "commands");
  const std::string states = counted(result.states, "state", "states");
  const std::string deep = counted(result.depth, "command", "commands") + " deep";
  switch (result.end) {
    case SearchEnd::won:
      return "won in " + commands + ", " + score;
    case SearchEnd::unwinnable:
      // A walkthrough here means that wins exist but fall short of the full score. With a best
      // score of 40 out of 50, the text says that no win reaches 50 and the best reaches 40.
      if (!result.walkthrough.empty())
        return "no win reaches the full score of " + std::to_string(result.max_score) + " (all " +
               states + " searched); the best a win reaches is " + std::to_string(result.score) +
               ", in " + commands;
      return "cannot be won: all " + states + " that can be reached were searched";
    case SearchEnd::state_limit:
      // A search for dead ends has to cover the states beyond the first win too, so the limit can
      // strike with a win already in hand.
      if (dead_ends && !result.walkthrough.empty())
        return "stopped at the limit of " + states + " (--max-states), " + deep +
               ", before every state was searched; " + "won in " + commands + ", " + score;
      return "stopped at the limit of " + states + " (--max-states), " + deep + ", without " +
             (full_score ? "a win with the full score" : "a win");
    case SearchEnd::interrupted:
      return "interrupted after " + states + ", " + deep + ", " +
             (result.walkthrough.empty() ? "without a win" : "best win so far: " + score);
  }
  return {};
}

// Runs search with Ctrl-C turned into a flag and, at a terminal, a progress line. The hooks are
// written into limits, so search must use that same object and not an earlier copy. The progress
// context is a local of this call: it is valid only while search runs, and another search needs
// another call.
void run_interruptible(const std::string& name, SearchLimits& limits,
                       const std::function<void()>& search) {
  // Cleared before the handler is installed, or an interrupt of an earlier run would stop this one
  // at once.
  interrupted.store(false);
  limits.interrupted = &interrupted;
  ProgressLine progress{&name};
  // Standard error sent to a file or pipe gets no progress, which would fill it with control
  // characters.
  if (::isatty(STDERR_FILENO) == 1) {
    limits.progress = show_progress;
    limits.progress_context = &progress;
  }
  // Both start zeroed, so no flags are set. The previous handling of SIGINT is kept in before and
  // put back after the search, so that Ctrl-C acts on the reporting and writing as it did before.
  struct sigaction action {
  }, before{};
  action.sa_handler = on_interrupt;
  ::sigaction(SIGINT, &action, &before);
  search();
  ::sigaction(SIGINT, &before, nullptr);
  // Clears the progress line so that the next message starts on an empty one.
  if (progress.shown) std::fputs("\r\033[K", stderr);
}

int exit_code_of(const SolveResult& result) {
  switch (result.end) {
    case SearchEnd::won:
      return 0;
    // Also the end of a full-score search that found just lesser wins, so with --full-score this
    // code does not mean that the game cannot be won.
    case SearchEnd::unwinnable:
      return EXIT_UNWINNABLE;
    case SearchEnd::state_limit:
      return EXIT_STATE_LIMIT;
    case SearchEnd::interrupted:
      break;
  }
  return EXIT_INTERRUPTED;
}

namespace {

// The walkthrough to its output: standard output, or a file replaced only
// by a complete walkthrough, so a search that ends without one (or is
// interrupted) leaves the file as it was. 0, or the exit code of a failure.
int write_walkthrough(const SolveResult& result, const SolveArguments& arguments) {
  const std::string keys = walkthrough_keys(result.walkthrough);
  // Standard output also gets the best win of an interrupted search, while a file does not.
  // Nothing is printed without a walkthrough, but the stream is still finished, so a failed write
  // shows in the exit code.
  if (arguments.output.empty()) {
    if (!result.walkthrough.empty()) write_standard_output(keys);
    return finish_standard_output() ? 0 : EXIT_CANNOT_WRITE;
  }
  // No failure of writing: the caller goes on to the exit code of the search. A win found before
  // the state limit, or one below the full score, passes this test and is written.
  if (result.walkthrough.empty() || result.end == SearchEnd::interrupted) return 0;
  if (const int error = replace_file(arguments.output, keys); error != 0) {
    report_error(arguments.output, cannot("write the walkthrough", error));
    return EXIT_CANNOT_WRITE;
  }
  return 0;
}

// The symbolic engine's words: its states counted whole (more than 64
// bits hold), a limit of nodes rather than of states, and what it proved
// before it stopped.
std::string symbolic_verdict(const SymbolicSolve& solve, bool full_score) {
  const SolveResult& result = solve.result;
  const std::string states = to_string(solve.states) + " states";
  const std::string win = full_score ? "a win with the full score" : "a win";
  switch (result.end) {
    case SearchEnd::won:
      return verdict(result, false, full_score);
    case SearchEnd::unwinnable:
      return (full_score ? "no win reaches the full score of " + std::to_string(result.max_score)
                         : std::string("cannot be won")) +
             ": all " + states + " that can be reached were searched";
    case SearchEnd::state_limit:
      // The sets of states were complete enough to tell that a win exists, and from how many
      // states, but the shortest one was not reached. The text therefore gives both counts instead
      // of denying a win.
      if (solve.winnable_known)
        return "stopped when the decision diagrams outgrew their limit, " +
               counted(result.depth, "command", "commands") + " deep, before the shortest win; " +
               win + " can be reached: " + to_string(solve.winnable) + " of " + states + " can win";
      return "stopped when the decision diagrams outgrew their limit, after " + states +
             ", without " + win;
    case SearchEnd::interrupted:
      return "interrupted after " + states + ", without " + win;
  }
  return {};
}

// Takes options by value, since run_interruptible changes the limits. The walkthrough goes out
// first and the summary follows on standard error.
int solve_on_decision_diagrams(const SolveArguments& arguments, const World& world,
                               SolveOptions options) {
  const std::string name = shown_name(arguments.game);
  SymbolicSolve solve;
  run_interruptible(name, options.limits, [&] { solve = solve_symbolically(world, options); });
  const int written = write_walkthrough(solve.result, arguments);
  char figures[32];
  std::snprintf(figures, sizeof figures, "%.2f s", solve.result.seconds);
  write_line(stderr, name + ": " + symbolic_verdict(solve, arguments.full_score) + "; " +
                         to_string(solve.states) + " states as decision diagrams, " + figures);
  // A failed write outranks the end of the search: even a game that was won then exits with the
  // code for output.
  return written != 0 ? written : exit_code_of(solve.result);
}

int solve_game_file(const SolveArguments& arguments) {
  add_game_input(arguments.game);
  // Asked before loading and searching, so a bad -o is turned down at once and not after a long
  // search.
  if (const int refused = refuse_output_over_input(arguments.output, "-o"); refused != 0)
    return refused;
  GameInput input;
  if (const int error = load_for_tool(arguments.game, input); error != 0) return error;
  const World& world = *input.checked.world;
  const std::string name = shown_name(arguments.game);
  SolveOptions options;
  options.full_score = arguments.full_score;
  options.dead_ends = arguments.dead_ends;
  options.limits = arguments.limits;
  const EngineChoice engine = arguments.engine == "explicit"   ? EngineChoice::explicit_states
                              : arguments.engine == "symbolic" ? EngineChoice::symbolic
                                                               : EngineChoice::automatic;
  // Refused only when the symbolic engine was asked for by name. With auto, runs_symbolically gets
  // the options and makes the choice.
  if (engine == EngineChoice::symbolic && options.dead_ends) {
    report_error(arguments.game,
                 "--dead-ends searches with the explicit engine only; give --engine explicit");
    return EXIT_USAGE;
  }
  if (runs_symbolically(world, options, engine))
    return solve_on_decision_diagrams(arguments, world, options);
  SolveResult result;
  run_interruptible(name, options.limits, [&] { result = solve_game(world, options); });

  const int written = write_walkthrough(result, arguments);
  // After an interrupt there is no report at all. After the state limit there is still one, which
  // says that dead ends were not sought.
  if (options.dead_ends && result.end != SearchEnd::interrupted) report_dead_ends(result, input);
  // A search too short to measure has 0 seconds, and the rate is then given as 0 instead of
  // dividing by it. Otherwise 3,000,000 transitions in 1.5 s give 2,000,000 per second.
  const double per_second =
      result.seconds > 0 ? static_cast<double>(result.transitions) / result.seconds : 0;
  char figures[96];
  std::snprintf(figures, sizeof figures, "%.2f s, %.0f transitions/s", result.seconds, per_second);
  write_line(stderr, name + ": " + verdict(result, arguments.dead_ends, arguments.full_score) +
                         "; " + counted(result.states, "state", "states") + ", " +
                         counted(result.transitions, "transition", "transitions") + ", " + figures);
  return written != 0 ? written : exit_code_of(result);
}

}  // namespace

// The dead ends: how many states are lost, in how many traps, and each
// trap with what it cost at the place of what sealed it.
void report_dead_ends(const SolveResult& result, const GameInput& input, bool trap_lines) {
  const std::string game = shown_name(input.path) + ": ";
  // Has to come first: without full coverage, a count of zero lost states would read as proof that
  // there are no dead ends.
  if (!result.dead_ends_found) {
    write_line(stderr, game + "dead ends not sought: the search did not cover every state");
    return;
  }
  if (result.lost_states == 0) {
    write_line(stderr, game + "no dead ends: the game can be won from every state it reaches");
    return;
  }
  // Lost states without a trap mean that the start is itself lost, so no command sealed the loss
  // and there is no place to point at.
  if (result.traps.empty()) {
    write_line(stderr, game + "no win can be reached from the start: all " +
                           counted(result.lost_states, "state") + " are lost");
    return;
  }
  // The share of lost states is measured against the stored space, so result.space must be set by
  // the time this line is reached.
  write_line(stderr, game + grouped_number(result.lost_states) + " of " +
                         grouped_number(result.space->size()) + " states can no longer win, in " +
                         counted(result.traps.size(), "trap"));
  // prove passes false, since its findings already list the traps. solve leaves the lines on.
  if (!trap_lines) return;
  for (std::size_t n = 0; n < result.traps.size() && n < TRAPS_SHOWN; ++n) {
    // Turned into a finding first, so a trap gets its place in the game's source and its wording
    // the same way as the findings of prove.
    const Finding finding = trap_finding(*result.space->game, *result.space, result.traps[n]);
    const PlacedFinding placed = placed_finding(input, finding);
    write_line(stderr, message_line(placed.place, MessageKind::warning, placed.what));
  }
  if (result.traps.size() > TRAPS_SHOWN)
    write_line(stderr, game + "... and " + counted(result.traps.size() - TRAPS_SHOWN, "more trap"));
}

void add_solve_command(CLI::App& app, int& exit_code) {
  auto* solve = app.add_subcommand(
      "solve", "find the shortest winning walkthrough by searching every state the game can reach");
  // Shared with the callback, which runs after this function has returned and needs the fields the
  // options were parsed into.
  auto arguments = std::make_shared<SolveArguments>();
  solve->add_option("GAME", arguments->game, "the game file")->required();
  solve
      ->add_option("-o,--output", arguments->output,
                   "write the walkthrough to FILE instead of standard output")
      ->type_name("FILE");
  solve->add_flag("--full-score", arguments->full_score,
                  "the shortest walkthrough that wins with the maximum score");
  solve->add_flag("--dead-ends", arguments->dead_ends,
                  "search every state and report where the game can no longer be won");
  // The check admits these three words alone, which is why solve_game_file can map the text
  // without an error case.
  solve
      ->add_option("--engine", arguments->engine,
                   "search with the explicit engine (a stored state each), the symbolic one "
                   "(sets of states as decision diagrams), or auto: the explicit one unless the "
                   "game reaches more states than it may store or dead ends are sought (default)")
      ->check(CLI::IsMember({"explicit", "symbolic", "auto"}))
      ->type_name("ENGINE");
  solve
      ->add_option("--threads", arguments->limits.threads,
                   "threads to search with (default: every core)")
      ->check(CLI::Range(1u, 1024u))
      ->type_name("N");
  solve
      ->add_option("--max-states", arguments->limits.max_states,
                   "states to store at most (default: what fits in about 1 GiB)")
      ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{NO_STATE - 1}))
      ->type_name("N");
  solve->footer(
      "Exit code: 0 when the game can be won, 1 when it cannot, 2 when the walkthrough cannot be "
      "written, 3 when --max-states was reached first, 130 when interrupted.");
  // exit_code is captured by reference and set when solve is the command parsed, so the caller's
  // variable must live until parsing is done.
  solve->callback([arguments, &exit_code] { exit_code = solve_game_file(*arguments); });
}

}  // namespace tamblewick
