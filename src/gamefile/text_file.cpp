#include "gamefile/text_file.hpp"

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace tamblewick {

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Game files come from systems whose file names ignore letter case: finds
// the one file of the folder whose name matches, if there is exactly one.
std::string find_ignoring_case(const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path path(name);
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const std::string wanted = path.filename().string();
  std::string found;
  int matches = 0;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string candidate = it->path().filename().string();
    if (same_ignoring_case(candidate, wanted)) {
      found = it->path().string();
      ++matches;
    }
  }
  return matches == 1 ? found : std::string();
}

std::string& installed_games_folder() {
  static std::string folder;
  return folder;
}

// A game named without a folder may be one of the installed games.
std::FILE* open_installed_game(const std::string& name) {
  if (installed_games_folder().empty() || name.find('/') != std::string::npos) return nullptr;
  const std::string path = installed_games_folder() + '/' + name;
  std::FILE* handle = std::fopen(path.c_str(), "rb");
  if (handle == nullptr && errno == ENOENT) {
    const std::string other = find_ignoring_case(path);
    if (!other.empty()) handle = std::fopen(other.c_str(), "rb");
    if (handle == nullptr) errno = ENOENT;
  }
  return handle;
}

}  // namespace

void set_installed_games_folder(std::string_view folder) {
  installed_games_folder() = folder;
}

void open_text_file(TextFile& file, std::string_view name) {
  const std::string path(name);
  file = TextFile{};
  file.handle = std::fopen(path.c_str(), "rb");
  if (file.handle == nullptr && errno == ENOENT) {
    const std::string other = find_ignoring_case(path);
    if (!other.empty()) file.handle = std::fopen(other.c_str(), "rb");
    if (file.handle == nullptr) errno = ENOENT;
  }
  if (file.handle == nullptr && errno == ENOENT) file.handle = open_installed_game(path);
  if (file.handle == nullptr) {
    throw RunTimeError{errno == ENOENT ? ERROR_FILE_NOT_FOUND : errno, SITE_FILE_OPEN};
  }
}

int refill(TextFile& file) {
  if (file.ended) return END_OF_DATA;
  if (file.position == file.filled) {
    file.filled = std::fread(file.buffer.data(), 1, file.buffer.size(), file.handle);
    file.position = 0;
    if (file.filled == 0) {
      if (std::ferror(file.handle)) {
        const int error = errno != 0 ? errno : EIO;
        close_file(file);
        throw RunTimeError{error, SITE_FILE_READ};
      }
      file.ended = true;
      return END_OF_DATA;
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
  if (file.handle == nullptr) return;
  const int result = std::fclose(file.handle);
  file.handle = nullptr;
  if (result != 0) throw RunTimeError{errno, SITE_FILE_CLOSE};
}

}  // namespace tamblewick
