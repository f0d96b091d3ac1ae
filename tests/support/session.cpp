// Test sessions: scripted consoles, blank games, in-process play and the built program.
#include "support/session.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "console/cp437.hpp"
#include "driver/driver.hpp"
#include "gamefile/writer.hpp"

namespace tamblewick::testing {

namespace {

// Runs games for tests in two ways. In-process play writes the game to a temporary file, feeds a
// string of keys to a scripted console and gathers the printed rows through this callback, which
// gets the row list as its context. The built program is instead started through the shell, with
// its input and output redirected to files. Both use a TempDir that is deleted when the call
// returns, so results hold what was read or printed and no paths.
bool collect_row(void* context, std::string_view row) {
  static_cast<std::vector<std::string>*>(context)->emplace_back(row);
  return true;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace

// The row sink points at this object's own `rows`, so the object must not move once built;
// scripted_console therefore hands it out behind a pointer. The key source is filled before the
// keyboard is made from it.
ScriptedConsole::ScriptedConsole(std::string key_script) : script(std::move(key_script)) {
  keys.memory = script;
  console.keyboard = byte_keyboard(keys);
  console.rows = RowSink{collect_row, &rows};
}

// Screen rows are numbered from 1, the cells from 0.
std::string ScriptedConsole::row(int screen_row) const {
  char utf8[ROW_UTF8_CAPACITY];
  return std::string(utf8, row_to_utf8(console.screen.cells[screen_row - 1], utf8));
}

std::unique_ptr<ScriptedConsole> scripted_console(std::string key_script) {
  return std::make_unique<ScriptedConsole>(std::move(key_script));
}

// The process number keeps test programs running side by side apart, and the counter keeps
// directories within one process apart.
TempDir::TempDir() {
  static std::atomic<int> counter{0};
  path = std::filesystem::temp_directory_path() /
         ("tamblewick-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // An earlier process with the same number may have left its directory behind.
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The form with an error code does not throw for a failed removal, which in a destructor would
  // end the program.
  std::filesystem::remove_all(path, ignored);
}

std::filesystem::path TempDir::write(std::string_view name, std::string_view content) const {
  const std::filesystem::path file = path / name;
  // Binary mode keeps the bytes as given, line ends included.
  std::ofstream out(file, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return file;
}

// Names carry their numbers, so a printed "Message 3." tells a test which record was used. Slot 0
// of each table is left alone, and items get no noun.
std::unique_ptr<World> blank_game() {
  auto world = std::make_unique<World>();
  for (int r = 1; r <= ROOM_COUNT; ++r) {
    world->rooms[r].name = "Room " + std::to_string(r);
    world->rooms[r].description = "Description " + std::to_string(r) + ".";
  }
  for (int i = 1; i <= ITEM_COUNT; ++i) world->items[i].article = " ";
  for (int m = 1; m <= MESSAGE_COUNT; ++m)
    world->messages[m] = "Message " + std::to_string(m) + ".";
  return world;
}

std::string SessionResult::screen() const {
  return screen_text(console->console.screen);
}

std::string SessionResult::stream() const {
  std::string text;
  for (const std::string& row : console->rows) text += row + "\n";
  return text;
}

// Splits the printed rows into one text per answered command. The rows ">>get lamp", "", "You take
// a lamp", "", "No. of moves: 1" give "You take a lamp\n": the trailing blank row is dropped, and
// a command without an answer gives an empty text.
std::vector<std::string> answers(const SessionResult& result) {
  const std::vector<std::string>& rows = result.console->rows;
  std::vector<std::string> found;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // A row starting with ">>" counts only with a blank row after it, so a prompt still waiting at
    // the end of the rows is left out.
    const bool answered_prompt =
        rows[i].rfind(">>", 0) == 0 && i + 1 < rows.size() && rows[i + 1].empty();
    if (!answered_prompt) continue;
    std::vector<std::string> lines;
    // When the game ends without another count of moves, the answer runs to the last row.
    for (std::size_t j = i + 2; j < rows.size(); ++j) {
      if (rows[j].find("No. of moves:") != std::string::npos) break;
      lines.push_back(rows[j]);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    found.push_back(text);
  }
  return found;
}

SessionResult play(std::string_view game_file_text, std::string key_script) {
  TempDir dir;
  const auto game = dir.write("GAME.QAV", game_file_text);
  SessionResult result;
  result.console = scripted_console(std::move(key_script));
  result.world = std::make_unique<World>();
  result.stop = run_game(result.console->console, *result.world, game.string());
  // Hands over what the console still holds back, so that the rows are whole before a test reads
  // them.
  flush_stream(result.console->console);
  return result;
}

// Goes through the game file text, so the writer and the loader are exercised along with the game.
SessionResult play(const World& game, std::string key_script) {
  return play(game_file_text(game), std::move(key_script));
}

ProgramResult run_program(const std::vector<std::string>& arguments, std::string_view input,
                          const std::filesystem::path& working_dir) {
  TempDir dir;
  const auto in = dir.write("stdin", input);
  std::string command;
  if (!working_dir.empty()) command += "cd '" + working_dir.string() + "' && ";
  // The quotes keep blanks in paths and arguments from splitting them into several words.
  command += "'" + std::string(TAMBLEWICK_BINARY) + "'";
  for (const std::string& argument : arguments) command += " '" + argument + "'";
  command += " <'" + in.string() + "' >'" + (dir.path / "out").string() + "' 2>'" +
             (dir.path / "err").string() + "'";
  const int status = std::system(command.c_str());
  ProgramResult result;
  // WEXITSTATUS means something only after a normal exit; any other end gives -1.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Both files must be read before `dir` goes out of scope and deletes them.
  result.out = read_file(dir.path / "out");
  result.err = read_file(dir.path / "err");
  return result;
}

}  // namespace tamblewick::testing
