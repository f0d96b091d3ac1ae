// Test files of threads: reading them, playing a thread, judging and blessing it.
#include "testing/test_threads.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "console/console.hpp"
#include "console/cp437.hpp"
#include "driver/driver.hpp"
#include "testing/line_diff.hpp"

namespace tamblewick {

// Reads test files line by line, plays a thread's keys on a copy of the game, and compares or
// rewrites the thread from what the run showed. Parsing keeps the text and line end of the lines,
// so file_text_with can put a file back together with just the blessed threads changed. During a
// run the keyboard, the row sink and the turn observer share one ThreadPlay. play_thread and
// expected_lines give lines in the same form, a mark and a value, so judge_thread can compare them
// directly and blessed_lines can diff them.
std::size_t utf8_character(std::string_view text, char32_t& code_point) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // The text must hold at least one byte: the first is read without asking for the size.
  const unsigned char first = byte(0);
  if (first < 0x80) {
    code_point = first;
    return 1;
  }
  // C2 is the lowest two-byte lead, since C0 and C1 could only spell characters below 0x80. Bytes
  // 80 to BF continue a character and cannot begin one.
  const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC2 ? 2 : 0;
  if (length == 0 || first > 0xF4 || text.size() < length) return 0;
  // The mask leaves the value bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four. E2 82 AC gives 2, then 0x82, then 0x20AC.
  code_point = first & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code_point = (code_point << 6) | (byte(i) & 0x3F);
  }
  // Indexed by length, to refuse a character spelled longer than it needs: E0 80 80 decodes to 0,
  // below 0x800. After a return of 0 `code_point` may hold a partial value, so the length alone
  // tells success.
  const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code_point < smallest[length] || code_point > 0x10FFFF ||
      (code_point >= 0xD800 && code_point <= 0xDFFF))
    return 0;
  return length;
}

namespace {

// --- Reading -----------------------------------------------------------------

// Why a line is not text, or empty when it is.
std::string not_text(std::string_view line) {
  for (std::size_t i = 0; i < line.size();) {
    // NUL and a stray carriage return come before the general control test, so that they get
    // messages of their own.
    if (line[i] == '\0') return "a NUL byte: this is not a text file";
    if (line[i] == '\r') return "a carriage return that does not end the line";
    // char may be signed; without the cast a byte above 127 could be negative and pass for a
    // control character.
    const auto byte = static_cast<unsigned char>(line[i]);
    if ((byte < 32 && line[i] != '\t') || byte == 127) {
      char code[8];
      std::snprintf(code, sizeof code, "%02X", byte);
      return std::string("a control character (") + code + "): a test file holds none but tabs";
    }
    char32_t code_point = 0;
    const std::size_t length = utf8_character(line.substr(i), code_point);
    if (length == 0) return "bytes that are not UTF-8: this is not a text file";
    // These controls take two bytes in UTF-8, so the byte test above does not see them: C2 85 is
    // U+0085.
    if (code_point >= 0x80 && code_point <= 0x9F) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(code_point));
      return std::string("a control character (") + code + "): a test file holds none but tabs";
    }
    i += length;
  }
  return {};
}

