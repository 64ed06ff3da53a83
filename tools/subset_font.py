#!/usr/bin/env python3
"""Writes the browser edition's font: the shipped TrueType font cut down to printable ASCII.

The game draws only ASCII text (the title screen's lines and the score), and the whole font is
most of the size of the browser's WebAssembly. The cut keeps what the text renderer reads for
these characters exactly as it is: every kept glyph's outline (its contours and points, byte for
byte), advance and side bearing, the font's vertical metrics and units per em. It drops what the
renderer never reads: the other glyphs, glyph names, hinting instructions, and the layout tables
(kerning, substitutions). Glyphs are renumbered; the character map covers U+0020 to U+007E.

Usage: subset_font.py FONT OUT          writes the cut font to OUT
       subset_font.py --check FONT OUT  exits 1 unless OUT is what this script makes from FONT
"""
import struct
import sys

FIRST, LAST = 0x20, 0x7E
KEPT_TABLES = (b'OS/2', b'cmap', b'glyf', b'head', b'hhea', b'hmtx', b'loca', b'maxp', b'name',
               b'post')

# Composite glyph flags (the TrueType 'glyf' table).
ARG_1_AND_2_ARE_WORDS = 0x0001
WE_HAVE_A_SCALE = 0x0008
MORE_COMPONENTS = 0x0020
WE_HAVE_AN_X_AND_Y_SCALE = 0x0040
WE_HAVE_A_TWO_BY_TWO = 0x0080
WE_HAVE_INSTRUCTIONS = 0x0100


def u16(b, o):
    return struct.unpack_from('>H', b, o)[0]


def i16(b, o):
    return struct.unpack_from('>h', b, o)[0]


def u32(b, o):
    return struct.unpack_from('>I', b, o)[0]


def tables_of(font):
    count = u16(font, 4)
    out = {}
    for i in range(count):
        tag, _, offset, length = struct.unpack_from('>4sIII', font, 12 + 16 * i)
        out[tag] = font[offset:offset + length]
    return out


