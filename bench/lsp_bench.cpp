// The language server's answer to a change: the demo's source compiled,
// checked and its diagnostics published, as an editor sees it after each
// key typed (the aim: within 30 ms).
#include <benchmark/benchmark.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "lsp/server.hpp"

namespace tamblewick {
namespace {

using nlohmann::json;

std::string demo_source() {
  std::ifstream file(std::string(TAMBLEWICK_SOURCE_DIR) + "/games/demo/demo.toml");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

void BM_DiagnosticsAfterAChange(benchmark::State& state) {
  const std::string text = demo_source();
  long published = 0;
  lsp::ServerHandle server = lsp::start_server([&](const json& message) {
    if (message.value("method", "") == "textDocument/publishDiagnostics") ++published;
  });
  const auto send = [&](const json& message) { lsp::handle_body(*server, message.dump()); };
  // The proof waits an hour: only the fast diagnostics are measured.
  send(
      {{"jsonrpc", "2.0"},
       {"id", 1},
       {"method", "initialize"},
       {"params",
        {{"capabilities", json::object()}, {"initializationOptions", {{"proofDelay", 3600000}}}}}});
  const std::string uri = "file:///demo.toml";
  send({{"jsonrpc", "2.0"},
        {"method", "textDocument/didOpen"},
        {"params", {{"textDocument", {{"uri", uri}, {"version", 1}, {"text", text}}}}}});
  // A letter typed into the intro (line 16) and taken out again, in turn.
  long version = 1;
  for (auto _ : state) {
    const bool typed = version % 2 == 1;
    const json range{{"start", {{"line", 15}, {"character", 9}}},
                     {"end", {{"line", 15}, {"character", typed ? 9 : 10}}}};
    send({{"jsonrpc", "2.0"},
          {"method", "textDocument/didChange"},
          {"params",
           {{"textDocument", {{"uri", uri}, {"version", ++version}}},
            {"contentChanges", json::array({{{"range", range}, {"text", typed ? "X" : ""}}})}}}});
  }
  if (published != version) state.SkipWithError("a change was not answered with diagnostics");
}
BENCHMARK(BM_DiagnosticsAfterAChange)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tamblewick
