// The run: the banner and file name, the load, the introduction and the turn loop.
#include "driver/driver.hpp"

#include "gamefile/loader.hpp"
#include "rules/action_rules.hpp"
#include "rules/dispatcher.hpp"
#include "rules/movement.hpp"
#include "rules/status_bar.hpp"

namespace tamblewick {

namespace {

// Runs a game from the first screen to the Stop that ends it. run_game and run_loaded_game differ
// only in the start they hand to play_run, which then repeats play_turn and calls the observer in
// between. World carries the state from turn to turn, and the run ends by exception: a Stop thrown
// at any depth is caught in play_run and returned.
constexpr std::string_view TITLE_LINE = "Tamblewick Runner      by the Tamblewick developers";
constexpr std::string_view NOTICE_LINE =
    "Free software: plays .QAV text adventures, 80 x 25 in colour.";
constexpr std::string_view VERSION_LINE = "Version " TAMBLEWICK_BANNER_VERSION;
constexpr std::string_view FILE_NAME_PROMPT = "Enter filename to run: ________.QAV";
// "Enter filename to run: " takes 23 columns, and three text lines and an empty one stand above
// the prompt, hence column 24 and row 5.
constexpr int FILE_NAME_COLUMN = 24;  // the first underscore
constexpr int FILE_NAME_ROW = 5;

bool is_direction_letter(const Text<40>& command) {
  return command.size() == 1 && direction_with_letter(command[0]) != 0;
}

}  // namespace

Text<80> ask_game_file_name(Console& console) {
  clear_window(console);
  print_line(console, TITLE_LINE);
  print_line(console, NOTICE_LINE);
  print_line(console, VERSION_LINE);
  end_line(console);
  put_text(console, FILE_NAME_PROMPT);
  // The cursor goes back over the underscores, so the typed name replaces them.
  go_to(console, FILE_NAME_COLUMN, FILE_NAME_ROW);
  Text<80> name;
  try {
    name = input_line<80>(console);
  } catch (Stop& stop) {
    // Names what was being read, so that error_reason says "the keys ran out while the file name
    // was awaited".
    if (stop.error.number == ERROR_READ_PAST_END) stop.error.field = "the file name";
    throw;
  }
  name.append(".QAV");
  clear_window(console);
  return name;
}

Number max_score_of(const World& world) {
  Number total = 0;
  for (const Action& action : world.actions) {
    // Penalties do not lower the maximum: points of 10, -5 and 20 give 30.
    if (action.points > 0) total = static_cast<Number>(total + action.points);
  }
  return total;
}

void normalise_direction(Text<40>& command_line) {
  const int direction = direction_with_word(command_line.view());
  // direction_with_word counts from 1 and gives 0 for no match, hence the - 1. A command that is
  // no direction word stays as typed.
  if (direction != 0) command_line.assign(std::string_view(&DIRECTIONS[direction - 1].letter, 1));
}

void play_turn(Console& console, World& world) {
  prompt_for_command(console, world);
  // Counted before the rules run, so they see a number that includes this turn.
  world.moves = add_within_limits(world.moves, 1);
  world.handled = false;
  world.succeeded = 0;
  run_builtin_commands(console, world, world.command_line);
  run_actions(console, world, world.command_line);
  // Comes after run_actions, so the game's actions are given the word as typed, and before the
  // letter test, so "north" and its letter move alike.
  normalise_direction(world.command_line);
  if (is_direction_letter(world.command_line)) {
    if (!world.handled) move_player(console, world);
    // Set even when the move led nowhere, which keeps the not-understood message away from
    // direction commands.
    world.handled = true;
  }
  if (!world.handled) print_line(console, world.messages[MESSAGE_NOT_UNDERSTOOD].view());
}

void load_game(Console& console, std::string_view file_name, World& world) {
  try {
    load_game(file_name, world);
  } catch (const RunTimeError& error) {
    fail(console, error);
  }
}

namespace {

void show_introduction(Console& console, const World& world) {
  end_line(console);
  end_line(console);
  print_line(console, world.messages[MESSAGE_INTRODUCTION].view());
  end_line(console);
  put_text(console, world.rooms[1].description);
}

// Every run starts in room 1 with nothing scored and no moves made.
void reset_play(World& world) {
  // These four fields are all that is reset; the rest of the world must be as the loader leaves
  // it.
  world.current_room = 1;
  world.score = 0;
  world.max_score = 0;
  world.moves = 0;
}

void begin_play(Console& console, World& world) {
  // Needs the loaded actions, so it cannot be done in reset_play.
  world.max_score = max_score_of(world);
  show_introduction(console, world);
}

// Everything before the first turn: the file-name dialogue (unless
// `game_path` is given), the load, the maximum score and the introduction.
void start_game(Console& console, World& world, std::string_view game_path) {
  reset_play(world);
  if (game_path.empty()) {
    const Text<80> name = ask_game_file_name(console);
    load_game(console, name.view(), world);
  } else {
    clear_window(console);
    load_game(console, game_path, world);
  }
  begin_play(console, world);
}

// The one turn loop: the start, then turns until the run stops, with the
// observer told after the introduction and after every turn.
template <typename Start>
Stop play_run(Console& console, World& world, TurnObserver observer, Start start) {
  const auto observe = [&] {
    if (observer.after_turn != nullptr) observer.after_turn(observer.context, console, world);
  };
  try {
    start();
    observe();
    // Has no exit of its own: input, rules or the observer end it by throwing a Stop.
    for (;;) {
      play_turn(console, world);
      observe();
    }
  } catch (const Stop& stop) {
    return stop;
  }
}

}  // namespace

Stop run_game(Console& console, World& world, std::string_view game_path, TurnObserver observer) {
  return play_run(console, world, observer, [&] { start_game(console, world, game_path); });
}

Stop run_loaded_game(Console& console, World& world, TurnObserver observer) {
  return play_run(console, world, observer, [&] {
    // Same order as start_game without the load: the reset clears max_score, which begin_play then
    // works out again.
    reset_play(world);
    clear_window(console);
    begin_play(console, world);
  });
}

}  // namespace tamblewick
