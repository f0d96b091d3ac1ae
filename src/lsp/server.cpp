// The server: JSON-RPC messages dispatched to the features, and the proof on a thread of its own.
#include "lsp/server.hpp"

#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "gamefile/files.hpp"
#include "lsp/document.hpp"
#include "lsp/frames.hpp"
#include "lsp/proof.hpp"

namespace tamblewick::lsp {

namespace {

using Clock = std::chrono::steady_clock;

// The protocol's error codes.
constexpr int PARSE_ERROR = -32700;
constexpr int INVALID_REQUEST = -32600;
constexpr int METHOD_NOT_FOUND = -32601;
constexpr int INVALID_PARAMS = -32602;
constexpr int SERVER_NOT_INITIALIZED = -32002;
constexpr int REQUEST_FAILED = -32803;

// What the proof found for one version of a document.
struct ProofResult {
  long version = 0;
  std::vector<Diagnostic> findings;
  std::string verdict;
};

// A document waiting for its proof: the text as it was when it changed.
struct ProofJob {
  // The job has a Document of its own, so the proof's thread can read it while the client's thread
  // goes on editing the one in `documents`.
  Document document;
  Clock::time_point due;
};

}  // namespace

// Two threads share this: the one that calls handle_body and the worker running prove_documents.
// Where both locks are held, `mutex` is taken before `output`, as when publish runs under `mutex`;
// taking them the other way round could deadlock.
struct Server {
  Send send_raw;
  ServerOptions options;
  std::mutex output;
  // The client's thread's own.
  bool initialized = false;
  bool shut_down = false;
  int exit = -1;
  // The proof's thread reads these three flags without a lock. They are written in initialize,
  // before a document can be queued, and the mutex passed through to queue and fetch a job makes
  // the writes visible to it.
  bool progress_supported = false;
  bool lens_refresh = false;
  bool hint_refresh = false;
  std::map<std::string, Document, std::less<>> documents;
  std::vector<std::string> folders;  // the workspace's, for its symbols
  // Shared with the proof's thread, under `mutex`.
  std::mutex mutex;
  std::condition_variable wake;
  // Keyed by uri, so a document has at most one job waiting and a newer text takes the place of an
  // older one.
  std::map<std::string, ProofJob> pending;
  std::string proving;  // the uri of the proof running
  // Ends the running proof early: the search is handed its address, and progress_token stops
  // waiting when it is set.
  std::atomic<bool> cancel{false};
  bool stopping = false;
  // The latest version of each open document, kept apart from `documents` so that the proof's
  // thread can compare versions without reading the client's thread's map.
  std::map<std::string, long> versions;
  std::map<std::string, ProofResult> proofs;
  // Counted up by the proof's thread alone, in run_proof without the mutex; it keeps the ids of
  // the server's own requests distinct.
  long requests_sent = 0;
  // The progress token the client has accepted, and whether it has answered.
  std::string token_answered;
  bool token_accepted = false;
  std::thread worker;

  // Both threads send, so the lock lets one message finish before the next begins. It is held
  // during send_raw, which must not send through this server again: the mutex is not recursive.
  void send(const json& message) {
    const std::lock_guard lock(output);
    send_raw(message);
  }
};

namespace {

json response(const json& id, json result) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

json error_response(const json& id, int code, std::string message) {
  return {
      {"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", std::move(message)}}}};
}

json notification(std::string_view method, json params) {
  return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

// Gives -1 for a character that is no hex digit, which tells path_of to keep the `%` as it stands.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The file a file: uri names, its escapes read; other uris as they stand.
std::string path_of(std::string_view uri) {
  constexpr std::string_view FILE_SCHEME = "file://";
  if (!uri.starts_with(FILE_SCHEME)) return std::string(uri);
  uri.remove_prefix(FILE_SCHEME.size());
  std::string path;
  for (std::size_t at = 0; at < uri.size(); ++at) {
    // For `%20` the digits give 2 * 16 + 0 = 32, a space. Decoded bytes are not read again, so
    // `%2541` becomes `%41`.
    if (uri[at] == '%' && at + 2 < uri.size() && hex_value(uri[at + 1]) >= 0 &&
        hex_value(uri[at + 2]) >= 0) {
      path += static_cast<char>(hex_value(uri[at + 1]) * 16 + hex_value(uri[at + 2]));
      at += 2;
    } else {
      path += uri[at];
    }
  }
  return path;
}

// The file: uri of a path, its bytes other than letters, digits and
// "/-._~" escaped.
std::string uri_of(std::string_view path) {
  constexpr std::string_view HEX = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char c : path) {
    // The byte must be unsigned before it is shifted into an index. 0xC3 is 195: 195 >> 4 is 12
    // and 195 & 15 is 3, giving `%C3`. As a negative char it would index outside HEX.
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::string_view("/-._~").find(c) != std::string_view::npos;
    if (plain)
      uri += c;
    else
      uri += {'%', HEX[byte >> 4], HEX[byte & 15]};
  }
  return uri;
}

