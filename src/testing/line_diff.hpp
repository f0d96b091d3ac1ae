#pragma once

#include <string>
#include <vector>

namespace tamblewick {

// The differences between two lists of lines, as the shortest edit script
// (Myers' O(ND) algorithm): every line of both, in order, marked as kept,
// removed from the first list or added from the second.

enum class Edit { kept, removed, added };

struct EditedLine {
  Edit edit = Edit::kept;
  std::size_t index = 0;  // into the first list (kept, removed) or the second (added)
};

std::vector<EditedLine> diff_lines(const std::vector<std::string>& before,
                                   const std::vector<std::string>& after);

// A unified diff (`--- `, `+++ `, `@@ -L,N +L,N @@` hunks with `context`
// lines around each change); the first lines of the lists are numbered
// `first_line`. Empty when the lists are equal.
struct DiffSides {
  std::string before_name;
  std::string after_name;
  int first_line = 1;
  int context = 3;
};
std::string unified_diff(const std::vector<std::string>& before,
                         const std::vector<std::string>& after, const DiffSides& sides);

}  // namespace tamblewick
