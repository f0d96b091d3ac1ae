// Movement: taking an exit, opened or closed by an action's done flag.
#include "rules/movement.hpp"

namespace tamblewick {

namespace {

// The direction number 1 to 8 whose letter begins the command; 0 for none.
int direction_of(const Text<40>& command) {
  return command.empty() ? 0 : direction_with_letter(command[0]);
}

// Every direction with an exit is named, a gated one too even while its gate is closed. The
// separator follows each word, so exits north and east read "north, east, ok?".
void refuse_missing_exit(Console& console, const Room& room) {
  put_text(console, "You cannot move in that direction.  Only ");
  for (int direction = 1; direction <= DIRECTION_COUNT; ++direction) {
    if (room.exit[direction] == 0) continue;
    direction_name(console, static_cast<Number>(direction));
    put_text(console, ", ");
  }
  print_line(console, "ok?");
}

}  // namespace

void direction_name(Console& console, Number direction) {
  // The table counts from 0, so direction 1 reads DIRECTIONS[0]; the range test keeps that index
  // inside it.
  if (direction < 1 || direction > DIRECTION_COUNT) return;
  put_text(console, DIRECTIONS[static_cast<std::size_t>(direction - 1)].word);
}

void move_player(Console& console, World& world) {
  const int direction = direction_of(world.command_line);
  if (direction == 0) return;
  const Room& room = world.rooms[world.current_room];
  const Number destination = room.exit[direction];
  // Tested before the gate, because exit_is_open lets a direction without a gate through, and
  // destination must name a room before it is used as an index below.
  if (!World::Rooms::names(destination)) {
    refuse_missing_exit(console, room);
    return;
  }
  if (!exit_is_open(room, direction, [&](Number gate) { return world.actions[gate].done; })) {
    print_line(console, "You cannot move there ... yet!");
    return;
  }
  // From here on `room` still refers to the room just left; the new one is reached through
  // destination.
  world.current_room = destination;
  put_text(console, "You move ");
  direction_name(console, static_cast<Number>(direction));
  print_line(console, ".");
  print_line(console, world.rooms[destination].description);
}

}  // namespace tamblewick
