#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tamblewick::testing {

// Runs a shell script in the folder with $T the built program and the
// script's standard error in the folder's file `err`; `wait_until CONDITION`
// waits (up to 5 s) for a shell condition, so that a signal sent next finds
// the program where it is meant to be. Returns the script's exit status, -1
// when a signal ended the shell itself.
struct ShellRun {
  int exit_code = -1;
  std::string err;
};
ShellRun run_shell(const std::filesystem::path& folder, std::string_view script);

// Runs a further command in the folder: whether its first line is "ok".
bool says_ok(const std::filesystem::path& folder, std::string_view check);

}  // namespace tamblewick::testing
