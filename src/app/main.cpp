#include <fcntl.h>

#include <CLI/CLI.hpp>
#include <cstdio>

#include "app/commands.hpp"
#include "app/installed_games.hpp"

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

}  // namespace

int main(int argc, char** argv) {
  using namespace tamblewick;
  open_closed_standard_descriptors();
  CLI::App app{"Tamblewick Runner: plays .QAV text adventures on an 80 x 25 screen.", "tamblewick"};
  app.set_version_flag("--version", std::string("tamblewick ") + TAMBLEWICK_VERSION);
  PlayOptions options;
  add_play_options(app, options);
  int exit_code = -1;  // set by the subcommand that ran, if any
  add_check_command(app, exit_code);
  add_compile_command(app, exit_code);
  add_decompile_command(app, exit_code);
  add_map_command(app, exit_code);
  add_solve_command(app, exit_code);
  add_test_command(app, exit_code);
  add_new_command(app, exit_code);
  // Last, as a subcommand takes the footer its parent had when it was added.
  app.footer(installed_games_note());
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "tamblewick: %s; usage: %s\n", e.what(), USAGE);
    return 2;
  }
  return exit_code >= 0 ? exit_code : play(options);
}