// Why a key line cannot be typed as it stands, or empty.
std::string untypable(std::string_view keys) {
  std::size_t characters = 0;
  // Relies on valid UTF-8: a length of 0 would leave `i` where it is and the loop would not end.
  for (std::size_t i = 0; i < keys.size(); ++characters) {
    char32_t code_point = 0;
    i += utf8_character(keys.substr(i), code_point);
    // A tab gets this far, since not_text allows it elsewhere in a test file.
    if (code_point < 32 || code_point == 127)
      return "a key line holds no control characters (a tab, say): they cannot be typed";
    if (cp437_byte(code_point) < 0)
      return "the key line holds a character the runner cannot type (it has no code page 437 "
             "byte)";
  }
  // Counts characters, not bytes: an accented letter of two bytes is one key.
  if (characters > static_cast<std::size_t>(INPUT_LIMIT))
    return "a key line holds at most " + std::to_string(INPUT_LIMIT) +
           " characters, as many as a player can type on a line";
  return {};
}

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Cuts spaces at the end only. A row's indentation is part of what is compared.
std::string_view trailing_blanks_cut(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// A marked line: the mark alone, or the mark, one blank and the value.
bool marked(std::string_view text, std::string_view mark, std::string& value) {
  if (text.substr(0, mark.size()) != mark) return false;
  if (text.size() == mark.size()) {
    value.clear();
    return true;
  }
  // Keeps a longer word from matching: "threads" is not the mark "thread". One blank is taken off,
  // so ">  look" has the value " look", its extra blank still typed.
  if (text[mark.size()] != ' ') return false;
  value = std::string(text.substr(mark.size() + 1));
  return true;
}

constexpr std::string_view LINE_KINDS =
    "a line is a comment (#), game PATH, thread NAME, a key line (> KEYS), a row (| ROW), a "
    "state (~ STATE) or the end (= won, quit or playing)";

// What must be remembered from line to line while reading. Lines have to come in file order,
// because the rules on what may stand before or after a thread line depend on it.
struct Reader {
  TestFile& file;
  std::map<std::string, int> thread_lines;  // the line of each thread's name
  bool in_thread = false;
  bool thread_ended = false;  // its `=` line was read

  // Sets the kind and value of a line whose text is already filled in; returns why the line is
  // refused, or nothing. The line's text stays as written, for the file to be put back together.
  std::optional<std::string> classify(TestLine& line) {
    const std::string_view text = line.text;
    // Besides finding blank lines, this makes sure that front() below has a character to read.
    if (trimmed(text).empty()) {
      line.kind = LineKind::blank;
      return std::nullopt;
    }
    if (text.front() == '#') {
      line.kind = LineKind::comment;
      return std::nullopt;
    }
    if (marked(text, "thread", line.value)) return thread(line);
    if (marked(text, "game", line.value)) return game(line);
    const char mark = text.front();
    if (mark != '>' && mark != '|' && mark != '~' && mark != '=')
      return "not a line of a test file: " + std::string(LINE_KINDS);
    // A mark alone is allowed: ">" is a key line that types just Enter. ">look" is refused.
    if (!marked(text, std::string_view(&text.front(), 1), line.value))
      return std::string("a blank must follow the mark ") + mark;
    if (!in_thread) return std::string("the line ") + mark + " stands before the first thread line";
    switch (mark) {
      case '>':
        line.kind = LineKind::key;
        // The keys are kept as they stand, blanks at the end included, since they are typed. Rows,
        // states and ends are trimmed.
        if (const std::string why = untypable(line.value); !why.empty()) return why;
        return std::nullopt;
      case '|':
        line.kind = LineKind::row;
        line.value = std::string(trailing_blanks_cut(line.value));
        return std::nullopt;
      case '~':
        line.kind = LineKind::state;
        line.value = std::string(trimmed(line.value));
        if (line.value.empty()) return "a state line (~) holds the state";
        return std::nullopt;
      default:
        line.kind = LineKind::end;
        line.value = std::string(trimmed(line.value));
        if (line.value != "won" && line.value != "quit" && line.value != "playing")
          return "the end of a thread is = won, = quit or = playing";
        if (thread_ended) return "a thread has one end line (=)";
        thread_ended = true;
        return std::nullopt;
    }
  }

  std::optional<std::string> thread(TestLine& line) {
    line.kind = LineKind::thread;
    line.value = std::string(trimmed(line.value));
    if (line.value.empty()) return "a thread line names its thread: thread NAME";
    if (line.value.size() > THREAD_NAME_LIMIT)
      return "a thread's name holds at most " + std::to_string(THREAD_NAME_LIMIT) + " characters";
    // emplace leaves an existing entry alone, so for a duplicate `first` is the earlier thread,
    // and the message can name its line.
    const auto [first, added] = thread_lines.emplace(line.value, line.number);
    if (!added)
      return "a second thread named \"" + line.value + "\" (the first is at line " +
             std::to_string(first->second) + ")";
    in_thread = true;
    thread_ended = false;
    return std::nullopt;
  }

  std::optional<std::string> game(TestLine& line) {
    line.kind = LineKind::game;
    line.value = std::string(trimmed(line.value));
    if (line.value.empty()) return "a game line names the game file: game PATH";
    if (in_thread) return "the game line stands before the first thread";
    // parse_test_file sets file.game after this line has been classified, so a value here comes
    // from an earlier line.
    if (file.game)
      return "a second game line (the first is at line " +
             std::to_string(file.lines[*file.game].number) + ")";
    return std::nullopt;
  }
};

}  // namespace

