#!/usr/bin/env python3
"""Draws the demo game's pictures: the hero and the sailor in eight
directions (standing, walking, talking, the full turn), the key, the door
closed and open, the quay, the street with its chimney, its light map, the
chimney's puff of smoke, the menu, the cursor, the command bar with its
item window and the command buttons, the bollard
and the seagull sitting on it (a skeleton: its atlas page, and the joined
file of skeleton text, byte 0x01 and atlas text a packed game reads), and
the harbour notice's parchment and scroll bar.

Python with struct and zlib only, so that anyone can re-run it; the output
is the same on every run (the test tools/demo/check_demo.py compares it
with demo/gfx).

    python3 tools/demo/make_art.py OUTPUT_FOLDER

The loading screen, its status bar, the harbour and the boat were drawn
before this script and are kept as they are.
"""
import json
import math
import os
import struct
import sys
import zlib


class Canvas:
    """RGBA pixels, rows top first; every drawing call clips."""

    def __init__(self, width, height, colour=(0, 0, 0, 0)):
        self.w, self.h = width, height
        self.px = bytearray(bytes(rgba(colour)) * (width * height))

    def span(self, y, x0, x1, colour):
        """Pixels x0..x1-1 of row y."""
        if y < 0 or y >= self.h:
            return
        x0, x1 = max(0, x0), min(self.w, x1)
        if x0 >= x1:
            return
        c = bytes(rgba(colour))
        start = (y * self.w + x0) * 4
        self.px[start:start + (x1 - x0) * 4] = c * (x1 - x0)

    def rect(self, x, y, w, h, colour):
        for row in range(y, y + h):
            self.span(row, x, x + w, colour)

    def frame(self, x, y, w, h, thickness, colour):
        self.rect(x, y, w, thickness, colour)
        self.rect(x, y + h - thickness, w, thickness, colour)
        self.rect(x, y, thickness, h, colour)
        self.rect(x + w - thickness, y, thickness, h, colour)

    def ellipse(self, cx, cy, rx, ry, colour):
        for row in range(int(cy - ry), int(cy + ry) + 1):
            t = (row + 0.5 - cy) / ry
            if abs(t) > 1:
                continue
            half = rx * math.sqrt(1 - t * t)
            self.span(row, int(round(cx - half)), int(round(cx + half)), colour)

    def polygon(self, points, colour):
        """Even-odd scan fill through the pixel centres."""
        ys = [p[1] for p in points]
        for row in range(int(min(ys)), int(max(ys)) + 1):
            yc = row + 0.5
            xs = []
            for i in range(len(points)):
                (ax, ay), (bx, by) = points[i], points[(i + 1) % len(points)]
                if (ay <= yc) != (by <= yc):
                    xs.append(ax + (yc - ay) * (bx - ax) / (by - ay))
            xs.sort()
            for a, b in zip(xs[0::2], xs[1::2]):
                self.span(row, int(round(a)), int(round(b)), colour)

    def gradient(self, x, y, w, h, top, bottom):
        for i in range(h):
            t = i / max(1, h - 1)
            self.span(y + i, x, x + w, tuple(int(round(a + (b - a) * t)) for a, b in zip(top, bottom)))

    def png(self, path, alpha=True):
        rows = []
        for y in range(self.h):
            line = self.px[y * self.w * 4:(y + 1) * self.w * 4]
            if not alpha:
                line = bytes(b for i, b in enumerate(line) if i % 4 != 3)
            rows.append(b'\0' + bytes(line))
        colour_type = 6 if alpha else 2

        def chunk(kind, data):
            return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)

        data = b'\x89PNG\r\n\x1a\n'
        data += chunk(b'IHDR', struct.pack('>IIBBBBB', self.w, self.h, 8, colour_type, 0, 0, 0))
        data += chunk(b'IDAT', zlib.compress(b''.join(rows), 9))
        data += chunk(b'IEND', b'')
        with open(path, 'wb') as f:
            f.write(data)


def rgba(colour):
    return tuple(colour) if len(colour) == 4 else tuple(colour) + (255,)


# ---- labels ----

