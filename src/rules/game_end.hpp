#pragma once

#include "console/console.hpp"
#include "world/world.hpp"

namespace tamblewick {

// The line that asks for the closing key.
inline constexpr std::string_view PRESS_ANY_KEY = "Press any key...";

// Closes a won game: the ending message, the final status bar, one key, and
// the run stops with exit code 0. The screen is left as it stands.
[[noreturn]] void end_game(Console& console, const World& world);

}  // namespace tamblewick
