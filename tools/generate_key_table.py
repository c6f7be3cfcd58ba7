#!/usr/bin/env python3
"""Build the BIOS key table from its description, for the test that checks
the compiled table against it.

The description is the text of docs/key_table.md (or any text that holds the
same description, found by its opening words "`key_table`: a constant table
of"): a paragraph that names the table's size and columns, a list of rules
for the character rows, and two tables, one of the extended keys and one of
the keypad keys. This tool reads that text alone, never the runtime's own
table, and writes a C++ header with the 528 rows of ten values it describes,
which key_table_test compares with runtime/input/key_table.h value by value.
The build runs it (tests/input/CMakeLists.txt); nothing it writes is
committed.

How the text is read:

  - Every value the text does not give is 0: rows it calls undefined, and
    the states a kind of row has no rule for (the character and extended
    rows have none for states 4 to 7).
  - The first value of a row, the key id, "is not used by the translation"
    and the text gives no other: it is the row's number.
  - Rules of the character rows are sentences of the forms below, each part
    separated by ';' (and for the scan codes also by ','); a part that fits
    none of them stops the tool with the part's text, so the description
    cannot drift from what is read out of it:
        8 -> 0x0E            row 8
        49 and 33 -> 0x02    rows 49 and 33
        q 0x10               the letter in both cases (the scan codes say so)
        row 8 -> 127         rows 9, 13, 27 and 32 -> 0
        letters (both cases) 1-26 in alphabet order
        for keys with scan codes 0x02 to 0x0D (...), EXPR, that is A to B
        every other defined row EXPR
    with EXPR a sum or product of numbers, "scan code" and parentheses; the
    "that is A to B" after a range rule is checked against the rule.
  - The cells of the two tables are numbers or EXPRs of "s" (the extended
    key's scan code); an s cell of the form A-B stands for every s from A to
    B.

Usage:
    tools/generate_key_table.py [--source FILE] --output FILE   write the header
    tools/generate_key_table.py [--source FILE]                 print the rows
Python 3 standard library only.
"""

import argparse
import ast
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_SOURCE = os.path.join(ROOT, "docs", "key_table.md")
OPENING = "`key_table`: a constant table of"


class DescriptionError(Exception):
    pass


def normalised(text):
    """The description's typography as plain ASCII."""
    for fancy, plain in (("\u2013", "-"), ("\u2014", "-"), ("\u00d7", "*"), ("\u2192", "->")):
        text = text.replace(fancy, plain)
    return text


def section_of(text):
    """The lines of the description: from its opening words to the end of
    the table that follows the keypad rows."""
    lines = normalised(text).splitlines()
    start = next((i for i, line in enumerate(lines) if line.startswith(OPENING)), None)
    if start is None:
        raise DescriptionError("no line begins with " + OPENING)
    keypad = next((i for i in range(start, len(lines)) if lines[i].startswith("- Rows 512")), None)
    if keypad is None:
        raise DescriptionError("no list item of the keypad rows (- Rows 512...)")
    end = keypad + 1
    while end < len(lines) and not lines[end].startswith("|"):
        end += 1
    while end < len(lines) and lines[end].startswith("|"):
        end += 1
    return lines[start:end]


def number(token):
    token = token.strip()
    if re.fullmatch(r"0x[0-9A-Fa-f]+", token):
        return int(token, 16)
    if re.fullmatch(r"\d+", token):
        return int(token)
    raise DescriptionError("not a number: " + repr(token))


def evaluate(expression, names):
    """A sum, difference or product of numbers and the given names."""
    source = expression.strip().replace("scan code", "scan")
    source = re.sub(r"0x[0-9A-Fa-f]+", lambda m: str(int(m.group(0), 16)), source)
    try:
        tree = ast.parse(source, mode="eval")
    except SyntaxError as error:
        raise DescriptionError("not an expression: " + repr(expression)) from error

    def value(node):
        if isinstance(node, ast.Expression):
            return value(node.body)
        if isinstance(node, ast.Constant) and isinstance(node.value, int):
            return node.value
        if isinstance(node, ast.Name) and node.id in names:
            return names[node.id]
        if isinstance(node, ast.BinOp) and isinstance(node.op, (ast.Add, ast.Sub, ast.Mult)):
            left, right = value(node.left), value(node.right)
            if isinstance(node.op, ast.Add):
                return left + right
            if isinstance(node.op, ast.Sub):
                return left - right
            return left * right
        raise DescriptionError("cannot evaluate " + repr(expression))

    return value(tree)


def numbers_listed(text):
    """'8, 9, 13, 27 and 32-126' as the numbers it names."""
    found = []
    for part in re.split(r",\s*|\s+and\s+", text.strip()):
        span = re.fullmatch(r"(\w+)-(\w+)", part)
        if span:
            found.extend(range(number(span.group(1)), number(span.group(2)) + 1))
        else:
            found.append(number(part))
    return found


def letters_both_cases(letter):
    return [ord(letter), ord(letter.upper())]