# Capital letters of 5 x 7 cells for the buttons' labels ('#' is ink).
LETTERS = {
    'A': ('.###.', '#...#', '#...#', '#####', '#...#', '#...#', '#...#'),
    'B': ('####.', '#...#', '#...#', '####.', '#...#', '#...#', '####.'),
    'C': ('.####', '#....', '#....', '#....', '#....', '#....', '.####'),
    'D': ('####.', '#...#', '#...#', '#...#', '#...#', '#...#', '####.'),
    'E': ('#####', '#....', '#....', '####.', '#....', '#....', '#####'),
    'K': ('#...#', '#..#.', '#.#..', '##...', '#.#..', '#..#.', '#...#'),
    'L': ('#....', '#....', '#....', '#....', '#....', '#....', '#####'),
    'O': ('.###.', '#...#', '#...#', '#...#', '#...#', '#...#', '.###.'),
    'S': ('.####', '#....', '#....', '.###.', '....#', '....#', '####.'),
    'T': ('#####', '..#..', '..#..', '..#..', '..#..', '..#..', '..#..'),
    'U': ('#...#', '#...#', '#...#', '#...#', '#...#', '#...#', '.###.'),
    'V': ('#...#', '#...#', '#...#', '#...#', '#...#', '.#.#.', '..#..'),
    'W': ('#...#', '#...#', '#...#', '#.#.#', '#.#.#', '##.##', '#...#'),
}
LABEL_CELL, LABEL_GAP = 4, 1  # pixels per cell; cells between letters


