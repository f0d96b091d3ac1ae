#include "gamefile/writer.hpp"

namespace tamblewick {

namespace {

void add(std::vector<std::string>& lines, std::string_view text) {
  lines.emplace_back(text);
}
void add(std::vector<std::string>& lines, Number number) {
  lines.push_back(std::to_string(number));
}

std::string_view article_on_file(const Item& item) {
  std::string_view article = item.article.view();
  if (!article.empty() && article.back() == ' ') article.remove_suffix(1);
  return article;
}

}  // namespace

std::vector<std::string> game_file_lines(const World& world) {
  std::vector<std::string> lines;
  lines.reserve(2346);
  for (const Room& room : world.rooms) {
    add(lines, room.name.view());
    add(lines, room.description.view());
    for (Number exit : room.exit) add(lines, exit);
    for (Number action : room.exit_action) add(lines, action);
    for (Number state : room.exit_state) add(lines, state);
  }
  for (const Item& item : world.items) {
    add(lines, article_on_file(item));
    add(lines, item.noun.view());
    add(lines, item.carried ? CARRIED : item.location);
    add(lines, item.examine_text_done.view());
    add(lines, item.examine_text.view());
    add(lines, item.portable_mark.view());
    add(lines, item.examine_action);
  }
  for (const Action& action : world.actions) {
    add(lines, action.command.view());
    add(lines, action.alt_command.view());
    add(lines, action.undo_command.view());
    add(lines, action.room);
    add(lines, action.response.view());
    add(lines, action.room_text.view());
    add(lines, action.room_text_done.view());
    add(lines, action.points);
    add(lines, action.once_mark.view());
    for (int j = 1; j <= 8; ++j) {
      add(lines, action.place_effect[j]);
      add(lines, action.state_need[j]);
      add(lines, action.place_need[j]);
      add(lines, action.state_effect[j]);
    }
    add(lines, action.destination);
  }
  for (const Text<255>& message : world.messages) add(lines, message.view());
  add(lines, world.status_colour);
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
