#!/usr/bin/env python3
"""Draws the button pictures of the editor, rip and burn windows, and the resource script that lists them.

Usage: make-pictures.py OUTPUT_FOLDER
Writes OUTPUT_FOLDER/<set><Up|Down|Dis>.bmp for every picture set below and OUTPUT_FOLDER/Pictures.rc, which
names each file (by its full path) as a resource of type 256, the type of the skin bitmaps. The build runs it;
nothing it writes is kept in the repository.

The pictures share the skin's look (scripts/make-skins.py): steel-grey faces with a dark outline on the
slate frame. Buttons that draw no caption of their own carry their caption (a small pixel font below) or a
sign; tab and plain faces are left bare for the caption their button draws.
"""
import os
import sys

import importlib

sys.dont_write_bytecode = True  # the build runs this: nothing goes into the source folder
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

skins = importlib.import_module("make-skins")

SLATE = skins.SLATE
EDGE = skins.EDGE
INK = (20, 22, 28)            # caption and sign colour on the light faces
INK_DISABLED = (92, 95, 102)  # the same on the disabled face
ACCENT = skins.SELECTION      # the current tab's bar

# Face shades: (top, bottom, outline, inner highlight row).
FACE_UP = ((222, 227, 236), (158, 167, 184), EDGE, (244, 246, 250))
FACE_DOWN = ((126, 136, 156), (186, 193, 206), EDGE, (96, 104, 120))
FACE_DISABLED = ((164, 166, 171), (150, 152, 158), (112, 114, 120), (176, 178, 183))
TAB_CURRENT = ((232, 236, 242), (196, 204, 218), EDGE, (250, 251, 253))
TAB_OTHER = ((150, 160, 178), (118, 128, 148), EDGE, (170, 178, 194))

# A 5 x 7 pixel font with lower case and descenders: 9 rows, the base line under row 6.
GLYPHS = {
    "A": ".###.|#...#|#...#|#####|#...#|#...#|#...#",
    "B": "####.|#...#|#...#|####.|#...#|#...#|####.",
    "C": ".###.|#...#|#....|#....|#....|#...#|.###.",
    "D": "####.|#...#|#...#|#...#|#...#|#...#|####.",
    "E": "#####|#....|#....|####.|#....|#....|#####",
    "F": "#####|#....|#....|####.|#....|#....|#....",
    "G": ".###.|#...#|#....|#.###|#...#|#...#|.####",
    "H": "#...#|#...#|#...#|#####|#...#|#...#|#...#",
    "I": "###|.#.|.#.|.#.|.#.|.#.|###",
    "J": "..###|...#.|...#.|...#.|...#.|#..#.|.##..",
    "K": "#...#|#..#.|#.#..|##...|#.#..|#..#.|#...#",
    "L": "#....|#....|#....|#....|#....|#....|#####",
    "M": "#...#|##.##|#.#.#|#.#.#|#...#|#...#|#...#",
    "N": "#...#|#...#|##..#|#.#.#|#..##|#...#|#...#",
    "O": ".###.|#...#|#...#|#...#|#...#|#...#|.###.",
    "P": "####.|#...#|#...#|####.|#....|#....|#....",
    "Q": ".###.|#...#|#...#|#...#|#.#.#|#..#.|.##.#",
    "R": "####.|#...#|#...#|####.|#.#..|#..#.|#...#",
    "S": ".####|#....|#....|.###.|....#|....#|####.",
    "T": "#####|..#..|..#..|..#..|..#..|..#..|..#..",
    "U": "#...#|#...#|#...#|#...#|#...#|#...#|.###.",
    "V": "#...#|#...#|#...#|#...#|#...#|.#.#.|..#..",
    "W": "#...#|#...#|#...#|#.#.#|#.#.#|#.#.#|.#.#.",
    "X": "#...#|#...#|.#.#.|..#..|.#.#.|#...#|#...#",
    "Y": "#...#|#...#|.#.#.|..#..|..#..|..#..|..#..",
    "Z": "#####|....#|...#.|..#..|.#...|#....|#####",
    "a": ".....|.....|.###.|....#|.####|#...#|.####",
    "b": "#....|#....|####.|#...#|#...#|#...#|####.",
    "c": "....|....|.###|#...|#...|#...|.###",
    "d": "....#|....#|.####|#...#|#...#|#...#|.####",
    "e": ".....|.....|.###.|#...#|#####|#....|.###.",
    "f": "..##|.#..|####|.#..|.#..|.#..|.#..",
    "g": ".....|.....|.####|#...#|#...#|#...#|.####|....#|.###.",
    "h": "#....|#....|####.|#...#|#...#|#...#|#...#",
    "i": "#|.|#|#|#|#|#",
    "j": "..#|...|..#|..#|..#|..#|..#|#.#|.#.",
    "k": "#...|#...|#..#|#.#.|##..|#.#.|#..#",
    "l": "#.|#.|#.|#.|#.|#.|.#",
    "m": ".....|.....|##.#.|#.#.#|#.#.#|#...#|#...#",
    "n": ".....|.....|#.##.|##..#|#...#|#...#|#...#",
    "o": ".....|.....|.###.|#...#|#...#|#...#|.###.",
    "p": ".....|.....|####.|#...#|#...#|#...#|####.|#....|#....",
    "q": ".....|.....|.####|#...#|#...#|#...#|.####|....#|....#",
    "r": "....|....|#.##|##..|#...|#...|#...",
    "s": "....|....|.###|#...|.##.|...#|###.",
    "t": ".#..|.#..|####|.#..|.#..|.#..|..##",
    "u": ".....|.....|#...#|#...#|#...#|#..##|.##.#",
    "v": ".....|.....|#...#|#...#|#...#|.#.#.|..#..",
    "w": ".....|.....|#...#|#...#|#.#.#|#.#.#|.#.#.",
    "x": ".....|.....|#...#|.#.#.|..#..|.#.#.|#...#",
    "y": ".....|.....|#...#|#...#|#...#|#...#|.####|....#|.###.",
    "z": ".....|.....|#####|...#.|..#..|.#...|#####",
    "0": ".###.|#...#|#..##|#.#.#|##..#|#...#|.###.",
    "1": "..#..|.##..|..#..|..#..|..#..|..#..|.###.",
    "2": ".###.|#...#|....#|...#.|..#..|.#...|#####",
    "3": "#####|...#.|..#..|...#.|....#|#...#|.###.",
    "4": "...#.|..##.|.#.#.|#..#.|#####|...#.|...#.",
    "5": "#####|#....|####.|....#|....#|#...#|.###.",
    "6": "..##.|.#...|#....|####.|#...#|#...#|.###.",
    "7": "#####|....#|...#.|..#..|.#...|.#...|.#...",
    "8": ".###.|#...#|#...#|.###.|#...#|#...#|.###.",
    "9": ".###.|#...#|#...#|.####|....#|...#.|.##..",
    ".": ".|.|.|.|.|.|#",
    "-": "...|...|...|###|...|...|...",
    " ": "..|..|..|..|..|..|..",
}
ROWS = 9
CAP_ROWS = 7


