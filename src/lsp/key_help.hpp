#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tamblewick::lsp {

// The source format's reference, read from its own tables: each key's
// entry as a hover shows it and completion offers it.

extern const std::string_view SOURCE_REFERENCE;  // docs/source-format.md

struct KeyEntry {
  std::string key;
  std::string help;  // "`Room.name`, shown in the status bar. Default: empty. 40 characters; ..."
};

// The keys of a table of the source ("game", "rooms", "items", "actions",
// and the exit's own keys as "exits"), in the reference's order.
const std::vector<KeyEntry>& table_keys(std::string_view table);

// The entry of a key in a table; empty when the reference has none.
std::string key_help(std::string_view table, std::string_view key);

}  // namespace tamblewick::lsp
