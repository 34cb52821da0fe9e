#!/usr/bin/env python3
"""Draws the two button images of the window (app/qt/resources/*.png, and
app/windows/resources/open.ico and start.ico at the sizes of the screen's
densities) and the program's icon at the sizes the desktop themes use
(packaging/icons/, and app/windows/resources/baselift.ico).

The images are the project's own: a golden open folder for the file choice,
a rounded play arrow for Start, and for the program a gold tile with two
opposed arrows (one file becoming the other), drawn with anti-aliasing by
supersampling simple shapes. packaging/icons/baselift.svg is the same tile
drawn by hand. Run it again only to change them; its output is committed.
"""
import struct
import sys
import zlib
from pathlib import Path


def png_bytes(size, pixel):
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
    return data


def png(path, size, pixel):
    Path(path).write_bytes(png_bytes(size, pixel))


def ico(path, sizes, draw):
    """A Windows icon of one image per size: 32-bit BGRA bitmaps with an AND
    mask (what every loader reads), and PNG for 256 (the format's rule)."""
    images = []
    for size in sizes:
        pixel = draw(size)
        if size >= 256:
            images.append(png_bytes(size, pixel))
            continue
        mask_row = ((size + 31) // 32) * 4
        header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, size * size * 4 + mask_row * size,
                             0, 0, 0, 0)
        colours = bytearray()
        for y in reversed(range(size)):  # bottom-up
            for x in range(size):
                r, g, b, a = pixel(x, y)
                colours += bytes((b, g, r, a))
        images.append(header + bytes(colours) + bytes(mask_row * size))  # alpha does the masking
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(sizes, images):
        data += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    Path(path).write_bytes(data + b"".join(images))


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


def tile(u, v):
    # a square with rounded corners of radius r, from 0.06 to 0.94
    lo, hi, r = 0.06, 0.94, 0.18
    cu = min(max(u, lo + r), hi - r)
    cv = min(max(v, lo + r), hi - r)
    return lo <= u <= hi and lo <= v <= hi and (u - cu) ** 2 + (v - cv) ** 2 <= r * r


def arrows(u, v):
    right_shaft = 0.22 <= u <= 0.62 and 0.33 <= v <= 0.41
    right_head = 0.60 <= u <= 0.80 and abs(v - 0.37) <= (0.80 - u) * 0.9
    left_shaft = 0.38 <= u <= 0.78 and 0.59 <= v <= 0.67
    left_head = 0.20 <= u <= 0.40 and abs(v - 0.63) <= (u - 0.20) * 0.9
    return right_shaft or right_head or left_shaft or left_head


def app_icon(size, n=4):
    def pixel(x, y):
        gold = light = 0
        for i in range(n):
            for j in range(n):
                u = (x + (i + 0.5) / n) / size
                v = (y + (j + 0.5) / n) / size
                if tile(u, v):
                    if arrows(u, v):
                        light += 1
                    else:
                        gold += 1
        hits = gold + light
        if not hits:
            return (0, 0, 0, 0)
        t = y / size
        g = (int(242 - 50 * t), int(201 - 70 * t), int(76 - 40 * t))  # the window's gold, darker below
        w = (255, 250, 240)
        mix = [round((gold * g[k] + light * w[k]) / hits) for k in range(3)]
        return (mix[0], mix[1], mix[2], round(255 * hits / (n * n)))
    return pixel


root = Path(sys.argv[1] if len(sys.argv) > 1 else ".")
png(root / "app/qt/resources/open.png", 32, supersampled(32, folder, folder_colour))
png(root / "app/qt/resources/start.png", 24, supersampled(24, play, play_colour))
windows = root / "app/windows/resources"
windows.mkdir(parents=True, exist_ok=True)
# The buttons' images at 100, 125, 150 and 200 % of 96 dots per inch.
ico(windows / "open.ico", (24, 30, 36, 48), lambda size: supersampled(size, folder, folder_colour))
ico(windows / "start.ico", (16, 20, 24, 32), lambda size: supersampled(size, play, play_colour))
ico(windows / "baselift.ico", (16, 20, 24, 32, 40, 48, 64, 256), app_icon)
for size in (16, 32, 48, 64, 128, 256):
    folder_path = root / "packaging/icons" / f"{size}x{size}"
    folder_path.mkdir(parents=True, exist_ok=True)
    png(folder_path / "baselift.png", size, app_icon(size))
