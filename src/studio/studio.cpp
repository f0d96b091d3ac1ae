// The studio's engine: compile, check, map, decompile, solve and play for
// the authors' page, each answer a JSON text.
#include "studio/studio.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "analysis/chart.hpp"
#include "analysis/deep_check.hpp"
#include "analysis/proof.hpp"
#include "analysis/solve.hpp"
#include "analysis/trap_cost.hpp"
#include "checks/checker.hpp"
#include "checks/game_input.hpp"
#include "checks/map.hpp"
#include "console/console.hpp"
#include "console/cp437.hpp"
#include "console/word_wrap.hpp"
#include "driver/driver.hpp"
#include "gamefile/files.hpp"
#include "gamefile/loader.hpp"
#include "gamefile/writer.hpp"
#include "search/exploration.hpp"
#include "search/state_space.hpp"
#include "source/source_compile.hpp"
#include "source/source_decompile.hpp"
#include "source/starter_game.hpp"
#include "testing/test_generation.hpp"
#include "testing/test_threads.hpp"

namespace tamblewick {

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Where char is signed, the bytes of UTF-8 characters would be negative and pass the test for
    // control characters below.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      // An escape is six characters and the closing zero, so eight bytes hold it.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

namespace {

// A JSON object written field by field.
struct JsonObject {
  // Holds the opening brace alone until the first field, which is how field() knows whether a
  // comma is due.
  std::string out = "{";

