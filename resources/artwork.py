#!/usr/bin/env python3
"""Draws ZOKA's built-in pictures and writes them into this folder.

    python3 resources/artwork.py

Writes the 16-colour Windows bitmaps of the deck (DECK.BMP), the five
transport keys and the disabled look of each (NAME_DISABLED.BMP), the plain
disabled key (DISABLED.BMP), the About box logo (LOGO.BMP), the
three 32 x 32 icons as PNG (with transparency, for the desktop and the
windows) and as ICO (for a Windows executable). The build only reads the
files this script wrote, which are committed; run it again after changing a
drawing and commit what it writes.

Everything is drawn with one 16-colour palette, pixel by pixel, so that the
pictures stay sharp at their small sizes.
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# The one palette of every picture.
PALETTE = [
    (0, 0, 0),        # 0  black
    (26, 27, 31),     # 1  near black
    (48, 50, 56),     # 2  dark grey: the deck's body
    (74, 78, 86),     # 3  grey
    (110, 114, 122),  # 4  mid grey
    (158, 162, 168),  # 5  light grey
    (206, 208, 210),  # 6  silver
    (248, 247, 240),  # 7  white
    (66, 38, 22),     # 8  dark brown: tape
    (136, 86, 46),    # 9  brown
    (212, 46, 40),    # 10 red
    (112, 20, 20),    # 11 dark red
    (64, 190, 84),    # 12 green
    (246, 178, 52),   # 13 amber
    (38, 70, 128),    # 14 blue
    (132, 180, 226),  # 15 light blue
]
BLACK, NEAR_BLACK, DARK, GREY, MID, LIGHT, SILVER, WHITE = range(8)
TAPE, BROWN, RED, DARK_RED, GREEN, AMBER, BLUE, SKY = range(8, 16)

# A 5 x 7 font and a 3 x 5 font, one string per row, "#" for ink.
FONT5 = {
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "C": [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "I": [".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "N": ["#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "Z": ["#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"],
    "0": [".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."],
    "1": ["..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "2": [".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"],
    "8": [".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."],
    " ": [".....", ".....", ".....", ".....", ".....", ".....", "....."],
}
FONT3 = {
    "A": [".#.", "#.#", "###", "#.#", "#.#"],
    "B": ["##.", "#.#", "##.", "#.#", "##."],
    "C": [".##", "#..", "#..", "#..", ".##"],
    "D": ["##.", "#.#", "#.#", "#.#", "##."],
    "E": ["###", "#..", "##.", "#..", "###"],
    "I": ["###", ".#.", ".#.", ".#.", "###"],
    "J": ["..#", "..#", "..#", "#.#", ".#."],
    "K": ["#.#", "#.#", "##.", "#.#", "#.#"],
    "L": ["#..", "#..", "#..", "#..", "###"],
    "M": ["#.#", "###", "###", "#.#", "#.#"],
    "N": ["##.", "#.#", "#.#", "#.#", "#.#"],
    "O": [".#.", "#.#", "#.#", "#.#", ".#."],
    "P": ["##.", "#.#", "##.", "#..", "#.."],
    "R": ["##.", "#.#", "##.", "#.#", "#.#"],
    "S": [".##", "#..", ".#.", "..#", "##."],
    "T": ["###", ".#.", ".#.", ".#.", ".#."],
    "U": ["#.#", "#.#", "#.#", "#.#", "###"],
    "V": ["#.#", "#.#", "#.#", "#.#", ".#."],
    "W": ["#.#", "#.#", "###", "###", "#.#"],
    "X": ["#.#", "#.#", ".#.", "#.#", "#.#"],
    "Y": ["#.#", "#.#", ".#.", ".#.", ".#."],
    "Z": ["###", "..#", ".#.", "#..", "###"],
    "0": ["###", "#.#", "#.#", "#.#", "###"],
    "1": [".#.", "##.", ".#.", ".#.", "###"],
    "2": ["##.", "..#", ".#.", "#..", "###"],
    "4": ["#.#", "#.#", "###", "..#", "..#"],
    "6": [".##", "#..", "###", "#.#", "###"],
    "8": ["###", "#.#", "###", "#.#", "###"],
    "-": ["...", "...", "###", "...", "..."],
    ".": ["...", "...", "...", "...", ".#."],
    " ": ["...", "...", "...", "...", "..."],
}


class Canvas:
    """A picture of palette indices; None is transparent (icons only)."""

    def __init__(self, width, height, fill=None):
        self.width = width
        self.height = height
        self.pixels = [[fill] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def get(self, x, y):
        return self.pixels[y][x]

    def fill(self, x0, y0, x1, y1, colour):
        """Fills the rectangle with corners (x0, y0) and (x1, y1), inclusive."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, colour)

    def hline(self, x0, x1, y, colour):
        self.fill(x0, y, x1, y, colour)

    def vline(self, x, y0, y1, colour):
        self.fill(x, y0, x, y1, colour)

    def frame(self, x0, y0, x1, y1, colour):
        self.hline(x0, x1, y0, colour)
        self.hline(x0, x1, y1, colour)
        self.vline(x0, y0, y1, colour)
        self.vline(x1, y0, y1, colour)

    def bevel(self, x0, y0, x1, y1, light, shadow):
        """A raised edge: light top and left, shadow bottom and right."""
        self.hline(x0, x1, y0, light)
        self.vline(x0, y0, y1, light)
        self.hline(x0, x1, y1, shadow)
        self.vline(x1, y0 + 1, y1, shadow)

    def rounded(self, x0, y0, x1, y1, radius, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                dx = max(x0 + radius - x, 0, x - (x1 - radius))
                dy = max(y0 + radius - y, 0, y - (y1 - radius))
                if dx * dx + dy * dy <= radius * radius + radius * 0.6:
                    self.put(x, y, colour)

    def disc(self, cx, cy, radius, colour):
        r2 = radius * radius + radius * 0.5
        for y in range(int(cy - radius) - 1, int(cy + radius) + 2):
            for x in range(int(cx - radius) - 1, int(cx + radius) + 2):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r2:
                    self.put(x, y, colour)

    def ring(self, cx, cy, radius, colour):
        inner = (radius - 1) ** 2 + (radius - 1) * 0.5
        outer = radius * radius + radius * 0.5
        for y in range(int(cy - radius) - 1, int(cy + radius) + 2):
            for x in range(int(cx - radius) - 1, int(cx + radius) + 2):
                d = (x - cx) ** 2 + (y - cy) ** 2
                if inner < d <= outer:
                    self.put(x, y, colour)

    def line(self, x0, y0, x1, y1, colour):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.put(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps), colour)

    def polygon(self, points, colour):
        """Fills a polygon by the even-odd rule, sampling pixel centres."""
        ys = [p[1] for p in points]
        for y in range(int(min(ys)), int(math.ceil(max(ys))) + 1):
            yc = y + 0.5
            crossings = []
            for i, (ax, ay) in enumerate(points):
                bx, by = points[(i + 1) % len(points)]
                if (ay <= yc < by) or (by <= yc < ay):
                    crossings.append(ax + (yc - ay) * (bx - ax) / (by - ay))
            crossings.sort()
            for left, right in zip(crossings[0::2], crossings[1::2]):
                for x in range(int(math.ceil(left - 0.5)), int(math.floor(right - 0.5)) + 1):
                    self.put(x, y, colour)

    def text(self, x, y, words, colour, font=FONT3, scale=1, spacing=1):
        """Draws `words` with its top-left corner at (x, y); returns the width."""
        start = x
        for letter in words:
            glyph = font[letter]
            for row, bits in enumerate(glyph):
                for column, bit in enumerate(bits):
                    if bit == "#":
                        self.fill(x + column * scale, y + row * scale,
                                  x + column * scale + scale - 1, y + row * scale + scale - 1, colour)
            x += (len(glyph[0]) + spacing) * scale
        return x - start - spacing * scale

    def paste(self, other, x, y):
        for row in range(other.height):
            for column in range(other.width):
                colour = other.get(column, row)
                if colour is not None:
                    self.put(x + column, y + row, colour)