class table_shape:
    def __init__(self, opening):
        size = re.search(r"of (\d+) rows of (\w+) signed 32-bit values", opening)
        if not size:
            raise DescriptionError("the opening names no size: " + opening)
        self.rows = int(size.group(1))
        words = {"ten": 10}
        self.columns = words.get(size.group(2)) or number(size.group(2))
        states = re.search(r"for each of the shift states (\d+)-(\d+)", opening)
        if not states:
            raise DescriptionError("the opening names no shift states")
        first, last = int(states.group(1)), int(states.group(2))
        # The key id, the scan code, then one column per state.
        if self.columns != 2 + last - first + 1:
            raise DescriptionError("the columns do not add up to the states")
        self.first_state = first
        empty = re.search(r"the columns of states (\d+) and (\d+) are all 0", opening)
        self.empty_states = [int(empty.group(1)), int(empty.group(2))] if empty else []

    def column_of(self, header):
        header = header.strip()
        if header == "scan code":
            return 1
        state = re.fullmatch(r"state (\d+)", header)
        if state:
            return 2 + int(state.group(1)) - self.first_state
        raise DescriptionError("a column the opening does not name: " + header)


def character_items(bullet, label):
    """The parts of the rule that starts with label, without the label and
    the closing full stop."""
    if not bullet.startswith(label):
        raise DescriptionError("expected a rule beginning " + repr(label) + ": " + bullet)
    body = bullet[len(label):].strip()
    return body[:-1] if body.endswith(".") else body


def scan_codes(text):
    note = re.search(r"\s*\(letters: the lower-case and upper-case rows both\)$", text)
    if not note:
        raise DescriptionError("the scan codes do not say how letters are given")
    text = text[: note.start()]
    codes = {}
    for part in re.split(r";\s*|,\s*", text):
        part = part.strip()
        pair = re.fullmatch(r"(\d+)(?: and (\d+))? -> (0x[0-9A-Fa-f]+)", part)
        letter = re.fullmatch(r"([a-z]) (0x[0-9A-Fa-f]+)", part)
        if pair:
            for row in (pair.group(1), pair.group(2)):
                if row is not None:
                    codes[int(row)] = number(pair.group(3))
        elif letter:
            for row in letters_both_cases(letter.group(1)):
                codes[row] = number(letter.group(2))
        else:
            raise DescriptionError("a scan code part of no known form: " + repr(part))
    return codes


def state_rule(text, defined, scan):
    """The value of every defined row in one state, from a rule's parts."""
    values = {}
    ranges = []
    default = None
    for part in [p.strip() for p in text.split(";")]:
        rows = re.fullmatch(r"rows? (.+?) -> (\S+)", part)
        pair = re.fullmatch(r"(\d+) and (\d+) -> (\S+)", part)
        letters = re.fullmatch(r"letters \(both cases\) (\d+)-(\d+) in alphabet order", part)
        span = re.fullmatch(r"for keys with scan codes (\S+) to (\S+) \([^)]*\), (.+), that is (\S+) to (\S+)", part)
        other = re.fullmatch(r"every other defined row (.+)", part)
        if rows:
            for row in numbers_listed(rows.group(1)):
                values[row] = number(rows.group(2))
        elif pair:
            for row in (pair.group(1), pair.group(2)):
                values[int(row)] = number(pair.group(3))
        elif letters:
            first, last = int(letters.group(1)), int(letters.group(2))
            if last - first != 25:
                raise DescriptionError("the letters are not 26: " + part)
            for k, letter in enumerate("abcdefghijklmnopqrstuvwxyz"):
                for row in letters_both_cases(letter):
                    values[row] = first + k
        elif span:
            low, high = number(span.group(1)), number(span.group(2))
            expression = span.group(3)
            said = (number(span.group(4)), number(span.group(5)))
            worked = (evaluate(expression, {"scan": low}), evaluate(expression, {"scan": high}))
            if said != worked:
                raise DescriptionError("%s gives %s, not %s as the text says" % (part, worked, said))
            ranges.append((low, high, expression))
        elif other:
            default = other.group(1)
        else:
            raise DescriptionError("a rule part of no known form: " + repr(part))
    result = {}
    for row in defined:
        if row in values:
            result[row] = values[row]
            continue
        ranged = [e for (low, high, e) in ranges if low <= scan[row] <= high]
        if ranged:
            result[row] = evaluate(ranged[0], {"scan": scan[row]})
        elif default is not None:
            result[row] = evaluate(default, {"scan": scan[row]})
        else:
            raise DescriptionError("no value for row %d" % row)
    return result


