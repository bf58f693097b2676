// The Quattro Pro for Windows notebook reader (.wb1, .wb2): the six entry points of the reader
// contract. Each page of the notebook is a page of the viewer.
#pragma once

#include <sheetview/sheetdata.h>

namespace zkqpw {

void Initialize(WndDataStruct* r);
int16_t GetFormat(WndDataStruct* r);
void FillCells(WndDataStruct* r);
uint16_t GetFormattedCells(HDC dc, WndDataStruct* r, Cell** cell, int16_t* dispCol,
                           int32_t* strOffset);
int16_t GetCell(WndDataStruct* r, int16_t col, int32_t row, int16_t dispMethod);
void DispCellInfo(WndDataStruct* r);

}  // namespace zkqpw
