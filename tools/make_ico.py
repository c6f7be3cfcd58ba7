#!/usr/bin/env python3
"""Makes a Windows icon file from PNG icons: one entry per PNG, each holding
the PNG itself (as Windows has read them since Vista), largest first.

    tools/make_ico.py OUT.ico IN.png [IN.png ...]

The sizes are read from the PNGs, so whatever icons are committed go in.
"""
import struct
import sys


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise ValueError("not a PNG")
    return struct.unpack(">II", data[16:24])


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    images = []
    for path in sys.argv[2:]:
        with open(path, "rb") as f:
            data = f.read()
        try:
            width, height = png_size(data)
        except ValueError as error:
            sys.exit(f"{path}: {error}")
        if width > 256 or height > 256:
            sys.exit(f"{path}: {width}x{height} is larger than an icon may be (256x256)")
        images.append((width, height, data))
    images.sort(key=lambda image: -image[0])
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries = b""
    for width, height, data in images:
        # 0 stands for 256; no palette; one plane, 32 bits a pixel.
        entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], "wb") as out:
        out.write(header + entries + b"".join(data for _, _, data in images))


if __name__ == "__main__":
    main()
