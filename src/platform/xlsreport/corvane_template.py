#!/usr/bin/python3
"""Writes corvane.xls, the template the workbook export fills.

A title, then the header marker in bold on a fill with borders, and the data
marker one row below it with borders: the export writes the column names from
"**head" to the right and the rows from "**data" down, each cell in its
marker's format. xlwt writes the same bytes on every run.

Usage: corvane_template.py OUTPUT
"""
import sys

import xlwt

BORDERS = "borders: left thin, right thin, top thin, bottom thin"


def main(output):
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Corvane")
    sheet.write(0, 0, "Corvane 出力", xlwt.easyxf("font: bold on, height 280"))
    sheet.write(2, 0, "**head",
                xlwt.easyxf("font: bold on; pattern: pattern solid, fore_colour pale_blue; " + BORDERS))
    sheet.write(3, 0, "**data", xlwt.easyxf(BORDERS))
    book.save(output)


if __name__ == "__main__":
    main(sys.argv[1])
