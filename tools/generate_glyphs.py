#!/usr/bin/env python3
"""Generate the constant glyph rows of the built-in fonts and the code-page table.

Writes runtime/fonts/glyph_data.cpp (the 8x8 and 8x16 glyph rows and
codepage_to_unicode) and the readable models tests/fonts/model/glyphs_8x8.txt
and glyphs_8x16.txt that glyph_data_test compares with the compiled tables.

The glyphs are those of the VGA ROM text fonts. Their source is Debian's
console-data package (the committed output was made from 2:1.12-9), which
installs them under /usr/share/consolefonts:

    default8x16.psf.gz  the 8x16 font
    default8x9.psf.gz   the 8x8 font with a ninth row for the line-drawing
                        pieces; the tool takes the first 8 rows

Both are PSF1 files of 256 glyphs in code page 437 order, so glyph c is screen
code c. They differ from the ROM in six glyphs, which FIXUPS below write out.
The tool refuses to write tables whose SHA-256 digests (one byte per row,
glyph after glyph) are not those of the ROM fonts.

The build does not need the package: the generated files are committed. To
regenerate them without installing it:

    apt-get download console-data
    dpkg-deb -x console-data_*.deb DIR
    tools/generate_glyphs.py --fonts-dir DIR/usr/share/consolefonts

(--fetch does these steps in a temporary directory.)

Usage:
    tools/generate_glyphs.py [--fonts-dir DIR | --fetch]          write the files
    tools/generate_glyphs.py --check [--fonts-dir DIR | --fetch]  exit 1 when a
                                                                  committed file
                                                                  differs, 2 when
                                                                  the fonts are
                                                                  missing
Python 3 standard library only.
"""

import argparse
import glob
import gzip
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import unicodedata

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CPP_PATH = os.path.join(ROOT, "runtime", "display", "fonts", "glyph_data.cpp")
MODEL_DIR = os.path.join(ROOT, "tests", "display", "fonts", "model")
SYSTEM_FONTS = "/usr/share/consolefonts"
PACKAGE = "console-data"

# --- code page ---------------------------------------------------------------

# The symbol forms that code page 437 shows for the control codes 1-31.
CONTROL_SYMBOLS = [
    0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8,
    0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA,
    0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191,
    0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
]

BLANK_CODES = (0, 32, 255)


def codepage_table():
    table = []
    for code in range(256):
        if code in (0, 255):
            table.append(0x0020)
        elif 1 <= code <= 31:
            table.append(CONTROL_SYMBOLS[code - 1])
        elif code == 127:
            table.append(0x2302)  # house
        else:
            table.append(ord(bytes([code]).decode("cp437")))
    return table


CODEPAGE = codepage_table()

# --- the fonts ---------------------------------------------------------------

# Glyph height of each table -> (font file, rows per glyph in the file).
FONT_FILES = {16: ("default8x16.psf.gz", 16), 8: ("default8x9.psf.gz", 9)}

# SHA-256 of the VGA ROM text fonts, one byte per row, codes 0-255.
ROM_DIGESTS = {
    16: "c7dd5990fa5401649cf69e9bbb4c8a51f86865939b9318281a27de7f314eda3a",
    8: "75c79a7e7fa423dda67ec6d6d76cec86b63f85677726368750c75b0920ddf319",
}


def rows(text):
    return bytes.fromhex(text)


# The six glyphs that the console fonts draw in their own way, written out as
# the ROM draws them; table height -> code -> rows. Every other glyph of the
# two fonts is the ROM's.
FIXUPS = {
    16: {
        # minus: the font's stroke is 6 pixels wide (7E), the ROM's 7 (FE).
        0x2D: rows("00000000000000FE0000000000000000"),
        # zero: the font slashes it (CE DE F6 E6); the ROM draws a rounder
        # oval with a dot in the middle.
        0x30: rows("00003C66C3C3DBDBC3C3663C00000000"),
        # at sign: the font's is a row taller, from row 2 with three rows of
        # C6; the ROM's starts on row 3 with two.
        0x40: rows("0000007CC6C6DEDEDEDCC07C00000000"),
        # top half integral: the font has the hook (1B) on rows 3-5, the ROM
        # on rows 3-4 with the stem (18) from row 5 down.
        0xF4: rows("00000E1B1B1818181818181818181818"),
    },
    8: {
        # sharp s: the font has the shape of the 8x16 glyph on rows 0-6
        # (78 CC CC D8 C6 C6 CC); the ROM's 8x8 glyph is the beta form from
        # row 1 with a descender to the last row.
        0xE1: rows("0078CCF8CCF8C0C0"),
        # capital gamma: the font's glyph fills rows 0-6, the ROM's rows 1-6.
        0xE2: rows("00FCCCC0C0C0C000"),
    },
}

