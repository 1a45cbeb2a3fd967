#!/usr/bin/python3
"""Writes the xlwt templates of the report layer's tests into a folder:

  two-sheets.xls    a sheet without markers first; the markers on the second
                    sheet with a second "**head" below them, other cells and a
                    formula around them; a third sheet with another "**data"
  split-sheets.xls  "**head" on the first sheet, "**data" on the second
  no-data.xls       "**head" only
  no-head.xls       "**data" only
  far.xls           near the sheet's corner (so that the used range stays
                    small): "**head" three columns from the right edge,
                    "**data" three rows from the bottom
  many-strings.xls  a string table of several records before the markers'
                    strings (3,000 strings, one of 9,000 characters)

Usage: make_test_templates.py FOLDER
"""
import os
import sys

import xlwt

HEAD = "font: bold on; pattern: pattern solid, fore_colour light_green; borders: bottom thick"
DATA = "font: italic on; borders: left thin, right thin"


def save(book, folder, name):
    book.save(os.path.join(folder, name))


def two_sheets(folder):
    book = xlwt.Workbook(encoding="utf-8")
    first = book.add_sheet("前")
    first.write(0, 0, "表紙")
    first.write(1, 0, 3.25)
    first.write(1, 1, xlwt.Formula("A2*2"))
    target = book.add_sheet("対象")
    target.write(0, 4, "メモ", xlwt.easyxf("font: colour red"))
    target.write(1, 1, "**head", xlwt.easyxf(HEAD))
    target.write(2, 1, "**data", xlwt.easyxf(DATA))
    target.write(4, 7, 123)
    target.write(6, 7, xlwt.Formula("H5+1"))
    target.write(9, 1, "**head")
    last = book.add_sheet("後")
    last.write(0, 0, "**data")
    save(book, folder, "two-sheets.xls")


def split_sheets(folder):
    book = xlwt.Workbook(encoding="utf-8")
    book.add_sheet("見出し").write(0, 0, "**head", xlwt.easyxf(HEAD))
    book.add_sheet("明細").write(1, 2, "**data", xlwt.easyxf(DATA))
    save(book, folder, "split-sheets.xls")


def one_marker(folder, marker, name):
    book = xlwt.Workbook(encoding="utf-8")
    book.add_sheet("Sheet1").write(0, 0, marker)
    save(book, folder, name)


def far(folder):
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("端")
    sheet.write(65532, 253, "**head", xlwt.easyxf(HEAD))
    sheet.write(65533, 250, "**data", xlwt.easyxf(DATA))
    save(book, folder, "far.xls")


def many_strings(folder):
    book = xlwt.Workbook(encoding="utf-8")
    strings = book.add_sheet("文字列")
    for i in range(3000):
        strings.write(i // 10, i % 10, "文字列 %d" % i if i % 2 else "text %d" % i)
    strings.write(300, 0, "長" * 9000)
    sheet = book.add_sheet("出力")
    sheet.write(0, 0, "**head", xlwt.easyxf(HEAD))
    sheet.write(1, 0, "**data", xlwt.easyxf(DATA))
    save(book, folder, "many-strings.xls")


def main(folder):
    os.makedirs(folder, exist_ok=True)
    two_sheets(folder)
    split_sheets(folder)
    one_marker(folder, "**head", "no-data.xls")
    one_marker(folder, "**data", "no-head.xls")
    far(folder)
    many_strings(folder)


if __name__ == "__main__":
    main(sys.argv[1])