def character_rows(bullets, shape, table):
    heading = bullets[0]
    defined_text = re.search(r"Only rows (.+?) have a scan code", heading)
    if not heading.startswith("- Rows 0-255") or not defined_text:
        raise DescriptionError("the character rows' item does not name its defined rows: " + heading)
    defined = numbers_listed(defined_text.group(1))
    rules = [b.strip()[2:] for b in bullets[1:]]
    if len(rules) != 4:
        raise DescriptionError("expected four rules of the character rows, found %d" % len(rules))
    scan = scan_codes(character_items(rules[0], "Scan codes (US key positions, IBM PC scan code set 1):"))
    if sorted(scan) != sorted(defined):
        raise DescriptionError("the scan codes are given for other rows than the defined ones")
    plain_rule = character_items(rules[1], "State 0 and state 1:")
    plain = re.fullmatch(r"the character itself, except (.+)", plain_rule)
    if not plain:
        raise DescriptionError("state 0 and 1 of no known form: " + plain_rule)
    exceptions = {}
    for part in re.split(r";\s*", plain.group(1)):
        exception = re.fullmatch(r"row (\d+) \([^)]*\), whose state (\d+) value is (\S+)", part)
        if not exception:
            raise DescriptionError("an exception of no known form: " + part)
        exceptions[(int(exception.group(1)), int(exception.group(2)))] = number(exception.group(3))
    ctrl = state_rule(character_items(rules[2], "State 2:"), defined, scan)
    alt = state_rule(character_items(rules[3], "State 3:"), defined, scan)
    for row in defined:
        values = table[row]
        values[1] = scan[row]
        for state in (0, 1):
            values[shape.column_of("state %d" % state)] = exceptions.get((row, state), row)
        values[shape.column_of("state 2")] = ctrl[row]
        values[shape.column_of("state 3")] = alt[row]


def markdown_table(lines):
    rows = [[cell.strip() for cell in line.strip().strip("|").split("|")] for line in lines]
    if len(rows) < 3 or not all(re.fullmatch(r"-+", cell) for cell in rows[1]):
        raise DescriptionError("not a table: " + lines[0])
    return rows[0], rows[2:]


def extended_rows(header, body, shape, table):
    if header[:2] != ["key", "s"]:
        raise DescriptionError("the extended keys' table does not begin with key and s")
    columns = [shape.column_of(h) for h in header[2:]]
    for cells in body:
        span = re.fullmatch(r"(\w+)-(\w+)", cells[1])
        keys = range(number(span.group(1)), number(span.group(2)) + 1) if span else [number(cells[1])]
        for s in keys:
            values = table[256 + s]
            for column, cell in zip(columns, cells[2:]):
                values[column] = evaluate(cell, {"s": s})


def keypad_rows(heading, header, body, shape, table):
    first = re.search(r"\(row (\d+) \+ i for", heading)
    if not first or header[0] != "i":
        raise DescriptionError("the keypad's rows are not numbered from i")
    columns = [shape.column_of(h) for h in header[1:]]
    for cells in body:
        values = table[int(first.group(1)) + number(cells[0])]
        for column, cell in zip(columns, cells[1:]):
            values[column] = number(cell)


def key_table_from(text):
    lines = section_of(text)
    shape = table_shape(lines[0])
    table = [[row] + [0] * (shape.columns - 1) for row in range(shape.rows)]
    items = []
    for line in lines[1:]:
        if line.startswith("- ") or line.startswith("  - ") or line.startswith("|"):
            items.append(line)
    character = [line for line in items if not line.startswith("|")]
    character = character[: next(i for i, line in enumerate(character) if line.startswith("- Rows 256"))]
    character_rows(character, shape, table)
    extended_at = next(i for i, line in enumerate(items) if line.startswith("- Rows 256"))
    keypad_at = next(i for i, line in enumerate(items) if line.startswith("- Rows 512"))
    header, body = markdown_table(items[extended_at + 1 : keypad_at])
    extended_rows(header, body, shape, table)
    header, body = markdown_table(items[keypad_at + 1 :])
    keypad_rows(items[keypad_at], header, body, shape, table)
    for values in table:
        for state in shape.empty_states:
            if values[shape.column_of("state %d" % state)] != 0:
                raise DescriptionError("a value in a column the text says is empty")
    return table


def header_text(table, source_name):
    rows = ",\n".join("    {{" + ", ".join(str(v) for v in values) + "}}" for values in table)
    return (
        "// The BIOS key table as " + source_name + " describes it, made by\n"
        "// tools/generate_key_table.py when the tests are built.\n"
        "#pragma once\n\n"
        "#include <array>\n#include <cstdint>\n\n"
        "inline constexpr std::array<std::array<std::int32_t, %d>, %d> key_table_from_text{{\n%s,\n}};\n"
        % (len(table[0]), len(table), rows)
    )


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", default=DEFAULT_SOURCE, help="the text that describes the table")
    parser.add_argument("--output", help="the header to write; the rows are printed without it")
    arguments = parser.parse_args()
    with open(arguments.source, encoding="utf-8") as source:
        text = source.read()
    try:
        table = key_table_from(text)
    except DescriptionError as error:
        print("%s: %s" % (arguments.source, error), file=sys.stderr)
        return 1
    if arguments.output is None:
        for values in table:
            print(" ".join(str(v) for v in values))
        return 0
    name = os.path.relpath(arguments.source, ROOT) if arguments.source.startswith(ROOT) else arguments.source
    written = header_text(table, name)
    # Rewritten only when it changed, so that the test is not rebuilt for
    # nothing.
    if os.path.exists(arguments.output):
        with open(arguments.output, encoding="utf-8") as old:
            if old.read() == written:
                return 0
    with open(arguments.output, "w", encoding="utf-8") as out:
        out.write(written)
    return 0


if __name__ == "__main__":
    sys.exit(main())
