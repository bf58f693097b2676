#!/usr/bin/env python3
"""Writes wpfilters/wordperfect/wpchars_table.inc: the display (Windows-1252) code of every WordPerfect
extended character (character set 1..15, number 0..255) of WordPerfect 5 and WordPerfect 6.

Recipe: a WordPerfect 5 and a WordPerfect 6 document holding every (set, number) pair between
markers are converted to UTF-8 by wpd2text (libwpd-tools); each character is then mapped to
Windows-1252: the character itself where the code page has it, else its base letter (an
accented letter without a 1252 form; a letter with marks wpd2text gives as several characters),
a bullet, dash or quote of another form as the nearest one the code page has, a box-drawing
line as - | +, anything else defined as '?'.
0 means the pair is undefined and shows nothing.

Beside it, wpchars_unicode.inc: for every pair whose display code is only a stand-in (the
character has no Windows-1252 form, or is shown as a near one), the Unicode characters wpd2text
gives for it, so that copy can give them back.

Usage: gen_wpchars.py OUTPUT.inc UNICODE.inc
"""
import re
import struct
import subprocess
import sys
import tempfile
import unicodedata
import os

SETS = range(0, 16)


def wp5_doc():
    body = bytearray()
    for s in SETS:
        for n in range(256):
            body += b"Q%02d_%03d=" % (s, n) + bytes([0xC0, n, s, 0xC0]) + b"=\x0a"
    return b"\xffWPC" + struct.pack("<I", 16) + bytes([1, 10, 0, 1, 0, 0, 0, 0]) + body


def wp6_doc():
    body = bytearray()
    for s in SETS:
        for n in range(256):
            body += b"Q%02d_%03d=" % (s, n) + bytes([0xF0, n, s, 0xF0]) + b"=\xcc"
    head = b"\xffWPC" + struct.pack("<I", 32) + bytes([1, 10, 2, 1, 0, 0])
    head += struct.pack("<H", 16) + bytes([2, 0]) + struct.pack("<H", 0) + bytes(12)
    return head + body


def convert(doc):
    with tempfile.NamedTemporaryFile(suffix=".wpd", delete=False) as f:
        f.write(doc)
        name = f.name
    try:
        out = subprocess.run(["wpd2text", name], capture_output=True, check=True).stdout
    finally:
        os.unlink(name)
    res = {}
    for line in out.decode("utf-8").splitlines():
        m = re.match(r"Q(\d\d)_(\d\d\d)=(.*)=$", line)
        if m:
            res[(int(m.group(1)), int(m.group(2)))] = m.group(3)
    return res


# Symbols the code page lacks, shown as the nearest one it has.
NEAREST = {"\u25cf": 0x95, "\u25cb": 0x95, "\u25e6": 0x95, "\u25a0": 0x95, "\u25a1": 0x95,
           "\u25aa": 0x95, "\u25ab": 0x95, "\u2219": 0x95, "\u2043": 0x95, "\u2010": 0x2D,
           "\u2011": 0x2D, "\u2012": 0x96, "\u2015": 0x97, "\u2212": 0x2D, "\u2033": 0x22,
           "\u2032": 0x27, "\u201b": 0x91, "\u201f": 0x93, "\u2002": 0x20, "\u2003": 0x20}


def to1252(t):
    if len(t) > 1:
        # Several characters (a letter and its marks, a stacked syllable): the letter when the
        # marks are all that come with it, else '?'.
        rest = [c for c in t if not unicodedata.category(c).startswith("M")]
        return to1252(rest[0]) if len(rest) == 1 else ord("?")
    if len(t) != 1 or t == " ":
        return 0
    if t in NEAREST:
        return NEAREST[t]
    try:
        b = t.encode("cp1252")[0]
        return b if b >= 32 else 0
    except UnicodeEncodeError:
        pass
    base = unicodedata.normalize("NFD", t)[0]
    if base.isascii() and base.isalpha():
        return ord(base)
    name = unicodedata.name(t, "")
    if name.startswith("BOX DRAWINGS"):
        if "HORIZONTAL" in name and "VERTICAL" not in name:
            return ord("-")
        if "VERTICAL" in name and "HORIZONTAL" not in name and "AND" not in name:
            return ord("|")
        return ord("+")
    return ord("?")  # a lone mark (a vowel sign) included: text is never dropped


def table(name, res):
    lines = ["// clang-format off", "constexpr BYTE %s[16][256] = {" % name]
    for s in SETS:
        row = [to1252(res.get((s, n), "")) for n in range(256)]
        lines.append("  { // set %d" % s)
        for i in range(0, 256, 16):
            lines.append("    " + ", ".join("0x%02X" % v for v in row[i:i + 16]) + ",")
        lines.append("  },")
    lines.append("};")
    lines.append("// clang-format on")
    return "\n".join(lines)


def named(t):
    """The characters copy names for a pair shown as to1252(t), or None when the code says it."""
    code = to1252(t)
    if code == 0:
        return None
    if len(t) == 1 and bytes([code]).decode("cp1252", "replace") == t:
        return None
    return t


def unicode_table(name, res):
    seqs = []
    lines = ["constexpr uint32_t %s[16][256] = {" % name]
    for s in SETS:
        row = []
        for n in range(256):
            t = named(res.get((s, n), ""))
            if t is None:
                row.append(0)
            elif len(t) == 1:
                row.append(ord(t))
            else:
                row.append(0x80000000 | len(seqs))
                seqs.append(t)
        lines.append("  { // set %d" % s)
        for i in range(0, 256, 8):
            lines.append("    " + ", ".join("0x%08X" % v for v in row[i:i + 8]) + ",")
        lines.append("  },")
    lines.append("};")
    width = max(len(t) for t in seqs)
    assert width <= 3, "a sequence longer than the record names"
    lines.append("constexpr uint32_t %sSequences[][3] = {" % name)
    for t in seqs:
        lines.append("    {%s}," % ", ".join("0x%04X" % ord(c) for c in t))
    lines.append("};")
    return "\n".join(lines)


def main():
    out = sys.argv[1]
    text = ["// Generated by tests/filters_wp/tools/gen_wpchars.py; do not edit.",
            "// Display (Windows-1252) code of WordPerfect extended characters by set and number;",
            "// 0: undefined, shows nothing.",
            table("kWp5Extended", convert(wp5_doc())),
            table("kWp6Extended", convert(wp6_doc())), ""]
    with open(out, "w") as f:
        f.write("\n".join(text))
    r5, r6 = convert(wp5_doc()), convert(wp6_doc())
    text = ["// Generated by tests/filters_wp/tools/gen_wpchars.py; do not edit.",
            "// The Unicode character a WordPerfect extended character's display code stands in for,",
            "// by set and number; 0: the display code is the character. 0x80000000 | i: the",
            "// characters of sequence i (up to three, the rest 0).",
            "// clang-format off",
            unicode_table("kWp5Unicode", r5), unicode_table("kWp6Unicode", r6),
            "// clang-format on", ""]
    with open(sys.argv[2], "w") as f:
        f.write("\n".join(text))


if __name__ == "__main__":
    main()
