#!/usr/bin/env python3
"""Writes the game's background tune corvanti.mid (standard MIDI file, format 1).

A light, loopable piece in C major at 112 beats a minute, 28 bars of 4/4 (one minute):
intro (4 bars: drums, bass, electric piano), A (8 bars: flute melody), B (8 bars: strings
join), A again (8 bars: vibraphone doubles the flute) ending on a G7 turnaround that leads
back into the intro. General MIDI instruments; drums on channel 10.
Usage: make_tune.py OUTFILE
"""
import struct
import sys

PPQ = 480
BPM = 112
BAR = 4 * PPQ

# Durations in beats.
DUR = {"w": 4, "dh": 3, "h": 2, "dq": 1.5, "q": 1, "e": 0.5, "s": 0.25}
NOTE_BASE = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}

# General MIDI programs (numbered from 0) and the channel of each part.
FLUTE, VIBES, EPIANO, BASS, STRINGS = 73, 11, 4, 33, 48
CH_MELODY, CH_VIBES, CH_CHORDS, CH_BASS, CH_PAD, CH_DRUMS = 0, 1, 2, 3, 4, 9
KICK, STICK, SNARE, HAT, OPEN_HAT, CRASH, TOM_HI, TOM_MID, TOM_LO = 36, 37, 38, 42, 46, 49, 50, 47, 43


def pitch(name):
    """'C5' -> 72, 'F#4' -> 66, 'Bb3' -> 58."""
    letter, rest = name[0], name[1:]
    shift = 0
    while rest and rest[0] in "#b":
        shift += 1 if rest[0] == "#" else -1
        rest = rest[1:]
    return 12 * (int(rest) + 1) + NOTE_BASE[letter] + shift


# Chords: (bass root, voicing around middle C).
CHORDS = {
    "C": ("C2", ["C4", "E4", "G4"]),
    "Am": ("A1", ["C4", "E4", "A4"]),
    "F": ("F2", ["C4", "F4", "A4"]),
    "G": ("G2", ["B3", "D4", "G4"]),
    "Em": ("E2", ["B3", "E4", "G4"]),
    "Dm": ("D2", ["A3", "D4", "F4"]),
    "Dm7": ("D2", ["C4", "D4", "F4", "A4"]),
    "G7": ("G2", ["B3", "D4", "F4", "G4"]),
}

# One entry a bar; "X|Y" splits the bar in two halves.
INTRO = ["C", "Am", "F", "G"]
A_PART = ["C", "Am", "F", "G", "C", "Am", "Dm7|G7", "C"]
B_PART = ["F", "G", "Em", "Am", "F", "G", "Dm", "G7"]
A_LAST = ["C", "Am", "F", "G", "C", "Am", "Dm7|G7", "C|G7"]
FORM = INTRO + A_PART + B_PART + A_LAST

A_TUNE = [
    "G4:e C5:e E5:q G5:q E5:q",
    "A5:dq G5:e E5:q C5:q",
    "D5:q F5:q A5:q G5:e F5:e",
    "E5:h D5:h",
    "G4:e C5:e E5:q G5:q C6:q",
    "B5:dq A5:e G5:q E5:q",
    "F5:q A5:q G5:q B4:q",
    "C5:dh r:q",
]
B_TUNE = [
    "A5:q C6:q A5:q F5:q",
    "G5:dq F5:e E5:q D5:q",
    "E5:q G5:q B5:q G5:q",
    "A5:h r:q E5:q",
    "F5:q A5:q C6:q A5:e G5:e",
    "G5:q B5:q D6:h",
    "C6:q A5:q F5:q D5:q",
    "B4:q D5:q F5:q G5:q",
]
A_LAST_TUNE = A_TUNE[:7] + ["C5:h B4:q D5:q"]


class Track:
    def __init__(self, name, channel=None, program=None, volume=100, pan=64, reverb=40):
        self.events = []  # (tick, order, bytes): note-offs sort before note-ons at one tick
        self.meta(0, 0x03, name.encode("ascii"))
        self.channel = channel
        if channel is not None:
            if program is not None:
                self.add(0, 1, bytes([0xC0 | channel, program]))
            for control, value in ((7, volume), (10, pan), (91, reverb), (93, 0)):
                self.add(0, 1, bytes([0xB0 | channel, control, value]))

    def add(self, tick, order, data):
        self.events.append((int(round(tick)), order, data))

    def meta(self, tick, kind, data):
        self.add(tick, 0, bytes([0xFF, kind]) + vlq(len(data)) + data)

    def note(self, tick, key, length, velocity):
        self.add(tick, 2, bytes([0x90 | self.channel, key, velocity]))
        self.add(tick + length, 1, bytes([0x80 | self.channel, key, 0]))

    def chunk(self, end_tick):
        out = bytearray()
        now = 0
        for tick, _, data in sorted(self.events, key=lambda e: (e[0], e[1])):
            out += vlq(tick - now) + data
            now = tick
        # Every track ends exactly at the end of the last bar, so the tune loops in time.
        out += vlq(end_tick - now) + b"\xff\x2f\x00"
        return b"MTrk" + struct.pack(">I", len(out)) + bytes(out)


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def bar_chords(bar):
    """[(start beat, length in beats, chord name)] of one bar of FORM."""
    names = FORM[bar].split("|")
    length = 4 / len(names)
    return [(i * length, length, n) for i, n in enumerate(names)]


