#!/usr/bin/env bash
# Builds the runner (tests off, in build-play/) and starts it in the games
# folder: type "demo" at the file-name prompt. Arguments are passed on (a
# game file, --plain, ...); file names are taken from the folder this
# script was started in.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-play"
"$root/scripts/setup.sh" play

echo "Building the runner in $build (the first build takes a minute)..." >&2
if ! log=$({ cmake -S "$root" -B "$build" -G Ninja -DTAMBLEWICK_TESTS=OFF \
  -DTAMBLEWICK_BENCHMARKS=OFF && cmake --build "$build" --target tamblewick; } 2>&1); then
  echo "$log" >&2
  exit 1
fi

# Names of existing files and folders are made absolute before the runner
# moves to the games folder; options and anything else pass as they are.
args=()
for arg in "$@"; do
  if [[ $arg != -* && -e $arg ]]; then arg="$(realpath -- "$arg")"; fi
  args+=("$arg")
done
cd "$root/games"
exec "$build/tamblewick" "${args[@]}"
