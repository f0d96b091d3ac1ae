// `tamblewick new GAME.toml`: writes a small commented starter game to build on.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "app/commands.hpp"
#include "app/installed_games.hpp"
#include "gamefile/files.hpp"
#include "gamefile/report.hpp"
#include "source/starter_game.hpp"

namespace tamblewick {

namespace {

// Writes the text under a temporary name and links it to its own: unlike a
// rename, the link fails if a file took the name meanwhile, which is kept.
int write_new_file(const std::string& path, std::string_view text) {
  OutputFile output;
  if (const int error = open_output(output, path); error != 0) return error;
  int error = write_all(output.fd, text);
  if (error == 0 &&
      (output.temporary.empty() || ::link(output.temporary.c_str(), path.c_str()) != 0))
    error = output.temporary.empty() ? EEXIST : errno;
  discard_output(output);
  return error;
}

// The starter with the game's name in its recipe: the file's name without
// its folder and extension, shown as names are, so that a line break or a
// byte that is no UTF-8 cannot end or break the comment it stands in.
std::string starter_for(const std::string& path) {
  return starter_game_source(shown_name(std::filesystem::path(path).stem().string()));
}

int new_game(const std::string& path) {
  std::error_code ignored;
  if (std::filesystem::exists(std::filesystem::symlink_status(path, ignored))) {
    report_error(path, "exists already: tamblewick new never replaces a file");
    return EXIT_CANNOT_WRITE;
  }
  if (const int error = write_new_file(path, starter_for(path)); error != 0) {
    report_error(path, (error == EEXIST ? std::string("exists already") : cannot("write", error)) +
                           "; nothing written");
    return EXIT_CANNOT_WRITE;
  }
  std::printf(
      "wrote %s: three rooms, a locked door, a key, 10 points and a win; next: "
      "tamblewick compile %s\n",
      shown_name(path).c_str(), shown_name(path).c_str());
  return finish_standard_output() ? 0 : EXIT_CANNOT_WRITE;
}

}  // namespace

void add_new_command(CLI::App& app, int& exit_code) {
  auto* command = app.add_subcommand(
      "new", "write a small commented starter game source (never over an existing file)");
  auto path = std::make_shared<std::string>();
  command->add_option("GAME.toml", *path, "the source file to write")->required();
  command->footer(
      "Every key of a source: man 5 tamblewick-source. The installed games' sources, "
      "to learn from: " +
      installed_games_folder() + "/*/*.toml");
  command->callback([path, &exit_code] { exit_code = new_game(*path); });
}

}  // namespace tamblewick
