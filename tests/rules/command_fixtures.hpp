#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/session.hpp"
#include "world/world.hpp"

namespace tamblewick::testing {

using Rows = std::vector<std::string>;

// The help text, row by row, as the runner prints it.
inline const Rows HELP = {
    "These are SOME of the commands used in this text adventure...",
    "",
    "[N]orth   [S]outh   [E]ast   [W]est   [U]p   [D]own   [In]   [O]ut   [Q]uit",
    "Get/Take...   Drop...   Help   E[x]amine...   ...All   [I]nventory",
    "",
    "If you need more help than that, you will need to ask Grumbleton.",
};

// Fills item slot `number` as the loader would: the article ends in a blank.
inline Item& put_item(World& world, int number, std::string_view article, std::string_view noun,
                      Number location, std::string_view portable_mark = "D") {
  Item& item = world.items[number];
  item.article = article;
  item.article.append(' ');
  item.noun = noun;
  item.location = location;
  item.carried = 0;
  item.portable_mark = portable_mark;
  return item;
}

inline void give_to_player(Item& item) {
  item.carried = 1;
  item.location = 0;
}

// The rows printed in answer to the `occurrence`th command typed as
// `command`: those after its prompt and the empty row below it, up to the
// status bar drawn for the next prompt or the end of the run.
inline Rows answer_to(const Rows& rows, std::string_view command, int occurrence = 1) {
  std::string prompt = ">> " + std::string(command);
  while (prompt.back() == ' ') prompt.pop_back();  // rows hold no trailing blanks
  std::size_t at = 0;
  for (; at < rows.size(); ++at) {
    if (rows[at] == prompt && --occurrence == 0) break;
  }
  if (at == rows.size()) return {"(no prompt " + prompt + ")"};
  Rows answer;
  for (at += 2; at < rows.size(); ++at) {
    const std::string& row = rows[at];
    if (row.find("No. of moves: ") != std::string::npos) break;
    if (row.rfind("Runtime error ", 0) == 0) break;
    answer.push_back(row);
  }
  return answer;
}

inline Rows answer_to(const SessionResult& session, std::string_view command, int occurrence = 1) {
  return answer_to(session.console->rows, command, occurrence);
}

}  // namespace tamblewick::testing
