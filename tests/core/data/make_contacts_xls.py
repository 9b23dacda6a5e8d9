#!/usr/bin/python3
# Writes contacts.xls, the workbook the spreadsheet-to-CSV tests read: a
# header row, Chinese names, a number cell, a text holding a comma and a
# quote, an empty cell, and a second worksheet that must not be converted.
# Run once with Debian's python3-xlwt; the build does not run it.
import os
import xlwt

book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("Contacts")
rows = [
    ["姓名", "传真", "备注"],
    ["张三", "01088886666", "北京"],
    ["Li, Si", 12345, 'say "hi"'],
    ["王五", "", 1.5],
]
for r, row in enumerate(rows):
    for c, value in enumerate(row):
        if value != "":
            sheet.write(r, c, value)
other = book.add_sheet("Other")
other.write(0, 0, "not converted")
book.save(os.path.join(os.path.dirname(os.path.abspath(__file__)), "contacts.xls"))
