// One layout for the help of every command.
#include "app/help_format.hpp"

#include <cerrno>
#include <iostream>
#include <sstream>

#include "app/commands.hpp"
#include "gamefile/report.hpp"

namespace tamblewick {

namespace {

// Where the descriptions of options and commands begin.
constexpr std::size_t TERM_COLUMN = 24;

// Splits at any white space, so runs of blanks vanish and no word is empty.
std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

// "-o, --output FILE", "--bless [THREAD...]", "GAME".
std::string term(const CLI::Option& option) {
  // An argument given by position has no dashes or value to show, only its name.
  if (!option.nonpositional()) return option.get_name();
  std::string names;
  for (const auto& name : option.get_snames()) names += (names.empty() ? "-" : ", -") + name;
  for (const auto& name : option.get_lnames()) names += (names.empty() ? "--" : ", --") + name;
  // A type size of zero marks a flag, which takes no value.
  if (option.get_type_size() == 0) return names;
  std::string value = option.get_option_text();
  // The option's own text wins; otherwise the type name is used up to its first colon, leaving out
  // the validator descriptions that CLI11 appends there.
  if (value.empty()) value = option.get_type_name().substr(0, option.get_type_name().find(':'));
  return names + " " + value;
}

// A term and its description: on one line when the term leaves room, the
// description on the lines below it when not.
std::string entry(const std::string& name, const std::string& description) {
  auto lines = wrapped(description, TERM_COLUMN);
  // An empty description wraps to no lines, and the code below needs a first line to put the term
  // on.
  if (lines.empty()) lines.emplace_back();
  const std::string head = "  " + name;
  // At least two blanks must separate term and description. "-o, --output FILE" makes a head of 19
  // characters, which replaces 19 of the 24 blanks of indent and leaves 5.
  if (head.size() + 2 <= TERM_COLUMN) {
    lines.front().replace(0, head.size(), head);
    return joined(lines);
  }
  return head + "\n" + joined(lines);
}

// Climbs to the root and builds the name on the way back, so a nested command is shown as the user
// types it, parents first.
std::string command_path(const CLI::App& app) {
  const CLI::App* parent = app.get_parent();
  return parent == nullptr ? app.get_name() : command_path(*parent) + " " + app.get_name();
}

std::string usage(const CLI::App& app, const std::vector<const CLI::Option*>& arguments,
                  bool has_options, bool has_commands) {
  std::string line = "Usage: " + command_path(app);
  if (has_options) line += " [OPTIONS]";
  for (const CLI::Option* argument : arguments) {
    std::string name = argument->get_name();
    // The dots go inside the brackets: an optional argument FILE that takes several values appears
    // as [FILE...].
    if (argument->get_items_expected_max() > 1) name += "...";
    line += " " + (argument->get_required() ? name : "[" + name + "]");
  }
  if (has_commands) line += "\n       " + command_path(app) + " COMMAND [OPTIONS] ...";
  return line + "\n";
}

}  // namespace

int printed(int exit_code) {
  // Cleared first so that an older error is not reported as the reason. The flush then forces
  // buffered text out, so a full disk or closed pipe shows here, while the exit code can still
  // change.
  errno = 0;
  std::cout.flush();
  if (std::cout.good()) return exit_code;
  report_error("standard output", cannot("write", errno));
  return EXIT_CANNOT_WRITE;
}

// Fills each line with as many words as fit, the indent included. At indent 24 and width 80, a
// line of 50 characters takes a word of 5 (24 + 50 + 1 + 5 = 80) but not one of 6. A word too long
// for any line stands whole on its own. Line feeds in the text are kept as breaks, and an empty
// paragraph gives an empty line without indent.
std::vector<std::string> wrapped(const std::string& text, std::size_t indent, std::size_t width) {
  std::vector<std::string> lines;
  std::istringstream paragraphs(text);
  for (std::string paragraph; std::getline(paragraphs, paragraph);) {
    std::string line;
    for (const auto& word : words_of(paragraph)) {
      if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
        lines.push_back(std::string(indent, ' ') + line);
        line.clear();
      }
      line += (line.empty() ? "" : " ") + word;
    }
    lines.push_back(line.empty() ? std::string() : std::string(indent, ' ') + line);
  }
  return lines;
}

std::string help_text(const CLI::App& app) {
  const auto arguments =
      app.get_options([](const CLI::Option* option) { return !option->nonpositional(); });
  // An empty group is CLI11's way to hide an option, and commands are filtered alike below.
  // Section headings and the usage line both follow these filtered lists.
  const auto options = app.get_options([](const CLI::Option* option) {
    return option->nonpositional() && !option->get_group().empty();
  });
  const auto commands =
      app.get_subcommands([](const CLI::App* command) { return !command->get_group().empty(); });
  std::string out = usage(app, arguments, !options.empty(), !commands.empty());
  if (!app.get_description().empty()) out += "\n" + joined(wrapped(app.get_description(), 0));
  if (!arguments.empty()) {
    out += "\nArguments:\n";
    for (const CLI::Option* argument : arguments)
      out += entry(term(*argument), argument->get_description());
  }
  if (!options.empty()) {
    out += "\nOptions:\n";
    for (const CLI::Option* option : options)
      out += entry(term(*option), option->get_description());
  }
  if (!commands.empty()) {
    out += "\nCommands:\n";
    for (const CLI::App* command : commands)
      out += entry(command->get_name(), command->get_description());
  }
  if (!app.get_footer().empty()) out += "\n" + joined(wrapped(app.get_footer(), 0));
  return out;
}

void use_help_layout(CLI::App& app) {
  app.formatter_fn(
      [](const CLI::App* shown, std::string, CLI::AppFormatMode) { return help_text(*shown); });
  // The empty filter selects all the subcommands, whereas a call without arguments would give only
  // those parsed. The recursion reaches nested ones too.
  for (CLI::App* command : app.get_subcommands({})) use_help_layout(*command);
}

}  // namespace tamblewick
