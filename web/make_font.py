#!/usr/bin/env python3
"""Writes the page's font: the code page 437 glyphs of DejaVu Sans Mono.

  make_font.py CP437_SOURCE DEJAVU_SANS_MONO_TTF OUT.woff2

The glyphs are those of the runner's own table (console/cp437.cpp), so the
font holds every character the screen can show and nothing more. DejaVu's
licence (the Bitstream Vera licence) lets a changed copy be shipped when it
is renamed: the copy is called "Tamblewick Mono"; its copyright and licence
records are kept.
"""
import re
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

FAMILY = "Tamblewick Mono"
NAMES = {1: FAMILY, 3: FAMILY, 4: FAMILY, 6: "TamblewickMono", 16: FAMILY, 17: "Book"}


def glyph_code_points(cp437_source):
    text = open(cp437_source, encoding="utf-8").read()
    table = re.search(r"GLYPHS\{(.*?)\};", text, re.S).group(1)
    code_points = {int(number, 16) for number in re.findall(r"0x([0-9A-Fa-f]{4})", table)}
    if len(code_points) < 250:
        sys.exit(f"make_font.py: found only {len(code_points)} glyphs in {cp437_source}")
    return code_points


def main():
    cp437_source, ttf, out = sys.argv[1:4]
    font = TTFont(ttf)
    options = subset.Options()
    options.layout_features = []
    options.name_IDs = ["*"]
    options.notdef_outline = True
    options.drop_tables += ["FFTM"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=glyph_code_points(cp437_source))
    subsetter.subset(font)
    for record in font["name"].names:
        if record.nameID in NAMES:
            record.string = NAMES[record.nameID]
    font.flavor = "woff2"
    font.save(out)


if __name__ == "__main__":
    main()