def cmap_lookup(sub, cp):
    """The glyph of code point cp in one character map subtable (formats 4 and 12)."""
    fmt = u16(sub, 0)
    if fmt == 4:
        seg2 = u16(sub, 6)
        ends, starts = 14, 16 + seg2
        deltas, ranges = starts + seg2, starts + 2 * seg2
        for s in range(seg2 // 2):
            if cp <= u16(sub, ends + 2 * s):
                if cp < u16(sub, starts + 2 * s):
                    return 0
                rng = u16(sub, ranges + 2 * s)
                if rng == 0:
                    return (cp + u16(sub, deltas + 2 * s)) & 0xFFFF
                g = u16(sub, ranges + 2 * s + rng + 2 * (cp - u16(sub, starts + 2 * s)))
                return (g + u16(sub, deltas + 2 * s)) & 0xFFFF if g else 0
        return 0
    if fmt == 12:
        for g in range(u32(sub, 12)):
            start, end, glyph = struct.unpack_from('>III', sub, 16 + 12 * g)
            if start <= cp <= end:
                return glyph + cp - start
        return 0
    raise SystemExit(f'character map format {fmt} is not handled')


def unicode_glyphs(cmap):
    """Code point -> glyph for FIRST..LAST; every Unicode subtable must agree."""
    found = None
    for i in range(u16(cmap, 2)):
        platform, encoding, offset = struct.unpack_from('>HHI', cmap, 4 + 8 * i)
        if platform == 0 or (platform == 3 and encoding in (1, 10)):
            sub = cmap[offset:]
            glyphs = {cp: cmap_lookup(sub, cp) for cp in range(FIRST, LAST + 1)}
            if found is not None and glyphs != found:
                raise SystemExit('the Unicode character maps of the font disagree')
            found = glyphs
    if found is None:
        raise SystemExit('the font has no Unicode character map')
    return {cp: g for cp, g in found.items() if g}


def components(glyph):
    """(offset of the glyph index, flags) of each component of a composite glyph."""
    out, o = [], 10
    while True:
        flags = u16(glyph, o)
        out.append((o + 2, flags))
        o += 4 + (4 if flags & ARG_1_AND_2_ARE_WORDS else 2)
        o += 2 if flags & WE_HAVE_A_SCALE else 4 if flags & WE_HAVE_AN_X_AND_Y_SCALE else \
            8 if flags & WE_HAVE_A_TWO_BY_TWO else 0
        if not flags & MORE_COMPONENTS:
            return out, o


def without_instructions(glyph, renumber):
    if not glyph:
        return b''
    contours = i16(glyph, 0)
    if contours >= 0:
        at = 10 + 2 * contours
        skip = u16(glyph, at)
        return glyph[:at] + b'\0\0' + glyph[at + 2 + skip:]
    out = bytearray(glyph)
    parts, end = components(glyph)
    for at, flags in parts:
        struct.pack_into('>H', out, at, renumber[u16(glyph, at)])
        struct.pack_into('>H', out, at - 2, flags & ~WE_HAVE_INSTRUCTIONS)
    return bytes(out[:end])


def checksum(data):
    data += b'\0' * (-len(data) % 4)
    return sum(struct.unpack(f'>{len(data) // 4}I', data)) & 0xFFFFFFFF


def subset(font):
    t = tables_of(font)
    head, hhea, maxp = bytearray(t[b'head']), bytearray(t[b'hhea']), bytearray(t[b'maxp'])
    count, long_loca = u16(maxp, 4), i16(head, 50) == 1
    loca = [u32(t[b'loca'], 4 * i) if long_loca else 2 * u16(t[b'loca'], 2 * i)
            for i in range(count + 1)]
    glyph = lambda g: t[b'glyf'][loca[g]:loca[g + 1]]
    metrics_count = u16(hhea, 34)

    def metrics(g):
        if g < metrics_count:
            return struct.unpack_from('>Hh', t[b'hmtx'], 4 * g)
        advance = u16(t[b'hmtx'], 4 * (metrics_count - 1))
        return advance, i16(t[b'hmtx'], 4 * metrics_count + 2 * (g - metrics_count))

    by_code = unicode_glyphs(t[b'cmap'])
    kept, todo = {0}, list(by_code.values())
    while todo:
        g = todo.pop()
        if g in kept:
            continue
        kept.add(g)
        data = glyph(g)
        if data and i16(data, 0) < 0:
            todo += [u16(data, at) for at, _ in components(data)[0]]
    order = sorted(kept)
    renumber = {old: new for new, old in enumerate(order)}

    glyf, offsets = b'', []
    for g in order:
        offsets.append(len(glyf))
        data = without_instructions(glyph(g), renumber)
        glyf += data + b'\0' * (-len(data) % 4)
    offsets.append(len(glyf))
    struct.pack_into('>h', head, 50, 1)
    struct.pack_into('>I', head, 8, 0)  # checkSumAdjustment, set below
    struct.pack_into('>H', maxp, 4, len(order))
    struct.pack_into('>H', hhea, 34, len(order))
    hmtx = b''.join(struct.pack('>Hh', *metrics(g)) for g in order)

    # One (3, 1) subtable of format 4, a segment per character.
    codes = sorted(by_code)
    segs = len(codes) + 1
    power = 1 << (segs.bit_length() - 1)
    sub = struct.pack('>HHHHHHH', 4, 0, 0, 2 * segs, 2 * power, power.bit_length() - 1,
                      2 * (segs - power))
    sub += struct.pack(f'>{segs}H', *codes, 0xFFFF) + b'\0\0'
    sub += struct.pack(f'>{segs}H', *codes, 0xFFFF)
    sub += struct.pack(f'>{segs}H', *[(renumber[by_code[c]] - c) & 0xFFFF for c in codes], 1)
    sub += struct.pack(f'>{segs}H', *[0] * segs)
    sub = sub[:2] + struct.pack('>H', len(sub)) + sub[4:]
    cmap = struct.pack('>HHHHI', 0, 1, 3, 1, 12) + sub

    post = b'\x00\x03\x00\x00' + t[b'post'][4:32]
    out = dict(t)
    out.update({b'head': bytes(head), b'hhea': bytes(hhea), b'maxp': bytes(maxp), b'hmtx': hmtx,
                b'glyf': glyf, b'loca': struct.pack(f'>{len(offsets)}I', *offsets),
                b'cmap': cmap, b'post': post})
    tags = sorted(tag for tag in out if tag in KEPT_TABLES)
    power = 1 << (len(tags).bit_length() - 1)
    directory = struct.pack('>IHHHH', 0x00010000, len(tags), 16 * power,
                            power.bit_length() - 1, 16 * (len(tags) - power))
    body, start, head_at = b'', 12 + 16 * len(tags), 0
    for tag in tags:
        data = out[tag]
        if tag == b'head':
            head_at = start + len(body)
        directory += struct.pack('>4sIII', tag, checksum(data), start + len(body), len(data))
        body += data + b'\0' * (-len(data) % 4)
    made = bytearray(directory + body)
    struct.pack_into('>I', made, head_at + 8, (0xB1B0AFBA - checksum(bytes(made))) & 0xFFFFFFFF)
    return bytes(made)


def main(argv):
    check = argv[:1] == ['--check']
    args = argv[1:] if check else argv
    if len(args) != 2:
        sys.exit(__doc__)
    with open(args[0], 'rb') as f:
        made = subset(f.read())
    if check:
        try:
            with open(args[1], 'rb') as f:
                same = f.read() == made
        except OSError:
            same = False
        if not same:
            sys.exit(f'{args[1]} is not what {sys.argv[0]} makes from {args[0]}')
        return
    with open(args[1], 'wb') as f:
        f.write(made)


if __name__ == '__main__':
    main(sys.argv[1:])
