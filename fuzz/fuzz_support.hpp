#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "world/world.hpp"

namespace tamblewick::fuzz {

// A generated input's bytes as the choices it makes: the input's bytes as choices, 0 once they run
// out.
struct Choices {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;

  std::uint32_t pick(std::uint32_t bound) {
    std::uint32_t value = 0;
    for (int n = 0; n < 2 && at < size; ++n) value = value << 8 | data[at++];
    return value % bound;
  }
};

// Session inputs hold the game file, this marker, then the keys typed.
inline constexpr std::string_view KEYS_MARKER = "\n@@KEYS@@\n";

struct SessionInput {
  std::string_view game_file;
  std::string_view keys;
};

// Everything before the first marker is the game file, everything after it
// the keys; without a marker the whole input is the game file.
SessionInput split_session(std::string_view input);
std::string join_session(std::string_view game_file, std::string_view keys);

// Writes the bytes to this process's own scratch game file and returns its
// name. The file is rewritten for every input.
const std::string& write_scratch_game(std::string_view bytes);

// The first broken invariant of the play state and the screen, as a
// sentence, or empty when all hold: carried, done and handled flags only 0
// or 1, the player in a room from 1 to 20, a valid window with the cursor
// inside it, every cell's colours in range.
std::string broken_invariant(const Console& console, const World& world);

// Prints the broken invariant and aborts, so the fuzzer keeps the input.
void check_invariants(const Console& console, const World& world, std::string_view when);

}  // namespace tamblewick::fuzz
