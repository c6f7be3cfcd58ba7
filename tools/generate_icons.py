#!/usr/bin/env python3
"""Generate the program's icon: PNG files for desktop menus, and the window's own.

The icon is the program's screen on a PC monitor: a light grey monitor on a
stand, and on its black screen the typed year "? 1990" and the age " 24" in
the program's colours (light grey text, the age in white) and in its own VGA
font, whose glyph rows are read from runtime/fonts/glyph_data.cpp. Every
size is drawn on its own pixel grid, with whole-pixel glyphs, so each is
crisp:

    256, 128, 64  "? 1990" and " 24" in the 8x16 font, 4, 2 and 1 pixels a
                  glyph pixel
    48            "1990" and " 24" in the 8x16 font
    32            "24" in the 8x16 font
    16            the monitor with two text lines as bars

Writes:
    share/icons/hicolor/<n>x<n>/apps/age-calculator.png   every size in SIZES,
        8-bit RGBA (other targets build their icons from these files)
    runtime/core/window_icon_art.cpp   the 16 and 32 pixel images, which
        start-up gives the window as its two icons

Usage:
    tools/generate_icons.py           write the files
    tools/generate_icons.py --check   exit 1 when a committed file differs
Python 3 standard library only.
"""

import argparse
import os
import re
import struct
import sys
import zlib

SIZES = (16, 32, 48, 64, 128, 256)
# The sizes that the window shows the desktop, in this order.
WINDOW_SIZES = (16, 32)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GLYPH_SOURCE = os.path.join(ROOT, "runtime", "fonts", "glyph_data.cpp")
ART_PATH = os.path.join(ROOT, "runtime", "core", "window_icon_art.cpp")

# The colours, VGA's, and the letter each has in the window's pixel art.
CLEAR = (0, 0, 0, 0)
COLOURS = {
    ".": CLEAR,
    "k": (0x00, 0x00, 0x00, 0xFF),  # black: the screen
    "d": (0x55, 0x55, 0x55, 0xFF),  # dark grey: outlines and shadows
    "g": (0xAA, 0xAA, 0xAA, 0xFF),  # light grey: the monitor, the text
    "w": (0xFF, 0xFF, 0xFF, 0xFF),  # white: the bevel's light, the age
}
LETTERS = {colour: letter for letter, colour in COLOURS.items()}
BLACK, DARK, GREY, WHITE = COLOURS["k"], COLOURS["d"], COLOURS["g"], COLOURS["w"]


def icon_path(size):
    return os.path.join(ROOT, "share", "icons", "hicolor", f"{size}x{size}", "apps", "age-calculator.png")


# --- the program's font -------------------------------------------------------

def glyph_rows(height):
    """The rows of the 8x<height> font as the runtime compiles them: a list
    of 256 glyphs, each a list of row bytes (leftmost pixel in the top bit)."""
    with open(GLYPH_SOURCE, encoding="utf-8") as f:
        text = f.read()
    table = re.search(r"font_8x%d_rows\[\] = \{(.*?)\};" % height, text, re.S)
    if table is None:
        raise SystemExit(f"no 8x{height} glyph table in {GLYPH_SOURCE}")
    values = [int(v, 16) for v in re.findall(r"0x([0-9A-Fa-f]{2})", table.group(1))]
    if len(values) != 256 * height:
        raise SystemExit(f"the 8x{height} glyph table has {len(values)} rows")
    return [values[c * height:(c + 1) * height] for c in range(256)]


# --- drawing ------------------------------------------------------------------

