#!/usr/bin/env python3
"""Writes the program's icons, corvanta-48.png, corvanta-128.png and corvanta-256.png (RGBA).

The icon is part of the pitch as the game draws it: black ground in a blue frame, the silver
lattice, the right goal mouth between its lime posts, a lime turn and an aqua turn with the small
marks where each turn ended, and the red ball marker where aqua left it, close to the goal that
aqua attacks.
Shapes are given in units of the icon's width and sampled 4 x 4 times per pixel, so every size
is drawn from the same description and stays smooth.

Usage: make_icons.py OUTDIR          writes the three files
       make_icons.py --check DIR     exits 1 unless the files in DIR are what this script makes
"""
import math
import struct
import sys
import zlib

SIZES = (48, 128, 256)
SAMPLES = 4

# The game's own colours.
BLACK = (0, 0, 0)
BLUE = (0, 0, 255)
SILVER = (192, 192, 192)
LIME = (0, 255, 0)
AQUA = (0, 255, 255)
RED = (255, 0, 0)

TILE_RADIUS = 0.12  # rounded corners of the black tile
FRAME = 0.045  # width of the blue frame
CELLS = 6  # lattice cells across the field
MARGIN = 0.13  # from the icon's edge to the outer lattice lines


def lattice(i):
    """Position of lattice line i (0 .. CELLS) in icon units."""
    return MARGIN + i * (1 - 2 * MARGIN) / CELLS


def point(col, row):
    return (lattice(col), lattice(row))


# Two turns of three steps through lattice points, lime's and then aqua's; the ball is where
# aqua's turn ended.
LIME_LINE = [point(0, 3), point(1, 2), point(2, 3), point(3, 3)]
AQUA_LINE = [point(3, 3), point(4, 4), point(5, 4), point(5, 3)]
TURN_MARKS = [(point(3, 3), LIME)]
GOAL_POSTS = (2, 4)  # lattice rows of the posts on the right frame


def shapes(size):
    """The icon as (kind, colour, parameters) in painting order, in icon units."""
    px = 1.0 / size
    thin = max(0.012, px)  # a lattice line never gets thinner than a pixel
    line = max(0.042, 2.2 * px)
    out = [("tile", BLACK, ())]
    # As on the pitch, the lattice runs on to the frame.
    for i in range(CELLS + 1):
        c = lattice(i)
        out.append(("segment", SILVER, (c, FRAME, c, 1 - FRAME, thin)))
        out.append(("segment", SILVER, (FRAME, c, 1 - FRAME, c, thin)))
    out.append(("frame", BLUE, ()))
    post = max(0.03, 1.5 * px)
    for row in GOAL_POSTS:
        out.append(("disc", LIME, (1 - FRAME - post / 2, lattice(row), post)))
    for path, colour in ((LIME_LINE, LIME), (AQUA_LINE, AQUA)):
        for (x0, y0), (x1, y1) in zip(path, path[1:]):
            out.append(("segment", colour, (x0, y0, x1, y1, line)))
    for (x, y), colour in TURN_MARKS:
        out.append(("diamond", colour, (x, y, max(0.05, 2.5 * px))))
    bx, by = AQUA_LINE[-1]
    out.append(("disc", RED, (bx, by, max(0.06, 3 * px))))
    return out


def inside_rounded_square(x, y, inset, radius):
    lo, hi = inset, 1 - inset
    if not (lo <= x <= hi and lo <= y <= hi):
        return False
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def covers(kind, params, x, y):
    if kind == "tile":
        return inside_rounded_square(x, y, 0.0, TILE_RADIUS)
    if kind == "frame":
        return (inside_rounded_square(x, y, 0.0, TILE_RADIUS)
                and not inside_rounded_square(x, y, FRAME, TILE_RADIUS - FRAME))
    if kind == "disc":
        cx, cy, r = params
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    if kind == "diamond":
        cx, cy, r = params
        return abs(x - cx) + abs(y - cy) <= r
    if kind == "segment":
        x0, y0, x1, y1, width = params
        dx, dy = x1 - x0, y1 - y0
        t = ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)
        t = min(max(t, 0.0), 1.0)
        return (x - x0 - t * dx) ** 2 + (y - y0 - t * dy) ** 2 <= (width / 2) ** 2
    raise ValueError(kind)


def bounds(kind, params):
    """The part of the icon a shape can touch, in icon units."""
    if kind in ("tile", "frame"):
        return 0.0, 0.0, 1.0, 1.0
    if kind in ("disc", "diamond"):
        cx, cy, r = params
        return cx - r, cy - r, cx + r, cy + r
    x0, y0, x1, y1, width = params
    w = width / 2
    return min(x0, x1) - w, min(y0, y1) - w, max(x0, x1) + w, max(y0, y1) + w


def render(size):
    """Straight-alpha RGBA rows, each a bytes object of size * 4."""
    rgb = [[0.0, 0.0, 0.0] for _ in range(size * size)]
    alpha = [0.0] * (size * size)
    offsets = [(i + 0.5) / SAMPLES for i in range(SAMPLES)]
    total = SAMPLES * SAMPLES
    for kind, colour, params in shapes(size):
        x_lo, y_lo, x_hi, y_hi = bounds(kind, params)
        for py in range(max(0, int(y_lo * size)), min(size, int(math.ceil(y_hi * size)))):
            for px in range(max(0, int(x_lo * size)), min(size, int(math.ceil(x_hi * size)))):
                hits = sum(1 for oy in offsets for ox in offsets
                           if covers(kind, params, (px + ox) / size, (py + oy) / size))
                if hits == 0:
                    continue
                a = hits / total
                i = py * size + px
                # "Over" compositing on premultiplied colour.
                for c in range(3):
                    rgb[i][c] = colour[c] * a + rgb[i][c] * (1 - a)
                alpha[i] = a + alpha[i] * (1 - a)
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            i = py * size + px
            a = alpha[i]
            colour = [round(v / a) if a > 0 else 0 for v in rgb[i]]
            row += bytes(min(255, c) for c in colour) + bytes((round(a * 255),))
        rows.append(bytes(row))
    return rows


def png_chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def encode_png(size, rows):
    raw = b"".join(b"\0" + row for row in rows)  # filter type 0 on every row
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header)
            + png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b""))


def decoded(png):
    """IHDR and the uncompressed image data of a PNG, whatever the compressor made of it."""
    pos, header, data = 8, b"", b""
    while pos < len(png):
        (length,) = struct.unpack(">I", png[pos:pos + 4])
        kind, body = png[pos + 4:pos + 8], png[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            data += body
        pos += 12 + length
    return header, zlib.decompress(data)


def file_name(size):
    return f"corvanta-{size}.png"


def main():
    args = sys.argv[1:]
    if len(args) == 2 and args[0] == "--check":
        stale = []
        for size in SIZES:
            path = f"{args[1]}/{file_name(size)}"
            try:
                with open(path, "rb") as f:
                    ok = decoded(f.read()) == decoded(encode_png(size, render(size)))
            except (OSError, zlib.error, struct.error):
                ok = False
            if not ok:
                stale.append(path)
        for path in stale:
            print(f"{path} is not what tools/make_icons.py makes; run it again", file=sys.stderr)
        return 1 if stale else 0
    if len(args) != 1:
        print("usage: make_icons.py OUTDIR, or make_icons.py --check DIR", file=sys.stderr)
        return 2
    for size in SIZES:
        with open(f"{args[0]}/{file_name(size)}", "wb") as f:
            f.write(encode_png(size, render(size)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
