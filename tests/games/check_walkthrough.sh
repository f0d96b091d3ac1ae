#!/usr/bin/env bash
# Plays a game headless with a key script and compares the stream of rows
# and the exit code with the recorded expectation: the regression test of a
# walkthrough, for the demo and for an author's own game.
#   check_walkthrough.sh GAME KEYS EXPECTED_STREAM [EXPECTED_EXIT_CODE]
# The exit code expected is 0 (a won or quit game) unless given. When
# EXPECTED_STREAM does not exist yet it is recorded from this run; UPDATE=1
# records it again (read the diff before committing it). The runner is
# $TAMBLEWICK, else `tamblewick` on the PATH, else this checkout's
# build/tamblewick.
set -uo pipefail
if [ $# -lt 3 ] || [ $# -gt 4 ]; then
  echo "usage: check_walkthrough.sh GAME KEYS EXPECTED_STREAM [EXPECTED_EXIT_CODE]" >&2
  exit 2
fi
game=$1 keys=$2 expected=$3 expected_code=${4:-0}
runner=${TAMBLEWICK:-$(command -v tamblewick || echo "$(dirname "$0")/../../build/tamblewick")}
got=$(mktemp)
trap 'rm -f "$got"' EXIT
"$runner" "$game" < "$keys" > "$got" 2>/dev/null
code=$?
if [ "${UPDATE:-0}" = 1 ] || [ ! -e "$expected" ]; then
  cp "$got" "$expected"
  echo "recorded $expected (exit code $code): read it through once" >&2
fi
status=0
if ! diff -u "$expected" "$got"; then
  echo "the stream differs from $expected" >&2
  status=1
fi
if [ "$code" -ne "$expected_code" ]; then
  echo "exit code $code, expected $expected_code" >&2
  status=1
fi
exit $status