def text_width(words, font=FONT3, scale=1, spacing=1):
    return sum((len(font[c][0]) + spacing) * scale for c in words) - spacing * scale


# ---------------------------------------------------------------- writers

def write_bmp(canvas, name):
    """A 4-bit Windows bitmap (BITMAPINFOHEADER, 16-entry palette)."""
    row_bytes = ((canvas.width + 1) // 2 + 3) & ~3
    pixel_data = bytearray()
    for y in range(canvas.height - 1, -1, -1):
        row = bytearray(row_bytes)
        for x in range(canvas.width):
            colour = canvas.get(x, y) or 0
            if x % 2 == 0:
                row[x // 2] |= colour << 4
            else:
                row[x // 2] |= colour
        pixel_data += row
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixel_data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, canvas.width, canvas.height, 1, 4, 0,
                       len(pixel_data), 2835, 2835, 16, 16)
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(header + info + palette + pixel_data)


def write_png(canvas, name):
    """An 8-bit palette PNG; None pixels are fully transparent."""
    transparent = 16
    raw = bytearray()
    for y in range(canvas.height):
        raw.append(0)
        for x in range(canvas.width):
            colour = canvas.get(x, y)
            raw.append(transparent if colour is None else colour)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    palette = b"".join(bytes(c) for c in PALETTE) + b"\0\0\0"
    alpha = b"\xff" * 16 + b"\0"
    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, 3, 0, 0, 0))
           + chunk(b"PLTE", palette) + chunk(b"tRNS", alpha)
           + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(png)


