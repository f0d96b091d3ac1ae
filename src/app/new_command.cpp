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

namespace tamblewick {

namespace {

// Three rooms, a locked door, a key, a score and a win: it compiles without
// a finding, can be won, and passes the tests test --generate writes for it.
constexpr std::string_view STARTER_GAME =
    R"(# A new game for Tamblewick Runner, to change into your own.
#
# This is the game's source. The recipe, from this folder:
#
#   tamblewick compile GAME.toml               # writes GAME.QAV, then checks it
#   tamblewick solve GAME.QAV                  # the shortest winning walkthrough
#   tamblewick test --generate GAME.QAV -o GAME.tests   # once: threads to keep
#   tamblewick test GAME.tests                 # after every change
#   tamblewick map --format svg GAME.QAV -o map.svg
#
# Rooms, items and actions are named by their ids; compile numbers them in
# the order they stand (the first room is where the player starts). The
# action in slot 40 wins the game. man tamblewick-source tells every key.

[game]
status_colour = 2   # green: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 grey
intro = "THE WALLED GARDEN. Somewhere behind this old house lies the garden you played in as a child."
ending = "The bell's note rolls out over the garden, and somewhere a blackbird answers. You are home."
cannot_take = "You can't carry that."
cannot_examine = "You see nothing special about that."
not_understood = "Nothing happens. Type help for a reminder of the commands."

# ---------------------------------------------------------------- rooms

[[rooms]]
id = "kitchen"
name = "Kitchen"
description = "A cold kitchen with a stone sink and a dresser, a brass key hanging by the door. A passage leads east."
exits = { east = "hall" }

[[rooms]]
id = "hall"
name = "Hall"
description = "A long hall, its floor of cracked tiles. A heavy door stands in the north wall; the kitchen is west."
# The door north opens once the action unlock_door is done.
exits = { west = "kitchen", north = { to = "garden", open_when = "unlock_door" } }

[[rooms]]
id = "garden"
name = "Walled Garden"
description = "Roses run wild over the walls. An old bell hangs from an arch. The door back to the hall is south."
exits = { south = "hall" }

# ---------------------------------------------------------------- items

[[items]]
id = "key"
article = "a brass"
noun = "key"
at = "kitchen"
portable = true
examine = "A heavy brass key, green with age."

# ---------------------------------------------------------------- actions

[[actions]]
id = "unlock_door"
command = "unlock door"
alt_command = "open door"
room = "hall"
needs_items = { key = "carried" }
response = "The key turns with a groan, and the heavy door swings open onto the garden."
room_text = "The door north is locked."
room_text_done = "The door north stands open."
points = 5
once = true   # done on success: the door stays open, and the points are given once

[[actions]]
id = "ring_bell"
slot = 40     # the winning action
command = "ring bell"
room = "garden"
response = "You pull the rope."
points = 5
once = true
)";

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
  const std::string name = shown_name(std::filesystem::path(path).stem().string());
  constexpr std::string_view PLACEHOLDER = "GAME";
  std::string text;
  std::string_view rest = STARTER_GAME;
  for (std::size_t at; (at = rest.find(PLACEHOLDER)) != std::string_view::npos;) {
    text.append(rest.substr(0, at)).append(name);
    rest.remove_prefix(at + PLACEHOLDER.size());
  }
  return text.append(rest);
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
