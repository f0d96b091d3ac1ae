#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tamblewick {

// Files the authors' tools read and write. Each failure comes back as
// words ("no such file", "is a folder") for the tool to report.

inline constexpr std::size_t SOURCE_SIZE_LIMIT = 4 << 20;

// The whole of a (small) file, or the reason it cannot be read.
struct FileText {
  std::string text;
  std::string error;  // empty when read
};
FileText read_whole_file(const std::string& path, std::size_t limit = SOURCE_SIZE_LIMIT);

// Whether two paths name the same file (or would: the same path twice).
bool same_file(const std::string& a, const std::string& b);

// An output written beside its final place and renamed onto it only when
// complete, so a failed or refused run leaves the old file as it was.
struct PendingOutput {
  std::string path;  // where it goes
  std::string temporary;
  std::string error;  // empty when written
};
// Writes `content` to a new temporary file in the output's folder.
PendingOutput write_pending(const std::string& path, std::string_view content);
// Renames the temporary file onto the output; false (with the error set) when it fails.
bool commit(PendingOutput& output);
// Removes the temporary file.
void discard(PendingOutput& output);

}  // namespace tamblewick
