#!/usr/bin/python3
# Writes shared-formulas.xls: a contact list as Excel and LibreOffice save a
# column filled down, and numbers shown through formats that add text.
#
#   rows 2-5  the fax cell of each row is the same text formula filled down
#             (="0"&B2&"-"&C2 ...), which a workbook stores once as a shared
#             formula: FORMULA, then SHRFMLA, then the STRING of its result
#   rows 6-7  a local number under a format that writes its area code:
#             "023-"General and "023-"0 show 63001234 as 023-63001234
#
# The workbook is written as Excel 2007+ XML here and saved as Excel 97-2003
# by LibreOffice (soffice on the PATH); the build uses the committed file.
import os
import shutil
import subprocess
import tempfile
import zipfile

from make_formula_workbooks import PARTS, inline, number, styles_xml

HERE = os.path.dirname(os.path.abspath(__file__))

FORMATS = {164: '"023-"General', 165: '"023-"0'}
FILLED = [("张三", 755, 88886666), ("李四", 20, 88887777), ("王五", 10, 65521234),
          ("赵六", 571, 87654321)]
FORMATTED = [("钱七", 164, 63001234), ("孙八", 165, 63005678)]


def sheet_xml():
    rows = ['<row r="1">%s</row>' % "".join(
        inline(col + "1", title) for col, title in zip("ABCD", ["姓名", "区号", "号码", "传真"]))]
    last = len(FILLED) + 1
    for r, (name, area, local) in enumerate(FILLED, start=2):
        if r == 2:
            formula = ('<f t="shared" ref="D2:D%d" si="0">"0"&amp;B2&amp;"-"&amp;C2</f>' % last)
        else:
            formula = '<f t="shared" si="0"/>'
        rows.append('<row r="%d">%s%s%s<c r="D%d" t="str">%s<v>0%d-%d</v></c></row>' % (
            r, inline("A%d" % r, name), number("B%d" % r, area), number("C%d" % r, local),
            r, formula, area, local))
    for r, (name, style, local) in enumerate(FORMATTED, start=last + 1):
        rows.append('<row r="%d">%s%s</row>' % (
            r, inline("A%d" % r, name), number("D%d" % r, local, style - 163)))
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
            '<sheetData>%s</sheetData></worksheet>' % "".join(rows))


def main():
    with tempfile.TemporaryDirectory() as profile, tempfile.TemporaryDirectory() as out:
        xlsx = os.path.join(out, "shared-formulas.xlsx")
        with zipfile.ZipFile(xlsx, "w", zipfile.ZIP_DEFLATED) as book:
            for name, text in PARTS.items():
                book.writestr(name, text)
            book.writestr("xl/worksheets/sheet1.xml", sheet_xml())
            book.writestr("xl/styles.xml", styles_xml(FORMATS))
        subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                        "--convert-to", "xls:MS Excel 97", "--outdir", out, xlsx], check=True)
        shutil.copy(os.path.join(out, "shared-formulas.xls"),
                    os.path.join(HERE, "shared-formulas.xls"))


main()
