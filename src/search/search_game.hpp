#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "search/exploration.hpp"
#include "search/state_space.hpp"

namespace tamblewick {

// The compiled rules behind state_space.hpp, shared by the files of the
// search: where each part of the state lies, and per command what it does
// as masks and values over the packed words.

struct Field {
  std::uint8_t word = 0;
  std::uint8_t shift = 0;
  std::uint8_t bits = 0;
};

constexpr std::uint64_t field_mask(Field field) {
  return field.bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << field.bits) - 1;
}

inline std::uint64_t get(const PackedState& state, Field field) {
  return (state.words[field.word] >> field.shift) & field_mask(field);
}

inline void put(PackedState& state, Field field, std::uint64_t value) {
  std::uint64_t& word = state.words[field.word];
  word = (word & ~(field_mask(field) << field.shift)) | (value << field.shift);
}

inline constexpr std::uint64_t NO_PLACE = ~std::uint64_t{0};

// Fields that must hold given values.
struct Mask {
  std::array<std::uint64_t, STATE_WORDS> mask{};
  std::array<std::uint64_t, STATE_WORDS> value{};

  bool met_by(const PackedState& state) const {
    std::uint64_t differs = 0;
    for (int w = 0; w < STATE_WORDS; ++w) differs |= (state.words[w] & mask[w]) ^ value[w];
    return differs == 0;
  }
};

struct Placement {
  Field field;
  std::uint64_t index = 0;  // the place's index among the item's places
};

enum class Trigger { none, always, never, when_done_is };

// One action as a command meets it.
struct ActionProgram {
  int number = 0;
  bool attempts = false;  // the command is its phrase
  bool undoes = false;    // the command is its undo phrase
  bool held = false;      // its done flag is part of the state
  Field done;
  bool anywhere = false;
  Number room = 0;
  bool possible = true;  // its needs can be met at all
  Mask needs;            // room, items and done flags
  std::vector<Placement> placements;
  Trigger trigger = Trigger::none;
  Field trigger_field;
  std::uint64_t trigger_value = 0;
  std::vector<Placement> triggered;
  bool once = false;
  Number points = 0;
  Number destination = 0;
};

struct CommandProgram {
  std::vector<int> take;  // items taken when they lie here
  std::vector<int> drop;  // items dropped when carried
  std::vector<ActionProgram> actions;
  int direction = 0;      // the direction it moves in when nothing answered it
  bool answered = false;  // answered before movement whatever the state
};

enum class Gate { open, closed, when_done_is };

struct Exit {
  Number to = 0;  // 0: no exit
  Gate gate = Gate::open;
  Field done;
  std::uint64_t value = 0;
};

struct CarriedPass {
  int item = 0;
  std::uint64_t index = 0;  // of the place CARRIED
};

using CommandSet = std::array<std::uint64_t, 4>;  // one bit a command

struct SearchGame {
  std::unique_ptr<World> world;  // the game at its start
  bool with_score = false;
  int words = 1;
  int bits = 0;
  int bytes = 1;
  Field room;
  Field score;
  std::array<bool, ITEM_COUNT + 1> item_held{};
  std::array<Field, ITEM_COUNT + 1> place{};
  std::array<Field, ITEM_COUNT + 1> carried{};
  std::array<std::vector<Number>, ITEM_COUNT + 1> places;
  // Per item, the index of each room (and of nowhere, 0) among its places.
  std::array<std::array<std::uint64_t, ROOM_COUNT + 1>, ITEM_COUNT + 1> room_place{};
  std::array<bool, ACTION_COUNT + 1> action_held{};
  std::array<Field, ACTION_COUNT + 1> done{};
  std::uint64_t success_followed = 0;  // see success_followed()

  std::vector<std::string> commands;
  std::vector<CommandProgram> programs;
  std::array<std::array<Exit, DIRECTION_COUNT + 1>, 32> exits{};
  std::vector<CarriedPass> carried_pass;
  std::array<CommandSet, 32> in_room{};
  std::array<CommandSet, ITEM_COUNT + 1> take_here{};
  std::array<CommandSet, ITEM_COUNT + 1> drop_carried{};
  PackedState start;
};

// Bytes the exploration needs for each state it stores, all its
// structures counted, and the bytes it needs whatever the states.
double bytes_per_state(const SearchGame& game);
std::uint64_t fixed_search_bytes();

}  // namespace tamblewick
