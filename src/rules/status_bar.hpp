#pragma once

#include "console/console.hpp"
#include "world/world.hpp"

namespace tamblewick {

// The status bar takes screen row 1; the play area below it is the window
// in which everything else is written and scrolls.
inline constexpr Window BAR_WINDOW{1, 1, SCREEN_COLUMNS, 2};
inline constexpr Window PLAY_AREA{1, 2, SCREEN_COLUMNS, SCREEN_ROWS};
inline constexpr int PLAY_AREA_ROWS = SCREEN_ROWS - 1;

// The room's name, the score and the move count, each field padded to its
// column, exactly 80 characters.
Text<SCREEN_COLUMNS> status_line(const World& world);

// Draws the bar and leaves the play area as the window, its cursor at the
// top left and the bar's colours still set.
void draw_status_bar(Console& console, const World& world);

// Redraws the bar, shows ">> " below the last output and reads the command.
void prompt_for_command(Console& console, World& world);

// Draws the bar once more and parks the cursor on the last screen row.
void draw_final_status(Console& console, const World& world);

}  // namespace tamblewick
