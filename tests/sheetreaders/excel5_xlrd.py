#!/usr/bin/python3
"""Every worksheet and cell xlrd reads from an Excel 5 workbook, for the reader's comparison:
first a line "sheet <TAB> name" per worksheet, then a line per cell:

    sheet <TAB> row <TAB> column <TAB> kind <TAB> value <TAB> format string

sheet counts the workbook's worksheets from 0; kind is blank, number, text, boolean or error;
a number's value is its repr (dates and times are numbers), a text's its characters with
control characters as blanks; the format string is the one of the cell's XF. A workbook xlrd
cannot read prints one line "refused <TAB> why" and exits 0."""
import sys

import xlrd


def clean(text):
    return "".join(" " if ord(c) < 32 else c for c in text)


def main():
    try:
        book = xlrd.open_workbook(sys.argv[1], formatting_info=True, on_demand=False)
    except Exception as e:  # xlrd says why in its own words
        print("refused\t" + clean(str(e)))
        return
    kinds = {
        xlrd.XL_CELL_BLANK: "blank",
        xlrd.XL_CELL_NUMBER: "number",
        xlrd.XL_CELL_DATE: "number",
        xlrd.XL_CELL_TEXT: "text",
        xlrd.XL_CELL_BOOLEAN: "boolean",
        xlrd.XL_CELL_ERROR: "error",
    }
    out = sys.stdout
    for sheet in book.sheets():
        out.write("sheet\t%s\n" % clean(sheet.name))
    for index, sheet in enumerate(book.sheets()):
        for row in range(sheet.nrows):
            for col in range(sheet.ncols):
                cell = sheet.cell(row, col)
                kind = kinds.get(cell.ctype)
                if kind is None:
                    continue
                if kind == "number":
                    value = repr(float(cell.value))
                elif kind == "text":
                    value = clean(cell.value)
                elif kind == "boolean":
                    value = "TRUE" if cell.value else "FALSE"
                elif kind == "error":
                    value = xlrd.error_text_from_code.get(cell.value, "")
                else:
                    value = ""
                xf = book.xf_list[cell.xf_index] if cell.xf_index is not None else None
                fmt = book.format_map[xf.format_key].format_str if xf is not None else ""
                out.write("%d\t%d\t%d\t%s\t%s\t%s\n" % (index, row, col, kind, value, clean(fmt)))


if __name__ == "__main__":
    main()