// The diagnostics of a document: its fast findings, and the proof's once
// it is done for this version.
void publish(Server& server, const Document& document, const std::vector<Diagnostic>* proof) {
  // A publishDiagnostics message replaces what the client showed for the uri, so the fast findings
  // are sent again along with the proof's.
  json diagnostics = json::array();
  for (const Diagnostic& diagnostic : document.diagnostics)
    diagnostics.push_back(to_json(diagnostic));
  if (proof != nullptr)
    for (const Diagnostic& diagnostic : *proof) diagnostics.push_back(to_json(diagnostic));
  server.send(notification(
      "textDocument/publishDiagnostics",
      {{"uri", document.uri}, {"version", document.version}, {"diagnostics", diagnostics}}));
}

// ---------------------------------------------------------------- the proof

struct ProgressReport {
  Server* server;
  std::string token;
};

// The context is the ProgressReport on run_proof's stack, which outlives the call to
// prove_for_editor.
void report_progress(void* context, const std::string& step) {
  auto* progress = static_cast<ProgressReport*>(context);
  progress->server->send(notification(
      "$/progress",
      {{"token", progress->token}, {"value", {{"kind", "report"}, {"message", step}}}}));
}

// The proof's findings where the editor shows them; one about the game
// as a whole stands at the winning action, or the first line.
std::vector<Diagnostic> placed_proof(const Document& document, const EditorProof& proof) {
  std::vector<Diagnostic> placed;
  // Dereferenced without a test, because changed() queues a document only when its input is
  // loaded.
  const GameInput& input = *document.input;
  for (const Finding& finding : proof.findings) {
    const PlacedFinding at = placed_finding(input, finding);
    MessagePlace place = at.place;
    if (place.line == 0)
      place = field_place(input, action_field(ACTION_COUNT, action_line::COMMAND));
    placed.push_back(diagnostic_at(document, place, finding.severity, at.what));
  }
  return placed;
}

// Asks the client for a progress token and waits a while for its answer:
// progress is reported only on a token the client has accepted.
bool progress_token(Server& server, const std::string& token) {
  // Sent before the lock is taken. An answer that comes in between is not lost, since wait_for
  // tests its condition before it sleeps.
  server.send({{"jsonrpc", "2.0"},
               {"id", token},
               {"method", "window/workDoneProgress/create"},
               {"params", {{"token", token}}}});
  std::unique_lock lock(server.mutex);
  // The answer comes in through handle_body on the client's thread, which stores it and notifies.
  // A cancel or a shutdown ends the wait too; after two seconds of silence the proof runs without
  // progress.
  server.wake.wait_for(lock, std::chrono::seconds(2), [&] {
    return server.token_answered == token || server.stopping || server.cancel;
  });
  return server.token_answered == token && server.token_accepted;
}

// A proof run, and the progress token it reported on (empty for none),
// which ends once its findings are published.
struct ProofRun {
  EditorProof proof;
  std::string token;
};

// Called without the mutex, so the client's thread can go on answering and set `cancel` while the
// search runs.
ProofRun run_proof(Server& server, const Document& document) {
  ProgressReport progress{&server, "tamblewick-proof-" + std::to_string(++server.requests_sent)};
  ProofOptions options{server.options.threads, server.options.max_states, &server.cancel, nullptr,
                       nullptr};
  const bool reported = server.progress_supported && progress_token(server, progress.token);
  if (reported) {
    server.send(notification("$/progress",
                             {{"token", progress.token},
                              {"value", {{"kind", "begin"}, {"title", "Proving the game"}}}}));
    options.progress = report_progress;
    options.progress_context = &progress;
  }
  return {prove_for_editor(*document.input->checked.world, options),
          reported ? progress.token : ""};
}

