#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "testing/test_threads.hpp"
#include "world/world.hpp"

namespace tamblewick {

// What players typed, brought back to the author: their key files (a
// --record file, the page's Download save) and transcripts, read into the
// commands they typed and what the game answered, and the commands the game
// did not understand, grouped.

// The lines a key file types: its bytes as the runner reads them (CR LF or
// a lone CR or LF is Enter, DEL or BS erases the last character, ESC the
// whole line, other control bytes type nothing), in UTF-8. A last line
// without its Enter is kept: the runner types it too.
std::vector<std::string> key_file_lines(std::string_view bytes);

// A run recorded from the banner begins with the file name typed at its
// question: that line is dropped when it names the game's file (`game_path`,
// compared without folder, ".QAV" and letter case).
void drop_typed_game_name(std::vector<std::string>& lines, std::string_view game_path);

// One command as a player typed it, the room it was typed in and the rows
// the game answered with (the status bar left out).
struct TypedCommand {
  std::string command;
  std::string room;
  std::vector<std::string> rows;
};

// The commands of a run played in-process (play_thread's lines).
std::vector<TypedCommand> commands_of_run(const World& game, const ThreadRun& run);

// The commands of a transcript (--transcript, the page's Save transcript):
// each row that begins with the prompt ">> " is a command, the rows up to
// the next one its answer; the room is the one the last status bar named.
std::vector<TypedCommand> commands_of_transcript(std::string_view text);

// How the game let a command fall: its not-understood message, its
// nothing-special answer to examine, or its answer when nothing can be taken.
enum class MissKind { not_understood, nothing_special, nothing_to_take };

// The commands that fell the same way, with how often, where, and the
// action they came nearest to (most words shared with one of its phrases:
// a noun or a verb; empty when none shares any).
struct Miss {
  std::string command;
  MissKind kind = MissKind::not_understood;
  int count = 0;
  std::vector<std::string> rooms;  // in the order first typed there
  std::string nearest;             // the phrase, as the game writes it
};

// The misses among the commands, most often typed first (then in the order
// first typed).
std::vector<Miss> misses_of(const World& game, const std::vector<TypedCommand>& commands);

// The phrase of the game's action that shares the most words with the
// command, ignoring little words (the, a, to, in, ...); empty when none.
std::string nearest_action(const World& game, std::string_view command);

// A player's run as a new thread of a test file: a thread name made from
// `base` (a key file's name) that is fit for a thread line (no control
// characters, at most THREAD_NAME_LIMIT bytes) and that no thread of the
// file has yet ("save", "save 2", ...).
std::string new_thread_name(const TestFile& file, std::string_view base);

// The test file's text (`text`, as read) with the thread's lines added at
// its end, in the file's own line ends.
std::string text_with_thread_added(const TestFile& file, std::string_view text,
                                   const std::vector<std::string>& thread_lines);

// The misses as the misses command prints them: one line a group,
// `   3  feed hen  (The Orchard) not understood; nearest: scatter corn`.
std::string misses_text(const std::vector<Miss>& misses);

}  // namespace tamblewick
