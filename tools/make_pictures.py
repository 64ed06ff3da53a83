#!/usr/bin/env python3
"""Writes the corner and menu pictures corv1.bmp .. corv4.bmp (12 x 12, 24-bit BMP).

corv1: aqua flag (aqua side to move), corv2: lime flag (lime side to move),
corv3: neutral mark, corv4: highlighted mark (chosen mode on the title screen).
Usage: make_pictures.py OUTDIR
"""
import struct
import sys

SIZE = 12
BLACK = (0, 0, 0)
POLE = (200, 200, 200)
AQUA = (0, 255, 255)
LIME = (0, 255, 0)
GREY = (128, 128, 128)
DARK = (64, 64, 64)
GOLD = (255, 200, 0)
WHITE = (255, 255, 255)


def flag(colour):
    img = [[BLACK] * SIZE for _ in range(SIZE)]
    for y in range(SIZE):
        img[y][1] = POLE
        img[y][2] = POLE
    # A pennant that narrows to a point on the right.
    for y in range(1, 8):
        reach = 3 + (4 - abs(y - 4)) * 2
        for x in range(3, min(reach + 1, SIZE)):
            img[y][x] = colour
    return img


def disc(fill, ring):
    img = [[BLACK] * SIZE for _ in range(SIZE)]
    c = (SIZE - 1) / 2
    for y in range(SIZE):
        for x in range(SIZE):
            d2 = (x - c) ** 2 + (y - c) ** 2
            if d2 <= 5.6 ** 2 and d2 > 4.2 ** 2:
                img[y][x] = ring
            elif d2 <= 4.2 ** 2:
                img[y][x] = fill
    return img


def write_bmp(path, img):
    h, w = len(img), len(img[0])
    row_bytes = (w * 3 + 3) & ~3
    data = bytearray()
    for y in range(h - 1, -1, -1):  # bottom-up rows
        row = bytearray()
        for r, g, b in img[y]:
            row += bytes((b, g, r))
        row += b"\0" * (row_bytes - len(row))
        data += row
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    write_bmp(f"{out}/corv1.bmp", flag(AQUA))
    write_bmp(f"{out}/corv2.bmp", flag(LIME))
    write_bmp(f"{out}/corv3.bmp", disc(DARK, GREY))
    write_bmp(f"{out}/corv4.bmp", disc(GOLD, WHITE))


if __name__ == "__main__":
    main()
