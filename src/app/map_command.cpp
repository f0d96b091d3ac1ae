#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "app/commands.hpp"
#include "tools/map.hpp"

namespace tamblewick {

namespace {

struct MapArguments {
  std::string game;
  std::string output;
  std::string format = "dot";
};

bool write_all(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

int map_game_file(const MapArguments& arguments) {
  auto world = std::make_unique<World>();
  if (const int error = load_for_tool(arguments.game, *world); error != 0) return error;
  return write_graph(map_dot(*world, std::filesystem::path(arguments.game).filename().string()),
                     arguments.format, arguments.output, "the map");
}

}  // namespace

int write_graph(const std::string& dot, const std::string& format, const std::string& output,
                const std::string& what) {
  const std::string where = output.empty() ? "standard output" : output;
  int fd = STDOUT_FILENO;
  if (!output.empty()) {
    fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      std::fprintf(stderr, "%s: error: cannot write %s: %s\n", where.c_str(), what.c_str(),
                   std::strerror(errno));
      return EXIT_CANNOT_WRITE;
    }
  }
  std::string failure;
  if (format == "svg") {
    failure = render_svg(dot, fd);
  } else if (!write_all(fd, dot)) {
    failure = std::strerror(errno);
  }
  if (fd != STDOUT_FILENO && ::close(fd) != 0 && failure.empty()) failure = std::strerror(errno);
  if (!failure.empty()) {
    std::fprintf(stderr, "%s: error: cannot write %s: %s\n", where.c_str(), what.c_str(),
                 failure.c_str());
    return EXIT_CANNOT_WRITE;
  }
  return 0;
}

void add_map_command(CLI::App& app, int& exit_code) {
  auto* map = app.add_subcommand("map", "draw the game's rooms and exits as a Graphviz graph");
  auto arguments = std::make_shared<MapArguments>();
  map->add_option("GAME", arguments->game, "the game file")->required();
  map->add_option("-o,--output", arguments->output, "write to FILE instead of standard output");
  map->add_option("--format", arguments->format, "dot (the graph) or svg (the picture)")
      ->check(CLI::IsMember({"dot", "svg"}));
  map->callback([arguments, &exit_code] { exit_code = map_game_file(*arguments); });
}

}  // namespace tamblewick
