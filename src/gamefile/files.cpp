// Reading small files whole, writing all of a buffer, and replacing outputs safely.
#include "gamefile/files.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>

#include "console/stop_request.hpp"

namespace tamblewick {

namespace {

// Reads and writes files for the run so that an output appears under its name only when complete.
// open_output follows links and opens a temporary beside the target, the caller writes with
// write_all, and commit_output renames it or copies it into place; discard_output undoes whatever
// was not committed. A small table of temporaries is shared with a signal handler that deletes
// them. Separate registries remember the run's inputs and outputs, so that callers can ask whether
// a path or descriptor is one of them.
bool same_inode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// An empty path counts as not there. The copy into a string supplies the terminating NUL that stat
// needs.
bool stat_path(std::string_view path, struct stat& info) {
  return !path.empty() && ::stat(std::string(path).c_str(), &info) == 0;
}

// The temporary files that exist now, for the signal handler: plain bytes
// and lock-free flags, all that a handler may touch.
struct TemporarySlot {
  // True only while path holds a complete name; the handler reads path on the strength of this
  // flag.
  std::atomic<bool> used{false};
  char path[PATH_MAX + 16] = {};
};
// A fifth temporary at the same time gets no slot: it works as usual but is not removed by the
// handler.
std::array<TemporarySlot, 4> temporaries;
constexpr std::array<int, 5> CLEANUP_SIGNALS{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// Restoring the default action and raising the signal again makes the program end by that signal,
// so its parent sees the true cause. The signal is blocked while the handler runs and takes effect
// on return.
void remove_temporaries_and_die(int signal_number) {
  for (TemporarySlot& slot : temporaries) {
    if (slot.used.load()) ::unlink(slot.path);
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// Only where the signal would end the program at once: a handler of the
// program's own (or an ignored signal) lets the normal ways out run.
void install_cleanup_handlers() {
  for (const int signal_number : CLEANUP_SIGNALS) {
    struct sigaction current {};
    // Once installed, the handler is no longer SIG_DFL, so repeated calls change nothing.
    if (::sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
      continue;
    struct sigaction action {};
    action.sa_handler = remove_temporaries_and_die;
    ::sigemptyset(&action.sa_mask);
    // Blocks the other cleanup signals as well, so one cleanup is not interrupted by another.
    for (const int other : CLEANUP_SIGNALS) ::sigaddset(&action.sa_mask, other);
    ::sigaction(signal_number, &action, nullptr);
  }
}

int register_temporary(const std::string& path) {
  // The equal case is refused too, as the NUL needs a byte.
  if (path.size() >= sizeof temporaries[0].path) return -1;
  for (std::size_t n = 0; n < temporaries.size(); ++n) {
    TemporarySlot& slot = temporaries[n];
    if (slot.used.load()) continue;
    // The name must be complete before the flag is set, since a signal may arrive between the two.
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.used.store(true);
    install_cleanup_handlers();
    return static_cast<int>(n);
  }
  return -1;
}

// Gives up the slot and the name without touching the file, so it belongs after the unlink or
// rename. Until then a signal still finds the slot in use.
void forget_temporary(OutputFile& output) {
  if (output.slot >= 0) temporaries[static_cast<std::size_t>(output.slot)].used.store(false);
  output.slot = -1;
  output.temporary.clear();
}

// Where a path leads through its symbolic links: the file to replace. A
// link to nowhere leads to the file it would create.
int follow_links(std::string_view path, std::string& target) {
  target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISLNK(info.st_mode)) return 0;
    std::array<char, PATH_MAX> link{};
    const ssize_t size = ::readlink(target.c_str(), link.data(), link.size());
    if (size < 0) return errno;
    // readlink cuts a long link without an error, so a full buffer is taken as too long.
    if (static_cast<std::size_t>(size) >= link.size()) return ENAMETOOLONG;
    const std::string_view points_to(link.data(), static_cast<std::size_t>(size));
    const std::size_t slash = target.rfind('/');
    // A relative link counts from the folder it lies in: saves/a pointing to b leads to saves/b.
    // With no slash in the name, the link text serves as it is.
    if (points_to.front() == '/' || slash == std::string::npos) {
      target = points_to;
    } else {
      target = target.substr(0, slash + 1) + std::string(points_to);
    }
  }
  // Forty links in a row are taken for a loop.
  return ELOOP;
}

int open_temporary_beside(OutputFile& output, const struct stat* old) {
  // The same folder means the same file system, which rename needs to swap the file in one step.
  std::string pattern = output.target + ".XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  output.fd = fd;
  // mkostemp has replaced the X's in pattern with the actual name by now.
  output.temporary = pattern;
  output.slot = register_temporary(pattern);
  // The owner is set before the mode because a change of owner may clear the set-user and
  // set-group bits.
  if (old != nullptr) {
    // The group may be kept where the owner cannot be; the mode always is.
    [[maybe_unused]] const int kept_owner = ::fchown(fd, old->st_uid, old->st_gid);
    ::fchmod(fd, old->st_mode & 07777);
  } else {
    // The mask can be read only by setting it, so it is put back at once. mkostemp creates the
    // file as 0600; with a mask of 022 it becomes 0644, like any new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  return 0;
}

// Rename asks for rights on the folder, not on the file, so a write-protected target has to be
// recognised here. The mode bits are tested as well because access lets a superuser through.
bool read_only(const std::string& path, const struct stat& info) {
  return (info.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;
}

// Copies the complete temporary file into the target, which keeps its inode.
int copy_into_target(OutputFile& output) {
  // Writing left the offset at the end of the temporary.
  if (::lseek(output.fd, 0, SEEK_SET) != 0) return errno;
  const int target = ::open(output.target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (target < 0) return errno;
  std::array<char, 1 << 16> chunk{};
  int error = 0;
  for (;;) {
    const ssize_t got = ::read(output.fd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error = got < 0 ? errno : 0;
      break;
    }
    error = write_all(target, std::string_view(chunk.data(), static_cast<std::size_t>(got)));
    if (error != 0) break;
  }
  // A close can report a late write failure; an earlier error takes precedence.
  if (::close(target) != 0 && error == 0) error = errno;
  return error;
}

// Only the first count entries are valid. is_run_output sets refused, and run_output_refused reads
// it.
struct RunOutputs {
  std::array<struct stat, 4> files{};
  std::array<bool, 4> refused{};
  std::size_t count = 0;
};
RunOutputs& run_outputs() {
  static RunOutputs outputs;
  return outputs;
}

// Where a name leads once its symbolic links are followed, as an absolute
// path: the same for every name of one place, there yet or not.
std::string place_of(std::string_view path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(std::string(path), error);
  if (error) return std::string(path);
  // Resolves the part of the path that exists and tidies the rest, so a file not yet created still
  // has a comparable place.
  const std::filesystem::path place = std::filesystem::weakly_canonical(absolute, error);
  return (error ? absolute.lexically_normal() : place).string();
}

// Holds two ways to recognise an input: the inode finds it under a hard link's name, the place
// finds it when it does not exist or has been replaced.
struct RegisteredInput {
  RunInput input;
  std::string place;
  struct stat status {};
  bool exists = false;
};
// A deque: what run_inputs_at points to stays where it is as inputs are added.
std::deque<RegisteredInput>& run_inputs() {
  static std::deque<RegisteredInput> inputs;
  return inputs;
}

}  // namespace

void add_run_input(std::string_view path, std::string_view what) {
  if (path.empty()) return;
  // The place is worked out now, so later changes to links or the working folder do not alter it.
  RegisteredInput input{{std::string(path), std::string(what)}, place_of(path), {}, false};
  input.exists = stat_path(path, input.status);
  // A terminal or a pipe read from loses nothing when written to.
  if (input.exists && !S_ISREG(input.status.st_mode)) return;
  run_inputs().push_back(std::move(input));
}

std::vector<const RunInput*> run_inputs_at(std::string_view path) {
  std::vector<const RunInput*> found;
  if (path.empty()) return found;
  struct stat status {};
  const bool exists = stat_path(path, status);
  const std::string place = place_of(path);
  for (const RegisteredInput& input : run_inputs()) {
    const bool same_inode_now = exists && input.exists && same_inode(input.status, status);
    // An input replaced by rename has a new inode but is still found by its place.
    if (same_inode_now || input.place == place) found.push_back(&input.input);
  }
  return found;
}

const RunInput* run_input_at(std::string_view path) {
  const std::vector<const RunInput*> found = run_inputs_at(path);
  return found.empty() ? nullptr : found.front();
}

void add_run_output(int fd) {
  RunOutputs& outputs = run_outputs();
  // fstat fills the next free entry, which counts only if it succeeds. Outputs beyond the fourth
  // are not recorded.
  if (outputs.count < outputs.files.size() && ::fstat(fd, &outputs.files[outputs.count]) == 0)
    ++outputs.count;
}

bool is_run_output(int fd) {
  RunOutputs& outputs = run_outputs();
  struct stat info {};
  if (outputs.count == 0 || ::fstat(fd, &info) != 0) return false;
  for (std::size_t n = 0; n < outputs.count; ++n) {
    if (!same_inode(outputs.files[n], info)) continue;
    // Asking has a lasting effect: a match is remembered for run_output_refused.
    outputs.refused[n] = true;
    return true;
  }
  return false;
}

bool run_output_refused(int fd) {
  RunOutputs& outputs = run_outputs();
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  for (std::size_t n = 0; n < outputs.count; ++n) {
    // The first match decides, the same entry is_run_output marks, so an output registered twice
    // gives a consistent answer.
    if (same_inode(outputs.files[n], info)) return outputs.refused[n];
  }
  return false;
}

bool same_file(std::string_view a, std::string_view b) {
  struct stat first {};
  struct stat second {};
  return stat_path(a, first) && stat_path(b, second) && same_inode(first, second);
}

bool same_file(std::string_view path, int fd) {
  struct stat first {};
  struct stat second {};
  return stat_path(path, first) && ::fstat(fd, &second) == 0 && same_inode(first, second);
}

WholeFile read_whole_file(std::string_view path, std::size_t limit) {
  WholeFile file;
  const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    file.error = errno;
    return file;
  }
  std::array<char, 1 << 16> chunk{};
  for (;;) {
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR && !stop_requested()) continue;  // a stop ends the wait
    if (got <= 0) {
      // Bytes read before a failure stay in the result, so error has to be looked at before bytes.
      if (got < 0) file.error = errno;
      break;
    }
    file.bytes.append(chunk.data(), static_cast<std::size_t>(got));
    // A file of exactly limit bytes is accepted. The test follows the append, so bytes may exceed
    // the limit by up to one chunk when EFBIG is set.
    if (file.bytes.size() > limit) {
      file.error = EFBIG;
      break;
    }
  }
  ::close(fd);
  return file;
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    // Without this a write that makes no progress would repeat forever.
    if (put == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return 0;
}

int open_output(OutputFile& output, std::string_view path) {
  // Lets one OutputFile be used again: an earlier output not committed is dropped first.
  discard_output(output);
  if (path.empty()) return ENOENT;
  if (const int error = follow_links(path, output.target); error != 0) return error;
  struct stat old {};
  if (::stat(output.target.c_str(), &old) != 0) {
    if (errno != ENOENT) return errno;
    return open_temporary_beside(output, nullptr);
  }
  if (S_ISDIR(old.st_mode)) return EISDIR;
  // A device or pipe such as /dev/null is written directly; with no temporary, commit_output only
  // closes it.
  if (!S_ISREG(old.st_mode)) {
    output.fd = ::open(output.target.c_str(), O_WRONLY | O_CLOEXEC);
    return output.fd < 0 ? errno : 0;
  }
  if (read_only(output.target, old)) return EACCES;
  // Renaming over a file with several hard links would leave the other names on the old contents,
  // so this one is copied into instead.
  output.copy_in_place = old.st_nlink > 1;
  return open_temporary_beside(output, &old);
}

int commit_output(OutputFile& output) {
  if (output.fd < 0) return EBADF;
  // Must precede the close, as the copy reads through output.fd.
  int error = output.copy_in_place ? copy_into_target(output) : 0;
  if (::close(output.fd) != 0 && error == 0) error = errno;
  output.fd = -1;
  // Renamed only once closed: a file whose last bytes failed never takes the old one's place.
  if (error == 0 && !output.temporary.empty() && !output.copy_in_place) {
    if (::rename(output.temporary.c_str(), output.target.c_str()) == 0)
      forget_temporary(output);
    else
      error = errno;
  }
  // After a successful rename the temporary's name is already cleared, so this removes a file only
  // after a copy or a failure.
  discard_output(output);
  return error;
}

// Can be called repeatedly, as it leaves the descriptor at -1 and the names of temporary and slot
// empty.
void discard_output(OutputFile& output) {
  if (!output.temporary.empty()) ::unlink(output.temporary.c_str());
  forget_temporary(output);
  if (output.fd >= 0) ::close(output.fd);
  output.fd = -1;
  output.copy_in_place = false;
}

OutputFile::~OutputFile() {
  discard_output(*this);
}

// The early returns need no cleanup of their own: the destructor of output discards what was not
// committed.
int replace_file(std::string_view path, std::string_view bytes) {
  OutputFile output;
  if (const int error = open_output(output, path); error != 0) return error;
  if (const int error = write_all(output.fd, bytes); error != 0) return error;
  return commit_output(output);
}

int open_memory_file(MemoryFile& file, std::string_view bytes) {
  file.fd = ::memfd_create("tamblewick", MFD_CLOEXEC);
  if (file.fd < 0) return errno;
  // Opening this path gives a fresh offset at the start, so no rewind is needed after writing. It
  // works only while fd stays open, thus as long as the MemoryFile lives.
  file.path = "/proc/self/fd/" + std::to_string(file.fd);
  return write_all(file.fd, bytes);
}

MemoryFile::~MemoryFile() {
  if (fd >= 0) ::close(fd);
}

}  // namespace tamblewick
