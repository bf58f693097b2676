// The header scan of a record-stream reader's GetFormat: from the file's first record (which
// names the kind of file) through the records before the first value cell, the reader acting
// on those it knows; and the extent and width records of the Lotus layout several readers
// share.
#pragma once

#include <sheetview/sheetdata.h>

#include "sheetcore.h"

namespace shc {

// What the scan has met so far.
struct ScanState {
  bool extent = false;  // an extent record sized the cell index
  int section = 0;      // the page whose records these are (readers of several pages)
};

// How the scan tells a reader's records.
struct HeaderScan {
  const char* kind;                                    // "worksheet", "notebook", ...
  bool (*takeFirst)(WndDataStruct* r, const Record&);  // the first record; says why not
  const char* notFirst;  // the refusal when the file holds no first record
  bool (*isEnd)(uint16_t type);
  bool (*isValue)(uint16_t type);  // a cell record that ends the scan, itself not read
  bool (*isPassword)(uint16_t type);
  // Acts on any other record; false ends the scan refused (the reason said).
  bool (*take)(WndDataStruct* r, const Record& rec, ScanState* state);
};

// GetFormat's scan from the start of the file (OpenWindow first): 1 at the first value cell
// when an extent record came before it, the window left on that cell for FillCells; else 0,
// the reason said (and the protection message shown for a password record).
int16_t ScanHeader(WndDataStruct* r, const HeaderScan& scan);

// Sizes the cell index for the extent (LastCol bounded to the columns); false, the reason said,
// when the row heads cannot be had.
bool SizeIndex(WndDataStruct* r, int lastCol, int32_t lastRow);

// The last row of the Lotus layout's extent record that stands for an empty one.
constexpr int32_t kEmptyExtentRows = 8192;

// The Lotus layout's extent record: +4 last column, +6 last row (16 bits each; 0 stands for
// kEmptyExtentRows rows, a row above `rowCap` for rowCap). False, the reason said, when the
// record is short or the index cannot be had.
bool TakeLotusExtent(WndDataStruct* r, const Record& rec, int32_t rowCap);
// Window settings: +6 the default width (8 bits) of every column, margin added.
void TakeDefaultWidth(WndDataStruct* r, const Record& rec);
// One column's width: +0 column (16 bits), +2 width (8 bits), margin added.
void TakeColumnWidth(WndDataStruct* r, const Record& rec);
// The layout records of the Lotus worksheet layout, by their whole type: the first extent
// (0x0006) sizes the index, later ones are passed over; window settings (0x0007); a column's
// width (0x0008, not in Symphony files). Every other record is passed over. False only when the
// extent cannot size the index.
bool TakeLotusLayout(WndDataStruct* r, const Record& rec, ScanState* state, int32_t rowCap);

}  // namespace shc
