// Game files read forwards through a fixed buffer, with the letter-case fallback.
#include "gamefile/text_file.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "console/stop_request.hpp"
#include "gamefile/files.hpp"

namespace tamblewick {

namespace {

constexpr int WAKE_UP_MS = 500;  // the longest wait before a stop is looked for again

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Game files come from systems whose file names ignore letter case: the
// files of the folder whose names match, in the order of their names.
std::vector<std::filesystem::path> find_ignoring_case(const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path path(name);
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const std::string wanted = path.filename().string();
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (same_ignoring_case(it->path().filename().string(), wanted)) found.push_back(it->path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

RunTimeError open_error(int number, std::string_view name) {
  RunTimeError error{number == ENOENT ? ERROR_FILE_NOT_FOUND : number, SITE_FILE_OPEN};
  std::string shown(name);
  for (std::size_t at = shown.find('\0'); at != std::string::npos; at = shown.find('\0', at))
    shown.replace(at, 1, "\\0");
  error.file = shown;
  return error;
}

// Waits until the descriptor has data or its end, looking for a requested
// stop meanwhile.
void wait_readable(int fd) {
  for (;;) {
    check_for_stop();
    pollfd source{fd, POLLIN, 0};
    const int ready = ::poll(&source, 1, WAKE_UP_MS);
    if (ready > 0 || (ready < 0 && errno != EINTR)) return;  // a failing poll: read says why
  }
}

// Opens without waiting, then, for a named pipe, waits for its writer
// here, where a stop can end the wait; the descriptor then blocks again.
int open_for_reading(const std::string& path) {
  int fd = -1;
  do {
    check_for_stop();
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode)) wait_readable(fd);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::string file_names(const std::vector<std::filesystem::path>& paths) {
  std::string names =
      "both " + paths[0].filename().string() + " and " + paths[1].filename().string();
  if (paths.size() > 2) names += " and " + std::to_string(paths.size() - 2) + " more";
  return names;
}

std::string& installed_games_folder() {
  static std::string folder;
  return folder;
}

// Opens the file of that name or, when there is none, the one file of its
// folder that matches it without regard to letter case. Returns -1 with
// errno set when it cannot; several matches are an error of their own.
int open_matching(const std::string& path, std::string_view name) {
  int fd = open_for_reading(path);
  if (fd < 0 && errno == ENOENT) {
    const std::vector<std::filesystem::path> matches = find_ignoring_case(path);
    if (matches.size() == 1) fd = open_for_reading(matches[0].string());
    if (matches.size() > 1) {
      RunTimeError error = open_error(ENOENT, name);
      error.reason = file_names(matches) + " match; type the name exactly";
      throw error;
    }
    if (fd < 0 && matches.size() != 1) errno = ENOENT;
  }
  return fd;
}

// A game named without a folder may be one of the installed games.
bool may_be_installed(const std::string& name) {
  return !installed_games_folder().empty() && name.find('/') == std::string::npos;
}

}  // namespace

void set_installed_games_folder(std::string_view folder) {
  installed_games_folder() = folder;
}

void open_text_file(TextFile& file, std::string_view name) {
  file = TextFile{};
  const std::string path(name);
  if (path.find('\0') != std::string::npos) throw open_error(ENOENT, name);  // names no file
  file.fd = open_matching(path, name);
  if (file.fd < 0 && errno == ENOENT && may_be_installed(path))
    file.fd = open_matching(installed_games_folder() + '/' + path, name);
  if (file.fd < 0) throw open_error(errno, name);
  if (is_run_output(file.fd)) {
    ::close(file.fd);
    file.fd = -1;
    RunTimeError error = open_error(EACCES, name);
    error.reason = "this run writes to it (as the record or the transcript), so it is no game";
    throw error;
  }
  struct stat status {};
  file.waits = ::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode);
}

int refill(TextFile& file) {
  if (file.ended) return END_OF_DATA;
  if (file.position == file.filled) {
    ssize_t got = 0;
    do {
      check_for_stop();  // an endless file is stopped here
      if (file.waits) wait_readable(file.fd);
      got = ::read(file.fd, file.buffer.data(), file.buffer.size());
    } while (got < 0 && errno == EINTR);
    file.position = 0;
    file.filled = got > 0 ? static_cast<std::size_t>(got) : 0;
    if (got < 0) {
      const int error = errno;
      close_file(file);
      throw RunTimeError{error, SITE_FILE_READ};
    }
    if (got == 0) {
      file.ended = true;
      return END_OF_DATA;
    }
    file.bytes_read += file.filled;
    if (!file.waits && file.bytes_read > GAME_FILE_LIMIT) {
      close_file(file);
      RunTimeError error{EFBIG, SITE_FILE_READ};
      error.reason = "larger than a game file can be (" + std::to_string(GAME_FILE_LIMIT >> 20) +
                     " MiB): read no further";
      throw error;
    }
  }
  const int c = file.buffer[file.position];
  if (c == CTRL_Z) {
    file.ended = true;
    return END_OF_DATA;
  }
  return c;
}

void close_file(TextFile& file) {
  if (file.fd < 0) return;
  const int result = ::close(file.fd);
  file.fd = -1;
  if (result != 0 && errno != EINTR) throw RunTimeError{errno, SITE_FILE_CLOSE};
}

OpenTextFile::~OpenTextFile() {
  if (file.fd >= 0) ::close(file.fd);
}

}  // namespace tamblewick
