// The solver: shortest walkthroughs of known games, full score, traps, limits and interruption.
#include "analysis/solve.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "gamefile/writer.hpp"
#include "support/game_builders.hpp"
#include "support/memory.hpp"
#include "support/sanitizers.hpp"
#include "support/session.hpp"
#include "tools/analysis_fixtures.hpp"

namespace tamblewick {
namespace {

using testing::action;
using testing::item;
using testing::need_done;
using testing::need_item;

// Rooms 1 east to 2 east to 3; the way from 2 to 3 opens once the gate is
// open, and the game is won in room 3.
std::unique_ptr<World> gated_chain() {
  auto world = testing::blank_game();
  // Exits are indexed in the order north, south, east, west, up, down, in, out, so 3 is east and 4
  // is west. The value is the room led to.
  world->rooms[1].exit[3] = 2;
  world->rooms[2].exit[4] = 1;
  world->rooms[2].exit[3] = 3;
  // The exit east from room 2 hangs on action 1 being in state 1, so "open gate" has to fall
  // between the two "e" commands of the walkthrough.
  world->rooms[2].exit_action[3] = 1;
  world->rooms[2].exit_state[3] = 1;
  action(*world, 1, "open gate", 2);
  // Action 40 is the winning one: the tests read a win from the done flag of the last action.
  action(*world, 40, "win", 3);
  return world;
}

// The ring can only be grabbed while the bridge is down, and the game only
// won once it is raised again.
std::unique_ptr<World> undo_needed() {
  auto world = testing::blank_game();
  action(*world, 1, "lower bridge", 1).undo_command = "raise bridge";
  // The ring needs action 1 in state 1, which is the bridge lowered.
  need_done(action(*world, 2, "grab ring", 1), 1, 1, 1);
  Action& win = action(*world, 40, "win", 1);
  // The two needs pull against each other: action 1 must be back at 0 while action 2 stays at 1.
  // Lowering, grabbing and raising must therefore all come before "win", which makes four
  // commands.
  need_done(win, 1, 1, 0);
  need_done(win, 2, 2, 1);
  return world;
}

// Pressing the button brings the key only once the chain is pulled; pressed
// too early, it never can.
std::unique_ptr<World> trigger_game() {
  auto world = testing::blank_game();
  // Place 0 is nowhere, so the key cannot be picked up until an effect moves it into a room.
  item(*world, 1, "key", 0);
  Action& press = action(*world, 1, "press button", 1);
  // The four values are read together: if action 2 is in state 1, item 1 goes to room 1. Pressing
  // while action 2 is still at 0 uses up the press and moves nothing.
  press.state_effect[1] = 2;
  press.state_effect[2] = 1;
  press.state_effect[3] = 1;
  press.state_effect[4] = 1;
  action(*world, 2, "pull chain", 1);
  need_item(action(*world, 40, "unlock", 1), 1, 1, CARRIED);
  return world;
}

// Room 3 has no way in but a word said anywhere; the gem lies in room 2.
std::unique_ptr<World> any_room_game() {
  auto world = testing::blank_game();
  world->rooms[1].exit[3] = 2;
  item(*world, 1, "gem", 2);
  // As an action's room, CARRIED means that the phrase works in any room.
  action(*world, 1, "xyzzy", CARRIED).destination = 3;
  // The gem must be in hand before "xyzzy" is said, because room 3 has no exit back to room 2.
  // That forces the order e, get gem, xyzzy, win.
  need_item(action(*world, 40, "win", 3), 1, 1, CARRIED);
  return world;
}

// Two rooms and an action 40 that is never marked done.
std::unique_ptr<World> never_won() {
  auto world = testing::blank_game();
  world->rooms[1].exit[3] = 2;
  world->rooms[2].exit[4] = 1;
  // This mark keeps action 40 from being recorded as done, so saying "win" in room 2 changes
  // nothing. The only states are then standing in room 1 and standing in room 2.
  action(*world, 40, "win", 2).once_mark = "Y";
  return world;
}

// Winning at once scores nothing; the gold in room 2 gives all 5 points.
std::unique_ptr<World> gold_game() {
  auto world = testing::blank_game();
  world->rooms[1].exit[3] = 2;
  world->rooms[2].exit[4] = 1;
  action(*world, 1, "find gold", 2).points = 5;
  // Leaving works in room 1, where play starts, so a player who wants the gold must walk east and
  // come back first.
  action(*world, 40, "leave", 1);
  return world;
}

// Sets the thread count alone; the other options keep their defaults.
SolveOptions with_threads(unsigned threads) {
  SolveOptions options;
  options.limits.threads = threads;
  return options;
}

using Commands = std::vector<std::string>;

// One case of the suite below: a function that builds the world afresh for each test, and the
// exact commands expected from the solver.
struct KnownGame {
  const char* name;
  std::function<std::unique_ptr<World>()> make;
  Commands walkthrough;
};
// GoogleTest finds this overload by its argument's namespace and prints the name where it would
// otherwise dump the bytes of the struct.
void PrintTo(const KnownGame& c, std::ostream* out) {
  *out << c.name;
}

class Solve : public ::testing::TestWithParam<KnownGame> {};

// Checks the solver from two sides: its list must equal the expected one, and those commands,
// typed into the real runner, must win the game.
TEST_P(Solve, FindsTheShortestWalkthroughAndTheRunnerWinsWithIt) {
  const auto game = GetParam().make();
  // One thread and several must agree on the very same commands, not just on the length.
  for (unsigned threads : {1u, 3u}) {
    const SolveResult result = solve_game(*game, with_threads(threads));
    EXPECT_EQ(result.end, SearchEnd::won);
    EXPECT_EQ(result.walkthrough, GetParam().walkthrough) << threads << " threads";
  }
  // The commands become keyboard input here. Exit code 0 alone would not prove a win, so the done
  // flag of the last action is read as well.
  const auto played = testing::play(*game, walkthrough_keys(GetParam().walkthrough));
  EXPECT_EQ(played.stop.exit_code, 0);
  EXPECT_EQ(played.world->actions[ACTION_COUNT].done, 1);
}

// The last argument names each test after its game. GoogleTest needs these names to be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    KnownGames, Solve,
    ::testing::Values(
        KnownGame{"gated_chain", gated_chain, {"e", "open gate", "e", "win"}},
        KnownGame{"undo", undo_needed, {"lower bridge", "grab ring", "raise bridge", "win"}},
        KnownGame{"trigger", trigger_game, {"pull chain", "press button", "get key", "unlock"}},
        KnownGame{"any_room", any_room_game, {"e", "get gem", "xyzzy", "win"}}),
    [](const auto& test) { return std::string(test.param.name); });

// The verdict rests on having searched everything: the start in room 1 counts as one state and
// room 2 as the other.
TEST(SolveEnds, AGameThatCannotBeWonIsSearchedWhole) {
  const SolveResult result = solve_game(*never_won(), {});
  EXPECT_EQ(result.end, SearchEnd::unwinnable);
  EXPECT_EQ(result.states, 2u);
  EXPECT_TRUE(result.walkthrough.empty());
}

// The win lies four commands away, so two stored states, the start and room 2, fill the limit well
// before it is found.
TEST(SolveEnds, StopsAtTheStateLimit) {
  SolveOptions options;
  options.limits.max_states = 2;
  const SolveResult result = solve_game(*gated_chain(), options);
  EXPECT_EQ(result.end, SearchEnd::state_limit);
  EXPECT_EQ(result.states, 2u);
}

// Stops the search at the first report of progress that finds more than
// 1,000 states stored, and keeps what that report said.
struct StopPast1000 {
  // Atomic because the search, which may run on several threads, is given its address and reads it
  // while the callback sets it.
  std::atomic<bool> interrupted{false};
  std::vector<SearchProgress> reports;
};

// Runs the same interruption with and without the dead-end search, since the two hand back
// different things: only the second must keep its state space.
TEST(SolveEnds, AnInterruptedSearchStopsWhereItIsAtTheDepthOfItsDeepestState) {
  for (bool dead_ends : {false, true}) {
    SCOPED_TRACE(dead_ends ? "--dead-ends" : "a walkthrough");
    // Made anew for each pass, and it must outlive solve_game, because the options hold pointers
    // to it and to its flag.
    StopPast1000 stop;
    SolveOptions options;
    options.limits.threads = 2;
    options.dead_ends = dead_ends;
    options.limits.interrupted = &stop.interrupted;
    // The lambda captures nothing and reaches its StopPast1000 through the context pointer set
    // below, so that pointer must point to this very type.
    options.limits.progress = [](void* context, const SearchProgress& progress) {
      auto& asked = *static_cast<StopPast1000*>(context);
      asked.reports.push_back(progress);
      if (progress.states > 1000) asked.interrupted.store(true);
    };
    options.limits.progress_context = &stop;
    const SolveResult result = solve_game(*testing::fixtures::vast_game(), options);
    EXPECT_EQ(result.end, SearchEnd::interrupted);
    // Fatal on purpose: back() on an empty vector is undefined.
    ASSERT_FALSE(stop.reports.empty());
    const SearchProgress& last = stop.reports.back();
    EXPECT_GT(last.states, 1000u);
    // The batch under way when the stop came is not kept.
    EXPECT_EQ(result.states, last.states);
    EXPECT_EQ(result.depth, last.depth);
    EXPECT_TRUE(result.walkthrough.empty());
    if (dead_ends) {
      ASSERT_NE(result.space, nullptr);
      // States are numbered in the order they are stored, nearest first, so the one with the
      // highest index is as deep as any. The length of the path to it is the depth the result
      // should report.
      const auto deepest = static_cast<StateIndex>(result.space->size() - 1);
      EXPECT_EQ(result.depth, static_cast<int>(result.space->path_to(deepest).size()));
    }
  }
}

// Two limits are tried so that the rule is not tied to one place where the search happens to be
// cut.
TEST(SolveEnds, ASearchStoppedAtTheLimitIsAsDeepAsItsDeepestState) {
  // The limit falls inside a level: some states one command deeper than
  // those being expanded are stored, and they give the depth.
  for (std::uint64_t limit : {1500u, 5000u}) {
    SolveOptions options;
    options.dead_ends = true;
    options.limits.max_states = limit;
    const SolveResult result = solve_game(*testing::fixtures::vast_game(), options);
    // Both checks are fatal because the path below is read through the space, and it only shows
    // the cut inside a level if the limit ended the search.
    ASSERT_EQ(result.end, SearchEnd::state_limit);
    ASSERT_NE(result.space, nullptr);
    const auto deepest = static_cast<StateIndex>(result.space->size() - 1);
    EXPECT_EQ(result.depth, static_cast<int>(result.space->path_to(deepest).size())) << limit;
  }
}

TEST(SolveEnds, MemoryGrowsWithTheStatesStoredAndNoFurther) {
  SolveOptions options;
  // The instrumented build is slower and heavier, so it stores a tenth of the states.
  options.limits.max_states = BUILT_WITH_ADDRESS_SANITIZER ? 100000 : 1000000;
  options.limits.threads = 4;
  // The peak is restarted before the baseline is read; otherwise a peak left by an earlier test in
  // the same process would count against this search.
  testing::restart_peak_rss();
  const long before = testing::resident_kb();
  const SolveResult result = solve_game(*testing::fixtures::vast_game(), options);
  // If the search ended short of the limit, the memory bound below would say nothing about a full
  // store.
  ASSERT_EQ(result.states, options.limits.max_states);
  // About 27 bytes a state, and the new states of one batch: 1 M states
  // once took 160 MB. AddressSanitizer keeps freed memory in quarantine,
  // so there only the search itself is checked.
  if (!BUILT_WITH_ADDRESS_SANITIZER) {
    // Both figures are in kilobytes, so the bound is 100 MB. A million states at 27 bytes take
    // about 27 MB, and the rest is room for one batch and the allocator.
    EXPECT_LT(testing::peak_rss_kb() - before, 100 * 1024);
  }
}

// Equal transition counts, and not only equal state counts, show that the limit cuts the search at
// the same point however the work is shared out.
TEST(SolveEnds, TheSummaryIsTheSameForAnyNumberOfThreads) {
  for (bool dead_ends : {false, true}) {
    SolveOptions options;
    options.dead_ends = dead_ends;
    options.limits.max_states = 10000;
    options.limits.threads = 1;
    const SolveResult one = solve_game(*testing::fixtures::vast_game(), options);
    options.limits.threads = 5;
    const SolveResult five = solve_game(*testing::fixtures::vast_game(), options);
    EXPECT_EQ(one.states, five.states);
    EXPECT_EQ(one.transitions, five.transitions);
    // Confirms that the limit ended the search, so the comparison covers a search cut short and
    // not one that ran out of states.
    EXPECT_EQ(one.end, SearchEnd::state_limit);
  }
}

// The tab must pass unchanged through the list of commands, the walkthrough and the typed keys, or
// the runner would not recognise the phrase.
TEST(SolveEnds, AWinningPhraseWithATabIsFoundAndWins) {
  auto game = gated_chain();
  game->actions[40].command = "win\tnow";
  const SolveResult result = solve_game(*game, {});
  ASSERT_EQ(result.end, SearchEnd::won);
  EXPECT_EQ(result.walkthrough, (Commands{"e", "open gate", "e", "win\tnow"}));
  const auto played = testing::play(*game, walkthrough_keys(result.walkthrough));
  EXPECT_EQ(played.world->actions[ACTION_COUNT].done, 1);
}

TEST(SolveFullScore, TakesTheLongerWayThatScoresEverything) {
  const auto game = gold_game();
  const SolveResult quick = solve_game(*game, {});
  // Without full_score the shortest win is taken whatever it scores: one command for 0 points.
  EXPECT_EQ(quick.walkthrough, Commands{"leave"});
  EXPECT_EQ(quick.score, 0);
  EXPECT_FALSE(quick.full_score_reached);

  SolveOptions options;
  options.full_score = true;
  const SolveResult full = solve_game(*game, options);
  EXPECT_EQ(full.end, SearchEnd::won);
  // East to the gold, 5 points for finding it, west again, then the win: four commands in place of
  // one.
  EXPECT_EQ(full.walkthrough, (Commands{"e", "find gold", "w", "leave"}));
  EXPECT_EQ(full.score, 5);
  EXPECT_TRUE(full.full_score_reached);
}

// In a full score search "won" means won with the maximum, so the end is unwinnable even though a
// lesser win exists. The result still carries that win.
TEST(SolveFullScore, ReportsTheBestScoreWhenTheMaximumCannotBeReached) {
  auto game = gold_game();
  action(*game, 2, "gamble", 9).points = 10;  // room 9 cannot be reached
  SolveOptions options;
  options.full_score = true;
  const SolveResult result = solve_game(*game, options);
  EXPECT_EQ(result.end, SearchEnd::unwinnable);
  // The maximum adds up the points of both actions, 5 + 10, whether or not their rooms can be
  // reached.
  EXPECT_EQ(result.max_score, 15);
  EXPECT_EQ(result.score, 5);
  // The best win is the four-command way through the gold.
  EXPECT_EQ(result.walkthrough.size(), 4u);
}

// A trap is a command that leads from a state that can still be won to one that cannot; the states
// lost behind it are counted with it.
TEST(SolveDeadEnds, NamesTheCommandThatSealsTheGame) {
  SolveOptions options;
  options.dead_ends = true;
  const SolveResult result = solve_game(*trigger_game(), options);
  EXPECT_EQ(result.end, SearchEnd::won);
  ASSERT_TRUE(result.dead_ends_found);
  // Pressed first, then the chain pulled or not: two states, one trap.
  EXPECT_EQ(result.lost_states, 2u);
  ASSERT_EQ(result.traps.size(), 1u);
  const Trap& trap = result.traps[0];
  // The trap holds the command in the search's own form, and its text is looked up through the
  // game kept in the result's space.
  EXPECT_EQ(command_text(*result.space->game, trap.command), "press button");
  // The way in includes the sealing command itself, here the first one typed.
  EXPECT_EQ(trap.way_in, Commands{"press button"});
  EXPECT_EQ(trap.lost_states, 2u);
}

// A trap needs a winnable state to start from. Here the start is already lost, so there is no
// command to blame, yet both states are counted.
TEST(SolveDeadEnds, AGameLostFromTheStartHasNoTrapButEveryStateLost) {
  SolveOptions options;
  options.dead_ends = true;
  const SolveResult result = solve_game(*never_won(), options);
  ASSERT_TRUE(result.dead_ends_found);
  EXPECT_TRUE(result.traps.empty());
  EXPECT_EQ(result.lost_states, 2u);
}

// Both ways in are one command long, so distance cannot order them and the number of lost states
// decides: 3 before 1.
TEST(SolveDeadEnds, OfEquallyNearTrapsTheOneThatLosesMostComesFirst) {
  SolveOptions options;
  options.dead_ends = true;
  const SolveResult result = solve_game(*testing::fixtures::two_traps_equally_near(), options);
  ASSERT_EQ(result.traps.size(), 2u);
  EXPECT_EQ(result.traps[0].way_in, Commands{"smash vase"});
  EXPECT_EQ(result.traps[0].lost_states, 3u);  // in the Hall, the Yard, or the Pit after the urn
  EXPECT_EQ(result.traps[1].way_in, Commands{"smash urn"});
  EXPECT_EQ(result.traps[1].lost_states, 1u);
  // The two traps share no lost state here, so the total is 3 + 1.
  EXPECT_EQ(result.lost_states, 4u);
}

// When wins tie on score and on length, the order of their commands settles it, which keeps the
// answer the same from run to run.
TEST(SolveFullScore, OutOfReachItTakesTheEquallyShortBestWinWhoseCommandsComeFirst) {
  SolveOptions options;
  options.full_score = true;
  const SolveResult result = solve_game(*testing::fixtures::full_score_out_of_reach(), options);
  EXPECT_EQ(result.end, SearchEnd::unwinnable);
  EXPECT_EQ(result.walkthrough, (Commands{"sing", "leave"}));
  EXPECT_EQ(result.score, 1);
  EXPECT_EQ(result.max_score, 10);
}

TEST(SolveDeadEnds, AWinnableGameWithoutTrapsHasNone) {
  SolveOptions options;
  options.dead_ends = true;
  const SolveResult result = solve_game(*gated_chain(), options);
  // The flag says that the search for dead ends was carried out, not that it found some.
  EXPECT_TRUE(result.dead_ends_found);
  EXPECT_TRUE(result.traps.empty());
  EXPECT_EQ(result.lost_states, 0u);
}

TEST(SearchCommands, TriesTheWayInByItsWordAndEveryTypeablePhraseOnce) {
  auto game = gated_chain();
  item(*game, 2, "rope", 1);
  game->actions[2].command = "open gate";           // the same phrase twice
  game->actions[3].command = std::string(41, 'a');  // too long to type
  game->actions[4].command = "n";  // a letter taken by an action: north is typed as a word
  const Commands commands = search_commands(*game);
  // The rope gives one "get" and one "drop", "open gate" stands once for actions 1 and 2, and the
  // 41-letter phrase is absent. Since "n" now belongs to action 4, the way north is tried as
  // "north" as well.
  const Commands expected{"north",     "n",       "s",        "e",         "w",
                          "u",         "d",       "in",       "o",         "get rope",
                          "drop rope", "get all", "drop all", "open gate", "win"};
  EXPECT_EQ(commands, expected);
}

// The program: what an author runs.

TEST(SolveCommand, SolvesTheDemoAsTheReadmeSaysAndTheRunnerWinsWithIt) {
  // Run from the source folder, because the game is named by a relative path.
  const auto solved = testing::run_program({"solve", "games/DEMO.QAV"}, "", TAMBLEWICK_SOURCE_DIR);
  EXPECT_EQ(solved.exit_code, 0) << solved.err;
  // The summary goes to the error stream. The expected text stops after the state count, and
  // whatever follows on that line is left unchecked.
  EXPECT_NE(
      solved.err.find("games/DEMO.QAV: won in 23 commands, score 37 out of 45; 86418 states, "),
      std::string::npos)
      << solved.err;
  // Standard output holds nothing but the keys, so it can be fed to the runner as its input just
  // as it is.
  const auto played = testing::run_program({"games/DEMO.QAV"}, solved.out, TAMBLEWICK_SOURCE_DIR);
  EXPECT_EQ(played.exit_code, 0);
  EXPECT_NE(played.out.find("Gull Rock Light is burning again"), std::string::npos);
}

// The exit code is 1 when the game cannot be won and 3 when the limit stopped the search, so a
// script can tell a proof from an unfinished search.
TEST(SolveCommand, ExitCodesSayHowTheSearchEnded) {
  testing::TempDir dir;
  const auto unwinnable = dir.write("NEVER.QAV", game_file_text(*never_won()));
  const auto never = testing::run_program({"solve", unwinnable.string()}, "");
  EXPECT_EQ(never.exit_code, 1);
  EXPECT_NE(never.err.find("cannot be won: all 2 states that can be reached were searched"),
            std::string::npos)
      << never.err;
  // With no walkthrough found, nothing may reach the stream that would be fed to the runner.
  EXPECT_EQ(never.out, "");
  const auto chain = dir.write("CHAIN.QAV", game_file_text(*gated_chain()));
  const auto limited = testing::run_program({"solve", "--max-states", "2", chain.string()}, "");
  EXPECT_EQ(limited.exit_code, 3);
  EXPECT_NE(limited.err.find("stopped at the limit of 2 states"), std::string::npos);
}

TEST(SolveCommand, TheStateLimitBoundsTheSearchNotTheMemoryTakenAtTheStart) {
  testing::TempDir dir;
  const auto chain = dir.write("CHAIN.QAV", game_file_text(*gated_chain()));
  // At 27 bytes a state this limit would come to some 116 GB. The small game must still be solved,
  // which fails if the store is reserved up front.
  const auto huge =
      testing::run_program({"solve", "--max-states", "4294967294", chain.string()}, "");
  EXPECT_EQ(huge.exit_code, 0) << huge.err;
  // Zero is refused by the argument check, and the message names the range allowed.
  const auto none = testing::run_program({"solve", "--max-states", "0", chain.string()}, "");
  EXPECT_NE(none.exit_code, 0);
  EXPECT_NE(none.err.find("not in range 1 to 4294967294;"), std::string::npos) << none.err;
  const auto vast = dir.write("VAST.QAV", game_file_text(*testing::fixtures::vast_game()));
  // Telling which states are lost needs the whole space, so a search cut at 500 states reports the
  // limit and says that dead ends were not sought.
  const auto limited =
      testing::run_program({"solve", "--dead-ends", "--max-states", "500", vast.string()}, "");
  EXPECT_EQ(limited.exit_code, 3) << limited.err;
  EXPECT_NE(limited.err.find("dead ends not sought"), std::string::npos) << limited.err;
}

TEST(SolveCommand, AGameTheLoaderRejectsGetsTheErrorCheckGives) {
  testing::TempDir dir;
  std::vector<std::string> lines = game_file_lines(*gated_chain());
  lines[2] = "x";  // the first exit number
  const auto bad = dir.write("BAD.QAV", game_file_text(lines));
  // Two ways to fail: a file that exists but is malformed, and one that does not exist.
  for (const std::string& game : {bad.string(), (dir.path / "MISSING.QAV").string()}) {
    // The "check" tool sets the standard: both other tools must repeat its exit code and its
    // message word for word.
    const auto checked = testing::run_program({"check", game}, "");
    for (const char* tool : {"solve", "map"}) {
      const auto got = testing::run_program({tool, game}, "");
      EXPECT_EQ(got.exit_code, checked.exit_code) << tool << " " << game;
      EXPECT_EQ(got.err, checked.err) << tool;
      EXPECT_NE(got.err.find("Runtime error"), std::string::npos);
    }
  }
}

TEST(SolveCommand, AnOutputThatCannotBeWrittenIsAClearError) {
  testing::TempDir dir;
  const auto chain = dir.write("CHAIN.QAV", game_file_text(*gated_chain()));
  // The folder does not exist, so the output file cannot be created; the game itself is sound.
  const std::string nowhere = (dir.path / "no-such-folder" / "walk.keys").string();
  for (const char* tool : {"solve", "map"}) {
    const auto got = testing::run_program({tool, chain.string(), "-o", nowhere}, "");
    EXPECT_EQ(got.exit_code, 2) << tool;
    EXPECT_NE(got.err.find(nowhere + ": error: cannot write"), std::string::npos) << got.err;
  }
}

// "quit" makes the runner ask whether to stop, so an "n" follows it. The byte 0x82 is é in code
// page 437 and is typed as UTF-8, and the last empty line is the key awaited after the win.
TEST(WalkthroughKeys, AnswersAQuitQuestionAndEndsWithTheKeyAfterTheWin) {
  EXPECT_EQ(walkthrough_keys({"quit", "caf\x82"}), "quit\nn\ncaf\xC3\xA9\n\n");
}

}  // namespace
}  // namespace tamblewick
