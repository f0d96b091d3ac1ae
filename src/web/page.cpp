// The browser page's front end: keys from the page's queue, the screen and rows handed to the page.
#include "web/page.hpp"

#include <emscripten.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "console/cp437.hpp"
#include "console/key_file.hpp"
#include "driver/driver.hpp"
#include "gamefile/report.hpp"
#include "gamefile/text_file.hpp"
#include "rules/game_end.hpp"

namespace tamblewick {

namespace {

// Keys as the page sends them: the Unicode code point of a typed
// character, or one of these.
constexpr int PAGE_ENTER = -1;
constexpr int PAGE_BACKSPACE = -2;
constexpr int PAGE_ESCAPE = -3;
constexpr int PAGE_UP = -4;
constexpr int PAGE_DOWN = -5;
constexpr int PAGE_START_OVER = -6;  // "Play again", "New game", a game opened
constexpr int PAGE_NO_KEY = -7;      // none is waiting
constexpr Key NOT_A_KEY = -2;        // a character code page 437 cannot show

// The exit code of a run the page cut short to start over.
constexpr int EXIT_START_OVER = -1;

}  // namespace

}  // namespace tamblewick

// The page's side (web/page.js): keys are queued there and taken one at a
// time; taking one that has not been typed yet suspends the run until it is.
EM_JS(int, page_take_key, (), { return Module.takeKey(); });
EM_ASYNC_JS(int, page_wait_for_key, (), { return await Module.waitForKey(); });
EM_JS(void, page_show_screen,
      (const std::uint16_t* glyphs, const std::uint8_t* colours, int column, int row),
      { Module.showScreen(glyphs, colours, column, row); });
EM_JS(void, page_finished_row, (const char* utf8, int size),
      { Module.finishedRow(UTF8ToString(utf8, size)); });
EM_JS(void, page_game_loaded, (const char* file_name, const char* contents_hash),
      { Module.gameLoaded(UTF8ToString(file_name), UTF8ToString(contents_hash)); });
EM_JS(int, page_take_kept_byte, (), { return Module.takeKeptByte(); });
EM_JS(void, page_key_kept, (const char* bytes, int size),
      { Module.keyKept(UTF8ToString(bytes, size)); });
EM_JS(void, page_resumed, (), { Module.resumed(); });
EM_JS(void, page_run_started, (), { Module.runStarted(); });
EM_JS(void, page_run_ended, (int exit_code, const char* error_line, const char* error_words),
      { Module.runEnded(exit_code, UTF8ToString(error_line), UTF8ToString(error_words)); });
EM_JS(void, page_row_scrolled_off, (const std::uint16_t* glyphs, const std::uint8_t* colours),
      { Module.rowScrolledOff(glyphs, colours); });

