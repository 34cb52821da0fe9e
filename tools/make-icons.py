#!/usr/bin/env python3
"""Draws the two button images of the window (app/resources/*.png).

The images are the project's own: a golden open folder for the file choice
and a rounded play arrow for Start, drawn with anti-aliasing by supersampling
simple shapes. Run it again only to change them; its output is committed.
"""
import struct
import sys
import zlib
from pathlib import Path


def png(path, size, pixel):
    rows = bytearray()
    for y in range(size):
        rows.append(0)
        for x in range(size):
            rows.extend(pixel(x, y))
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    Path(path).write_bytes(data)


def supersampled(size, inside, colour, n=4):
    def pixel(x, y):
        hits = 0
        for i in range(n):
            for j in range(n):
                u = (x + (i + 0.5) / n) / size
                v = (y + (j + 0.5) / n) / size
                hits += inside(u, v)
        if not hits:
            return (0, 0, 0, 0)
        r, g, b = colour(x / size, y / size)
        return (r, g, b, round(255 * hits / (n * n)))
    return pixel


def folder(u, v):
    tab = 0.12 <= u <= 0.45 and 0.20 <= v <= 0.32
    body = 0.08 <= u <= 0.92 and 0.28 <= v <= 0.82
    return tab or body


def folder_colour(u, v):
    t = v  # darker toward the bottom: a warm gold gradient
    return (int(236 - 60 * t), int(180 - 70 * t), int(60 - 30 * t))


def play(u, v):
    # a triangle pointing right, inside a circle
    in_circle = (u - 0.5) ** 2 + (v - 0.5) ** 2 <= 0.46 ** 2
    in_triangle = u >= 0.36 and abs(v - 0.5) <= (0.74 - u) * 0.75
    return in_circle and not in_triangle


def play_colour(u, v):
    return (int(200 - 40 * v), int(120 - 40 * v), int(30))


out = Path(sys.argv[1] if len(sys.argv) > 1 else "app/resources")
png(out / "open.png", 32, supersampled(32, folder, folder_colour))
png(out / "start.png", 24, supersampled(24, play, play_colour))
