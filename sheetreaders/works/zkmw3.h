// The Works spreadsheet reader: the six entry points of the reader contract. A file has one
// page.
#pragma once

#include <sheetview/sheetdata.h>

namespace zkmw3 {

void Initialize(WndDataStruct* r);
int16_t GetFormat(WndDataStruct* r);
void FillCells(WndDataStruct* r);
uint16_t GetFormattedCells(HDC dc, WndDataStruct* r, Cell** cell, int16_t* dispCol,
                           int32_t* strOffset);
int16_t GetCell(WndDataStruct* r, int16_t col, int32_t row, int16_t dispMethod);
void DispCellInfo(WndDataStruct* r);

}  // namespace zkmw3
