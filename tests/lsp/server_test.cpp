// The language server answered in-process, message by message, as a client sees it.
#include "lsp/server.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "lsp/frames.hpp"
#include "lsp/text_positions.hpp"
#include "source/source_compile.hpp"
#include "support/case_names.hpp"

namespace tamblewick::lsp {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The document every helper speaks of. The bodies in BAD_INPUTS spell the same URI out, so both
// have to change together.
const std::string URI = "file:///games/gate.toml";

std::string fixture() {
  std::ifstream file(std::string(TAMBLEWICK_SOURCE_DIR) + "/tests/lsp/gate.toml");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The protocol's own shapes, checked on every message the server sends.
void expect_position(const json& position) {
  ASSERT_TRUE(position.is_object()) << position;
  // The lookup with at() throws on a missing part, and the value is fetched only once it is known
  // to be an integer.
  for (const char* part : {"line", "character"})
    EXPECT_TRUE(position.at(part).is_number_integer() && position[part].get<long>() >= 0)
        << position;
}
void expect_range(const json& range) {
  expect_position(range.at("start"));
  expect_position(range.at("end"));
  // Pairs compare by line first and by character only within one line, so a range from 3:20 to 4:2
  // is in order. Equal ends are allowed: that is an empty range.
  const auto key = [](const json& p) {
    return std::pair(p["line"].get<long>(), p["character"].get<long>());
  };
  EXPECT_LE(key(range["start"]), key(range["end"])) << range;
}
void expect_diagnostic(const json& diagnostic) {
  expect_range(diagnostic.at("range"));
  // In the protocol 1 is an error and 2 a warning; its two milder levels are not expected from
  // this server.
  const int severity = diagnostic.at("severity").get<int>();
  EXPECT_TRUE(severity == 1 || severity == 2) << diagnostic;
  EXPECT_TRUE(diagnostic.at("message").is_string());
}
void expect_message(const json& message) {
  ASSERT_EQ(message.value("jsonrpc", ""), "2.0") << message;
  // A method marks a request or a notification, anything else is a response. The server's own
  // requests carry an id as well, so the id cannot tell them apart.
  if (message.contains("method")) {
    EXPECT_TRUE(message["method"].is_string());
    if (message["method"] == "textDocument/publishDiagnostics")
      for (const json& diagnostic : message["params"].at("diagnostics"))
        expect_diagnostic(diagnostic);
    return;
  }
  ASSERT_TRUE(message.contains("id")) << message;
  // Comparing the two for inequality is an exclusive or: a response holds a result or an error,
  // not both and not neither.
  EXPECT_NE(message.contains("result"), message.contains("error")) << message;
  if (message.contains("error")) {
    EXPECT_TRUE(message["error"].at("code").is_number_integer());
    EXPECT_TRUE(message["error"].at("message").is_string());
  }
}

// A client in the same process: what it sends is answered at once, and
// what the proof's thread sends arrives later.
struct Client {
  // Guards `received` and `closing`, which the test's thread, the responder and the server's
  // threads share. It is not recursive, so it must not be held while calling into the server.
  std::mutex mutex;
  std::condition_variable arrived;
  // Only ever added to, in order of arrival, so an index into it stays good and a message can be
  // found long after it came.
  std::vector<json> received;
  ServerHandle server;
  int requests = 0;
  std::thread responder;
  bool closing = false;

  ~Client() {
    {
      // The flag is set under the lock so that the responder cannot miss it between testing its
      // condition and going to sleep.
      const std::lock_guard lock(mutex);
      closing = true;
    }
    arrived.notify_all();
    // The responder uses the server, so it has to end before the server is let go. The server goes
    // next, while the mutex and the list its callback uses still exist.
    responder.join();
    server.reset();
  }

  // Grants the progress tokens the server asks for, as editors do, from a
  // thread of the client's own.
  void grant_progress_tokens() {
    std::unique_lock lock(mutex);
    // `seen` counts the messages already looked at. An index is needed because the list may grow,
    // and move in memory, while the lock is released below.
    for (std::size_t seen = 0; !closing;) {
      // The condition is tested before sleeping, so messages that came before this thread was
      // ready are not missed.
      arrived.wait(lock, [&] { return closing || seen < received.size(); });
      while (!closing && seen < received.size()) {
        // A copy, since a reference into the list could dangle once the lock is released.
        const json message = received[seen++];
        if (message.value("method", "") != "window/workDoneProgress/create") continue;
        // The server may send from within handle_body, and its callback takes this same mutex;
        // holding it here would block this thread on itself.
        lock.unlock();
        // A null result is the protocol's consent. The id has to be the one the server gave its
        // request.
        handle_body(*server,
                    json{{"jsonrpc", "2.0"}, {"id", message["id"]}, {"result", nullptr}}.dump());
        lock.lock();
      }
    }
  }

  explicit Client(bool initialize = true) {
    server = start_server([this](const json& message) {
      // The shape is checked here, so every message of every test is covered, also those no test
      // waits for. This runs on whichever thread the server sends from.
      expect_message(message);
      const std::lock_guard lock(mutex);
      received.push_back(message);
      // Two threads may be waiting, the test's and the responder, each for something different;
      // waking just one could wake the wrong one.
      arrived.notify_all();
    });
    // Started only once `server` is set, since the thread dereferences it.
    responder = std::thread([this] { grant_progress_tokens(); });
    // Tests of the time before initialize, or with parameters of their own, pass false and send
    // the request themselves.
    if (initialize)
      request("initialize", {{"capabilities", {{"window", {{"workDoneProgress", true}}}}},
                             {"initializationOptions", {{"proofDelay", 20}, {"threads", 2}}}});
  }

  json request(const std::string& method, json params) {
    // Ids count up from 1, so with the default constructor initialize has id 1 and the test's
    // first request id 2.
    const int id = ++requests;
    json message{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
    // Null parameters are left out altogether instead of being sent as null; shutdown and exit are
    // sent this way.
    if (!params.is_null()) message["params"] = std::move(params);
    handle_body(*server, message.dump());
    // Messages with a method are passed over because the server numbers its own requests, and one
    // of them may bear the same id. If no answer comes in time, the result is null.
    return wait_for(
        [id](const json& m) { return m.contains("id") && m["id"] == id && !m.contains("method"); });
  }
  // Carries no id, so there is no response to wait for; what the server makes of it shows in later
  // messages.
  void notify(const std::string& method, json params) {
    json message{{"jsonrpc", "2.0"}, {"method", method}};
    if (!params.is_null()) message["params"] = std::move(params);
    handle_body(*server, message.dump());
  }
  // Opens as version 1, which is the version the tests then give to diagnostics().
  void open(const std::string& text) {
    notify(
        "textDocument/didOpen",
        {{"textDocument", {{"uri", URI}, {"languageId", "toml"}, {"version", 1}, {"text", text}}}});
  }

  // The first message received that the test wants, waiting for it a while.
  json wait_for(const std::function<bool(const json&)>& wanted,
                std::chrono::seconds patience = 30s) {
    std::unique_lock lock(mutex);
    json found;
    // The condition runs with the lock held, so `wanted` must not call back into the client.
    arrived.wait_for(lock, patience, [&] {
      // Each wake-up goes through the list from its start, so a message that came before the call
      // is found too, and the earliest match wins.
      for (const json& message : received) {
        if (wanted(message)) {
          found = message;
          return true;
        }
      }
      return false;
    });
    // Still null when the time ran out; the tests then fail on its contents.
    return found;
  }
  // Without `proved` this gives the first publication for the version, which need not hold the
  // proof's findings. With it, it waits for one that mentions a trap, so it suits only a game that
  // has one. If none comes the result is null, whose size is 0.
  json diagnostics(long version, bool proved) {
    return wait_for([&](const json& m) {
      return m.value("method", "") == "textDocument/publishDiagnostics" &&
             m["params"].value("version", 0L) == version &&
             (!proved || m["params"]["diagnostics"].dump().find("trap") != std::string::npos);
    })["params"]["diagnostics"];
  }
};

// The position of `marker` in the text (its `skip`th character), as the
// protocol counts it.
json at(const std::string& text, std::string_view marker, long skip = 0) {
  // The first occurrence counts, so a marker has to be long enough to single out its place: "hall"
  // in quotes stands in the fixture several times.
  const std::size_t found = text.find(marker);
  EXPECT_NE(found, std::string::npos) << marker;
  // On the first line there is no newline to find; npos + 1 wraps round to 0, which is the start
  // of the text.
  const std::size_t line_start = text.rfind('\n', found) + 1;
  const long line =
      static_cast<long>(std::count(text.begin(), text.begin() + static_cast<long>(found), '\n'));
  // Columns are counted in bytes, which equal the protocol's UTF-16 units only while the line is
  // ASCII up to the marker.
  return {{"line", line}, {"character", static_cast<long>(found - line_start) + skip}};
}

json document() {
  return {{"uri", URI}};
}

struct RequestCase {
  std::string name;
  std::string method;
  std::string marker;  // where the cursor is: the marker's text in the fixture ...
  long skip = 0;       // ... and this many characters into it
  // Null when the method needs nothing more.
  json extra;          // params beside the document and the position
  // Called only when the answer has a result, which may be null, as for a hover over a comment.
  // The text lets it work out lines instead of fixing their numbers.
  std::function<void(const json& result, const std::string& text)> check;
};

// GoogleTest finds this overload by the argument's type when it prints a parameter; without it a
// failure would show the struct's raw bytes.
void PrintTo(const RequestCase& c, std::ostream* os) {
  *os << c.name;
}

long line_of(const std::string& text, std::string_view marker) {
  return at(text, marker)["line"].get<long>();
}

// Expects the protocol's list object with its "items"; a bare array, which the protocol also
// allows, would throw here.
std::vector<std::string> labels(const json& completion) {
  std::vector<std::string> found;
  for (const json& item : completion.at("items")) found.push_back(item.at("label"));
  return found;
}

bool has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Marker and skip together put the cursor inside a word: "\"hall\" }" with 1 is the h after the
// quote. An empty marker sends no position, for the methods that work on a whole document.
const RequestCase REQUEST_CASES[] = {
    {"hover_on_a_room_id_gives_its_name_and_exits",
     "textDocument/hover",
     "\"hall\" }",
     1,
     {},
     [](const json& r, const std::string&) {
       const std::string value = r.at("contents").at("value");
       EXPECT_NE(value.find("room 1 \"hall\""), std::string::npos) << value;
       EXPECT_NE(value.find("Hall"), std::string::npos) << value;
       EXPECT_NE(value.find("north → \"yard\" (gated)"), std::string::npos) << value;
     }},
    {"hover_on_an_item_gives_its_place",
     "textDocument/hover",
     "key = \"carried\"",
     0,
     {},
     [](const json& r, const std::string&) {
       const std::string value = r.at("contents").at("value");
       EXPECT_NE(value.find("an iron key"), std::string::npos) << value;
       EXPECT_NE(value.find("at: \"hall\"; portable"), std::string::npos) << value;
     }},
    {"hover_on_a_key_gives_the_reference_entry",
     "textDocument/hover",
     "description = \"A bare",
     2,
     {},
     [](const json& r, const std::string&) {
       const std::string value = r.at("contents").at("value");
       EXPECT_NE(value.find("Room.description"), std::string::npos) << value;
       EXPECT_NE(value.find("plain text, 255"), std::string::npos) << value;
     }},
    {"hover_on_nothing_is_null",
     "textDocument/hover",
     "# A two-room",
     3,
     {},
     [](const json& r, const std::string&) { EXPECT_TRUE(r.is_null()) << r; }},
    {"definition_of_a_used_id_is_its_record",
     "textDocument/definition",
     "closed_when = \"bolt\"",
     16,
     {},
     [](const json& r, const std::string& text) {
       EXPECT_EQ(r.at("uri"), URI);
       EXPECT_EQ(r["range"]["start"]["line"], line_of(text, "id = \"bolt\""));
       // The range covers the id without its quotes: in id = "bolt" the quote is character 5, the
       // b is 6, and the end, which is exclusive, is 10.
       EXPECT_EQ(r["range"]["start"]["character"], 6);
       EXPECT_EQ(r["range"]["end"]["character"], 10);
     }},
    {"references_of_a_room_are_every_use",
     "textDocument/references",
     "id = \"yard\"",
     7,
     {{"context", {{"includeDeclaration", true}}}},
     [](const json& r, const std::string&) { EXPECT_EQ(r.size(), 3U) << r; }},
    {"references_can_leave_out_the_definition",
     "textDocument/references",
     "id = \"yard\"",
     7,
     {{"context", {{"includeDeclaration", false}}}},
     [](const json& r, const std::string&) { EXPECT_EQ(r.size(), 2U) << r; }},
    {"highlights_mark_the_definition_apart_from_the_uses",
     "textDocument/documentHighlight",
     "room = \"yard\"",
     9,
     {},
     [](const json& r, const std::string& text) {
       ASSERT_EQ(r.size(), 3U) << r;
       for (const json& highlight : r)
         EXPECT_EQ(highlight["kind"],
                   highlight["range"]["start"]["line"] == line_of(text, "id = \"yard\"") ? 3 : 2);
     }},
    {"rename_edits_every_mention",
     "textDocument/rename",
     "at = \"hall\"",
     7,
     {{"newName", "entrance"}},
     [](const json& r, const std::string&) {
       const json& edits = r.at("changes").at(URI);
       EXPECT_EQ(edits.size(), 4U) << edits;
       for (const json& edit : edits) EXPECT_EQ(edit["newText"], "entrance");
     }},
    {"rename_of_an_item_key_quotes_a_name_that_is_no_bare_key",
     "textDocument/rename",
     "key = \"carried\"",
     0,
     {{"newName", "old key"}},
     [](const json& r, const std::string&) {
       const json& edits = r.at("changes").at(URI);
       // The edits are told apart by their order, so the count is asserted before they are
       // indexed.
       ASSERT_EQ(edits.size(), 2U) << edits;
       EXPECT_EQ(edits[0]["newText"], "old key");      // the id, inside its quotes
       EXPECT_EQ(edits[1]["newText"], "\"old key\"");  // the bare key of needs_items
     }},
    {"prepare_rename_gives_the_id",
     "textDocument/prepareRename",
     "room = \"yard\"",
     9,
     {},
     [](const json& r, const std::string&) { EXPECT_EQ(r.at("placeholder"), "yard"); }},
    {"completion_of_a_place_offers_rooms_and_place_words",
     "textDocument/completion",
     "at = \"hall\"",
     6,
     {},
     [](const json& r, const std::string&) {
       const auto names = labels(r);
       EXPECT_TRUE(has(names, "hall") && has(names, "yard") && has(names, "carried")) << r;
       // An action's id cannot be a place; this shows that the offer is picked by kind and not
       // simply every id in the file.
       EXPECT_FALSE(has(names, "bolt"));
     }},
    {"completion_of_a_gate_offers_actions",
     "textDocument/completion",
     "closed_when = \"bolt\"",
     15,
     {},
     [](const json& r, const std::string&) {
       const auto names = labels(r);
       EXPECT_TRUE(has(names, "bolt") && has(names, "win")) << r;
       EXPECT_FALSE(has(names, "hall"));
     }},
    {"completion_in_exits_offers_directions",
     "textDocument/completion",
     "{ south",
     2,
     {},
     [](const json& r, const std::string&) {
       const auto names = labels(r);
       EXPECT_TRUE(has(names, "north") && has(names, "out")) << r;
     }},
    {"completion_of_a_key_offers_the_tables_keys",
     "textDocument/completion",
     "noun = \"key\"",
     0,
     {},
     [](const json& r, const std::string&) {
       const auto names = labels(r);
       EXPECT_TRUE(has(names, "examine_after") && has(names, "portable")) << r;
       // The cursor stands in an item's table, and exits is a key of rooms.
       EXPECT_FALSE(has(names, "exits"));
     }},
    {"completion_of_needs_items_keys_offers_items",
     "textDocument/completion",
     "{ key = \"carried",
     2,
     {},
     [](const json& r, const std::string&) { EXPECT_TRUE(has(labels(r), "key")) << r; }},
    {"document_symbols_give_every_record_with_its_number",
     "textDocument/documentSymbol",
     "",
     0,
     {},
     [](const json& r, const std::string&) {
       ASSERT_EQ(r.size(), 6U) << r;  // [game], two rooms, an item, two actions
       EXPECT_EQ(r[5]["name"], "win");
       // The detail gives the record's number in the game, not its place in the file: win is the
       // second action written but has number 40.
       EXPECT_EQ(r[5]["detail"], "action 40");
       EXPECT_EQ(r[3]["detail"], "item 1");
     }},
    {"formatting_lays_a_long_text_out_in_rows_of_the_same_game",
     "textDocument/formatting",
     "",
     0,
     {{"options", json::object()}},
     [](const json& r, const std::string& text) {
       ASSERT_EQ(r.size(), 1U) << r;  // the yard's description; the others fit a row
       const std::string written = r[0]["newText"];
       EXPECT_EQ(written.substr(0, 4), "\"\"\"\\");
       // In a TOML multi-line string a backslash at the end of a row drops the line break and the
       // indent after it, so the rows join up to the same text.
       EXPECT_NE(written.find("across the \\\n    moor where"), std::string::npos) << written;
       const LineStarts lines = line_starts(text);
       // The edit is applied as an editor would do it: the protocol's line and character are
       // turned into offsets, and the text between them is replaced.
       const std::size_t begin = offset_of(
           text, lines, {r[0]["range"]["start"]["line"], r[0]["range"]["start"]["character"]});
       const std::size_t end = offset_of(
           text, lines, {r[0]["range"]["end"]["line"], r[0]["range"]["end"]["character"]});
       std::string formatted = text;
       formatted.replace(begin, end - begin, written);
       const CompiledSource before = compile_source(text);
       const CompiledSource after = compile_source(formatted);
       EXPECT_FALSE(after.failed());
       // The compiled lines are compared, not the source: formatting may change how a text is
       // written but not the game it makes.
       EXPECT_EQ(after.lines, before.lines);
     }},
};

class Requests : public ::testing::TestWithParam<RequestCase> {};

TEST_P(Requests, AnswerAsTheProtocolSays) {
  const RequestCase& c = GetParam();
  const std::string text = fixture();
  Client client;
  client.open(text);
  json params = c.extra.is_null() ? json::object() : c.extra;
  params["textDocument"] = document();
  // Position goes in after the extra parameters, which hold only what the method needs besides.
  if (!c.marker.empty()) params["position"] = at(text, c.marker, c.skip);
  const json answer = client.request(c.method, params);
  // An error answer has no result, and indexing a constant object by a missing key is not allowed,
  // so the test has to stop here.
  ASSERT_TRUE(answer.contains("result")) << answer;
  c.check(answer["result"], text);
}

INSTANTIATE_TEST_SUITE_P(Server, Requests, ::testing::ValuesIn(REQUEST_CASES),
                         testing::case_name<RequestCase>);

TEST(Server, DiagnosticsAreCompilesFindingsWithAQuickFix) {
  std::string text = fixture();
  // Replaces exactly the 11 characters of at = "hall". The new text is one shorter, which is
  // harmless as the next replacement searches again.
  text.replace(text.find("at = \"hall\""), 11, "at = \"hal\"");
  text.replace(text.find("noun = "), 7, "nuon = ");
  Client client;
  client.open(text);
  const json diagnostics = client.diagnostics(1, false);
  ASSERT_GE(diagnostics.size(), 2U) << diagnostics;
  const json* misspelt = nullptr;
  // Looked up by its message because the order of the findings is not what is tested. The pointer
  // stays good as long as `diagnostics` lives.
  for (const json& d : diagnostics)
    if (d["message"] == "\"hal\" is no room (or \"carried\", \"nowhere\"); did you mean \"hall\"?")
      misspelt = &d;
  ASSERT_NE(misspelt, nullptr) << diagnostics;
  EXPECT_EQ((*misspelt)["severity"], 1);
  EXPECT_EQ((*misspelt)["range"],
            json::parse(R"({"start":{"line":24,"character":6},"end":{"line":24,"character":9}})"));
  // No diagnostics are sent along, so the fix has to come from the range and what the server knows
  // of the document. The misspelt key lies outside the range, hence the single action.
  const json actions = client.request("textDocument/codeAction",
                                      {{"textDocument", document()},
                                       {"range", (*misspelt)["range"]},
                                       {"context", {{"diagnostics", json::array()}}}})["result"];
  ASSERT_EQ(actions.size(), 1U) << actions;
  EXPECT_EQ(actions[0]["kind"], "quickfix");
  const json& edit = actions[0]["edit"]["changes"][URI][0];
  EXPECT_EQ(edit["newText"], "hall");
  EXPECT_EQ(edit["range"], (*misspelt)["range"]);
}

TEST(Server, ProvesInTheBackgroundWithProgressAndALens) {
  Client client;
  client.open(fixture());
  // Waits for the publication that holds the trap; the first one for this version may come before
  // the proof is done.
  const json proved = client.diagnostics(1, true);
  const json* trap = nullptr;
  for (const json& d : proved)
    if (d["message"].get<std::string>().find("trap: after 'bolt door'") != std::string::npos)
      trap = &d;
  ASSERT_NE(trap, nullptr) << proved;
  EXPECT_EQ((*trap)["range"]["start"]["line"], line_of(fixture(), "command = \"bolt door\""));
  EXPECT_NE((*trap)["message"].get<std::string>().find("10 points can no longer be scored"),
            std::string::npos);
  // The verdict stands in the message that ends the progress. Lens and hint are asked for only
  // after it, since they show the same words.
  const json end = client.wait_for([](const json& m) {
    return m.value("method", "") == "$/progress" && m["params"]["value"]["kind"] == "end";
  });
  EXPECT_EQ(end["params"]["value"]["message"], "won in 3 commands");
  const json lenses =
      client.request("textDocument/codeLens", {{"textDocument", document()}})["result"];
  ASSERT_EQ(lenses.size(), 1U);
  EXPECT_EQ(lenses[0]["command"]["title"], "won in 3 commands");
  EXPECT_EQ(lenses[0]["range"]["start"]["line"], line_of(fixture(), "id = \"win\""));
  // The range has to take in the winning action's line, as a client asks only for the hints of the
  // lines it shows.
  const json hints = client.request("textDocument/inlayHint",
                                    {{"textDocument", document()},
                                     {"range",
                                      {{"start", {{"line", 0}, {"character", 0}}},
                                       {"end", {{"line", 99}, {"character", 0}}}}}})["result"];
  ASSERT_EQ(hints.size(), 1U);
  EXPECT_EQ(hints[0]["label"], "won in 3 commands");
  EXPECT_EQ(hints[0]["position"]["line"], line_of(fixture(), "id = \"win\""));
}

TEST(Server, AGameThatCannotBeWonSaysSoOnItsWinningAction) {
  std::string text = fixture();
  // The gate's key is nowhere: the yard is reached, the gate never opens.
  text.replace(text.find("at = \"hall\""), 11, "at = \"nowhere\"");
  Client client;
  client.open(text);
  const json end = client.wait_for([](const json& m) {
    return m.value("method", "") == "$/progress" && m["params"]["value"]["kind"] == "end";
  });
  const std::string verdict = end["params"]["value"]["message"];
  // Searching backwards from position 0 can match only at the start, so this tests the prefix. The
  // rest of the verdict is left open, and the lens below is held to the whole of it.
  EXPECT_EQ(verdict.rfind("cannot be won: none of the ", 0), 0U) << verdict;
  const json lenses =
      client.request("textDocument/codeLens", {{"textDocument", document()}})["result"];
  ASSERT_EQ(lenses.size(), 1U);
  EXPECT_EQ(lenses[0]["command"]["title"], verdict);
}

TEST(Server, AChangeAnswersAtOnceAndProvesAgain) {
  const std::string text = fixture();
  Client client;
  client.open(text);
  // Removing the bolt's exit gate leaves no trap; an edit in place, as
  // clients send them.
  const json range{{"start", at(text, ", closed_when = \"bolt\"")},
                   {"end", at(text, ", closed_when = \"bolt\"", 22)}};
  // The range's 22 characters are all of the gate including its leading comma, so the exit's table
  // stays well formed. The new version number tells the publications that follow from those of the
  // opening.
  client.notify("textDocument/didChange",
                {{"textDocument", {{"uri", URI}, {"version", 2}}},
                 {"contentChanges", json::array({{{"range", range}, {"text", ""}}})}});
  EXPECT_TRUE(client.diagnostics(2, false).is_array());
  // The proof's publication is the second of the version, and it holds no trap.
  const json proved = client.wait_for([&, seen = 0](const json& m) mutable {
    return m.value("method", "") == "textDocument/publishDiagnostics" &&
           m["params"].value("version", 0L) == 2 && ++seen == 2;
  });
  ASSERT_FALSE(proved.is_null());
  EXPECT_EQ(proved["params"]["diagnostics"].dump().find("trap"), std::string::npos) << proved;
}

TEST(Server, AHalfTypedLineKeepsNavigationAndSummaries) {
  const std::string text = fixture();
  Client client;
  client.open(text);
  // A change without a range replaces the whole document. The unfinished string comes after the
  // old text, so the earlier lines keep their places and line_of(text, ...) still holds.
  client.notify("textDocument/didChange",
                {{"textDocument", {{"uri", URI}, {"version", 2}}},
                 {"contentChanges", json::array({{{"text", text + "noun = \"half"}}})}});
  const json errors = client.diagnostics(2, false);
  // Just the syntax error is reported, with no further findings that follow from it.
  ASSERT_EQ(errors.size(), 1U) << errors;
  EXPECT_EQ(errors[0]["range"]["start"]["line"], line_of(text, "points = 10") + 1);
  const json definition = client.request(
      "textDocument/definition",
      {{"textDocument", document()}, {"position", at(text, "closed_when = \"bolt\"", 16)}});
  EXPECT_EQ(definition["result"]["range"]["start"]["line"], line_of(text, "id = \"bolt\""));
  const json hover =
      client.request("textDocument/hover",
                     {{"textDocument", document()}, {"position", at(text, "at = \"hall\"", 7)}});
  EXPECT_NE(hover["result"]["contents"]["value"].get<std::string>().find("Hall"),
            std::string::npos);
}

// é is one code unit and two bytes, 𝄞 is two code units, a surrogate pair, and four bytes.
// Counting bytes would place the stray x at 28, counting characters at 24.
TEST(Server, ColumnsAreUtf16CodeUnits) {
  Client client;
  client.notify(
      "textDocument/didOpen",
      {{"textDocument",
        {{"uri", URI}, {"version", 3}, {"text", "a = 1\nb = { c = \"é𝄞\", d = 'x' x }\n"}}}});
  const json parse = client.diagnostics(3, false);
  ASSERT_EQ(parse.size(), 1U) << parse;
  EXPECT_EQ(parse[0]["range"]["start"]["line"], 1);
  // b = { c = "é𝄞", d = 'x' x: 24 characters stand before the stray x, 25 code units.
  EXPECT_EQ(parse[0]["range"]["start"]["character"], 25) << parse;
}

struct BadInput {
  std::string name;
  // Kept as raw text, since broken JSON could not be built as a json value.
  std::string body;
  int code;
};

void PrintTo(const BadInput& c, std::ostream* os) {
  *os << c.name;
}

const BadInput BAD_INPUTS[] = {
    {"broken_json", "{\"jsonrpc\": \"2.0\", \"id\": 1, \"method\": ", -32700},
    {"not_an_object", "[1, 2, 3]", -32600},
    {"no_jsonrpc_version", R"({"id": 1, "method": "shutdown"})", -32600},
    {"an_id_that_is_a_table", R"({"jsonrpc": "2.0", "id": {}, "method": "shutdown"})", -32600},
    {"params_that_are_a_number",
     R"({"jsonrpc": "2.0", "id": 1, "method": "shutdown", "params": 3})", -32600},
    {"unknown_method",
     R"({"jsonrpc": "2.0", "id": 1, "method": "textDocument/teleport", "params": {}})", -32601},
    {"hover_without_a_position",
     R"({"jsonrpc": "2.0", "id": 1, "method": "textDocument/hover", "params": {"textDocument": {"uri": "file:///games/gate.toml"}}})",
     -32602},
    {"rename_to_a_place_word",
     R"({"jsonrpc": "2.0", "id": 1, "method": "textDocument/rename", "params": {"textDocument": {"uri": "file:///games/gate.toml"}, "position": {"line": 9, "character": 7}, "newName": "carried"}})",
     -32803},
    {"rename_onto_another_room",
     R"({"jsonrpc": "2.0", "id": 1, "method": "textDocument/rename", "params": {"textDocument": {"uri": "file:///games/gate.toml"}, "position": {"line": 9, "character": 7}, "newName": "yard"}})",
     -32803},
};

class BadInputs : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputs, AreAnsweredWithTheProtocolsError) {
  Client client;
  client.open(fixture());
  handle_body(*client.server, GetParam().body);
  // Any error will do, whatever its id: some inputs have no usable one, and id 1 was already
  // answered for initialize.
  const json answer = client.wait_for([](const json& m) { return m.contains("error"); });
  ASSERT_FALSE(answer.is_null());
  EXPECT_EQ(answer["error"]["code"], GetParam().code) << answer;
}

INSTANTIATE_TEST_SUITE_P(Server, BadInputs, ::testing::ValuesIn(BAD_INPUTS),
                         testing::case_name<BadInput>);

TEST(Server, RequestsBeforeInitializeAndAfterShutdownAreRefused) {
  Client client(false);
  // Before initialize the protocol's code is -32002, not initialized; after shutdown it is -32600,
  // invalid request.
  EXPECT_EQ(client.request("textDocument/hover", json::object())["error"]["code"], -32002);
  client.request("initialize", {{"capabilities", json::object()}});
  EXPECT_TRUE(client.request("shutdown", nullptr).contains("result"));
  EXPECT_EQ(client.request("workspace/symbol", {{"query", ""}})["error"]["code"], -32600);
  // Shutdown alone does not end the server: -1 stands until exit arrives, and then 0 says that the
  // shutdown came first.
  EXPECT_EQ(exit_code(*client.server), -1);
  client.notify("exit", nullptr);
  EXPECT_EQ(exit_code(*client.server), 0);
}

TEST(Server, ExitWithoutShutdownIsOne) {
  Client client;
  client.notify("exit", nullptr);
  EXPECT_EQ(exit_code(*client.server), 1);
}

TEST(Server, AHugeDocumentOrOneThatIsNoGameIsAFinding) {
  Client client;
  // 10 << 20 is 10485760 characters, well over the limit of 4194304 that the message names.
  client.open(std::string(10 << 20, 'x'));
  const json huge = client.diagnostics(1, false);
  ASSERT_EQ(huge.size(), 1U);
  EXPECT_NE(huge[0]["message"].get<std::string>().find("more than the 4194304"), std::string::npos);
  // The refused document still counts as open: the request is answered with an empty list and no
  // error.
  EXPECT_TRUE(
      client.request("textDocument/documentSymbol", {{"textDocument", document()}})["result"]
          .empty());
  // Opens the same URI again as version 2, so that its findings can be told from those of the huge
  // text.
  client.notify("textDocument/didOpen",
                {{"textDocument",
                  {{"uri", URI}, {"version", 2}, {"text", "Dear diary,\nno game today.\n"}}}});
  const json prose = client.diagnostics(2, false);
  ASSERT_EQ(prose.size(), 1U);
  EXPECT_EQ(prose[0]["severity"], 1);
  EXPECT_EQ(prose[0]["range"]["start"]["line"], 0);
}

TEST(Server, WorkspaceSymbolsSearchEveryOpenSourceAndTheWorkspacesOthers) {
  // The workspace holds the test's game under a name with a blank, and
  // the same in a hidden folder, which is left out.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "lsp symbols";
  std::filesystem::create_directories(folder / ".hidden");
  // Each stream is a temporary, destroyed at the end of its statement, so the files are written
  // and closed before the server looks for them.
  for (const auto& path : {folder / "other game.toml", folder / ".hidden" / "gate.toml"})
    std::ofstream(path) << fixture();
  Client client(false);
  // The folder's URI is sent with its blank unescaped, while the symbols' URIs are expected with
  // %20.
  client.request("initialize", {{"capabilities", json::object()},
                                {"workspaceFolders",
                                 {{{"uri", "file://" + folder.string()}, {"name", "games"}}}}});
  client.open(fixture());
  // Matching ignores letter case and takes any part of a name: "AL" finds hall.
  const json symbols = client.request("workspace/symbol", {{"query", "AL"}})["result"];
  // Removed before the first assertion, which could leave the test early and the folder behind.
  std::filesystem::remove_all(folder);
  ASSERT_EQ(symbols.size(), 2U) << symbols;  // hall, twice; yard has no "al"
  EXPECT_EQ(symbols[0]["name"], "hall");
  EXPECT_EQ(symbols[0]["location"]["uri"], URI);
  // The expected path holds where the temporary folder is /tmp.
  EXPECT_EQ(symbols[1]["location"]["uri"], "file:///tmp/lsp%20symbols/other%20game.toml");
  EXPECT_EQ(symbols[1]["location"]["range"]["start"]["line"], 9);
}

// The framing: bodies in any pieces, several in one read, and headers
// that give no length answered without losing the next message.
TEST(Frames, ReadBodiesInAnyPiecesAndSkipWhatIsBroken) {
  // Five headers, but four frames are expected: the last message falls within the 99999999999
  // bytes that the header before it announces, so it gives no frame of its own.
  const std::string stream = framed("{\"a\":1}") + "Content-Type: x\r\n\r\n" + framed("{\"b\":2}") +
                             "Content-Length: 99999999999\r\n\r\nxyz" +
                             "Content-Length: 1\r\n\r\n7";
  // One byte at a time cuts the stream at every possible place, five cuts within headers and
  // bodies, and the whole stream delivers everything in one read.
  for (std::size_t piece : {1UL, 5UL, stream.size()}) {
    FrameReader reader;
    std::vector<Frame> frames;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      // The last piece may be shorter, as substr stops at the end. One piece can complete several
      // frames, so the reader is emptied before the next is fed.
      feed(reader, std::string_view(stream).substr(at, piece));
      while (std::optional<Frame> frame = next_frame(reader)) frames.push_back(*frame);
    }
    ASSERT_EQ(frames.size(), 4U) << piece;
    EXPECT_EQ(frames[0].body, "{\"a\":1}");
    EXPECT_EQ(frames[1].error, "a header without a Content-Length");
    EXPECT_EQ(frames[2].body, "{\"b\":2}");
    EXPECT_NE(frames[3].error.find("over the limit"), std::string::npos);
  }
}

}  // namespace
}  // namespace tamblewick::lsp
