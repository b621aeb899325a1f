#!/usr/bin/env python3
"""Draws the program's 32 x 32 icon (wizard/ciku.png): an open word book with
an arrow turning it into a file. Standard library only; run it again after
changing the drawing."""
import struct
import sys
import zlib

SIZE = 32
pixels = [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]


def fill(x0, y0, x1, y1, colour):
    for y in range(max(0, y0), min(SIZE, y1)):
        for x in range(max(0, x0), min(SIZE, x1)):
            pixels[y][x] = colour


BLUE = (32, 86, 160, 255)
DARK = (18, 48, 96, 255)
PAGE = (250, 250, 244, 255)
INK = (70, 70, 70, 255)
ORANGE = (236, 128, 24, 255)

# Rounded blue tile.
fill(1, 2, 31, 30, BLUE)
fill(2, 1, 30, 31, BLUE)
for x, y in ((1, 2), (30, 2), (1, 29), (30, 29)):
    pixels[y][x] = (0, 0, 0, 0)
fill(2, 29, 30, 31, DARK)

# Open book: two pages and a spine.
fill(4, 6, 15, 22, PAGE)
fill(17, 6, 28, 22, PAGE)
fill(15, 6, 17, 23, DARK)
for row in (9, 12, 15, 18):
    fill(6, row, 13, row + 1, INK)
    fill(19, row, 26 if row != 18 else 23, row + 1, INK)

# Arrow along the bottom, pointing right.
fill(6, 25, 22, 27, ORANGE)
for step in range(4):
    fill(22 + step, 23 + step, 23 + step, 29 - step, ORANGE)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in pixels)
png = (b"\x89PNG\r\n\x1a\n"
       + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
       + chunk(b"IDAT", zlib.compress(raw, 9))
       + chunk(b"IEND", b""))
with open(sys.argv[1] if len(sys.argv) > 1 else "wizard/ciku.png", "wb") as out:
    out.write(png)
