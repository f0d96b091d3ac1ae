#!/usr/bin/env bash
# Builds the runner and starts it in the games folder: type "demo" at the
# file-name prompt. Arguments are passed on (a game file, --plain, ...).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" --target tamblewick >/dev/null
cd "$root/games"
exec "$root/build/tamblewick" "$@"
