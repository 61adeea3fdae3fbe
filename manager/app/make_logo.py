#!/usr/bin/env python3
"""Draws the family logo, resources/korvale-logo.png: a 256 x 256 RGBA PNG,
a dark rounded square with one smooth wave stroke shaded from teal to violet.
Plain Python (zlib only), so it runs anywhere: make_logo.py <output.png>"""
import math
import struct
import sys
import zlib

SIZE = 256
RADIUS = 48          # corner radius of the square
MARGIN = 8
SQUARE = (18, 24, 33)
EDGE = (31, 40, 51)
TEAL = (63, 224, 197)
VIOLET = (154, 108, 255)
HALF_WIDTH = 9.0     # half the stroke width


def square_coverage(x, y):
    """How much of the pixel centre lies inside the rounded square (0..1)."""
    lo, hi = MARGIN + RADIUS, SIZE - MARGIN - RADIUS
    cx = min(max(x, lo), hi)
    cy = min(max(y, lo), hi)
    d = math.hypot(x - cx, y - cy) - RADIUS
    return min(max(0.5 - d, 0.0), 1.0), d


def wave_y(x):
    t = (x - 40) / (SIZE - 80)
    return SIZE / 2 + 38 * math.sin(t * 2 * math.pi)


# The wave as a dense polyline, for distances.
points = [(40 + i * (SIZE - 80) / 400, wave_y(40 + i * (SIZE - 80) / 400)) for i in range(401)]


def wave_distance(x, y):
    best, best_t = 1e9, 0.0
    for i in range(len(points) - 1):
        (ax, ay), (bx, by) = points[i], points[i + 1]
        if abs(x - ax) > 20 and abs(x - bx) > 20:
            continue
        dx, dy = bx - ax, by - ay
        u = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        d = math.hypot(x - (ax + u * dx), y - (ay + u * dy))
        if d < best:
            best, best_t = d, (i + u) / (len(points) - 1)
    return best, best_t


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


rows = []
for y in range(SIZE):
    row = bytearray([0])
    for x in range(SIZE):
        px, py = x + 0.5, y + 0.5
        cover, d = square_coverage(px, py)
        colour = EDGE if d > -3 else SQUARE
        dist, t = wave_distance(px, py)
        stroke = min(max(HALF_WIDTH + 0.5 - dist, 0.0), 1.0)
        colour = mix(colour, mix(TEAL, VIOLET, t), stroke)
        row += bytes(colour) + bytes([int(round(255 * cover))])
    rows.append(bytes(row))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
with open(sys.argv[1], "wb") as f:
    f.write(png)
