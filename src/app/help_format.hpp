#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace tamblewick {

// The help of every command in one layout, 80 columns wide: the usage, the
// description, the arguments, the options with the names of their values
// (FILE, N: never the parser's types or its rules), the commands, then the
// footer, each wrapped to the width.
inline constexpr std::size_t HELP_WIDTH = 80;

// The exit code of a command that printed to standard output (--help,
// --version, help), once what it printed is known to have been written;
// EXIT_CANNOT_WRITE, said, when it was not.
int printed(int exit_code);

// The layout, given to the program and to every subcommand it holds; run
// once all subcommands are declared.
void use_help_layout(CLI::App& app);
// The help of one command, laid out.
std::string help_text(const CLI::App& app);
// The words of text in lines of at most `width` columns, each after
// `indent` blanks; a line break in text is kept.
std::vector<std::string> wrapped(const std::string& text, std::size_t indent,
                                 std::size_t width = HELP_WIDTH);

}  // namespace tamblewick
