#!/usr/bin/env python3
"""Turns docs/source-format.md into the scdoc source of tamblewick-source(5),
so the source format is described in one place and still installed as a
manual page:

    markdown_to_scdoc.py SOURCE.md OUT.scd

It knows the Markdown that file uses: a title, sections (##), paragraphs,
code blocks indented by four blanks, lists (- ...), tables and inline code
(which may run on to the next line of its paragraph). A table becomes a
list of its rows: the first cell as the term, the others as "Header: cell"
(a manual page is too narrow for five columns). Paths into games/ are given
in the installed games' folder, @GAMES@, which scripts/man_page.py fills in.
"""
import re
import sys

source, output = sys.argv[1:3]


def inline(text):
    """Markdown inline text in scdoc: `code` bold, *emphasis* underlined."""
    parts = re.split(r"(`[^`]*`)", text)
    out = []
    for part in parts:
        if part.startswith("`") and part.endswith("`") and len(part) > 1:
            code = part[1:-1]
            if code.startswith("games/"):
                code = "@GAMES@/" + code[len("games/"):]
            out.append("*" + escaped(code) + "*")
        else:
            text = escaped(part)
            out.append(re.sub(r"\\\*([^*\s][^*]*?)\\\*", r"_\1_", text))
    return "".join(out)


def escaped(text):
    return text.replace("\\", "\\\\").replace("*", "\\*").replace("_", "\\_")


def cells(line):
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


def table(rows):
    header, body = cells(rows[0]), [cells(row) for row in rows[2:]]
    out = []
    for row in body:
        out.append(inline(row[0]))
        details = [f"{inline(name)}: {inline(value)}"
                   for name, value in zip(header[1:], row[1:]) if value]
        out.append("\t" + ("; ".join(details) + "." if details else "-"))
        out.append("")
    return out


with open(source, encoding="utf-8") as text:
    lines = text.read().splitlines()

title = lines[0].lstrip("# ").strip()
out = ['tamblewick-source(5) "tamblewick @VERSION@" "Tamblewick Runner manual"', "", "# NAME", "",
       "tamblewick-source - " + title[0].lower() + title[1:] + ": TOML for Tamblewick games",
       "", "# SYNOPSIS", "", "_game_*.toml*", "", "# DESCRIPTION", ""]
i = 1
while i < len(lines):
    line = lines[i]
    if line.startswith("## "):
        heading = line[3:].strip()
        if "`" not in heading:
            heading = heading.upper()
        out += ["# " + heading.replace("`", ""), ""]
        i += 1
    elif line.startswith("|"):
        rows = []
        while i < len(lines) and lines[i].startswith("|"):
            rows.append(lines[i])
            i += 1
        out += table(rows)
    elif line.startswith("    "):
        block = []
        while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
            block.append(lines[i][4:])
            i += 1
        while block and not block[-1].strip():
            block.pop()
        out += ["```"] + block + ["```", ""]
    elif not line.strip():
        if out[-1] != "":
            out.append("")
        i += 1
    elif line.startswith("- "):
        item = [line[2:]]
        i += 1
        while i < len(lines) and lines[i].startswith("  ") and lines[i].strip():
            item.append(lines[i].strip())
            i += 1
        first, *rest = inline("\n".join(item)).split("\n")
        out += ["- " + first] + ["  " + more for more in rest]
    else:
        paragraph = []
        while i < len(lines) and lines[i].strip() and not lines[i].startswith(("#", "|", "- ", "    ")):
            paragraph.append(lines[i])
            i += 1
        out += inline("\n".join(paragraph)).split("\n")
out += ["", "# SEE ALSO", "", "*tamblewick*(6), *tamblewick-test*(5)", ""]
with open(output, "w", encoding="utf-8") as page:
    page.write("\n".join(out))