ParsedTestFile parse_test_file(std::string path, std::string_view text) {
  ParsedTestFile parsed;
  TestFile& file = parsed.file;
  file.path = std::move(path);
  if (text.size() > TEST_FILE_LIMIT) {
    parsed.error = TestFileError{
        0, "larger than " + std::to_string(TEST_FILE_LIMIT >> 20) + " MiB: no test file is"};
    return parsed;
  }
  // Set aside so that the first line's mark is recognised, and written back by file_text_with.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    file.byte_order_mark = std::string(text.substr(0, 3));
    text.remove_prefix(3);
  }
  Reader reader{file, {}};
  // The loop ends when the text is used up, so a line feed at the end adds no empty line: "a\nb\n"
  // and "a\nb" both give two lines.
  for (int number = 1; !text.empty(); ++number) {
    TestLine line;
    line.number = number;
    const std::size_t end = text.find('\n');
    std::string_view content = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    line.line_end = end == std::string_view::npos ? "" : "\n";
    // A carriage return belongs to the line end only before a line feed. On a last line without
    // one it stays in the content, and not_text refuses it.
    if (!content.empty() && content.back() == '\r' && end != std::string_view::npos) {
      content.remove_suffix(1);
      line.line_end = "\r\n";
    }
    // The first line decides the line end that blessed lines will get; the others may differ and
    // keep their own.
    if (number == 1 && !line.line_end.empty()) file.line_end = line.line_end;
    const auto fail = [&](std::string message) {
      parsed.error = TestFileError{number, std::move(message)};
      return parsed;
    };
    if (content.size() > TEST_LINE_LIMIT)
      return fail("longer than " + std::to_string(TEST_LINE_LIMIT) +
                  " bytes: no line of a test file is");
    // Must come before classify, which counts the characters of key lines and needs valid UTF-8
    // for it.
    if (const std::string why = not_text(content); !why.empty()) return fail(why);
    line.text = std::string(content);
    if (auto why = reader.classify(line)) return fail(*why);
    // The line is added further down, so the present size is the index it will have.
    if (line.kind == LineKind::game) file.game = file.lines.size();
    if (line.kind == LineKind::thread) {
      // A thread runs from its own line up to the next thread line, which is not part of it. With
      // thread lines at indexes 2 and 9 the first thread is 2 to 9, and a comment at 8 belongs to
      // it, although it may speak of the next.
      if (!file.threads.empty()) file.threads.back().end = file.lines.size();
      file.threads.push_back(Thread{line.value, file.lines.size(), 0});
    }
    file.lines.push_back(std::move(line));
  }
  if (file.threads.empty()) {
    parsed.error = TestFileError{0, "holds no thread: a thread begins with a line thread NAME"};
    return parsed;
  }
  file.threads.back().end = file.lines.size();
  return parsed;
}

// The pointers lead into file.lines, so they hold only while the file lives and its lines are not
// changed.
std::vector<const TestLine*> key_lines(const TestFile& file, const Thread& thread) {
  std::vector<const TestLine*> keys;
  for (std::size_t i = thread.first; i < thread.end; ++i)
    if (file.lines[i].kind == LineKind::key) keys.push_back(&file.lines[i]);
  return keys;
}

