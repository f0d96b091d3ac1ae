// `tamblewick map`: the rooms as a Graphviz graph or picture.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/commands.hpp"
#include "checks/map.hpp"
#include "gamefile/files.hpp"
#include "gamefile/report.hpp"

namespace tamblewick {

namespace {

// Loads a game, turns its rooms into DOT text and writes that text, or an SVG rendered from it, to
// standard output or a file. The command's callback runs map_game_file, which hands the graph to
// write_graph; that function picks the destination and leaves the format to draw. Failures travel
// between them as words, an empty string meaning success, and become a message and an exit code
// only in write_graph.
struct MapArguments {
  std::string game;
  std::string output;
  std::string format = "dot";
};

// The graph, or the picture Graphviz makes of it, written to the descriptor:
// empty, or what went wrong.
std::string draw(const std::string& format, const std::string& dot, int fd) {
  // A format other than svg yields the DOT text; the command line admits only the two, but
  // write_graph itself does not check.
  if (format == "svg") return render_svg(dot, fd);
  const int error = write_all(fd, dot);
  return error == 0 ? std::string() : cannot("write", error);
}

int map_game_file(const MapArguments& arguments) {
  // The game is registered as an input before the output is checked against the inputs, and both
  // come before anything is opened for writing.
  add_game_input(arguments.game);
  if (const int refused = refuse_output_over_input(arguments.output, "-o"); refused != 0)
    return refused;
  auto world = std::make_unique<World>();
  if (const int error = load_for_tool(arguments.game, *world); error != 0) return error;
  return write_graph(map_dot(*world, std::filesystem::path(arguments.game).filename().string()),
                     arguments.format, arguments.output);
}

}  // namespace

int write_graph(const std::string& dot, const std::string& format, const std::string& output) {
  if (output.empty()) {
    // draw writes straight to the descriptor, so text still in stdout's buffer must go out first
    // or it would land after the graph.
    std::fflush(stdout);
    const std::string failure = draw(format, dot, STDOUT_FILENO);
    if (!failure.empty()) report_error("standard output", failure);
    return failure.empty() && finish_standard_output() ? 0 : EXIT_CANNOT_WRITE;
  }
  OutputFile file;
  std::string failure;
  if (const int opened = open_output(file, output); opened != 0) {
    failure = cannot("write", opened);
  } else if (failure = draw(format, dot, file.fd); failure.empty()) {
    // Reached only when the whole drawing succeeded, so a failed write or render is never
    // committed.
    if (const int committed = commit_output(file); committed != 0)
      failure = cannot("write", committed);
  }
  if (failure.empty()) return 0;
  report_error(output, failure);
  return EXIT_CANNOT_WRITE;
}

void add_map_command(CLI::App& app, int& exit_code) {
  auto* map = app.add_subcommand("map", "draw the game's rooms and exits as a Graphviz graph");
  auto arguments = std::make_shared<MapArguments>();
  map->add_option("GAME", arguments->game, "the game file")->required();
  map->add_option("-o,--output", arguments->output, "write to FILE instead of standard output")
      ->type_name("FILE");
  map->add_option("--format", arguments->format, "dot (the graph) or svg (the picture)")
      ->check(CLI::IsMember({"dot", "svg"}))
      ->type_name("dot|svg");
  map->footer(
      "The game file is never the output. Exit code: 0 when written, 2 when the output cannot be "
      "written (or Graphviz cannot draw it), the run-time error's number when the game file "
      "cannot be loaded.");
  // The copied shared pointer keeps the strings that the options fill alive until the callback
  // runs.
  map->callback([arguments, &exit_code] { exit_code = map_game_file(*arguments); });
}

}  // namespace tamblewick
