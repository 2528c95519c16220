#!/usr/bin/env python3
"""Draws the program's skin bitmaps and meter gradients into resources/skins/ as BMP files.

One look throughout: a slate-blue frame, steel-grey buttons and a dark groove for the sliders.
Run from anywhere; the files are rewritten each time and are kept in the repository.
"""
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "skins")

# The palette of the look.
SLATE = (58, 66, 82)          # form centre and slider background
SLATE_LIGHT = (96, 108, 132)  # frame highlight
SLATE_DARK = (30, 34, 44)     # frame shadow
EDGE = (20, 22, 28)           # outlines
GROOVE = (16, 18, 24)
GROOVE_LIGHT = (70, 78, 96)
SELECTION = (64, 160, 224)
KNOB_TOP = (232, 236, 242)
KNOB_BOTTOM = (150, 158, 172)


def lerp(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def gradient(top, bottom, h):
    return [lerp(top, bottom, y / max(1, h - 1)) for y in range(h)]


def bmp24(pixels):
    """pixels: rows top to bottom of (r, g, b)."""
    h, w = len(pixels), len(pixels[0])
    stride = (w * 3 + 3) & ~3
    data = bytearray()
    for row in reversed(pixels):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += bytes(stride - len(line))
        data += line
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    offset = 14 + len(header)
    return struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset) + header + data


def bmp8(pixels):
    h, w = len(pixels), len(pixels[0])
    colours = sorted({c for row in pixels for c in row})
    assert len(colours) <= 256
    index = {c: i for i, c in enumerate(colours)}
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in colours)
    stride = (w + 3) & ~3
    data = bytearray()
    for row in reversed(pixels):
        line = bytearray(index[c] for c in row)
        line += bytes(stride - len(line))
        data += line
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(data), 2835, 2835, len(colours), 0)
    offset = 14 + len(header) + len(palette)
    return struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset) + header + palette + data


def save(name, pixels, bits=24):
    with open(os.path.join(OUT, name + ".bmp"), "wb") as f:
        f.write(bmp24(pixels) if bits == 24 else bmp8(pixels))


def button_slices(top, bottom, outline, corner):
    """Left cap, centre and right cap of a 21-pixel button: a vertical gradient with an outline
    and cut corners in the frame colour."""
    h = 21
    shade = gradient(top, bottom, h)

    def cap(w, left):
        rows = []
        for y in range(h):
            row = []
            for x in range(w):
                outer = x == 0 if left else x == w - 1
                if (y in (0, h - 1)) and outer:
                    row.append(corner)
                elif y in (0, h - 1) or outer:
                    row.append(outline)
                else:
                    row.append(shade[y])
            rows.append(row)
        return rows

    centre = [[outline if y in (0, h - 1) else shade[y] for _ in range(3)] for y in range(h)]
    return cap(6, True), centre, cap(6, False)


def buttons():
    looks = {
        "": ((214, 220, 230), (150, 160, 178), EDGE),
        "Down": ((120, 130, 150), (180, 188, 202), EDGE),
        "Disabled": ((170, 172, 176), (170, 172, 176), (120, 122, 126)),
    }
    for suffix, (top, bottom, outline) in looks.items():
        left, centre, right = button_slices(top, bottom, outline, SLATE)
        save("Btnleft" + suffix, left)
        save("Btncenter" + suffix, centre)
        save("Btnright" + suffix, right)


def knob(w, h, corner):
    shade = gradient(KNOB_TOP, KNOB_BOTTOM, h)
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            edge_x, edge_y = x in (0, w - 1), y in (0, h - 1)
            if edge_x and edge_y:
                row.append(corner)
            elif edge_x or edge_y:
                row.append(EDGE)
            elif w > h and y == h // 2:
                row.append(SLATE_DARK)  # grip line across the thumb, square to its travel
            elif h > w and x == w // 2:
                row.append(SLATE_DARK)
            else:
                row.append(shade[y])
        rows.append(row)
    return rows


def sliders():
    save("thumbvert", knob(14, 10, SLATE))
    save("thumbhorz", knob(10, 14, SLATE))
    # Groove: dark middle, light right or bottom edge.
    save("channelvert", [[GROOVE_LIGHT if x == 4 else (EDGE if x == 0 else GROOVE) for x in range(5)] for _ in range(9)])
    save("channelhorz", [[GROOVE_LIGHT if y == 4 else (EDGE if y == 0 else GROOVE) for _ in range(9)] for y in range(5)])

    def cap(end):
        rows = []
        for y in range(5):
            row = []
            for x in range(5):
                d = {"top": y, "bottom": 4 - y, "left": x, "right": 4 - x}[end]
                across = x if end in ("top", "bottom") else y
                if d == 0 and across in (0, 4):
                    row.append(SLATE)
                elif d == 0:
                    row.append(EDGE)
                elif across == 0:
                    row.append(EDGE)
                elif across == 4:
                    row.append(GROOVE_LIGHT)
                else:
                    row.append(GROOVE)
            rows.append(row)
        return rows

    save("channelverttop", cap("top"))
    save("channelvertBottom", cap("bottom"))
    save("channelhorzLeft", cap("left"))
    save("channelhorzRight", cap("right"))
    dots = [[lerp(SLATE, SLATE_LIGHT, 0.25) if (x, y) == (2, 3) else SLATE for x in range(6)] for y in range(7)]
    save("backgroundvert", dots)
    save("backgroundhorz", dots)
    save("channelsel", [[SELECTION if 0 < y < 4 else EDGE for _ in range(5)] for y in range(5)])


