#!/usr/bin/env python3
"""Draws the program's icon, an open word book with an arrow turning it into a
file, at every size desktops ask for: wizard/icons/N.png (N = 16 to 256) and
the scalable wizard/icons/ciku.svg. The drawing is one list of shapes on a
32-unit grid. At each size every edge and corner is moved to the nearest whole
pixel before painting, so lines stay sharp at 22 and 24 pixels as well; only
the rounded corners and the arrow's slanted edges are smoothed. Standard library only; run it again after
changing the drawing.

Usage: draw_icon.py [OUTPUT_FOLDER]   (default: its own folder, wizard/icons)"""
import os
import struct
import sys
import zlib

GRID = 32
SIZES = (16, 22, 24, 32, 48, 64, 128, 256)

BLUE = (32, 86, 160)
DARK = (18, 48, 96)
PAGE = (250, 250, 244)
INK = (70, 70, 70)
ORANGE = (236, 128, 24)

# (kind, colour, geometry), painted in order. "rect": x0, y0, x1, y1, corner
# radius; "poly": corner points.
SHAPES = [
    ("rect", DARK, (1, 1, 31, 31, 5)),          # the tile's lower lip
    ("rect", BLUE, (1, 1, 31, 29, 5)),          # the tile
    ("rect", PAGE, (4, 4, 14, 20, 0)),          # left page
    ("rect", PAGE, (18, 4, 28, 20, 0)),         # right page
    ("rect", DARK, (14, 4, 18, 21, 0)),         # spine
    ("rect", INK, (6, 8, 12, 10, 0)),           # lines of text
    ("rect", INK, (6, 12, 12, 14, 0)),
    ("rect", INK, (6, 16, 12, 18, 0)),
    ("rect", INK, (20, 8, 26, 10, 0)),
    ("rect", INK, (20, 12, 26, 14, 0)),
    ("rect", INK, (20, 16, 24, 18, 0)),
    ("rect", ORANGE, (6, 22, 20, 26, 0)),       # arrow shaft
    ("poly", ORANGE, ((19, 20), (27, 24), (19, 28))),  # arrow head
]


def inside(kind, geometry, x, y):
    if kind == "rect":
        x0, y0, x1, y1, r = geometry
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    # Even-odd rule for a polygon.
    result = False
    points = geometry
    for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
        if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
            result = not result
    return result


def bounds(kind, geometry):
    if kind == "rect":
        return geometry[:4]
    xs = [p[0] for p in geometry]
    ys = [p[1] for p in geometry]
    return min(xs), min(ys), max(xs), max(ys)


def coverage(kind, geometry, px, py, scale, samples):
    """Share of pixel (px, py) the shape covers: exact for plain rectangles,
    sampled on a grid of samples x samples points elsewhere."""
    if kind == "rect" and geometry[4] == 0:
        x0, y0, x1, y1 = (v * scale for v in geometry[:4])
        w = max(0.0, min(px + 1, x1) - max(px, x0))
        h = max(0.0, min(py + 1, y1) - max(py, y0))
        return w * h
    hits = 0
    for sy in range(samples):
        for sx in range(samples):
            x = (px + (sx + 0.5) / samples) / scale
            y = (py + (sy + 0.5) / samples) / scale
            hits += inside(kind, geometry, x, y)
    return hits / (samples * samples)


def snapped(kind, geometry, scale):
    """The shape with its edges on whole pixels of a picture drawn at `scale`,
    in grid units."""
    def snap(v):
        return round(v * scale) / scale
    if kind == "rect":
        x0, y0, x1, y1, r = geometry
        return (snap(x0), snap(y0), snap(x1), snap(y1), r)
    return tuple((snap(x), snap(y)) for x, y in geometry)


def render(size):
    scale = size / GRID
    samples = 8 if size <= 64 else 4
    pixels = [[(0.0, 0.0, 0.0, 0.0)] * size for _ in range(size)]
    for kind, colour, geometry in SHAPES:
        geometry = snapped(kind, geometry, scale)
        x0, y0, x1, y1 = bounds(kind, geometry)
        for py in range(max(0, int(y0 * scale)), min(size, int(y1 * scale) + 1)):
            for px in range(max(0, int(x0 * scale)), min(size, int(x1 * scale) + 1)):
                a = coverage(kind, geometry, px, py, scale, samples)
                if a <= 0:
                    continue
                r, g, b, alpha = pixels[py][px]
                out = a + alpha * (1 - a)
                mix = [(c * a + d * alpha * (1 - a)) / out for c, d in zip(colour, (r, g, b))]
                pixels[py][px] = (*mix, out)
    return pixels


def png(pixels):
    size = len(pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(
        b"\x00" + bytes(round(v) for r, g, b, a in row for v in (r, g, b, a * 255)) for row in pixels)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def svg():
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             f'<svg xmlns="http://www.w3.org/2000/svg" width="{GRID}" height="{GRID}" '
             f'viewBox="0 0 {GRID} {GRID}">']
    for kind, (r, g, b), geometry in SHAPES:
        fill = f"#{r:02x}{g:02x}{b:02x}"
        if kind == "rect":
            x0, y0, x1, y1, radius = geometry
            corner = f' rx="{radius}"' if radius else ""
            lines.append(f'  <rect x="{x0}" y="{y0}" width="{x1 - x0}" height="{y1 - y0}"{corner} '
                         f'fill="{fill}"/>')
        else:
            points = " ".join(f"{x},{y}" for x, y in geometry)
            lines.append(f'  <polygon points="{points}" fill="{fill}"/>')
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(folder, exist_ok=True)
    for size in SIZES:
        with open(os.path.join(folder, f"{size}.png"), "wb") as out:
            out.write(png(render(size)))
    with open(os.path.join(folder, "ciku.svg"), "w", encoding="utf-8") as out:
        out.write(svg())


main()
