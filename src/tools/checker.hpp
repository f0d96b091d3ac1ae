#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "world/world.hpp"

namespace tamblewick {

// What an author's check of a game file finds: errors make the game
// unplayable in part (an unwinnable game, an exit that can never be
// taken); warnings are the pitfalls that are easy to fall into.
enum class Severity { warning, error };

struct Finding {
  Severity severity;
  std::string where;  // "room 3 (Beach)", "action 12", "the file"
  std::string what;
};

// Facts about the file's bytes that the loaded fields no longer show.
struct FileShape {
  long lines = 0;         // lines ended by CR (or CR LF), and a last unended one
  long lone_lf_line = 0;  // the first line holding an LF not after a CR; 0 = none
  long ctrl_z_line = 0;   // the line where character 26 ends the data; 0 = none
};

inline constexpr long GAME_FILE_LINES = 2346;

// Reads the file once, forwards, in bounded memory.
FileShape measure_file(const std::string& path);

// Everything worth telling the author, in the order of the file.
std::vector<Finding> check_game(const World& world, const FileShape& shape);

}  // namespace tamblewick