def frame():
    def tile(w, h, light_rows=(), dark_rows=(), light_cols=(), dark_cols=()):
        rows = []
        for y in range(h):
            row = []
            for x in range(w):
                if y in dark_rows or x in dark_cols:
                    row.append(SLATE_DARK)
                elif y in light_rows or x in light_cols:
                    row.append(SLATE_LIGHT)
                else:
                    row.append(SLATE)
            rows.append(row)
        return rows

    # A 2-pixel raised rim: light outside at top and left, dark outside at bottom and right.
    save("top", tile(10, 12, light_rows=(0, 1)), 8)
    save("bot", tile(20, 12, dark_rows=(10, 11)), 8)
    save("left", tile(12, 20, light_cols=(0, 1)), 8)
    save("right", tile(12, 20, dark_cols=(10, 11)), 8)
    save("center", tile(10, 10), 8)
    save("topleft", tile(12, 12, light_rows=(0, 1), light_cols=(0, 1)), 8)
    topright = tile(12, 12, light_rows=(0, 1), dark_cols=(10, 11))
    botleft = tile(12, 12, light_cols=(0, 1), dark_rows=(10, 11))
    # Diagonal joins where the light and dark rims meet.
    for i in range(2):
        topright[i][11 - i] = SLATE_LIGHT
        botleft[11 - i][i] = SLATE_LIGHT
    save("topright", topright, 8)
    save("botLeft", botleft, 8)
    save("botRight", tile(12, 12, dark_rows=(10, 11), dark_cols=(10, 11)), 8)


def meters():
    # Foreground: green at the bottom through yellow to red at the top; background: dark glass.
    fg = []
    for y in range(100):
        t = 1 - y / 99
        fg.append([lerp((40, 200, 60), (240, 220, 40), t * 2) if t < 0.5 else lerp((240, 220, 40), (230, 40, 30), (t - 0.5) * 2)])
    save("FG", fg)
    save("BG", [[lerp((24, 28, 36), (44, 50, 64), y / 99)] for y in range(100)])


def document_pictures():
    # The document bar's button pictures: a page with a waveform, raised (104) and pressed (103).
    def page(wave):
        size = 16
        rows = [[(255, 255, 255)] * size for _ in range(size)]
        for i in range(size):
            for x, y in ((i, 0), (i, size - 1), (0, i), (size - 1, i)):
                rows[y][x] = EDGE
        heights = [2, 4, 6, 3, 5, 6, 2, 4, 5, 3, 6, 4]
        for x, h in enumerate(heights, start=2):
            for y in range(8 - h // 2 - 1, 8 + (h + 1) // 2):
                rows[y][x] = wave
        return rows
    save("docup", page(SELECTION))
    save("docdown", page((224, 128, 48)))


def panels():
    # The mixer panel's group boxes: brushed steel, lighter at the top, stretched to each box.
    steel = gradient((214, 219, 228), (170, 178, 194), 64)
    save("groupback", [[lerp(c, (255, 255, 255), 0.06) if x % 4 == 0 else c for x in range(16)] for c in steel])
    # The loading message, at the window's size: slate, darker towards the top and bottom, a light and
    # a dark rim, and a faint waveform behind the text.
    w, h = 320, 80
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            if y == 0 or x == 0:
                row.append(SLATE_LIGHT)
            elif y == h - 1 or x == w - 1:
                row.append(EDGE)
            else:
                row.append(lerp(SLATE, SLATE_DARK, abs(y - h / 2) / (h / 2)))
        rows.append(row)
    for x in range(8, w - 8):
        amplitude = int(6 + 5 * ((x * 7919) % 13) / 12)
        for y in range(h // 2 - amplitude, h // 2 + amplitude + 1):
            if x % 3 == 0:
                rows[y][x] = lerp(rows[y][x], SELECTION, 0.18)
    save("loadingback", rows)


def main():
    os.makedirs(OUT, exist_ok=True)
    buttons()
    sliders()
    frame()
    meters()
    document_pictures()
    panels()


if __name__ == "__main__":
    main()
