#!/usr/bin/env bash
# The bash completion, sourced as bash-completion sources it, completes the
# commands, each command's options, the values of --format and file names:
#   completion_test.sh COMPLETION PROGRAM_FOLDER
set -uo pipefail  # not -e: a completion function runs with it off
completion=$1
PATH="$2:$PATH"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch DEMO.QAV demo.toml
# shellcheck source=/dev/null
source "$completion"
failed=0

# expect "WORDS TYPED" "COMPLETION"...: the last word is the one completed.
expect() {
  local line=$1
  shift
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _tamblewick
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
  local want
  want=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
  if [ "$got" != "$want" ]; then
    echo "'$line': completes to '$got', not '$want'" >&2
    failed=1
  fi
}

expect "tamblewick c" check compile chart
expect "tamblewick he" help
expect "tamblewick --l" --list-games
expect "tamblewick --re" --record --replay
expect "tamblewick chart --t" --threads
expect "tamblewick decompile -" -h --help -o --output
expect "tamblewick test --g" --generate
expect "tamblewick map --format " dot svg
expect "tamblewick help so" solve
expect "tamblewick check --deep D" DEMO.QAV
expect "tamblewick compile dem" demo.toml
expect "tamblewick D" DEMO.QAV
expect "tamblewick solve --threads " 
exit $failed