void end_progress(Server& server, const ProofRun& run) {
  // No `begin` was sent, so there is no progress to end.
  if (run.token.empty()) return;
  server.send(notification(
      "$/progress",
      {{"token", run.token}, {"value", {{"kind", "end"}, {"message", run.proof.verdict}}}}));
}

// Makes the client ask again for lenses and hints, so that "proving…" gives way to the verdict.
// Each request is sent only if initialize found the client supports it.
void refresh_lenses(Server& server) {
  for (const auto& [wanted, method] :
       {std::pair{server.lens_refresh, "workspace/codeLens/refresh"},
        std::pair{server.hint_refresh, "workspace/inlayHint/refresh"}}) {
    if (!wanted) continue;
    server.send({{"jsonrpc", "2.0"},
                 {"id", "tamblewick-refresh-" + std::to_string(++server.requests_sent)},
                 {"method", method}});
  }
}

// The proof's thread: the document whose text has rested longest is
// proved, unless it changes meanwhile.
void prove_documents(Server& server) {
  std::unique_lock lock(server.mutex);
  // The mutex is held except during waits and the proof itself. After each wait the loop starts
  // afresh, because `pending` and `stopping` may have changed meanwhile.
  while (!server.stopping) {
    if (server.pending.empty()) {
      server.wake.wait(lock);
      continue;
    }
    // The earliest due time wins; on a tie the first uri in the map's order stays, as the
    // comparison is strict.
    auto next = server.pending.begin();
    for (auto job = server.pending.begin(); job != server.pending.end(); ++job)
      if (job->second.due < next->second.due) next = job;
    // The job may be replaced while this waits: its due time is kept here.
    if (const Clock::time_point due = next->second.due; Clock::now() < due) {
      server.wake.wait_until(lock, due);
      continue;
    }
    // Moved out before the job is erased, so that nothing refers into `pending` once the lock is
    // released.
    const Document document = std::move(next->second.document);
    server.pending.erase(next);
    server.proving = document.uri;
    // Cleared under the same hold of the lock that saw `stopping` false, so the cancel of a
    // shutdown cannot be wiped out here.
    server.cancel = false;
    lock.unlock();
    const ProofRun run = run_proof(server, document);
    std::vector<Diagnostic> findings = placed_proof(document, run.proof);
    lock.lock();
    server.proving.clear();
    const auto version = server.versions.find(document.uri);
    // A change or close during the proof sets `cancel` and alters or removes the version, and the
    // result is dropped. A proof ended by its state limit or the game's size is still stored, so
    // the editor can show why.
    if (!server.cancel && version != server.versions.end() && version->second == document.version &&
        run.proof.end != ProofEnd::interrupted) {
      server.proofs[document.uri] = {document.version, findings, run.proof.verdict};
      // Published while the mutex is held, as in changed(), so that findings for an old text
      // cannot follow those for a newer one.
      publish(server, document, &server.proofs[document.uri].findings);
      refresh_lenses(server);
    }
    end_progress(server, run);
  }
}

// ---------------------------------------------------------------- documents

// A document's text changed: its fast findings now, its proof after a pause.
void changed(Server& server, Document& document) {
  // Done before the lock is taken, so the analysis does not hold up the proof's thread.
  analyse(document);
  const std::lock_guard lock(server.mutex);
  server.versions[document.uri] = document.version;
  server.proofs.erase(document.uri);
  // Dropped even if the new text does not load, so the older one is not proved. A new job restarts
  // the pause: with a delay of 750 ms, edits at 0 and 500 ms make the proof due at 1250 ms.
  server.pending.erase(document.uri);
  if (server.proving == document.uri) server.cancel = true;
  if (document.input && document.input->loaded())
    server.pending[document.uri] = ProofJob{document, Clock::now() + server.options.proof_delay};
  // Wakes the proof's thread to work out its next due time again, or to leave progress_token when
  // `cancel` was set.
  server.wake.notify_all();
  publish(server, document, nullptr);
}

// A change applied to a text, its line starts kept with it.
void apply_change(std::string& text, LineStarts& lines, const json& change) {
  const std::string& changed_text = change.at("text").get_ref<const std::string&>();
  if (!change.contains("range")) {
    text = changed_text;
  } else {
    const Range range = range_from(change.at("range"));
    const std::size_t begin = offset_of(text, lines, range.start);
    // A range that ends before it starts becomes an insertion at its start. In "abc", replacing
    // offsets 1 to 2 with "XY" gives "aXYc".
    const std::size_t end = std::max(begin, offset_of(text, lines, range.end));
    text.replace(begin, end - begin, changed_text);
  }
  // The next change's range refers to the text as this one left it, so the line starts are found
  // again each time.
  lines = line_starts(text);
}