namespace {

// The reverse of marked: an empty value gives the bare mark, without a blank after it.
std::string line_of(char mark, std::string_view value) {
  std::string line(1, mark);
  if (!value.empty()) line.append(" ").append(value);
  return line;
}

// The kinds that make up a transcript. Comments, blank lines and the thread line do not take part
// in the comparison.
bool compared(LineKind kind) {
  return kind == LineKind::key || kind == LineKind::row || kind == LineKind::state ||
         kind == LineKind::end;
}

// To be asked for compared kinds alone: any other would come out as an end mark.
char mark_of(LineKind kind) {
  switch (kind) {
    case LineKind::key:
      return '>';
    case LineKind::row:
      return '|';
    case LineKind::state:
      return '~';
    default:
      return '=';
  }
}

}  // namespace

std::vector<std::string> expected_lines(const TestFile& file, const Thread& thread) {
  std::vector<std::string> lines;
  for (std::size_t i = thread.first + 1; i < thread.end; ++i) {
    const TestLine& line = file.lines[i];
    // Built from the value, not the text, so that blanks at the end of a row or around an end word
    // make no difference to a run.
    if (compared(line.kind)) lines.push_back(line_of(mark_of(line.kind), line.value));
  }
  return lines;
}

// --- Playing -----------------------------------------------------------------

std::string state_text(const World& game, const World& world) {
  const auto noun = [&](int number) {
    const Item& item = world.items[number];
    return item.noun.empty() ? "item " + std::to_string(number) : cp437_to_utf8(item.noun.view());
  };
  // Gives, for example, "room 4 Kitchen; score 10; carrying lamp; done 3 7; moved key to 12".
  // state_parts takes this apart at "; " and by the first word, so the two have to change
  // together.
  std::string text = "room " + std::to_string(world.current_room);
  if (World::Rooms::names(world.current_room))
    text += " " + cp437_to_utf8(world.rooms[world.current_room].name.view());
  text += "; score " + std::to_string(world.score);
  std::string carrying, done, moved;
  for (int number = 1; number <= ITEM_COUNT; ++number) {
    const Item& item = world.items[number];
    if (item.carried) carrying += (carrying.empty() ? "" : ", ") + noun(number);
    // An item in the player's hands is already listed under carrying; it is named as moved too
    // only if its location is some other place.
    const bool simply_carried = item.carried && (item.location == 0 || item.location == CARRIED);
    // Measured against the game as it starts, so an item brought back to its first place is not
    // listed.
    if (item.location != game.items[number].location && !simply_carried) {
      moved += (moved.empty() ? "" : ", ") + noun(number) + " to " +
               (item.location == 0 ? std::string("nowhere") : std::to_string(item.location));
    }
  }
  for (int number = 1; number <= ACTION_COUNT; ++number)
    if (world.actions[number].done != 0) done += (done.empty() ? "" : " ") + std::to_string(number);
  // Empty parts are left out; state_difference shows a missing part as "none".
  if (!carrying.empty()) text += "; carrying " + carrying;
  if (!done.empty()) text += "; done " + done;
  if (!moved.empty()) text += "; moved " + moved;
  return text;
}

