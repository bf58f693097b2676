// The Excel 5 workbook reader: the six entry points of the reader contract over the BIFF5
// records of a compound file's "Book" stream, one page per worksheet.
#pragma once

#include <sheetview/sheetdata.h>

namespace zkxl5 {

void Initialize(WndDataStruct* r);
int16_t GetFormat(WndDataStruct* r);
void FillCells(WndDataStruct* r);
uint16_t GetFormattedCells(HDC dc, WndDataStruct* r, Cell** cell, int16_t* dispCol,
                           int32_t* strOffset);
int16_t GetCell(WndDataStruct* r, int16_t col, int32_t row, int16_t dispMethod);
void DispCellInfo(WndDataStruct* r);

// What the record of an indexed cell holds: a number (dates and times included), a text (a
// label or a formula's text result), a logical value, an error value, or nothing (a blank
// cell, or a formula whose text result is missing). None: no record at (col, row).
enum class CellKind { None, Blank, Number, Text, Boolean, Error };
CellKind KindOf(WndDataStruct* r, int col, int32_t row);

// The literal texts the reader shows.
inline constexpr const char* kCantRead = "Unable to read spreadsheet";
inline constexpr const char* kNoMemory = "Not enough memory to read spreadsheet.";
inline constexpr const char* kNoCells = "This page does not contain any column and row data.";

}  // namespace zkxl5
