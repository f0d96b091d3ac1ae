#!/usr/bin/env python3
"""The manual page documents exactly the options and commands that the
program's --help lists, command by command (man_page_lint.py checks how it
renders).

    man_page_test.py RUNNER SOURCE.scd
"""
import re
import subprocess
import sys

runner, source = sys.argv[1:3]
failures = []


def help_of(command):
    """The options and subcommands that `tamblewick [COMMAND] --help` lists."""
    result = subprocess.run([runner, *command, "--help"], capture_output=True, text=True)
    if result.returncode != 0:
        failures.append(f"{command} --help exits with {result.returncode}")
    options, commands, block = set(), [], None
    for line in result.stdout.splitlines():
        if re.match(r"^\S.*:$", line):
            block = line
        elif block == "Options:" and (m := re.match(r"^  ((?:-\w, )?--?[\w-]+)", line)):
            options.update(m.group(1).split(", "))
        elif block == "Commands:" and (m := re.match(r"^  (\w+) ", line)):
            commands.append(m.group(1))
    return options, commands


def man_page_options():
    """Options the page defines, by command: "" for the program itself."""
    documented, command = {}, None
    with open(source, encoding="utf-8") as text:
        for line in text:
            if line.startswith("# "):
                command = "" if line.strip() == "# OPTIONS" else None
            elif line.startswith("## "):
                command = line[3:].strip()
            elif command is not None and line.startswith("*-"):
                documented.setdefault(command, set()).update(
                    re.findall(r"\*(--?[\w-]+)\*", line))
    return documented


documented = man_page_options()
options, commands = help_of([])
listed = {"": options}
for command in commands:
    listed[command] = help_of([command])[0]
for command in sorted(set(listed) | set(documented)):
    name = command or "tamblewick"
    if command not in documented:
        failures.append(f"the manual page does not document {name}")
    elif command not in listed:
        failures.append(f"the manual page documents {name}, which --help does not list")
    elif documented[command] != listed[command]:
        failures.append(f"{name}: only in --help: {sorted(listed[command] - documented[command])}; "
                        f"only in the manual page: {sorted(documented[command] - listed[command])}")
if failures:
    print("\n".join(failures), file=sys.stderr)
    sys.exit(1)
