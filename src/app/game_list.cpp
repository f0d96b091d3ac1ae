// The games a player can start by name, here and installed, with their titles.
#include "app/game_list.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string_view>
#include <system_error>

#include "app/commands.hpp"
#include "app/installed_games.hpp"
#include "console/run_time_error.hpp"
#include "gamefile/loader.hpp"
#include "gamefile/report.hpp"
#include "world/world.hpp"

namespace tamblewick {

namespace {

// Lists the games of two folders, the current one and the installed one, as text with a name and a
// title on each line. For each folder the files are gathered, each is loaded for its title, the
// name to type is settled, and the result is sorted before it is laid out. The current folder is
// listed first because its names are then used to mark installed games that they hide. A file that
// cannot be loaded keeps its line, with the reason in place of the title.
constexpr std::size_t LONGEST_TITLE = 40;
// Both limits count bytes of code page 437, one to a character, since they are applied before the
// text is converted for display.
constexpr std::size_t LONGEST_OPENING = 50;

// File names compare in any letter case as the runner opens them: A to Z.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string lower_case(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), lower);
  return lowered;
}

// Game text is code page 437, whose capitals with accents have small
// letters elsewhere in the page: CAFÉ becomes Café.
char lower_cp437(char c) {
  // Paired by position: the byte found at one index here is replaced by the byte at the same index
  // in SMALL, so the two strings must keep the same length and order.
  static constexpr std::string_view CAPITALS = "\x80\x8E\x8F\x90\x92\x99\x9A\xA5";
  static constexpr std::string_view SMALL = "\x87\x84\x86\x82\x91\x94\x81\xA4";
  const std::size_t at = CAPITALS.find(c);
  return at == std::string_view::npos ? lower(c) : SMALL[at];
}

bool has_letter(std::string_view text, char from, char to) {
  return std::any_of(text.begin(), text.end(), [&](char c) { return c >= from && c <= to; });
}

// Words separated by single blanks, however the text was laid out.
std::string single_blanks(std::string_view text) {
  std::string joined;
  for (const char c : text) {
    // A blank is dropped at the start, where nothing has been joined yet, and after another blank;
    // one left at the end is removed after the loop.
    if (c == ' ' && (joined.empty() || joined.back() == ' ')) continue;
    joined += c;
  }
  while (!joined.empty() && joined.back() == ' ') joined.pop_back();
  return joined;
}

// A letter is a word's first when the output is empty or ends in a blank, so words must be
// separated by blanks. A first letter outside a to z is kept as it is.
std::string title_case(std::string_view text) {
  std::string titled;
  for (const char c : text)
    titled += titled.empty() || titled.back() == ' ' ? upper(c) : lower_cp437(c);
  return titled;
}

// The text cut at the last blank that leaves it at most `longest`
// characters, marked as cut.
std::string cut_at_word(const std::string& text, std::size_t longest) {
  if (text.size() <= longest) return text;
  // Three characters are kept back for the dots. With a limit of 50 and blanks at 44 and 49, the
  // search starts at 47 and finds 44, giving 44 characters and the dots, 47 in all. With no blank
  // to cut at, the word itself is cut at 47.
  const std::size_t blank = text.rfind(' ', longest - 3);
  return text.substr(0, blank == std::string::npos || blank == 0 ? longest - 3 : blank) + "...";
}

bool is_game_file(const std::filesystem::directory_entry& entry) {
  const std::string name = entry.path().filename().string();
  std::error_code error;
  // Longer than four characters, so the name has something before its extension and the stem taken
  // from it later is not empty. A file whose status cannot be read counts as no game instead of
  // throwing.
  return name.size() > 4 && lower_case(name.substr(name.size() - 4)) == ".qav" &&
         entry.is_regular_file(error);
}

std::string title_of_file(const std::filesystem::path& path) {
  auto world = std::make_unique<World>();
  // The error becomes the title, so one damaged file does not stop the rest of the folder from
  // being listed.
  try {
    load_game(path.string(), *world);
  } catch (const RunTimeError& error) {
    return "(cannot be loaded: " + shown_name(error_reason(error)) + ")";
  }
  const std::string title = game_title(*world);
  return title.empty() ? "(no introduction)" : title;
}

void add_section(std::string& text, const std::string& heading, const std::filesystem::path& folder,
                 const std::vector<ListedGame>& games, const std::error_code& error,
                 const std::vector<ListedGame>& played_first) {
  text += heading + ", in " + shown_name(folder.string()) + ":";
  if (error) {
    text += " the folder cannot be read: " + system_error_words(error.value()) + "\n";
    return;
  }
  if (games.empty()) {
    text += " none\n";
    return;
  }
  text += '\n';
  std::size_t width = 8;
  // The width is at least that of the longest name, so the padding below cannot go under zero.
  // With names of 4 and 10 characters the width is 10, and they are followed by 8 and 2 blanks.
  for (const ListedGame& game : games) width = std::max(width, game.name.size());
  for (const ListedGame& game : games) {
    text += "  " + game.name + std::string(width + 2 - game.name.size(), ' ') + game.title;
    const bool hidden = std::any_of(played_first.begin(), played_first.end(),
                                    [&](const ListedGame& here) { return here.name == game.name; });
    if (hidden) text += " (the game of this name here is played first)";
    if (!game.typed) text += " (another file has this name: give it on the command line)";
    text += '\n';
  }
}

// False also when the comparison fails, as when a folder is missing; both folders are then looked
// at separately.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error);
}

}  // namespace

