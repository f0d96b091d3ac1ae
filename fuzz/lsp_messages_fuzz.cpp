// The language server's message reader and dispatch: any bytes on its
// input are read as frames and answered, each answer a JSON-RPC 2.0
// message, and nothing crashes. The session starts initialized, so that
// documents are opened, changed and asked about.
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "lsp/frames.hpp"
#include "lsp/server.hpp"

using namespace tamblewick;
using nlohmann::json;

namespace {

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "lsp messages: %s\n", what);
  std::abort();
}

void answer(lsp::Server& server, lsp::FrameReader& reader) {
  while (std::optional<lsp::Frame> frame = lsp::next_frame(reader)) {
    if (frame->error.empty())
      lsp::handle_body(server, frame->body);
    else
      lsp::handle_unreadable(server, frame->error);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The proof waits longer than any run: the fast paths are what is fuzzed.
  lsp::ServerHandle server = lsp::start_server([](const json& message) {
    require(message.value("jsonrpc", "") == "2.0", "an answer that is no JSON-RPC 2.0 message");
    require(message.contains("method") || message.contains("result") || message.contains("error"),
            "an answer with neither a method, a result nor an error");
  });
  lsp::handle_body(*server,
                   R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{)"
                   R"("capabilities":{},"initializationOptions":{"proofDelay":3600000}}})");
  lsp::FrameReader reader;
  // Fed in two pieces, so that a frame split across reads is read too.
  lsp::feed(reader, bytes.substr(0, size / 2));
  answer(*server, reader);
  lsp::feed(reader, bytes.substr(size / 2));
  answer(*server, reader);
  return 0;
}
