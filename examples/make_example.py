#!/usr/bin/env python3
"""Writes example.mid: a short two-part tune used to try the converter.

Format 1 at 480 ticks per quarter note: a conductor track (4/4, 120 beats
per minute, a loop block marked by "[" and "]"), a melody on channel 1 that
repeats its first bar, and a bass line with a held note on channel 2.
"""
import struct
import sys


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append((n & 0x7F) | 0x80)
        n >>= 7
    return bytes(reversed(out))


def chunk(tag, data):
    return tag + struct.pack(">I", len(data)) + data


def track(events):
    """events: (absolute tick, bytes) pairs; returns the chunk with its end."""
    data = b""
    now = 0
    for tick, ev in sorted(events, key=lambda e: e[0]):
        data += vlq(tick - now) + ev
        now = tick
    return chunk(b"MTrk", data + b"\x00\xFF\x2F\x00")


def meta_text(text):
    raw = text.encode("ascii")
    return b"\xFF\x06" + vlq(len(raw)) + raw


Q = 480
BAR = 4 * Q
conductor = [
    (0, b"\xFF\x03\x07Example"),
    (0, b"\xFF\x58\x04\x04\x02\x18\x08"),
    (0, b"\xFF\x51\x03\x07\xA1\x20"),
    (BAR, meta_text("[")),
    (5 * BAR, meta_text("]")),
    (6 * BAR, b"\xFF\x51\x03\x08\x7A\x23"),
]

melody = [(0, b"\xC0\x49"), (0, b"\xB0\x07\x64"), (0, b"\xB0\x0A\x40")]
phrase = [(60, Q // 2), (62, Q // 2), (64, Q), (67, Q), (64, Q)]
bars = [phrase, phrase, [(65, Q), (64, Q), (62, Q), (60, Q)], phrase, phrase,
        [(67, 2 * Q), (65, Q), (64, Q)], [(60, BAR)]]
tick = 0
for bar in bars:
    for key, length in bar:
        melody.append((tick, bytes([0x90, key, 100])))
        melody.append((tick + length - 10, bytes([0x80, key, 0])))
        tick += length

bass = [(0, b"\xC1\x21"), (0, b"\xB1\x07\x50")]
for i in range(6):
    root = [36, 36, 41, 36, 43, 43][i]
    bass.append((i * BAR, bytes([0x91, root, 90])))
    bass.append((i * BAR + 2 * Q - 20, bytes([0x91, root, 0])))
    bass.append((i * BAR + 2 * Q, bytes([0x91, root + 7, 80])))
    bass.append((i * BAR + BAR - 20, bytes([0x81, root + 7, 0])))
bass.append((6 * BAR, b"\xE1\x00\x40"))
bass.append((6 * BAR, b"\x91\x24\x5A"))
bass.append((7 * BAR, b"\x81\x24\x00"))

smf = chunk(b"MThd", struct.pack(">hhh", 1, 3, Q))
smf += track(conductor) + track(melody) + track(bass)
out = sys.argv[1] if len(sys.argv) > 1 else "example.mid"
with open(out, "wb") as f:
    f.write(smf)
