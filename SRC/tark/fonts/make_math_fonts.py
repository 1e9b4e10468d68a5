#!/usr/bin/env python3
"""Writes the two math font families of the formula engine.

"QV Math Ext" holds the extension glyphs at U+F000 + code; "QV Math Open
Face" holds the open-face letters and digits at their ASCII codes, and plain
forms of the other printable ASCII characters. The outlines are taken from
the STIX fonts (SIL Open Font Licence 1.1) and moved into the boxes the
layout expects of each code:

- a character at natural size sits on the baseline as in its source font;
- a fence, slash, angle bracket or radical of size 1 to 4 hangs below its
  baseline, 12, 18, 24 and 30 thirtieths of the depth D = 3 em deep;
- pieces hang below the baseline too: tops and bottoms of parentheses and
  brackets are 18/30 D, their extenders 6/30 D, brace ends 9/30 D, the
  brace extender 3/30 D and its middle 18/30 D; the radical's top and
  extender 6/30 D, its bottom 18/30 D. Pieces are drawn further right by
  their operator's offset, so their outlines start that much to the left;
- big operators hang 1000 (text) and 1400 (display) thousandths of an em
  below the baseline, integrals 1111 and 2222; vertical bar segments D/5;
- the bar of fractions, radicals and over bars has its ink 30 thousandths
  of an em each side of the baseline and no side bearings, so that tiles
  join edge to edge.

Usage: make_math_fonts.py STIX_DIR OUTPUT_DIR
"""

import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

UPM = 1000
# Depth of the extension font: the glyph U+F0C8 reaches 3 em below the
# baseline; the layout counts in 3000ths of it.
DEPTH = 3000
THIRTIETH = DEPTH // 30
# Pieces and segments that are drawn one after another reach this far into
# their neighbours, so that no seam shows between them.
OVERLAP = 8
# Half the thickness of the bar.
BAR = 30

COPYRIGHT = ("Outlines from the STIX fonts: Copyright (c) 2001-2010 by the STI "
             "Pub Companies, consisting of the American Chemical Society, the "
             "American Institute of Physics, the American Mathematical Society, "
             "the American Physical Society, Elsevier, Inc., and The Institute "
             "of Electrical and Electronic Engineers, Inc. Portions copyright "
             "(c) 1998-2003 by MicroPress, Inc. Portions copyright (c) 1990 by "
             "Elsevier, Inc.")
LICENCE = ("This Font Software is licensed under the SIL Open Font License, "
           "Version 1.1 (see STIX-LICENSE.txt beside this file).")


class Source:
    """One STIX font: glyphs by code point, with their ink bounds."""

    def __init__(self, path):
        self.font = TTFont(path)
        self.cmap = self.font.getBestCmap()
        self.glyphs = self.font.getGlyphSet()

    def glyph(self, cp):
        return self.glyphs[self.cmap[cp]]

    def bounds(self, cp):
        pen = BoundsPen(self.glyphs)
        self.glyph(cp).draw(pen)
        return pen.bounds

    def advance(self, cp):
        return self.glyph(cp).width


class Shape:
    """A glyph under construction: outlines placed by affine maps, an advance."""

    def __init__(self, advance=0):
        self.parts = []
        self.advance = int(round(advance))

    def add(self, src, cp, sx, sy, dx, dy):
        self.parts.append((src.glyph(cp), (sx, 0, 0, sy, dx, dy)))
        return self

    def rect(self, x0, y0, x1, y1):
        self.parts.append((("rect", x0, y0, x1, y1), None))
        return self

    def shifted(self, dx):
        """The same outlines dx further right, the advance kept."""
        out = Shape(self.advance)
        for part, t in self.parts:
            if t is None:
                _, x0, y0, x1, y1 = part
                out.parts.append((("rect", x0 + dx, y0, x1 + dx, y1), None))
            else:
                out.parts.append((part, t[:4] + (t[4] + dx, t[5])))
        return out

    def tt_glyph(self):
        pen = TTGlyphPen(None)
        # The sources are cubic and wound as PostScript wants; TrueType
        # wants quadratic curves wound the other way.
        quad = Cu2QuPen(pen, max_err=1.0, reverse_direction=True)
        for part, t in self.parts:
            if t is None:
                _, x0, y0, x1, y1 = part
                quad.moveTo((x0, y0))
                quad.lineTo((x1, y0))
                quad.lineTo((x1, y1))
                quad.lineTo((x0, y1))
                quad.closePath()
            else:
                part.draw(TransformPen(quad, t))
        return pen.glyph()


