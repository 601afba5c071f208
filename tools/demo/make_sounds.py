#!/usr/bin/env python3
"""Writes the demo's sounds as Ogg Vorbis (oggenc, fixed stream serial, so
the files are the same on every run), into the given folder (demo/sfx):

    harbour.ogg  the harbour's music: a 220 Hz + 330 Hz chord, 4 s, looped
    street.ogg   the street's music: a 262 Hz + 392 Hz chord, 4 s, looped
    door.ogg     the door opening: a 1 kHz burst of 300 ms
    step.ogg     the hero's walk sound: a soft 90 Hz thump every 400 ms

The chords loop without a click: each tone has a whole number of periods in
4 s. Mono, 44100 Hz, 16 bit before encoding.

    python3 tools/demo/make_sounds.py demo/sfx
"""
import math
import os
import struct
import subprocess
import sys
import tempfile

RATE = 44100


def chord(freqs, seconds, amplitude=0.25):
    n = int(RATE * seconds)
    return [amplitude * sum(math.sin(2 * math.pi * f * i / RATE) for f in freqs) / len(freqs) for i in range(n)]


def burst(freq, seconds, amplitude=0.5):
    n = int(RATE * seconds)
    edge = int(RATE * 0.005)  # 5 ms ramps
    out = []
    for i in range(n):
        ramp = min(1.0, i / edge, (n - 1 - i) / edge)
        out.append(amplitude * ramp * math.sin(2 * math.pi * freq * i / RATE))
    return out


def steps(seconds=0.8, every=0.4, freq=90.0, length=0.08, amplitude=0.3):
    out = [0.0] * int(RATE * seconds)
    for start in range(0, len(out), int(RATE * every)):
        for i in range(int(RATE * length)):
            if start + i < len(out):
                decay = math.exp(-i / (RATE * length / 4))
                out[start + i] = amplitude * decay * math.sin(2 * math.pi * freq * i / RATE)
    return out


def write_wave(path, samples):
    data = b''.join(struct.pack('<h', max(-32767, min(32767, round(s * 32767)))) for s in samples)
    with open(path, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', 36 + len(data)) + b'WAVE')
        f.write(b'fmt ' + struct.pack('<IHHIIHH', 16, 1, 1, RATE, RATE * 2, 2, 16))
        f.write(b'data' + struct.pack('<I', len(data)) + data)


SOUNDS = {
    'harbour.ogg': lambda: chord((220.0, 330.0), 4.0),
    'street.ogg': lambda: chord((262.0, 392.0), 4.0),
    'door.ogg': lambda: burst(1000.0, 0.3),
    'step.ogg': steps,
}


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: make_sounds.py OUTPUT_FOLDER')
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        for serial, (name, make) in enumerate(sorted(SOUNDS.items()), start=1):
            wave = os.path.join(work, name.replace('.ogg', '.wav'))
            write_wave(wave, make())
            subprocess.run(['oggenc', '-Q', '-q', '3', '-s', str(serial), '--discard-comments', '-o',
                            os.path.join(out, name), wave], check=True)


if __name__ == '__main__':
    main()