namespace {

// Ends a run whose keys are used up while the game waits for a command.
constexpr int KEYS_USED_UP = -1;

// The keyboard and the row sink of a thread's run, and what they saw.
struct ThreadPlay {
  // The game as it starts, for comparison; `world` is the copy that the run changes.
  const World* game = nullptr;
  World* world = nullptr;
  std::vector<std::vector<Key>> keys;
  std::size_t line = 0;      // the key line being typed
  std::size_t position = 0;  // the next key of it
  // Set at the first key asked of a line, so that rows_before gets one entry for it however many
  // keys it has.
  bool line_begun = false;
  std::vector<std::size_t> rows_before;  // per key line begun: the rows finished before it
  std::vector<std::string> rows;
  // states[0] is the state after the introduction, states[n] the one after n key lines. It stays
  // empty where no turn ended.
  std::vector<std::optional<std::string>> states;  // per key lines begun: the state after
  ThreadRun* run = nullptr;
};

Key next_thread_key(void* context, const Console&) {
  auto& play = *static_cast<ThreadPlay*>(context);
  if (play.line < play.keys.size()) {
    if (!play.line_begun) {
      // The rows so far were shown before this line was typed; those that follow are its answer.
      play.rows_before.push_back(play.rows.size());
      play.line_begun = true;
    }
    const std::vector<Key>& keys = play.keys[play.line];
    if (play.position < keys.size()) return keys[play.position++];
    // The line's keys are used up: Enter ends it, and the next call begins the next line. A line
    // of two keys takes three calls, an empty one a single call.
    ++play.line;
    play.position = 0;
    play.line_begun = false;
    return KEY_ENTER;
  }
  // Only a won game waits for a key once the winning action is done.
  if (play.world->actions[ACTION_COUNT].done != 0) return KEY_ENTER;
  // Leaves the game from inside its wait for a key. play_thread knows this stop by its exit code
  // and reports the game as still playing.
  throw Stop{KEYS_USED_UP, {}, {}};
}

bool keep_row(void* context, std::string_view utf8) {
  static_cast<ThreadPlay*>(context)->rows.emplace_back(utf8);
  return true;
}

void note_state(ThreadPlay& play, const World& world) {
  // The count of key lines begun picks the slot, so a later note for the same line replaces the
  // earlier one.
  play.states[play.rows_before.size()] = state_text(*play.game, world);
  // Flags are set and not cleared, so an action that is undone later still counts.
  for (int number = 1; number <= ACTION_COUNT; ++number)
    if (world.actions[number].done != 0) play.run->done_at_some_point[number] = true;
}

void after_turn(void* context, const Console&, const World& world) {
  note_state(*static_cast<ThreadPlay*>(context), world);
}

std::vector<Key> typed_keys(std::string_view keys) {
  std::vector<Key> typed;
  for (std::size_t i = 0; i < keys.size();) {
    char32_t code_point = 0;
    const std::size_t length = utf8_character(keys.substr(i), code_point);
    // Steps over a byte that is not UTF-8 so that the loop moves on. Keys can also come from the
    // generator, which does not pass them through the parser's checks.
    i += length == 0 ? 1 : length;
    const int byte = cp437_byte(code_point);
    if (byte >= 0) typed.push_back(byte);
  }
  return typed;
}

// The first three words are those the reader accepts after "=". "stopped" is not among them, and
// judge_thread forbids blessing such a run.
const char* end_word(RunEnd end) {
  switch (end) {
    case RunEnd::won:
      return "won";
    case RunEnd::quit:
      return "quit";
    case RunEnd::playing:
      return "playing";
    case RunEnd::stopped:
      break;
  }
  return "stopped";
}

}  // namespace

