// The action rules: needs, effects, triggers, once-only actions and points.
#include "rules/action_rules.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/session.hpp"

namespace tamblewick {
namespace {

using testing::answers;
using testing::blank_game;
using testing::play;
using testing::SessionResult;

// Returns a reference into the game's own table, so a caller can set a further field of the same
// action, as in define(...).points = 7. Fields not passed here keep what the blank game gave them.
Action& define(World& game, int number, const char* command, Number room, const char* response) {
  Action& action = game.actions[number];
  action.command = command;
  action.room = room;
  action.response = response;
  return action;
}

// A pair takes two neighbouring numbers of the column: set_pair(c, 7, 1, 4) writes 1 to number 7
// and 4 to number 8. For needs and placements that is an item or action, then its place or state.
// In state_effect the pair at 1 is the trigger, an action and its state, and the later pairs place
// items.
void set_pair(PairColumn& column, int first, Number a, Number b) {
  column[first] = a;
  column[first + 1] = b;
}

// A small game built on the blank one, the keys typed, the answer to each
// command, and what the world must hold afterwards.
struct Case {
  const char* name;
  std::function<void(World&)> build;
  // A bare pointer, so the text has to live until run_cases returns. A temporary's c_str() written
  // inside the call does, as temporaries last to the end of the full expression.
  const char* keys;
  std::vector<std::string> answers;
  std::function<void(const World&)> check = [](const World&) {};
};

// Expectations do not stop the loop, so the cases after a failing one still run, and the trace
// names the case. A new game for each keeps flags, items and score from leaking into the next.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto game = blank_game();
    c.build(*game);
    const SessionResult result = play(*game, c.keys);
    EXPECT_EQ(answers(result), c.answers);
    c.check(*result.world);
  }
}

// Message 5 is the answer when nothing has dealt with a command, so here it marks a case where no
// phrase matched. An empty phrase must not match an empty command, or a blank line would set the
// action off.
TEST(ActionRules, PhrasesMatchTheWholeCommandAsTyped) {
  const auto door = [](World& g) {
    define(g, 1, "open door", 1, "Opened.").alt_command = "unlatch door";
  };
  const std::string long_phrase(45, 'z');
  run_cases({
      {"empty command, empty phrases everywhere",
       [](World& g) { define(g, 1, "", CARRIED, "Never."); },
       "\n",
       {"Message 5.\n"}},
      {"command phrase", door, "open door\n", {"Opened.\n"}},
      {"second phrase", door, "unlatch door\n", {"Opened.\n"}},
      {"letter case counts", door, "Open door\n", {"Message 5.\n"}},
      {"a trailing blank counts", door, "open door \n", {"Message 5.\n"}},
      {"a phrase longer than a command can be",
       [&](World& g) {
         // The 45 typed letters reach the rules as the first 40. Action 1's phrase of 45 then
         // cannot match, while action 2's phrase of exactly 40 does.
         define(g, 1, long_phrase.c_str(), 1, "Too long.");
         define(g, 2, long_phrase.substr(0, 40).c_str(), 1, "Forty.");
       },
       (long_phrase + "\n").c_str(),
       {"Forty.\n"}},
  });
}

// The walk visits actions in number order and goes on after an answer. One whose phrase matches
// but whose room is wrong prints its refusal even after another has succeeded. The player starts
// in room 1.
TEST(ActionRules, RoomTestAnswersWhateverAnsweredBefore) {
  run_cases({
      {"same phrase in two rooms, lower number first",
       [](World& g) {
         define(g, 1, "pull", 2, "Pulled in 2.");
         define(g, 2, "pull", 1, "Pulled in 1.");
       },
       "pull\n",
       {"You cannot do that here!\nPulled in 1.\n"}},
      {"refused after another action answered",
       [](World& g) {
         define(g, 1, "pull", 1, "Pulled in 1.");
         define(g, 2, "pull", 2, "Pulled in 2.");
       },
       "pull\n",
       {"Pulled in 1.\nYou cannot do that here!\n"}},
      {"room 21 is every room",
       [](World& g) { define(g, 1, "pull", CARRIED, "Pulled."); },
       "pull\n",
       {"Pulled.\n"}},
      {"room 0 is no room",
       [](World& g) { define(g, 1, "pull", 0, "Pulled."); },
       "pull\n",
       {"You cannot do that here!\n"}},
      {"no second refusal for unmet needs in the wrong room",
       [](World& g) {
         // Action 1 is refused for its room, which counts as an answer. Action 2 is in the right
         // room but needs action 1 done, and its not-yet line is held back because the command
         // already has an answer.
         set_pair(define(g, 1, "pull", 2, "Pulled.").place_need, 1, 1, 5);
         set_pair(define(g, 2, "pull", 1, "Pulled.").state_need, 1, 1, 1);
       },
       "pull\n",
       {"You cannot do that here!\n"}},
  });
}

