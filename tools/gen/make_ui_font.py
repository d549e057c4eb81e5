#!/usr/bin/python3
"""Cuts the interface face down to the characters the client itself writes.

The full CJK face (65,535 glyphs, 20 MB) costs megabytes of FreeType tables and mapped pages in every session, and
tens of milliseconds to open, although the client's own texts use under a thousand characters. The cut keeps every
glyph, hint and layout rule of those characters unchanged and takes a family name of its own; any other character
(a node's name, a message from the service) falls through to the full face, so nothing looks different.

The icon face is cut the same way, to the glyphs the client names in its header of icons (app_icons.h): the full
face maps 340 kB into every session and is read whole by fontconfig when it is registered. The cut keeps the family
name, so the same icons draw.

Usage: make_ui_font.py SOURCE INDEX OUTPUT FAMILY TEXT_DIR...
       make_ui_font.py --icons SOURCE OUTPUT GLYPH_HEADER
"""

import pathlib
import re
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

# Printable ASCII, Latin-1, general and CJK punctuation, full-width forms: what typed or shown data most often holds.
BLOCKS = [(0x20, 0x7E), (0xA0, 0xFF), (0x2000, 0x206F), (0x3000, 0x303F), (0xFF00, 0xFFEF)]


def characters(text_dirs):
    chars = set()
    for first, last in BLOCKS:
        chars.update(range(first, last + 1))
    for root in text_dirs:
        for path in sorted(pathlib.Path(root).rglob("*")):
            if path.suffix in (".cpp", ".h") and path.is_file():
                chars.update(ord(c) for c in path.read_text(encoding="utf-8") if ord(c) > 0x7E)
    return chars


def cut_options():
    options = subset.Options()
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.hinting = True
    options.legacy_kern = True
    options.notdef_outline = True
    options.glyph_names = False
    # Keep the coverage bits: the font database picks faces for a writing system by them.
    options.prune_unicode_ranges = False
    options.prune_codepage_ranges = False
    return options


def save(font, output):
    # Write beside, then move: a build stopped half-way leaves no broken face behind.
    partial = output + ".part"
    font.save(partial)
    pathlib.Path(partial).replace(output)


def cut_icons(source, output, header):
    # The enumerators of AppIcons::Glyph: "Name = 0xe7fd,".
    codes = {int(code, 16) for code in re.findall(r"=\s*0x([0-9a-fA-F]+)\s*,", pathlib.Path(header).read_text())}
    if not codes:
        sys.exit(f"no glyphs named in {header}")
    font = TTFont(source)
    subsetter = subset.Subsetter(cut_options())
    subsetter.populate(unicodes=codes)
    subsetter.subset(font)
    save(font, output)


def main(argv):
    if len(argv) == 5 and argv[1] == "--icons":
        cut_icons(argv[2], argv[3], argv[4])
        return
    if len(argv) < 6:
        sys.exit(__doc__)
    source, index, output, family, text_dirs = argv[1], int(argv[2]), argv[3], argv[4], argv[5:]
    font = TTFont(source, fontNumber=index)
    subsetter = subset.Subsetter(cut_options())
    subsetter.populate(unicodes=characters(text_dirs))
    subsetter.subset(font)

    style = font["name"].getDebugName(2) or "Regular"
    names = {1: family, 4: family if style == "Regular" else f"{family} {style}", 16: family,
             6: f"{family.replace(' ', '')}-{style}"}
    for record in font["name"].names:
        if record.nameID in names:
            record.string = names[record.nameID]
    save(font, output)


if __name__ == "__main__":
    main(sys.argv)
