// Where the installed games are, found from the program's own place.
#include "app/installed_games.hpp"

#include <filesystem>
#include <system_error>

namespace tamblewick {

// Resolves the running program's path through /proc/self/exe and tries a games folder placed
// relative to it; the build's configured folder is the fallback, and the help note embeds
// whichever was chosen.
std::string installed_games_folder() {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    const fs::path beside =
        (program.parent_path() / TAMBLEWICK_GAMES_FROM_PROGRAM).lexically_normal();
    // A folder that is missing or cannot be examined counts as absent, without an exception.
    if (fs::is_directory(beside, error)) return beside.string();
  }
  return TAMBLEWICK_GAMES_FOLDER;
}

std::string installed_games_note() {
  return "A GAME or typed name without a folder that names no file here is also looked\n"
         "for among the installed games, in " +
         installed_games_folder() +
         ":\ntype demo at the prompt to play the demo; --list-games lists every game.";
}

}  // namespace tamblewick