// Place 21 is met by an item's carried flag, other places by its location. One item can therefore
// meet both 21 and 0, and an item lying in the room fails 21. Needs on actions use numbers 1 to 6,
// so a pair at 7 is ignored.
TEST(ActionRules, RequirementsOnItemsAndActions) {
  // Pair 7 is the last, so these cases also show that the column is read to its end. The inner
  // lambda copies room and place because it runs after this call has returned.
  const auto lamp_needed_at = [](Number room, Number place) {
    return [=](World& g) {
      g.items[1].location = room;
      set_pair(define(g, 1, "light", 1, "Lit.").place_need, 7, 1, place);
    };
  };
  // Action 3 "pull" becomes done; actions 2 and 7 share the phrase and need it done.
  const auto lever = [](World& g) {
    define(g, 3, "pull", 1, "Pulled.").once_mark = "N";
    set_pair(define(g, 7, "pull", 1, "And again.").state_need, 5, 3, 1);
  };
  run_cases({
      {"item in the room", lamp_needed_at(1, 1), "light\n", {"Lit.\n"}},
      {"item elsewhere", lamp_needed_at(2, 1), "light\n", {"You can't do that ... yet!\n"}},
      {"item carried from the start meets 21 and 0",
       [](World& g) {
         g.items[1].carried = 1;
         set_pair(define(g, 1, "light", 1, "Lit.").place_need, 1, 1, CARRIED);
         set_pair(g.actions[1].place_need, 3, 1, 0);
       },
       "light\n",
       {"Lit.\n"}},
      {"item lying here does not meet 21",
       lamp_needed_at(1, CARRIED),
       "light\n",
       {"You can't do that ... yet!\n"}},
      {"item placed at 21 is held, not at 0",
       [](World& g) {
         set_pair(define(g, 1, "conjure", 1, "Conjured.").place_effect, 1, 1, CARRIED);
         set_pair(define(g, 2, "hold", 1, "Held.").place_need, 1, 1, CARRIED);
         set_pair(define(g, 3, "let go", 1, "Dropped.").place_need, 1, 1, 0);
       },
       "conjure\nhold\nlet go\n",
       {"Conjured.\n", "Held.\n", "You can't do that ... yet!\n"}},
      {"needed action done earlier in the same walk", lever, "pull\n", {"Pulled.\nAnd again.\n"}},
      {"needed action done later in the same walk",
       [&](World& g) {
         lever(g);
         // Action 2 is visited before action 3 has set its flag, and the walk does not come back
         // to it. Its refusal does not end the walk, so 3 and 7 still answer.
         set_pair(define(g, 2, "pull", 1, "Too soon.").state_need, 1, 3, 1);
       },
       "pull\n",
       {"You can't do that ... yet!\nPulled.\nAnd again.\n"}},
      {"needing an action not done",
       [](World& g) {
         define(g, 1, "shut", 1, "Shut.").once_mark = "n";
         // A wanted state of 0 is met while action 1 is not done, so the same command works before
         // "shut" and is refused after it.
         set_pair(define(g, 2, "peek", 1, "Peeked.").state_need, 3, 1, 0);
       },
       "peek\nshut\npeek\n",
       {"Peeked.\n", "Shut.\n", "You can't do that ... yet!\n"}},
      {"state numbers 7 and 8 take no part",
       [](World& g) { set_pair(define(g, 1, "peek", 1, "Peeked.").state_need, 7, 2, 1); },
       "peek\n",
       {"Peeked.\n"}},
  });
}

