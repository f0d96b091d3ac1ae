#pragma once

#include <array>
#include <memory>
#include <vector>

#include "search/search_game.hpp"
#include "symbolic/decision_diagram.hpp"

namespace tamblewick {

// The compiled rules of the search as decision diagrams.
//
// Each bit of the packed state is a variable, and each has a twin for the
// state after a command: the bit in position k of the order is variable
// 2k, its twin 2k + 1, so a set of states depends on even variables only.
// The order keeps the bits of one field together, and the fields an
// action reads and writes next to each other (see `VariableOrder`).
//
// Each command becomes what play_command does, played on functions of the
// state instead of on one state: per bit the function giving its value
// after the command, and whether the command wins.

enum class VariableOrder {
  by_action,  // the room, then each action's fields in action order, then the rest
  layout,     // the fields as the packed state lays them out
};

struct CommandRelation {
  // Where successors() tries the command and it does not win, each
  // written bit's twin equal to its function.
  Diagram relation;
  Diagram written;         // the written bits' variables, to quantify away
  Diagram written_twins;   // their twins, likewise
  Renaming to_twins;       // each written bit's variable to its twin
  Diagram won;             // the states the command wins in
  Diagram full_score_win;  // of those, the ones it wins with the highest score
  std::vector<std::pair<int, Diagram>> succeeded;  // per action of the command: where it succeeds
  bool changes = false;                            // some bit can change
  bool moves_only = false;  // it answers with no action: a move, a take or a drop
};

struct SymbolicRules {
  std::shared_ptr<const SearchGame> game;
  VariableOrder order = VariableOrder::by_action;
  int bits = 0;
  std::array<std::array<int, 64>, STATE_WORDS> position{};  // per packed bit: -1 when unused
  std::vector<std::array<int, 2>> packed_bit;               // per position: word and bit
  Renaming twins_to_bits;
  std::vector<CommandRelation> commands;
};

// Throws DiagramsFull when the rules alone outgrow the table.
SymbolicRules symbolic_rules(std::shared_ptr<const SearchGame> game,
                             VariableOrder order = VariableOrder::by_action);

// The set holding exactly this state, and a state of a non-empty set.
Diagram state_set(const SymbolicRules& rules, const PackedState& state);
PackedState first_state(const SymbolicRules& rules, const Diagram& states);

// The states where a field holds the value.
Diagram field_is(const SymbolicRules& rules, Field field, std::uint64_t value);

// The image and pre-image of a set by one command. A command that wins
// leads to no state.
Diagram image(const SymbolicRules& rules, const Diagram& states, int command);
Diagram pre_image(const SymbolicRules& rules, const Diagram& states, int command);

}  // namespace tamblewick
