#!/usr/bin/env python3
"""Draws the plot tool cursors into share/ui/curs: for each cursor a 32 x 32
picture (black strokes on white) and its mask (black where the cursor is
opaque: the strokes and a one-pixel white rim around them)."""
import math
import os
import struct
import sys
import zlib

N = 32


def png(path, rows):
    raw = b"".join(b"\0" + bytes(255 if not v else 0 for v in row) for row in rows)

    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", N, N, 8, 0, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


class Shape:
    def __init__(self):
        self.ink = [[False] * N for _ in range(N)]
        self.fill = [[False] * N for _ in range(N)]  # opaque white areas

    def dot(self, x, y):
        if 0 <= x < N and 0 <= y < N:
            self.ink[y][x] = True

    def line(self, x0, y0, x1, y1):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.dot(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps))

    def circle(self, cx, cy, r, a0=0, a1=360):
        for i in range(720):
            a = math.radians(a0 + (a1 - a0) * i / 719)
            self.dot(round(cx + r * math.cos(a)), round(cy - r * math.sin(a)))

    def disc(self, cx, cy, r):
        for y in range(N):
            for x in range(N):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.fill[y][x] = True

    def rows(self):
        return self.ink

    def mask(self):
        m = [[False] * N for _ in range(N)]
        for y in range(N):
            for x in range(N):
                if self.fill[y][x]:
                    m[y][x] = True
                if self.ink[y][x]:
                    for dy in (-1, 0, 1):
                        for dx in (-1, 0, 1):
                            if 0 <= x + dx < N and 0 <= y + dy < N:
                                m[y + dy][x + dx] = True
        return m


def arrow_head(s, x, y, dx, dy, size=3):
    # A filled head pointing along (dx, dy) with its tip at (x, y).
    for i in range(size + 1):
        bx, by = x - dx * i, y - dy * i
        s.line(bx - dy * i, by - dx * i, bx + dy * i, by + dx * i)


def move():
    s = Shape()
    c = 12
    s.line(c, 2, c, 22)
    s.line(2, c, 22, c)
    arrow_head(s, c, 1, 0, -1)
    arrow_head(s, c, 23, 0, 1)
    arrow_head(s, 1, c, -1, 0)
    arrow_head(s, 23, c, 1, 0)
    return s


def query():
    s = Shape()
    c = 10
    s.circle(c, c, 6)
    s.line(c, 0, c, 7)
    s.line(c, 13, c, 20)
    s.line(0, c, 7, c)
    s.line(13, c, 20, c)
    s.dot(c, c)
    # A question mark below right.
    s.circle(25, 19, 3, -90, 180)
    s.line(25, 22, 25, 25)
    s.dot(25, 28)
    s.dot(26, 28)
    s.dot(25, 29)
    s.dot(26, 29)
    return s


def rotate():
    s = Shape()
    s.circle(13, 14, 10, 100, 430)
    s.circle(13, 14, 9, 100, 430)
    arrow_head(s, 13, 2, -1, 0, 3)
    s.line(13, 2, 17, 2)
    return s


def magnifier(s, cx, cy, r):
    s.disc(cx, cy, r)
    s.circle(cx, cy, r)
    s.circle(cx, cy, r - 1)
    hx, hy = cx + round(r * 0.72), cy + round(r * 0.72)
    for k in range(3):
        s.line(hx + k, hy, hx + 8 + k, hy + 8)


def zoom():
    s = Shape()
    magnifier(s, 11, 10, 7)
    return s


def pointer(s):
    # A small arrow with its tip at (3, 4).
    s.line(3, 4, 3, 14)
    s.line(3, 4, 10, 11)
    s.line(3, 14, 6, 11)
    s.line(6, 11, 10, 11)
    for y in range(5, 14):
        for x in range(4, 4 + (y - 4)):
            if x < 10 and y < 11 + (0 if x < 6 else 0):
                s.fill[y][x] = True


def zoom_in():
    s = Shape()
    pointer(s)
    magnifier(s, 18, 18, 6)
    s.line(15, 18, 21, 18)
    s.line(18, 15, 18, 21)
    return s


def zoom_out():
    s = Shape()
    pointer(s)
    magnifier(s, 18, 18, 6)
    s.line(15, 18, 21, 18)
    return s


def zoom_box():
    s = Shape()
    c = 6
    s.line(c, 0, c, 4)
    s.line(c, 8, c, 12)
    s.line(0, c, 4, c)
    s.line(8, c, 12, c)
    s.dot(c, c)
    for x in range(10, 28, 2):
        s.dot(x, 10)
        s.dot(x, 26)
    for y in range(10, 28, 2):
        s.dot(10, y)
        s.dot(26, y)
    s.dot(26, 26)
    return s


CURSORS = {
    "move": move, "query": query, "rotate": rotate, "zoom": zoom,
    "zoomIn": zoom_in, "zoomOut": zoom_out, "zoomBox": zoom_box,
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "share", "ui", "curs")
    os.makedirs(out, exist_ok=True)
    for name, draw in CURSORS.items():
        s = draw()
        png(os.path.join(out, name + ".png"), s.rows())
        png(os.path.join(out, name + "Mask.png"), s.mask())


if __name__ == "__main__":
    main()
