#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "headless/headless.hpp"
#include "world/world.hpp"

namespace tamblewick::testing {

// A console fed from a key script held in memory, collecting the stream of
// finished rows. Heap-allocated once, as the runner does.
struct ScriptedConsole {
  Console console;
  ByteKeys keys;
  std::vector<std::string> rows;
  std::string script;

  explicit ScriptedConsole(std::string key_script = {});
  // The screen row (1 to 25) as text without trailing blanks.
  std::string row(int screen_row) const;
  const Cell& cell(int column, int screen_row) const {
    return console.screen.at(column, screen_row);
  }
};

std::unique_ptr<ScriptedConsole> scripted_console(std::string key_script = {});

// A folder of its own for each test, removed when it goes.
struct TempDir {
  std::filesystem::path path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::filesystem::path write(std::string_view name, std::string_view content) const;
};

// A game with every record empty: rooms named "Room 1" ... with the
// description "Description N.", and the five messages "Message 1." ...
std::unique_ptr<World> blank_game();

// Everything a played session leaves behind.
struct SessionResult {
  Stop stop;
  std::unique_ptr<ScriptedConsole> console;
  std::unique_ptr<World> world;
  std::string screen() const;
  std::string stream() const;  // the finished rows, one line each
};

// The rows written in answer to each command, one string per command: the
// rows after the prompt's own empty row, up to the next status bar. Empty
// rows at the end are left out: the prompt adds one when the window scrolls.
std::vector<std::string> answers(const SessionResult& result);

// Plays the game (as file text) with the key script, in-process, through
// the real driver: the game is loaded as the given file, no dialogue.
SessionResult play(std::string_view game_file_text, std::string key_script);
SessionResult play(const World& game, std::string key_script);

// Runs the built program with the arguments, feeding `input` to its
// standard input; returns what it printed and its exit code.
struct ProgramResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};
ProgramResult run_program(const std::vector<std::string>& arguments, std::string_view input,
                          const std::filesystem::path& working_dir = {});

}  // namespace tamblewick::testing
