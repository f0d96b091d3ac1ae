#!/usr/bin/env bash
# Installs the build as a user would, then plays the demo's walkthrough from
# the installed tree, in a folder without games, typing "demo" at the prompt.
#   installed_tree_test.sh install CMAKE BUILD SOURCE   cmake --install to a prefix
#   installed_tree_test.sh deb CPACK BUILD SOURCE VERSION   the .deb, unpacked
set -euo pipefail
mode=$1 tool=$2 build=$3 source=$4 version=${5:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }

expected_files=(
  bin/tamblewick
  share/doc/tamblewick/README.md
  share/man/man6/tamblewick.6.gz
)
for game in "$source"/games/*.QAV; do expected_files+=("share/tamblewick/games/${game##*/}"); done
case $mode in
  install)
    "$tool" --install "$build" --prefix "$work/prefix" >/dev/null
    root=$work/prefix
    expected_files+=(share/doc/tamblewick/LICENSE) ;;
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
    expected_files+=(share/doc/tamblewick/copyright)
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
  cmp -s "$root/share/tamblewick/games/${game##*/}" "$game" || fail "${game##*/} differs"
done
gzip -t "$root/share/man/man6/tamblewick.6.gz" || fail "the manual page is not gzip"

mkdir "$work/elsewhere"
cd "$work/elsewhere"
code=0
{ printf 'demo\r'; cat "$source/games/demo/win.keys"; } | "$root/bin/tamblewick" >"$work/got" || code=$?
[ "$code" -eq 0 ] || fail "the walkthrough ended with exit code $code"
[ "$(sed -n 5p "$work/got")" = "Enter filename to run: demo____.QAV" ] ||
  fail "the prompt row reads: $(sed -n 5p "$work/got")"
diff -u "$source/tests/games/demo_win.expected" <(tail -n +6 "$work/got") ||
  fail "the walkthrough played from the installed tree differs"
