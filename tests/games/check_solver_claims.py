#!/usr/bin/env python3
"""Checks what a shipped game's source claims about it against the solver.

    check_solver_claims.py TAMBLEWICK SOURCE GAME

`tamblewick solve --full-score GAME` must win with the full score, and the
source's header comment must list the traps that `solve --dead-ends` finds:
a line `# Traps (...): none` when there are none, else one line a trap,
`#   trap N: after 'COMMAND' ...`, in the solver's order. Only the sealing
commands are compared, so the rest of each line may say more or less.
A shipped game keeps its state space moderate, so that these searches take
seconds: more than MAX_STATES states fails.
"""
import re
import subprocess
import sys

TRAP = re.compile(r"trap(?: \d+)?: after '([^']*)'")
MAX_STATES = "2000000"
WON = re.compile(r"won in \d+ commands?, score (-?\d+) out of (-?\d+)")


def header(source):
    lines = []
    with open(source, encoding="utf-8") as file:
        for line in file:
            if not line.startswith("#"):
                break
            lines.append(line.rstrip("\n"))
    return lines


def claimed_traps(lines):
    starts = [i for i, line in enumerate(lines) if line.startswith("# Traps")]
    if len(starts) != 1:
        sys.exit("the header comment has no single line starting '# Traps'")
    start = starts[0]
    if lines[start].rstrip().endswith("none") or ": none" in lines[start]:
        return []
    return [m.group(1) for line in lines[start + 1:] if (m := TRAP.search(line))]


def solve(program, game, *options):
    return subprocess.run([program, "solve", "--max-states", MAX_STATES, *options, game],
                          capture_output=True, text=True)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    program, source, game = sys.argv[1:]
    failures = []
    ends = solve(program, game, "--dead-ends")
    # The win it reports is the shortest; only when that one falls short of
    # the full score is the longer search for a full-score win needed.
    won = WON.search(ends.stderr)
    if not (won and won.group(1) == won.group(2)):
        full = solve(program, game, "--full-score")
        if full.returncode != 0:
            failures.append(f"solve --full-score exits {full.returncode}: {full.stderr.strip()}")
    found = TRAP.findall(ends.stderr)
    claimed = claimed_traps(header(source))
    if ends.returncode != 0:
        failures.append(f"solve --dead-ends exits {ends.returncode}: {ends.stderr.strip()}")
    elif found != claimed:
        failures.append(f"{source} lists the traps {claimed}, solve --dead-ends finds {found}:\n"
                        + ends.stderr.strip())
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