def label(canvas, word, x, y, w, h, ink, shadow=(0, 0, 0)):
    """`word` in capitals centred in the box (x, y, w, h), with a shadow one
    cell down and right so that it reads on any colour."""
    cell = LABEL_CELL
    width = (len(word) * (5 + LABEL_GAP) - LABEL_GAP) * cell
    left, top = x + (w - width) // 2, y + (h - 7 * cell) // 2
    for offset, colour in ((cell // 2, shadow), (0, ink)):
        for i, letter in enumerate(word):
            for row, cells in enumerate(LETTERS[letter]):
                for col, c in enumerate(cells):
                    if c == '#':
                        canvas.rect(left + (i * (5 + LABEL_GAP) + col) * cell + offset, top + row * cell + offset,
                                    cell, cell, colour)


# ---- characters ----

FRAME_W, FRAME_H = 64, 132
FEET = (32, 116)  # the animation centre: where the figure stands
DIRECTIONS = [0, 45, 90, 135, 180, 225, 270, 315]  # 0 right, 90 away, 270 towards the viewer


def figure(body, front, skin, direction, step=0, mouth=False):
    """A standing figure seen from the side and above: a coloured front
    (chest patch and nose) on the side it faces and an arrow on the ground
    pointing where it looks. `step` -1..1 swings the legs, `mouth` opens it."""
    c = Canvas(FRAME_W, FRAME_H)
    a = math.radians(direction)
    dx, dy = math.cos(a), -math.sin(a)  # screen direction (y down)
    fx, fy = FEET
    # Legs: two columns swinging with the step.
    swing = int(round(step * 6 * math.cos(a)))
    lift = int(round(abs(step) * 3))
    c.rect(fx - 9 + swing, 84, 7, fy - 84 - lift, (50, 50, 60))
    c.rect(fx + 2 - swing, 84, 7, fy - 84 - (3 - lift if step else 0), (50, 50, 60))
    # The ground arrow, flattened: shaft and head.
    tip = (fx + dx * 30, fy + dy * 13)
    side = (-dy * 0.5, dx * 0.5)
    base = (fx - dx * 6, fy - dy * 2.5)
    c.polygon([(base[0] + side[0] * 10, base[1] + side[1] * 10), (tip[0], tip[1]),
               (base[0] - side[0] * 10, base[1] - side[1] * 10)], (250, 220, 60))
    # Body and head.
    c.ellipse(fx, 64, 16, 24, body)
    c.ellipse(fx, 30, 13, 13, skin)
    facing_viewer = dy > 0.2 or abs(dy) <= 0.2
    facing_away = dy < -0.6
    if not facing_away:
        # The chest patch slides to the side the figure faces.
        c.ellipse(fx + dx * 7, 64, 8 if facing_viewer else 6, 14, front)
        # Nose on the facing side of the head.
        c.ellipse(fx + dx * 12, 32, 4, 3, (200, 90, 60))
        # Eyes, only for the sides and the front.
        for ex in ((-5, 5) if abs(dx) < 0.4 else (5 * (1 if dx > 0 else -1),)):
            c.rect(int(fx + ex + dx * 3) - 1, 26, 3, 3, (20, 20, 30))
        if mouth:
            c.rect(int(fx + dx * 6) - 3, 36, 6, 4, (120, 20, 20))
    else:
        # From behind: hair over the head, the back a darker shade.
        c.ellipse(fx, 28, 13, 10, (70, 45, 30))
        c.ellipse(fx, 64, 9, 14, tuple(max(0, v - 40) for v in body))
        if abs(dx) > 0.3:  # half turned away: the nose still shows on its side
            c.ellipse(fx + dx * 14, 31, 4, 3, (200, 90, 60))
        if mouth:
            c.rect(fx + 14, 18, 6, 4, (255, 255, 255))  # a speech tick
    return c


CHARACTERS = {
    'hero': {'body': (40, 110, 200), 'front': (230, 70, 60), 'skin': (240, 200, 160), 'walks': True},
    'sailor': {'body': (235, 235, 240), 'front': (30, 60, 150), 'skin': (210, 160, 120), 'walks': False},
}


def character_frames(out):
    for name, look in CHARACTERS.items():
        for d in DIRECTIONS:
            colours = (look['body'], look['front'], look['skin'])
            figure(*colours, d).png(os.path.join(out, f'{name}_stand_{d}.png'))
            for i, mouth in enumerate((True, False)):
                figure(*colours, d, mouth=mouth).png(os.path.join(out, f'{name}_talk_{d}_{i}.png'))
            if look['walks']:
                for i, step in enumerate((1, 0, -1, 0)):
                    figure(*colours, d, step=step).png(os.path.join(out, f'{name}_walk_{d}_{i}.png'))


# ---- things of the scenes ----

def key(out):
    c = Canvas(48, 24)
    gold, dark = (240, 200, 40), (150, 110, 10)
    c.ellipse(10, 12, 9, 9, gold)
    c.ellipse(10, 12, 4, 4, (0, 0, 0, 0))
    c.rect(18, 10, 28, 5, gold)
    c.rect(36, 15, 4, 6, gold)
    c.rect(42, 15, 4, 8, gold)
    c.rect(18, 14, 28, 1, dark)
    c.png(os.path.join(out, 'key.png'))
    # The item window's picture of it: a slot-sized tile.
    t = Canvas(96, 56, (0, 0, 0, 0))
    t.ellipse(26, 28, 16, 16, gold)
    t.ellipse(26, 28, 7, 7, (0, 0, 0, 0))
    t.rect(40, 24, 46, 8, gold)
    t.rect(66, 32, 6, 12, gold)
    t.rect(78, 32, 6, 14, gold)
    t.png(os.path.join(out, 'item_key.png'))


DOOR_W, DOOR_H = 100, 170


def doors(out):
    wood, dark, metal = (120, 70, 35), (70, 40, 20), (200, 200, 90)
    closed = Canvas(DOOR_W, DOOR_H)
    closed.rect(0, 0, DOOR_W, DOOR_H, (60, 60, 70))
    closed.rect(8, 8, DOOR_W - 16, DOOR_H - 8, wood)
    for x in range(20, DOOR_W - 16, 20):
        closed.rect(x, 8, 2, DOOR_H - 8, dark)
    closed.ellipse(DOOR_W - 24, 96, 5, 5, metal)
    closed.rect(DOOR_W - 26, 104, 4, 10, (20, 20, 20))  # the keyhole
    closed.png(os.path.join(out, 'door_closed.png'))
    open_ = Canvas(DOOR_W, DOOR_H)
    open_.rect(0, 0, DOOR_W, DOOR_H, (60, 60, 70))
    open_.rect(8, 8, DOOR_W - 16, DOOR_H - 8, (15, 12, 10))  # the dark inside
    open_.polygon([(8, 8), (26, 20), (26, DOOR_H - 2), (8, DOOR_H)], wood)  # the door swung in
    open_.png(os.path.join(out, 'door_open.png'))


def quay(out):
    """The harbour's quay (stands in front of the sea, behind everyone) with
    a warehouse wall on the right and a stack of crates the way goes round."""
    c = Canvas(1280, 260)  # shown from y 460
    c.gradient(0, 60, 1280, 200, (150, 140, 125), (110, 100, 90))
    c.rect(0, 60, 1280, 6, (90, 80, 70))
    for x in range(0, 1280, 80):
        c.rect(x, 66, 2, 194, (125, 115, 100))
    # The warehouse: a wall from y 0 (scene y 460) with the door's frame.
    c.rect(940, 0, 340, 62, (150, 90, 70))
    for y in range(0, 62, 14):
        c.rect(940, y, 340, 2, (120, 70, 55))
    # Crates (scene 300..419 x 565..659, the lid 565..581): the way system
    # leaves a hole over all of them, so that nobody stands on the lid.
    c.rect(300, 105, 120, 95, (160, 110, 50))
    c.rect(300, 105, 120, 17, (190, 140, 75))  # the lid, seen from above
    c.frame(300, 105, 120, 95, 5, (100, 65, 25))
    c.rect(300, 120, 120, 4, (100, 65, 25))
    c.rect(300, 158, 120, 4, (100, 65, 25))
    c.png(os.path.join(out, 'quay.png'))
    wall = Canvas(340, 300)  # the warehouse above the quay: scene y 160..460
    wall.rect(0, 40, 340, 260, (150, 90, 70))
    wall.polygon([(0, 40), (170, 0), (340, 40)], (90, 50, 40))
    for y in range(54, 300, 14):
        wall.rect(0, y, 340, 2, (120, 70, 55))
    wall.png(os.path.join(out, 'warehouse.png'))


def street(out):
    """The second scene, twice the screen wide: houses along a street with a
    fountain the way goes round, lamps whose light the light map gives."""
    w, h = 2560, 720
    c = Canvas(w, h)
    c.gradient(0, 0, w, 300, (25, 25, 60), (60, 50, 90))
    house = [(90, 70, 60), (70, 80, 95), (100, 85, 55), (80, 60, 75)]
    for i, x in enumerate(range(0, w, 320)):
        top = 140 + (i * 37) % 90
        c.rect(x + 10, top, 300, 520 - top, house[i % 4])
        for wx in range(x + 40, x + 300, 90):
            for wy in range(top + 40, 460, 110):
                c.rect(wx, wy, 40, 56, (230, 200, 110) if (wx + wy) % 3 else (40, 40, 60))
    c.gradient(0, 520, w, 200, (95, 95, 100), (70, 70, 75))
    for x in range(0, w, 60):
        c.rect(x, 520, 2, 200, (85, 85, 90))
    # The fountain (scene 1180..1420 x 590..650).
    c.ellipse(1300, 620, 120, 32, (120, 120, 130))
    c.ellipse(1300, 616, 100, 24, (60, 110, 170))
    c.rect(1292, 540, 16, 76, (140, 140, 150))
    # Lamps.
    for x in (400, 1300, 2200):
        c.rect(x - 4, 330, 8, 200, (30, 30, 35))
        c.ellipse(x, 325, 14, 14, (255, 230, 150))
    # A signpost at the far right, seen only when the view has scrolled.
    c.rect(2440, 420, 10, 110, (80, 60, 40))
    c.rect(2380, 420, 130, 40, (200, 180, 120))
    # A chimney on the second house's roof (its top at 146; the definition
    # script "Chimney smoke" lets smoke rise from there).
    c.rect(560, 150, 22, 27, (95, 55, 45))
    c.rect(556, 146, 30, 5, (70, 45, 40))
    c.png(os.path.join(out, 'street.png'), alpha=False)
    # The light map: warm round the lamps, night blue elsewhere (a tenth of
    # the scene's size; the scene stretches it).
    m = Canvas(256, 72, (150, 160, 215))
    for x in (40, 130, 220):
        for r, colour in ((26, (170, 160, 170)), (16, (230, 210, 170)), (8, (255, 240, 200))):
            m.ellipse(x, 50, r, r * 0.8, colour)
    m.png(os.path.join(out, 'street_light.png'), alpha=False)


# The savegame menu's slots: three cards of the screen's shape (a savegame's
# snapshot fills its card), one below the other in the middle, each with its
# number as dots on its left; the selected one's frame lies round the card,
# SLOT_MARK pixels out.
MENU_SLOT_X, MENU_SLOT_Y, MENU_SLOT_W, MENU_SLOT_H, MENU_SLOT_STEP = 528, 130, 224, 126, 140
SLOT_MARK = 7


def smoke(out):
    """A puff of the chimney's smoke: white, its alpha falling off from the
    middle, its colour multiplied by its alpha (the particle program blends
    premultiplied colours; the particle system tints it grey)."""
    side = 32
    c = Canvas(side, side)
    for y in range(side):
        for x in range(side):
            d = math.hypot(x + 0.5 - side / 2, y + 0.5 - side / 2) / (side / 2)
            a = int(round(255 * max(0.0, 1.0 - d) ** 1.5))
            c.span(y, x, x + 1, (a, a, a, a))
    c.png(os.path.join(out, 'smoke.png'))


def menu(out):
    """The savegame menu: three slots, Save, Load and Back."""
    c = Canvas(1280, 720)
    c.gradient(0, 0, 1280, 720, (30, 30, 50), (15, 15, 25))
    c.rect(440, 60, 400, 8, (220, 180, 80))
    for i in range(3):
        y = MENU_SLOT_Y + i * MENU_SLOT_STEP
        c.rect(MENU_SLOT_X, y, MENU_SLOT_W, MENU_SLOT_H, (50, 55, 80))
        c.frame(MENU_SLOT_X, y, MENU_SLOT_W, MENU_SLOT_H, 4, (140, 150, 190))
        for d in range(i + 1):  # the slot's number as dots, right to left
            c.ellipse(MENU_SLOT_X - 30 - d * 26, y + MENU_SLOT_H // 2, 9, 9, (220, 220, 240))
    for x, colour, word in ((340, (60, 150, 80), 'SAVE'), (560, (60, 110, 200), 'LOAD'),
                            (780, (160, 70, 60), 'BACK')):
        c.rect(x, 560, 160, 70, colour)
        c.frame(x, 560, 160, 70, 3, (235, 235, 235))
        label(c, word, x, 560, 160, 70, (255, 255, 255))
    c.png(os.path.join(out, 'menu.png'), alpha=False)
    # The selected slot's frame, round the card.
    s = Canvas(MENU_SLOT_W + 2 * SLOT_MARK, MENU_SLOT_H + 2 * SLOT_MARK)
    s.frame(0, 0, MENU_SLOT_W + 2 * SLOT_MARK, MENU_SLOT_H + 2 * SLOT_MARK, 5, (250, 220, 60))
    s.png(os.path.join(out, 'menu_slot.png'))


def cursor(out):
    for name, colour in (('cursor', (250, 250, 250)), ('cursor_active', (250, 220, 60))):
        c = Canvas(32, 32)
        c.polygon([(0, 0), (0, 26), (7, 19), (12, 30), (17, 28), (12, 18), (21, 18)], (20, 20, 20))
        c.polygon([(2, 4), (2, 21), (7, 16), (12, 27), (14, 26), (10, 16), (16, 16)], colour)
        c.png(os.path.join(out, f'{name}.png'))


# ---- the command bar ----

BUTTON_W, BUTTON_H = 160, 64
COMMANDS = {  # name: (dim colour, lit colour)
    'walk': ((27, 76, 36), (60, 170, 80)),
    'look': ((27, 54, 94), (60, 120, 210)),
    'take': ((99, 63, 18), (220, 140, 40)),
    'use': ((80, 30, 80), (190, 80, 190)),
}
# The item window: four slots right of the buttons.
SLOT_X, SLOT_Y, SLOT_W, SLOT_H, SLOT_GAP = 780, 20, 96, 56, 16


def command_bar(out):
    c = Canvas(1280, 96, (30, 36, 48))
    c.rect(0, 0, 1280, 3, (90, 100, 120))
    c.rect(SLOT_X - 12, 10, 4 * (SLOT_W + SLOT_GAP) + 8, 76, (45, 40, 35))
    for i in range(4):
        x = SLOT_X + i * (SLOT_W + SLOT_GAP)
        c.rect(x, SLOT_Y, SLOT_W, SLOT_H, (20, 18, 16))
        c.frame(x, SLOT_Y, SLOT_W, SLOT_H, 2, (110, 100, 80))
    c.png(os.path.join(out, 'commands.png'), alpha=False)
    for name, (dim, lit) in COMMANDS.items():
        for suffix, frame, fill, ink in (('', (120, 120, 120), dim, (175, 175, 175)),
                                         ('_lit', (235, 235, 235), lit, (255, 255, 255))):
            b = Canvas(BUTTON_W, BUTTON_H, frame)
            b.rect(3, 3, BUTTON_W - 6, BUTTON_H - 6, fill)
            label(b, name.upper(), 0, 0, BUTTON_W, BUTTON_H, ink)
            b.png(os.path.join(out, f'cmd_{name}{suffix}.png'), alpha=False)


# ---- the seagull ----

# The bollard on the quay (make_project.py places it) and the seagull on it.
# The atlas page: (x, y, w, h) of each region.
GULL_REGIONS = {'body': (0, 0, 56, 34), 'head': (58, 0, 28, 22), 'wing_far': (0, 36, 44, 14),
                'wing_near': (46, 36, 44, 14)}
# "flap", 1 s looping, the wings held in each of four poses for 250 ms: up,
# level, down, level (degrees, counter-clockwise, 0 pointing forward).
FLAP_POSES = (100, 150, 200, 150)


def bollard(out):
    c = Canvas(40, 44)
    iron, light, dark = (55, 58, 66), (95, 100, 112), (30, 32, 38)
    c.rect(4, 8, 32, 36, iron)
    c.rect(8, 8, 6, 36, light)
    c.ellipse(20, 7, 20, 7, iron)  # the wide cap the bird stands on
    c.ellipse(16, 5, 10, 3, light)
    c.rect(0, 40, 40, 4, dark)
    c.png(os.path.join(out, 'bollard.png'))


def seagull_page():
    page = Canvas(128, 64)
    white, shade, grey, black = (250, 250, 250), (215, 218, 225), (165, 172, 185), (25, 25, 30)
    orange, yellow = (235, 130, 30), (245, 200, 40)
    # body: facing right, the tail at the left, the legs at the bottom middle
    x, y, w, h = GULL_REGIONS['body']
    page.polygon([(x + 0, y + 8), (x + 14, y + 12), (x + 14, y + 20), (x + 2, y + 16)], grey)
    page.ellipse(x + 28, y + 15, 24, 11, white)
    page.ellipse(x + 26, y + 11, 18, 5, shade)
    page.rect(x + 24, y + 25, 2, 8, orange)
    page.rect(x + 31, y + 25, 2, 8, orange)
    page.rect(x + 21, y + 32, 7, 2, orange)
    page.rect(x + 28, y + 32, 7, 2, orange)
    # head: round, an eye, a yellow beak with its red spot
    x, y, w, h = GULL_REGIONS['head']
    page.ellipse(x + 10, y + 11, 10, 10, white)
    page.rect(x + 12, y + 7, 3, 3, black)
    page.polygon([(x + 18, y + 9), (x + 28, y + 12), (x + 18, y + 15)], yellow)
    page.rect(x + 23, y + 12, 2, 2, (210, 40, 30))
    # wings: from the shoulder (left end) to the black tip (right end)
    for name, colour in (('wing_far', grey), ('wing_near', (200, 205, 215))):
        x, y, w, h = GULL_REGIONS[name]
        page.polygon([(x, y + 2), (x + 30, y + 1), (x + 44, y + 7), (x + 30, y + 13), (x, y + 12)], colour)
        page.polygon([(x + 32, y + 2), (x + 44, y + 7), (x + 32, y + 12)], black)
    return page


def seagull_skeleton():
    """Skeleton text as the editor writes it (y up, the root at the feet)."""
    def region(name, x=0, y=0):
        w, h = GULL_REGIONS[name][2:]
        return {'x': x, 'y': y, 'width': w, 'height': h}

    def flap(offset):
        keys = [{'time': i * 0.25, 'angle': a + offset, 'curve': 'stepped'} for i, a in enumerate(FLAP_POSES)]
        return {'rotate': keys + [{'time': 1, 'angle': FLAP_POSES[0] + offset}]}

    return {
        'skeleton': {'hash': 'seagull', 'spine': '3.8.99', 'x': -30, 'y': 0, 'width': 60, 'height': 80},
        'bones': [
            {'name': 'root'},
            {'name': 'head', 'parent': 'root', 'x': 20, 'y': 29},
            {'name': 'wing_far', 'parent': 'root', 'x': -4, 'y': 25},
            {'name': 'wing_near', 'parent': 'root', 'x': 0, 'y': 24},
        ],
        'slots': [
            {'name': 'wing_far', 'bone': 'wing_far', 'attachment': 'wing_far'},
            {'name': 'body', 'bone': 'root', 'attachment': 'body'},
            {'name': 'head', 'bone': 'head', 'attachment': 'head'},
            {'name': 'wing_near', 'bone': 'wing_near', 'attachment': 'wing_near'},
        ],
        'skins': [{'name': 'default', 'attachments': {
            'body': {'body': region('body', 0, 17)},
            'head': {'head': region('head', 4, 0)},
            'wing_far': {'wing_far': region('wing_far', 20, 0)},
            'wing_near': {'wing_near': region('wing_near', 20, 0)},
        }}],
        'animations': {'flap': {'bones': {
            'wing_far': flap(-10),
            'wing_near': flap(0),
            # the head bobs with the down stroke
            'head': {'translate': [{'time': 0, 'curve': 'stepped'}, {'time': 0.5, 'y': -2, 'curve': 'stepped'},
                                   {'time': 0.75}]},
        }}},
    }


def seagull_atlas():
    lines = ['', 'seagull.png', 'size: 128,64', 'format: RGBA8888', 'filter: Linear,Linear', 'repeat: none']
    for name, (x, y, w, h) in GULL_REGIONS.items():
        lines += [name, '  rotate: false', f'  xy: {x}, {y}', f'  size: {w}, {h}', f'  orig: {w}, {h}',
                  '  offset: 0, 0', '  index: -1']
    return '\n'.join(lines) + '\n'


def seagull(out):
    seagull_page().png(os.path.join(out, 'seagull.png'))
    text = json.dumps(seagull_skeleton(), indent=1)
    with open(os.path.join(out, 'seagull.json'), 'wb') as f:
        f.write(text.encode('utf-8') + b'\x01' + seagull_atlas().encode('utf-8'))


# ---- the harbour notice ----

# A text scroll pane's pictures (make_project.py's notice): the parchment,
# drawn in nine pieces with insets of 12, and the scroll bar 20 wide, each
# part also lit for the mouse over it.
NOTICE_INK, NOTICE_PAPER = (90, 60, 30), (236, 222, 184)
NOTICE_BAR, NOTICE_BAR_LIT = (150, 110, 60), (205, 155, 85)


def notice(out):
    c = Canvas(48, 48, NOTICE_INK)
    c.rect(4, 4, 40, 40, NOTICE_PAPER)
    c.frame(7, 7, 34, 34, 2, (170, 130, 70))
    c.png(os.path.join(out, 'notice.png'))
    for suffix, fill in (('', NOTICE_BAR), ('_lit', NOTICE_BAR_LIT)):
        for name, arrow in (('up', [(4, 14), (16, 14), (10, 6)]), ('down', [(4, 6), (16, 6), (10, 14)])):
            b = Canvas(20, 20, NOTICE_INK)
            b.rect(2, 2, 16, 16, fill)
            b.polygon(arrow, NOTICE_PAPER)
            b.png(os.path.join(out, f'notice_{name}{suffix}.png'))
        t = Canvas(20, 40, NOTICE_INK)
        t.rect(2, 2, 16, 36, fill)
        for y in (16, 19, 22):  # the grip
            t.rect(6, y, 8, 1, NOTICE_INK)
        t.png(os.path.join(out, f'notice_thumb{suffix}.png'))


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: make_art.py OUTPUT_FOLDER')
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    character_frames(out)
    key(out)
    doors(out)
    quay(out)
    street(out)
    smoke(out)
    menu(out)
    cursor(out)
    command_bar(out)
    bollard(out)
    seagull(out)
    notice(out)


if __name__ == '__main__':
    main()
