#include "search/state_space.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <thread>

#include "analysis/solve.hpp"
#include "gamefile/loader.hpp"
#include "search/state_flow.hpp"
#include "support/game_builders.hpp"
#include "support/random_game.hpp"
#include "support/session.hpp"
#include "tools/analysis_fixtures.hpp"

namespace tamblewick {
namespace {

using testing::action;
using testing::item;

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

// Every state found (up to `limit`), every command.
struct Compiled {
  bool with_score = false;
  bool every_item_needed = false;
};
constexpr Compiled EVERY_WAY_COMPILED[] = {{false, false}, {true, false}, {false, true}};

void expect_runner_agrees_everywhere(const World& world, Compiled how, std::uint64_t limit) {
  const auto game = compile_search_game(world, how.with_score, how.every_item_needed);
  ExploreOptions options;
  options.threads = 1;
  options.max_states = limit;
  const StateSpace space = explore(game, options, false);
  for (StateIndex s = 0; s < space.size(); ++s) {
    const std::string differs = disagreement_with_runner(*game, space.state(s));
    ASSERT_EQ(differs, "") << "state " << s;
  }
}

std::unique_ptr<World> game_file(const char* name) {
  auto world = std::make_unique<World>();
  load_game(std::string(TAMBLEWICK_SOURCE_DIR) + "/games/" + name, *world);
  return world;
}

std::unique_ptr<World> demo() {
  return game_file("DEMO.QAV");
}

// Nouns that hold the command words: get all leaves "get drop key" behind
// for drop to read, and get keyring names the key too.
std::unique_ptr<World> nouns_in_words() {
  auto world = testing::blank_game();
  world->rooms[1].exit[3] = 2;
  world->rooms[2].exit[4] = 1;
  item(*world, 1, "key", 1);
  item(*world, 2, "keyring", 2);
  item(*world, 3, "all", 2);
  item(*world, 20, "drop key", 1);
  Action& open = action(*world, 1, "open", ANY_ROOM);
  open.place_need[1] = 1;
  open.place_need[2] = CARRIED;
  open.place_need[3] = 2;
  open.place_need[4] = 0;
  Action& win = action(*world, 40, "win", 1);
  win.place_need[1] = 3;
  win.place_need[2] = 1;
  win.state_need[1] = 1;
  win.state_need[2] = 1;
  return world;
}

// Placements at 21: carried at once by the carried pass, but not when
// only a trigger put the item there; a gate that closes once done.
std::unique_ptr<World> carried_pass_and_gates() {
  auto world = testing::blank_game();
  world->rooms[1].exit[1] = 2;
  world->rooms[1].exit_action[1] = 2;
  world->rooms[1].exit_state[1] = 0;
  world->rooms[2].exit[2] = 1;
  world->rooms[2].exit[3] = 25;  // no such room
  item(*world, 1, "coin", 0);
  item(*world, 2, "gem", 0);
  Action& shake = action(*world, 1, "shake", 1);
  shake.once_mark = "";
  shake.place_effect[1] = 1;
  shake.place_effect[2] = CARRIED;
  shake.state_effect[1] = 2;
  shake.state_effect[2] = 1;
  shake.state_effect[3] = 2;
  shake.state_effect[4] = CARRIED;
  action(*world, 2, "n", 1).undo_command = "n";
  Action& win = action(*world, 40, "win", ANY_ROOM);
  win.place_need[1] = 2;
  win.place_need[2] = CARRIED;
  win.points = 30000;
  world->actions[3] = win;
  world->actions[3].command = "cheat";
  world->actions[3].once_mark = "";
  return world;
}

// Points for a success that changes nothing else: whether "get all"
// scores hangs on the coin it has just taken, so the coin's place counts
// even when the score is not searched.
std::unique_ptr<World> points_for_taking() {
  auto world = testing::blank_game();
  item(*world, 1, "coin", 1);
  Action& pocket = action(*world, 1, "get all", 1);
  pocket.once_mark = "";
  pocket.points = 1;
  testing::need_item(pocket, 1, 1, 0);
  action(*world, 40, "win", ANY_ROOM);
  return world;
}

// Successes that change nothing: "get coin" answers once the coin it has
// just taken is carried, and of two actions on one phrase the second
// answers in the room the first has just moved the player to.
std::unique_ptr<World> successes_without_effect() {
  auto world = testing::blank_game();
  world->rooms[2].exit[2] = 1;
  item(*world, 1, "coin", 1);
  Action& admire = action(*world, 1, "get coin", ANY_ROOM);
  admire.once_mark = "";
  testing::need_item(admire, 1, 1, CARRIED);
  Action& rub = action(*world, 2, "rub lamp", 1);
  rub.destination = 2;
  Action& glow = action(*world, 3, "rub lamp", 2);
  glow.once_mark = "";
  testing::need_done(action(*world, 40, "win", 2), 1, 2, 1);
  return world;
}

struct Fixture {
  const char* name;
  std::function<std::unique_ptr<World>()> make;
};

class CompiledRules : public ::testing::TestWithParam<Fixture> {};

TEST_P(CompiledRules, AgreeWithTheRunnerInEveryStateOnEveryCommand) {
  const auto world = GetParam().make();
  for (const Compiled how : EVERY_WAY_COMPILED) {
    expect_runner_agrees_everywhere(*world, how, 1500);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Games, CompiledRules,
    ::testing::Values(Fixture{"demo", demo},
                      Fixture{"marigold", [] { return game_file("MARIGOLD.QAV"); }},
                      Fixture{"wendle", [] { return game_file("WENDLE.QAV"); }},
                      Fixture{"nouns_in_words", nouns_in_words},
                      Fixture{"carried_pass_and_gates", carried_pass_and_gates},
                      Fixture{"points_for_taking", points_for_taking},
                      Fixture{"successes_without_effect", successes_without_effect}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(CompiledRulesOnGeneratedGames, AgreeWithTheRunner) {
  for (std::uint64_t seed = 1; seed <= 120; ++seed) {
    const auto world = testing::random_game(testing::seeded_pick(seed));
    SCOPED_TRACE("seed " + std::to_string(seed));
    expect_runner_agrees_everywhere(*world, EVERY_WAY_COMPILED[seed % 3], 120);
    if (HasFatalFailure()) return;
  }
}

TEST(StateSpace, AStateReadsBackAsTheWorldItCameFrom) {
  const auto world = nouns_in_words();
  const auto game = compile_search_game(*world, true);
  World played = game_of(*game);
  played.current_room = 2;
  played.score = -7;
  played.items[1].carried = true;
  played.items[1].location = 0;
  played.items[3].location = 1;
  played.actions[1].done = 1;
  const StateView view = decode(*game, state_of(*game, played));
  EXPECT_EQ(view.room, 2);
  EXPECT_EQ(view.score, -7);
  EXPECT_TRUE(view.carried[1]);
  EXPECT_EQ(view.location[3], 1);
  EXPECT_TRUE(view.done[1]);
  EXPECT_FALSE(view.done[40]);
  EXPECT_FALSE(holds_action(*game, 2));  // an empty slot never becomes done
}

TEST(StateSpace, IsTheSameForAnyNumberOfThreadsAndMarksWhereAWinIsLost) {
  const auto game = compile_search_game(*demo(), false);
  ExploreOptions options;
  options.max_states = 20000;
  options.threads = 1;
  const StateSpace one = explore(game, options, false);
  options.threads = 4;
  const StateSpace four = explore(game, options, false);
  ASSERT_EQ(one.size(), four.size());
  ASSERT_EQ(one.transitions, four.transitions);
  for (StateIndex s = 0; s < one.size(); s += 97) {
    EXPECT_EQ(one.state(s), four.state(s));
    EXPECT_EQ(one.path_to(s), four.path_to(s));
    EXPECT_EQ(one.depth(s), static_cast<int>(one.path_to(s).size()));
    EXPECT_EQ(four.find(one.state(s)), s);
  }
  EXPECT_EQ(one.end, ExploreEnd::state_limit);
  EXPECT_FALSE(one.winnable_marked());
}

TEST(StateSpace, MarksTheStatesFromWhichAWinCanStillBeReached) {
  // Pressing the button before the chain is pulled loses the key for good.
  auto world = testing::blank_game();
  item(*world, 1, "key", 0);
  Action& press = action(*world, 1, "press button", 1);
  press.state_effect[1] = 2;
  press.state_effect[2] = 1;
  press.state_effect[3] = 1;
  press.state_effect[4] = 1;
  action(*world, 2, "pull chain", 1);
  action(*world, 40, "unlock", 1).place_need[1] = 1;
  world->actions[40].place_need[2] = CARRIED;
  const StateSpace space = explore(compile_search_game(*world, false), {}, true);
  ASSERT_EQ(space.end, ExploreEnd::complete);
  ASSERT_TRUE(space.winnable_marked());
  std::vector<std::string> lost;
  for (StateIndex s = 0; s < space.size(); ++s) {
    if (!space.winnable(s)) lost.push_back(joined(space.commands_to(s)));
  }
  EXPECT_EQ(lost, (std::vector<std::string>{"press button", "press button, pull chain"}));
}

// Memory running out on a thread beside the caller, as a goal tested on
// the searching threads sees it: the search ends with what it reached.
TEST(StateSpace, MemoryRunningOutOnAnyThreadEndsTheSearchWithWhatItReached) {
  const auto game = compile_search_game(*testing::fixtures::vast_game(), false);
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<std::uint64_t> tested{0};
  const auto runs_out = [&](const StateView&) {
    if (++tested > 20000 && std::this_thread::get_id() != caller) throw std::bad_alloc();
    return false;
  };
  ExploreOptions options;
  options.threads = 15;
  options.max_states = 2000000;  // a search that never widens stops here, and fails the test
  try {
    const ShortestPath path = shortest_path(game, runs_out, options);
    FAIL() << "no thread beside the caller searched; ended with " << path.states << " states";
  } catch (const SearchOutOfMemory& failure) {
    EXPECT_GT(failure.progress.states, 1000u);
    EXPECT_GT(failure.progress.depth, 0);
    EXPECT_EQ(failure.win_commands, -1);
    EXPECT_EQ(words_of(failure).rfind(
                  "out of memory after " + std::to_string(failure.progress.states) + " states, " +
                      std::to_string(failure.progress.depth) + " commands deep, without a win",
                  0),
              0u)
        << words_of(failure);
  }
}

TEST(StateFlow, WorkThatThrowsOnAnyThreadIsThrownOnTheCaller) {
  std::atomic<std::size_t> done{0};
  std::atomic<bool> thrown{false};
  const auto work = [&](unsigned worker, std::size_t) {
    if (worker != 0) {
      thrown = true;
      throw std::bad_alloc();
    }
    // The caller waits for a helper to fail, so that the failure is a
    // helper's however busy the machine is.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!thrown && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ++done;
  };
  EXPECT_THROW(in_parallel(1000000, 8, work), std::bad_alloc);
  EXPECT_LT(done.load(), 1000000u);  // the others stopped early
}

TEST(ShortestPath, LeadsToTheFirstStateWithTheGoal) {
  const auto game = compile_search_game(*nouns_in_words(), false);
  const ShortestPath to_keyring = shortest_path(game, item_carried_goal(2), {});
  EXPECT_EQ(to_keyring.end, ExploreEnd::found);
  std::vector<std::string> texts;
  for (CommandNumber c : to_keyring.commands) texts.push_back(command_text(*game, c));
  EXPECT_EQ(texts, (std::vector<std::string>{"e", "get keyring"}));
  EXPECT_TRUE(decode(*game, to_keyring.state).carried[2]);

  const ShortestPath never = shortest_path(game, action_done_goal(40), {});
  EXPECT_EQ(never.end, ExploreEnd::complete);  // the game ends as it is done
  EXPECT_TRUE(never.commands.empty());
}

TEST(Typing, TakesEveryCharacterTheCommandLineTakes) {
  // A key file or a terminal types each byte as its glyph, the line's
  // editing keys included; only the byte 0 has no key.
  for (int byte = 1; byte < 256; ++byte)
    EXPECT_TRUE(can_be_typed(std::string(1, static_cast<char>(byte)))) << byte;
  EXPECT_TRUE(can_be_typed("wave\tflag"));
  EXPECT_TRUE(can_be_typed(std::string(40, 'a')));
  EXPECT_FALSE(can_be_typed(std::string(1, '\0')));
  EXPECT_FALSE(can_be_typed(""));
  EXPECT_FALSE(can_be_typed(std::string(41, 'a')));
}

}  // namespace
}  // namespace tamblewick
