// Test files from the fuzzer: read, played, judged and blessed, blessing must give a passing file.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "testing/test_threads.hpp"

namespace {

using namespace tamblewick;

// Two rooms with a lamp to take and a word that wins in the second.
const World& game() {
  // Built once, on the first call, and const from then on, so every input and every replay starts
  // from the same game.
  static const std::unique_ptr<World> world = [] {
    auto made = std::make_unique<World>();
    made->rooms[1].name = "Hut";
    // Exit 3 leads from the hut to the yard and exit 4 of the yard leads back, so a thread can go
    // both ways.
    made->rooms[1].exit[3] = 2;
    made->rooms[2].name = "Yard";
    made->rooms[2].exit[4] = 1;
    made->items[1].noun = "lamp";
    made->items[1].location = 1;
    made->items[1].portable_mark = "D";
    // The win works in room 2 only, so a thread has to move before it can end the game.
    Action& win = made->actions[40];
    win.command = "win";
    win.room = 2;
    win.once_mark = "N";
    win.points = 3;
    return made;
  }();
  return *world;
}

// The text is the file at fault, either the input or its blessed form. Printing stops at a zero
// byte, if it holds one.
[[noreturn]] void broken(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s\n--- the file:\n%s\n", what, text.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ParsedTestFile parsed = parse_test_file("fuzz.tests", text);
  // Refusing a malformed file is a proper outcome, so the run ends here.
  if (parsed.error) return 0;
  const TestFile& file = parsed.file;
  std::vector<BlessedThread> blessed;
  // Holds one entry for every thread, while blessed holds only those that can be blessed, each
  // with its index.
  std::vector<bool> can_bless;
  for (std::size_t index = 0; index < file.threads.size(); ++index) {
    const Thread& thread = file.threads[index];
    std::vector<std::string> keys;
    for (const TestLine* line : key_lines(file, thread)) keys.push_back(line->value);
    const ThreadRun run = play_thread(game(), keys);
    const ThreadVerdict verdict = judge_thread(file, thread, run, game(), "G.QAV");
    // Verdict lines count from 1, so the last valid one equals the number of lines.
    if (verdict.line < 1 || verdict.line > static_cast<int>(file.lines.size()))
      broken("a verdict outside the file", std::string(text));
    can_bless.push_back(verdict.can_bless);
    if (verdict.can_bless) blessed.push_back({index, blessed_lines(file, thread, run)});
  }
  // Blessed, the file reads again and every blessed thread passes.
  const std::string again = file_text_with(file, blessed);
  const ParsedTestFile reread = parse_test_file("fuzz.tests", again);
  if (reread.error)
    broken(("the blessed file does not read: " + reread.error->message).c_str(), again);
  // Has to come before the loop, which uses the reread file's indexes to look into can_bless.
  if (reread.file.threads.size() != file.threads.size()) broken("threads lost in blessing", again);
  for (std::size_t index = 0; index < reread.file.threads.size(); ++index) {
    // A thread that could not be blessed kept its old lines and may rightly fail.
    if (!can_bless[index]) continue;
    const Thread& thread = reread.file.threads[index];
    std::vector<std::string> keys;
    for (const TestLine* line : key_lines(reread.file, thread)) keys.push_back(line->value);
    // Plays the thread anew from the keys read back, so a key line damaged by the rewriting shows
    // up too.
    if (!judge_thread(reread.file, thread, play_thread(game(), keys), game(), "G.QAV").passed)
      broken("a blessed thread fails", again);
  }
  return 0;
}