ThreadRun play_thread(const World& game, const std::vector<std::string>& keys) {
  ThreadRun run;
  auto world = std::make_unique<World>(game);
  auto console = std::make_unique<Console>();
  ThreadPlay play;
  play.game = &game;
  play.world = world.get();
  play.run = &run;
  for (const std::string& line : keys) play.keys.push_back(typed_keys(line));
  // One more than the key lines, for the state after the introduction.
  play.states.resize(keys.size() + 1);
  // The console and the observer hold the address of `play`, so it must stay in place until the
  // run is over.
  console->keyboard = Keyboard{next_thread_key, &play};
  console->rows = RowSink{keep_row, &play};

  const Stop stop = run_loaded_game(*console, *world, TurnObserver{after_turn, &play});
  if (stop.exit_code == KEYS_USED_UP) {
    run.end = RunEnd::playing;  // the prompt it waits at is no row of the transcript
  } else {
    // Has to come before the rows are read: an ended game's last row may still wait in the
    // console.
    flush_stream(*console);
    // An exit code other than 0 outweighs the rest; otherwise the last action decides between won
    // and quit.
    run.end = stop.exit_code != 0                      ? RunEnd::stopped
              : world->actions[ACTION_COUNT].done != 0 ? RunEnd::won
                                                       : RunEnd::quit;
    run.stop_line = std::string(stop.error_line.view());
    // Notes the state at the very end. If the observer has noted this turn already, the same slot
    // is written again.
    note_state(play, *world);
  }
  // Counts lines begun. When the game ends early this is less than the number of key lines, which
  // judge_thread looks for.
  run.keys_read = play.rows_before.size();

  // Starts from the untouched game, so the first state line appears only once a command has
  // changed something.
  std::string state = state_text(game, game);
  const auto rows_between = [&](std::size_t from, std::size_t to) {
    for (std::size_t row = from; row < to; ++row) run.lines.push_back(line_of('|', play.rows[row]));
  };
  // The introduction: the rows before the first key line, or the whole output when no key was
  // asked for.
  rows_between(0, run.keys_read == 0 ? play.rows.size() : play.rows_before[0]);
  for (std::size_t key = 0; key < run.keys_read; ++key) {
    run.lines.push_back(line_of('>', keys[key]));
    std::size_t from = play.rows_before[key];
    const std::size_t to = key + 1 < run.keys_read ? play.rows_before[key + 1] : play.rows.size();
    // The game's own echo of the command would repeat the key line, so it is dropped. Rows carry
    // no blanks at the end, hence the cut: an empty command echoes as ">>". A line typed at
    // another question does not match, and its row stays.
    const std::string echo(trailing_blanks_cut(">> " + keys[key]));
    if (from < to && play.rows[from] == echo) ++from;
    rows_between(from, to);
    // A state line is written only on a change: a command that alters nothing leaves none, and
    // neither does a line at which no turn ended.
    if (const auto& after = play.states[key + 1]; after && *after != state) {
      state = *after;
      run.lines.push_back(line_of('~', state));
    }
  }
  run.lines.push_back(line_of('=', end_word(run.end)));
  return run;
}

// --- Judging and blessing ----------------------------------------------------

namespace {

// Counts the key lines among the first `before` lines and returns the last one's text without its
// mark. A count of 0 means the introduction.
std::string quoted_command(const std::vector<std::string>& lines, std::size_t before,
                           std::size_t& command) {
  command = 0;
  std::string last;
  for (std::size_t i = 0; i < before && i < lines.size(); ++i) {
    if (lines[i].front() == '>') {
      ++command;
      last = lines[i].size() > 2 ? lines[i].substr(2) : "";
    }
  }
  return last;
}

// The state line in force after the command-th key line of `lines`.
std::string state_after(const std::vector<std::string>& lines, std::size_t command,
                        const std::string& start) {
  // State lines mark changes, so the last one seen still holds: after "> n", "~ room 2", "> look"
  // the state after command 2 is "room 2". With none seen it is the starting state.
  std::string state = start;
  std::size_t keys = 0;
  for (const std::string& line : lines) {
    if (line.front() == '>' && ++keys > command) break;
    if (line.front() == '~') state = line.substr(2);
  }
  return state;
}

// The parts of a state line by their first word.
std::vector<std::pair<std::string, std::string>> state_parts(const std::string& state) {
  std::vector<std::pair<std::string, std::string>> parts;
  std::size_t from = 0;
  // After the last part `from` is two past the end, which ends the loop.
  while (from <= state.size()) {
    std::size_t to = state.find("; ", from);
    if (to == std::string::npos) to = state.size();
    const std::string part = state.substr(from, to - from);
    const std::size_t blank = part.find(' ');
    parts.emplace_back(part.substr(0, blank),
                       blank == std::string::npos ? "" : part.substr(blank + 1));
    from = to + 2;
  }
  return parts;
}

std::string state_difference(const std::string& expected, const std::string& got) {
  if (expected == got) return "  the same: " + got + "\n  (only the text differs)\n";
  const auto wanted = state_parts(expected);
  const auto reached = state_parts(got);
  const auto value = [](const auto& parts, const std::string& name) {
    for (const auto& [part, text] : parts)
      if (part == name) return text;
    return std::string("none");
  };
  std::string text;
  // The names state_text writes. If they show no difference though the lines differ, both states
  // are printed whole below.
  for (const char* name : {"room", "score", "carrying", "done", "moved"}) {
    const std::string a = value(wanted, name), b = value(reached, name);
    if (a != b) text += std::string("  ") + name + ": expected " + a + "; got " + b + "\n";
  }
  if (text.empty()) text = "  expected: " + expected + "\n  got:      " + got + "\n";
  return text;
}

// Comments and blank lines are included, so that line numbers in the diff agree with the file.
std::vector<std::string> raw_lines(const TestFile& file, const Thread& thread) {
  std::vector<std::string> lines;
  for (std::size_t i = thread.first; i < thread.end; ++i) lines.push_back(file.lines[i].text);
  return lines;
}

}  // namespace

