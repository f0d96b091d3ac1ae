#pragma once

#include <concepts>
#include <memory>
#include <vector>

#include "search/state_count.hpp"
#include "search/state_space.hpp"
#include "world/world.hpp"

namespace tamblewick {

// What the analyses ask of a game's states, whichever engine holds them.
//
// An engine has explored the states reachable from the game's start once
// and answers questions about sets of them: the explicit engine keeps one
// bit a stored state, the symbolic engine a decision diagram over the
// state's variables. The analyses (traps and their cost, the deep check,
// the chart, the walkthroughs, generated tests) are written once, as
// templates over an engine that models `StateSets` (set_analyses.hpp),
// and give the same answers on both; search/explicit_sets.hpp is the
// explicit engine's model. Besides what is listed here, the templates read
// only the compiled rules' public face (state_space.hpp: the commands and
// their texts, the game).
//
// Every set is a subset of the reachable states. A command that wins ends
// the game: the state after it is no state of the set its image gives.
// Commands are numbered as `commands(rules)` lists them.
template <class Engine>
concept StateSets = requires(const Engine& engine, const typename Engine::Set& a,
                             const typename Engine::Set& b, CommandNumber command, Number room,
                             int item, int action, int direction) {
  typename Engine::Set;  // a value: copied, assigned and compared with ==
  requires std::regular<typename Engine::Set>;

  // The compiled rules the states are of: the game, its commands, decode.
  { engine.rules() } -> std::same_as<const std::shared_ptr<const SearchGame>&>;

  // The sets every analysis starts from.
  { engine.none() } -> std::same_as<typename Engine::Set>;
  { engine.start() } -> std::same_as<typename Engine::Set>;
  { engine.reachable() } -> std::same_as<typename Engine::Set>;

  // The states where a condition of the rules holds.
  { engine.in_room(room) } -> std::same_as<typename Engine::Set>;
  { engine.carried(item) } -> std::same_as<typename Engine::Set>;
  { engine.lies_in(item, room) } -> std::same_as<typename Engine::Set>;  // not carried
  { engine.done(action) } -> std::same_as<typename Engine::Set>;
  // The states in which the command wins the game; in which it makes the
  // action succeed; in which the player can leave the room that way.
  { engine.wins(command) } -> std::same_as<typename Engine::Set>;
  { engine.succeeds(action, command) } -> std::same_as<typename Engine::Set>;
  { engine.exit_open(room, direction) } -> std::same_as<typename Engine::Set>;

  // Images: where one command (or any) leads from the set, and the states
  // of the set's predecessors (within the reachable states) that lead into
  // it.
  { engine.successors(a) } -> std::same_as<typename Engine::Set>;
  { engine.successors(a, command) } -> std::same_as<typename Engine::Set>;
  { engine.predecessors(a) } -> std::same_as<typename Engine::Set>;
  { engine.predecessors(a, command) } -> std::same_as<typename Engine::Set>;

  // Set algebra.
  { engine.unite(a, b) } -> std::same_as<typename Engine::Set>;
  { engine.intersect(a, b) } -> std::same_as<typename Engine::Set>;
  { engine.subtract(a, b) } -> std::same_as<typename Engine::Set>;
  { engine.is_empty(a) } -> std::same_as<bool>;
  { engine.count(a) } -> std::same_as<StateCount>;

  // One member of a non-empty set, and a shortest way from the start to
  // some member of it (the commands, in order; empty when the start is
  // one), chosen the same way by every engine: of the nearest members, the
  // one whose way's commands come first in command order.
  { engine.member(a) } -> std::same_as<PackedState>;
  { engine.path_to(a) } -> std::same_as<std::vector<CommandNumber>>;
};

}  // namespace tamblewick
