// The program's entry: the command line parsed, the command run, every failure said at this edge.
#include <fcntl.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>

#include "app/commands.hpp"
#include "app/game_list.hpp"
#include "app/help_format.hpp"
#include "app/installed_games.hpp"
#include "gamefile/report.hpp"
#include "search/state_space.hpp"

namespace {

constexpr const char* USAGE =
    "tamblewick [--screen | --plain] [--transcript FILE] [--record FILE] [--replay FILE] [GAME] | "
    "tamblewick COMMAND ...";

// Standard input, output and error closed at start would be taken by the
// next file opened (the transcript, say), which would then get what is meant
// for them: each is opened on /dev/null instead.
void open_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && ::open("/dev/null", O_RDWR) != fd) return;
  }
}

// --version as GNU programs give it: the version, then who holds the
// copyright and under which licence.
constexpr const char* VERSION_TEXT =
    "tamblewick " TAMBLEWICK_VERSION
    "\n"
    "Copyright (C) 2026 The Tamblewick Runner developers.\n"
    "License: MIT (Expat) <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.";

int run(int argc, char** argv) {
  using namespace tamblewick;
  CLI::App app{"Tamblewick Runner: plays .QAV text adventures on an 80 x 25 screen.", "tamblewick"};
  // Declared first, so every subcommand inherits the wording.
  app.set_help_flag("-h,--help", "print this help and exit");
  app.set_version_flag("--version", VERSION_TEXT,
                       "print the version, copyright and licence, and exit");
  PlayOptions options;
  add_play_options(app, options);
  bool list = false;
  app.add_flag("--list-games", list,
               "list the games one can play by name, here and installed, with their titles")
      ->excludes(app.get_option("GAME"), app.get_option("--check"));
  int exit_code = -1;  // set by the subcommand that ran, if any
  add_check_command(app, exit_code);
  add_compile_command(app, exit_code);
  add_decompile_command(app, exit_code);
  add_map_command(app, exit_code);
  add_chart_command(app, exit_code);
  add_solve_command(app, exit_code);
  add_prove_command(app, exit_code);
  add_test_command(app, exit_code);
  add_new_command(app, exit_code);
  add_misses_command(app, exit_code);
  add_lsp_command(app, exit_code);
  add_help_command(app, exit_code);
  // Last, as a subcommand takes the footer its parent had when it was added,
  // and so that the layout reaches every subcommand declared.
  app.footer(installed_games_note());
  use_help_layout(app);
  // One command a run: a command's name after another command is that
  // command's argument (help test, test help.tests), never a second command.
  app.require_subcommand(0, 1);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return printed(app.exit(e));
  } catch (const CLI::CallForVersion& e) {
    return printed(app.exit(e));
  } catch (const CLI::ParseError& e) {
    report_error({}, std::string(e.what()) + "; usage: " + USAGE);
    return EXIT_USAGE;
  }
  if (exit_code >= 0) return exit_code;
  return list ? list_games() : play(options);
}

}  // namespace

// Every command ends here, whatever it throws: a failure is said in words,
// with its exit code, and the files a command was writing are cleaned up
// as the exception passes.
int main(int argc, char** argv) {
  using namespace tamblewick;
  open_closed_standard_descriptors();
  try {
    return run(argc, argv);
  } catch (const SearchOutOfMemory& failure) {
    report_error({}, words_of(failure));
    return EXIT_OUT_OF_MEMORY;
  } catch (const std::bad_alloc&) {
    report_error({}, "out of memory");
    return EXIT_OUT_OF_MEMORY;
  } catch (const std::exception& failure) {
    report_error({}, std::string("unexpected failure: ") + failure.what());
    return EXIT_INTERNAL_FAILURE;
  }
}
