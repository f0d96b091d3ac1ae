// Recording the keys a game reads, and replaying a save before the player's own keys.
#include "app/key_record.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "driver/driver.hpp"
#include "gamefile/files.hpp"
#include "gamefile/report.hpp"

namespace tamblewick {

namespace {

// Bytes of `keys.memory` that a ByteKeys reader has consumed so far.
std::size_t bytes_read(const ByteKeys& keys, std::string_view all) {
  return all.size() - keys.memory.size() - (keys.filled - keys.position);
}

// The unseen run of fit_replay: the replay's keys and what the run made of them.
struct TrialRun {
  std::string_view all;
  ByteKeys keys;
  bool ran_out = false;
  Key last_key = KEY_END_OF_INPUT;
  ReplayFit at_last_turn;  // the replay up to the end of the last turn played
  bool turn_ended = false;
};

Key next_trial_key(void* context, const Console& console) {
  TrialRun& run = *static_cast<TrialRun*>(context);
  const Key key = byte_keyboard(run.keys).next_key(&run.keys, console);
  if (key == KEY_END_OF_INPUT) {
    run.ran_out = true;
  } else {
    run.last_key = key;
  }
  return key;
}

void after_trial_turn(void* context, const Console&, const World& world) {
  TrialRun& run = *static_cast<TrialRun*>(context);
  std::size_t bytes = bytes_read(run.keys, run.all);
  // A CR LF line end belongs to the turn that it ended.
  if (bytes > 0 && bytes < run.all.size() && run.all[bytes - 1] == '\r' && run.all[bytes] == '\n')
    ++bytes;
  run.at_last_turn.bytes = bytes;
  run.at_last_turn.moves = world.moves;
  run.turn_ended = true;
}

bool write_bytes(KeyRecord& record, std::string_view bytes) {
  if (record.held) {
    record.held_bytes += bytes;
    return true;
  }
  return std::fwrite(bytes.data(), 1, bytes.size(), record.file) == bytes.size() &&
         std::fflush(record.file) == 0;
}

[[noreturn]] void stop_for_record(const KeyRecord& record, int system_error) {
  RunTimeError error{ERROR_OUTPUT, SITE_OUTPUT};
  error.file = record.record_path;
  error.system_error = system_error != 0 ? system_error : EIO;
  error.reason = cannot("write the record", error.system_error);
  throw Stop{ERROR_OUTPUT, error.line(), error};
}

Key next_recorded_key(void* context, const Console& console) {
  KeyRecord& record = *static_cast<KeyRecord*>(context);
  Key key = KEY_END_OF_INPUT;
  if (record.replaying) {
    key = byte_keyboard(record.replay).next_key(&record.replay, console);
    if (key == KEY_END_OF_INPUT) record.replaying = false;
  }
  if (!record.replaying) {
    key = record.player.next_key == nullptr
              ? KEY_END_OF_INPUT
              : record.player.next_key(record.player.context, console);
    errno = 0;
    if (record.file != nullptr && key != KEY_END_OF_INPUT &&
        !write_bytes(record, key_file_bytes(record.writer, console, key))) {
      // Like any output that breaks; the key is not played unrecorded.
      stop_for_record(record, errno);
    }
  }
  return key;
}

// Far more keys than a player types; a bound for a file that never ends.
constexpr std::size_t REPLAY_LIMIT = std::size_t{16} << 20;

bool refuse(const std::string& path, const char* doing) {
  report_error(path, cannot(doing, errno));
  return false;
}

std::string describe(const ReplayFit& fit, bool cut) {
  if (fit.ends_game) {
    return "its move " + std::to_string(fit.moves + 1) +
           " ends the game, so the moves before it were replayed and play went on from there" +
           (cut ? "; the rest was cut from the file" : "");
  }
  if (fit.mid_line)
    return "it ends in the middle of a line; what it holds of the line was typed for you";
  return {};
}

// The record cut to the keys replayed, when it is the replay file itself.
int cut_record(KeyRecord& record) {
  if (record.cut_to < 0) return 0;
  const int failed = ::ftruncate(::fileno(record.file), static_cast<off_t>(record.cut_to));
  record.cut_to = -1;
  return failed != 0 ? errno : 0;
}

}  // namespace

ReplayFit fit_replay(std::string_view keys, std::string_view game_path) {
  auto run = std::make_unique<TrialRun>();
  run->all = keys;
  run->keys.memory = keys;
  auto console = std::make_unique<Console>();
  auto world = std::make_unique<World>();
  console->keyboard = Keyboard{next_trial_key, run.get()};
  const Stop stop =
      run_game(*console, *world, game_path, TurnObserver{after_trial_turn, run.get()});

  ReplayFit fit;
  fit.bytes = keys.size();
  fit.moves = world->moves;
  if (stop.error.number == 0 && stop.exit_code > 128) {
    fit.stopped = stop.exit_code;  // a signal: the run ends as it would have in play
    return fit;
  }
  const bool ran_out_at_a_prompt = run->ran_out && stop.exit_code == ERROR_READ_PAST_END;
  if (!ran_out_at_a_prompt && run->turn_ended) {
    // Quitting or winning: the player goes on from before the command that did it.
    fit = run->at_last_turn;
    fit.ends_game = true;
  } else if (ran_out_at_a_prompt) {
    fit.mid_line = run->last_key != KEY_ENTER && run->last_key != KEY_END_OF_INPUT;
  }
  return fit;
}

namespace {

bool open_record(KeyRecord& record) {
  if (record.record_path.empty()) return true;
  // The replay may be the record itself: the run then goes on where it left off.
  for (const RunInput* input : run_inputs_at(record.record_path)) {
    if (input->path == record.replay_path) continue;
    report_error(record.record_path, "the record cannot be " + input->what);
    return false;
  }
  record.file = std::fopen(record.record_path.c_str(), "abe");
  if (record.file == nullptr) return refuse(record.record_path, "write the record");
  add_run_output(::fileno(record.file));
  return true;
}

// The record starts where the replay leaves the game: with the keys
// replayed, or, when it is the replay file itself, cut to them.
bool start_record_from_replay(KeyRecord& record, const ReplayFit& fit, std::size_t all_keys) {
  bool cut = false;
  if (record.file != nullptr) {
    if (same_file(record.replay_path, ::fileno(record.file))) {
      cut = fit.bytes < all_keys;
      if (cut) record.cut_to = static_cast<long>(fit.bytes);
      if (!record.held && (errno = cut_record(record)) != 0)
        return refuse(record.record_path, "write the record");
    } else if (!write_bytes(record, record.replay_keys)) {
      return refuse(record.record_path, "write the record");
    }
  }
  record.note = describe(fit, cut);
  return true;
}

}  // namespace

bool start_key_record(KeyRecord& record, std::string_view game_path) {
  WholeFile keys;
  if (!record.replay_path.empty()) {
    keys = read_whole_file(record.replay_path, REPLAY_LIMIT);
    errno = keys.error;
    if (errno != 0) return refuse(record.replay_path, "read the keys to replay");
  }
  if (!open_record(record)) return false;
  if (record.replay_path.empty()) return true;
  const ReplayFit fit = fit_replay(keys.bytes, game_path);
  record.stopped = fit.stopped;
  if (fit.stopped != 0) return true;
  record.replay_keys = keys.bytes.substr(0, fit.bytes);
  record.replay.memory = record.replay_keys;
  record.replaying = true;
  return start_record_from_replay(record, fit, keys.bytes.size());
}

Keyboard recording_keyboard(KeyRecord& record, Keyboard player) {
  if (record.file == nullptr && !record.replaying) return player;
  record.player = player;
  return Keyboard{next_recorded_key, &record};
}

int release_key_record(KeyRecord& record) {
  if (!record.held) return 0;
  record.held = false;
  if (record.file == nullptr) return 0;
  if (run_output_refused(::fileno(record.file))) {
    // The player typed the record's name as the game's: it is left as it was.
    std::fclose(record.file);
    record.file = nullptr;
    return 0;
  }
  if (const int error = cut_record(record); error != 0) return error;
  errno = 0;
  const bool written = write_bytes(record, record.held_bytes);
  record.held_bytes.clear();
  return written ? 0 : (errno != 0 ? errno : EIO);
}

void release_key_record_or_stop(KeyRecord& record) {
  if (const int error = release_key_record(record); error != 0) stop_for_record(record, error);
}

void finish_key_record(KeyRecord& record) {
  if (const int error = release_key_record(record); error != 0)
    report_error(record.record_path, cannot("write the record", error));
  if (record.file != nullptr) std::fclose(record.file);
  record.file = nullptr;
  if (!record.note.empty()) report_note(record.replay_path, record.note);
}

}  // namespace tamblewick
