// The Excel BIFF2, BIFF3 and BIFF4 worksheet reader: the six entry points of the reader
// contract.
#pragma once

#include <sheetview/sheetdata.h>

namespace zkxl {

void Initialize(WndDataStruct* r);
int16_t GetFormat(WndDataStruct* r);
void FillCells(WndDataStruct* r);
uint16_t GetFormattedCells(HDC dc, WndDataStruct* r, Cell** cell, int16_t* dispCol,
                           int32_t* strOffset);
int16_t GetCell(WndDataStruct* r, int16_t col, int32_t row, int16_t dispMethod);
void DispCellInfo(WndDataStruct* r);

}  // namespace zkxl
