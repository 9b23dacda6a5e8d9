#!/usr/bin/python3
# Writes PDFs whose pages a viewer turns or cuts, as scanners and page tools
# leave them; each page draws a black box in one corner of what a viewer
# shows, so a test can tell where the ink must be. Python's standard library.
#
#   negative-origin.pdf, rotated-90/180/270-negative-origin.pdf,
#   rotated-270-below-origin.pdf, rotated-90-left-of-origin.pdf
#                                    MediaBoxes away from the origin, turned
#   landscape.pdf, rotated-90/180/270.pdf, landscape-rotated-90.pdf
#                                    pages at the origin, turned
#   cropped.pdf, cropped-rotated-270-negative-origin.pdf
#                                    a CropBox inside the MediaBox, with ink
#                                    outside it that a viewer does not show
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


# The portrait MediaBox with a negative origin that several pages share.
NEGATIVE = "/MediaBox [-300 -400 295 442]"

# Each page: (file, page dictionary, the box drawn). The box lands at the
# top left of what a viewer shows in every file.
PAGES = [
    ("negative-origin.pdf", NEGATIVE, box(-280, 342, 80, 80)),
    # Turned clockwise: the shown top left is the bottom left drawn.
    ("rotated-90-negative-origin.pdf", NEGATIVE + " /Rotate 90", box(-280, -380, 80, 80)),
    ("rotated-180-negative-origin.pdf", NEGATIVE + " /Rotate 180", box(195, -380, 80, 80)),
    # Portrait MediaBox with a negative origin, turned 270: shown landscape.
    ("rotated-270-negative-origin.pdf", NEGATIVE + " /Rotate 270", box(195, 342, 80, 80)),
    # Landscape MediaBox entirely below and left of the origin, turned 270:
    # shown portrait.
    ("rotated-270-below-origin.pdf", "/MediaBox [-842 -595 0 0] /Rotate 270",
     box(-100, -100, 80, 80)),
    # Portrait MediaBox left of the origin, turned 90: shown landscape.
    ("rotated-90-left-of-origin.pdf", "/MediaBox [-595 0 0 842] /Rotate 90",
     box(-595 + 20, 20, 80, 80)),
    ("landscape.pdf", "/MediaBox [0 0 842 595]", box(20, 495, 80, 80)),
    ("rotated-90.pdf", "/MediaBox [0 0 595 842] /Rotate 90", box(20, 20, 80, 80)),
    ("rotated-180.pdf", "/MediaBox [0 0 595 842] /Rotate 180", box(495, 20, 80, 80)),
    ("rotated-270.pdf", "/MediaBox [0 0 595 842] /Rotate 270", box(495, 742, 80, 80)),
    # Landscape turned clockwise: shown portrait, not turned again.
    ("landscape-rotated-90.pdf", "/MediaBox [0 0 842 595] /Rotate 90", box(20, 20, 80, 80)),
    # Only the CropBox is shown: the strip left of it, inside the MediaBox,
    # must not print, nor move the box.
    ("cropped.pdf", "/MediaBox [0 0 595 842] /CropBox [100 100 500 700]",
     box(120, 620, 60, 60) + box(0, 0, 90, 842)),
    ("cropped-rotated-270-negative-origin.pdf",
     NEGATIVE + " /CropBox [-250 -350 250 400] /Rotate 270",
     box(170, 320, 60, 60) + box(-300, -400, 45, 842)),
]

for name, page, content in PAGES:
    write(name, pdf(page, content))