class Canvas:
    def __init__(self, size):
        self.size = size
        self.pixels = [[CLEAR] * size for _ in range(size)]

    def rect(self, left, top, right, bottom, colour, radius=0):
        """Fills the pixels left..right-1, top..bottom-1, the corners cut
        round to radius (a pixel counts when its centre is inside)."""
        for y in range(max(0, top), min(self.size, bottom)):
            for x in range(max(0, left), min(self.size, right)):
                if radius > 0 and not inside_rounded(x + 0.5, y + 0.5, left, top, right, bottom, radius):
                    continue
                self.pixels[y][x] = colour

    def text(self, lines, font, left, top, scale, colours):
        """Draws lines of text cell by cell, each glyph pixel as scale x
        scale pixels; colours gives each line's ink. The cells' background
        is left as it is."""
        height = len(font[0])
        for row, (line, colour) in enumerate(zip(lines, colours)):
            for column, char in enumerate(line):
                glyph = font[ord(char)]
                for gy in range(height):
                    for gx in range(8):
                        if glyph[gy] & (0x80 >> gx):
                            x = left + (column * 8 + gx) * scale
                            y = top + (row * height + gy) * scale
                            self.rect(x, y, x + scale, y + scale, colour)


def inside_rounded(px, py, left, top, right, bottom, radius):
    cx = min(max(px, left + radius), right - radius)
    cy = min(max(py, top + radius), bottom - radius)
    return (px - cx) ** 2 + (py - cy) ** 2 <= radius * radius


# Each size's drawing: the monitor's outer box (left, top, width, height), its
# bezel width and corner radius, the stand's neck and foot heights, and the
# text (font height, glyph scale, lines and the lines' colours). The text is
# centred on the screen by its ink.
LAYOUTS = {
    256: dict(monitor=(12, 27, 232, 176), bezel=14, radius=14, neck=14, foot=12,
              font=16, scale=4, lines=("? 1990", " 24"), colours=(GREY, WHITE)),
    128: dict(monitor=(6, 13, 116, 88), bezel=7, radius=7, neck=7, foot=6,
              font=16, scale=2, lines=("? 1990", " 24"), colours=(GREY, WHITE)),
    64: dict(monitor=(3, 7, 58, 44), bezel=4, radius=4, neck=3, foot=3,
             font=16, scale=1, lines=("? 1990", " 24"), colours=(GREY, WHITE)),
    48: dict(monitor=(2, 3, 44, 36), bezel=3, radius=3, neck=3, foot=3,
             font=16, scale=1, lines=("1990", " 24"), colours=(GREY, WHITE)),
    32: dict(monitor=(1, 3, 30, 22), bezel=3, radius=2, neck=2, foot=3,
             font=16, scale=1, lines=("24",), colours=(WHITE,)),
    16: dict(monitor=(0, 1, 16, 11), bezel=2, radius=1, neck=1, foot=2,
             font=None, scale=1, lines=(), colours=()),
}


