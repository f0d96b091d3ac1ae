// `tamblewick decompile`: the TOML source of a game file.
#include <cstdio>
#include <memory>

#include "app/commands.hpp"
#include "checks/checker.hpp"
#include "gamefile/files.hpp"
#include "gamefile/loader.hpp"
#include "gamefile/report.hpp"
#include "source/source_decompile.hpp"

namespace tamblewick {

namespace {

// Turns a game file back into its TOML source, sent to the named file or, when no name is given,
// to standard output. The callback passes the parsed options to one function, which refuses a bad
// output before loading and builds the whole source before writing. A step that fails returns its
// exit code at once, so nothing is written unless the game has loaded.
struct DecompileOptions {
  std::string game;
  std::string output;
};

int decompile_file(const DecompileOptions& options) {
  // Must come before the refusal, which compares the output with the inputs registered so far.
  add_game_input(options.game);
  if (const int refused = refuse_output_over_input(options.output, "-o"); refused != 0)
    return refused;
  auto world = std::make_unique<World>();
  if (const int error = load_for_tool(options.game, *world); error != 0) return error;
  const std::string source = decompile_game(*world, options.game);
  if (options.output.empty()) {
    write_standard_output(source);
    return finish_standard_output() ? 0 : EXIT_CANNOT_WRITE;
  }
  if (const int error = replace_file(options.output, source); error != 0) {
    report_error(options.output, cannot("write", error));
    return EXIT_CANNOT_WRITE;
  }
  return 0;
}

}  // namespace

void add_decompile_command(CLI::App& app, int& exit_code) {
  auto* command = app.add_subcommand("decompile", "write the TOML source of a game file");
  // Shared with the callback, which runs during parsing, after this function has returned;
  // `exit_code` is held by reference and must outlive the parse.
  auto options = std::make_shared<DecompileOptions>();
  command->add_option("GAME", options->game, "the game file, read once (a pipe will do)")
      ->required();
  command
      ->add_option("-o,--output", options->output,
                   "the source file to write (default: standard output)")
      ->type_name("SOURCE");
  command->footer(
      "The source compiles back to a file that loads to the same game. "
      "Exit code: 0 when written, 2 when the output cannot be written, the run-time error's "
      "number when the game file cannot be loaded.");
  command->callback([options, &exit_code] { exit_code = decompile_file(*options); });
}

}  // namespace tamblewick