namespace tamblewick {

namespace {

// The screen as the page draws it: each cell's glyph, and its colours as
// the background number plus 8 when bright.
std::uint16_t glyphs[SCREEN_ROWS * SCREEN_COLUMNS];
std::uint8_t colours[SCREEN_ROWS * SCREEN_COLUMNS];

void copy_row(const std::array<Cell, SCREEN_COLUMNS>& row, int first_cell) {
  int cell = first_cell;
  for (const Cell& c : row) {
    glyphs[cell] = static_cast<std::uint16_t>(cp437_glyph(c.byte));
    colours[cell] = static_cast<std::uint8_t>(c.background | (c.bright ? 8 : 0));
    ++cell;
  }
}

void show_screen(const Screen& screen) {
  for (int row = 0; row < SCREEN_ROWS; ++row) copy_row(screen.cells[row], row * SCREEN_COLUMNS);
  page_show_screen(glyphs, colours, screen.column, screen.row);
}

// The page keeps the rows that leave the top of the play area as its
// scrollback; the row goes through the first row of the arrays, which the
// next show of the screen fills again.
void row_scrolled_off(void*, const Screen& screen, int row) {
  copy_row(screen.cells[row - 1], 0);
  page_row_scrolled_off(glyphs, colours);
}

int next_page_key(const Console& console) {
  const int sent = page_take_key();
  if (sent != PAGE_NO_KEY) return sent;
  show_screen(console.screen);
  return page_wait_for_key();
}

Key key_of(int sent) {
  switch (sent) {
    case PAGE_ENTER:
      return KEY_ENTER;
    case PAGE_BACKSPACE:
      return KEY_BACKSPACE;
    case PAGE_ESCAPE:
      return KEY_ESCAPE;
    case PAGE_UP:
      return KEY_HISTORY_BACK;
    case PAGE_DOWN:
      return KEY_HISTORY_FORWARD;
    default: {
      const int byte = sent >= 0 ? cp437_byte(static_cast<char32_t>(sent)) : -1;
      return byte >= 0 ? byte : NOT_A_KEY;
    }
  }
}

// The player's keys, which the page keeps as a key file for each game:
// after a reload the kept keys are read back first, unseen, and every key
// the game reads once it has loaded is added to them.
struct KeptKeys {
  std::string replay;  // the kept key file, as the page had it when the game loaded
  std::size_t position = 0;
  bool after_cr = false;
  bool keeping = false;  // the game has loaded
  KeyFileWriter writer;
};
KeptKeys kept;

Key next_kept_key() {
  while (kept.position < kept.replay.size()) {
    const std::string_view rest = std::string_view(kept.replay).substr(kept.position);
    const DecodedKey key = decode_key_file(rest, false, kept.after_cr);
    kept.position += key.length;
    if (key.key != KEY_NONE) return key.key;
  }
  if (!kept.replay.empty()) {
    kept.replay.clear();
    page_resumed();
  }
  return KEY_END_OF_INPUT;
}

Key next_typed_key(const Console& console) {
  for (;;) {
    const int sent = next_page_key(console);
    if (sent == PAGE_START_OVER) throw Stop{EXIT_START_OVER, {}};
    const Key key = key_of(sent);
    if (key != NOT_A_KEY) return key;
  }
}

Key next_key(void*, const Console& console) {
  Key key = next_kept_key();
  const bool typed = key == KEY_END_OF_INPUT;
  if (typed) key = next_typed_key(console);
  if (kept.keeping) {
    const std::string_view bytes = key_file_bytes(kept.writer, console, key);
    if (typed && !bytes.empty()) page_key_kept(bytes.data(), static_cast<int>(bytes.size()));
  }
  return key;
}

bool send_row(void*, std::string_view utf8) {
  page_finished_row(utf8.data(), static_cast<int>(utf8.size()));
  return true;
}

// FNV-1a over every byte of the file: the page keeps a game's keys under
// the hash of its contents, so an edited file starts afresh.
std::uint64_t hash_of_file(std::string_view file_name) {
  static TextFile file;  // its buffer is too large for the stack
  std::uint64_t hash = 14695981039346656037ULL;
  try {
    open_text_file(file, file_name);
    for (;;) {
      const ssize_t got = ::read(file.fd, file.buffer.data(), file.buffer.size());
      if (got <= 0) break;
      for (ssize_t i = 0; i < got; ++i) hash = (hash ^ file.buffer[i]) * 1099511628211ULL;
    }
    close_file(file);
  } catch (const RunTimeError&) {
    // It was read a moment ago; a hash of what was read still tells games apart.
  }
  return hash;
}

struct LoadNotice {
  Text<80> file_name;
  bool sent = false;
};

// Called first right after the game loaded: the page then knows which game
// is played and hands back the key file it kept for it.
void note_loaded(void* context, const Console&, const World&) {
  LoadNotice& notice = *static_cast<LoadNotice*>(context);
  if (notice.sent) return;
  notice.sent = true;
  const Text<80>& name = notice.file_name;
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx",
                static_cast<unsigned long long>(hash_of_file(name.view())));
  // As typed characters, so that the page can type the name again.
  char file_name[80 * 3 + 1];
  std::size_t size = 0;
  for (char byte : name)
    size += append_utf8(cp437_glyph(static_cast<std::uint8_t>(byte)), file_name + size);
  file_name[size] = '\0';
  page_game_loaded(file_name, hash);
  kept = KeptKeys{};
  for (int byte; (byte = page_take_kept_byte()) >= 0;) kept.replay += static_cast<char>(byte);
  kept.keeping = true;
}

// One run from the banner. The name is asked here rather than inside
// run_game so that the page learns which file it names once it has loaded.
Stop play_one_run(Console& console, World& world) {
  console = Console{};
  console.keyboard = Keyboard{next_key, nullptr};
  console.rows = RowSink{send_row, nullptr};
  console.scrolled = ScrollSink{row_scrolled_off, nullptr};
  world = World{};
  kept = KeptKeys{};
  page_run_started();
  Stop stop;
  LoadNotice notice;
  try {
    notice.file_name = ask_game_file_name(console);
    stop = run_game(console, world, notice.file_name.view(), TurnObserver{note_loaded, &notice});
  } catch (const Stop& early) {
    stop = early;
  }
  try {
    flush_stream(console);
  } catch (const Stop&) {
    // The page takes every row; nothing fails here.
  }
  return stop;
}

// A won game's closing key has been pressed by now, and keys only bring up
// the page's notice: its request goes from the last screen.
void erase_closing_request(Console& console) {
  for (auto& row : console.screen.cells) {
    bool asks = true;
    for (std::size_t k = 0; k < PRESS_ANY_KEY.size() && asks; ++k)
      asks = row[k].byte == static_cast<std::uint8_t>(PRESS_ANY_KEY[k]);
    if (!asks) continue;
    for (std::size_t k = 0; k < PRESS_ANY_KEY.size(); ++k) row[k].byte = ' ';
  }
}

// After a run has ended, its last screen stays until the page starts over
// (a key after a run-time error starts over from the page's side).
void wait_to_start_over(const Console& console) {
  while (next_page_key(console) != PAGE_START_OVER) {
  }
}

}  // namespace

void play_in_page() {
  // Large, and alive across every wait for a key: kept out of the stack.
  static Console console;
  static World world;
  for (;;) {
    const Stop stop = play_one_run(console, world);
    if (stop.exit_code == EXIT_START_OVER) continue;
    char error_line[81];
    std::snprintf(error_line, sizeof error_line, "%.*s", static_cast<int>(stop.error_line.size()),
                  stop.error_line.begin());
    // The words the terminal writes on standard error for the same stop.
    const std::string words =
        stop.error.number != 0 ? run_time_error_message(stop.error) : std::string{};
    page_run_ended(stop.exit_code, error_line, words.c_str());
    if (stop.exit_code == 0) erase_closing_request(console);
    wait_to_start_over(console);
  }
}

}  // namespace tamblewick
