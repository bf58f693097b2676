// The Lotus WKS/WK1 worksheet reader (also Symphony and Quattro WQ1 files, which share the
// record layout): the six entry points of the reader contract.
#pragma once

#include <sheetview/sheetdata.h>

namespace zkwk {

void Initialize(WndDataStruct* r);
int16_t GetFormat(WndDataStruct* r);
void FillCells(WndDataStruct* r);
uint16_t GetFormattedCells(HDC dc, WndDataStruct* r, Cell** cell, int16_t* dispCol,
                           int32_t* strOffset);
int16_t GetCell(WndDataStruct* r, int16_t col, int32_t row, int16_t dispMethod);
void DispCellInfo(WndDataStruct* r);

}  // namespace zkwk
