#!/usr/bin/env python3
"""Writes a manual page from its scdoc source, finished for every reader:

    man_page.py SCDOC PAGE.scd OUT VERSION GAMES_FOLDER README

OUT is the page and OUT.gz the page as installed (gzip without a name or
time, so the same source gives the same bytes). In the source, @VERSION@,
@GAMES@ and @README@ stand for the version, the installed games' folder and
the installed README, so a page names the paths of the prefix it is
installed under. After scdoc:

- the title in capitals (the footer names the version: @VERSION@ in the
  page's first line);
- no hyphenation at all (.TH turns it back on after scdoc's .nh), so a path
  or the command's name is never broken across lines;
- no empty paragraphs (scdoc opens one before and after every block, each
  a warning of mandoc -Tlint), and filled text in lines of at most 80
  bytes (a line break there is a blank);
- ASCII only, glyphs as troff escapes, so that no device loses them (the
  PostScript fonts have no box-drawing or emoji glyphs: those are named).
"""
import gzip
import os
import re
import subprocess
import sys

GLYPHS = {
    "é": r"\['e]", "è": r"\[`e]", "à": r"\[`a]", "ü": r"\[:u]", "ö": r"\[:o]",
    "−": r"\[mi]", "–": r"\[en]", "—": r"\[em]", "×": r"\[mu]", "…": "...",
    "‘": r"\[oq]", "’": r"\[cq]", "“": r"\[lq]", "”": r"\[rq]", "→": r"\[->]",
    "░": "U+2591", "☺": "U+263A",
}
BLOCK_STARTS = (".SH", ".SS", ".P", ".PP", ".RE", ".TP", ".IP")


def glyphs(text):
    return "".join(GLYPHS.get(c, c) if ord(c) < 0x80 or c in GLYPHS
                   else f"\\[u{ord(c):04X}]" for c in text)


def without_empty_paragraphs(lines):
    """Drops a .P that opens nothing: after a heading or another .P, or
    before a heading, the end of an indent, or the end of the page."""
    out = []
    for i, line in enumerate(lines):
        if line == ".P":
            following = next((later for later in lines[i + 1:] if later.strip()), "")
            if out and out[-1].startswith((".SH", ".SS", ".P", ".TH", ".RS")):
                continue
            if not following or following.startswith(BLOCK_STARTS):
                continue
        out.append(line)
    return out


def short_lines(lines, width=80):
    """Breaks each filled text line longer than width at its blanks; lines
    between .nf and .fi are kept as they are, and no line made starts with
    a control character."""
    out, filled = [], True
    for line in lines:
        if line.startswith(".nf"):
            filled = False
        elif line.startswith(".fi"):
            filled = True
        if not filled or line.startswith((".", "'")) or len(line) <= width:
            out.append(line)
            continue
        rest = line
        while len(rest) > width and " " in rest[1:width + 1]:
            cut = rest.rindex(" ", 1, width + 1)
            out.append(rest[:cut])
            rest = rest[cut + 1:]
            if rest.startswith((".", "'")):
                rest = "\\&" + rest
        out.append(rest)
    return out


def finished(roff):
    lines = []
    for line in roff.splitlines():
        if line.startswith(".TH "):
            words = line.split('"')
            words[1] = words[1].upper()
            lines += ['"'.join(words), ".nh", ".ad l"]
        else:
            lines.append(line)
    return "\n".join(short_lines(without_empty_paragraphs(lines))) + "\n"


def main():
    scdoc, source, output, version, games, readme = sys.argv[1:7]
    with open(source, encoding="utf-8") as text:
        page = text.read()
    page = page.replace("@VERSION@", version).replace("@GAMES@", games.rstrip("/"))
    page = page.replace("@README@", readme)
    result = subprocess.run([scdoc], input=page.encode(), capture_output=True)
    if result.returncode != 0:
        sys.exit(f"{source}: scdoc: {result.stderr.decode(errors='replace').strip()}")
    roff = finished(glyphs(result.stdout.decode("utf-8")))
    for path, data in ((output, roff.encode("ascii")),
                       (output + ".gz", gzip.compress(roff.encode("ascii"), 9, mtime=0))):
        with open(path + ".new", "wb") as out:
            out.write(data)
        os.replace(path + ".new", path)


main()
