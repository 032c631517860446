#!/usr/bin/python3
"""Makes the three embedded faces from the Geist family (npm package "geist" 1.7.2, SIL Open Font
License, dist/fonts/geist-sans/).

    cd /tmp && npm pack geist@1.7.2 && tar xzf geist-1.7.2.tgz
    /usr/bin/python3 resources/fonts/subset_geist.py /tmp/package/dist/fonts/geist-sans

Each face keeps the characters the interface uses and the outline of .notdef (a missing character
shows a box, not nothing). Each names itself family "Geist" with the style of its weight ("Regular",
"Medium", "SemiBold"): the program picks a face by the array it was made from, never by name, but
JUCE's glyph cache tells fonts apart by family and style name, so no two faces may share both.
"""
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

CHARACTERS = (
    list(range(0x20, 0x7F))
    + [c for c in range(0xA0, 0x100) if c != 0xAD]
    + [0x0102, 0x0131, 0x0152, 0x0153, 0x02BC, 0x02C6, 0x02DA, 0x02DC]
    + [0x0300, 0x0301, 0x0303, 0x0304, 0x0308, 0x0309, 0x0323]
    + [0x2013, 0x2014, 0x2018, 0x2019, 0x201A, 0x201C, 0x201D, 0x201E, 0x2022, 0x2026,
       0x2032, 0x2033, 0x2039, 0x203A, 0x2044, 0x20AC, 0x2122, 0x2191, 0x2193, 0x2212]
    # The output meter's reset peak reads "\u2212\u221e".
    + [0x221E]
)

FACES = {"Geist-Regular.ttf": ("Geist-400.ttf", "Regular"),
         "Geist-Medium.ttf": ("Geist-500.ttf", "Medium"),
         "Geist-SemiBold.ttf": ("Geist-600.ttf", "SemiBold")}


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: subset_geist.py <geist-sans folder>")

    source_dir = sys.argv[1]
    out_dir = os.path.dirname(os.path.abspath(__file__))
    assert len(CHARACTERS) == 226

    options = subset.Options()
    options.notdef_outline = True
    options.name_IDs = [0, 1, 2, 3, 4, 5, 6]
    options.recalc_timestamp = False

    for source, (target, style) in FACES.items():
        font = TTFont(os.path.join(source_dir, source))
        subsetter = subset.Subsetter(options)
        subsetter.populate(unicodes=CHARACTERS)
        subsetter.subset(font)

        names = font["name"]
        for record in list(names.names):
            if record.nameID == 1:
                names.setName("Geist", 1, record.platformID, record.platEncID, record.langID)
            elif record.nameID == 2:
                names.setName(style, 2, record.platformID, record.platEncID, record.langID)

        missing = [c for c in CHARACTERS if c not in font.getBestCmap()]
        if missing:
            sys.exit("%s lacks %s" % (source, ", ".join("U+%04X" % c for c in missing)))

        font.save(os.path.join(out_dir, target))
        print("%s: %d glyphs" % (target, len(font.getGlyphOrder())))


if __name__ == "__main__":
    main()