# --- conventions ---------------------------------------------------------------

# Rows the runtime relies on; the tool refuses to write tables that differ.
REQUIRED_8X16 = {
    65: "00 00 10 38 6C C6 C6 FE C6 C6 C6 C6 00 00 00 00",
    103: "00 00 00 00 00 76 CC CC CC CC CC 7C 0C CC 78 00",
    95: "00 00 00 00 00 00 00 00 00 00 00 00 00 FF 00 00",
    1: "00 00 7E 81 A5 81 81 BD 99 81 81 7E 00 00 00 00",
    176: "11 44 " * 8,
    177: "55 AA " * 8,
    178: "DD 77 " * 8,
    219: "FF " * 16,
    220: "00 " * 7 + "FF " * 9,
    223: "FF " * 7 + "00 " * 9,
}
REQUIRED_8X8 = {
    65: "30 78 CC CC FC CC CC 00",
    103: "00 00 76 CC CC 7C 0C F8",
    1: "7E 81 A5 81 BD 99 81 7E",
    219: "FF " * 8,
}

# --- PSF fonts ---------------------------------------------------------------


def read_psf1(path, rows_per_glyph):
    """The first 256 glyphs of a PSF1 font, each as rows_per_glyph bytes."""
    with gzip.open(path) as f:
        data = f.read()
    if data[:2] != b"\x36\x04":
        raise SystemExit(f"{path}: not a PSF1 font")
    mode, height = data[2], data[3]
    if height != rows_per_glyph:
        raise SystemExit(f"{path}: glyphs of {height} rows, wants {rows_per_glyph}")
    count = 512 if mode & 1 else 256
    if len(data) < 4 + count * height:
        raise SystemExit(f"{path}: shorter than its {count} glyphs")
    return [data[4 + i * height: 4 + (i + 1) * height] for i in range(256)]


def missing_fonts(fonts_dir):
    return [name for name, _ in FONT_FILES.values() if not os.path.isfile(os.path.join(fonts_dir, name))]


def fetch_fonts(work_dir):
    """Downloads and unpacks the package into work_dir; its fonts directory."""
    print(f"fetching {PACKAGE}", file=sys.stderr)
    subprocess.run(["apt-get", "download", PACKAGE], cwd=work_dir, check=True)
    packages = glob.glob(os.path.join(work_dir, PACKAGE + "_*.deb"))
    if not packages:
        raise SystemExit(f"apt-get download gave no {PACKAGE} package")
    unpacked = os.path.join(work_dir, "root")
    subprocess.run(["dpkg-deb", "-x", packages[0], unpacked], check=True)
    return os.path.join(unpacked, "usr", "share", "consolefonts")


# --- assembling the tables ---------------------------------------------------


def rom_table(fonts_dir, height):
    name, rows_per_glyph = FONT_FILES[height]
    glyphs = [glyph[:height] for glyph in read_psf1(os.path.join(fonts_dir, name), rows_per_glyph)]
    for code, glyph in FIXUPS[height].items():
        if len(glyph) != height:
            raise SystemExit(f"fix-up for code {code} has {len(glyph)} rows")
        if glyphs[code] == glyph:
            raise SystemExit(f"{name}: code {code} needs no fix-up any more; is this another font?")
        glyphs[code] = glyph
    digest = hashlib.sha256(b"".join(glyphs)).hexdigest()
    if digest != ROM_DIGESTS[height]:
        raise SystemExit(f"8x{height} table from {name} has SHA-256 {digest}, not the ROM font's "
                         f"{ROM_DIGESTS[height]}")
    return glyphs


