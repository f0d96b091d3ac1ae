#!/usr/bin/env bash
# Builds the browser page into build-web/ (index.html, the script, the
# WebAssembly module, the stylesheet and the built-in games).
#   web.sh            build
#   web.sh --serve    build, then serve build-web/ on 127.0.0.1 and print the address:
#                     compressed, and cross-origin isolated (scripts/serve.py)
#   web.sh --single-file
#                     build, then also write build-web/tamblewick.html: the page as
#                     one file (script, engine, font and games inlined) that plays
#                     from file:// or any static host
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
page="${WEB_DIR:-$root/build-web}"
build="${WEB_BUILD_DIR:-$root/build-web-cmake}"

case "${1:-}" in
  "" | --serve | --single-file) ;;
  *) echo "web.sh: unknown option '$1' (--serve or --single-file)" >&2; exit 2 ;;
esac

"$root/scripts/setup.sh" web
# Debian's Emscripten finds its Node modules only through NODE_PATH when the
# node on the PATH is not Debian's own.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"

emcmake cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DTAMBLEWICK_WEB=ON -DTAMBLEWICK_TESTS=OFF -DTAMBLEWICK_BENCHMARKS=OFF >/dev/null
cmake --build "$build"
rm -rf "$page"
cmake --install "$build" --component web --prefix "$page" >/dev/null
echo "web.sh: the page is in $page ($(find "$page" -type f -printf '%s\n' | awk '{s += $1} END {print s}') bytes)"

if [ "${1:-}" = "--single-file" ]; then
  node "$root/web/single_file.mjs" "$page" "$page/tamblewick.html"
fi

if [ "${1:-}" = "--serve" ]; then
  port="${PORT:-8000}"
  exec python3 "$root/scripts/serve.py" "$page" "$port"
fi
