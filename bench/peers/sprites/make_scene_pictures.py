#!/usr/bin/env python3
"""Writes the pictures of the scene frame (scene.lua here) and of the
engine's side of bench/actions_sceneframe.cpp: four 32 x 32 animation frames
(a disc that grows and changes colour) and the walk frames of the characters,
two of 24 x 48 for each of four directions (a body with a head turned that
way). Run from anywhere; writes next to itself."""
import os
import struct
import zlib


def png(path, width, height, pixel):
    rows = b""
    for y in range(height):
        rows += b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) +
                  chunk(b"IEND", b""))


here = os.path.dirname(os.path.abspath(__file__))
colours = [(230, 80, 60), (240, 200, 60), (80, 200, 90), (70, 130, 230)]
for frame, colour in enumerate(colours):
    radius = 9 + 2 * frame

    def disc(x, y, colour=colour, radius=radius):
        inside = (x - 15.5) ** 2 + (y - 15.5) ** 2 <= radius * radius
        return (*colour, 255) if inside else (0, 0, 0, 0)

    png(os.path.join(here, "frame%d.png" % frame), 32, 32, disc)

# Directions 0 (up), 90 (right), 180 (down), 270 (left): the head's eye
# sits on that side; the legs apart in the second frame.
eyes = {0: (12, 4), 90: (17, 8), 180: (12, 12), 270: (7, 8)}
for direction, eye in eyes.items():
    for step in range(2):
        def figure(x, y, eye=eye, step=step):
            if (x - 12) ** 2 + (y - 8) ** 2 <= 36:
                near = abs(x - eye[0]) <= 1 and abs(y - eye[1]) <= 1
                return (20, 20, 20, 255) if near else (240, 200, 160, 255)
            if 15 <= y < 34 and 5 <= x < 19:
                return (60, 90, 200, 255)
            if 34 <= y < 48:
                spread = 2 + 3 * step
                if 12 - spread - 3 <= x < 12 - spread or 12 + spread <= x < 12 + spread + 3:
                    return (50, 50, 60, 255)
            return (0, 0, 0, 0)

        png(os.path.join(here, "walk_%d_%d.png" % (direction, step)), 24, 48, figure)
