#!/usr/bin/env python3
"""Writes engine/core/CaseTables.cpp: the Unicode 5.0 lower- and upper-case
tables and the fixed accent table.

The machine carries current Unicode data (Debian's unicode-data), so both ends
of every mapping are filtered by DerivedAge to what Unicode 5.0 assigned; later
versions added mappings for old letters, which must not leak in.

Usage: tools/gen_case_tables.py [--unicode-dir /usr/share/unicode] [--output FILE]
"""

import argparse
import os
import sys

UNICODE_VERSION = (5, 0)

# Latin letters to their base letters, as the font fallback expects them.
ACCENT_RANGES = [
    (0x00C0, 0x00C5, "A"), (0x00C6, 0x00C6, "AE"), (0x00C7, 0x00C7, "C"),
    (0x00C8, 0x00CB, "E"), (0x00CC, 0x00CF, "I"), (0x00D0, 0x00D0, "D"),
    (0x00D1, 0x00D1, "N"), (0x00D2, 0x00D6, "O"), (0x00D8, 0x00D8, "O"),
    (0x00D9, 0x00DC, "U"), (0x00DD, 0x00DD, "Y"), (0x00DF, 0x00DF, "ss"),
    (0x00E0, 0x00E5, "a"), (0x00E6, 0x00E6, "ae"), (0x00E7, 0x00E7, "c"),
    (0x00E8, 0x00EB, "e"), (0x00EC, 0x00EF, "i"), (0x00F0, 0x00F0, "d"),
    (0x00F1, 0x00F1, "n"), (0x00F2, 0x00F6, "o"), (0x00F8, 0x00F8, "o"),
    (0x00F9, 0x00FC, "u"), (0x00FD, 0x00FD, "y"), (0x00FF, 0x00FF, "y"),
    (0x0152, 0x0152, "OE"), (0x0153, 0x0153, "oe"), (0x0160, 0x0160, "S"),
    (0x0161, 0x0161, "s"), (0x0178, 0x0178, "Y"), (0x017D, 0x017D, "Z"),
    (0x017E, 0x017E, "z"),
]

MAX_TARGETS = 4


def strip_comment(line):
    return line.split("#", 1)[0].strip()


def read_ages(path):
    ages = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = strip_comment(line)
            if not line:
                continue
            span, age = (field.strip() for field in line.split(";")[:2])
            first, _, last = span.partition("..")
            version = tuple(int(part) for part in age.split("."))
            for cp in range(int(first, 16), int(last or first, 16) + 1):
                ages[cp] = version
    return ages


def read_unicode_data(path):
    """Code point -> (category, simple upper, simple lower)."""
    data = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            if len(fields) < 15:
                continue
            cp = int(fields[0], 16)
            upper = [int(fields[12], 16)] if fields[12] else []
            lower = [int(fields[13], 16)] if fields[13] else []
            data[cp] = (fields[2], upper, lower)
    return data


def read_special_casing(path):
    """Code point -> (full lower, full upper) for the unconditional entries."""
    special = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = strip_comment(line)
            if not line:
                continue
            fields = [field.strip() for field in line.split(";")]
            if len(fields) > 4 and fields[4]:
                continue  # language- or context-dependent
            cp = int(fields[0], 16)
            lower = [int(x, 16) for x in fields[1].split()]
            upper = [int(x, 16) for x in fields[3].split()]
            special[cp] = (lower, upper)
    return special


def build_table(data, special, ages, categories, pick):
    def assigned(cp):
        return ages.get(cp, (99, 0)) <= UNICODE_VERSION

    rows = []
    for cp in sorted(data):
        category, upper, lower = data[cp]
        if category not in categories or not assigned(cp):
            continue
        simple = lower if pick == "lower" else upper
        if cp in special:
            full_lower, full_upper = special[cp]
            mapping = full_lower if pick == "lower" else full_upper
        else:
            mapping = simple
        if not mapping or mapping == [cp] or not all(assigned(t) for t in mapping):
            continue
        if len(mapping) > MAX_TARGETS:
            sys.exit("U+%04X maps to more than %d code points" % (cp, MAX_TARGETS))
        rows.append((cp, mapping))
    return rows


def build_accent_table():
    rows = []
    for first, last, base in ACCENT_RANGES:
        for cp in range(first, last + 1):
            rows.append((cp, [ord(c) for c in base]))
    return sorted(rows)


def format_table(name, rows, comment):
    out = ["// %s" % comment, "const CaseTableRow %s[] = {" % name]
    for cp, targets in rows:
        values = [cp] + targets + [0] * (MAX_TARGETS - len(targets))
        out.append("    {0x%04X, {%s}}," % (values[0], ", ".join("0x%04X" % v for v in values[1:])))
    out.append("    {0, {0, 0, 0, 0}},")
    out.append("};")
    return "\n".join(out)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--unicode-dir", default="/usr/share/unicode")
    parser.add_argument("--output", default=os.path.join(root, "engine", "core", "CaseTables.cpp"))
    args = parser.parse_args()

    ages = read_ages(os.path.join(args.unicode_dir, "DerivedAge.txt"))
    data = read_unicode_data(os.path.join(args.unicode_dir, "UnicodeData.txt"))
    special = read_special_casing(os.path.join(args.unicode_dir, "SpecialCasing.txt"))

    lower = build_table(data, special, ages, ("Lu", "Lt"), "lower")
    upper = build_table(data, special, ages, ("Ll", "Lt"), "upper")
    accent = build_accent_table()

    text = "\n".join([
        "// Generated by tools/gen_case_tables.py from the Unicode character database,",
        "// limited to what Unicode 5.0 assigned. Do not edit; run the script again.",
        "",
        '#include "engine/core/CaseTables.h"',
        "",
        "namespace KX2 {",
        "",
        format_table("g_LowerCaseTable", lower,
                     "%d rows: upper- and title-case letters to lower case." % len(lower)),
        "",
        format_table("g_UpperCaseTable", upper,
                     "%d rows: lower- and title-case letters to upper case." % len(upper)),
        "",
        format_table("g_AccentTable", accent,
                     "%d rows: accented Latin letters to their base letters." % len(accent)),
        "",
        "}  // namespace KX2",
        "",
    ])
    with open(args.output, "w", encoding="utf-8") as f:
        f.write(text)
    print("%s: %d lower, %d upper, %d accent rows" % (args.output, len(lower), len(upper), len(accent)))


if __name__ == "__main__":
    main()
