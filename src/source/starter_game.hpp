#pragma once

#include <string>
#include <string_view>

namespace tamblewick {

// A small commented game to build on (three rooms, a locked door, a key, a
// score and a win), its recipe naming its files after `name` (the stem of
// NAME.toml): it compiles without a finding and can be won.
std::string starter_game_source(std::string_view name);

}  // namespace tamblewick
