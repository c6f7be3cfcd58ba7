#!/usr/bin/env python3
"""Prints the cells in which two screen dumps differ, one line per cell.

A dump (tests/support/screen_fixture.h, page_cell_dump) has three sections:
"text" with one |row| line per row (bytes outside 0x20-0x7E as '.'),
"attributes" with one line of hex byte pairs per row, and "codes" with a
"row column hex" line for each cell shown as '.'.

    tools/screen_model_diff.py tests/screen/model/wrap.txt wrap.actual.txt
"""
import sys


def read_dump(path):
    """Returns {(row, column): (character, attribute)} of a dump file."""
    section = None
    text_rows, attribute_rows, codes = [], [], {}
    with open(path, encoding="latin-1") as dump:
        for line in dump.read().splitlines():
            if line in ("text", "attributes", "codes"):
                section = line
            elif section == "text":
                text_rows.append(line[1:-1])
            elif section == "attributes":
                attribute_rows.append(line)
            elif section == "codes" and line:
                row, column, code = line.split()
                codes[(int(row), int(column))] = int(code, 16)
    cells = {}
    for r, (text, attributes) in enumerate(zip(text_rows, attribute_rows), start=1):
        for c, character in enumerate(text, start=1):
            code = codes.get((r, c), ord(character))
            cells[(r, c)] = (code, int(attributes[2 * (c - 1):2 * c], 16))
    return cells


def show(cell):
    if cell is None:
        return "missing"
    code, attribute = cell
    glyph = chr(code) if 0x20 <= code < 0x7F else "."
    return f"'{glyph}' {code:02X} attr {attribute:02X}"


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    model, actual = read_dump(sys.argv[1]), read_dump(sys.argv[2])
    differing = [key for key in sorted(set(model) | set(actual)) if model.get(key) != actual.get(key)]
    for row, column in differing:
        print(f"row {row:2}, column {column:2}: model {show(model.get((row, column)))}, "
              f"actual {show(actual.get((row, column)))}")
    print(f"{len(differing)} cells differ")
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
