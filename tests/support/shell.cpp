// Shell scripts run against the built program, for cases a shell sets up best.
#include "support/shell.hpp"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tamblewick::testing {

namespace {

// The 500 rounds of 0.01 s make up the 5 s, not counting the time the condition takes. Only the
// first argument is evaluated, so a condition of several words must be quoted as one.
constexpr const char* WAIT_UNTIL =
    R"(wait_until() { i=0; until eval "$1"; do i=$((i+1)); [ $i -lt 500 ] || return 1; sleep 0.01; done; }
)";

}  // namespace

ShellRun run_shell(const std::filesystem::path& folder, std::string_view script) {
  const std::filesystem::path file = folder / "script.sh";
  // The unnamed stream closes at the end of this statement, so the script is complete before sh
  // reads it. The cd comes before the redirection, which puts `err` in the folder.
  std::ofstream(file) << WAIT_UNTIL << "cd '" << folder.string() << "' || exit 99; T='"
                      << TAMBLEWICK_BINARY << "'; exec 2>err; " << script << "\n";
  const int status = std::system(("sh '" + file.string() + "'").c_str());
  ShellRun run;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream err(folder / "err");
  std::stringstream written;
  written << err.rdbuf();
  run.err = written.str();
  return run;
}

bool says_ok(const std::filesystem::path& folder, std::string_view check) {
  // The braces tie the whole check to the cd: without them, "a; b" would still run b after a
  // failed cd.
  const std::string command = "cd '" + folder.string() + "' && { " + std::string(check) + "; }";
  std::FILE* shell = ::popen(command.c_str(), "r");
  if (shell == nullptr) return false;
  char answer[16] = {};
  const bool answered = std::fgets(answer, sizeof answer, shell) != nullptr;
  ::pclose(shell);
  return answered && std::string(answer) == "ok\n";
}

}  // namespace tamblewick::testing
