#!/usr/bin/env python3
"""The manual page renders without a warning and documents exactly the
options and commands that the program's --help lists, command by command.

    man_page_test.py RUNNER PAGE SOURCE.scd
"""
import os
import re
import subprocess
import sys

runner, page, source = sys.argv[1:4]
failures = []


def render_warnings():
    env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
    for command in (["man", "--warnings", "-l", page], ["groff", "-ww", "-z", "-man", "-Tutf8", page]):
        result = subprocess.run(command, capture_output=True, text=True, env=env)
        if result.returncode != 0 or result.stderr:
            failures.append(f"{' '.join(command)}: {result.returncode}\n{result.stderr}")


def help_of(command):
    """The options and subcommands that `tamblewick [COMMAND] --help` lists."""
    result = subprocess.run([runner, *command, "--help"], capture_output=True, text=True)
    if result.returncode != 0:
        failures.append(f"{command} --help exits with {result.returncode}")
    options, commands, block = set(), [], None
    for line in result.stdout.splitlines():
        if re.match(r"^\S.*:$", line):
            block = line
        elif block == "Options:" and (m := re.match(r"^  ((?:-\w,)?--?[\w-]+)", line)):
            options.update(m.group(1).split(","))
        elif block == "Subcommands:" and (m := re.match(r"^  (\w+) ", line)):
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


render_warnings()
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
