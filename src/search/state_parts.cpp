// Single parts of a packed state.
#include "search/state_parts.hpp"

#include "search/search_game.hpp"

namespace tamblewick {

Number room_of(const SearchGame& game, const PackedState& state) {
  return static_cast<Number>(get(state, game.room));
}

bool carried_in(const SearchGame& game, const PackedState& state, int item) {
  // An item the state leaves out has no field to read; its flag in the game's starting world holds
  // in every state.
  if (!game.item_held[item]) return game.world->items[item].carried;
  return get(state, game.carried[item]) == 1;
}

}  // namespace tamblewick
