#!/usr/bin/env python3
"""Checks that the screen shown in README.md is the one the runner prints
for games/demo/screenshot.keys with --screen.

    check_readme_screen.py RUNNER PROJECT_FOLDER
"""

import subprocess
import sys
from pathlib import Path


def indented_screen(runner: str, games: Path) -> str:
    keys = (games / "demo" / "screenshot.keys").read_bytes()
    run = subprocess.run([runner, "--screen", "DEMO.QAV"], input=keys, cwd=games,
                         capture_output=True, check=False)
    if run.returncode != 0:
        sys.exit(f"the screenshot run ended with exit code {run.returncode}")
    rows = run.stdout.decode("utf-8").rstrip("\n").split("\n")
    return "\n".join(("    " + row).rstrip() for row in rows) + "\n"


def main() -> int:
    runner, project = sys.argv[1], Path(sys.argv[2])
    screen = indented_screen(runner, project / "games")
    readme = (project / "README.md").read_text(encoding="utf-8")
    if screen not in readme:
        print("README.md does not show the screen the runner now prints:\n" + screen,
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
