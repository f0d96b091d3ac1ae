// `tamblewick help [COMMAND]`: the help of the program or of one command,
// as a reader of GNU programs types it.
#include <iostream>
#include <memory>

#include "app/commands.hpp"
#include "app/help_format.hpp"
#include "gamefile/report.hpp"

namespace tamblewick {

void add_help_command(CLI::App& app, int& exit_code) {
  auto* help = app.add_subcommand("help", "print the help of the program or of a COMMAND");
  auto command = std::make_shared<std::string>();
  help->add_option("COMMAND", *command, "the command to describe (default: the program)");
  help->callback([&app, command, &exit_code] {
    const CLI::App* shown = &app;
    if (!command->empty()) {
      const auto named =
          app.get_subcommands([&](const CLI::App* each) { return each->check_name(*command); });
      if (named.empty()) {
        report_error({}, "help: no command '" + *command + "' (tamblewick --help lists them)");
        exit_code = EXIT_USAGE;
        return;
      }
      shown = named.front();
    }
    std::cout << help_text(*shown);
    exit_code = printed(0);
  });
}

}  // namespace tamblewick
