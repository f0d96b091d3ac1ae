// The game files the benchmarks play and search, read from the source tree.
#pragma once

#include <memory>
#include <string>

#include "gamefile/loader.hpp"

namespace tamblewick {

inline std::unique_ptr<World> game_file(const std::string& path) {
  auto world = std::make_unique<World>();
  load_game(std::string(TAMBLEWICK_SOURCE_DIR) + "/" + path, *world);
  return world;
}

}  // namespace tamblewick
