#!/usr/bin/python3
# Writes the workbooks of a contact list whose fax column is made by
# formulas and number formats, as office users keep them:
#
#   formulas.xlsx  written here as Excel 2007+ XML: every formula cell holds
#                  its formula and the value it was saved with
#   formulas.xls   the same workbook saved by LibreOffice as Excel 97-2003
#                  (FORMULA records with their results, FORMAT and XF records)
#
# Rows: a fax number joined by a text formula (="0"&B2&"-"&C2), one computed
# as a number (=B3*100000000+C3), and numbers typed as numbers under custom
# formats: "000-00000000", "0" followed by placeholders, and leading zeros.
# Run with /usr/bin/python3 and LibreOffice's soffice on the PATH; the build
# uses the committed files.
import os
import shutil
import subprocess
import tempfile
import zipfile
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))

FORMATS = {164: "000-00000000", 165: '"0"###########', 166: "000000000000"}
# (name, area code, number, fax cell); a fax cell is ("str", formula, value),
# ("num", formula, value) or ("fmt", format id, value).
ROWS = [
    ("张三", 755, 88886666, ("str", '"0"&amp;B2&amp;"-"&amp;C2', "0755-88886666")),
    ("李四", 20, 88887777, ("num", "B3*100000000+C3", 2088887777)),
    ("王五", None, None, ("fmt", 164, 2363001234)),
    ("赵六", None, None, ("fmt", 165, 85223456789)),
    ("钱七", None, None, ("fmt", 166, 75588886666)),
]


def inline(ref, text):
    return '<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, escape(text))


def number(ref, value, style=0):
    return '<c r="%s" s="%d"><v>%d</v></c>' % (ref, style, value)


def sheet_xml():
    rows = ['<row r="1">%s</row>' % "".join(
        inline(col + "1", title) for col, title in zip("ABCD", ["姓名", "区号", "号码", "传真"]))]
    for r, (name, area, local, fax) in enumerate(ROWS, start=2):
        cells = [inline("A%d" % r, name)]
        if area is not None:
            cells += [number("B%d" % r, area), number("C%d" % r, local)]
        kind, how, value = fax
        if kind == "str":
            cells.append('<c r="D%d" t="str"><f>%s</f><v>%s</v></c>' % (r, how, value))
        elif kind == "num":
            cells.append('<c r="D%d"><f>%s</f><v>%d</v></c>' % (r, how, value))
        else:
            cells.append(number("D%d" % r, value, how - 163))
        rows.append('<row r="%d">%s</row>' % (r, "".join(cells)))
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
            '<sheetData>%s</sheetData></worksheet>' % "".join(rows))


def styles_xml(custom=FORMATS):
    formats = "".join('<numFmt numFmtId="%d" formatCode="%s"/>' % (i, escape(code, {'"': "&quot;"}))
                      for i, code in sorted(custom.items()))
    xfs = '<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>' + "".join(
        '<xf numFmtId="%d" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>' % i
        for i in sorted(custom))
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
            '<numFmts count="%d">%s</numFmts>'
            '<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
            '<fills count="1"><fill><patternFill patternType="none"/></fill></fills>'
            '<borders count="1"><border/></borders>'
            '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
            '<cellXfs count="%d">%s</cellXfs></styleSheet>'
            % (len(custom), formats, len(custom) + 1, xfs))


PARTS = {
    "[Content_Types].xml":
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
        '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
        '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
        '</Types>',
    "_rels/.rels":
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>'
        '</Relationships>',
    "xl/workbook.xml":
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
        'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
        '<sheets><sheet name="联系人" sheetId="1" r:id="rId1"/></sheets></workbook>',
    "xl/_rels/workbook.xml.rels":
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
        '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>'
        '</Relationships>',
}


# What Excel adds: the application that saved the book. LibreOffice then
# trusts the saved formula values instead of recalculating on load.
EXCEL_PARTS = {
    "[Content_Types].xml":
        PARTS["[Content_Types].xml"].replace(
            "</Types>",
            '<Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>'
            "</Types>"),
    "_rels/.rels":
        PARTS["_rels/.rels"].replace(
            "</Relationships>",
            '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" Target="docProps/app.xml"/>'
            "</Relationships>"),
    "docProps/app.xml":
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">'
        '<Application>Microsoft Excel</Application><AppVersion>16.0300</AppVersion></Properties>',
}


def write_xlsx(path, parts):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as book:
        for name, text in parts.items():
            book.writestr(name, text)
        book.writestr("xl/worksheets/sheet1.xml", sheet_xml())
        book.writestr("xl/styles.xml", styles_xml())


def main():
    xlsx = os.path.join(HERE, "formulas.xlsx")
    write_xlsx(xlsx, PARTS)
    write_xlsx(os.path.join(HERE, "formulas-excel.xlsx"), dict(PARTS, **EXCEL_PARTS))
    with tempfile.TemporaryDirectory() as profile, tempfile.TemporaryDirectory() as out:
        subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                        "--convert-to", "xls:MS Excel 97", "--outdir", out, xlsx], check=True)
        shutil.copy(os.path.join(out, "formulas.xls"), os.path.join(HERE, "formulas.xls"))


if __name__ == "__main__":
    main()
