#!/usr/bin/python3
"""Cuts the interface face down to the characters the client itself writes.

The full CJK face (65,535 glyphs, 20 MB) costs megabytes of FreeType tables and mapped pages in every session, and
tens of milliseconds to open, although the client's own texts use under a thousand characters. The cut keeps every
glyph and hint of those characters, and every layout rule a text engine applies by default, unchanged, and takes a
family name of its own; any other character
(a node's name, a message from the service) falls through to the full face, so nothing looks different.

The cut is written as two faces. The first holds the Latin characters and the few CJK ones every session draws
(the product's name); the second, named FAMILY CJK, holds the rest, which only the Chinese texts of the translation
table use. An English session then maps and parses a face of a few dozen kilobytes; Chinese text falls through to the
second face, which draws each character with the same glyph as before.

The icon face is cut the same way, to the glyphs the client names in its header of icons (app_icons.h): the full
face maps 340 kB into every session and is read whole by fontconfig when it is registered. The cut keeps the family
name, so the same icons draw.

Usage: make_ui_font.py SOURCE INDEX OUTPUT CJK_OUTPUT FAMILY TRANSLATIONS TEXT_DIR...
       make_ui_font.py --icons SOURCE OUTPUT GLYPH_HEADER
"""

import pathlib
import re
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

# Printable ASCII, Latin-1, general punctuation; CJK punctuation and full-width forms: what typed or shown data most
# often holds.
LATIN_BLOCKS = [(0x20, 0x7E), (0xA0, 0xFF), (0x2000, 0x206F)]
CJK_BLOCKS = [(0x3000, 0x303F), (0xFF00, 0xFFEF)]
# Where the CJK scripts' blocks begin.
CJK_FIRST = 0x2E80


def blocks(ranges):
    chars = set()
    for first, last in ranges:
        chars.update(range(first, last + 1))
    return chars


def text_characters(path):
    return {ord(c) for c in path.read_text(encoding="utf-8") if ord(c) > 0x7E}


def characters(translations, text_dirs):
    """The two faces' characters: (every session's, the Chinese texts')."""
    translations = pathlib.Path(translations).resolve()
    everywhere, translated = set(), set()
    for root in text_dirs:
        for path in sorted(pathlib.Path(root).rglob("*")):
            if path.suffix in (".cpp", ".h") and path.is_file():
                (translated if path.resolve() == translations else everywhere).update(text_characters(path))
    if not translated:
        sys.exit(f"no characters in {translations}")
    latin = blocks(LATIN_BLOCKS) | everywhere | {c for c in translated if c < CJK_FIRST}
    cjk = blocks(CJK_BLOCKS) | {c for c in everywhere | translated if c >= CJK_FIRST}
    return latin, cjk


def cut_options():
    # Layout rules: those a text engine applies on its own (fontTools' default list). Alternates that only other
    # features reach (full-width, proportional, superior forms) are never drawn; they were half of the Latin face.
    options = subset.Options()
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
    options = cut_options()
    # Ligatures name the icons: keep every layout rule.
    options.layout_features = ["*"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=codes)
    subsetter.subset(font)
    save(font, output)


def cut_text(source, index, unicodes, output, family):
    font = TTFont(source, fontNumber=index)
    subsetter = subset.Subsetter(cut_options())
    subsetter.populate(unicodes=unicodes)
    subsetter.subset(font)

    style = font["name"].getDebugName(2) or "Regular"
    names = {1: family, 4: family if style == "Regular" else f"{family} {style}", 16: family,
             6: f"{family.replace(' ', '')}-{style}"}
    for record in font["name"].names:
        if record.nameID in names:
            record.string = names[record.nameID]
    save(font, output)


def main(argv):
    if len(argv) == 5 and argv[1] == "--icons":
        cut_icons(argv[2], argv[3], argv[4])
        return
    if len(argv) < 8:
        sys.exit(__doc__)
    source, index, output, cjk_output, family, translations = argv[1], int(argv[2]), argv[3], argv[4], argv[5], argv[6]
    latin, cjk = characters(translations, argv[7:])
    cut_text(source, index, latin, output, family)
    cut_text(source, index, cjk, cjk_output, f"{family} CJK")


if __name__ == "__main__":
    main(sys.argv)
