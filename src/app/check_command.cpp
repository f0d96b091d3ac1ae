#include <cstdio>
#include <memory>

#include "app/commands.hpp"
#include "gamefile/loader.hpp"
#include "tools/checker.hpp"

namespace tamblewick {

int check_game_file(const std::string& path) {
  auto world = std::make_unique<World>();
  try {
    load_game(path, *world);
  } catch (const RunTimeError& error) {
    const Text<80> line = error.line();
    std::fprintf(stderr, "%s: %.*s\n", path.c_str(), static_cast<int>(line.size()), line.begin());
    return error.number;
  }
  int errors = 0;
  int warnings = 0;
  for (const Finding& finding : check_game(*world, measure_file(path))) {
    const bool error = finding.severity == Severity::error;
    (error ? errors : warnings) += 1;
    std::printf("%s: %s: %s: %s\n", path.c_str(), error ? "error" : "warning",
                finding.where.c_str(), finding.what.c_str());
  }
  std::printf("%s: %d error%s, %d warning%s\n", path.c_str(), errors, errors == 1 ? "" : "s",
              warnings, warnings == 1 ? "" : "s");
  return errors > 0 ? 1 : 0;
}

void add_check_command(CLI::App& app, int& exit_code) {
  auto* check = app.add_subcommand("check", "check a game file for what an author should know");
  auto path = std::make_shared<std::string>();
  check->add_option("GAME", *path, "the game file")->required();
  check->callback([path, &exit_code] { exit_code = check_game_file(*path); });
}

}  // namespace tamblewick