// For one action the done test comes first, ahead of the room test, then the undo phrase, then the
// attempt itself. In the toggle case the second command runs through all three: already done, "You
// toggle." clears the flag, and the action succeeds and sets it again.
TEST(ActionRules, RepeatsAndUndoing) {
  // "open" in room 1 puts item 1 in room 3 and is undone by "close";
  // "walk" takes the player to room 2.
  const auto door = [](World& g) {
    Action& open = define(g, 1, "open", 1, "Opened.");
    open.undo_command = "close";
    open.once_mark = "No";
    open.points = 5;
    set_pair(open.place_effect, 1, 1, 3);
    define(g, 2, "walk", CARRIED, "Walked.").destination = 2;
  };
  run_cases({
      {"done, then refused, in any room",
       door,
       "open\nwalk\nopen\n",
       {"Opened.\n", "Walked.\nDescription 2.\n", "You have already done that!\n"}},
      {"undone, nothing else reverted, done again",
       door,
       "open\nclose\nopen\n",
       {"Opened.\n", "You close.\n", "Opened.\n"},
       [](const World& w) {
         // Undoing clears the done flag alone: item 1 stays in room 3 and the first 5 points are
         // kept. The second success makes 5 + 5 = 10, while the maximum counts the action's 5
         // once.
         EXPECT_EQ(w.actions[1].done, 1);
         EXPECT_EQ(w.items[1].location, 3);
         EXPECT_EQ(w.score, 10);
         EXPECT_EQ(w.max_score, 5);
       }},
      {"undo outside the action's room does nothing",
       door,
       "open\nwalk\nclose\n",
       {"Opened.\n", "Walked.\nDescription 2.\n", "Message 5.\n"},
       [](const World& w) { EXPECT_EQ(w.actions[1].done, 1); }},
      {"undo of an action not done does nothing", door, "close\n", {"Message 5.\n"}},
      {"undo of a room-21 action anywhere",
       [](World& g) {
         Action& wear = define(g, 1, "wear hat", CARRIED, "Worn.");
         wear.undo_command = "doff hat";
         wear.once_mark = "N";
         define(g, 2, "walk", CARRIED, "Walked.").destination = 2;
       },
       "wear hat\nwalk\ndoff hat\n",
       {"Worn.\n", "Walked.\nDescription 2.\n", "You doff hat.\n"}},
      {"undo phrase equal to the command phrase",
       [](World& g) {
         Action& toggle = define(g, 1, "toggle", 1, "Toggled.");
         toggle.undo_command = "toggle";
         toggle.once_mark = "N";
       },
       "toggle\ntoggle\n",
       {"Toggled.\n", "You have already done that!\nYou toggle.\nToggled.\n"},
       [](const World& w) { EXPECT_EQ(w.actions[1].done, 1); }},
      {"without the once-mark an action repeats",
       [](World& g) { define(g, 1, "wave", 1, "Waved.").once_mark = "Y"; },
       "wave\nwave\n",
       {"Waved.\n", "Waved.\n"}},
  });
}