void did_open(Server& server, const json& params) {
  const json& item = params.at("textDocument");
  Document opened;
  opened.uri = item.at("uri").get<std::string>();
  opened.path = path_of(opened.uri);
  opened.version = item.value("version", 0L);
  opened.text = item.at("text").get<std::string>();
  // The key is read before the move gives opened.uri away. Opening a uri that is already open
  // overwrites the earlier document.
  Document& document = server.documents[opened.uri];
  document = std::move(opened);
  changed(server, document);
}

// The pointer leads into server.documents and holds until that entry is erased.
Document* open_document(Server& server, const json& params) {
  const auto found = server.documents.find(params.at("textDocument").at("uri").get<std::string>());
  return found == server.documents.end() ? nullptr : &found->second;
}

// The changes are applied together or, when one cannot be read, not at all.
void did_change(Server& server, const json& params) {
  Document* document = open_document(server, params);
  if (document == nullptr) return;
  // The changes go to copies: apply_change throws on one it cannot read, and document->text is
  // then still the old text.
  std::string text = document->text;
  LineStarts lines = line_starts(text);
  for (const json& change : params.at("contentChanges")) apply_change(text, lines, change);
  document->text = std::move(text);
  // Without a version from the client the number goes up by one, so a proof of the previous text
  // does not match.
  document->version = params.at("textDocument").value("version", document->version + 1);
  changed(server, *document);
}

void did_close(Server& server, const json& params) {
  Document* document = open_document(server, params);
  if (document == nullptr) return;
  {
    const std::lock_guard lock(server.mutex);
    // With the version gone and a running proof cancelled, prove_documents will not publish for
    // this uri after the empty list below.
    server.pending.erase(document->uri);
    server.versions.erase(document->uri);
    server.proofs.erase(document->uri);
    if (server.proving == document->uri) server.cancel = true;
  }
  // An empty list clears the findings the client still shows.
  server.send(notification("textDocument/publishDiagnostics",
                           {{"uri", document->uri}, {"diagnostics", json::array()}}));
  // Comes last, because `document` points into this map.
  server.documents.erase(document->uri);
}

// ---------------------------------------------------------------- requests

json initialize(Server& server, const json& params) {
  const json capabilities = params.value("capabilities", json::object());
  // Walks the nested objects one name at a time; a missing part, or an end that is no boolean,
  // counts as unsupported.
  const auto supports = [&](std::initializer_list<const char*> path) {
    const json* at = &capabilities;
    for (const char* part : path) {
      if (!at->is_object() || !at->contains(part)) return false;
      at = &(*at)[part];
    }
    return at->is_boolean() && at->get<bool>();
  };
  server.progress_supported = supports({"window", "workDoneProgress"});
  server.lens_refresh = supports({"workspace", "codeLens", "refreshSupport"});
  server.hint_refresh = supports({"workspace", "inlayHint", "refreshSupport"});
  if (const json options = params.value("initializationOptions", json::object());
      options.is_object()) {
    if (options.contains("proofDelay"))
      server.options.proof_delay =
          std::chrono::milliseconds(options.at("proofDelay").get<unsigned>());
    if (options.contains("threads")) server.options.threads = options.at("threads").get<unsigned>();
    if (options.contains("maxStates"))
      server.options.max_states = options.at("maxStates").get<std::uint64_t>();
  }
  // A null here is looped over zero times, and rootUri is then tried instead.
  for (const json& folder : params.value("workspaceFolders", json::array()))
    if (folder.is_object() && folder.contains("uri"))
      server.folders.push_back(path_of(folder["uri"].get<std::string>()));
  if (server.folders.empty() && params.contains("rootUri") && params["rootUri"].is_string())
    server.folders.push_back(path_of(params["rootUri"].get<std::string>()));
  // Set after params have been read: an initialize refused for a bad value leaves the server still
  // waiting for one.
  server.initialized = true;
  // Change kind 2 is the protocol's incremental sync, which is why apply_change takes ranges. The
  // utf-16 encoding sets how columns are counted, and inlay_hints measures its line in the same
  // units.
  return {{"capabilities",
           {{"positionEncoding", "utf-16"},
            {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
            {"hoverProvider", true},
            {"definitionProvider", true},
            {"referencesProvider", true},
            {"documentHighlightProvider", true},
            {"renameProvider", {{"prepareProvider", true}}},
            {"documentSymbolProvider", true},
            {"workspaceSymbolProvider", true},
            {"completionProvider", {{"triggerCharacters", {"\"", "[", "{", ","}}}},
            {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}},
            {"codeLensProvider", {{"resolveProvider", false}}},
            {"inlayHintProvider", true},
            {"documentFormattingProvider", true}}},
          {"serverInfo", {{"name", "tamblewick"}, {"version", TAMBLEWICK_VERSION}}}};
}

