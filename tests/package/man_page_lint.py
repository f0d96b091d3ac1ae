#!/usr/bin/env python3
"""Each manual page reads well wherever it is read: no warning from man,
groff (the terminal and PostScript, so no glyph is lost) or mandoc -Tlint;
at 80 columns no line wider than that, no word hyphenated across lines (a
path or the command's name broken in two), no Markdown backtick left; and
the version in the footer.

    man_page_lint.py VERSION PAGE...
"""
import os
import subprocess
import sys

version, pages = sys.argv[1], sys.argv[2:]
failures = []
env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")


def run(page, *command):
    result = subprocess.run([*command, page], capture_output=True, text=True, env=env)
    if result.returncode != 0 or result.stderr:
        failures.append(f"{' '.join(command)} {page}: {result.returncode}\n{result.stderr}")
    return result.stdout


for page in pages:
    name = os.path.basename(page)
    rendered = run(page, "man", "--warnings", "-l")
    run(page, "groff", "-ww", "-z", "-man", "-Tutf8")
    run(page, "groff", "-ww", "-z", "-man", "-Tps")
    lint = subprocess.run(["mandoc", "-Tlint", "-W", "warning", page], capture_output=True,
                          text=True)
    if lint.stdout or lint.stderr:
        failures.append(f"mandoc -Tlint {page}:\n{lint.stdout}{lint.stderr}")
    lines = rendered.splitlines()
    for number, line in enumerate(lines, 1):
        if len(line) > 80:
            failures.append(f"{name}:{number}: {len(line)} columns: {line}")
        if line.endswith("\u2010"):
            failures.append(f"{name}:{number}: a word hyphenated across lines: {line}")
        if "`" in line:
            failures.append(f"{name}:{number}: a backtick: {line}")
    if not lines or f"tamblewick {version}" not in lines[-1]:
        failures.append(f"{name}: the footer does not name tamblewick {version}: "
                        f"{lines[-1] if lines else '(empty)'}")
if failures:
    print("\n".join(failures), file=sys.stderr)
    sys.exit(1)