def glyph(ch):
    rows = GLYPHS[ch].split("|")
    rows += ["." * len(rows[0])] * (ROWS - len(rows))
    return rows


def parse_caption(caption):
    """The caption without its accelerator mark, and the index of the underlined character (or -1)."""
    text, underline, i = "", -1, 0
    while i < len(caption):
        if caption[i] == "&" and i + 1 < len(caption):
            if caption[i + 1] != "&":
                underline = len(text)
            i += 1
        text += caption[i]
        i += 1
    return text, underline


def text_width(text):
    return sum(len(glyph(c)[0]) + 1 for c in text) - 1


def draw_text(pixels, caption, colour, dx=0, dy=0):
    text, underline = parse_caption(caption)
    h, w = len(pixels), len(pixels[0])
    x = (w - text_width(text)) // 2 + dx
    top = (h - CAP_ROWS) // 2 + dy
    for i, ch in enumerate(text):
        rows = glyph(ch)
        for y, row in enumerate(rows):
            for gx, bit in enumerate(row):
                if bit == "#" and 0 <= top + y < h and 0 <= x + gx < w:
                    pixels[top + y][x + gx] = colour
        if i == underline:
            for gx in range(len(rows[0])):
                if 0 <= top + CAP_ROWS + 1 < h:
                    pixels[top + CAP_ROWS + 1][x + gx] = colour
        x += len(rows[0]) + 1


def face(w, h, shades, corner=SLATE):
    """A rounded face: outline, a highlight row inside the top edge, a vertical gradient."""
    top, bottom, outline, highlight = shades
    shade = skins.gradient(top, bottom, h)
    pixels = [[shade[y] for _ in range(w)] for y in range(h)]
    for x in range(w):
        pixels[0][x] = pixels[h - 1][x] = outline
        pixels[1][x] = highlight
    for y in range(h):
        pixels[y][0] = pixels[y][w - 1] = outline
    for x, y in ((0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1)):
        pixels[y][x] = corner
    return pixels


def fill_polygon(pixels, points, colour):
    """Fills the polygon (a list of (x, y) corners) by the even-odd rule at pixel centres."""
    ys = [p[1] for p in points]
    for y in range(int(min(ys)), int(max(ys)) + 1):
        cy = y + 0.5
        xs = []
        for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
            if (y0 <= cy < y1) or (y1 <= cy < y0):
                xs.append(x0 + (cy - y0) * (x1 - x0) / (y1 - y0))
        xs.sort()
        for a, b in zip(xs[::2], xs[1::2]):
            for x in range(int(round(a)), int(round(b))):
                if 0 <= y < len(pixels) and 0 <= x < len(pixels[0]):
                    pixels[y][x] = colour


def fill_rect(pixels, x, y, w, h, colour):
    fill_polygon(pixels, [(x, y), (x + w, y), (x + w, y + h), (x, y + h)], colour)


