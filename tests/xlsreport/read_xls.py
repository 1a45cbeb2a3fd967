#!/usr/bin/python3
"""Prints every cell of an .xls file as JSON, as xlrd reads it: for each
sheet its name and a list of [row, column, type, value, xf index]. The tests
read workbooks back through this independent reader.

Usage: read_xls.py FILE
"""
import json
import sys

import xlrd


def main(path):
    # Ragged rows: no padding of every row to the widest one.
    book = xlrd.open_workbook(path, formatting_info=True, ragged_rows=True)
    sheets = []
    for sheet in book.sheets():
        cells = []
        for row in range(sheet.nrows):
            for column in range(sheet.row_len(row)):
                cell = sheet.cell(row, column)
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    continue
                cells.append([row, column, cell.ctype, cell.value, cell.xf_index])
        sheets.append({"name": sheet.name, "cells": cells})
    json.dump({"sheets": sheets}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