def ink_box(lines, font):
    """The rectangle (left, top, right, bottom, in glyph pixels) that the
    lines' ink covers."""
    height = len(font[0])
    xs, ys = [], []
    for row, line in enumerate(lines):
        for column, char in enumerate(line):
            for gy, bits in enumerate(font[ord(char)]):
                for gx in range(8):
                    if bits & (0x80 >> gx):
                        xs.append(column * 8 + gx)
                        ys.append(row * height + gy)
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def draw(size, fonts):
    layout = LAYOUTS[size]
    canvas = Canvas(size)
    left, top, width, height = layout["monitor"]
    right, bottom = left + width, top + height
    bezel, radius = layout["bezel"], layout["radius"]
    # The stand: a neck under the middle and a foot, in grey with a dark
    # outline, behind the monitor.
    neck, foot = layout["neck"], layout["foot"]
    middle = left + width // 2
    neck_half = max(1, width // 10)
    foot_half = max(2, width // 4)
    canvas.rect(middle - neck_half, bottom - 1, middle + neck_half, bottom + neck, DARK)
    canvas.rect(middle - foot_half, bottom + neck, middle + foot_half, bottom + neck + foot, DARK,
                radius=min(foot, 3) if size >= 48 else 0)
    if size >= 48:
        canvas.rect(middle - neck_half + 1, bottom, middle + neck_half - 1, bottom + neck + 1, GREY)
        canvas.rect(middle - foot_half + 1, bottom + neck + 1, middle + foot_half - 1, bottom + neck + foot - 1, GREY,
                    radius=max(0, min(foot, 3) - 1))
    # The monitor: a dark outline, a bevel lit from the top left, the grey
    # bezel, and the screen sunk into it.
    edge = max(1, size // 64)
    canvas.rect(left, top, right, bottom, DARK, radius)
    if bezel >= 3:
        canvas.rect(left + edge, top + edge, right - edge, bottom - edge, WHITE, max(0, radius - edge))
        canvas.rect(left + 2 * edge, top + 2 * edge, right - edge, bottom - edge, GREY, max(0, radius - edge))
    else:
        canvas.rect(left + edge, top + edge, right - edge, bottom - edge, GREY, max(0, radius - edge))
    screen = (left + bezel, top + bezel, right - bezel, bottom - bezel)
    screen_radius = max(0, radius // 3)
    if size >= 48:
        canvas.rect(screen[0] - edge, screen[1] - edge, screen[2] + edge, screen[3] + edge, DARK,
                    screen_radius + edge)
    canvas.rect(*screen, BLACK, screen_radius)
    if layout["font"] is None:
        # Too small for a glyph: the two lines as bars, the year's longer.
        s_left, s_top = screen[0], screen[1]
        canvas.rect(s_left + 1, s_top + 1, s_left + 2, s_top + 2, GREY)
        canvas.rect(s_left + 3, s_top + 1, s_left + 11, s_top + 2, GREY)
        canvas.rect(s_left + 4, s_top + 4, s_left + 8, s_top + 5, WHITE)
        return canvas
    font = fonts[layout["font"]]
    scale = layout["scale"]
    ink_left, ink_top, ink_right, ink_bottom = ink_box(layout["lines"], font)
    ink_width = (ink_right - ink_left) * scale
    ink_height = (ink_bottom - ink_top) * scale
    text_left = screen[0] + (screen[2] - screen[0] - ink_width) // 2 - ink_left * scale
    text_top = screen[1] + (screen[3] - screen[1] - ink_height) // 2 - ink_top * scale
    canvas.text(layout["lines"], font, text_left, text_top, scale, layout["colours"])
    return canvas


# --- output -------------------------------------------------------------------

def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(canvas):
    # 8-bit RGBA, no interlace, filter 0 on every row; no time or text
    # chunks, so the output is the same on every run.
    size = canvas.size
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    rows = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in canvas.pixels)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) +
            chunk(b"IEND", b""))


def art_source(canvases):
    palette = "\n".join(
        f"    {{'{letter}', 0x{a:02X}{r:02X}{g:02X}{b:02X}U}},"
        for letter, (r, g, b, a) in COLOURS.items())
    images = []
    for canvas in canvases:
        rows = "\n".join(f'    "{"".join(LETTERS[p] for p in row)}"' for row in canvas.pixels)
        images.append(f"constexpr char art_{canvas.size}[] =\n{rows};\n")
    entries = "\n".join(f"    {{{c.size}, art_{c.size}}}," for c in canvases)
    return f"""// Generated by tools/generate_icons.py, with the icon files of
// share/icons/hicolor/. Do not edit by hand: change the tool and run it again
// (tools/generate_icons.py --check compares).
//
// Each image is its rows from the top, one letter a pixel.
#include "runtime/core/window_icon_art.h"

// clang-format off
namespace {{

{"".join(images)}
}} // namespace

const window_icon_colour window_icon_palette[window_icon_palette_size] = {{
{palette}
}};

const window_icon_picture window_icon_art[window_icon_art_count] = {{
{entries}
}};
// clang-format on
"""


def outputs():
    fonts = {16: glyph_rows(16)}
    canvases = {size: draw(size, fonts) for size in SIZES}
    files = {icon_path(size): png(canvases[size]) for size in SIZES}
    files[ART_PATH] = art_source([canvases[size] for size in WINDOW_SIZES]).encode("utf-8")
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="compare with the committed files")
    args = parser.parse_args()
    differing = []
    for path, data in outputs().items():
        if args.check:
            try:
                with open(path, "rb") as f:
                    if f.read() != data:
                        differing.append(path)
            except OSError:
                differing.append(path)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    for path in differing:
        print(f"differs from the generator's output: {os.path.relpath(path, ROOT)}", file=sys.stderr)
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
