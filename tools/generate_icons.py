#!/usr/bin/env python3
"""Generate the program's icon for desktop menus, as PNG files.

The icon is the framed square that start-up gives the window: a light grey
(0xAAAAAA) frame around a blue (0x0000AA) square, the screen's colours 7 and
1. At 16 and 32 pixels it is pixel for pixel the window's own 16x16 and 32x32
icons, whose frame is one pixel wide; the larger sizes keep the frame's
share of the 32-pixel icon (one pixel in 32).

Writes share/icons/hicolor/<n>x<n>/apps/age-calculator.png for every size in SIZES.

Usage:
    tools/generate_icons.py           write the files
    tools/generate_icons.py --check   exit 1 when a committed file differs
Python 3 standard library only.
"""

import argparse
import os
import struct
import sys
import zlib

SIZES = (16, 32, 48, 64, 128, 256)
FRAME = (0xAA, 0xAA, 0xAA)
FILL = (0x00, 0x00, 0xAA)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def icon_path(size):
    return os.path.join(ROOT, "share", "icons", "hicolor", f"{size}x{size}", "apps", "age-calculator.png")


def frame_width(size):
    return max(1, size // 32)


def icon_rows(size):
    """The rows of RGB bytes, each with PNG's filter byte 0 in front."""
    edge = frame_width(size)
    frame_row = bytes(FRAME) * size
    inner_row = bytes(FRAME) * edge + bytes(FILL) * (size - 2 * edge) + bytes(FRAME) * edge
    rows = []
    for y in range(size):
        on_frame = y < edge or y >= size - edge
        rows.append(b"\x00" + (frame_row if on_frame else inner_row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(size):
    # 8-bit RGB, no interlace; no time or text chunks, so the output is the
    # same on every run.
    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(icon_rows(size), 9)) + chunk(b"IEND", b""))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="compare with the committed files")
    args = parser.parse_args()
    differing = []
    for size in SIZES:
        path = icon_path(size)
        data = png(size)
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
