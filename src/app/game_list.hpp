#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tamblewick {

struct World;

// A game's title as a list shows it: the capitals that open its
// introduction, up to the first full stop, in title case ("GULL ROCK
// LIGHT. Old Moss ..." gives "Gull Rock Light"), as games name themselves;
// else the introduction's first sentence, cut short at a word. UTF-8.
std::string game_title(const World& world);

// A game that can be played by name from its folder.
struct ListedGame {
  std::string name;   // what to type at the file-name prompt, or the file's name
  std::string title;  // its title, or why it cannot be loaded
  bool typed = true;  // false: two files match the name; it is given on the command line
};

// The game files (*.QAV in any letter case) of a folder, by name, each
// loaded for its title. Sets `error` when the folder cannot be read; a
// folder that does not exist holds no games.
std::vector<ListedGame> games_in_folder(const std::filesystem::path& folder,
                                        std::error_code& error);

// The text of --list-games: the games of the folder `here` (left out when
// it holds none, or is the installed folder), then the installed ones.
std::string game_list_text(const std::filesystem::path& here,
                           const std::filesystem::path& installed);

// Prints the list for the current folder and the installed games. Exit
// code 0, or 2 when standard output cannot be written.
int list_games();

}  // namespace tamblewick
