#!/usr/bin/env python3
"""Writes the character list of the kit's CJK font: the most common characters of Chinese and
Japanese text, in the baker's list grammar (tools/fontbake/quib-fontbake --help).

    tools/fontbake/cjk_common.py > tools/fontbake/cjk_common.chars

The hanzi are GB 2312's level 1, the 3755 most used: rows 0xB0..0xD7, cells 0xA1..0xFE, as
Python's gb2312 codec decodes them (row 0xD7 ends at cell 0xF9; the cells past it are not
characters). Then the kana, CJK punctuation and the fullwidth forms, as ranges."""

import sys

# Level 1 of GB 2312: rows 16..55 of the standard, in EUC-CN bytes.
LEVEL1_ROWS = range(0xB0, 0xD8)
CELLS = range(0xA1, 0xFF)
LEVEL1_COUNT = 3755

RANGES = [
    ("hiragana", 0x3040, 0x309F),
    ("katakana", 0x30A0, 0x30FF),
    ("CJK symbols and punctuation (the ideographic space, brackets, the full stop)",
     0x3000, 0x303F),
    ("fullwidth ASCII forms", 0xFF01, 0xFF5E),
]
PER_LINE = 40


def level1_hanzi():
    chars = []
    for row in LEVEL1_ROWS:
        for cell in CELLS:
            try:
                chars.append(bytes([row, cell]).decode("gb2312"))
            except UnicodeDecodeError:
                pass  # the unassigned cells at the end of row 0xD7
    if len(chars) != LEVEL1_COUNT:
        sys.exit(f"cjk_common.py: GB 2312 level 1 decoded to {len(chars)} characters, "
                 f"not {LEVEL1_COUNT}")
    return chars


def main():
    hanzi = level1_hanzi()
    out = [
        "# The characters of the kit's CJK font, written by tools/fontbake/cjk_common.py (run it",
        "# again rather than editing this file):",
        f"#   the {len(hanzi)} hanzi of GB 2312 level 1 (bytes 0xB0A1..0xD7F9, row by row, decoded",
        "#   with Python's gb2312 codec, undefined cells skipped), in GB 2312 order;",
        "#   hiragana U+3040-U+309F, katakana U+30A0-U+30FF, CJK punctuation U+3000-U+303F and",
        "#   the fullwidth forms U+FF01-U+FF5E.",
        "# The baker keeps what the font has; the rest draws as the missing glyph.",
        "#",
        f"# GB 2312 level 1, {PER_LINE} a line",
    ]
    for i in range(0, len(hanzi), PER_LINE):
        out.append("".join(hanzi[i:i + PER_LINE]))
    for name, lo, hi in RANGES:
        out.append(f"# {name}")
        out.append(f"U+{lo:04X}-U+{hi:04X}")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
