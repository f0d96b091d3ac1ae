// `tamblewick chart`: the puzzle dependency chart of a game, as DOT or SVG.
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "analysis/chart.hpp"
#include "app/commands.hpp"
#include "gamefile/report.hpp"
#include "world/world.hpp"

namespace tamblewick {

namespace {

// Declares the subcommand's options and, once parsing has filled them, goes step by step from game
// file to written graph. The option bindings and the callback share one argument object, which the
// callback hands to the function doing the work. Each step there can end the run with its own exit
// code, so no graph is written unless the game loaded, was searched whole and can be won.
struct ChartArguments {
  std::string game;
  std::string output;
  std::string format = "dot";
  SearchLimits limits;
};

int chart_game_file(const ChartArguments& arguments) {
  // Registered before the output is checked, because the refusal looks the output up among the
  // registered inputs; load_for_tool registers the game only later.
  add_game_input(arguments.game);
  if (const int refused = refuse_output_over_input(arguments.output, "-o"); refused != 0)
    return refused;
  auto world = std::make_unique<World>();
  if (const int error = load_for_tool(arguments.game, *world); error != 0) return error;
  Chart chart;
  try {
    chart = chart_of(*world, arguments.limits);
  } catch (const std::length_error& error) {
    report_error(arguments.game, std::string("cannot be charted: ") + error.what());
    return EXIT_UNWINNABLE;
  }
  // Tested before winnable: a search cut short has not seen every state, so it cannot prove that
  // no win exists.
  if (chart.end != ExploreEnd::complete) {
    report_error(arguments.game,
                 "no chart: the search stopped at the limit of its states (--max-states) before "
                 "it had seen every state");
    return EXIT_STATE_LIMIT;
  }
  if (!chart.winnable) {
    report_error(arguments.game, "no chart: the game cannot be won");
    return EXIT_UNWINNABLE;
  }
  // Only the last part of the path goes into the graph: games/cave.txt gives cave.txt.
  return write_graph(
      chart_dot(*world, chart, std::filesystem::path(arguments.game).filename().string()),
      arguments.format, arguments.output);
}

}  // namespace

void add_chart_command(CLI::App& app, int& exit_code) {
  auto* chart = app.add_subcommand(
      "chart",
      "draw the puzzle dependency chart: the steps every win takes, in the order every win "
      "takes them, found by searching every state");
  // Shared ownership keeps the fields alive after this function returns, since parsing writes into
  // them later; exit_code is held by reference and must outlive the parse.
  auto arguments = std::make_shared<ChartArguments>();
  chart->add_option("GAME", arguments->game, "the game file")->required();
  chart->add_option("-o,--output", arguments->output, "write to FILE instead of standard output")
      ->type_name("FILE");
  chart->add_option("--format", arguments->format, "dot (the graph) or svg (the picture)")
      ->check(CLI::IsMember({"dot", "svg"}))
      ->type_name("dot|svg");
  chart
      ->add_option("--threads", arguments->limits.threads,
                   "threads to search with (default: every core)")
      ->check(CLI::Range(1u, 1024u))
      ->type_name("N");
  chart
      ->add_option("--max-states", arguments->limits.max_states,
                   "states to store at most (default: what fits in about 1 GiB)")
      ->check(CLI::PositiveNumber)
      ->type_name("N");
  chart->footer(
      "Exit code: 0 when drawn, 1 when the game cannot be won, 2 when the output cannot be "
      "written, 3 when --max-states was reached first.");
  chart->callback([arguments, &exit_code] { exit_code = chart_game_file(*arguments); });
}

}  // namespace tamblewick
