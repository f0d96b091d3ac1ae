// The built-in commands, tried before the game's actions, and the quit question.
#include "rules/dispatcher.hpp"

#include "rules/examine.hpp"
#include "rules/item_terms.hpp"
#include "rules/look_inventory.hpp"
#include "rules/take_drop.hpp"
#include "rules/words.hpp"

namespace tamblewick {

namespace {

bool contains_word(const Text<40>& command, std::string_view word) {
  return contains_text(command, Text<40>(word));
}

// Asks until the answer is exactly "y" or "n", read into the working copy.
// The keyboard ending mid-question stops the run inside input_line.
void confirm_quit(Console& console, World& world, Text<40>& command) {
  print_line(console, "Are you sure you want to quit?");
  world.handled = true;
  do {
    put_text(console, "Quit [Y/N] >> ");
    // The answer overwrites the caller's working copy. After "n" the tests that follow in
    // `run_builtin_commands` see "n" and no longer the quit command.
    command = input_line<40>(console);
  } while (command != "y" && command != "n");
  if (command == "y") {
    print_line(console, "Seef Iik Air.");
    stop_program(0);
  }
}

}  // namespace

void show_help(Console& console) {
  print_line(console, "These are SOME of the commands used in this text adventure...");
  end_line(console);
  print_line(console,
             "[N]orth   [S]outh   [E]ast   [W]est   [U]p   [D]own   [In]   [O]ut   [Q]uit");
  print_line(console, "Get/Take...   Drop...   Help   E[x]amine...   ...All   [I]nventory");
  end_line(console);
  print_line(console, "If you need more help than that, you will need to ask Grumbleton.");
}

// The command is taken by value, so the changes made by the quit question, take and drop stay in
// here and the caller's text is untouched.
void run_builtin_commands(Console& console, World& world, Text<40> command) {
  using namespace words;
  if (command == INVENTORY_LETTER || command == INVENTORY) {
    world.handled = true;
    list_inventory(console, world);
  }
  if (command == LOOK_LETTER || command == LOOK) look_around(console, world);
  if (command == HELP) {
    show_help(console);
    // `show_help` only prints, so the mark is set here; `look_around` sets it itself.
    world.handled = true;
  }
  if (command == QUIT_LETTER || command == QUIT) confirm_quit(console, world, command);
  // Take, drop and examine are sought inside the command, since an item's name goes with them; the
  // commands above must match whole. Joining both spellings in one test runs `take_items` once
  // even if both occur.
  if (contains_word(command, GET) || contains_word(command, TAKE)) {
    take_items(console, world, command);
  }
  if (contains_word(command, DROP)) drop_items(console, world, command);
  // Examine comes last because `examine_item` prints its nothing-to-examine message only while
  // `handled` is unset, so an earlier command that answered keeps it silent.
  if (contains_word(command, EXAMINE_LETTER) || contains_word(command, EXAMINE)) {
    examine_item(console, world, command);
  }
}

}  // namespace tamblewick
