#pragma once

#include <array>
#include <string_view>

namespace tamblewick {

// The words of the runner's own commands. Commands are read exactly as
// typed: case and blanks count.
namespace words {

// Answered only when they are the whole command.
inline constexpr std::string_view INVENTORY_LETTER = "i";
inline constexpr std::string_view INVENTORY = "inventory";
inline constexpr std::string_view LOOK_LETTER = "l";
inline constexpr std::string_view LOOK = "look";
inline constexpr std::string_view HELP = "help";
inline constexpr std::string_view QUIT_LETTER = "q";
inline constexpr std::string_view QUIT = "quit";
inline constexpr std::array WHOLE_COMMANDS{INVENTORY_LETTER, INVENTORY, LOOK_LETTER, LOOK, HELP,
                                           QUIT_LETTER,      QUIT};

// Answered wherever they stand in the command.
inline constexpr std::string_view GET = "get ";
inline constexpr std::string_view TAKE = "take ";
inline constexpr std::string_view DROP = "drop ";
inline constexpr std::string_view EXAMINE_LETTER = "x ";
inline constexpr std::string_view EXAMINE = "examine ";
inline constexpr std::array INNER_WORDS{GET, TAKE, DROP, EXAMINE_LETTER, EXAMINE};

// Take everything here (anywhere in a get or take), drop everything (the
// whole command).
inline constexpr std::string_view ALL = " all";
inline constexpr std::string_view DROP_ALL = "drop all";

}  // namespace words

}  // namespace tamblewick