def box_arms(code):
    """Weight (0 none, 1 single, 2 double) of the up, down, left and right arms
    of a box-drawing character, read from its Unicode name."""
    name = unicodedata.name(chr(CODEPAGE[code])).removeprefix("BOX DRAWINGS ")
    weight = {"LIGHT": 1, "DOUBLE": 2}.get(name.split()[0])
    if weight:
        name = name.split(" ", 1)[1]
    arms = {"UP": 0, "DOWN": 0, "LEFT": 0, "RIGHT": 0}
    for part in name.split(" AND "):
        words = part.split()
        part_weight = weight or {"SINGLE": 1, "DOUBLE": 2}[words[1]]
        ways = {"VERTICAL": ["UP", "DOWN"], "HORIZONTAL": ["LEFT", "RIGHT"]}.get(words[0], [words[0]])
        for way in ways:
            arms[way] = part_weight
    return arms


# Where the lines of the box-drawing characters cross the cell edge, so that
# neighbouring cells join: the columns of a vertical arm (single, double) and
# the rows of a horizontal one. The lower line of a double arm is the row of
# the single one.
BOX_COLUMNS = {0: 0x00, 1: 0x18, 2: 0x36}
BOX_ROWS = {8: {0: set(), 1: {4}, 2: {2, 4}}, 16: {0: set(), 1: {7}, 2: {5, 7}}}


def box_problems(table, height):
    problems = []
    for code in range(179, 219):
        arms = box_arms(code)
        glyph = table[code]
        edges = {
            "top row": (glyph[0], BOX_COLUMNS[arms["UP"]]),
            "bottom row": (glyph[-1], BOX_COLUMNS[arms["DOWN"]]),
        }
        for way, bit in (("LEFT", 0x80), ("RIGHT", 0x01)):
            drawn = {row for row in range(height) if glyph[row] & bit}
            edges[way.lower() + " column"] = (drawn, BOX_ROWS[height][arms[way]])
        for edge, (drawn, wanted) in edges.items():
            if drawn != wanted:
                problems.append(f"box piece {code} does not meet its neighbours on the {edge}")
    return problems


def full_height_rules(height):
    """(code, row that must have pixels) for the glyphs drawn to the cell edge
    apart from the box-drawing pieces."""
    last = height - 1
    rules = []
    for code in (8, 10, 176, 177, 178, 219, 221, 222):
        rules += [(code, 0), (code, last)]
    rules += [(220, last), (223, 0)]
    return rules


def verify(table, height, required):
    problems = []
    for code, text in required.items():
        if table[code] != rows(text.replace(" ", "")):
            problems.append(f"code {code} is {table[code].hex(' ')}, wants {text.strip()}")
    for code in range(256):
        blank = not any(table[code])
        if (code in BLANK_CODES) != blank:
            problems.append(f"code {code} is {'blank' if blank else 'not blank'}")
    for code, row in full_height_rules(height):
        if table[code][row] == 0:
            problems.append(f"code {code} leaves row {row} empty")
    problems += box_problems(table, height)
    if height == 16:
        for code in list(range(65, 91)) + list(range(97, 123)):
            if table[code][0] or table[code][1] or table[code][15]:
                problems.append(f"letter {chr(code)} leaves rows 2-14")
    if problems:
        raise SystemExit(f"{height}-row table:\n  " + "\n  ".join(problems))


# --- output ------------------------------------------------------------------


def describe(code):
    point = CODEPAGE[code]
    if code in BLANK_CODES and code != 32:
        return "blank"
    if 0x21 <= point <= 0x7E and chr(point) not in "'\\":
        return f"'{chr(point)}'"
    return unicodedata.name(chr(point), f"U+{point:04X}").lower()


def cpp_rows(name, table, height):
    lines = [f"constexpr std::uint8_t {name}_rows[] = {{"]
    for code, glyph in enumerate(table):
        values = ", ".join(f"0x{b:02X}" for b in glyph)
        lines.append(f"    {values}, // {code} {describe(code)}")
    lines.append("};")
    lines.append(f"static_assert(std::size({name}_rows) == 256 * {height});")
    return lines


