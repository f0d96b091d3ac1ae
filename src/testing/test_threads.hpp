#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "world/world.hpp"

namespace tamblewick {

// Test files: named threads of keys, each with the transcript and states
// the game showed when they were played (the format of tamblewick-test(5)).
// A thread is played in-process through the one turn loop, serialised in
// the file's own line form, and compared line by line with what the file
// expects, so the difference between the two is what --bless would write.

// The length of the UTF-8 character at the start of `text`, and its code
// point; 0 when the bytes are no UTF-8 (overlong forms and surrogates too).
std::size_t utf8_character(std::string_view text, char32_t& code_point);

inline constexpr std::size_t TEST_FILE_LIMIT = 8 << 20;
inline constexpr std::size_t TEST_LINE_LIMIT = 4096;
inline constexpr std::size_t THREAD_NAME_LIMIT = 60;

enum class LineKind { blank, comment, game, thread, key, row, state, end };

struct TestLine {
  LineKind kind = LineKind::blank;
  int number = 0;        // counted from 1
  std::string text;      // as written, without its line end
  std::string line_end;  // "\n", "\r\n", or empty for a last line without one
  std::string value;     // after the mark: the keys, row, state, end, path or name
};

struct Thread {
  std::string name;
  std::size_t first = 0;  // its `thread` line, an index into TestFile::lines
  std::size_t end = 0;    // one past its last line
};

struct TestFile {
  std::string path;
  std::string byte_order_mark;  // kept as it was
  std::vector<TestLine> lines;
  std::string line_end = "\n";      // that of the first line: --bless writes it
  std::optional<std::size_t> game;  // the index of its `game` line
  std::vector<Thread> threads;
};

struct TestFileError {
  int line = 0;  // 0: the file as a whole
  std::string message;
};

// Reads a test file's text; the first thing that is not as the format says
// is the error, at its line.
struct ParsedTestFile {
  TestFile file;
  std::optional<TestFileError> error;
};
ParsedTestFile parse_test_file(std::string path, std::string_view text);

// The thread's key lines (as written, UTF-8) and the lines they stand on.
std::vector<const TestLine*> key_lines(const TestFile& file, const Thread& thread);

// What playing a thread gave, in the file's line form: "> KEYS", "| ROW",
// "~ STATE" after a key line that changed the state, and "= END".
enum class RunEnd { won, quit, playing, stopped };
struct ThreadRun {
  std::vector<std::string> lines;
  std::size_t keys_read = 0;  // key lines the game began to read
  RunEnd end = RunEnd::playing;
  std::string stop_line;  // the run-time error line when it stopped with one
  // The actions whose done flag was set at some point of the run.
  std::vector<bool> done_at_some_point = std::vector<bool>(ACTION_COUNT + 1, false);
};
ThreadRun play_thread(const World& game, const std::vector<std::string>& keys);

// The state line of a World that plays `game` ("room 3 Beach; score 2; ...").
std::string state_text(const World& game, const World& world);

// The thread's compared lines as the file writes them.
std::vector<std::string> expected_lines(const TestFile& file, const Thread& thread);

// The verdict on a thread, said as a compiler says an error.
struct ThreadVerdict {
  bool passed = false;
  int line = 0;            // where the fault is
  std::string message;     // `thread "win": differs after command 12 'light lamp'`
  std::string diff;        // unified, of the file's lines against what --bless would write
  std::string state_diff;  // the states after the command that differs, part by part
  bool can_bless = true;   // false when the keys go on after the game ended
};
ThreadVerdict judge_thread(const TestFile& file, const Thread& thread, const ThreadRun& run,
                           const World& game, const std::string& game_name);

// The thread's lines as --bless writes them: its `thread` line, its keys and
// comments as they were, and the transcript and states of the run.
std::vector<std::string> blessed_lines(const TestFile& file, const Thread& thread,
                                       const ThreadRun& run);

// The file's text with some threads' lines replaced (by thread index).
struct BlessedThread {
  std::size_t thread = 0;
  std::vector<std::string> lines;
};
std::string file_text_with(const TestFile& file, const std::vector<BlessedThread>& blessed);

// A thread's lines for a new test file: `thread NAME`, comments, then the run.
std::vector<std::string> new_thread_lines(const std::string& name,
                                          const std::vector<std::string>& comments,
                                          const ThreadRun& run);

}  // namespace tamblewick
