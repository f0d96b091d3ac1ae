#!/usr/bin/env bash
# Installs the Debian packages that the named tasks need, when any is
# missing, and says which and why before it asks for a password.
#   setup.sh play     build the runner
#   setup.sh test     build and run the tests and benchmarks (includes play)
#   setup.sh fuzz     build the fuzz targets with clang
#   setup.sh web      build the browser page and test it in Chromium
#   setup.sh package  build the manual page and the Debian package
#   setup.sh release  check the package, pages and desktop entry with Debian's
#                     own tools (lintian, mandoc, desktop-file-validate) and
#                     the browser pages with html-validate (includes package)
set -euo pipefail

# The clang runtime (sanitizers, libFuzzer) of the clang that is installed,
# or of Debian's default clang when none is.
clang_runtime() {
  local version
  version=$(clang++ --version 2>/dev/null | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -1)
  [ -n "$version" ] || version=$(apt-cache depends clang 2>/dev/null |
    sed -n 's/.*Depends: clang-\([0-9]*\)$/\1/p' | head -1)
  echo "libclang-rt-${version:-14}-dev"
}

declare -A why=()
need() {  # need REASON PACKAGE...
  local reason=$1 package
  shift
  for package in "$@"; do why[$package]=$reason; done
}

for task in "${@:-play}"; do
  case $task in
    play) need "to build the runner" build-essential cmake ninja-build libncurses-dev \
      libcli11-dev libtomlplusplus-dev libbdd-dev nlohmann-json3-dev
      need "to draw maps as pictures (tamblewick map --format svg)" graphviz ;;
    test)
      need "to build the runner" build-essential cmake ninja-build libncurses-dev libcli11-dev \
        libtomlplusplus-dev libbdd-dev
      need "for the tests" libgtest-dev libgmock-dev tmux python3 graphviz
      need "for the benchmarks" libbenchmark-dev
      need "to build the language server" nlohmann-json3-dev
      need "to test the language server in real editors" neovim emacs-nox elpa-eglot
      need "for the manual pages and the package tests" scdoc python3 man-db groff-base dpkg-dev \
        mandoc
      need "for the sanitizer build" clang "$(clang_runtime)" ;;
    fuzz) need "for the fuzz targets" clang "$(clang_runtime)" ;;
    web)
      need "to build and test the browser page" emscripten chromium
      need "to cut the page's font from DejaVu Sans Mono" fonts-dejavu-core python3-fonttools \
        python3-brotli
      need "to serve the page (web.sh --serve)" python3
      command -v npm >/dev/null || need "to fetch the browser test's driver" nodejs npm ;;
    package) need "to build the manual pages and the Debian package" build-essential cmake \
      ninja-build libncurses-dev libcli11-dev libtomlplusplus-dev libbdd-dev nlohmann-json3-dev scdoc \
      python3 dpkg-dev ;;
    release)
      need "to build the manual pages and the Debian package" build-essential cmake \
        ninja-build libncurses-dev libcli11-dev libtomlplusplus-dev libbdd-dev nlohmann-json3-dev \
        scdoc python3 dpkg-dev
      need "to check the package, its pages and its desktop entry" lintian mandoc man-db \
        groff-base desktop-file-utils
      command -v npm >/dev/null || need "to fetch html-validate" nodejs npm ;;
    *) echo "setup.sh: unknown task '$task' (play, test, fuzz, web, package or release)" >&2
      exit 2 ;;
  esac
done

missing=()
for package in "${!why[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
((${#missing[@]})) || exit 0

echo "These Debian packages are missing and will be installed:"
for package in "${missing[@]}"; do echo "  $package (${why[$package]})"; done
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
  echo "Installing them needs root: sudo may ask for your password."
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
