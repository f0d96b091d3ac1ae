/*
 * Reads whole files up to a size limit and replaces output files by way of a temporary one. A
 * caller first calls `write_pending`, checks its error, and then ends with either `commit` or
 * `discard`. A non-empty `temporary` field means there is still a file to rename or remove; both
 * endings clear it.
 */
#include "tools/tool_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace tamblewick {

namespace {

std::string reason(int error) {
  if (error == ENOENT) return "no such file";
  if (error == EISDIR) return "is a folder";
  if (error == EACCES) return "permission denied";
  return std::strerror(error);
}

}  // namespace

// On failure `text` may hold the part read so far, so callers must look at `error` first.
FileText read_whole_file(const std::string& path, std::size_t limit) {
  FileText file;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    file.error = reason(errno);
    return file;
  }
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    // A signal can interrupt the read before any data arrives; that is no failure, so it is tried
    // again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      file.error = reason(errno);
      break;
    }
    if (got == 0) break;
    file.text.append(buffer.data(), static_cast<std::size_t>(got));
    // Checked after each block, so a huge file costs at most one buffer beyond the limit. A file
    // of exactly `limit` bytes passes.
    if (file.text.size() > limit) {
      file.error = "larger than " + std::to_string(limit >> 20) + " MiB: no game source is";
      break;
    }
  }
  ::close(fd);
  return file;
}

bool same_file(const std::string& a, const std::string& b) {
  std::error_code error;
  // This sees through links but needs existing files; the comparison of resolved paths below
  // serves outputs not yet written.
  if (std::filesystem::equivalent(a, b, error)) return true;
  return std::filesystem::weakly_canonical(a, error) == std::filesystem::weakly_canonical(b, error);
}

PendingOutput write_pending(const std::string& path, std::string_view content) {
  PendingOutput output{path, {}, {}};
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) {
    output.error = "is a folder";
    return output;
  }
  std::string pattern = path + ".XXXXXX";
  // `mkstemp` replaces the X's in place, so `pattern` then holds the real name.
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    output.error = reason(errno);
    return output;
  }
  output.temporary = pattern;
  // The mask can only be read by setting it, so it is put back at once. `mkstemp` makes the file
  // private to its owner; a mask of 022 turns that into the usual 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  for (std::size_t written = 0; written < content.size();) {
    const ssize_t put = ::write(fd, content.data() + written, content.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) {
      output.error = reason(errno);
      break;
    }
    // A write may take fewer bytes than offered; the loop goes on from there.
    written += static_cast<std::size_t>(put);
  }
  // Closing can report a late write error, but an earlier error is kept.
  if (::close(fd) != 0 && output.error.empty()) output.error = reason(errno);
  if (!output.error.empty()) discard(output);
  return output;
}

bool commit(PendingOutput& output) {
  if (std::rename(output.temporary.c_str(), output.path.c_str()) == 0) {
    output.temporary.clear();
    return true;
  }
  output.error = reason(errno);
  discard(output);
  return false;
}

void discard(PendingOutput& output) {
  if (!output.temporary.empty()) ::unlink(output.temporary.c_str());
  output.temporary.clear();
}

}  // namespace tamblewick
