#!/usr/bin/env python3
"""Generate the constant glyph rows of the built-in fonts and the code-page table.

Writes runtime/display/fonts/glyph_data.cpp (the 8x8 and 8x16 glyph rows and
codepage_to_unicode) and the readable models tests/display/fonts/model/glyphs_8x8.txt
and glyphs_8x16.txt that glyph_data_test compares with the compiled tables.

Source of the shapes: the PSF console fonts of Debian's console-setup-linux
package (gzipped PSF1/PSF2 files with Unicode tables). The tool looks for them
in /usr/share/consolefonts. When the package is not installed it fetches the
package file and unpacks it into a temporary directory:

    apt-get download console-setup-linux
    dpkg-deb -x console-setup-linux_*.deb DIR

and reads DIR/usr/share/consolefonts. --fonts-dir DIR names another directory.
The committed output was made from console-setup-linux 1.221.

Every screen code c is looked up in a font as the code point
codepage_to_unicode[c]. The fonts carry stand-in entries (the double box
drawing pieces listed on the single-line glyphs, the triangles on the arrows)
and the 8x8 fonts file some glyphs under wrong code points, so the choice of
font per code and the fix-ups below are explicit. After the fix-ups the tool
checks the conventions the runtime relies on and stops when one fails.

Usage:
    tools/generate_glyphs.py [--fonts-dir DIR]          write the files
    tools/generate_glyphs.py --check [--fonts-dir DIR]  exit 1 when a committed
                                                        file differs
    --origins                                           also list the source
                                                        of every glyph
Python 3 standard library only.
"""

import argparse
import glob
import gzip
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unicodedata

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CPP_PATH = os.path.join(ROOT, "runtime", "display", "fonts", "glyph_data.cpp")
MODEL_DIR = os.path.join(ROOT, "tests", "display", "fonts", "model")
SYSTEM_FONTS = "/usr/share/consolefonts"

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

# Code points the fonts carry under another name: the pointers of 16 and 17
# appear as the geometric triangles.
ALIASES = {0x25BA: 0x25B6, 0x25C4: 0x25C0}

# --- font selection ----------------------------------------------------------

# 8x16: the VGA 8x16 shapes. Ethiopian-Goha16 carries the VGA drawing of
# ASCII and the symbols 1-29 and 127 (FullGreek-VGA16 redraws some of them,
# the smiling face among them); FullGreek-VGA16 holds the rest of code page 437
# under the right code points; Uni2-VGA16 is the same drawing and fills the
# Latin letters the Greek set leaves out (134, 141, 143, 149).
SOURCES_8X16 = {"default": ["Ethiopian-Goha16", "FullGreek-VGA16", "Uni2-VGA16"]}

# 8x8: the letters, digits and punctuation of the IBM PC 8x8 set come from
# Lat2-VGA8 (A = 30 78 CC CC FC CC CC 00), with Arabic-VGA8, the same drawing,
# for the f with hook; the Uni*/Full* VGA8 fonts redraw those. The symbols 1-31
# and 127, the shades, the box drawing and the blocks come from Uni2-VGA8 and
# FullGreek-VGA8, whose single lines sit on row 4 like the lower double line;
# Lat2-VGA8 puts them on row 3 and lacks the double ones. Lat2-VGA8 also lists
# its oe ligatures under 171 and 172, so the fractions come from the symbol
# fonts too.
SYMBOL_CODES_8X8 = set(range(1, 32)) | {127, 171, 172} | set(range(176, 224))
SOURCES_8X8 = {
    "default": ["Lat2-VGA8", "Arabic-VGA8"],
    "symbols": ["Uni2-VGA8", "FullGreek-VGA8"],
}


def rows(text):
    return bytes.fromhex(text)


