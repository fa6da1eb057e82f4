#!/usr/bin/env python3
"""Writes the application's icon for the desktop, app/shell/calyra.png: a
256 x 256 blue rounded square with a white open ring, the settings screens'
icon drawn large. Drawn here from two shapes so that the file can be made
again on any machine, byte for byte the same for the same zlib.

Usage: tools/app_icon.py [output file, default app/shell/calyra.png]
"""
import math
import os
import struct
import sys
import zlib

SIZE = 256
SAMPLES = 4  # per pixel and axis, for the edges' coverage
BLUE = (0x1E, 0x88, 0xE5)
CORNER = 56
RING_RADIUS = 70
RING_WIDTH = 30
# The ring's opening, to the right, in radians either side of the x axis.
OPENING = 0.75


def in_square(x, y):
    inner = (CORNER, SIZE - CORNER)
    cx = min(max(x, inner[0]), inner[1])
    cy = min(max(y, inner[0]), inner[1])
    return (x - cx) ** 2 + (y - cy) ** 2 <= CORNER ** 2


def in_ring(x, y):
    dx, dy = x - SIZE / 2, y - SIZE / 2
    distance = math.hypot(dx, dy)
    if abs(distance - RING_RADIUS) > RING_WIDTH / 2:
        return False
    return abs(math.atan2(dy, dx)) > OPENING


def pixel(px, py):
    square = ring = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = px + (sx + 0.5) / SAMPLES
            y = py + (sy + 0.5) / SAMPLES
            if in_square(x, y):
                square += 1
                ring += in_ring(x, y)
    total = SAMPLES * SAMPLES
    if square == 0:
        return (0, 0, 0, 0)
    white = ring / square
    colour = tuple(round(c + (255 - c) * white) for c in BLUE)
    return colour + (round(255 * square / total),)


def png(rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in rows)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "app", "shell", "calyra.png")
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    with open(out, "wb") as f:
        f.write(png(rows))


if __name__ == "__main__":
    main()
