#pragma once

#include <string_view>

#include "console/console.hpp"
#include "world/world.hpp"

namespace tamblewick {

// Called after the introduction and after every turn, with the run as it
// stands: the seam through which fuzzing and tools follow the one turn loop.
// It may end the run by throwing a Stop.
struct TurnObserver {
  void (*after_turn)(void* context, const Console& console, const World& world) = nullptr;
  void* context = nullptr;
};

// Plays one run on the console: the banner and file-name dialogue (skipped
// when `game_path` is given, which is then loaded as it stands), the load,
// the introduction and the turns, until the run stops. Returns how it
// stopped; the screen is left as the run left it.
Stop run_game(Console& console, World& world, std::string_view game_path = {},
              TurnObserver observer = {});

// Plays one run of a game that is loaded already (`world` holds it, in the
// state the loader leaves): as run_game, without reading a file. Tools that
// play a game many times load it once.
Stop run_loaded_game(Console& console, World& world, TurnObserver observer = {});

// Loads the game file for play; a failure is shown on the console as its
// run-time error line and stops the run.
void load_game(Console& console, std::string_view file_name, World& world);

// Shows the banner, reads the file name and returns it with ".QAV" appended.
Text<80> ask_game_file_name(Console& console);

// The highest possible score: the sum of the positive action points.
Number max_score_of(const World& world);

// Reads and answers one command.
void play_turn(Console& console, World& world);

// Replaces a direction word ("north" ...) in the command by its letter.
void normalise_direction(Text<40>& command_line);

}  // namespace tamblewick
