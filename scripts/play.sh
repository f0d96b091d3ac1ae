#!/usr/bin/env bash
# Builds the runner and starts it in the games folder: type "demo" at the
# file-name prompt. Arguments are passed on (a game file, --plain, ...).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
if ! log=$(cmake --build "$root/build" --target tamblewick 2>&1); then
  echo "$log" >&2
  exit 1
fi
cd "$root/games"
exec "$root/build/tamblewick" "$@"