def cpp_source(table_8x8, table_8x16):
    lines = [
        "// Generated by tools/generate_glyphs.py from the VGA text fonts of Debian's",
        "// console-data package. Do not edit by hand: change the tool and run it",
        "// again (tools/generate_glyphs.py --check compares).",
        "//",
        "// One byte per glyph row, leftmost pixel in the top bit; glyph c starts at",
        "// row c * 8 (8x8) or c * 16 (8x16).",
        '#include "runtime/fonts/glyph_data.h"',
        "",
        "#include <iterator>",
        "",
        "// One glyph per line, as generated.",
        "// clang-format off",
        "namespace {",
        "",
    ]
    lines += cpp_rows("font_8x8", table_8x8, 8)
    lines.append("")
    lines += cpp_rows("font_8x16", table_8x16, 16)
    lines.append("")
    lines.append("constexpr std::uint16_t codepage_points[] = {")
    for code, point in enumerate(CODEPAGE):
        lines.append(f"    0x{point:04X}, // {code} {describe(code)}")
    lines.append("};")
    lines.append("static_assert(std::size(codepage_points) == 256);")
    lines += [
        "",
        "} // namespace",
        "// clang-format on",
        "",
        "constinit const std::array<std::uint8_t, 256 * 8> glyph_rows_8x8 = std::to_array(font_8x8_rows);",
        "constinit const std::array<std::uint8_t, 256 * 16> glyph_rows_8x16 = std::to_array(font_8x16_rows);",
        "constinit const std::array<std::uint16_t, 256> codepage_to_unicode = std::to_array(codepage_points);",
        "",
    ]
    return "\n".join(lines)


def model_text(table, height):
    lines = [
        f"; The {height}-row built-in glyphs, '#' for a set pixel. Generated by",
        "; tools/generate_glyphs.py; glyph_data_test compares it with the compiled",
        "; table. Each glyph: a line 'glyph CODE U+POINT', then its rows.",
    ]
    for code, glyph in enumerate(table):
        lines.append("")
        lines.append(f"glyph {code} U+{CODEPAGE[code]:04X}")
        for row in glyph:
            lines.append("".join("#" if row & (0x80 >> bit) else "." for bit in range(8)))
    return "\n".join(lines) + "\n"


def build(fonts_dir):
    table_16 = rom_table(fonts_dir, 16)
    table_8 = rom_table(fonts_dir, 8)
    verify(table_16, 16, REQUIRED_8X16)
    verify(table_8, 8, REQUIRED_8X8)
    return {
        CPP_PATH: cpp_source(table_8, table_16),
        os.path.join(MODEL_DIR, "glyphs_8x8.txt"): model_text(table_8, 8),
        os.path.join(MODEL_DIR, "glyphs_8x16.txt"): model_text(table_16, 16),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--check", action="store_true",
                        help="compare with the committed files instead of writing them")
    source = parser.add_mutually_exclusive_group()
    source.add_argument("--fonts-dir", help=f"directory of the {PACKAGE} fonts (default {SYSTEM_FONTS})")
    source.add_argument("--fetch", action="store_true",
                        help=f"download and unpack {PACKAGE} into a temporary directory")
    args = parser.parse_args()
    work_dir = tempfile.mkdtemp(prefix="glyphs-")
    try:
        fonts_dir = fetch_fonts(work_dir) if args.fetch else args.fonts_dir or SYSTEM_FONTS
        missing = missing_fonts(fonts_dir)
        if missing:
            print(f"the {PACKAGE} fonts are missing: no {' or '.join(missing)} in {fonts_dir}\n"
                  f"install {PACKAGE}, name the unpacked package's usr/share/consolefonts with "
                  f"--fonts-dir, or use --fetch; nothing was compared or written", file=sys.stderr)
            return 2
        outputs = build(fonts_dir)
    finally:
        shutil.rmtree(work_dir, ignore_errors=True)
    stale = []
    for path, text in outputs.items():
        current = None
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                current = f.read()
        if current == text:
            continue
        stale.append(os.path.relpath(path, ROOT))
        if not args.check:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
    if args.check:
        for path in stale:
            print(f"{path} differs from what tools/generate_glyphs.py generates", file=sys.stderr)
        if not stale:
            print(f"the committed files match the {PACKAGE} fonts in {fonts_dir}")
        return 1 if stale else 0
    for path in stale:
        print(f"wrote {path}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
