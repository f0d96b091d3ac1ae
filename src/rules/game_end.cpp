// The end of a won game: the last text, the score and the closing key.
#include "rules/game_end.hpp"

#include "rules/status_bar.hpp"

namespace tamblewick {

void end_game(Console& console, const World& world) {
  end_line(console);
  print_line(console, world.messages[MESSAGE_ENDING]);
  end_line(console);
  print_line(console, PRESS_ANY_KEY);
  draw_final_status(console, world);
  wait_for_key(console);
  stop_program(0);
}

}  // namespace tamblewick
