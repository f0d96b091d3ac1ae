// The studio's engine as its scripts call it: C functions over texts in
// the module's memory, and the play screen as two arrays. It is linked
// twice: the page's module exports compile, decompile, tests and play, the
// solver's Worker's module the searches; each keeps only what the
// functions it exports reach.
#include <emscripten.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/cp437.hpp"
#include "studio/studio.hpp"

namespace {

// Every answer stays alive until the next call, for the script to read.
std::string answer;

const char* answered(std::string text) {
  answer = std::move(text);
  return answer.c_str();
}

std::uint16_t glyphs[tamblewick::SCREEN_ROWS * tamblewick::SCREEN_COLUMNS];
std::uint8_t colours[tamblewick::SCREEN_ROWS * tamblewick::SCREEN_COLUMNS];

// Files are made with the mode the creation mask leaves; Emscripten's own
// mask would leave none, and a game file written could not be read back.
const bool mask_set = (::umask(022), true);

}  // namespace

EM_JS(void, studio_progress, (int depth, double states, double seconds), {
  if (Module.onProgress) Module.onProgress(depth, states, seconds);
});

extern "C" {

const char* studio_compile(const char* source, const char* game_path, const char* file_name) {
  return answered(tamblewick::studio_compile(source, game_path, file_name));
}

const char* studio_decompile(const char* game_path, const char* file_name) {
  return answered(tamblewick::studio_decompile(game_path, file_name));
}

const char* studio_tests(const char* tests_text, const char* game_path, int bless, int only) {
  tamblewick::StudioTests options;
  options.bless = bless != 0;
  options.only = only;
  options.progress = studio_progress;
  return answered(tamblewick::studio_tests(tests_text, game_path, options));
}

const char* studio_preview(const int* code_points, int count) {
  return answered(tamblewick::studio_preview(std::vector<int>(code_points, code_points + count)));
}

const char* studio_new_game(const char* name) {
  return answered(tamblewick::studio_new_game(name));
}

const char* studio_prove(const char* source, const char* game_path, const char* file_name) {
  tamblewick::StudioSolve options;
  options.progress = studio_progress;
  return answered(tamblewick::studio_prove(source, game_path, file_name, options));
}

// The screen as the page draws it: each cell's glyph, and its background
// plus 8 when bright.
const char* studio_play(const char* game_path, const int* keys, int count) {
  static tamblewick::Screen screen;
  const std::vector<int> given(keys, keys + count);
  std::string result = tamblewick::studio_play(game_path, given, screen);
  int cell = 0;
  for (const auto& row : screen.cells) {
    for (const tamblewick::Cell& c : row) {
      glyphs[cell] = static_cast<std::uint16_t>(tamblewick::cp437_glyph(c.byte));
      colours[cell] = static_cast<std::uint8_t>(c.background | (c.bright ? 8 : 0));
      ++cell;
    }
  }
  result.pop_back();
  result += ",\"column\":" + std::to_string(screen.column) +
            ",\"row\":" + std::to_string(screen.row) + "}";
  return answered(std::move(result));
}

const std::uint16_t* studio_screen_glyphs() {
  return glyphs;
}
const std::uint8_t* studio_screen_colours() {
  return colours;
}

}  // extern "C"
