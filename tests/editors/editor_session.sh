#!/bin/sh
# Runs an author's session in a real editor against `tamblewick lsp`:
#   editor_session.sh neovim|emacs PROGRAM SOURCE_DIR
# on a copy of the server tests' game with its first item's room misspelt.
# Exits 77 (skipped) when the editor is not installed.
set -eu
editor=$1 program=$2 root=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed 's/at = "hall"/at = "hal"/' "$root/tests/lsp/gate.toml" >"$work/gate.toml"
cd "$work"
case $editor in
  neovim)
    command -v nvim >/dev/null || { echo "skipped: Neovim is not installed (Debian: neovim)"; exit 77; }
    TAMBLEWICK=$program SOURCE=$work/gate.toml HOME=$work \
      nvim --headless --clean -u NONE -c "luafile $root/tests/editors/neovim_session.lua" </dev/null
    echo ;;
  emacs)
    command -v emacs >/dev/null || { echo "skipped: Emacs is not installed (Debian: emacs-nox)"; exit 77; }
    emacs --batch -q --eval "(require 'eglot)" 2>/dev/null ||
      { echo "skipped: eglot is not installed (Debian: elpa-eglot)"; exit 77; }
    status=0
    TAMBLEWICK=$program SOURCE=$work/gate.toml HOME=$work \
      emacs --batch -q -l "$root/tests/editors/emacs_session.el" >"$work/session.log" 2>&1 || status=$?
    # Emacs's own chatter (eglot's messages) is left out unless it failed.
    if [ "$status" -eq 0 ]; then grep -E '^(ok|FAILED):' "$work/session.log"; else cat "$work/session.log"; fi
    exit "$status" ;;
  *) echo "editor_session.sh: no editor $editor" >&2; exit 2 ;;
esac
