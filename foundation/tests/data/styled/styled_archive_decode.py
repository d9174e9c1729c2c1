#!/usr/bin/env python3
"""Decodes an archived vector of styled strings, written from the layout alone:
int32 count; per string a counted UTF-8 text, then the runs: byte 0 + int32
length (one plain run) or byte 1 + uint16 count + runs of int32 length, uint16
style bits, uint16 size, counted UTF-8 font name, uint8 character set.
Prints one line per string and one per run; fails on trailing bytes."""
import struct
import sys

data = open(sys.argv[1], "rb").read()
pos = 0


def take(fmt):
    global pos
    values = struct.unpack_from("<" + fmt, data, pos)
    pos += struct.calcsize("<" + fmt)
    return values[0]


def text():
    global pos
    n = take("i")
    raw = data[pos:pos + n]
    if len(raw) != n:
        raise SystemExit("short text")
    pos += n
    return raw.decode("utf-8")


def shown(value):
    return "[" + value.encode("unicode_escape").decode("ascii") + "]"


for _ in range(take("i")):
    print("string " + shown(text()))
    if take("B") == 0:
        print("run %d 0 0 [] 0" % take("i"))
    else:
        for _ in range(take("H")):
            length = take("i")
            face = take("H")
            size = take("H")
            font = text()
            charset = take("B")
            print("run %d %d %d %s %d" % (length, face, size, shown(font), charset))
if pos != len(data):
    raise SystemExit("%d trailing bytes" % (len(data) - pos))
