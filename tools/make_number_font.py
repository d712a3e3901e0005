#!/usr/bin/python3
"""Writes "Inter Num": a copy of Inter whose digits all have one width.

Counters, sizes and times must not jitter while they change, so the interface
shows them with tabular figures. Inter carries those figures behind its "tnum"
substitution, which Qt 6.4 cannot switch on; this copy points the character
map's digits straight at them instead and renames the family, so the program
can ask for "Inter Num" like any other font. Everything else of the font is
left as it is, but for the few units by which the packaged beta's tabular
digits differ in some weights. Inter's licence (SIL Open Font License 1.1) allows the modified
copy; it is written beside the fonts.

    make_number_font.py SOURCE_DIR OUT_DIR WEIGHT...

SOURCE_DIR holds Inter-<WEIGHT>.otf (Debian's fonts-inter); the copies are
written as OUT_DIR/InterNum-<WEIGHT>.otf.
"""

import shutil
import sys
from pathlib import Path

from fontTools.ttLib import TTFont

FAMILY = "Inter"
NUMBER_FAMILY = "Inter Num"
DIGITS = [0x30 + i for i in range(10)]
LICENCE = Path("/usr/share/doc/fonts-inter/copyright")


def tabular_digits(font):
    """The glyph of each digit under the font's "tnum" single substitution."""
    cmap = font.getBestCmap()
    plain = [cmap[c] for c in DIGITS]
    gsub = font["GSUB"].table
    for record in gsub.FeatureList.FeatureRecord:
        if record.FeatureTag != "tnum":
            continue
        for index in record.Feature.LookupListIndex:
            lookup = gsub.LookupList.Lookup[index]
            if lookup.LookupType != 1:
                continue
            for table in lookup.SubTable:
                mapping = table.mapping
                if all(glyph in mapping for glyph in plain):
                    return [mapping[glyph] for glyph in plain]
    raise SystemExit(f"{font.reader.file.name}: no tabular figures for the digits")


def renamed(text, old, new):
    return new + text[len(old):] if text.startswith(old) else text


def make(source, target):
    font = TTFont(source)
    tabular = tabular_digits(font)
    # Some weights of the packaged beta give one tabular digit a width a few
    # units off the others; every digit gets the widest advance (the outline
    # keeps its place, the extra space goes to the right).
    metrics = font["hmtx"].metrics
    widest = max(metrics[glyph][0] for glyph in tabular)
    for glyph in tabular:
        metrics[glyph] = (widest, metrics[glyph][1])
    for table in font["cmap"].tables:
        if table.isUnicode():
            for code, glyph in zip(DIGITS, tabular):
                if code in table.cmap:
                    table.cmap[code] = glyph
    for record in font["name"].names:
        if record.nameID in (1, 3, 4, 16, 18, 21):
            record.string = renamed(record.toUnicode(), FAMILY, NUMBER_FAMILY)
        elif record.nameID == 6:
            record.string = renamed(record.toUnicode(), FAMILY + "-", NUMBER_FAMILY.replace(" ", "") + "-")
    if "CFF " in font:
        cff = font["CFF "].cff
        postscript = NUMBER_FAMILY.replace(" ", "") + cff.fontNames[0][len(FAMILY):]
        top = cff.topDictIndex[0]
        for key in ("FamilyName", "FullName"):
            if hasattr(top, key):
                setattr(top, key, renamed(getattr(top, key), FAMILY, NUMBER_FAMILY))
        cff.fontNames[0] = postscript
    target.parent.mkdir(parents=True, exist_ok=True)
    partial = target.with_suffix(".part")
    font.save(partial)
    partial.replace(target)


def main(argv):
    if len(argv) < 4:
        raise SystemExit(__doc__)
    source, out = Path(argv[1]), Path(argv[2])
    for weight in argv[3:]:
        make(source / f"Inter-{weight}.otf", out / f"InterNum-{weight}.otf")
    if LICENCE.exists():
        shutil.copyfile(LICENCE, out / "InterNum-LICENCE.txt")


if __name__ == "__main__":
    main(sys.argv)
