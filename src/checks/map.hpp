#pragma once

#include <string>
#include <string_view>

#include "world/world.hpp"

namespace tamblewick {

// The game's rooms as a Graphviz graph: a node per room that has a name or
// that an exit, an action or the start names; an edge per exit labelled
// with its direction (two exits that lead back to each other share one
// edge), gated exits dashed and labelled with the action that opens or
// closes them, and an action that moves the player drawn dotted with its
// phrase. Game texts are shown as the screen shows them, in UTF-8.
std::string map_dot(const World& game, std::string_view title);

// A game text (code page 437) as the inside of a quoted DOT string.
std::string dot_text(std::string_view text);

// Lays out a DOT graph with Graphviz's `dot` program and writes it as SVG
// to the file descriptor. Returns an empty string, or what went wrong.
std::string render_svg(const std::string& dot, int out_fd);

}  // namespace tamblewick