ThreadVerdict judge_thread(const TestFile& file, const Thread& thread, const ThreadRun& run,
                           const World& game, const std::string& game_name) {
  ThreadVerdict verdict;
  const std::string name = "thread \"" + thread.name + "\": ";
  const std::vector<const TestLine*> keys = key_lines(file, thread);
  verdict.line = file.lines[thread.first].number;
  // The game ended before it had read the typed lines. With five key lines and a win on the third,
  // keys_read is 3 and keys[3] is the fourth, whose line is reported.
  if (run.keys_read < keys.size() && run.end != RunEnd::playing) {
    std::size_t command = 0;
    const std::string last = quoted_command(run.lines, run.lines.size(), command);
    verdict.line = keys[run.keys_read]->number;
    verdict.message = name + "the game ended (" + end_word(run.end) + ") after command " +
                      std::to_string(command) + " '" + last +
                      "'; this key line and those after it are never read";
    verdict.can_bless = false;
    return verdict;
  }
  if (run.end == RunEnd::stopped) {
    verdict.message = name + "the run stopped: " + run.stop_line;
    verdict.can_bless = false;
    return verdict;
  }
  const std::vector<std::string> expected = expected_lines(file, thread);
  // The expected lines include the key lines, so equal counts mean that there is nothing else: no
  // row, state or end.
  if (expected.size() == keys.size()) {
    verdict.message = name + "has no expected transcript yet: tamblewick test --bless --thread \"" +
                      thread.name + "\" writes it";
    return verdict;
  }
  const auto [first_expected, first_got] =
      std::mismatch(expected.begin(), expected.end(), run.lines.begin(), run.lines.end());
  // Both sides must be used up. If one merely begins like the other, the thread differs where the
  // shorter one ends.
  if (first_expected == expected.end() && first_got == run.lines.end()) {
    verdict.passed = true;
    return verdict;
  }
  const std::size_t differs = static_cast<std::size_t>(first_expected - expected.begin());
  std::size_t seen = 0;
  // `differs` counts compared lines; this walk turns it into a line of the file. When the run goes
  // on past the expected lines, the last compared line is reported.
  for (std::size_t i = thread.first + 1; i < thread.end; ++i) {
    if (!compared(file.lines[i].kind)) continue;
    verdict.line = file.lines[i].number;
    if (seen++ == differs) break;
  }
  std::size_t command = 0;
  const std::string last = quoted_command(expected, differs, command);
  verdict.message = name + (command == 0 ? std::string("differs in the introduction")
                                         : "differs after command " + std::to_string(command) +
                                               " '" + last + "'");
  // Set against what blessing would write, so the diff shows the very change a bless makes, with
  // the comments in place.
  verdict.diff = unified_diff(
      raw_lines(file, thread), blessed_lines(file, thread, run),
      DiffSides{file.path, "what " + game_name + " shows now", file.lines[thread.first].number, 3});
  const std::string start = state_text(game, game);
  verdict.state_diff = "state after " +
                       (command == 0 ? std::string("the introduction")
                                     : "command " + std::to_string(command) + " '" + last + "'") +
                       ":\n" +
                       state_difference(state_after(expected, command, start),
                                        state_after(run.lines, command, start));
  return verdict;
}