// The winning action's id where it stands, and what the proof says of it.
struct Verdict {
  Range range;
  std::string text;
};

std::optional<Verdict> verdict(Server& server, const Document& document) {
  for (const IndexedRecord& record : document.index.records) {
    if (record.kind != RecordKind::action ||
        record_number(document, RecordKind::action, record.id) != ACTION_COUNT)
      continue;
    // The proof's thread writes `proofs`, so the verdict is copied into the result before the lock
    // is released. A proof of another version counts as unknown.
    const std::lock_guard lock(server.mutex);
    const auto proof = server.proofs.find(document.uri);
    const bool known = proof != server.proofs.end() && proof->second.version == document.version;
    return Verdict{range_of(document, record.id_span), known ? proof->second.verdict : "proving…"};
  }
  return std::nullopt;
}

json code_lenses(Server& server, const Document& document) {
  const std::optional<Verdict> found = verdict(server, document);
  if (!found) return json::array();
  return json::array(
      {{{"range", to_json(found->range)}, {"command", {{"title", found->text}, {"command", ""}}}}});
}

json inlay_hints(Server& server, const Document& document) {
  const std::optional<Verdict> found = verdict(server, document);
  if (!found) return json::array();
  const Position end{found->range.start.line, utf16_length(line_text(document.text, document.lines,
                                                                     found->range.start.line))};
  return json::array({{{"position", to_json(end)}, {"label", found->text}, {"paddingLeft", true}}});
}

// The sources under the workspace's folders that are not open, each read
// from its file: a bounded walk that leaves out hidden folders.
std::vector<Document> unopened_sources(const Server& server) {
  constexpr std::size_t SOURCES_LIMIT = 256;
  std::vector<Document> found;
  for (const std::string& folder : server.folders) {
    std::error_code error;
    // Failures land in `error` instead of being thrown, so a folder that cannot be opened is
    // passed over and the next one is tried.
    auto walk = std::filesystem::recursive_directory_iterator(
        folder, std::filesystem::directory_options::skip_permission_denied, error);
    for (auto end = std::filesystem::recursive_directory_iterator(); !error && walk != end;
         walk.increment(error)) {
      const std::filesystem::path& path = walk->path();
      // The walk would otherwise enter this folder on its next increment. The workspace folder
      // itself is not tested, since the walk yields what lies inside it.
      if (walk->is_directory(error) && path.filename().string().starts_with(".")) {
        walk.disable_recursion_pending();
        continue;
      }
      if (!walk->is_regular_file(error) || !is_source_path(path.string())) continue;
      const std::string uri = uri_of(path.string());
      // Open documents are left out because workspace_symbols takes them from memory, with their
      // unsaved edits. The limit counts the sources of all folders together.
      if (server.documents.contains(uri) || found.size() >= SOURCES_LIMIT) continue;
      WholeFile text = read_whole_file(path.string(), SOURCE_SIZE_LIMIT);
      if (text.error != 0) continue;
      Document document;
      document.uri = uri;
      document.text = std::move(text.bytes);
      document.lines = line_starts(document.text);
      document.index = index_source(document.text);
      found.push_back(std::move(document));
    }
  }
  return found;
}

json workspace_symbols(Server& server, const json& params) {
  const std::string query = params.value("query", std::string());
  json symbols = json::array();
  for (const auto& [uri, document] : server.documents)
    add_workspace_symbols(document, query, symbols);
  for (const Document& document : unopened_sources(server))
    add_workspace_symbols(document, query, symbols);
  return symbols;
}