def natural(src, cp):
    """The source glyph as it stands."""
    return Shape(src.advance(cp)).add(src, cp, 1, 1, 0, 0)


def fitted(src, cp, y0, y1):
    """The source glyph scaled evenly so that its ink spans y0 to y1."""
    _, b0, _, b1 = src.bounds(cp)
    s = (y1 - y0) / (b1 - b0)
    return Shape(src.advance(cp) * s).add(src, cp, s, s, 0, y0 - b0 * s)


def hanging(src, cp, height):
    return fitted(src, cp, -height, 0)


def stretched(src, cp, y0, y1, sx=1.0):
    """The source glyph stretched upright only, its ink spanning y0 to y1."""
    _, b0, _, b1 = src.bounds(cp)
    s = (y1 - y0) / (b1 - b0)
    return Shape(src.advance(cp) * sx).add(src, cp, sx, s, 0, y0 - b0 * s)


class Pieces:
    """Builds the pieces of one extensible family from the source's corner,
    middle and extender glyphs, all at one scale k."""

    def __init__(self, src, ext_cp, k, offset):
        self.src, self.ext_cp, self.k, self.offset = src, ext_cp, k, offset

    def _fill(self, shape, y0, y1):
        if y1 - y0 > 0:
            _, b0, _, b1 = self.src.bounds(self.ext_cp)
            s = (y1 - y0 + 2 * OVERLAP) / (b1 - b0)
            shape.add(self.src, self.ext_cp, self.k, s, 0, y0 - OVERLAP - b0 * s)

    def _corner(self, cp, height, at_top):
        k = self.k
        _, b0, _, b1 = self.src.bounds(cp)
        h = (b1 - b0) * k
        shape = Shape(self.src.advance(cp) * k)
        if at_top:
            shape.add(self.src, cp, k, k, 0, -b1 * k)
            self._fill(shape, -height, -h)
        else:
            shape.add(self.src, cp, k, k, 0, -height - b0 * k)
            self._fill(shape, -height + h, 0)
        return shape.shifted(-self.offset)

    def top(self, cp, height):
        return self._corner(cp, height, True)

    def bottom(self, cp, height):
        return self._corner(cp, height, False)

    def extender(self, height):
        shape = Shape(self.src.advance(self.ext_cp) * self.k)
        self._fill(shape, -height, 0)
        return shape.shifted(-self.offset)

    def middle(self, cp, height):
        k = self.k
        _, b0, _, b1 = self.src.bounds(cp)
        h = (b1 - b0) * k
        y0 = -(height + h) / 2
        shape = Shape(self.src.advance(cp) * k).add(self.src, cp, k, k, 0, y0 - b0 * k)
        self._fill(shape, -height, y0)
        self._fill(shape, y0 + h, 0)
        return shape.shifted(-self.offset)


