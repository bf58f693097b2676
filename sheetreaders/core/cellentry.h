// The entry points every record-stream reader answers the same way: around the reader's own
// text routine, painting the next cell of a row, one cell's text for copy, find and print, and
// the info line of the cell cursor; and Initialize and the refusals of a header scan.
#pragma once

#include <sheetview/sheetdata.h>

#include <string>

#include "sheetcore.h"

namespace shc {

// What a cell's text is asked for: painting in its column, the value as displayed, or the
// contents as the info line shows them.
enum class CellUse { Paint, Value, Contents };

// A reader's text of the cell record `rec` in a column of width entry `width`: writes `*out`
// and answers the alignment.
using CellTextFn = uint16_t (*)(WndDataStruct* r, const Record& rec, int width, CellUse use,
                                std::string* out);

// GetFormattedCells: the next cell of the row to paint from *cell on (NextCellToPaint), its
// text into szDispRec (and szCellContents); its alignment, 0 when nothing is painted.
uint16_t PaintNextCell(WndDataStruct* r, Cell** cell, int16_t* dispCol, int32_t* strOffset,
                       CellTextFn text);
// GetCell: the text of cell (col, row) into szCellContents (untouched for an empty cell or an
// empty text). 1, or 0 when the cell's record cannot be read.
int16_t CellInto(WndDataStruct* r, int16_t col, int32_t row, int16_t dispMethod, CellTextFn text);
// DispCellInfo: "B3: [W10] contents" into szDispRec, the width tag only for a column whose
// width differs from the default, the contents by the reader's GetCell with DISP_CONTENTS.
void InfoLine(WndDataStruct* r, int16_t (*getCell)(WndDataStruct*, int16_t, int32_t, int16_t));

// Initialize: releases the cell index; clears DefFormatType, DefSpec and bInError.
void InitializeReader(WndDataStruct* r);
// The refusal of a header scan whose next record could not be read (`endText` says what the
// file ends before); answers false.
bool RefuseScan(ReadResult result, const char* endText);

}  // namespace shc