// A request on a document, answered from it; null for a document not open.
json document_request(Server& server, std::string_view method, const json& params) {
  Document* found = open_document(server, params);
  if (found == nullptr) return nullptr;
  const Document& document = *found;
  if (method == "textDocument/documentSymbol") return document_symbols(document);
  if (method == "textDocument/codeAction")
    return code_actions(document, range_from(params.at("range")));
  if (method == "textDocument/codeLens") return code_lenses(server, document);
  if (method == "textDocument/inlayHint") return inlay_hints(server, document);
  if (method == "textDocument/formatting") return formatting(document);
  // Read here and not sooner: the requests above need no position, and a missing one would throw.
  const Position position = position_from(params.at("position"));
  if (method == "textDocument/hover") return hover(document, position);
  if (method == "textDocument/definition") return definition(document, position);
  if (method == "textDocument/references")
    return references(document, position,
                      params.value("context", json::object()).value("includeDeclaration", true));
  if (method == "textDocument/documentHighlight") return highlights(document, position);
  if (method == "textDocument/prepareRename") return prepare_rename(document, position);
  if (method == "textDocument/rename")
    return rename(document, position, params.at("newName").get<std::string>());
  // Completion is what remains, given that request() lets through only the methods in
  // DOCUMENT_REQUESTS.
  return completion(document, position);
}

// A method listed here needs its own branch in document_request; without one it would be answered
// as a completion.
constexpr std::string_view DOCUMENT_REQUESTS[]{
    "textDocument/documentSymbol",    "textDocument/codeAction", "textDocument/codeLens",
    "textDocument/inlayHint",         "textDocument/formatting", "textDocument/hover",
    "textDocument/definition",        "textDocument/references", "textDocument/prepareRename",
    "textDocument/documentHighlight", "textDocument/rename",     "textDocument/completion"};

bool is_document_request(std::string_view method) {
  return std::find(std::begin(DOCUMENT_REQUESTS), std::end(DOCUMENT_REQUESTS), method) !=
         std::end(DOCUMENT_REQUESTS);
}

void request(Server& server, const json& id, std::string_view method, const json& params) {
  if (method == "initialize") {
    if (server.initialized) {
      server.send(error_response(id, INVALID_REQUEST, "the server is already initialized"));
      return;
    }
    server.send(response(id, initialize(server, params)));
    return;
  }
  // The order of these tests decides the error: a request before initialize gets
  // SERVER_NOT_INITIALIZED, one after shutdown gets INVALID_REQUEST.
  if (!server.initialized) {
    server.send(error_response(id, SERVER_NOT_INITIALIZED, "initialize comes first"));
    return;
  }
  if (server.shut_down) {
    server.send(error_response(id, INVALID_REQUEST, "the server is shut down"));
    return;
  }
  if (method == "shutdown") {
    // This does not end the reading loop. The `exit` notification does, and it chooses its code by
    // this flag.
    server.shut_down = true;
    server.send(response(id, nullptr));
  } else if (method == "workspace/symbol") {
    server.send(response(id, workspace_symbols(server, params)));
  } else if (is_document_request(method)) {
    server.send(response(id, document_request(server, method, params)));
  } else {
    server.send(error_response(id, METHOD_NOT_FOUND, "no method " + std::string(method)));
  }
}

void notified(Server& server, std::string_view method, const json& params) {
  if (method == "exit") {
    // Handled before the test below, so a client can also end a server it never initialized; the
    // code is then 1.
    server.exit = server.shut_down ? 0 : 1;
    return;
  }
  if (!server.initialized || server.shut_down) return;
  if (method == "textDocument/didOpen") did_open(server, params);
  if (method == "textDocument/didChange") did_change(server, params);
  if (method == "textDocument/didClose") did_close(server, params);
  // Others (initialized, $/cancelRequest, didSave, configuration) ask nothing of it.
}

// Null and fractional ids are refused.
bool valid_id(const json& id) {
  return id.is_string() || id.is_number_integer();
}

}  // namespace

// Both flags are set under the mutex, so the worker cannot miss them between its test and its
// wait. The join must come before the delete, since the worker uses the Server until it returns.
void ServerDeleter::operator()(Server* server) const {
  {
    const std::lock_guard lock(server->mutex);
    server->stopping = true;
    server->cancel = true;
  }
  server->wake.notify_all();
  // Not joinable if start_server could not create the thread and the handle is being unwound.
  if (server->worker.joinable()) server->worker.join();
  delete server;
}

ServerHandle start_server(Send send, const ServerOptions& options) {
  ServerHandle server(new Server);
  server->send_raw = std::move(send);
  server->options = options;
  // Started last, because the thread may use send_raw and the options at once. The reference is to
  // the heap object, so it stays valid when the handle is moved.
  server->worker = std::thread(prove_documents, std::ref(*server));
  return server;
}