def ext_glyphs(stix):
    """code -> Shape."""
    general = Source(os.path.join(stix, "STIXGeneral-Regular.otf"))
    size_fonts = [Source(os.path.join(stix, "STIX%sSym-Regular.otf" % n))
                  for n in ("SizeOne", "SizeTwo", "SizeThree", "SizeFour")]
    integrals = Source(os.path.join(stix, "STIXIntegralsD-Regular.otf"))
    g = {}

    # Characters at natural size.
    for code, cp in ((0x28, 0x28), (0x29, 0x29), (0x2F, 0x2F), (0x5B, 0x5B),
                     (0x5C, 0x5C), (0x5D, 0x5D), (0x7B, 0x7B), (0x7C, 0x7C),
                     (0x7D, 0x7D), (0xAC, 0x2016), (0xCB, 0x230A),
                     (0xCC, 0x230B), (0xCD, 0x2308), (0xCE, 0x2309),
                     (0xD1, 0x27E8), (0xD2, 0x27E9), (0xD6, 0x2218)):
        g[code] = natural(general, cp)
    g[0xC5] = Shape(600).rect(0, -BAR, 600, BAR)

    # Fences, slashes and angle brackets: sizes 1 to 4 are 12, 18, 24 and
    # 30 thirtieths of the depth.
    sizes = [
        (0x2F, (0xB1, 0x2E, 0xC1, 0x2C)), (0x5C, (0xB2, 0xAB, 0xC2, 0x2D)),
        (0x28, (0xA1, 0xB3, 0xB5, 0xC3)), (0x29, (0xA2, 0xB4, 0xB6, 0x21)),
        (0x5B, (0xA3, 0x68, 0xB7, 0x22)), (0x5D, (0xA4, 0x69, 0xB8, 0x23)),
        (0x7B, (0xA9, 0x6E, 0xBD, 0xC7)), (0x7D, (0xAA, 0x6F, 0xBE, 0xC8)),
        (0x2308, (0xA7, 0x6C, 0xBB, 0x26)), (0x2309, (0xA8, 0x6D, 0xBC, 0x27)),
        (0x230A, (0xA5, 0x6A, 0xB9, 0x24)), (0x230B, (0xA6, 0x6B, 0xBA, 0x25)),
        (0x27E8, (0xAD, 0x44, 0xBF, 0x2A)), (0x27E9, (0xAE, 0x45, 0xC0, 0x2B)),
    ]
    for cp, codes in sizes:
        for n, code in enumerate(codes):
            g[code] = hanging(size_fonts[n], cp, DEPTH * (12 + 6 * n) // 30)

    # Radicals: the ink's top edge meets the top edge of the bar drawn along
    # the box's top, and its stroke ends at the advance, where the bar starts.
    def radical(src, y0, y1):
        shape = fitted(src, 0x221A, y0, y1 + BAR)
        xmax = src.bounds(0x221A)[2] * shape.parts[0][1][0]
        shape.advance = int(round(xmax))
        return shape
    g[0xD5] = radical(general, -200, 800)
    for n, (src, code) in enumerate(zip([general] + size_fonts[:3], (0x70, 0x71, 0x72, 0x73))):
        g[code] = radical(src, -DEPTH * (12 + 6 * n) // 30, 0)

    # Pieces, from the first size font.
    one = size_fonts[0]
    t = THIRTIETH
    for offset, ext_cp, top, ext, bottom, top_cp, bottom_cp in (
            (291, 0x239C, 0x30, 0x42, 0x40, 0x239B, 0x239D),
            (472, 0x239F, 0x31, 0x43, 0x41, 0x239E, 0x23A0)):
        p = Pieces(one, ext_cp, 1.0, offset)
        g[top] = p.top(top_cp, 18 * t)
        g[ext] = p.extender(6 * t)
        g[bottom] = p.bottom(bottom_cp, 18 * t)
    for ext_cp, top, ext, bottom, top_cp, bottom_cp in (
            (0x23A2, 0x32, 0x36, 0x34, 0x23A1, 0x23A3),
            (0x23A5, 0x33, 0x37, 0x35, 0x23A4, 0x23A6)):
        p = Pieces(one, ext_cp, 1.0, 0)
        g[top] = p.top(top_cp, 18 * t)
        g[ext] = p.extender(6 * t)
        g[bottom] = p.bottom(bottom_cp, 18 * t)
    _, b0, _, b1 = one.bounds(0x23A7)
    braces = Pieces(one, 0x23AA, 9 * t / (b1 - b0), 384)
    g[0x38] = braces.top(0x23A7, 9 * t)
    g[0x39] = braces.top(0x23AB, 9 * t)
    g[0x3A] = braces.bottom(0x23A9, 9 * t)
    g[0x3B] = braces.bottom(0x23AD, 9 * t)
    g[0x3C] = braces.middle(0x23A8, 18 * t)
    g[0x3D] = braces.middle(0x23AC, 18 * t)
    g[0x3E] = braces.extender(3 * t)
    # The radical's bottom carries its upright stroke to the piece's top;
    # the top and the extender continue that stroke.
    bottom = hanging(one, 0x23B7, 18 * t)
    k = bottom.parts[0][1][0]
    x0, x1 = 829 * k, one.bounds(0x23B7)[2] * k
    bottom.advance = int(round(x1))
    g[0x74] = bottom.shifted(-702)
    g[0x75] = Shape(x1).rect(x0, -6 * t - OVERLAP, x1, OVERLAP).shifted(-702)
    g[0x76] = Shape(x1).rect(x0, -6 * t - OVERLAP, x1, BAR).shifted(-702)

    # Big operators in text and display sizes.
    for cp, text, display in ((0x22C1, 0x57, 0x5F), (0x22C0, 0x56, 0x5E),
                              (0x2A01, 0x4C, 0x4D), (0x2A02, 0x4E, 0x4F),
                              (0x2A00, 0x4A, 0x4B), (0x2211, 0x50, 0x58),
                              (0x220F, 0x51, 0x59), (0x2210, 0x60, 0x61),
                              (0x22C2, 0x54, 0xD0), (0x22C3, 0x53, 0xCF),
                              (0x2A04, 0x55, 0xD3), (0x2A06, 0x46, 0x47)):
        g[text] = hanging(general, cp, 1000)
        g[display] = hanging(one, cp, 1400)
    for cp, text, display in ((0x222B, 0x52, 0x5A), (0x222E, 0x48, 0x49)):
        g[text] = hanging(general, cp, 1111)
        g[display] = hanging(integrals, cp, 2222)

    # Segments of the vertical bars: a fifth of the depth.
    g[0xAF] = stretched(general, 0x7C, -DEPTH // 5 - OVERLAP, OVERLAP)
    g[0xB0] = stretched(general, 0x2016, -DEPTH // 5 - OVERLAP, OVERLAP)
    return g


def openface_glyphs(stix):
    """code point -> Shape: double-struck letters and digits, and plain forms
    of the other printable ASCII characters."""
    general = Source(os.path.join(stix, "STIXGeneral-Regular.otf"))
    # Letters that Unicode keeps in the letterlike block.
    letterlike = {"C": 0x2102, "H": 0x210D, "N": 0x2115, "P": 0x2119,
                  "Q": 0x211A, "R": 0x211D, "Z": 0x2124}
    g = {}
    for c in range(0x21, 0x7F):
        ch = chr(c)
        if "A" <= ch <= "Z":
            cp = letterlike.get(ch, 0x1D538 + c - ord("A"))
        elif "a" <= ch <= "z":
            cp = 0x1D552 + c - ord("a")
        elif "0" <= ch <= "9":
            cp = 0x1D7D8 + c - ord("0")
        else:
            cp = c
        g[c] = natural(general, cp)
    return g


def notdef():
    """A hollow box, the usual sign of a missing glyph."""
    pen = TTGlyphPen(None)
    for x0, y0, x1, y1, cw in ((50, 0, 450, 700, True), (130, 80, 370, 620, False)):
        pts = [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]
        if not cw:
            pts.reverse()
        pen.moveTo(pts[0])
        for p in pts[1:]:
            pen.lineTo(p)
        pen.closePath()
    return pen.glyph()


def build(path, family, glyphs, ascent, descent):
    """glyphs: list of (name, code point, Shape)."""
    order = [".notdef", "space"] + [name for name, _, _ in glyphs]
    fb = FontBuilder(UPM, isTTF=True)
    fb.setupGlyphOrder(order)
    cmap = {0x20: "space"}
    for name, cp, _ in glyphs:
        cmap[cp] = name
    fb.setupCharacterMap(cmap)
    shapes = {".notdef": notdef(), "space": TTGlyphPen(None).glyph()}
    metrics = {".notdef": (500, 50), "space": (333, 0)}
    for name, _, shape in glyphs:
        glyph = shape.tt_glyph()
        shapes[name] = glyph
    fb.setupGlyf(shapes)
    glyf = fb.font["glyf"]
    for name, _, shape in glyphs:
        glyph = glyf[name]
        glyph.recalcBounds(glyf)
        metrics[name] = (shape.advance, getattr(glyph, "xMin", 0))
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ascent, descent=-descent)
    fb.setupNameTable({"familyName": family, "styleName": "Regular",
                       "copyright": COPYRIGHT, "licenseDescription": LICENCE})
    fb.setupOS2(sTypoAscender=ascent, sTypoDescender=-descent, sTypoLineGap=0,
                usWinAscent=ascent, usWinDescent=descent, achVendID="KLX ")
    fb.setupPost()
    fb.save(path)


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    stix, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)

    ext = [("ext%02X" % code, 0xF000 + code, shape)
           for code, shape in sorted(ext_glyphs(stix).items())]
    # The line metrics are one em each way; the canvas derives its own from
    # the glyph U+F0C8.
    build(os.path.join(out, "QVMathExt.ttf"), "QV Math Ext", ext, UPM, UPM)

    face = [("open%02X" % c, c, shape) for c, shape in sorted(openface_glyphs(stix).items())]
    build(os.path.join(out, "QVMathOpenFace.ttf"), "QV Math Open Face", face, 800, 200)
    return 0


if __name__ == "__main__":
    sys.exit(main())
