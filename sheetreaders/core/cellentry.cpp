/*
 * Answers cell and info-line requests by placing the reader on one cell's record and running the
 * reader's own text routine over it. Painting, single-cell text and the info line share
 * szCellContents and szDispRec in the window data, so a later request can overwrite what an
 * earlier one left there. InfoLine goes through the getCell it is handed and then picks the text
 * up from szCellContents.
 */
#include "cellentry.h"

#include "sheetprintf.h"

namespace shc {

uint16_t PaintNextCell(WndDataStruct* r, Cell** cell, int16_t* dispCol, int32_t* strOffset,
                       CellTextFn text) {
  Cell* c = NextCellToPaint(r, cell, dispCol, strOffset);
  Record rec;
  if (c == nullptr || !PositionOnCell(r, c, &rec)) return 0;
  std::string shown;
  uint16_t align = text(r, rec, r->Columns[c->Col], CellUse::Paint, &shown);
  CopyCellText(r->szCellContents, sizeof r->szCellContents, shown);
  CopyCellText(r->szDispRec, sizeof r->szDispRec, shown);
  return align;
}

int16_t CellInto(WndDataStruct* r, int16_t col, int32_t row, int16_t dispMethod, CellTextFn text) {
  Cell* c = FindCell(r, col, row);
  if (c == nullptr) return 1;
  Record rec;
  if (!PositionOnCell(r, c, &rec)) return 0;
  std::string shown;
  text(r, rec, r->Columns[c->Col], dispMethod == DISP_VALUE ? CellUse::Value : CellUse::Contents,
       &shown);
  if (!shown.empty()) CopyCellText(r->szCellContents, sizeof r->szCellContents, shown);
  return 1;
}

void InfoLine(WndDataStruct* r, int16_t (*getCell)(WndDataStruct*, int16_t, int32_t, int16_t)) {
  int col = r->CurrCol < 0 ? 0 : (r->CurrCol >= kMaxColumns ? kMaxColumns - 1 : r->CurrCol);
  std::string width;
  if (r->Columns[col] != kDefaultColumnWidth)
    width = Printf("[W%d]", r->Columns[col] - kColumnMargin);
  // Cleared first because an empty cell or an empty text can leave the buffer untouched, and the
  // line would then show an earlier cell's text.
  r->szCellContents[0] = '\0';
  // A cursor below LastRow has no cell to look up, so only the address and width are shown.
  if (r->CurrRow <= r->LastRow &&
      getCell(r, static_cast<int16_t>(col), r->CurrRow, DISP_CONTENTS) == 0)
    return;
  std::string line = ColumnName(r->CurrCol) +
                     Printf("%u: ", static_cast<unsigned>(r->CurrRow) + 1) + width + " " +
                     r->szCellContents;
  CopyCellText(r->szDispRec, sizeof r->szDispRec, line);
}

void InitializeReader(WndDataStruct* r) {
  ReleaseCellIndex(r);
  r->DefFormatType = 0;
  r->DefSpec = 0;
  r->bInError = 0;
}

bool RefuseScan(ReadResult result, const char* endText) {
  switch (result) {
    case ReadResult::End: TessSetRefusal(TESS_REFUSE_DAMAGED, "%s", endText); break;
    case ReadResult::Damaged:
      TessSetRefusal(TESS_REFUSE_DAMAGED, "a record runs past the end of the file");
      break;
    default: TessSetRefusal(TESS_REFUSE_CANT_OPEN, "the file cannot be read"); break;
  }
  return false;
}

}  // namespace shc
