// The starter game that `tamblewick new` writes and the studio's New game opens.
#include "source/starter_game.hpp"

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

// Where the starter names its own files.
constexpr std::string_view NAME_PLACEHOLDER = "GAME";

}  // namespace

std::string starter_game_source(std::string_view name) {
  // Each placeholder replaced once, so that a name holding it is left as it is.
  std::string text;
  std::string_view rest = STARTER_GAME;
  for (std::size_t at; (at = rest.find(NAME_PLACEHOLDER)) != std::string_view::npos;) {
    text.append(rest.substr(0, at)).append(name);
    rest.remove_prefix(at + NAME_PLACEHOLDER.size());
  }
  return text.append(rest);
}

}  // namespace tamblewick