std::string game_title(const World& world) {
  const std::string intro = single_blanks(world.messages[1].view());
  // Without a full stop this is npos, and the opening is the whole introduction.
  const std::size_t stop = intro.find('.');
  const std::string opening = intro.substr(0, stop);
  // Needs at least one capital and no small letter from A to Z; digits and punctuation do not
  // matter. Capitals longer than LONGEST_TITLE are not put in title case but cut at a word like
  // other openings.
  const bool in_capitals = has_letter(opening, 'A', 'Z') && !has_letter(opening, 'a', 'z');
  if (in_capitals && opening.size() <= LONGEST_TITLE) return shown_text(title_case(opening));
  return shown_text(cut_at_word(opening, LONGEST_OPENING));
}

std::vector<ListedGame> games_in_folder(const std::filesystem::path& folder,
                                        std::error_code& error) {
  namespace fs = std::filesystem;
  error.clear();
  std::vector<fs::path> files;
  // A missing folder leaves `error` clear, which tells it apart from one that cannot be examined.
  if (!fs::exists(folder, error)) return {};
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (is_game_file(*it)) files.push_back(it->path());
  // A failure partway discards the files already found, so the caller gets either the whole folder
  // or an error.
  if (error) return {};
  // A typed name opens the file of that name with ".QAV", else the one file
  // that matches it in any letter case.
  std::map<std::string, int> matching;
  for (const fs::path& file : files) ++matching[lower_case(file.filename().string())];
  std::vector<ListedGame> games;
  for (const fs::path& file : files) {
    const std::string name = file.filename().string();
    const std::string stem = name.substr(0, name.size() - 4);
    ListedGame game{lower_case(stem), title_of_file(file), true};
    // With Cave.QAV and cave.qav together, both count under "cave.qav". The first is listed as
    // "Cave" and can be typed; the second is listed by its full name with `typed` false. A file
    // without a rival is listed by its stem in small letters.
    if (matching[lower_case(name)] > 1) {
      game.typed = name.ends_with(".QAV");
      game.name = game.typed ? stem : name;
    }
    game.name = shown_name(game.name);
    games.push_back(game);
  }
  // Directory iteration has no set order, so the list is sorted by the names as shown.
  std::sort(games.begin(), games.end(),
            [](const ListedGame& a, const ListedGame& b) { return a.name < b.name; });
  return games;
}

std::string game_list_text(const std::filesystem::path& here,
                           const std::filesystem::path& installed) {
  std::error_code here_error;
  std::error_code installed_error;
  std::vector<ListedGame> here_games;
  // When the two are one folder, the list and its error stay empty, which leaves out the first
  // section and marks no installed game as hidden.
  if (!same_folder(here, installed)) here_games = games_in_folder(here, here_error);
  const std::vector<ListedGame> installed_games = games_in_folder(installed, installed_error);
  std::string text;
  if (!here_games.empty() || here_error)
    add_section(text, "Games here", here, here_games, here_error, {});
  add_section(text, "Installed games", installed, installed_games, installed_error, here_games);
  text += "Type a game's name at the runner's prompt to play it.\n";
  return text;
}

int list_games() {
  std::error_code error;
  std::filesystem::path here = std::filesystem::current_path(error);
  // The list can still be made through the relative path when the current folder's full name
  // cannot be found.
  if (error) here = ".";
  const std::string text = game_list_text(here, installed_games_folder());
  write_standard_output(text);
  return finish_standard_output() ? 0 : EXIT_CANNOT_WRITE;
}

}  // namespace tamblewick