// A success makes its placements, marks items at 21 as carried, judges the trigger and makes its
// placements, and then sets the action's own done flag. The cases below depend on that order.
TEST(ActionRules, EffectsInTheirOrder) {
  run_cases({
      {"later placement of the same item wins",
       [](World& g) {
         Action& a = define(g, 1, "shuffle", 1, "Shuffled.");
         set_pair(a.place_effect, 1, 1, 3);
         set_pair(a.place_effect, 7, 1, 4);
       },
       "shuffle\n",
       {"Shuffled.\n"},
       [](const World& w) { EXPECT_EQ(w.items[1].location, 4); }},
      {"placed at 21 is carried at once and keeps 21",
       [](World& g) { set_pair(define(g, 1, "take", 1, "Taken.").place_effect, 3, 2, CARRIED); },
       "take\n",
       {"Taken.\n"},
       [](const World& w) {
         EXPECT_EQ(w.items[2].location, CARRIED);
         EXPECT_EQ(w.items[2].carried, 1);
       }},
      {"a carried item placed elsewhere stays carried",
       [](World& g) {
         g.items[2].carried = 1;
         set_pair(define(g, 1, "give", 1, "Given.").place_effect, 5, 2, 0);
       },
       "give\n",
       {"Given.\n"},
       [](const World& w) {
         EXPECT_EQ(w.items[2].location, 0);
         EXPECT_EQ(w.items[2].carried, 1);
       }},
      {"triggered placement at 21 is carried only at the next success",
       [](World& g) {
         Action& a = define(g, 1, "dig", 1, "Dug.");
         // The trigger asks for action 5 not done, which holds in a fresh game, so item 3 goes to
         // 21. The step that marks items at 21 as carried has already run for this success, so the
         // flag is still 0.
         set_pair(a.state_effect, 1, 5, 0);
         set_pair(a.state_effect, 5, 3, CARRIED);
         define(g, 2, "wave", 1, "Waved.");
       },
       "dig\n",
       {"Dug.\n"},
       [](const World& w) {
         EXPECT_EQ(w.items[3].location, CARRIED);
         EXPECT_EQ(w.items[3].carried, 0);
       }},
      {"the next success of any action carries it",
       [](World& g) {
         Action& a = define(g, 1, "dig", 1, "Dug.");
         set_pair(a.state_effect, 1, 5, 0);
         set_pair(a.state_effect, 7, 3, CARRIED);
         define(g, 2, "wave", 1, "Waved.");
       },
       "dig\nwave\n",
       {"Dug.\n", "Waved.\n"},
       [](const World& w) { EXPECT_EQ(w.items[3].carried, 1); }},
      {"the trigger sees the action's own flag before it is set",
       [](World& g) {
         Action& a = define(g, 1, "dig", 1, "Dug.");
         a.once_mark = "N";
         // The flag is still 0 while the trigger is judged, so item 4 moves to 7. Action 2 asks
         // for its own flag at 1, finds 0, and leaves item 5 where it was.
         set_pair(a.state_effect, 1, 1, 0);
         set_pair(a.state_effect, 3, 4, 7);
         Action& b = define(g, 2, "dig", 1, "Dug deeper.");
         set_pair(b.state_effect, 1, 2, 1);
         set_pair(b.state_effect, 3, 5, 7);
       },
       "dig\n",
       {"Dug.\nDug deeper.\n"},
       [](const World& w) {
         EXPECT_EQ(w.items[4].location, 7);
         EXPECT_EQ(w.items[5].location, 0);
       }},
      {"an empty response is an empty line",
       [](World& g) {
         define(g, 1, "hum", 1, "");
         define(g, 2, "hum", 1, "Hummed.");
       },
       "hum\n",
       {"\nHummed.\n"}},
      {"response, then the destination's description",
       [](World& g) { define(g, 1, "jump", 1, "Whoosh.").destination = 6; },
       "jump\n",
       {"Whoosh.\nDescription 6.\n"},
       [](const World& w) { EXPECT_EQ(w.current_room, 6); }},
      {"points at every success, down as well as up",
       [](World& g) {
         define(g, 1, "sing", 1, "Sung.").points = 7;
         define(g, 2, "shout", 1, "Shouted.").points = -9;
       },
       "sing\nsing\nshout\n",
       {"Sung.\n", "Sung.\n", "Shouted.\n"},
       [](const World& w) {
         // 7 + 7 - 9 = 5. The maximum counts the 7 once, however often it is earned, and takes
         // nothing off for the -9.
         EXPECT_EQ(w.score, 5);
         EXPECT_EQ(w.max_score, 7);
       }},
  });
}

// Straight calls, for what the turn cannot set up yet: a command that a
// built-in command has already answered, and a score at its limits.
struct DirectRun {
  std::unique_ptr<testing::ScriptedConsole> console = testing::scripted_console();
  std::unique_ptr<World> world = blank_game();
  // Rows count from 1 and an empty one adds a bare line end, so asking for one row more than
  // expected shows that nothing else was printed there.
  std::string output(int rows) const {
    std::string text;
    for (int row = 1; row <= rows; ++row) text += console->row(row) + "\n";
    return text;
  }
};

