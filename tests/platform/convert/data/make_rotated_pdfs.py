#!/usr/bin/python3
# Writes PDFs whose pages a viewer turns or cuts, as scanners and page tools
# leave them; each page draws a black box in one corner of what a viewer
# shows, so a test can tell where the ink must be. Python's standard library.
#
#   rotated-270-negative-origin.pdf, rotated-270-below-origin.pdf,
#   rotated-90-left-of-origin.pdf   MediaBoxes away from the origin, turned
#   landscape.pdf, rotated-90.pdf    a landscape page, a turned portrait one
#
# A viewer (pdftoppm) shows every box at the top left.
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def pdf(page_dict, content):
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R " + page_dict.encode() + b" /Contents 4 0 R /Resources << >> >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
    ]
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def box(x, y, w, h):
    return b"%d %d %d %d re f\n" % (x, y, w, h)


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(data)


# Each page: (file, page dictionary, the box drawn). The box lands at the
# top left of what a viewer shows in every file.
PAGES = [
    # Portrait MediaBox with a negative origin, turned 270: shown landscape.
    ("rotated-270-negative-origin.pdf", "/MediaBox [-300 -400 295 442] /Rotate 270",
     box(195, 342, 80, 80)),
    # Landscape MediaBox entirely below and left of the origin, turned 270:
    # shown portrait.
    ("rotated-270-below-origin.pdf", "/MediaBox [-842 -595 0 0] /Rotate 270",
     box(-100, -100, 80, 80)),
    # Portrait MediaBox left of the origin, turned 90: shown landscape.
    ("rotated-90-left-of-origin.pdf", "/MediaBox [-595 0 0 842] /Rotate 90",
     box(-595 + 20, 20, 80, 80)),
    ("landscape.pdf", "/MediaBox [0 0 842 595]", box(20, 495, 80, 80)),
    ("rotated-90.pdf", "/MediaBox [0 0 595 842] /Rotate 90", box(20, 20, 80, 80)),
]

for name, page, content in PAGES:
    write(name, pdf(page, content))
