// The writer: a World back to the lines of a game file, by the field table.
#include "gamefile/writer.hpp"

#include "world/file_layout.hpp"

namespace tamblewick {

namespace {

// The value a field has on file, where the loader changes what it reads:
// articles lose the blank it adds, carried items stand at CARRIED.
struct LineWriter {
  const World& world;
  std::vector<std::string>& lines;

  template <std::size_t N>
  void operator()(int /*field*/, const FieldName& name, const FieldInfo& info,
                  const Text<N>& text) const {
    std::string_view value = text.view();
    const bool article = name.record == Record::item && info.line == item_line::ARTICLE;
    if (article && !value.empty() && value.back() == ' ') value.remove_suffix(1);
    lines.emplace_back(value);
  }

  void operator()(int /*field*/, const FieldName& name, const FieldInfo& info,
                  const Number& number) const {
    const bool location = name.record == Record::item && info.line == item_line::LOCATION;
    const bool carried = location && world.items[name.number].carried;
    lines.push_back(std::to_string(carried ? CARRIED : number));
  }
};

}  // namespace

std::vector<std::string> game_file_lines(const World& world) {
  std::vector<std::string> lines;
  lines.reserve(GAME_FILE_LINES);
  for_each_field(world, LineWriter{world, lines});
  return lines;
}

std::string game_file_text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

}  // namespace tamblewick
