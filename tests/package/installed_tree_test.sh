#!/usr/bin/env bash
# Installs the build as a user would, then, from the installed tree and in a
# folder without games: plays the demo's walkthrough typing "demo" at the
# prompt, runs the installed games' tests, and plays an author's recipe from
# an empty folder (new, compile, check, solve, test --generate, test).
#   installed_tree_test.sh install CMAKE BUILD SOURCE   cmake --install to a prefix
#   installed_tree_test.sh deb CPACK BUILD SOURCE VERSION   the .deb, unpacked
set -euo pipefail
mode=$1 tool=$2 build=$3 source=$4 version=${5:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }
# The program's folder under the prefix, as the build was configured.
bindir=$(sed -n 's/^TAMBLEWICK_BINDIR:STRING=//p' "$build/CMakeCache.txt")

expected_files=(
  "$bindir/tamblewick"
  share/applications/tamblewick.desktop
  share/bash-completion/completions/tamblewick
  share/icons/hicolor/scalable/apps/tamblewick.svg
  share/man/man5/tamblewick-source.5.gz
  share/man/man5/tamblewick-test.5.gz
  share/man/man6/tamblewick.6.gz
)
# Every game of the source tree, with its source and its tests.
while IFS= read -r game; do
  expected_files+=("share/games/tamblewick/$game")
done < <(cd "$source/games" && find . \( -name '*.QAV' -o -name '*.toml' -o -name '*.tests' \) \
           -type f | sed 's|^\./||')
case $mode in
  install)
    "$tool" --install "$build" --prefix "$work/prefix" >/dev/null
    root=$work/prefix
    expected_files+=(share/doc/tamblewick/README.md share/doc/tamblewick/LICENSE) ;;
  deb)
    "$tool" --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >/dev/null
    deb=$work/out/tamblewick_${version}_$(dpkg --print-architecture).deb
    [ -f "$deb" ] || fail "no $deb among: $(ls "$work/out")"
    listing=$(dpkg-deb -c "$deb")
    [ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "section is not games"
    depends=$(dpkg-deb -f "$deb" Depends)
    for library in libc6 libstdc++6 libncursesw6; do
      [[ $depends == *"$library "* ]] || fail "Depends lacks $library: $depends"
    done
    [ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no description"
    dpkg-deb -x "$deb" "$work/unpacked"
    root=$work/unpacked/usr
    expected_files+=(share/doc/tamblewick/README.md.gz share/doc/tamblewick/changelog.gz
                     share/doc/tamblewick/copyright share/lintian/overrides/tamblewick)
    [[ "$(dpkg-deb -f "$deb" Suggests)" == graphviz,* ]] || fail "Suggests lacks graphviz"
    for file in "${expected_files[@]}"; do
      grep -q " \./usr/$file\$" <<<"$listing" || fail "dpkg-deb -c does not list usr/$file"
    done ;;
  *) fail "unknown mode $mode" ;;
esac

# Exactly these files, and nothing the program does not use.
got=$(cd "$root" && find . -type f | sed 's|^\./||' | sort)
want=$(printf '%s\n' "${expected_files[@]}" | sort)
[ "$got" = "$want" ] || fail "installed files differ:"$'\n'"$(diff <(echo "$want") <(echo "$got"))"
for game in "$source"/games/*.QAV; do
  cmp -s "$root/share/games/tamblewick/${game##*/}" "$game" || fail "${game##*/} differs"
done
# The pages name the paths of the prefix installed to: /usr for the package,
# the build's own prefix for cmake --install.
prefix=${root#"$work/unpacked"}
[ "$mode" = deb ] || prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
for page in man5/tamblewick-source.5 man5/tamblewick-test.5 man6/tamblewick.6; do
  text=$(gzip -dc "$root/share/man/$page.gz") || fail "the manual page $page is not gzip"
  grep -q "$prefix/share/games/tamblewick" <<<"$text" || fail "$page does not name $prefix"
  ! grep -E "/(usr|local)/share/" <<<"$text" | grep -qv "$prefix/share/" ||
    fail "$page names a path outside $prefix"
done

mkdir "$work/elsewhere"
cd "$work/elsewhere"
code=0
{ printf 'demo\r'; cat "$source/games/demo/win.keys"; } | "$root/$bindir/tamblewick" >"$work/got" || code=$?
[ "$code" -eq 0 ] || fail "the walkthrough ended with exit code $code"
[ "$(sed -n 5p "$work/got")" = "Enter filename to run: demo____.QAV" ] ||
  fail "the prompt row reads: $(sed -n 5p "$work/got")"
grep -qx 'Press any key...' "$work/got" || fail "the walkthrough did not win"

# The installed games' tests pass where they are installed.
for tests in "$root"/share/games/tamblewick/*/*.tests; do
  "$root/$bindir/tamblewick" test "$tests" >"$work/test.out" ||
    fail "$tests: $(cat "$work/test.out")"
done

# An author's recipe, from an empty folder.
mkdir "$work/author"
cd "$work/author"
run() { "$root/$bindir/tamblewick" "$@" >"$work/step.out" 2>&1 || fail "tamblewick $*: $(cat "$work/step.out")"; }
run new mine.toml
run compile mine.toml
run check --strict mine.QAV
run solve mine.QAV -o mine.keys
run test --generate mine.QAV -o mine.tests
run test mine.tests
grep -qx '1 passed, 0 failed' "$work/step.out" || fail "test of mine.tests: $(cat "$work/step.out")"
