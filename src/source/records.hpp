#pragma once

#include <array>
#include <string>
#include <string_view>

#include "world/world.hpp"

namespace tamblewick {

// What the tools say of a game is an error (the game is unplayable in
// part) or a warning (what the runner does without a word, a pitfall).
enum class Severity { warning, error };

// The ids a game's source gives its records, by number; empty for a
// record the source does not list (or a game read from its file).
struct RecordIds {
  std::array<std::string, ROOM_COUNT + 1> rooms;
  std::array<std::string, ITEM_COUNT + 1> items;
  std::array<std::string, ACTION_COUNT + 1> actions;
};

// The text between double quotes, as it stands.
inline std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

}  // namespace tamblewick