TEST(ActionRules, AnAnsweredCommandGetsNoNotYetButCanStillSucceed) {
  DirectRun run;
  // Item 1 is not in room 1, so this need is unmet. With handled at 1 its not-yet line is
  // suppressed, but action 2's room refusal is not.
  set_pair(define(*run.world, 1, "look", 1, "Too dark.").place_need, 1, 1, 1);
  define(*run.world, 2, "look", 2, "Elsewhere.");
  define(*run.world, 3, "look", 1, "Shadows move.");
  run.world->handled = 1;
  run_actions(run.console->console, *run.world, Text<40>("look"));
  EXPECT_EQ(run.output(3), "You cannot do that here!\nShadows move.\n\n");
  EXPECT_EQ(run.world->handled, 1);
}

TEST(ActionRules, NothingAnswersLeavesHandledAlone) {
  DirectRun run;
  define(*run.world, 1, "look", 1, "Shadows move.");
  // The words differ by one letter. An unmatched command prints nothing here, so the Message 5
  // seen in whole turns comes from outside run_actions.
  run_actions(run.console->console, *run.world, Text<40>("lock"));
  EXPECT_EQ(run.world->handled, 0);
  EXPECT_EQ(run.output(1), "\n");
}

TEST(ActionRules, ScoreStopsAtItsSixteenBitLimits) {
  for (const Number points : {Number{99}, Number{-99}}) {
    DirectRun run;
    define(*run.world, 1, "cheat", CARRIED, "Cheated.").points = points;
    // Both sums pass a limit: 32700 + 99 = 32799 is above 32767, and -32700 - 99 = -32799 is below
    // -32768. A wrapped sum would change sign, so the test tells stopping from wrapping.
    run.world->score = static_cast<Number>(points > 0 ? 32700 : -32700);
    run_actions(run.console->console, *run.world, Text<40>("cheat"));
    EXPECT_EQ(run.world->score, points > 0 ? 32767 : -32768);
  }
}

// Any number may stand in any field of a game file. Pairs and fields that
// name no item, action or room take no part; nothing outside a table is
// touched (the sanitizer build checks that too).
TEST(ActionRules, NumbersThatNameNothingTakeNoPart) {
  const auto odd_numbers = [](World& g) {
    g.items[1].location = 50;  // places are taken as they stand
    g.items[2].location = 6;
    g.items[3].location = 99;
    Action& a = define(g, 1, "a", CARRIED, "A.");
    set_pair(a.place_need, 1, 25, 1);
    set_pair(a.place_need, 3, -3, CARRIED);
    set_pair(a.place_need, 5, 99, 0);
    // This pair names a real item and is tested: item 1 is at 50, so it is met. The three pairs
    // before it name no item and are skipped instead of failing the action.
    set_pair(a.place_need, 7, 1, 50);
    set_pair(a.state_need, 1, 41, 1);
    set_pair(a.state_need, 3, -1, 1);
    set_pair(a.state_need, 5, 99, 0);
    set_pair(a.place_effect, 1, 25, 3);
    set_pair(a.place_effect, 3, -9, 3);
    set_pair(a.place_effect, 5, 2, 77);
    set_pair(a.place_effect, 7, 3, -5);
    // A trigger that names no action does not fire, even when it asks for state 0. Item 4
    // therefore stays at 0 through a, b and c.
    set_pair(a.state_effect, 1, 41, 0);
    set_pair(a.state_effect, 3, 4, 2);
    a.destination = CARRIED;
    a.points = 1;
    Action& b = define(g, 2, "b", 1, "B.");
    set_pair(b.state_effect, 1, -5, 0);
    set_pair(b.state_effect, 3, 4, 2);
    b.destination = 99;
    Action& c = define(g, 3, "c", 1, "C.");
    set_pair(c.state_effect, 1, 0, 0);
    set_pair(c.state_effect, 5, 4, 2);
    c.destination = -3;
    define(g, 4, "d", 50, "D.");
    define(g, 5, "d", -1, "D.");
    Action& f = define(g, 6, "f", 1, "F.");
    // This trigger does fire, as f is not done. Item 50 is skipped, and item 5 goes to 99 and then
    // to 2, so the last pair decides.
    set_pair(f.state_effect, 1, 6, 0);
    set_pair(f.state_effect, 3, 50, 2);
    set_pair(f.state_effect, 5, 5, 99);
    set_pair(f.state_effect, 7, 5, 2);
    // Exit 25 names no room, so "n" finds no way out. Exits 3 and 4 lead to room 2 but wait for
    // actions that do not exist, and stay shut with the not-yet answer.
    g.rooms[1].exit[1] = 25;
    g.rooms[1].exit[2] = -32768;
    g.rooms[1].exit[3] = 2;
    g.rooms[1].exit_action[3] = 32767;
    g.rooms[1].exit[4] = 2;
    g.rooms[1].exit_action[4] = -40;
    g.rooms[1].exit_action[5] = 41;  // gates no exit
    g.items[6].examine_action = 99;
  };
  run_cases({
      {"every odd number",
       odd_numbers,
       "a\nb\nc\nd\nf\nn\ne\nw\n",
       {"A.\n", "B.\n", "C.\n", "You cannot do that here!\nYou cannot do that here!\n", "F.\n",
        "You cannot move in that direction.  Only north, south, east, west, ok?\n",
        "You cannot move there ... yet!\n", "You cannot move there ... yet!\n"},
       [](const World& w) {
         EXPECT_EQ(w.current_room, 1);
         EXPECT_EQ(w.score, 1);
         EXPECT_EQ(w.items[1].location, 50);
         EXPECT_EQ(w.items[2].location, 77);
         EXPECT_EQ(w.items[3].location, -5);
         EXPECT_EQ(w.items[4].location, 0);
         EXPECT_EQ(w.items[5].location, 2);
       }},
  });
}

