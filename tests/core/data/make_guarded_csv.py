#!/usr/bin/python3
# Writes guarded-numbers.csv: a contact list as a spreadsheet on Chinese
# Windows exports it to CSV (GB18030 text), with fax numbers kept as text by
# the spreadsheet's guards and names GBK lacks.
#
#   ="01065521234"   a formula giving the text (bare, as Excel writes it)
#   "=""..."""       the same field quoted, as other programs write it
#   '075588886666    typed with a leading apostrophe
#   刘䶮              GB18030's two-byte 0xFE9F, which GBK reads as private use
#   吉𠮷              a four-byte GB18030 character
import os

HERE = os.path.dirname(os.path.abspath(__file__))

LINES = [
    "姓名,传真",
    '张三,="01065521234"',
    "李四,'075588886666",
    '刘䶮,"=""02363001234"""',
    "吉\U00020BB7,02088887777",
]

with open(os.path.join(HERE, "guarded-numbers.csv"), "wb") as out:
    out.write("".join(line + "\r\n" for line in LINES).encode("gb18030"))
