// What players typed: key files and transcripts read into commands, and the commands that fell.
#include "testing/player_runs.hpp"

#include <algorithm>
#include <array>
#include <filesystem>

#include "console/cp437.hpp"

namespace tamblewick {

namespace {

constexpr char ENTER_CR = '\r';
constexpr char ENTER_LF = '\n';
constexpr char ERASE_DEL = 0x7f;
constexpr char ERASE_BS = 0x08;
constexpr char ERASE_LINE = 0x1b;
// The blank belongs to the prompt: a row of just ">>" does not start a command in
// commands_of_transcript.
constexpr std::string_view PROMPT = ">> ";

// Pops bytes from the end up to and including the one that begins a character: for C3 A9 it drops
// A9, a continuation byte, then C3, and stops. An empty line stays empty.
void erase_last_character(std::string& line) {
  while (!line.empty()) {
    const auto byte = static_cast<unsigned char>(line.back());
    line.pop_back();
    if ((byte & 0xC0) != 0x80) return;  // not a UTF-8 continuation byte
  }
}

// Changes A to Z alone, whatever the locale, so the bytes of UTF-8 characters pass through intact.
std::string lower_case(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

std::string_view trailing_blanks_cut(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string_view leading_blanks_cut(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

// Both labels must be in the row, so that a message that merely mentions a score still counts as
// an answer.
bool is_status_bar(std::string_view row) {
  return row.find("Score: ") != std::string_view::npos &&
         row.find("No. of moves: ") != std::string_view::npos;
}

// The room a status bar names: what stands before its score.
std::string status_bar_room(std::string_view row) {
  return std::string(trailing_blanks_cut(leading_blanks_cut(row.substr(0, row.find("Score: ")))));
}

// The room a state line names: "room 3 Beach; score 2; ..." gives "Beach".
std::string state_room(std::string_view state) {
  std::string_view room = state.substr(0, state.find(';'));
  // The search starts at the number, just after "room ": in "room 3 Beach" it finds the blank at
  // 6, and the name starts at 7. Without a name the whole piece is returned.
  const std::size_t name = room.find(' ', 5);
  return name == std::string_view::npos ? std::string(room) : std::string(room.substr(name + 1));
}

// The first row a message is printed on, as the rows show it.
std::string first_row(const Text<255>& message) {
  // Cut before the conversion, while a byte is still one column; in UTF-8 a character may take
  // several bytes, and 80 bytes could fall short of the row.
  const std::string text = cp437_to_utf8(message.view().substr(0, 80));
  return std::string(trailing_blanks_cut(text));
}

// Expects `row` already without trailing blanks, as first_row gives it. An empty one is refused,
// since a blank row of the answer would otherwise match a message the game leaves empty.
bool answered_with(const TypedCommand& typed, const std::string& row) {
  return !row.empty() && std::any_of(typed.rows.begin(), typed.rows.end(), [&](const auto& shown) {
    return trailing_blanks_cut(shown) == row;
  });
}

// Tells a miss by the game's own message among the rows that followed the command. The first match
// decides the kind, and nullopt means that none of the three messages was shown.
std::optional<MissKind> miss_kind(const World& game, const TypedCommand& typed) {
  if (answered_with(typed, first_row(game.messages[MESSAGE_NOT_UNDERSTOOD])))
    return MissKind::not_understood;
  if (answered_with(typed, first_row(game.messages[MESSAGE_NOTHING_TO_EXAMINE])))
    return MissKind::nothing_special;
  if (answered_with(typed, first_row(game.messages[MESSAGE_NOTHING_TO_TAKE])))
    return MissKind::nothing_to_take;
  return std::nullopt;
}

// Lower-case words without the little ones, so that "Take the lamp" and "take lamp" both give
// take, lamp. Repeated blanks yield empty words, which are skipped.
std::vector<std::string> words_of(std::string_view text) {
  static constexpr std::array LITTLE_WORDS{"the", "a",    "an",   "to",   "in", "on",  "at",
                                           "of",  "with", "into", "onto", "my", "some"};
  std::vector<std::string> words;
  const std::string lower = lower_case(text);
  std::size_t start = 0;
  while (start < lower.size()) {
    std::size_t end = lower.find(' ', start);
    if (end == std::string::npos) end = lower.size();
    const std::string word = lower.substr(start, end - start);
    if (!word.empty() &&
        std::find(LITTLE_WORDS.begin(), LITTLE_WORDS.end(), word) == LITTLE_WORDS.end())
      words.push_back(word);
    start = end + 1;
  }
  return words;
}

// Counts words of the command, not distinct ones: a word typed twice and found in the phrase adds
// 2.
int shared_words(const std::vector<std::string>& command, std::string_view phrase) {
  const std::vector<std::string> words = words_of(phrase);
  return static_cast<int>(std::count_if(command.begin(), command.end(), [&](const auto& word) {
    return std::find(words.begin(), words.end(), word) != words.end();
  }));
}

const char* kind_words(MissKind kind) {
  switch (kind) {
    case MissKind::not_understood:
      return "not understood";
    case MissKind::nothing_special:
      return "nothing special";
    case MissKind::nothing_to_take:
      return "nothing to take";
  }
  return "";
}

}  // namespace

// Replays the editing keys, so that a line comes out as it stood at Enter: "lop", DEL, "ok", CR
// gives "look". An Enter on an empty line gives an empty command.
std::vector<std::string> key_file_lines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string line;
  bool after_cr = false;
  for (const char byte : bytes) {
    // The LF of a CR LF pair belongs to the Enter already taken; without this each such pair would
    // add an empty line.
    if (byte == ENTER_LF && after_cr) {
      after_cr = false;
      continue;
    }
    after_cr = byte == ENTER_CR;
    if (byte == ENTER_CR || byte == ENTER_LF) {
      lines.push_back(std::move(line));
      line.clear();
    } else if (byte == ERASE_DEL || byte == ERASE_BS) {
      erase_last_character(line);
    } else if (byte == ERASE_LINE) {
      line.clear();
    } else if (static_cast<unsigned char>(byte) >= 0x20) {
      line += byte;
    }
  }
  // Text typed after the last Enter still counts as a line, unless it was erased to nothing.
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// Compares without regard to case, and with or without the extension: for games/Island.qav a first
// line of "ISLAND" or "island.qav" goes. Later lines are left alone, even if they name the game.
void drop_typed_game_name(std::vector<std::string>& lines, std::string_view game_path) {
  if (lines.empty()) return;
  const std::string stem =
      lower_case(std::filesystem::path(std::string(game_path)).stem().string());
  std::string typed = lower_case(lines.front());
  if (typed.ends_with(".qav")) typed.resize(typed.size() - 4);
  if (!typed.empty() && typed == stem) lines.erase(lines.begin());
}

std::vector<TypedCommand> commands_of_run(const World& game, const ThreadRun& run) {
  std::vector<TypedCommand> commands;
  // The room until the first state line names another.
  std::string room = cp437_to_utf8(game.rooms[1].name.view());
  for (const std::string& line : run.lines) {
    // Skips the two-character mark; the min keeps substr from throwing on a line shorter than
    // that.
    const std::string_view value =
        std::string_view(line).substr(std::min<std::size_t>(2, line.size()));
    if (line.starts_with("> ")) {
      commands.push_back({std::string(value), room, {}});
    } else if (line.starts_with("~ ")) {
      // Applies to the commands that follow; those already stored keep the room they were typed
      // in.
      room = state_room(value);
    } else if (line.starts_with("|") && !commands.empty() && !is_status_bar(line)) {
      commands.back().rows.emplace_back(line.size() > 2 ? value : std::string_view());
    }
  }
  return commands;
}

// A transcript has no state lines, so the room is taken from the latest status bar above the
// prompt, and is empty before the first one. Rows ahead of the first command are dropped.
std::vector<TypedCommand> commands_of_transcript(std::string_view text) {
  std::vector<TypedCommand> commands;
  std::string room;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view row = text.substr(start, end - start);
    if (row.ends_with('\r')) row.remove_suffix(1);
    start = end + 1;
    if (is_status_bar(row)) {
      room = status_bar_room(row);
    } else if (row.starts_with(PROMPT)) {
      commands.push_back({std::string(row.substr(PROMPT.size())), room, {}});
    } else if (!commands.empty()) {
      commands.back().rows.emplace_back(row);
    }
  }
  return commands;
}

std::string nearest_action(const World& game, std::string_view command) {
  const std::vector<std::string> words = words_of(command);
  int best = 0;
  std::string nearest;
  for (const Action& action : game.actions) {
    for (const Text<50>* phrase : {&action.command, &action.alt_command}) {
      const std::string text = cp437_to_utf8(phrase->view());
      const int shared = shared_words(words, text);
      // Strictly greater, starting from 0: the earliest phrase wins a tie, and a command that
      // shares no word with any phrase gets an empty result.
      if (shared > best) {
        best = shared;
        nearest = text;
      }
    }
  }
  return nearest;
}

// Merges misses with the same command text, case included, and the same kind: "swim" failing in
// Beach, Beach and Cave becomes one entry with count 3 and rooms Beach, Cave.
std::vector<Miss> misses_of(const World& game, const std::vector<TypedCommand>& commands) {
  std::vector<Miss> misses;
  for (const TypedCommand& typed : commands) {
    const std::optional<MissKind> kind = miss_kind(game, typed);
    if (!kind) continue;
    auto miss = std::find_if(misses.begin(), misses.end(), [&](const Miss& m) {
      return m.command == typed.command && m.kind == *kind;
    });
    if (miss == misses.end()) {
      misses.push_back({typed.command, *kind, 0, {}, nearest_action(game, typed.command)});
      // push_back may move the elements and leaves the old end iterator invalid, so the new entry
      // is looked up afresh. Its count of 0 is raised below, as for a repeat.
      miss = misses.end() - 1;
    }
    ++miss->count;
    if (std::find(miss->rooms.begin(), miss->rooms.end(), typed.room) == miss->rooms.end())
      miss->rooms.push_back(typed.room);
  }
  // Stable, so that equally frequent misses stay in the order they were first typed.
  std::stable_sort(misses.begin(), misses.end(),
                   [](const Miss& a, const Miss& b) { return a.count > b.count; });
  return misses;
}

// Control characters become '_', outer blanks go, and a name with nothing left becomes "player".
// If a thread already has it, "player 2", "player 3" and so on are tried until one is free.
std::string new_thread_name(const TestFile& file, std::string_view base) {
  std::string name;
  for (const char c : base) name += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '_' : c;
  name = std::string(trailing_blanks_cut(leading_blanks_cut(name)));
  if (name.empty()) name = "player";
  const auto taken = [&](const std::string& candidate) {
    return std::any_of(file.threads.begin(), file.threads.end(),
                       [&](const Thread& thread) { return thread.name == candidate; });
  };
  // Steps back to the start of a character, so that UTF-8 is not split: with a limit of 4, "abc"
  // and C3 A9 would be cut before A9, so the end moves to 3 and leaves "abc".
  const auto cut = [](std::string text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
  };
  std::string candidate = cut(name, THREAD_NAME_LIMIT);
  for (int number = 2; taken(candidate); ++number) {
    const std::string suffix = " " + std::to_string(number);
    // The suffix's length is taken off the limit first; cutting afterwards could remove the
    // number, and the loop would try the same name forever.
    candidate = cut(name, THREAD_NAME_LIMIT - suffix.size()) + suffix;
  }
  return candidate;
}

std::string text_with_thread_added(const TestFile& file, std::string_view text,
                                   const std::vector<std::string>& thread_lines) {
  std::string added(text);
  // Ends an unfinished last line first, then adds the empty line that separates the new thread. An
  // empty text gets neither.
  if (!added.empty() && !added.ends_with('\n')) added += file.line_end;
  if (!added.empty()) added += file.line_end;
  for (const std::string& line : thread_lines) added += line + file.line_end;
  return added;
}

std::string misses_text(const std::vector<Miss>& misses) {
  std::string text;
  for (const Miss& miss : misses) {
    std::string rooms;
    for (const std::string& room : miss.rooms) rooms += (rooms.empty() ? "" : ", ") + room;
    const std::string count = std::to_string(miss.count);
    // Right-aligns the count in four columns. The test comes before the subtraction because size_t
    // would wrap for a count of five digits or more.
    text += std::string(count.size() < 4 ? 4 - count.size() : 0, ' ') + count + "  " +
            miss.command + "  (" + rooms + ") " + kind_words(miss.kind);
    if (!miss.nearest.empty()) text += "; nearest: " + miss.nearest;
    text += "\n";
  }
  return text;
}

}  // namespace tamblewick