# Fix-ups for the 8x8 table, code -> rows. The Greek letters and several
# mathematical signs are missing from the IBM-style font, and the VGA8 fonts
# that have them file them under the wrong code points (their alpha entry is
# the sharp s, their capital gamma a box piece), so these are written out in
# the IBM PC 8x8 forms. Others replace one-pixel-wide strokes that do not
# match the two-pixel strokes of the rest of the set.
FIXUPS_8X8 = {
    36: rows("307CC0780CF83000"),  # dollar: two-pixel strokes like the letters
    134: rows("3030780C7CCC7600"),  # a with ring: the a of the font, ring above
    141: rows("6030007030307800"),  # i with grave: the i with acute, mirrored accent
    143: rows("30300078CCFCCC00"),  # A with ring: the A of the font, ring above
    149: rows("60300078CCCC7800"),  # o with grave: the o with acute, mirrored accent
    158: rows("F8CCCCFAC6CFC6C7"),  # peseta sign
    169: rows("000000FCC0C00000"),  # reversed not sign
    224: rows("000076DCC8DC7600"),  # alpha
    225: rows("0078CCF8CCF8C0C0"),  # sharp s
    226: rows("00FCCCC0C0C0C000"),  # capital gamma
    227: rows("00FE6C6C6C6C6C00"),  # pi
    228: rows("FCCC603060CCFC00"),  # capital sigma
    229: rows("00007ED8D8D87000"),  # sigma
    230: rows("00666666667C60C0"),  # micro sign
    231: rows("0076DC1818181800"),  # tau
    232: rows("FC3078CCCC7830FC"),  # capital phi
    233: rows("386CC6FEC66C3800"),  # capital theta
    234: rows("386CC6C66C6CEE00"),  # capital omega
    235: rows("1C30187CCCCC7800"),  # delta
    236: rows("00007EDBDB7E0000"),  # infinity
    237: rows("060C7EDBDB7E60C0"),  # phi
    238: rows("3860C0F8C0603800"),  # epsilon
    239: rows("78CCCCCCCCCCCC00"),  # intersection
    240: rows("00FC00FC00FC0000"),  # identical to
    244: rows("0E1B1B1818181818"),  # top half integral
    245: rows("1818181818D8D870"),  # bottom half integral
    249: rows("0000001818000000"),  # bullet operator
    250: rows("0000000018000000"),  # middle dot: smaller than 249
    251: rows("0F0C0C0CEC6C3C1C"),  # square root
    252: rows("786C6C6C6C000000"),  # superscript n
    # The box pieces that mix single and double lines: the VGA8 fonts draw
    # them with one-pixel lines (columns 3 and 5), which do not meet the
    # two-pixel lines of the other pieces (columns 3-4, or 2-3 and 5-6).
    181: rows("1818F818F8181818"),
    182: rows("36363636F6363636"),
    183: rows("00000000FE363636"),
    184: rows("0000F818F8181818"),
    189: rows("36363636FE000000"),
    190: rows("1818F818F8000000"),
    198: rows("18181F181F181818"),
    199: rows("3636363637363636"),
    207: rows("1818FF00FF000000"),
    208: rows("36363636FF000000"),
    209: rows("0000FF00FF181818"),
    210: rows("00000000FF363636"),
    211: rows("363636363F000000"),
    212: rows("18181F181F000000"),
    213: rows("00001F181F181818"),
    214: rows("000000003F363636"),
    215: rows("36363636FF363636"),
    216: rows("1818FF18FF181818"),
}

# Fix-ups for the 8x16 table, code -> rows.
FIXUPS_8X16 = {
    # The triangles of the font sit on rows 5-11 (up) and 2-8 (down); the VGA
    # ones share rows 4-10.
    30: rows("000000001038387C7CFEFE0000000000"),
    31: rows("00000000FEFE7C7C3838100000000000"),
    # The lower half block of the font starts on row 8; the VGA one fills
    # rows 7-15, so that it meets the upper half block (rows 0-6).
    220: rows("00000000000000FFFFFFFFFFFFFFFFFF"),
}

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


class Font:
    def __init__(self, name, height, glyphs, names):
        self.name = name
        self.height = height
        self.glyphs = glyphs  # list of bytes, one byte per row
        self.names = names  # glyph index -> code points in table order
        self.index = {}
        for glyph, points in names.items():
            for point in points:
                self.index.setdefault(point, glyph)


def read_psf1(name, data):
    mode, height = data[2], data[3]
    count = 512 if mode & 1 else 256
    glyphs = [data[4 + i * height: 4 + (i + 1) * height] for i in range(count)]
    names = {}
    pos = 4 + count * height
    if mode & 2:
        for glyph in range(count):
            in_sequence = False
            while True:
                (point,) = struct.unpack_from("<H", data, pos)
                pos += 2
                if point == 0xFFFF:
                    break
                if point == 0xFFFE:
                    in_sequence = True  # combining sequences follow
                elif not in_sequence:
                    names.setdefault(glyph, []).append(point)
    return Font(name, height, glyphs, names)


def read_psf2(name, data):
    _, _, header, flags, count, size, height, width = struct.unpack_from("<8I", data, 0)
    if width != 8 or size != height:
        raise SystemExit(f"{name}: not an 8-pixel-wide font")
    glyphs = [data[header + i * size: header + (i + 1) * size] for i in range(count)]
    names = {}
    pos = header + count * size
    if flags & 1:
        for glyph in range(count):
            in_sequence = False
            while data[pos] != 0xFF:
                if data[pos] == 0xFE:
                    in_sequence = True
                    pos += 1
                    continue
                lead = data[pos]
                length = 1 if lead < 0x80 else 2 if lead < 0xE0 else 3 if lead < 0xF0 else 4
                point = ord(data[pos: pos + length].decode("utf-8"))
                pos += length
                if not in_sequence:
                    names.setdefault(glyph, []).append(point)
            pos += 1
    return Font(name, height, glyphs, names)


def read_font(fonts_dir, name):
    path = os.path.join(fonts_dir, name + ".psf.gz")
    with gzip.open(path) as f:
        data = f.read()
    if data[:2] == b"\x36\x04":
        return read_psf1(name, data)
    if struct.unpack_from("<I", data, 0)[0] == 0x864AB572:
        return read_psf2(name, data)
    raise SystemExit(f"{path}: not a PSF font")