def write_ico(canvas, name):
    """A one-image ICO: a 4-bit picture and its transparency mask."""
    size = canvas.width
    xor_rows = bytearray()
    and_rows = bytearray()
    for y in range(size - 1, -1, -1):
        row = bytearray(size // 2)
        mask = bytearray(((size + 31) // 32) * 4)
        for x in range(size):
            colour = canvas.get(x, y)
            if colour is None:
                mask[x // 8] |= 0x80 >> (x % 8)
                colour = 0
            row[x // 2] |= colour << 4 if x % 2 == 0 else colour
        xor_rows += row
        and_rows += mask
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0,
                       len(xor_rows) + len(and_rows), 0, 0, 16, 0)
    image = info + palette + xor_rows + and_rows
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack(
        "<BBBBHHII", size, size, 16, 0, 1, 4, len(image), 6 + 16)
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(directory + image)


# ---------------------------------------------------------------- the deck

DECK_W, DECK_H = 125, 233
LABEL = (11, 107, 103, 17)       # the tape label window: left, top, width, height
KEYS_TOP, KEYS_LEFT = 199, 10    # the row of five keys, 20 x 33, 1 pixel apart


def draw_reel(canvas, cx, cy, wound):
    """A cassette hub seen through the window, with `wound` pixels of tape."""
    canvas.disc(cx, cy, 5 + wound, TAPE)
    if wound > 1:
        canvas.ring(cx, cy, 5 + wound, BROWN)
    canvas.disc(cx, cy, 5, SILVER)
    canvas.ring(cx, cy, 5, MID)
    canvas.disc(cx, cy, 2.5, NEAR_BLACK)
    for angle in range(0, 360, 60):
        canvas.put(round(cx + 3 * math.cos(math.radians(angle))),
                   round(cy + 3 * math.sin(math.radians(angle))), SILVER)


def draw_cassette(canvas, x0, y0, x1, y1):
    # Shell with a darker outline and a light top edge.
    canvas.rounded(x0, y0, x1, y1, 3, GREY)
    canvas.hline(x0 + 3, x1 - 3, y0, MID)
    canvas.hline(x0 + 3, x1 - 3, y1, NEAR_BLACK)
    canvas.vline(x1, y0 + 3, y1 - 3, NEAR_BLACK)
    # Screws in the corners.
    for sx, sy in ((x0 + 4, y0 + 4), (x1 - 4, y0 + 4), (x0 + 4, y1 - 4), (x1 - 4, y1 - 4)):
        canvas.disc(sx, sy, 1, MID)
        canvas.put(sx, sy, NEAR_BLACK)
    # The sticker around the reel window.
    lx0, ly0, lx1, ly1 = x0 + 8, y0 + 4, x1 - 8, y0 + 34
    canvas.fill(lx0, ly0, lx1, ly1, SILVER)
    canvas.hline(lx0, lx1, ly0 + 3, RED)
    canvas.hline(lx0, lx1, ly0 + 4, AMBER)
    canvas.hline(lx0, lx1, ly1 - 3, AMBER)
    canvas.hline(lx0, lx1, ly1 - 2, RED)
    canvas.text(lx0 + 3, ly0 + 9, "A", NEAR_BLACK)
    canvas.text(lx1 - 5, ly0 + 9, "C", NEAR_BLACK)
    canvas.text(lx1 - 7, ly0 + 16, "60", NEAR_BLACK)
    # The window onto the reels: dark glass, tape running between them.
    wx0, wy0, wx1, wy1 = lx0 + 9, ly0 + 7, lx1 - 9, ly1 - 6
    canvas.rounded(wx0, wy0, wx1, wy1, 3, NEAR_BLACK)
    cy = (wy0 + wy1) // 2
    left, right = wx0 + 12, wx1 - 12
    draw_reel(canvas, left, cy, 5)
    draw_reel(canvas, right, cy, 2)
    canvas.hline(left, right, cy + 10, TAPE)
    canvas.line(wx0 + 2, wy0 + 2, wx0 + 6, wy0 + 2, GREY)
    # The writing strip on which the deck shows the tape's name.
    x, y, w, h = LABEL
    canvas.fill(x, y, x + w - 1, y + h - 1, WHITE)
    canvas.hline(x + 2, x + w - 3, y + h - 5, LIGHT)
    canvas.text(x + 3, y + 4, "SIDE", MID)
    canvas.bevel(x - 1, y - 1, x + w, y + h, GREY, SILVER)
    # The lower edge of the shell, with the openings for the heads.
    canvas.polygon([(x0 + 16, y1 + 1), (x0 + 20, y1 - 9), (x1 - 19, y1 - 9), (x1 - 15, y1 + 1)], DARK)
    canvas.hline(x0 + 20, x1 - 20, y1 - 9, MID)
    for hx in (x0 + 26, (x0 + x1) // 2 - 3, x1 - 31):
        canvas.fill(hx, y1 - 6, hx + 5, y1 - 3, NEAR_BLACK)
    canvas.disc(x0 + 23, y1 - 4, 1, NEAR_BLACK)
    canvas.disc(x1 - 23, y1 - 4, 1, NEAR_BLACK)


def draw_deck():
    canvas = Canvas(DECK_W, DECK_H, BLACK)
    # Body: brushed dark metal with rounded corners and a bevelled edge.
    canvas.rounded(0, 0, DECK_W - 1, DECK_H - 1, 6, DARK)
    for y in range(2, DECK_H - 2, 3):
        for x in range(3, DECK_W - 3):
            if canvas.get(x, y) == DARK and (x * 7 + y * 3) % 11 == 0:
                canvas.put(x, y, GREY)
    canvas.hline(6, DECK_W - 7, 0, MID)
    canvas.vline(0, 6, DECK_H - 7, GREY)
    canvas.vline(DECK_W - 1, 6, DECK_H - 7, NEAR_BLACK)

    # Name plate with the counter beside it.
    canvas.text(11, 10, "ZOKA", BLACK, FONT5, 2, 1)
    canvas.text(10, 9, "ZOKA", WHITE, FONT5, 2, 1)
    canvas.text(11, 27, "TAPE DECK 2.1", LIGHT)
    counter = (84, 9, 115, 23)
    canvas.fill(*counter, BLACK)
    canvas.bevel(counter[0] - 1, counter[1] - 1, counter[2] + 1, counter[3] + 1, NEAR_BLACK, MID)
    digits_x = counter[0] + (counter[2] - counter[0] + 1 - text_width("000", FONT5)) // 2
    canvas.text(digits_x, counter[1] + 4, "000", AMBER, FONT5)
    canvas.text(counter[0], counter[3] + 4, "COUNTER", MID)

    # Level lights: off, except for the green "power" segment.
    for i in range(12):
        colour = GREEN if i < 7 else AMBER if i < 10 else RED
        x = 11 + i * 9
        canvas.fill(x, 41, x + 6, 43, colour if i == 0 else NEAR_BLACK)
        canvas.hline(x, x + 6, 44, GREY)
    # One channel: the level of the signal recorded or played.
    canvas.text(DECK_W // 2 - text_width("LEVEL") // 2, 48, "LEVEL", MID)

    # The cassette compartment: a recessed window onto the cassette.
    bay = (5, 58, DECK_W - 6, 152)
    canvas.fill(*bay, BLACK)
    canvas.bevel(bay[0] - 1, bay[1] - 1, bay[2] + 1, bay[3] + 1, NEAR_BLACK, MID)
    draw_cassette(canvas, bay[0] + 3, bay[1] + 4, bay[2] - 3, bay[3] - 4)
    # Reflections on the glass of the lid.
    for i in range(0, 10):
        canvas.put(bay[0] + 2 + i, bay[1] + 11 - i, SKY)
    for i in range(0, 5):
        canvas.put(bay[0] + 2 + i, bay[1] + 15 - i, BLUE)

    # Speaker grille between the compartment and the keys.
    for gy in range(160, 190, 4):
        for gx in range(14, DECK_W - 14, 4):
            canvas.put(gx, gy, BLACK)
            canvas.put(gx + 1, gy + 1, GREY)
    canvas.text(DECK_W - 11 - text_width("ENTERPRISE 128"), 191, "ENTERPRISE 128", LIGHT)

    # The well in which the five keys stand, open at the bottom edge.
    well = (KEYS_LEFT - 3, KEYS_TOP - 3, KEYS_LEFT + 5 * 21 + 1, DECK_H - 1)
    canvas.fill(*well, BLACK)
    canvas.hline(well[0], well[2], well[1], NEAR_BLACK)
    canvas.vline(well[0], well[1], well[3], NEAR_BLACK)
    canvas.vline(well[2], well[1], well[3], MID)
    for i in range(5):
        canvas.paste(draw_key(None), KEYS_LEFT + i * 21, KEYS_TOP)
    return canvas


# ---------------------------------------------------------------- keys

KEY_W, KEY_H = 20, 33
FACE_BOTTOM = 25  # rows 0..25: the top of the key; below it, its front


def draw_key(symbol, enabled=True):
    """One transport key. `symbol` draws its mark; a disabled key is darker
    and keeps its mark in grey, so that it still says which key it is.
    Without a symbol it is the plain disabled key a skin can start from."""
    top, edge, front, lip = (LIGHT, SILVER, MID, GREY) if enabled else (GREY, MID, DARK, NEAR_BLACK)
    canvas = Canvas(KEY_W, KEY_H, BLACK)
    canvas.fill(0, 0, KEY_W - 2, FACE_BOTTOM, top)
    canvas.hline(0, KEY_W - 2, 0, edge)
    canvas.vline(0, 0, FACE_BOTTOM, edge)
    canvas.vline(KEY_W - 2, 1, FACE_BOTTOM, front)
    canvas.fill(0, FACE_BOTTOM + 1, KEY_W - 2, KEY_H - 1, front)
    canvas.hline(0, KEY_W - 2, FACE_BOTTOM + 1, edge if enabled else MID)
    canvas.hline(0, KEY_W - 2, KEY_H - 1, lip)
    canvas.vline(KEY_W - 1, 0, KEY_H - 1, BLACK)
    if symbol is not None:
        symbol(canvas, (KEY_W - 1) // 2, 12, enabled)
    return canvas


# A disabled key's mark: one light grey on the darker face, legible but
# faint beside the enabled key's, every pixel of the mark where the enabled
# key has it. Qt greys a disabled key's picture once more as it draws it.
GREYED = LIGHT


def symbol_record(canvas, cx, cy, enabled):
    canvas.disc(cx, cy, 4, RED if enabled else GREYED)
    canvas.ring(cx, cy, 4, DARK_RED if enabled else GREYED)
    canvas.put(cx - 2, cy - 2, WHITE if enabled else GREYED)


def symbol_play(canvas, cx, cy, enabled):
    canvas.polygon([(cx - 3, cy - 5), (cx + 5, cy + 0.5), (cx - 3, cy + 6)], NEAR_BLACK if enabled else GREYED)


def symbol_stop(canvas, cx, cy, enabled):
    canvas.fill(cx - 4, cy - 4, cx + 4, cy + 4, NEAR_BLACK if enabled else GREYED)


def symbol_pause(canvas, cx, cy, enabled):
    ink = NEAR_BLACK if enabled else GREYED
    canvas.fill(cx - 4, cy - 5, cx - 2, cy + 5, ink)
    canvas.fill(cx + 2, cy - 5, cx + 4, cy + 5, ink)


def symbol_eject(canvas, cx, cy, enabled):
    ink = NEAR_BLACK if enabled else GREYED
    canvas.polygon([(cx - 5, cy + 2), (cx + 0.5, cy - 5), (cx + 6, cy + 2)], ink)
    canvas.fill(cx - 5, cy + 4, cx + 5, cy + 5, ink)


KEYS = {
    "RECORD": symbol_record,
    "PLAY": symbol_play,
    "STOP": symbol_stop,
    "PAUSE": symbol_pause,
    "EJECT": symbol_eject,
}


# ---------------------------------------------------------------- icons

def icon_cassette(label, stripe, body=GREY):
    canvas = Canvas(32, 32)
    canvas.rounded(1, 6, 30, 26, 2, NEAR_BLACK)
    canvas.rounded(2, 7, 29, 25, 2, body)
    canvas.fill(5, 9, 26, 19, label)
    canvas.hline(5, 26, 11, stripe)
    canvas.rounded(10, 13, 21, 18, 1, NEAR_BLACK)
    for cx in (12.5, 18.5):
        canvas.disc(cx, 15.5, 1.5, SILVER)
        canvas.put(int(cx), 15, NEAR_BLACK)
    canvas.polygon([(7, 26), (9, 21), (22, 21), (24, 26)], DARK)
    canvas.fill(11, 23, 12, 24, NEAR_BLACK)
    canvas.fill(19, 23, 20, 24, NEAR_BLACK)
    for sx, sy in ((4, 9), (27, 9), (4, 23), (27, 23)):
        canvas.put(sx, sy, MID)
    return canvas


def icon_main():
    return icon_cassette(AMBER, RED)


def icon_old():
    return icon_cassette(SKY, BLUE, MID)


def icon_tape_file():
    canvas = Canvas(32, 32)
    page = [(5, 1), (21, 1), (27, 7), (27, 30), (5, 30)]
    canvas.polygon(page, WHITE)
    canvas.line(5, 1, 21, 1, MID)
    canvas.line(5, 1, 5, 30, MID)
    canvas.line(5, 30, 27, 30, GREY)
    canvas.line(27, 7, 27, 30, GREY)
    canvas.line(21, 1, 27, 7, GREY)
    canvas.polygon([(21, 1), (21, 7), (27, 7)], SILVER)
    canvas.line(21, 1, 21, 7, MID)
    canvas.line(21, 7, 27, 7, MID)
    # A small cassette on the page.
    canvas.rounded(8, 12, 24, 24, 1, NEAR_BLACK)
    canvas.fill(9, 13, 23, 23, GREY)
    canvas.fill(10, 14, 22, 18, AMBER)
    canvas.hline(10, 22, 15, RED)
    canvas.fill(13, 16, 19, 18, NEAR_BLACK)
    canvas.put(14, 17, SILVER)
    canvas.put(18, 17, SILVER)
    canvas.polygon([(11, 24), (12, 21), (20, 21), (21, 24)], DARK)
    canvas.text(8, 4, "TAP", BLUE)
    return canvas


# ---------------------------------------------------------------- About logo

def draw_logo():
    """The Enterprise 128 home computer, with its name above it."""
    canvas = Canvas(159, 56, NEAR_BLACK)
    # The name, with a rainbow rule under it.
    width = text_width("ENTERPRISE", FONT5, 1, 2) + 4 + text_width("128", FONT5)
    x = (159 - width) // 2
    x += canvas.text(x, 4, "ENTERPRISE", WHITE, FONT5, 1, 2) + 4
    canvas.text(x, 4, "128", AMBER, FONT5)
    for i, colour in enumerate((RED, AMBER, GREEN, SKY)):
        canvas.hline(30 + i * 25, 30 + i * 25 + 23, 13, colour)

    # The machine: a wedge-shaped case seen from above and in front.
    case = [(8, 20), (150, 20), (155, 47), (3, 47)]
    canvas.polygon(case, DARK)
    canvas.line(8, 20, 150, 20, MID)
    canvas.line(8, 20, 3, 47, GREY)
    canvas.fill(3, 48, 155, 51, BLACK)
    canvas.hline(3, 155, 48, GREY)
    # Function keys, then four rows of keys.
    for i in range(8):
        kx = 20 + i * 12
        canvas.fill(kx, 23, kx + 9, 24, [RED, AMBER, GREEN, SKY][i // 2])
    rows = [(27, 13, 13), (31, 12, 16), (35, 12, 18), (39, 11, 20)]
    for ry, count, start in rows:
        for i in range(count):
            kx = start + i * 7 - (ry - 27) // 2
            canvas.fill(kx, ry, kx + 5, ry + 2, LIGHT)
            canvas.hline(kx, kx + 5, ry + 2, MID)
    canvas.fill(34, 43, 86, 45, LIGHT)   # space bar
    canvas.hline(34, 86, 45, MID)
    # The built-in joystick on the right.
    canvas.disc(131, 35, 9, NEAR_BLACK)
    canvas.disc(131, 34, 8, GREY)
    canvas.fill(129, 28, 133, 40, MID)
    canvas.fill(125, 32, 137, 36, MID)
    canvas.disc(131, 34, 2, LIGHT)
    canvas.put(116, 27, RED)
    canvas.put(116, 31, GREEN)
    return canvas


def main():
    write_bmp(draw_deck(), "DECK.BMP")
    for name, symbol in KEYS.items():
        write_bmp(draw_key(symbol), name + ".BMP")
        write_bmp(draw_key(symbol, enabled=False), name + "_DISABLED.BMP")
    write_bmp(draw_key(None, enabled=False), "DISABLED.BMP")
    logo = draw_logo()
    write_bmp(logo, "LOGO.BMP")
    for name, icon in (("MAINICON", icon_main()), ("OLDICON", icon_old()), ("TAPEICON", icon_tape_file())):
        write_png(icon, name + ".png")
        write_ico(icon, name + ".ico")


if __name__ == "__main__":
    main()
