#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

namespace tamblewick::lsp {

// The language server for game sources: it answers a client's messages
// (the Language Server Protocol's JSON-RPC bodies) from the compiler, the
// checker and the analyses, and proves each source in the background.

struct ServerOptions {
  // How long the text must rest before the proof starts.
  std::chrono::milliseconds proof_delay{750};
  unsigned threads = 0;          // the proof's: 0, every core
  std::uint64_t max_states = 0;  // the proof's limit: 0, what fits in about 1 GiB
};

// Where the server's messages go; called from the server's threads one at
// a time.
using Send = std::function<void(const nlohmann::json& message)>;

struct Server;
struct ServerDeleter {
  void operator()(Server* server) const;  // stops the proof's thread first
};
using ServerHandle = std::unique_ptr<Server, ServerDeleter>;

ServerHandle start_server(Send send, const ServerOptions& options = {});

// Answers one message's body, as read from its frame.
void handle_body(Server& server, std::string_view body);
// Answers a frame that could not be read: a parse error.
void handle_unreadable(Server& server, std::string_view why);

// After `exit`: the exit code the protocol asks for (0 after shutdown, 1
// without it); -1 while the server runs.
int exit_code(const Server& server);

// Serves a client over standard input and output until it says exit or
// its input ends: the exit code (0 after shutdown, 1 otherwise, 2 when the
// output cannot be written).
int serve_standard_streams(const ServerOptions& options);

}  // namespace tamblewick::lsp
