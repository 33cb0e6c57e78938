#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/
from the bundled example (examples/) and the texts of the unit tests.

Each seed is named seed-<hash>; inputs that a fuzzer found and that are kept
as regression cases are named regress-<what> and are left alone. Run it
again after the examples or the test fixtures change."""
import hashlib
import pathlib
import re
import struct

top = pathlib.Path(__file__).resolve().parent.parent
corpus = top / "fuzz" / "corpus"

literal = re.compile(r'"((?:[^"\\\n]|\\.)*)"')


def unescape(s):
    out = bytearray()
    i = 0
    while i < len(s):
        c = s[i]
        if c != "\\":
            out += c.encode("latin-1", "replace")
            i += 1
            continue
        n = s[i + 1] if i + 1 < len(s) else ""
        simple = {"n": 10, "r": 13, "t": 9, "0": 0, "\\": 92, '"': 34, "'": 39, "a": 7, "b": 8}
        if n == "x":
            m = re.match(r"[0-9a-fA-F]{1,2}", s[i + 2:])
            out.append(int(m.group(0), 16) if m else 0)
            i += 2 + (len(m.group(0)) if m else 0)
        elif n in "01234567" and re.match(r"[0-7]{2,3}", s[i + 1:]):
            m = re.match(r"[0-7]{1,3}", s[i + 1:])
            out.append(int(m.group(0), 8) & 0xFF)
            i += 1 + len(m.group(0))
        else:
            out.append(simple.get(n, ord(n) if n else 0))
            i += 2
    return bytes(out)


def test_texts():
    texts = set()
    for path in top.glob("*/*_test.cpp"):
        for m in literal.finditer(path.read_text(encoding="latin-1")):
            texts.add(unescape(m.group(1)))
    return sorted(texts)


def example_lines(name):
    path = top / "examples" / name
    return [l.rstrip(b"\r") for l in path.read_bytes().split(b"\n")] if path.exists() else []


def write(target, data):
    folder = corpus / target
    folder.mkdir(parents=True, exist_ok=True)
    name = "seed-" + hashlib.sha1(data).hexdigest()[:16]
    (folder / name).write_bytes(data)


def main():
    texts = test_texts()
    lst = example_lines("list.lst")
    itm = example_lines("BASE.itm")
    grp = example_lines("BASE.grp")

    entry_line = re.compile(rb'^[0-9A-Fa-f]+\s*"')
    list_lines = [l for l in lst if entry_line.match(l)] + [t for t in texts if entry_line.match(t)]
    for line in list_lines:
        for flags in (0, 1, 3, 9):
            write("list_line", bytes([flags]) + line)

    # The longest lines: groups of 255 members with the widest numbers and
    # ten-digit counts (some 5,000 characters in the written layout), and
    # lines that fill the whole line buffer, in every notation.
    for flags, form in ((1, "%X"), (3, "%d"), (5, "%d")):
        scale = 16 if flags == 5 else 1
        members = b"".join(b" <%s,%d>" % ((form % ((4095 - i) * scale)).encode(), 2147483647 - i)
                           for i in range(255))
        write("list_line", bytes([flags]) + b'FFFF "' + b"n" * 199 + b'" 255 115 31-Dec-2043 23:59' +
              members)
        write("list_line", bytes([flags]) + b'1 "' + b"n" * 8200 + b'" 1 2 1-Jan-2000 10:00 <1,1>')
    write("list_line", b"\x00" + b'1 "' + b"x" * 8200 + b'" 1 2 ,, 1-Jan-2000 10:00 5')

    headers = [l for l in lst if l.startswith((b"[", b"==", b";;"))]
    headers += [t for t in texts if t.startswith((b"[", b"==", b";;["))]
    for line in headers:
        for flags in (0, 2, 4, 8):
            write("section", bytes([flags]) + line)

    ref_lines = [l for l in itm + grp if l and not l.startswith(b";")]
    ref_lines += [t for t in texts if re.match(rb"^[0-9A-Fa-f]{4},", t)]
    for line in ref_lines:
        for flags in (0, 1):
            write("reference", bytes([flags, 0, 0]) + line)

    stamps = set()
    for t in texts + lst:
        for m in re.finditer(rb"\d{1,2}-[A-Za-z-]{3}-\d{1,4} +\d{1,2}:\d{1,2}", t):
            stamps.add(m.group(0))
    for s in sorted(stamps):
        write("entry_text", b"\x00" + s)
    for field in (b"LNT", b"PDA", b"a", b" T,", b"LPNDTaA", b"AZ16", b"abc123456,", b"xyz7"):
        write("entry_text", b"\x01" + field)
        write("entry_text", b"\x02" + field)
    for value in (0, 0x2A0B2C00, 0xFFFFFFFF, (21 << 26) | (3 << 22) | (5 << 17) | 32820):
        write("entry_text", b"\x03" + struct.pack("<I", value))

    numbers = [t for t in texts if re.fullmatch(rb"[ \t]*-?[ \t]*[0-9A-Fa-f.]*[^\n]{0,6}", t) and t]
    for t in numbers[:60] + [b"2147483647", b"-2147483648", b"65535", b"ffff", b"FFFFFFFF",
                              b"12.345", b"-1.25", b".", b"1.5", b"  -12abc", b"- 5"]:
        for which in range(6):
            write("parse", bytes([which | (0x40 if which == 5 else 0)]) + t)

    formats = [t for t in texts if b"%" in t]
    for path in top.glob("*/*.cpp"):
        for m in re.finditer(r'TXT\("((?:[^"\\]|\\.)*%(?:[^"\\]|\\.)*)"\)',
                             path.read_text(encoding="latin-1")):
            formats.append(unescape(m.group(1)))
    for f in sorted(set(formats)):
        write("format", bytes([200, 0]) + bytes([1, 65, 0x80, 0x81, 0x82, 0x83, 0, 7]) + f +
              b"\x00first\x00second text\x00\x00four")
        write("format", bytes([40, 1]) + struct.pack("<8q", 1, -1, 12345, 2**31, -2**63, 7, 0, 3) + f)
    # A plain directive against the general way (mode bit 2): each letter,
    # widths around the plain limit, values at the edges, a text.
    for letter in range(9):
        for width, value, cap in ((0, 1, 200), (0x80 | 5, -1, 200), (65, 2**32 - 1, 200),
                                  (3, 4095, 3)):
            write("format", bytes([cap, 4, letter, width]) + struct.pack("<q", value) +
                  b"Garage tool case no. 2700")

    # A compiled format against the general way (mode bit 3): each row of
    # the target's table, with room to spare and cut short, numbers at the
    # edges, the texts and one-character codes.
    values = [1, -1, 0, 12345, 2**31, -2**63, 65, 0x8381, 0x8280, 7, 4095, 2**32 - 1]
    slots = b"".join(struct.pack("<q", values[k % len(values)]) for k in range(32))
    for row in range(20):
        for cap in (255, 40, 9, 1):
            write("format", bytes([cap, 8, row]) + slots + b"Gr\xc3\xb6\xc3\x9fe\x00b\x00" +
                  b"a longer text of some words\x00\x00")

    masks = [b"UAAAAAAA", b"NNNN'-'NN'-'NN", b"3a 2n", b"$XXXX*", b"[YNyn]", b"(abc)(def)~",
             b"70x", b"U70X", b"2[0123456789]'.'2N", b"E e X x A a N n"]
    masks += [t for t in texts if re.fullmatch(rb"[0-9 ~$*ULAaNnEeXx\[\]()'.\-:/A-Za-z]{1,40}", t)
              and re.search(rb"[ANEX\[(']", t)][:40]
    for mask in masks:
        for value in (b"", b"12-34-56", b"hello world"):
            write("mask", bytes([80, 1, 0]) + mask + b"\x00" + value)

    keys = [b"\x1b[A", b"\x1b[1;5F", b"\x1bOP", b"\x1b[15;5~", b"\x1b[24;3~", b"\x1b[Z",
            b"\x1b[[A", b"\x1b[27;5;97~", b"\x1b[97;3u", b"\xc3\xa9", b"\xe2\x94\x80", b"\x1bq",
            b"y\r\n\x1bn", b"\x1b[200~abc\x1b[201~", b"\x1b[" + b"1;" * 20 + b"A"]
    keys += [t for t in texts if t.startswith(b"\x1b")]
    for k in keys:
        write("key_decoder", b"\x00" + k)
        write("key_decoder", b"\x01" + k)
        write("key_decoder", b"\x07" + k)


if __name__ == "__main__":
    main()
