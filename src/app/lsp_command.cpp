// `tamblewick lsp`: the language server for game sources, over standard input and output.
#include <memory>

#include "app/commands.hpp"
#include "gamefile/report.hpp"
#include "lsp/server.hpp"

namespace tamblewick {

// Declares the subcommand and its options, and leaves the serving to a callback that CLI11 runs
// once the command line has parsed. The callback puts the server's result in the caller's
// exit_code.
void add_lsp_command(CLI::App& app, int& exit_code) {
  auto* command = app.add_subcommand(
      "lsp", "serve an editor the language of game sources (Language Server Protocol)");
  auto options = std::make_shared<lsp::ServerOptions>();
  // CLI11 fills a plain number, since proof_delay is a chrono duration. Starting from the options'
  // own value keeps that default when the flag is absent.
  auto delay = std::make_shared<unsigned>(static_cast<unsigned>(options->proof_delay.count()));
  command
      ->add_option("--proof-delay", *delay,
                   "milliseconds the text must rest before the proof starts (default: 750)")
      ->type_name("MS");
  command
      ->add_option("--threads", options->threads,
                   "threads the proof searches with (default: every core)")
      ->type_name("N");
  command
      ->add_option("--max-states", options->max_states,
                   "states the proof stores at most (default: what fits in about 1 GiB)")
      ->type_name("N");
  command->footer(
      "Speaks JSON-RPC on standard input and output, as an editor starts it: diagnostics as you "
      "type, the proof after a pause, navigation, rename, hover, completion, quick fixes and "
      "formatting. Exit code: 0 after the client's shutdown and exit, 1 when the input ends "
      "without them, 2 when standard output cannot be written.");
  // Captured by value, the shared pointers keep the option targets alive after this function
  // returns; exit_code is a reference, so the caller's variable must outlive the parsing.
  command->callback([options, delay, &exit_code] {
    options->proof_delay = std::chrono::milliseconds(*delay);
    exit_code = lsp::serve_standard_streams(*options);
    if (exit_code == EXIT_CANNOT_WRITE) report_error("standard output", "cannot write");
  });
}

}  // namespace tamblewick