def font_names():
    return sorted(set(SOURCES_8X16["default"]) | set(SOURCES_8X8["default"]) | set(SOURCES_8X8["symbols"]))


def find_fonts(fonts_dir, work_dir):
    if fonts_dir:
        return fonts_dir
    if all(os.path.exists(os.path.join(SYSTEM_FONTS, name + ".psf.gz")) for name in font_names()):
        return SYSTEM_FONTS
    print("console fonts not installed; fetching console-setup-linux", file=sys.stderr)
    subprocess.run(["apt-get", "download", "console-setup-linux"], cwd=work_dir, check=True)
    packages = glob.glob(os.path.join(work_dir, "console-setup-linux_*.deb"))
    if not packages:
        raise SystemExit("apt-get download gave no console-setup-linux package")
    unpacked = os.path.join(work_dir, "root")
    subprocess.run(["dpkg-deb", "-x", packages[0], unpacked], check=True)
    return os.path.join(unpacked, "usr", "share", "consolefonts")


# --- assembling the tables ---------------------------------------------------


def glyph_for(font, code):
    """The font's glyph for a screen code, or None when it has none of its own.

    A glyph listed first under another code-page character is a stand-in
    (the font draws the double lines of 205 with the single line of 196), so
    it does not count for the later character."""
    point = CODEPAGE[code]
    glyph = font.index.get(point)
    if glyph is None and point in ALIASES:
        point = ALIASES[point]
        glyph = font.index.get(point)
    if glyph is None:
        return None
    names = font.names[glyph]
    others = {CODEPAGE[c] for c in range(256) if c != code and c not in BLANK_CODES}
    for listed in names[: names.index(point)]:
        if listed in others:
            return None
    return font.glyphs[glyph]


def assemble(fonts, sources, fixups, height, group_of):
    table = []
    origin = []
    for code in range(256):
        if code in BLANK_CODES:
            table.append(bytes(height))
            origin.append("blank")
            continue
        if code in fixups:
            if len(fixups[code]) != height:
                raise SystemExit(f"fix-up for code {code} has {len(fixups[code])} rows")
            table.append(fixups[code])
            origin.append("fix-up")
            continue
        for name in sources[group_of(code)]:
            glyph = glyph_for(fonts[name], code)
            if glyph is not None:
                table.append(glyph)
                origin.append(name)
                break
        else:
            raise SystemExit(f"no {height}-row glyph for code {code} (U+{CODEPAGE[code]:04X})")
    return table, origin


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
# the rows of a horizontal one.
BOX_COLUMNS = {0: 0x00, 1: 0x18, 2: 0x36}
BOX_ROWS = {8: {0: set(), 1: {4}, 2: {2, 4}}, 16: {0: set(), 1: {7}, 2: {6, 8}}}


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
        "// Generated by tools/generate_glyphs.py from the console fonts of Debian's",
        "// console-setup-linux package. Do not edit by hand: change the tool and",
        "// run it again (tools/generate_glyphs.py --check compares).",
        "//",
        "// One byte per glyph row, leftmost pixel in the top bit; glyph c starts at",
        "// row c * 8 (8x8) or c * 16 (8x16).",
        '#include "runtime/display/fonts/glyph_data.h"',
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


def print_origins(origin_8x8, origin_8x16):
    for code in range(256):
        print(f"{code:3} U+{CODEPAGE[code]:04X}  8x8: {origin_8x8[code]:16} 8x16: {origin_8x16[code]}")


def build(fonts_dir, show_origins):
    fonts = {name: read_font(fonts_dir, name) for name in font_names()}
    table_8x16, origin_8x16 = assemble(fonts, SOURCES_8X16, FIXUPS_8X16, 16, lambda code: "default")
    table_8x8, origin_8x8 = assemble(
        fonts, SOURCES_8X8, FIXUPS_8X8, 8,
        lambda code: "symbols" if code in SYMBOL_CODES_8X8 else "default")
    if show_origins:
        print_origins(origin_8x8, origin_8x16)
    verify(table_8x16, 16, REQUIRED_8X16)
    verify(table_8x8, 8, REQUIRED_8X8)
    return {
        CPP_PATH: cpp_source(table_8x8, table_8x16),
        os.path.join(MODEL_DIR, "glyphs_8x8.txt"): model_text(table_8x8, 8),
        os.path.join(MODEL_DIR, "glyphs_8x16.txt"): model_text(table_8x16, 16),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--check", action="store_true",
                        help="compare with the committed files instead of writing them")
    parser.add_argument("--fonts-dir", help="directory of the console fonts (*.psf.gz)")
    parser.add_argument("--origins", action="store_true",
                        help="print which font or fix-up gives each glyph")
    args = parser.parse_args()
    work_dir = tempfile.mkdtemp(prefix="glyphs-")
    try:
        outputs = build(find_fonts(args.fonts_dir, work_dir), args.origins)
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
        return 1 if stale else 0
    for path in stale:
        print(f"wrote {path}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
