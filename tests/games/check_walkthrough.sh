#!/usr/bin/env bash
# Plays a game headless with a key script and compares the stream of rows
# and the exit code with the checked-in expectation.
#   check_walkthrough.sh RUNNER GAME KEYS EXPECTED_STREAM EXPECTED_EXIT_CODE
# Run it in the folder that holds the game. Set UPDATE=1 to rewrite the
# expected stream from the run (then read the diff before committing it).
set -uo pipefail
runner=$1 game=$2 keys=$3 expected=$4 expected_code=$5
got=$(mktemp)
trap 'rm -f "$got"' EXIT
"$runner" "$game" < "$keys" > "$got" 2>/dev/null
code=$?
if [ "${UPDATE:-0}" = 1 ]; then cp "$got" "$expected"; fi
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
