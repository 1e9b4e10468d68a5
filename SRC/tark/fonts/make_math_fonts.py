#!/usr/bin/env python3
"""Writes the two math font families of the formula engine.

"QV Math Ext" holds the extension glyphs at U+F000 + code; "QV Math Open
Face" holds open-face capitals A-Z. The shapes are plain rectangles whose
boxes are fixed below, so layout tests can assert exact sizes.

Usage: make_math_fonts.py OUTPUT_DIR
"""

import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

UPM = 1000
# Depth of the extension font: the glyph U+F0C8 reaches 3 em below the
# baseline; the layout counts in 3000ths of it.
DEPTH = 3000


def char_box():
    """An ordinary character: 200 below, 750 above the baseline."""
    return (-200, 750, 500)


def hanging(height, width=500):
    """A piece drawn below its baseline (fence sizes and pieces)."""
    return (-height, 0, width)


def ext_glyphs():
    """code -> (y_min, y_max, ink width[, side bearing])."""
    g = {}

    # Characters named in the text tables (ext class) at natural size.
    for code in (0x28, 0x29, 0x2F, 0x5B, 0x5C, 0x5D, 0x7B, 0x7C, 0x7D, 0xAC,
                 0xCB, 0xCC, 0xCD, 0xCE, 0xD1, 0xD2, 0xD5):
        g[code] = char_box()
    g[0xD6] = (0, 500, 500)      # small circle
    # The bar of fractions, radicals and over bars: ink on the baseline,
    # which the layout puts on the line, and no side bearings, so that
    # tiles join edge to edge.
    g[0xC5] = (-30, 30, 600, 0)

    # Big operators: text and display glyphs hang below the baseline by the
    # sum of their ascent and descent factors.
    display = {
        0x57: 0x5F, 0x56: 0x5E, 0x4C: 0x4D, 0x4E: 0x4F, 0x4A: 0x4B,
        0x50: 0x58, 0x51: 0x59, 0x60: 0x61, 0x54: 0xD0, 0x53: 0xCF,
        0x55: 0xD3, 0x46: 0x47,
    }
    for text, disp in display.items():
        g[text] = hanging(1000, 700)
        g[disp] = hanging(1400, 1000)
    for text, disp in ((0x52, 0x5A), (0x48, 0x49)):   # integrals
        g[text] = hanging(1111, 400)
        g[disp] = hanging(2222, 600)

    # Vertical bars: the segment is a fifth of the depth.
    g[0xAF] = hanging(DEPTH // 5, 200)
    g[0xB0] = hanging(DEPTH // 5, 400)

    # Fences: sizes 1 to 4 are 12, 18, 24 and 30 thirtieths of the depth.
    sizes = [
        (0xB1, 0x2E, 0xC1, 0x2C), (0xB2, 0xAB, 0xC2, 0x2D),
        (0xA1, 0xB3, 0xB5, 0xC3), (0xA2, 0xB4, 0xB6, 0x21),
        (0xA3, 0x68, 0xB7, 0x22), (0xA4, 0x69, 0xB8, 0x23),
        (0xA9, 0x6E, 0xBD, 0xC7), (0xAA, 0x6F, 0xBE, 0xC8),
        (0xA7, 0x6C, 0xBB, 0x26), (0xA8, 0x6D, 0xBC, 0x27),
        (0xA5, 0x6A, 0xB9, 0x24), (0xA6, 0x6B, 0xBA, 0x25),
        (0xAD, 0x44, 0xBF, 0x2A), (0xAE, 0x45, 0xC0, 0x2B),
        (0x70, 0x71, 0x72, 0x73),
    ]
    for row in sizes:
        for n, code in enumerate(row):
            g[code] = hanging(DEPTH * (12 + 6 * n) // 30, 600)

    # Pieces, in thirtieths of the depth.
    for code in (0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x40, 0x41):
        g[code] = hanging(DEPTH * 18 // 30, 400)
    for code in (0x36, 0x37, 0x42, 0x43):
        g[code] = hanging(DEPTH * 6 // 30, 400)
    for code in (0x38, 0x39, 0x3A, 0x3B):          # brace ends
        g[code] = hanging(DEPTH * 9 // 30, 400)
    g[0x3E] = hanging(DEPTH * 3 // 30, 400)         # brace extender
    for code in (0x3C, 0x3D):                       # brace middles
        g[code] = hanging(DEPTH * 18 // 30, 400)
    g[0x76] = hanging(DEPTH * 6 // 30, 600)         # radical top
    g[0x75] = hanging(DEPTH * 6 // 30, 600)         # radical extender
    g[0x74] = hanging(DEPTH * 18 // 30, 600)        # radical bottom
    return g


SIDE = 50


def rect_glyph(y_min, y_max, width, hollow=False, side=SIDE):
    pen = TTGlyphPen(None)
    x0, x1 = side, side + width
    pen.moveTo((x0, y_min))
    pen.lineTo((x0, y_max))
    pen.lineTo((x1, y_max))
    pen.lineTo((x1, y_min))
    pen.closePath()
    if hollow:
        # An inner counter, wound the other way: an open face.
        t = 80
        pen.moveTo((x0 + t, y_min + t))
        pen.lineTo((x1 - t, y_min + t))
        pen.lineTo((x1 - t, y_max - t))
        pen.lineTo((x0 + t, y_max - t))
        pen.closePath()
    return pen.glyph()


def empty_glyph():
    return TTGlyphPen(None).glyph()


def build(path, family, glyphs, ascent, descent):
    """glyphs: list of (name, codepoint or None, (y_min, y_max, w[, side]),
    hollow)."""
    order = [".notdef", "space"] + [name for name, _, _, _ in glyphs]
    fb = FontBuilder(UPM, isTTF=True)
    fb.setupGlyphOrder(order)
    cmap = {0x20: "space"}
    for name, cp, _, _ in glyphs:
        if cp is not None:
            cmap[cp] = name
    fb.setupCharacterMap(cmap)
    shapes = {".notdef": rect_glyph(0, 700, 400, True), "space": empty_glyph()}
    metrics = {".notdef": (500, SIDE), "space": (500, 0)}
    for name, _, box, hollow in glyphs:
        y_min, y_max, width = box[:3]
        side = box[3] if len(box) > 3 else SIDE
        shapes[name] = rect_glyph(y_min, y_max, width, hollow, side)
        metrics[name] = (width + 2 * side, side)
    fb.setupGlyf(shapes)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ascent, descent=-descent)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=ascent, sTypoDescender=-descent, sTypoLineGap=0,
                usWinAscent=ascent, usWinDescent=descent, achVendID="KLX ")
    fb.setupPost()
    fb.save(path)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)

    ext = [("ext%02X" % code, 0xF000 + code, box, False)
           for code, box in sorted(ext_glyphs().items())]
    # The line metrics are one em each way; the canvas derives its own from
    # the glyph U+F0C8.
    build(os.path.join(out, "QVMathExt.ttf"), "QV Math Ext", ext, UPM, UPM)

    caps = [("open%c" % c, ord(c), (0, 700, 600), True)
            for c in "ABCDEFGHIJKLMNOPQRSTUVWXYZ"]
    build(os.path.join(out, "QVMathOpenFace.ttf"), "QV Math Open Face", caps, 800, 200)
    return 0


if __name__ == "__main__":
    sys.exit(main())
