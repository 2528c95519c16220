#!/usr/bin/env python3
"""Draws the product logo of the about box as a 24-bit BMP file: a waveform and the name on the
skin's slate ground. The build runs it (make-logo.py OUTPUT); the picture is not kept in the repository.
"""
import importlib.util
import os
import sys

_spec = importlib.util.spec_from_file_location(
    "make_skins", os.path.join(os.path.dirname(os.path.abspath(__file__)), "make-skins.py"))
skins = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(skins)

WIDTH, HEIGHT = 336, 40
INK_TOP = (236, 240, 246)
INK_BOTTOM = (168, 178, 196)
SUBTITLE = (150, 190, 222)

# 5 x 7 letters, one string per row.
GLYPHS = {
    "A": [".XXX.", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"],
    "D": ["XXXX.", "X...X", "X...X", "X...X", "X...X", "X...X", "XXXX."],
    "E": ["XXXXX", "X....", "X....", "XXXX.", "X....", "X....", "XXXXX"],
    "I": [".XXX.", "..X..", "..X..", "..X..", "..X..", "..X..", ".XXX."],
    "K": ["X...X", "X..X.", "X.X..", "XX...", "X.X..", "X..X.", "X...X"],
    "N": ["X...X", "XX..X", "X.X.X", "X..XX", "X...X", "X...X", "X...X"],
    "O": [".XXX.", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."],
    "R": ["XXXX.", "X...X", "X...X", "XXXX.", "X.X..", "X..X.", "X...X"],
    "S": [".XXXX", "X....", "X....", ".XXX.", "....X", "....X", "XXXX."],
    "T": ["XXXXX", "..X..", "..X..", "..X..", "..X..", "..X..", "..X.."],
    "U": ["X...X", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."],
    "V": ["X...X", "X...X", "X...X", "X...X", "X...X", ".X.X.", "..X.."],
    " ": ["....."] * 7,
}


def text(pixels, word, left, top, scale, colour_of_row):
    """Writes the word with its top-left corner at (left, top); each letter is 5 x 7 cells of
    scale x scale pixels with one cell between letters. Returns the x after the last letter."""
    x = left
    for letter in word:
        for row, cells in enumerate(GLYPHS[letter]):
            for col, cell in enumerate(cells):
                if cell != "X":
                    continue
                for dy in range(scale):
                    y = top + row * scale + dy
                    for dx in range(scale):
                        pixels[y][x + col * scale + dx] = colour_of_row(y)
        x += 6 * scale
    return x


def logo():
    ground = skins.gradient(skins.SLATE_LIGHT, skins.SLATE_DARK, HEIGHT)
    pixels = [[ground[y]] * WIDTH for y in range(HEIGHT)]
    for x in range(WIDTH):
        pixels[0][x] = pixels[HEIGHT - 1][x] = skins.EDGE
    for y in range(HEIGHT):
        pixels[y][0] = pixels[y][WIDTH - 1] = skins.EDGE

    # A waveform of bars that swell and fade, in the selection blue brightening towards its peak.
    heights = [3, 6, 10, 7, 14, 22, 16, 28, 20, 30, 18, 24, 12, 17, 8, 11, 5, 7, 3]
    middle = HEIGHT // 2
    for i, h in enumerate(heights):
        x = 10 + i * 3
        colour = skins.lerp(skins.SELECTION, (200, 232, 250), h / 30)
        for y in range(middle - h // 2, middle + (h + 1) // 2):
            pixels[y][x] = pixels[y][x + 1] = colour

    name_top = 5
    name_shade = skins.gradient(INK_TOP, INK_BOTTOM, 21)
    end = text(pixels, "KESTRUNE", 76, name_top, 3, lambda y: name_shade[y - name_top])
    text(pixels, "ARVANE AUDIO", end + 6, name_top + 14, 1, lambda y: SUBTITLE)
    return pixels


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make-logo.py OUTPUT.bmp")
    os.makedirs(os.path.dirname(os.path.abspath(sys.argv[1])), exist_ok=True)
    with open(sys.argv[1], "wb") as f:
        f.write(skins.bmp24(logo()))


if __name__ == "__main__":
    main()