  // `json` goes in as it is, so it must be finished JSON; plain words go through text(). A name
  // given twice is written twice.
  JsonObject& field(std::string_view name, const std::string& json) {
    if (out.size() > 1) out += ',';
    out += json_string(name) + ":" + json;
    return *this;
  }
  JsonObject& text(std::string_view name, std::string_view value) {
    return field(name, json_string(value));
  }
  JsonObject& number(std::string_view name, double value) {
    char digits[32];
    // Fifteen digits print whole numbers below 1e15 without an exponent, so counts of states read
    // as plain integers. The value must be finite, since JSON has no word for infinity or NaN.
    std::snprintf(digits, sizeof digits, "%.15g", value);
    return field(name, digits);
  }
  JsonObject& flag(std::string_view name, bool value) {
    return field(name, value ? "true" : "false");
  }
  std::string done() const { return out + "}"; }
};

// The elements must be JSON already, as json_texts makes them from plain texts.
std::string json_array(const std::vector<std::string>& elements) {
  std::string out = "[";
  for (const std::string& element : elements) out += (out.size() > 1 ? "," : "") + element;
  return out + "]";
}

std::string json_texts(const std::vector<std::string>& texts) {
  std::vector<std::string> elements;
  for (const std::string& text : texts) elements.push_back(json_string(text));
  return json_array(elements);
}

std::string severity_word(Severity severity) {
  return severity == Severity::error ? "error" : "warning";
}

std::string message_json(Severity severity, SourcePlace place, const std::string& what) {
  return JsonObject{}
      .number("line", static_cast<double>(place.line))
      .number("column", static_cast<double>(place.column))
      .text("severity", severity_word(severity))
      .text("what", what)
      .done();
}

// The first line of the source that gave a field from `first` to `last`.
long first_line(const CompiledSource& compiled, int first, int last) {
  long line = 0;
  for (int field = first; field <= last; ++field) {
    const long at = compiled.origin[field].line;
    if (at > 0 && (line == 0 || at < line)) line = at;
  }
  return line;
}

// Where each record stands in the source, for the page to select it: the
// map's rooms and exits, and the items and actions the solver names.
std::string places_json(const CompiledSource& compiled) {
  // Records are numbered from 1, so a null fills place 0 and the page can use a record's number as
  // the index.
  std::vector<std::string> rooms{"null"}, items{"null"}, actions{"null"};
  for (int r = 1; r <= ROOM_COUNT; ++r) {
    JsonObject exits;
    for (int d = 1; d <= DIRECTION_COUNT; ++d) {
      // Only the exits the source gives are named, each at its own line; a direction left out has
      // no key in the object.
      const long line = compiled.origin[room_field(r, room_line::exit(d))].line;
      if (line > 0) exits.number(DIRECTIONS[d - 1].word, static_cast<double>(line));
    }
    rooms.push_back(JsonObject{}
                        .number("line", static_cast<double>(first_line(compiled, room_field(r, 1),
                                                                       room_field(r, ROOM_LINES))))
                        .field("exits", exits.done())
                        .done());
  }
  for (int i = 1; i <= ITEM_COUNT; ++i)
    items.push_back(
        std::to_string(first_line(compiled, item_field(i, 1), item_field(i, ITEM_LINES))));
  for (int a = 1; a <= ACTION_COUNT; ++a)
    actions.push_back(
        std::to_string(first_line(compiled, action_field(a, 1), action_field(a, ACTION_LINES))));
  return JsonObject{}
      .field("rooms", json_array(rooms))
      .field("items", json_array(items))
      .field("actions", json_array(actions))
      .done();
}

std::string finding_json(const PlacedFinding& finding) {
  return message_json(finding.severity, {finding.place.line, finding.place.column}, finding.what);
}

bool write_game(const CompiledSource& compiled, const std::string& game_path) {
  // replace_file answers 0 for success, hence the comparison.
  return replace_file(game_path, game_file_text(compiled.lines)) == 0;
}

}  // namespace

std::string studio_compile(std::string_view source, const std::string& game_path,
                           std::string_view file_name) {
  // The source as `tamblewick compile` reads it, its game file checked
  // where the studio keeps it (no anonymous file in the browser).
  GameInput input;
  input.path = "source";
  input.from_source = true;
  // A source that fails to compile leaves the file at game_path as it was: nothing is written or
  // checked, and the messages come from placed_findings alone.
  input.compiled = compile_source(source);
  JsonObject answer;
  bool written = false;
  int errors = 0;
  int warnings = 0;
  // Each message added raises either errors or warnings by one, so the two counts add up to the
  // length of the list.
  std::vector<std::string> messages;
  if (!input.compiled.failed()) {
    written = write_game(input.compiled, game_path);
    if (written) {
      // The check reads the file just written, not the compiled lines, so it must follow the
      // write. The ids go along from the compile.
      input.checked = check_file(game_path, &input.compiled.ids);
    } else {
      errors += 1;
      messages.push_back(message_json(Severity::error, {}, "the game file cannot be written"));
    }
  }
  // Runs whether or not the compile succeeded, and after the check, so that `input` holds the
  // results of both.
  for (const PlacedFinding& finding : placed_findings(input)) {
    (finding.severity == Severity::error ? errors : warnings) += 1;
    messages.push_back(finding_json(finding));
  }
  if (written) {
    // A file that was written may still fail to load; then there is an error in place of the map,
    // while the places are given either way.
    if (input.checked.failure) {
      errors += 1;
      messages.push_back(message_json(Severity::error, {},
                                      load_failure_line("the game file", *input.checked.failure)));
    } else {
      answer.text("map", map_dot(*input.checked.world, file_name));
    }
    answer.field("places", places_json(input.compiled));
  }
  // "game" says that a game file was written, not that it is free of errors: the page must look at
  // the counts for that.
  return answer.flag("game", written)
      .number("errors", errors)
      .number("warnings", warnings)
      .field("messages", json_array(messages))
      .done();
}

std::string studio_decompile(const std::string& game_path, std::string_view file_name) {
  // On the heap, since a World is large for the stack.
  auto world = std::make_unique<World>();
  try {
    // The load reports failure by throwing, so the answer holds either "error" or "source", never
    // both.
    load_game(game_path, *world);
  } catch (const RunTimeError& error) {
    return JsonObject{}.text("error", load_failure_line(shown_name(file_name), error)).done();
  }
  return JsonObject{}.text("source", decompile_game(*world, file_name)).done();
}

namespace {

std::vector<std::string> shown_commands(const std::vector<std::string>& commands) {
  std::vector<std::string> texts;
  for (const std::string& command : commands) texts.push_back(shown(command));
  return texts;
}

std::string_view end_word(SearchEnd end) {
  switch (end) {
    case SearchEnd::won:
      return "won";
    case SearchEnd::unwinnable:
      return "unwinnable";
    case SearchEnd::state_limit:
      return "state_limit";
    case SearchEnd::interrupted:
      return "interrupted";
  }
  // Reached only by a value outside the named ones. A new SearchEnd needs its own case, or it
  // would be told as unwinnable.
  return "unwinnable";
}

// The options of the search now running, set by studio_limits and read by report_progress. There
// is one for the whole module, so searches must not overlap, and the options must outlive the
// search that uses them.
const StudioSolve* solve_options = nullptr;

void report_progress(void*, const SearchProgress& progress) {
  // Needs solve_options set, so a search has to get its limits from studio_limits. A caller
  // without a progress function simply gets no reports.
  if (solve_options->progress)
    solve_options->progress(progress.depth, static_cast<double>(progress.states), progress.seconds);
}

// The source compiled, written to `game_path` and loaded from there, as
// play loads it; or what stopped it, in words.
std::string load_source_game(std::string_view source, const std::string& game_path,
                             CompiledSource& compiled, World& game) {
  // `compiled` is filled even when the load fails. An empty result means success, with `game`
  // ready to use; the file at game_path is replaced on the way.
  compiled = compile_source(source);
  if (compiled.failed() || !write_game(compiled, game_path)) return "the source does not compile";
  try {
    load_game(game_path, game);
  } catch (const RunTimeError& error) {
    return load_failure_line("the game file", error);
  }
  return {};
}

// The command line's search, on one thread (no SharedArrayBuffer is
// needed), with its own state limit: the module's memory, at most 2 GiB,
// grows with the states stored.
SearchLimits studio_limits(const World& game, const StudioSolve& options) {
  SolveOptions search;
  // Set before default_max_states is asked, which gets these options to work from.
  search.limits.threads = 1;
  search.limits.max_states = default_max_states(game, search);
  search.limits.progress = report_progress;
  // Keeps the address, not a copy; studio_prove's own parameter lives until the search is over.
  solve_options = &options;
  return search.limits;
}

std::string error_json(const std::string& what) {
  return JsonObject{}.text("error", what).done();
}

// The answer of a search on a source's game: `answer(game, compiled,
// search)`, or what stopped the load or the search, in words.
template <typename Answer>
std::string search_source_game(std::string_view source, const std::string& game_path,
                               Answer answer) {
  // The compiled source and the game live only in this call, so `answer` must return a finished
  // text and keep no reference to either.
  CompiledSource compiled;
  auto game = std::make_unique<World>();
  if (const std::string failed = load_source_game(source, game_path, compiled, *game);
      !failed.empty())
    return error_json(failed);
  // Turns an exception of the search into an error answer, std::bad_alloc among them when the
  // states outgrow the memory, so that the script still gets JSON.
  try {
    return answer(*game, compiled);
  } catch (const std::exception& error) {
    return error_json(std::string("the search failed: ") + error.what());
  }
}

// A source's game as `check --deep` holds it, to place findings about the
// game at the lines of the source.
GameInput source_input(const World& game, const CompiledSource& compiled) {
  // Copies both the compiled source and the World, so callers make one input and place all their
  // findings with it rather than one for each finding.
  GameInput input;
  input.path = "source";
  input.from_source = true;
  input.compiled = compiled;
  *input.checked.world = game;
  return input;
}

// Each trap of the one model: its command, what it cost, its way in, the
// states it loses and the source line of the field its command's effect is
// written in; beside them, the same traps as findings at their places.
struct TrapAnswers {
  // The two lists run in step: findings[n] tells of the same trap as traps[n].
  std::vector<std::string> traps;
  std::vector<std::string> findings;
};

TrapAnswers trap_answers(const World& game, const CompiledSource& compiled,
                         const SolveResult& result) {
  TrapAnswers answers;
  // Comes before result.space is followed: a search that did not look for dead ends gives two
  // empty lists.
  if (!result.dead_ends_found) return answers;
  const StateSpace& space = *result.space;
  const GameInput input = source_input(game, compiled);
  for (const Trap& trap : result.traps) {
    const PlacedFinding finding = placed_finding(input, trap_finding(*space.game, space, trap));
    // The cost is worded against the state just after the trap's command, decoded from the space.
    // When no words come back, the general sentence below stands in.
    const std::string cost =
        cost_words(*space.game, decode(*space.game, space.state(trap.after)), trap.cost);
    answers.traps.push_back(
        JsonObject{}
            .text("command", shown(command_text(*space.game, trap.command)))
            .text("change", shown_text(cost.empty() ? "the game can no longer be won" : cost))
            .field("commands", json_texts(shown_commands(trap.way_in)))
            .number("lost_states", static_cast<double>(trap.lost_states))
            .number("line", static_cast<double>(finding.place.line))
            .done());
    answers.findings.push_back(finding_json(finding));
  }
  return answers;
}

// A search's answer: the walkthrough and score, and each trap.
std::string solve_json(const World& game, const CompiledSource& compiled,
                       const SolveResult& result) {
  // Worked out once for the two lists below, since it copies the game. The walkthrough is also
  // given twice: as commands made fit to show, and as keys built from the commands as they are.
  const TrapAnswers traps = trap_answers(game, compiled, result);
  return JsonObject{}
      .text("end", end_word(result.end))
      .field("walkthrough", json_texts(shown_commands(result.walkthrough)))
      .text("keys", walkthrough_keys(result.walkthrough))
      .number("score", result.score)
      .number("max_score", result.max_score)
      .flag("full_score_reached", result.full_score_reached)
      .number("states", static_cast<double>(result.states))
      .number("seconds", result.seconds)
      .flag("dead_ends_found", result.dead_ends_found)
      .number("lost_states", static_cast<double>(result.lost_states))
      .field("traps", json_array(traps.traps))
      .field("costed_traps", json_array(traps.findings))
      .done();
}

// The new test file's text, as the studio writes one.
std::string generated_tests_text(const World& game, const GeneratedThreads& generated) {
  // Each line of this heading and of the notes starts with #, a comment in a test file. Without
  // threads the text ends there.
  std::string text =
      "# Threads generated in the studio from the solver's searches: read them\n"
      "# through once, then run them after every change, and bless a thread when\n"
      "# its change is meant.\n";
  for (const std::string& note : generated.notes) text += "# " + note + "\n";
  // Each thread is played here, and its lines are made from that run: the test expects what the
  // game does now. A blank line parts it from the one before.
  for (const GeneratedThread& thread : generated.threads) {
    text += "\n";
    for (const std::string& line :
         new_thread_lines(thread.name, thread.comments, play_thread(game, thread.keys)))
      text += line + "\n";
  }
  return text;
}

std::vector<std::string> findings_json(const World& game, const CompiledSource& compiled,
                                       const DeepCheck& deep) {
  const GameInput input = source_input(game, compiled);
  std::vector<std::string> findings;
  for (const Finding& finding : deep.findings)
    findings.push_back(finding_json(placed_finding(input, finding)));
  return findings;
}

// Why a game that cannot be won cannot be: the findings about the action
// whose doing wins it.
std::vector<std::string> win_reasons_json(const World& game, const CompiledSource& compiled,
                                          const DeepCheck& deep) {
  const GameInput input = source_input(game, compiled);
  std::vector<std::string> reasons;
  for (const Finding& finding : deep.findings) {
    // The winning action is the last one, number ACTION_COUNT. Any finding on one of its fields,
    // from the first to the last, is taken; the same findings also stand in the full list of
    // findings_json.
    if (finding.field >= action_field(ACTION_COUNT, 1) &&
        finding.field <= action_field(ACTION_COUNT, ACTION_LINES))
      reasons.push_back(finding_json(placed_finding(input, finding)));
  }
  return reasons;
}

// What stops a test file from being played, at its line (0: the file).
std::string tests_error(int line, const std::string& message) {
  // The error is an object of its own: {"error":{"line":0,"message":"..."}}. An answer without
  // "error" means that the tests were played or blessed.
  return JsonObject{}
      .field("error", JsonObject{}.number("line", line).text("message", message).done())
      .done();
}

}  // namespace

std::string studio_preview(const std::vector<int>& code_points) {
  std::string bytes;
  for (int point : code_points) {
    // A negative number or a character that CP437 lacks becomes a question mark, so each code
    // point makes exactly one byte and the length counts characters.
    const int byte = point >= 0 ? cp437_byte(static_cast<char32_t>(point)) : -1;
    bytes += static_cast<char>(byte >= 0 ? byte : '?');
  }
  const Text<255> widened = widen_for_rows(Text<255>(bytes));
  std::vector<std::string> rows;
  // Cut into rows while still CP437, where one byte is one column; in UTF-8 a character can take
  // several bytes and a cut could split it. The last row may be shorter.
  for (std::size_t at = 0; at < widened.size(); at += SCREEN_COLUMNS)
    rows.push_back(cp437_to_utf8(widened.view().substr(at, SCREEN_COLUMNS)));
  // The limit is 255 characters: a text of 255 gives false for "cut", one of 256 gives true.
  return JsonObject{}.field("rows", json_texts(rows)).flag("cut", bytes.size() > 255).done();
}

std::string studio_new_game(std::string_view name) {
  return JsonObject{}.text("source", starter_game_source(name)).done();
}

std::string studio_tests(std::string_view tests_text, const std::string& game_path,
                         const StudioTests& options) {
  const ParsedTestFile parsed = parse_test_file("tests", tests_text);
  if (parsed.error) return tests_error(parsed.error->line, parsed.error->message);
  const TestFile& file = parsed.file;
  auto game = std::make_unique<World>();
  try {
    load_game(game_path, *game);
  } catch (const RunTimeError& error) {
    return tests_error(0, load_failure_line("the game file", error));
  }
  std::vector<std::string> threads;
  std::vector<BlessedThread> blessed;
  for (std::size_t index = 0; index < file.threads.size(); ++index) {
    // Reports at threads 0, 256, 512 and so on, to keep calls to the page few. The thread's index
    // and the number of threads go where a search gives its depth and states.
    if (options.progress && index % 256 == 0)
      options.progress(static_cast<int>(index), static_cast<double>(file.threads.size()), 0);
    const Thread& thread = file.threads[index];
    std::vector<std::string> keys;
    for (const TestLine* line : key_lines(file, thread)) keys.push_back(line->value);
    const ThreadRun run = play_thread(*game, keys);
    const ThreadVerdict verdict = judge_thread(file, thread, run, *game, "the game");
    // A negative `only` chooses every thread, otherwise the one at that index. It narrows blessing
    // alone: in a plain run all threads are played and reported.
    const bool chosen = options.only < 0 || static_cast<std::size_t>(options.only) == index;
    // Passing threads and those the verdict says cannot be blessed keep their lines, so "blessed"
    // may be 0 and the answer is still a success.
    if (options.bless && chosen && !verdict.passed && verdict.can_bless)
      blessed.push_back({index, blessed_lines(file, thread, run)});
    // Blessing answers with the text alone: the page plays it again.
    if (options.bless) continue;
    threads.push_back(JsonObject{}
                          .text("name", thread.name)
                          .number("line", file.lines[thread.first].number)
                          .flag("passed", verdict.passed)
                          .number("fault_line", verdict.line)
                          .text("message", verdict.message)
                          .text("diff", verdict.diff)
                          .text("state_diff", verdict.state_diff)
                          .flag("can_bless", verdict.can_bless)
                          .done());
  }
  if (!options.bless) return JsonObject{}.field("threads", json_array(threads)).done();
  // What is blessed must read back as a test file, or nothing is.
  const std::string text = file_text_with(file, blessed);
  const ParsedTestFile again = parse_test_file("tests", text);
  if (again.error)
    return tests_error(0, "blessing would make a test file that cannot be read back (" +
                              again.error->message + "): nothing was blessed");
  return JsonObject{}
      .number("blessed", static_cast<double>(blessed.size()))
      .text("text", text)
      .done();
}

std::string studio_prove(std::string_view source, const std::string& game_path,
                         std::string_view file_name, const StudioSolve& options) {
  // The lambda holds its captures by reference, which is sound because search_source_game calls it
  // before it returns.
  return search_source_game(
      source, game_path, [&](const World& game, const CompiledSource& compiled) {
        const Proof proof = prove_game(game, studio_limits(game, options));
        const bool complete = proof_complete(proof);
        // Threads are made only from a complete proof. Otherwise the list is empty and "threads"
        // is 0, though the two searches, the findings and the chart's verdict are still answered.
        const GeneratedThreads generated =
            complete ? generate_threads(game, proof.shortest, proof.full) : GeneratedThreads{};
        return JsonObject{}
            .flag("complete", complete)
            .field("shortest", solve_json(game, compiled, proof.shortest))
            .field("full_score", solve_json(game, compiled, proof.full))
            .field("messages", json_array(findings_json(game, compiled, proof.deep)))
            .field("win_reasons", json_array(win_reasons_json(game, compiled, proof.deep)))
            .flag("winnable", proof.chart.winnable)
            .text("dot", proof.chart.winnable ? chart_dot(game, proof.chart, file_name) : "")
            .field("places", places_json(compiled))
            .text("tests", generated_tests_text(game, generated))
            .number("threads", static_cast<double>(generated.threads.size()))
            .done();
      });
}

namespace {

// The run's stop when the keys given have all been read.
constexpr int EXIT_OUT_OF_KEYS = -1000;

// Refers to the caller's keys without copying them, so it must not outlive them. `next` is the
// index of the key to be read next, and so also the number read so far.
struct GivenKeys {
  const std::vector<int>& keys;
  std::size_t next = 0;
};

Key key_of(int sent) {
  switch (sent) {
    case STUDIO_ENTER:
      return KEY_ENTER;
    case STUDIO_BACKSPACE:
      return KEY_BACKSPACE;
    case STUDIO_ESCAPE:
      return KEY_ESCAPE;
    case STUDIO_UP:
      return KEY_HISTORY_BACK;
    case STUDIO_DOWN:
      return KEY_HISTORY_FORWARD;
    default:
      // A code that names no special key is taken as a Unicode character and turned into its CP437
      // byte; -1 means there is no key for it.
      return sent >= 0 ? cp437_byte(static_cast<char32_t>(sent)) : -1;
  }
}

Key next_given_key(void* context, const Console&) {
  GivenKeys& given = *static_cast<GivenKeys*>(context);
  // Keys that come out as -1 are skipped, yet `next` counts them, so "keys_read" covers every code
  // taken from the list.
  while (given.next < given.keys.size()) {
    const Key key = key_of(given.keys[given.next++]);
    if (key >= 0) return key;
  }
  // The list cannot wait for more typing, so the run is broken off by this throw. The exit code is
  // how studio_play tells it from an end of the game itself.
  throw Stop{EXIT_OUT_OF_KEYS, {}, {}};
}

}  // namespace

std::string studio_play(const std::string& game_path, const std::vector<int>& keys,
                        Screen& screen) {
  // Large: kept out of the stack.
  static Console console;
  static World world;
  // Both objects stay between calls, so they are reset here: each call plays the game from its
  // start, and the caller passes all the keys so far, not just the new ones.
  console = Console{};
  world = World{};
  GivenKeys given{keys};
  // Set after the reset, which would otherwise wipe it. The pointer to the local `given` is good
  // for this call only; the next call replaces the console before it reads a key.
  console.keyboard = Keyboard{next_given_key, &given};
  const Stop stop = run_game(console, world, game_path);
  // Copied after the run, so the screen shows how things stood when the keys ran out or the game
  // ended.
  screen = console.screen;
  // False means that the game waits for another key; the exit code is then given as 0 so that the
  // page never sees the inner -1000.
  const bool ended = stop.exit_code != EXIT_OUT_OF_KEYS;
  // The C function of the same name takes off the last character and adds the cursor's fields, so
  // this must stay a JSON object with at least one field that ends in its closing brace.
  return JsonObject{}
      .flag("ended", ended)
      .number("exit_code", ended ? stop.exit_code : 0)
      .text("error_line", shown_text(stop.error_line.view()))
      .number("keys_read", static_cast<double>(given.next))
      .number("moves", world.moves)
      .number("score", world.score)
      .done();
}

}  // namespace tamblewick
