#!/usr/bin/python3
"""Prints every cell xlrd reads from a workbook, for the reader comparison: one line a sheet
("S", its name), then one line a cell: row, column, xlrd's cell type (1 text, 2 number, 3 date,
4 boolean, 5 error, 6 blank), the value (numbers in their shortest exact form; texts with
backslash, tab, CR and LF escaped) and the format string of the cell's XF, tab-separated.
Exits 2 when xlrd refuses the file (the line "E" and its message)."""
import sys

import xlrd


def esc(s):
    return (s.replace("\\", "\\\\").replace("\t", "\\t").replace("\r", "\\r")
            .replace("\n", "\\n"))


def main():
    try:
        book = xlrd.open_workbook(sys.argv[1], formatting_info=True, on_demand=False)
    except Exception as e:  # xlrd raises many kinds; the message is what matters here
        print("E\t" + esc(str(e)))
        return 2
    out = []
    for sheet in book.sheets():
        out.append("S\t" + esc(sheet.name))
        for r in range(sheet.nrows):
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    continue
                fmt = ""
                try:
                    xf = book.xf_list[cell.xf_index]
                    fmt = book.format_map[xf.format_key].format_str
                except (IndexError, KeyError, TypeError, AttributeError):
                    pass
                v = cell.value
                if cell.ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
                    value = repr(float(v))
                elif cell.ctype == xlrd.XL_CELL_TEXT:
                    value = esc(v)
                else:
                    value = str(int(v)) if v != "" else ""
                out.append("\t".join([str(r), str(c), str(cell.ctype), value, esc(fmt)]))
    sys.stdout.write("\n".join(out) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
