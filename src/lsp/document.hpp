#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checks/game_input.hpp"
#include "lsp/source_index.hpp"
#include "lsp/text_positions.hpp"

namespace tamblewick::lsp {

using nlohmann::json;

// A did-you-mean turned into an edit: the misspelt name, and what it
// should be.
struct Fix {
  Range range;
  std::string replacement;
};

// A finding where the editor shows it.
struct Diagnostic {
  Range range;
  Severity severity = Severity::error;
  std::string message;
  std::optional<Fix> fix;
};

// An open source as the editor has it, and what the server made of it.
struct Document {
  std::string uri;
  std::string path;  // the file the uri names, for the compiler's messages
  long version = 0;
  std::string text;
  LineStarts lines;
  bool too_large = false;                        // over SOURCE_SIZE_LIMIT: not compiled
  std::shared_ptr<const GameInput> input;        // this text compiled and checked
  std::shared_ptr<const GameInput> last_loaded;  // the last text whose game loaded
  SourceIndex index;                             // the last text the parser read
  std::vector<Diagnostic> diagnostics;           // compile's and check's findings
};

// Compiles the document's text and finds what it names, keeping the last
// game that loaded and the last index that parsed for a text that does not.
void analyse(Document& document);

// A finding at its place in the source: the name or value there, or the
// place itself.
Diagnostic diagnostic_at(const Document& document, const MessagePlace& place, Severity severity,
                         std::string message);

json to_json(const Position& position);
json to_json(const Range& range);
json to_json(const Diagnostic& diagnostic);
Position position_from(const json& position);  // throws json::exception when it is none
Range range_from(const json& range);

// The compiler's line and character column (from 1) of a protocol position.
struct Place {
  long line = 1;
  long column = 1;
};
Place compiler_place(const Document& document, Position position);
Range range_of(const Document& document, const Span& span);

// A request the server cannot do, said to the client as the request's
// error (RequestFailed).
struct RequestFailed {
  std::string message;
};

// The editor's features on one document, as the protocol's results.
json hover(const Document& document, Position position);
json definition(const Document& document, Position position);
json references(const Document& document, Position position, bool with_declaration);
json highlights(const Document& document, Position position);
json prepare_rename(const Document& document, Position position);
json rename(const Document& document, Position position, const std::string& new_name);
json document_symbols(const Document& document);
void add_workspace_symbols(const Document& document, std::string_view query, json& symbols);
json completion(const Document& document, Position position);
json code_actions(const Document& document, const Range& range);
json formatting(const Document& document);

// The record number an id has in the last game that loaded; 0 when none.
int record_number(const Document& document, RecordKind kind, std::string_view id);

}  // namespace tamblewick::lsp