// Every number field of every record cycles through values at and beyond the
// ends of the tables; every action answers the same phrase, half of them in
// any room. The game plays on, and the play state keeps its meaning.
TEST(ActionRules, AGameFullOfOddNumbersPlaysOn) {
  const std::vector<Number> odd = {-9, -1, 0, 1, 20, 21, 22, 40, 41, 99};
  std::size_t next = 0;
  // One counter serves all the fields, so the eleventh call gives -9 again. Nothing is random and
  // a failure repeats, but adding or moving a call shifts every value after it.
  const auto any = [&] { return odd[next++ % odd.size()]; };
  auto game = blank_game();
  for (Room& room : game->rooms) {
    for (int d = 1; d <= DIRECTION_COUNT; ++d) {
      // The first two directions take the ends of the 16-bit range. any() is not called for them,
      // so the counter stands still.
      room.exit[d] = static_cast<Number>(d == 1 ? -32768 : d == 2 ? 32767 : any());
      room.exit_action[d] = static_cast<Number>(d == 3 ? 32767 : any());
      room.exit_state[d] = any();
    }
  }
  for (Item& item : game->items) {
    item.location = any();
    item.examine_action = any();
  }
  for (int a = 1; a <= ACTION_COUNT; ++a) {
    Action& action = game->actions[a];
    action.command = "x";
    action.undo_command = "x";
    action.room = a % 2 == 0 ? CARRIED : any();
    action.response = "Action " + std::to_string(a) + ".";
    action.points = any();
    action.once_mark = "N";
    for (int j = 1; j <= 8; ++j) {
      action.place_effect[j] = any();
      action.state_need[j] = any();
      action.place_need[j] = any();
      action.state_effect[j] = any();
    }
    action.destination = any();
  }
  game->actions[ACTION_COUNT].once_mark = "";
  // Eleven commands and no quit: the session ends because the keys run out, hence the exit code
  // expected next.
  const SessionResult result = play(*game, "x\nn\ns\ne\nw\nu\nd\nin\no\nx\nx\n");
  EXPECT_EQ(result.stop.exit_code, ERROR_READ_PAST_END);
  const World& w = *result.world;
  EXPECT_EQ(w.moves, 11);
  // With so many destinations and exits that name no room, this shows that the player was not put
  // in one of them.
  EXPECT_TRUE(World::Rooms::names(w.current_room));
  for (const Item& item : w.items) EXPECT_TRUE(item.carried == 0 || item.carried == 1);
  for (const Action& action : w.actions) EXPECT_TRUE(action.done == 0 || action.done == 1);
}

}  // namespace
}  // namespace tamblewick
