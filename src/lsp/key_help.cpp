// Each key's entry of the source format's reference, read from its tables' rows.
#include "lsp/key_help.hpp"

#include <array>
#include <map>

namespace tamblewick::lsp {

namespace {

using Reference = std::map<std::string, std::vector<KeyEntry>, std::less<>>;

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The cells of a table row "| a | b | c |".
std::vector<std::string_view> cells(std::string_view row) {
  // The cells are views into the row, so the text behind it must outlive them. The first character
  // is dropped unchecked, so the row must not be empty. Each cell ends at a bar, and anything
  // after the last bar is left out; an empty cell still counts, which keeps the columns in place.
  std::vector<std::string_view> found;
  row.remove_prefix(1);
  for (std::size_t bar = row.find('|'); bar != std::string_view::npos; bar = row.find('|')) {
    found.push_back(trimmed(row.substr(0, bar)));
    row.remove_prefix(bar + 1);
  }
  return found;
}

// The names between backquotes in a cell: "`id`, `slot`" gives id and slot.
std::vector<std::string> quoted_names(std::string_view cell) {
  std::vector<std::string> names;
  for (std::size_t open = cell.find('`'); open != std::string_view::npos;) {
    const std::size_t close = cell.find('`', open + 1);
    // A backquote without a partner ends the search, and the names found before it are kept.
    if (close == std::string_view::npos) break;
    names.emplace_back(cell.substr(open + 1, close - open - 1));
    open = cell.find('`', close + 1);
  }
  return names;
}

// The table a section of the reference tells of: "## `[[rooms]]`" is rooms.
std::string_view section_table(std::string_view heading) {
  constexpr std::array<std::pair<std::string_view, std::string_view>, 4> sections{
      {{"`[game]`", "game"},
       {"`[[rooms]]`", "rooms"},
       {"`[[items]]`", "items"},
       {"`[[actions]]`", "actions"}}};
  // A heading not listed gives an empty name, which makes read_reference pass over rows until the
  // next listed heading.
  for (const auto& [title, table] : sections) {
    if (trimmed(heading) == title) return table;
  }
  return {};
}

Reference read_reference(std::string_view text) {
  Reference reference;
  std::string_view table;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // A deeper heading such as "### " does not match, so its rows still belong to the table above
    // it.
    if (line.starts_with("## ")) table = section_table(line.substr(3));
    // Key rows open with a backquoted name, so a rule such as "|---|" is passed over.
    if (table.empty() || !line.starts_with("| `")) continue;
    const std::vector<std::string_view> row = cells(line);
    // The fifth cell is read below, so a shorter row is left out.
    if (row.size() < 5) continue;
    const std::string by_default(row[1]);
    const std::string help = std::string(row[2]) +
                             ". Default: " + (by_default.empty() ? "none" : by_default) +
                             ". Checks: " + std::string(row[4]) + ".";
    // A row for "`id`, `slot`" adds two entries with the same help, in the order they are written.
    for (const std::string& key : quoted_names(row[0]))
      reference[std::string(table)].push_back({key, help});
  }
  // No section heading maps to exits, so its keys are added here, all five sharing one text.
  for (std::string_view key : {"to", "open_when", "closed_when", "gate", "gate_state"})
    reference["exits"].push_back(
        {std::string(key),
         "Part of an exit: `{ to = \"room\", open_when = \"action\" }`, "
         "`closed_when`, or any `gate` with its `gate_state` (default 1)."});
  return reference;
}

const Reference& reference() {
  // Parsed once, on the first call, and kept until the program ends, so references into it stay
  // good.
  static const Reference read = read_reference(SOURCE_REFERENCE);
  return read;
}

}  // namespace

const std::vector<KeyEntry>& table_keys(std::string_view table) {
  // Static, so the reference returned for an unknown table stays valid after the call.
  static const std::vector<KeyEntry> none;
  const auto found = reference().find(table);
  return found == reference().end() ? none : found->second;
}

// Entries are searched in reading order, so the first of two with the same key wins. An unknown
// table or key gives an empty string.
std::string key_help(std::string_view table, std::string_view key) {
  for (const KeyEntry& entry : table_keys(table)) {
    if (entry.key == key) return entry.help;
  }
  return {};
}

}  // namespace tamblewick::lsp
