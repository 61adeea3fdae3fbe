#!/usr/bin/env python3
"""Checks a PNG's size and some of its pixels (8-bit RGB or RGBA, not
interlaced): png_pixels.py FILE WIDTH HEIGHT X,Y=RRGGBB ... A pixel matches
when every channel lies within 6 of the expected value."""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("FAIL: %s is not a PNG" % path)
    pos, idat = 8, b""
    while pos < len(data):
        size, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + size]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + size
    if depth != 8 or colour not in (2, 6) or interlace:
        sys.exit("FAIL: unexpected PNG layout (depth %d, colour %d)" % (depth, colour))
    channels = 4 if colour == 6 else 3
    raw, stride = zlib.decompress(idat), width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up, corner = previous[i], previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(line)
        previous = line
    return width, height, channels, rows


path, want_w, want_h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
width, height, channels, rows = read_png(path)
if (width, height) != (want_w, want_h):
    sys.exit("FAIL: %s is %d x %d, expected %d x %d" % (path, width, height, want_w, want_h))
failed = False
for check in sys.argv[4:]:
    place, colour = check.split("=")
    x, y = (int(v) for v in place.split(","))
    want = bytes.fromhex(colour)
    got = rows[y][x * channels:x * channels + 3]
    if any(abs(a - b) > 6 for a, b in zip(got, want)):
        print("FAIL: pixel %d,%d is %s, expected %s" % (x, y, bytes(got).hex(), colour))
        failed = True
print("%s: %d x %d" % (path, width, height))
sys.exit(1 if failed else 0)