# Transport signs, drawn on a 36 x 24 face around its centre: lists of ("tri", x, direction) and
# ("bar", x, width) with x relative to the centre.
SIGNS = {
    "SkipToStart": [("bar", -7, 2), ("tri", -5, -1)],
    "Rewind": [("tri", -8, -1), ("tri", 0, -1)],
    "Play": [("tri", -3, 1)],
    "PlayFromStart": [("bar", -7, 2), ("tri", -3, 1)],
    "Stop": [("square",)],
    "FastForward": [("tri", -8, 1), ("tri", 0, 1)],
    "SkipToEnd": [("tri", -5, 1), ("bar", 5, 2)],
    "Pause": [("bar", -4, 3), ("bar", 2, 3)],
}


def draw_sign(pixels, parts, colour, dx=0, dy=0):
    h, w = len(pixels), len(pixels[0])
    cx, cy = w // 2 + dx, h // 2 + dy
    half = 5  # signs are 10 pixels high
    for part in parts:
        if part[0] == "bar":
            fill_rect(pixels, cx + part[1], cy - half, part[2], 2 * half, colour)
        elif part[0] == "square":
            fill_rect(pixels, cx - 5, cy - half, 10, 2 * half, colour)
        else:
            x, direction = cx + part[1], part[2]
            if direction > 0:
                fill_polygon(pixels, [(x, cy - half), (x + 8, cy), (x, cy + half)], colour)
            else:
                fill_polygon(pixels, [(x + 8, cy - half), (x, cy), (x + 8, cy + half)], colour)


def three_looks(name, w, h, draw):
    """Normal, pressed (drawn one pixel lower and to the right) and disabled pictures of one button."""
    up = face(w, h, FACE_UP)
    draw(up, INK, 0)
    down = face(w, h, FACE_DOWN)
    draw(down, INK, 1)
    dis = face(w, h, FACE_DISABLED)
    draw(dis, INK_DISABLED, 0)
    return {name + "Up": up, name + "Down": down, name + "Dis": dis}


def caption_button(name, caption, w, h):
    """A button that shows its caption in its three pictures."""
    return three_looks(name, w, h, lambda pixels, ink, d: draw_text(pixels, caption, ink, d, d))


def sign_button(name, w, h):
    parts = SIGNS[name]
    return three_looks("Transport" + name, w, h, lambda pixels, ink, d: draw_sign(pixels, parts, ink, d, d))


def tab_faces(w, h):
    """The window-switch tabs: the current window's tab light with an accent bar, the others darker.
    Their buttons draw the captions; the normal picture is the look of a tab that is not current."""
    current = face(w, h, TAB_CURRENT)
    for y in range(h - 4, h - 1):
        for x in range(2, w - 2):
            current[y][x] = ACCENT
    other = face(w, h, TAB_OTHER)
    return {"TabUp": other, "TabDown": current, "TabDis": [row[:] for row in other]}


def plain_faces(name, w, h):
    return {name + "Up": face(w, h, FACE_UP), name + "Down": face(w, h, FACE_DOWN),
            name + "Dis": face(w, h, FACE_DISABLED)}


# Sizes: the windows size these buttons from their pictures.
CD_BUTTON = (100, 28)
CAPTIONS = [
    ("Refresh", "&Refresh"), ("Lookup", "&Lookup"), ("Audition", "&Audition"), ("Stop", "&Stop"),
    ("RipToEdit", "Rip to &Edit"), ("RipToBurn", "Rip to &Burn"), ("RipToLibrary", "Rip to Library"),
    ("Add", "Add"), ("Remove", "Remove"), ("Clear", "&Clear"), ("MoveUp", "Move Up"), ("MoveDown", "Move Down"),
    ("Pause", "&Pause"), ("BurnCD", "Burn CD"), ("NormalizeAll", "&Normalize All"),
]
WIDE_CAPTIONS = [("CheckFreeSpace", "Check F&ree Space", 130, 28)]
EDITOR_CAPTIONS = [("RecSource", "Rec Source", 84, 24), ("RecDevice", "Rec Device", 84, 24)]


def pictures():
    out = {}
    for name, caption in CAPTIONS:
        out.update(caption_button(name, caption, *CD_BUTTON))
    for name, caption, w, h in WIDE_CAPTIONS + EDITOR_CAPTIONS:
        out.update(caption_button(name, caption, w, h))
    for name in SIGNS:
        out.update(sign_button(name, 36, 24))
    out.update(tab_faces(80, 26))
    out.update(plain_faces("Face", 80, 26))
    out.update(plain_faces("WideFace", 128, 24))
    return out


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make-pictures.py OUTPUT_FOLDER")
    folder = os.path.abspath(sys.argv[1])
    os.makedirs(folder, exist_ok=True)
    lines = ["// Written by scripts/make-pictures.py: the button pictures, as resources of type 256.\n"]
    for name, pixels in sorted(pictures().items()):
        path = os.path.join(folder, name + ".bmp")
        with open(path, "wb") as f:
            f.write(skins.bmp24(pixels))
        lines.append('%s 256 "%s"\n' % (name, path.replace("\\", "/")))
    with open(os.path.join(folder, "Pictures.rc"), "w") as f:
        f.writelines(lines)


if __name__ == "__main__":
    main()
