// A whole headless session: the input is split into a game file and the
// keys typed, and played through the driver's own run_game on the screen
// model. The invariants of the play state and the screen are checked after
// the introduction and after every command, through the turn observer.
//
// The mutator knows the shape of a session: it bends the numbers of the
// game towards the values at the edges of what they name, and types
// commands made of the game's own phrases, nouns and directions and the
// runner's built-in words, so that a valid game goes deep into play.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "driver/driver.hpp"
#include "fuzz_support.hpp"
#include "gamefile/line_readers.hpp"
#include "headless/headless.hpp"

using namespace tamblewick;

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

namespace {

bool accept_row(void* /*context*/, std::string_view /*utf8*/) {
  return true;
}

// A run ends with a quit or a won game (0), with the keys running out
// (100), or with a malformed integer line in the game file (106).
void check_stop(const Stop& stop) {
  const bool expected = stop.exit_code == 0 || stop.exit_code == ERROR_READ_PAST_END ||
                        stop.exit_code == ERROR_BAD_NUMBER;
  if (expected) return;
  const std::string_view line = stop.error_line.view();
  std::fprintf(stderr, "the session stopped with code %d: %.*s\n", stop.exit_code,
               static_cast<int>(line.size()), line.data());
  std::abort();
}

void check_after_turn(void* /*context*/, const Console& console, const World& world) {
  fuzz::check_invariants(console, world,
                         world.moves == 0 ? "after the introduction" : "after a command");
}

struct Session {
  Console console;
  World world;
  ByteKeys keys;
};

// --- The mutator -----------------------------------------------------------------

// The game file's lines (ended by CR LF) and the key script.
struct SessionParts {
  std::vector<std::string> lines;
  std::string keys;
};

SessionParts split(std::string_view input) {
  const fuzz::SessionInput session = fuzz::split_session(input);
  SessionParts parts;
  parts.keys = std::string(session.keys);
  std::string_view game = session.game_file;
  while (!game.empty()) {
    const std::size_t end = game.find("\r\n");
    parts.lines.emplace_back(game.substr(0, end));
    if (end == std::string_view::npos) break;
    game.remove_prefix(end + 2);
  }
  return parts;
}

std::string join(const SessionParts& parts) {
  std::string game;
  for (const std::string& line : parts.lines) game += line + "\r\n";
  return fuzz::join_session(game, parts.keys);
}

// Where the file holds what, counted from 0, in a file of one field a line.
constexpr int ITEMS_START = 26 * ROOM_COUNT;
constexpr int ACTIONS_START = ITEMS_START + 7 * ITEM_COUNT;

// Values at the edges of what numbers name: none, the first and last room,
// item and action, one beyond, "carried" and "any room", and the limits of
// 16 bits.
constexpr const char* EDGE_NUMBERS[] = {"0",  "1",  "2",  "8",   "9",     "19",     "20",
                                        "21", "22", "39", "40",  "41",    "-1",     "-21",
                                        "99", "7 ", "$F", "$15", "32767", "-32768", "65535"};

constexpr const char* BUILTIN_COMMANDS[] = {"l",    "look",     "i",       "inventory",
                                            "help", "q",        "quit",    "y",
                                            "n",    "drop all", "get all", "take all"};
constexpr const char* VERBS[] = {"get ", "take ", "drop ", "x ", "examine "};

template <typename T, std::size_t N>
const T& pick(const T (&choices)[N], std::minstd_rand& random) {
  return choices[random() % N];
}

// The words of the game: its action phrases and its item nouns.
std::vector<std::string> game_words(const SessionParts& parts, bool nouns) {
  std::vector<std::string> words;
  const auto add = [&](std::size_t line) {
    if (line < parts.lines.size() && !parts.lines[line].empty()) words.push_back(parts.lines[line]);
  };
  if (nouns) {
    for (int i = 0; i < ITEM_COUNT; ++i) add(ITEMS_START + 7 * i + 1);
  } else {
    for (int a = 0; a < ACTION_COUNT; ++a) {
      for (int field = 0; field < 3; ++field) add(ACTIONS_START + 42 * a + field);
    }
  }
  return words;
}

std::string command_of(const SessionParts& parts, std::minstd_rand& random) {
  switch (random() % 4) {
    case 0: {
      const std::vector<std::string> phrases = game_words(parts, false);
      if (!phrases.empty()) return phrases[random() % phrases.size()];
      break;
    }
    case 1: {
      const std::vector<std::string> nouns = game_words(parts, true);
      const std::string noun = nouns.empty() ? "all" : nouns[random() % nouns.size()];
      return pick(VERBS, random) + noun;
    }
    case 2: {
      const Direction& direction = DIRECTIONS[random() % DIRECTIONS.size()];
      return random() % 2 == 0 ? std::string(direction.word) : std::string(1, direction.letter);
    }
    default:
      break;
  }
  return pick(BUILTIN_COMMANDS, random);
}

// The number lines of the game file.
std::vector<std::size_t> number_lines(const SessionParts& parts) {
  std::vector<std::size_t> lines;
  for (std::size_t i = 0; i < parts.lines.size(); ++i) {
    if (!parts.lines[i].empty() && parse_number(parts.lines[i])) lines.push_back(i);
  }
  return lines;
}

bool mutate_number(SessionParts& parts, std::minstd_rand& random) {
  const std::vector<std::size_t> lines = number_lines(parts);
  if (lines.empty()) return false;
  parts.lines[lines[random() % lines.size()]] = pick(EDGE_NUMBERS, random);
  return true;
}

void type_command(SessionParts& parts, std::minstd_rand& random) {
  std::string& keys = parts.keys;
  std::size_t at = keys.size();
  if (!keys.empty() && random() % 2 == 0) {
    at = keys.find('\r', random() % keys.size());
    at = at == std::string::npos ? keys.size() : at + 1;
  }
  keys.insert(at, command_of(parts, random) + "\r");
}

bool drop_command(SessionParts& parts, std::minstd_rand& random) {
  std::string& keys = parts.keys;
  if (keys.empty()) return false;
  const std::size_t start = keys.rfind('\r', random() % keys.size());
  const std::size_t from = start == std::string::npos ? 0 : start + 1;
  const std::size_t end = keys.find('\r', from);
  keys.erase(from, end == std::string::npos ? std::string::npos : end - from + 1);
  return true;
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t max_size, unsigned int seed) {
  std::minstd_rand random(seed);
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const unsigned choice = random() % 8;
  if (choice >= 5 || input.find(fuzz::KEYS_MARKER) == std::string_view::npos)
    return LLVMFuzzerMutate(data, size, max_size);
  SessionParts parts = split(input);
  bool changed = true;
  if (choice <= 1) changed = mutate_number(parts, random);
  if (choice == 2 || choice == 3) type_command(parts, random);
  if (choice == 4) changed = drop_command(parts, random);
  const std::string mutated = join(parts);
  if (!changed || mutated.size() > max_size) return LLVMFuzzerMutate(data, size, max_size);
  std::memcpy(data, mutated.data(), mutated.size());
  return mutated.size();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::SessionInput input =
      fuzz::split_session(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string& name = fuzz::write_scratch_game(input.game_file);

  auto session = std::make_unique<Session>();
  Console& console = session->console;
  World& world = session->world;
  session->keys.memory = input.keys;
  console.keyboard = byte_keyboard(session->keys);
  console.rows = RowSink{accept_row, nullptr};
  const Stop stop = run_game(console, world, name, TurnObserver{check_after_turn, nullptr});
  check_stop(stop);
  fuzz::check_invariants(console, world, "when the run stopped");
  return 0;
}
