#!/usr/bin/python3
# Writes pages-with-thumbnail.tif: two fax pages (bilevel, 1728 dots wide,
# 204 x 196 dpi) with a reduced-resolution grey picture of the first page
# (NewSubfileType 1) between them, as scanner and photo programs save a
# thumbnail. Page 1 is black in its top half, page 2 in its bottom half.
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
WIDTH, ROWS = 1728, 64

SHORT, LONG, RATIONAL = 3, 4, 5


def bilevel_page(black_top):
    row_bytes = WIDTH // 8
    black, white = b"\xff" * row_bytes, b"\x00" * row_bytes
    half = ROWS // 2
    rows = [black if (r < half) == black_top else white for r in range(ROWS)]
    return b"".join(rows)


def thumbnail():
    return bytes(0 if r < 4 else 255 for r in range(8) for _ in range(54))


# (subfile type, width, height, bits, photometric, data)
IMAGES = [
    (0, WIDTH, ROWS, 1, 0, bilevel_page(True)),   # WhiteIsZero: 1 bits are black
    (1, 54, 8, 8, 1, thumbnail()),                # BlackIsZero grey
    (0, WIDTH, ROWS, 1, 0, bilevel_page(False)),
]


def main():
    out = bytearray(b"II*\x00\x00\x00\x00\x00")
    offsets = []
    for image in IMAGES:
        offsets.append(len(out))
        out += image[5]
        if len(out) % 2:
            out += b"\x00"
    resolution = len(out)
    out += struct.pack("<IIII", 204, 1, 196, 1)
    first_ifd = None
    previous_next = None
    for (subfile, width, height, bits, photometric, data), data_at in zip(IMAGES, offsets):
        entries = [
            (254, LONG, 1, subfile),
            (256, LONG, 1, width),
            (257, LONG, 1, height),
            (258, SHORT, 1, bits),
            (259, SHORT, 1, 1),
            (262, SHORT, 1, photometric),
            (273, LONG, 1, data_at),
            (277, SHORT, 1, 1),
            (278, LONG, 1, height),
            (279, LONG, 1, len(data)),
            (282, RATIONAL, 1, resolution),
            (283, RATIONAL, 1, resolution + 8),
            (296, SHORT, 1, 2),
        ]
        at = len(out)
        if first_ifd is None:
            first_ifd = at
        else:
            struct.pack_into("<I", out, previous_next, at)
        out += struct.pack("<H", len(entries))
        for tag, kind, count, value in entries:
            if kind == SHORT:
                out += struct.pack("<HHIHH", tag, kind, count, value, 0)
            else:
                out += struct.pack("<HHII", tag, kind, count, value)
        previous_next = len(out)
        out += struct.pack("<I", 0)
    struct.pack_into("<I", out, 4, first_ifd)
    with open(os.path.join(HERE, "pages-with-thumbnail.tif"), "wb") as f:
        f.write(out)


main()
