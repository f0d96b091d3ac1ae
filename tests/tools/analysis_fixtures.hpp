#pragma once

#include <memory>
#include <string>

#include "support/game_builders.hpp"
#include "support/session.hpp"
#include "world/world.hpp"

// Small games whose traps, unused parts and puzzle order are known by
// construction, for the analyses built on the state search.
namespace tamblewick::testing::fixtures {

using testing::action;
using testing::EAST;
using testing::item;
using testing::name_rooms;
using testing::need_done;
using testing::need_item;
using testing::put_item;
using testing::two_way;

// The Hall's way east to the Crypt stays open until the lever is pulled;
// the rope lies in the Crypt and the game is won by climbing with it in
// the Hall. Pulled before the rope is fetched, the lever seals the game.
inline std::unique_ptr<World> lever_closes_the_crypt() {
  auto world = blank_game();
  name_rooms(*world, {"Hall", "Crypt"});
  two_way(*world, 1, EAST, 2);
  world->rooms[1].exit_action[EAST] = 1;
  world->rooms[1].exit_state[EAST] = 0;
  item(*world, 1, "rope", 2);
  action(*world, 1, "pull lever", 1);
  need_item(action(*world, 40, "climb", 1), 1, 1, CARRIED);
  return world;
}

// Waving the flag needs it carried and does nothing else: it only
// answers. The flag lies in the Field, where the game is won by leaving.
inline std::unique_ptr<World> flag_waved_for_nothing() {
  auto world = blank_game();
  name_rooms(*world, {"Field"});
  item(*world, 1, "flag", 1);
  Action& wave = action(*world, 1, "wave flag", ANY_ROOM);
  wave.once_mark = "Y";  // done again and again
  need_item(wave, 1, 1, CARRIED);
  action(*world, 40, "leave", 1);
  return world;
}

// As above, but the climb also needs the lever pulled: the lever is a
// point of no return on the way to every win.
inline std::unique_ptr<World> lever_needed_after_the_rope() {
  auto world = lever_closes_the_crypt();
  need_done(world->actions[40], 1, 1, 1);
  return world;
}

// Kicking the key while it lies in the Yard sends it into the Well, which
// has no way in, and strands it there; the door needs the key.
inline std::unique_ptr<World> key_kicked_into_the_well() {
  auto world = blank_game();
  name_rooms(*world, {"Yard", "Well"});
  item(*world, 1, "key", 1);
  Action& kick = action(*world, 1, "kick key", 1);
  need_item(kick, 1, 1, 1);
  put_item(kick, 1, 1, 2);
  need_item(action(*world, 40, "unlock door", 1), 1, 1, CARRIED);
  return world;
}

// The lamp can be lit (for 5 points) only while it is whole; reading the
// map needs it lit. Breaking it first loses the win.
inline std::unique_ptr<World> broken_lamp() {
  auto world = blank_game();
  name_rooms(*world, {"Study"});
  Action& light = action(*world, 1, "light lamp", 1);
  need_done(light, 1, 2, 0);
  light.points = 5;
  action(*world, 2, "break lamp", 1);
  need_done(action(*world, 40, "read map", 1), 1, 1, 1);
  return world;
}

// What play never uses: the Attic has no way in, so its coin is never
// carried (nor its shine seen) and its hatch never opened; the spade lies
// nowhere, so digging never works, the way north to the Shed, which opens
// with the digging, is never taken, and the 10 points for digging are never
// scored: a win reaches 1 of the 11 points.
inline std::unique_ptr<World> never_used() {
  auto world = blank_game();
  name_rooms(*world, {"Garden", "Attic", "Shed"});
  world->rooms[1].exit[1] = 3;
  world->rooms[1].exit_action[1] = 1;
  world->rooms[1].exit_state[1] = 1;
  Item& coin = item(*world, 1, "coin", 2);
  coin.examine_text_done = "It shines.";
  coin.examine_action = 1;
  item(*world, 2, "spade", 0);
  Action& dig = action(*world, 1, "dig", 1);
  need_item(dig, 1, 2, CARRIED);
  dig.points = 10;
  action(*world, 2, "open hatch", 2);
  action(*world, 40, "go home", 1).points = 1;
  return world;
}

// Puzzles in one room: a chain (find key, open box), two independent steps
// (light torch, oil hinge) that join at the door with the box, the win
// after the door, and an optional song for 3 points.
inline std::unique_ptr<World> branches_that_join() {
  auto world = blank_game();
  name_rooms(*world, {"Cellar"});
  action(*world, 1, "find key", 1);
  need_done(action(*world, 2, "open box", 1), 1, 1, 1);
  action(*world, 3, "light torch", 1);
  action(*world, 4, "oil hinge", 1);
  Action& door = action(*world, 5, "open door", 1);
  need_done(door, 1, 2, 1);
  need_done(door, 2, 3, 1);
  need_done(door, 3, 4, 1);
  action(*world, 6, "sing", 1).points = 3;
  need_done(action(*world, 40, "leave", 1), 1, 5, 1);
  return world;
}

// Picking thyme puts it into the player's hands (it lies nowhere before);
// nothing else needs it, and the game is won by leaving.
inline std::unique_ptr<World> thyme_picked_into_the_hands() {
  auto world = blank_game();
  name_rooms(*world, {"Garden"});
  item(*world, 1, "thyme", 0);
  put_item(action(*world, 1, "pick thyme", 1), 1, 1, CARRIED);
  action(*world, 40, "leave", 1);
  return world;
}

// Two traps one command from the start: smashing the urn (tried first)
// drops the player into the Pit, one lost state; smashing the vase leaves
// the Hall and the Yard to wander, and the urn to smash. Leaving wins
// while both stand.
inline std::unique_ptr<World> two_traps_equally_near() {
  auto world = blank_game();
  name_rooms(*world, {"Hall", "Yard", "Pit"});
  two_way(*world, 1, EAST, 2);
  action(*world, 1, "smash urn", 1).destination = 3;
  action(*world, 2, "smash vase", 1);
  Action& leave = action(*world, 40, "leave", 1);
  need_done(leave, 1, 1, 0);
  need_done(leave, 2, 2, 0);
  return world;
}

// Rooms 19 and 20 lead into each other, but no way leads there from the
// Hall, where the game is won by leaving.
inline std::unique_ptr<World> rooms_19_and_20_cut_off() {
  auto world = blank_game();
  name_rooms(*world, {"Hall"});
  world->rooms[19].name = "Tower";
  world->rooms[20].name = "Belfry";
  two_way(*world, 19, EAST, 20);
  action(*world, 40, "leave", 1);
  return world;
}

// The full score (10) is out of reach (shining needs itself done first);
// singing or dancing, not both, scores 1 before leaving: two equally short
// best wins, singing's commands first.
inline std::unique_ptr<World> full_score_out_of_reach() {
  auto world = blank_game();
  name_rooms(*world, {"Stage"});
  Action& sing = action(*world, 1, "sing", 1);
  sing.points = 1;
  need_done(sing, 1, 2, 0);
  Action& dance = action(*world, 2, "dance", 1);
  dance.points = 1;
  need_done(dance, 1, 1, 0);
  Action& shine = action(*world, 3, "shine", 1);
  shine.points = 8;
  need_done(shine, 1, 3, 1);
  action(*world, 40, "leave", 1);
  return world;
}

// Twenty rooms in a ring and ten things to carry round it and juggle, and
// no way to win: far more states than a test searches.
inline std::unique_ptr<World> vast_game() {
  auto world = blank_game();
  for (int r = 1; r <= ROOM_COUNT; ++r) {
    world->rooms[r].exit[3] = static_cast<Number>(r % ROOM_COUNT + 1);
    world->rooms[r].exit[4] = static_cast<Number>((r + ROOM_COUNT - 2) % ROOM_COUNT + 1);
  }
  const char* nouns[] = {"ant", "bee", "cat", "dog", "eel", "fox", "gnu", "hen", "jay", "kid"};
  for (int i = 1; i <= 10; ++i) {
    item(*world, i, nouns[i - 1], static_cast<Number>(2 * i));
    Action& juggle = action(*world, i, ("juggle " + std::string(nouns[i - 1])).c_str(), ANY_ROOM);
    juggle.undo_command = "stop";
    need_item(juggle, 1, static_cast<Number>(i), CARRIED);
  }
  Action& win = action(*world, 40, "win", 1);
  win.place_need[1] = 1;
  win.place_need[2] = 20;
  win.state_need[1] = 40;  // done before it is done: never
  win.state_need[2] = 1;
  return world;
}

}  // namespace tamblewick::testing::fixtures