void handle_unreadable(Server& server, std::string_view why) {
  server.send(error_response(nullptr, PARSE_ERROR, "unreadable message: " + std::string(why)));
}

void handle_body(Server& server, std::string_view body) {
  // The last argument turns exceptions off: bad JSON comes back as a discarded value.
  const json message = json::parse(body, nullptr, false);
  if (message.is_discarded()) {
    server.send(error_response(nullptr, PARSE_ERROR, "the message is no JSON"));
    return;
  }
  const json id = message.is_object() && message.contains("id") ? message["id"] : json();
  const bool has_id = message.is_object() && message.contains("id");
  if (!message.is_object() || (has_id && !valid_id(id)) || message.value("jsonrpc", "") != "2.0") {
    // An id of the wrong type is not echoed; null stands in for it.
    server.send(error_response(has_id && valid_id(id) ? id : json(), INVALID_REQUEST,
                               "not a JSON-RPC 2.0 message"));
    return;
  }
  if (!message.contains("method")) {
    // A response to one of the server's own requests: the proof may wait
    // for its progress token.
    if (!has_id || (!message.contains("result") && !message.contains("error"))) {
      server.send(error_response(id, INVALID_REQUEST, "neither a request nor a response"));
      return;
    }
    // Kept for progress_token, which compares the id with the token it asked for. The server's own
    // requests have string ids, so others are ignored.
    if (id.is_string()) {
      const std::lock_guard lock(server.mutex);
      server.token_answered = id.get<std::string>();
      server.token_accepted = !message.contains("error");
    }
    server.wake.notify_all();
    return;
  }
  const json& method = message["method"];
  const json params = message.value("params", json::object());
  if (!method.is_string() || !(params.is_object() || params.is_array())) {
    // A notification gets no answer even when malformed, as JSON-RPC requires.
    if (has_id)
      server.send(
          error_response(id, INVALID_REQUEST, "a method must be a text and params a structure"));
    return;
  }
  // Features and reads of params report failure by throwing. For a request the catches turn that
  // into an error response; for a notification it is dropped.
  try {
    if (has_id)
      request(server, id, method.get_ref<const std::string&>(), params);
    else
      notified(server, method.get_ref<const std::string&>(), params);
  } catch (const json::exception& error) {
    if (has_id)
      server.send(
          error_response(id, INVALID_PARAMS, std::string("invalid params: ") + error.what()));
  } catch (const RequestFailed& failure) {
    if (has_id) server.send(error_response(id, REQUEST_FAILED, failure.message));
  }
}

int exit_code(const Server& server) {
  return server.exit;
}

int serve_standard_streams(const ServerOptions& options) {
  // Atomic, as the callback also runs on the proof's thread. Declared before `server`, so it
  // outlives that thread.
  std::atomic<bool> write_failed{false};
  ServerHandle server = start_server(
      [&write_failed](const json& message) {
        // The replace handler puts U+FFFD for invalid UTF-8, where dump would otherwise throw.
        const std::string frame =
            framed(message.dump(-1, ' ', false, json::error_handler_t::replace));
        // Without the flush a message could sit in stdio's buffer while the client waits for it.
        if (std::fwrite(frame.data(), 1, frame.size(), stdout) != frame.size() ||
            std::fflush(stdout) != 0)
          write_failed = true;
      },
      options);
  FrameReader reader;
  char buffer[1 << 16];
  while (exit_code(*server) < 0 && !write_failed) {
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // A signal may interrupt the read without ending the input; 0 bytes or another error does end
    // the loop.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    feed(reader, std::string_view(buffer, static_cast<std::size_t>(got)));
    // One read may bring several frames or part of one, so frames are taken until none is
    // complete. Those after `exit` are not handled.
    while (exit_code(*server) < 0) {
      const std::optional<Frame> frame = next_frame(reader);
      if (!frame) break;
      if (frame->error.empty())
        handle_body(*server, frame->body);
      else
        handle_unreadable(*server, frame->error);
    }
  }
  // Worked out before reset() destroys the server. A failed write outranks the rest, and input
  // that ends without `exit` gives 1.
  const int code = write_failed ? 2 : exit_code(*server) < 0 ? 1 : exit_code(*server);
  server.reset();
  return code;
}

}  // namespace tamblewick::lsp
