/*
 * Walks a file's records from the first one to the first value cell, handing them to the reader's
 * callbacks and stopping with a refusal when the file cannot be shown. ScanHeader tests each
 * record for end, value and password in that order, lets take act on what is left, and only then
 * advances. The Lotus helpers serve such a take: they size the row index and fill the width
 * entries in Columns.
 */
#include "headerscan.h"

#include <cstring>

#include "cellentry.h"
#include "frame/frame.h"
#include "sheetprintf.h"

namespace shc {

int16_t ScanHeader(WndDataStruct* r, const HeaderScan& scan) {
  if (!OpenWindow(r)) return 0;
  Record rec;
  if (ReadRecord(r, &rec) != ReadResult::Ok) {
    TessSetRefusal(TESS_REFUSE_NOT_FORMAT, "%s", scan.notFirst);
    return 0;
  }
  if (!scan.takeFirst(r, rec)) return 0;
  Advance(r, rec);
  ScanState state;
  // Built once, as a file that breaks off and an end record before any cell both use this text.
  std::string endText = Printf("the %s ends before its first cell", scan.kind);
  for (;;) {
    ReadResult got = ReadRecord(r, &rec);
    if (got != ReadResult::Ok) return RefuseScan(got, endText.c_str());
    if (scan.isEnd(rec.type)) {
      TessSetRefusal(TESS_REFUSE_EMPTY, "%s", endText.c_str());
      return 0;
    }
    if (scan.isValue(rec.type)) {
      if (!state.extent)
        TessSetRefusal(TESS_REFUSE_DAMAGED, "the %s has no extent record before its cells",
                       scan.kind);
      return state.extent ? 1 : 0;  // FillCells goes on from this cell
    }
    if (scan.isPassword(rec.type)) {
      TessSetRefusal(TESS_REFUSE_ENCRYPTED, "the %s is protected by a password", scan.kind);
      ReportError(r, IDS_PROTECTED);
      return 0;
    }
    if (!scan.take(r, rec, &state)) return 0;
    Advance(r, rec);
  }
}

bool SizeIndex(WndDataStruct* r, int lastCol, int32_t lastRow) {
  // Columns is indexed below kMaxColumns, so a larger last column is cut to the last valid index.
  r->LastCol = static_cast<int16_t>(lastCol >= kMaxColumns ? kMaxColumns - 1 : lastCol);
  r->LastRow = lastRow;
  if (AllocRowHeads(r)) return true;
  TessSetRefusal(TESS_REFUSE_NO_MEMORY, "no memory for the index of %d rows", r->LastRow + 1);
  return false;
}

namespace {

constexpr size_t kExtentLastColAt = 4;
constexpr size_t kExtentLastRowAt = 6;
constexpr size_t kWindowWidthAt = 6;

BYTE WidthEntry(int width) {
  // Held to the most a BYTE can carry; without the cap a very wide column could wrap round to a
  // narrow one.
  int w = width + kColumnMargin;
  return static_cast<BYTE>(w > 255 ? 255 : w);
}

}  // namespace

bool TakeLotusExtent(WndDataStruct* r, const Record& rec, int32_t rowCap) {
  tess::ByteCursor c = rec.body;
  uint16_t lastCol = c.u16leAt(kExtentLastColAt);
  uint16_t lastRow = c.u16leAt(kExtentLastRowAt);
  // One test after both reads is enough, as a read past the end of the body leaves the cursor
  // failed.
  if (!c.ok()) {
    TessSetRefusal(TESS_REFUSE_DAMAGED, "the extent record is too short");
    return false;
  }
  int32_t rows = lastRow == 0 ? kEmptyExtentRows : (lastRow > rowCap ? rowCap : lastRow);
  return SizeIndex(r, lastCol, rows);
}

void TakeDefaultWidth(WndDataStruct* r, const Record& rec) {
  tess::ByteCursor c = rec.body;
  BYTE width = c.u8At(kWindowWidthAt);
  if (!c.ok()) return;
  r->DefWidth = width;
  // Overwrites the entry of every column, so a column width record has a lasting effect only when
  // it comes after this one.
  std::memset(r->Columns, WidthEntry(width), sizeof r->Columns);
}

void TakeColumnWidth(WndDataStruct* r, const Record& rec) {
  tess::ByteCursor c = rec.body;
  uint16_t col = c.u16le();
  BYTE width = c.u8();
  if (c.ok() && col < kMaxColumns) r->Columns[col] = WidthEntry(width);
}

bool TakeLotusLayout(WndDataStruct* r, const Record& rec, ScanState* state, int32_t rowCap) {
  switch (rec.type) {
    case 0x0006:
      if (state->extent) return true;  // the first extent sized the index
      state->extent = TakeLotusExtent(r, rec, rowCap);
      return state->extent;
    case 0x0007: TakeDefaultWidth(r, rec); return true;
    case 0x0008:
      if (!r->bSymphony) TakeColumnWidth(r, rec);
      return true;
    default: return true;
  }
}

}  // namespace shc
