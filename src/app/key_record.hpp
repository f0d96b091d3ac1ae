#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "console/key_file.hpp"
#include "headless/headless.hpp"

namespace tamblewick {

// A player's save: every key the game reads, written to a key file as it is
// read (--record), and the keys of such a file fed to the game before the
// player's own (--replay). The game has no chance in it, so replaying the
// keys brings the player back exactly where they were.
//
// The record is a key file (console/key_file.hpp), as walkthroughs are.
struct KeyRecord {
  std::string replay_path;
  std::string record_path;
  std::string replay_keys;  // the part of the replay file that is played
  ByteKeys replay;
  bool replaying = false;
  std::FILE* file = nullptr;  // the record, opened for appending
  Keyboard player;
  KeyFileWriter writer;
  std::string note;     // what the player is told when the run ends
  int write_error = 0;  // the record could not be written: the run stopped
  int stopped = 0;      // a signal's exit code, when one ended the unseen replay
  // Until the game is known (its name is typed at the prompt), the record
  // is not written: the keys wait here, and the cut of a resumed record.
  bool held = false;
  std::string held_bytes;
  long cut_to = -1;
};

// What part of a key file fits the game, found by playing it once unseen.
struct ReplayFit {
  std::size_t bytes = 0;   // the bytes to replay
  bool ends_game = false;  // the rest would end the game (quit, win): left out
  bool mid_line = false;   // the file stops in the middle of a line
  int moves = 0;           // moves played by the bytes replayed
  int stopped = 0;         // a signal ended the unseen run: its exit code
};
ReplayFit fit_replay(std::string_view keys, std::string_view game_path);

// Opens the files that the options name: the replay is read whole and fitted
// to the game, the record opened for appending (and, when it is the replay
// file itself, cut to the part replayed). Returns false, having said why on
// standard error, when either cannot be used.
bool start_key_record(KeyRecord& record, std::string_view game_path);

// The keyboard that the game reads: the replay's keys first, then the
// player's, each written to the record. The player's keyboard is returned
// as it is when there is nothing to record or replay.
Keyboard recording_keyboard(KeyRecord& record, Keyboard player);

// Writes what the record held once the game is known: nothing when the game
// was refused for being the record itself. 0 or the system's error.
int release_key_record(KeyRecord& record);
// The same, a failure stopping the run as a broken output does.
void release_key_record_or_stop(KeyRecord& record);

// Closes the record and tells the player what the replay left out, if anything.
void finish_key_record(KeyRecord& record);

}  // namespace tamblewick