std::vector<std::string> blessed_lines(const TestFile& file, const Thread& thread,
                                       const ThreadRun& run) {
  // Comments and blank lines stand before a compared line (or at the end);
  // they go before the line of the run that the diff pairs with it, or with
  // the next one it pairs. Those above a transcript stay at the top.
  std::vector<std::string> expected;
  // Ends up one longer than `expected`: the last entry holds the lines after the last compared
  // one.
  std::vector<std::vector<std::string>> notes;  // notes[i]: the lines before compared line i
  std::vector<std::string> pending;
  for (std::size_t i = thread.first + 1; i < thread.end; ++i) {
    const TestLine& line = file.lines[i];
    if (!compared(line.kind)) {
      pending.push_back(line.text);
      continue;
    }
    expected.push_back(line_of(mark_of(line.kind), line.value));
    notes.push_back(std::move(pending));
    // A moved-from vector has no promised content, so it is emptied before it is used again.
    pending.clear();
  }
  notes.push_back(std::move(pending));
  std::vector<std::string> lines{file.lines[thread.first].text};
  // If the thread starts with a key line instead, its notes stay with that key and so come after
  // the introduction rows that the run puts before it.
  if (expected.empty() || expected[0][0] != '>') {  // the thread's own notes, above its transcript
    lines.insert(lines.end(), notes[0].begin(), notes[0].end());
    notes[0].clear();
  }
  // For expected line i, the run line its notes go before. The start value means the end of the
  // run, and the extra last entry keeps it.
  std::vector<std::size_t> paired(expected.size() + 1, run.lines.size());
  std::size_t got = 0;
  for (const EditedLine& edit : diff_lines(expected, run.lines)) {
    if (edit.edit == Edit::kept) paired[edit.index] = got;
    // `got` is the place in the run: kept and added lines move it on, removed ones are not in the
    // run.
    if (edit.edit != Edit::removed) ++got;
  }
  // From the back, so that an unpaired line takes the place of the next paired one. With expected
  // A B C and run A X C, B takes 2 from C, and its notes go before C.
  for (std::size_t i = expected.size(); i-- > 0;) paired[i] = std::min(paired[i], paired[i + 1]);
  std::vector<std::vector<std::string>> placed(run.lines.size() + 1);
  for (std::size_t i = 0; i <= expected.size(); ++i) {
    auto& target = placed[paired[i]];
    target.insert(target.end(), notes[i].begin(), notes[i].end());
  }
  // One round more than there are run lines, for the notes that belong after the last.
  for (std::size_t j = 0; j <= run.lines.size(); ++j) {
    lines.insert(lines.end(), placed[j].begin(), placed[j].end());
    if (j < run.lines.size()) lines.push_back(run.lines[j]);
  }
  return lines;
}

std::string file_text_with(const TestFile& file, const std::vector<BlessedThread>& blessed) {
  // By line: the blessed thread whose lines replace those from there on.
  std::vector<const BlessedThread*> replacing(file.lines.size(), nullptr);
  for (const BlessedThread& thread : blessed)
    replacing[file.threads[thread.thread].first] = &thread;
  std::string text = file.byte_order_mark;
  for (std::size_t i = 0; i < file.lines.size();) {
    if (const BlessedThread* replaced = replacing[i]) {
      for (const std::string& line : replaced->lines) text.append(line).append(file.line_end);
      // The blessed lines stand for the thread's whole range. The range holds at least the thread
      // line, so this moves forward.
      i = file.threads[replaced->thread].end;
      continue;
    }
    text.append(file.lines[i].text).append(file.lines[i].line_end);
    ++i;
  }
  return text;
}

// The comments stand directly under the thread line, where blessed_lines finds them again as the
// thread's own notes.
std::vector<std::string> new_thread_lines(const std::string& name,
                                          const std::vector<std::string>& comments,
                                          const ThreadRun& run) {
  std::vector<std::string> lines{"thread " + name};
  for (const std::string& comment : comments) lines.push_back("# " + comment);
  lines.insert(lines.end(), run.lines.begin(), run.lines.end());
  return lines;
}

}  // namespace tamblewick
