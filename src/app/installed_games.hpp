#pragma once

#include <string>

namespace tamblewick {

// The folder of the installed games: beside the program as it was installed
// (so that an unpacked package works wherever it lies), or else where the
// build was configured to install them.
std::string installed_games_folder();

// The --help text that says where a game is looked for.
std::string installed_games_note();

}  // namespace tamblewick
