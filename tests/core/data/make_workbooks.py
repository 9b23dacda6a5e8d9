#!/usr/bin/python3
# Writes the workbooks the spreadsheet-to-CSV tests read, each a case of a
# contact list as office users leave it. Run with Debian's python3-xlwt; the
# build uses the committed files.
#
#   active-second.xls    three sheets, saved on the second, which holds the list
#   active-no-fax.xls    saved on a notes sheet; a hidden sheet and the third
#                        sheet both have a 传真 column: the third is taken
#   no-fax-anywhere.xls  saved on the second sheet; no sheet has 传真
#   numbers.xls          fax numbers typed as numbers, a name GBK lacks
import os
import xlwt

HERE = os.path.dirname(os.path.abspath(__file__))


def workbook(sheets, active, path):
    """sheets: list of (name, rows, hidden)."""
    book = xlwt.Workbook(encoding="utf-8")
    for index, (name, rows, hidden) in enumerate(sheets):
        sheet = book.add_sheet(name)
        sheet.visibility = 1 if hidden else 0
        sheet.set_selected(index == active)
        for r, row in enumerate(rows):
            for c, value in enumerate(row):
                if value != "":
                    sheet.write(r, c, value)
    book.set_active_sheet(active)
    book.save(os.path.join(HERE, path))


notes = [["备注"], ["请勿修改"]]
contacts = [["姓名", "传真"], ["张三", "01088886666"]]
others = [["姓名", "传真"], ["李四", "02088886666"]]

workbook([("说明", notes, False), ("客户", contacts, False), ("其他", others, False)], 1,
         "active-second.xls")
workbook([("旧客户", others, True), ("说明", notes, False), ("客户", contacts, False)], 1,
         "active-no-fax.xls")
workbook([("一", [["a"], ["1"]], False), ("二", [["b"], ["2"]], False)], 1,
         "no-fax-anywhere.xls")
workbook([("号码", [["姓名", "传真"],
                   ["甲", 1065521234.0],
                   ["乙", 8613800138000.0],
                   ["\u3400乙", "075588886666"],
                   ["丙", 65521234.5]], False)], 0, "numbers.xls")