def melody(track, first_bar, lines, velocity, shift=0):
    for b, line in enumerate(lines):
        t = (first_bar + b) * BAR
        for i, item in enumerate(line.split()):
            name, dur = item.split(":")
            ticks = DUR[dur] * PPQ
            if name != "r":
                # Beats one and three a little stronger; a short gap keeps notes articulated.
                accent = 8 if (t % BAR) in (0, 2 * PPQ) else 0
                track.note(t, pitch(name) + shift, ticks * 0.92, velocity + accent - (i % 2) * 4)
            t += ticks


def bass(track):
    for bar in range(len(FORM)):
        for start, length, name in bar_chords(bar):
            root = pitch(CHORDS[name][0])
            t0 = bar * BAR + start * PPQ
            if length == 4:
                pattern = [(0, 0, 1.0, 96), (1.5, 0, 0.45, 78), (2, 7, 0.9, 88), (3, 12, 0.45, 80),
                           (3.5, 7, 0.45, 74)]
            else:
                pattern = [(0, 0, 0.9, 96), (1, 7, 0.9, 84)]
            for beat, interval, dur, vel in pattern:
                track.note(t0 + beat * PPQ, root + interval, dur * PPQ, vel)


def comp(track):
    for bar in range(len(FORM)):
        for start, length, name in bar_chords(bar):
            t0 = bar * BAR + start * PPQ
            hits = [(0, 1.4, 70), (1.5, 0.4, 58), (2, 1.4, 66), (3.5, 0.4, 56)]
            for beat, dur, vel in [h for h in hits if h[0] < length]:
                for key in CHORDS[name][1]:
                    track.note(t0 + beat * PPQ, pitch(key), dur * PPQ, vel)


def pad(track, bars):
    for bar in bars:
        for start, length, name in bar_chords(bar):
            for key in CHORDS[name][1]:
                track.note(bar * BAR + start * PPQ, pitch(key) + 12, length * PPQ - 10, 48)


def drums(track):
    b_start, a_last_start = len(INTRO) + len(A_PART), len(INTRO) + len(A_PART) + len(B_PART)
    last = len(FORM) - 1
    for bar in range(len(FORM)):
        t0 = bar * BAR
        full = bar >= 2
        backbeat = SNARE if bar >= b_start else STICK
        for eighth in range(8):
            hat = OPEN_HAT if (eighth == 7 and bar % 4 == 3) else HAT
            track.note(t0 + eighth * PPQ / 2, hat, PPQ / 4, 52 if eighth % 2 == 0 else 36)
        if bar in (0, b_start, a_last_start):
            track.note(t0, CRASH, PPQ, 58)
        if full or bar == 0:
            track.note(t0, KICK, PPQ / 2, 84)
        if full:
            track.note(t0 + 2 * PPQ, KICK, PPQ / 2, 78)
            if bar % 2 == 1:
                track.note(t0 + 2.5 * PPQ, KICK, PPQ / 2, 62)
            fill = bar in (b_start - 1, a_last_start - 1, last)
            track.note(t0 + PPQ, backbeat, PPQ / 2, 64)
            if not fill:
                track.note(t0 + 3 * PPQ, backbeat, PPQ / 2, 64)
            else:
                for i, tom in enumerate((SNARE, TOM_HI, TOM_MID, TOM_LO)):
                    track.note(t0 + 3 * PPQ + i * PPQ / 4, tom, PPQ / 4, 60 + 4 * i)


def build():
    end = len(FORM) * BAR
    a1, b1, a2 = len(INTRO), len(INTRO) + len(A_PART), len(INTRO) + len(A_PART) + len(B_PART)

    conductor = Track("Corvanti")
    conductor.meta(0, 0x51, struct.pack(">I", 60_000_000 // BPM)[1:])
    conductor.meta(0, 0x58, bytes([4, 2, 24, 8]))
    conductor.meta(0, 0x59, bytes([0, 0]))  # C major

    lead = Track("Flute", CH_MELODY, FLUTE, volume=104, pan=68, reverb=50)
    melody(lead, a1, A_TUNE, 92)
    melody(lead, b1, B_TUNE, 92)
    melody(lead, a2, A_LAST_TUNE, 92)

    vibes = Track("Vibraphone", CH_VIBES, VIBES, volume=80, pan=40, reverb=50)
    melody(vibes, a2, A_LAST_TUNE, 72, shift=-12)

    keys = Track("Electric piano", CH_CHORDS, EPIANO, volume=78, pan=52, reverb=40)
    comp(keys)

    low = Track("Bass", CH_BASS, BASS, volume=100, pan=64, reverb=20)
    bass(low)

    strings = Track("Strings", CH_PAD, STRINGS, volume=64, pan=84, reverb=60)
    pad(strings, range(b1, len(FORM)))

    kit = Track("Drums", CH_DRUMS, None, volume=84, pan=64, reverb=30)
    drums(kit)

    tracks = [conductor, lead, vibes, keys, low, strings, kit]
    header = b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), PPQ)
    return header + b"".join(t.chunk(end) for t in tracks)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_tune.py OUTFILE")
    with open(sys.argv[1], "wb") as f:
        f.write(build())


if __name__ == "__main__":
    main()
