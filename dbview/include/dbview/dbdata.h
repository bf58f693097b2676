// The database viewer's per-window record and the contract between the viewer and its database
// readers. Header-only: a reader includes it (CMake target `dbview_data`) and needs nothing of
// the viewer at link time.
//
// The viewer owns one DBDataStruct per window. A reader receives a pointer to it on every call
// (or the window, whose long 2 holds it) and works on its fields directly: the path of the open
// file, the window onto the file, the field table, the record index (one head node per record,
// each with its chain of further cells in ascending field order, every node knowing only the file
// offset of its cell) and the text of the field being shown. The reader keeps no per-document
// state of its own.
//
// Every block a reader allocates for a document hangs in the record and belongs to the document:
// the file window (hDZBuf), the field table (hFieldTable), the record index (hRecIndex), the
// chained nodes (taken with NewCellNode from the blocks of NodeChunks) and a reader's extra block
// (hReaderBlock). ReleaseDocument frees them all; the viewer calls it when the document is
// replaced or the window destroyed, and a reader may call it too.
#pragma once

#include <tess/win.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Sizes and limits.

constexpr int kDbMaxFields = 256;           // fields a database can have (and the viewer shows)
constexpr int32_t kDbMaxRecords = 65536;    // a 16-bit record count taken as count - 1, unsigned
constexpr int kDbFieldNameChars = 27;       // FieldDesc::Name: 26 characters and the NUL
constexpr int kDbDispChars = 500;           // szDispRec: 499 characters and the NUL
constexpr int kDbFindChars = kDbDispChars;  // a longer search text can match no field
constexpr int kDbGutterUnits = 6;           // the record-number gutter, in HeadingCharWidth units
constexpr int kDbMinFieldTable = 30;        // a field table holds at least this many entries

// The file window: filled 16,384 bytes at a time and slid by 8,192-byte halves. Its storage is
// larger, so that the longest record a format can hold (a 4-byte header and a 65,535-byte body)
// always fits when the window is refilled at that record's own offset.
constexpr uint32_t kDbBufSize = 16384;
constexpr uint32_t kDbHalf = 8192;
constexpr uint32_t kDbLongestRecord = 4 + 65535;
constexpr uint32_t kDbBufCapacity = kDbBufSize + kDbLongestRecord;

// Find answers (the host's codes).
constexpr int16_t DB_FIND_EMPTY = 99;
constexpr int16_t DB_FIND_NOTFOUND = 100;
constexpr int16_t DB_FIND_FOUND = 101;
constexpr int16_t DB_FIND_NOMORE = 102;

// ---------------------------------------------------------------------------------------------
// The field table and the record index.

struct FieldDesc {
  char Name[kDbFieldNameChars];  // NUL-terminated field name
  int16_t Width;                 // display width in characters
};

// One node of the record index: a record's head (in RecIndex) or a cell chained from it.
struct CellNode {
  uint16_t Col;    // field number, 0..kDbMaxFields-1
  uint32_t Row;    // record number, from 0
  int64_t Offset;  // file (stream) offset of the cell record's first byte; -1 = holds nothing
  CellNode* Last;  // previous node of the chain; null for the head
  CellNode* Next;  // next node; null at the end
};

// Nodes other than the heads come from blocks of this many, chained through NodeChunks: an
// index costs one allocation per block, not one per cell, and its release one free per block.
constexpr int kDbNodesPerChunk = 4096;
struct CellNodeChunk {
  HGLOBAL hSelf;         // this block's memory handle
  CellNodeChunk* Older;  // the block allocated before this one
  int used;              // entries of nodes[] handed out
  CellNode nodes[kDbNodesPerChunk];
};

// ---------------------------------------------------------------------------------------------
// The record.

struct DBDataStruct;

// The ten entry points of a reader (see kDbEntryNames for the names they are bound by).
//   AllocateMem(rec): allocates the file window; nonzero on success (a failure is the reader's
//     to report).
//   Initialize(rec): reads ViewFile, sets NumFields, NumRecords, the field table and the record
//     index, fills ColWidths, sets TopRow, LeftCol, bFound to 0 and bDataReady; nonzero on
//     success.
//   DrawHeadingBar(rec, dc): the heading bar and the gutter's edge.
//   ShowPage(rec, dc): rows 0 .. NumRows + 1 (record TopRow + i in row i); answers rows drawn.
//   GetFieldLens(rec, dc): ColWidths[f] = Width(f) * HeadingCharWidth for the first NumFields.
//   DZKey(hwnd, key): moves TopRow / LeftCol for the paging, Home/End and arrow keys.
//   DoThumb(rec, unused, pos): TopRow from the vertical thumb (see TopRowForThumb).
//   Goto(rec, record): record (1-based) to the top row; answers 1.
//   FindString(hwnd, matchCase, text): searches forward; answers DB_FIND_*.
//   GetField(rec, field, record): the field's text into szDispRec (emptied by the caller; a
//     missing cell leaves it empty). The text never passes szDispRec's last byte.
typedef int16_t (*DbAllocateMemProc)(DBDataStruct* rec);
typedef int16_t (*DbInitializeProc)(DBDataStruct* rec);
typedef void (*DbDrawHeadingBarProc)(DBDataStruct* rec, HDC dc);
typedef int16_t (*DbShowPageProc)(DBDataStruct* rec, HDC dc);
typedef void (*DbGetFieldLensProc)(DBDataStruct* rec, HDC dc);
typedef void (*DbDZKeyProc)(HWND hwnd, UINT key);
typedef void (*DbDoThumbProc)(DBDataStruct* rec, int16_t unused, int32_t pos);
typedef int16_t (*DbGotoProc)(DBDataStruct* rec, int32_t record);
typedef int16_t (*DbFindStringProc)(HWND hwnd, int16_t matchCase, const char* text);
typedef void (*DbGetFieldProc)(DBDataStruct* rec, int16_t field, int32_t record);

struct DBDataStruct {
  LOGFONT LogFont;           // body font: the host's, zoomed, or the one given by 1038
  HGLOBAL hDZBuf;            // memory handle of the file window (kDbBufCapacity bytes)
  LPBYTE DZBuf;              // the file window
  LPBYTE DZBufa;             // its first half (= DZBuf)
  LPBYTE DZBufb;             // its second half (= DZBuf + kDbHalf)
  HINSTANCE hInstViewer;     // the loaded reader, null when none
  HWND hWndView;             // the viewer window
  int16_t LeftCol;           // leftmost visible field
  int16_t CharWidth;         // average character width of the body font
  int16_t CharHeight;        // body font height + 1
  int16_t RowHeight;         // height of the heading bar and of each record row
  int16_t HeadingCharWidth;  // average character width of the heading font: the field-width unit
  uint64_t dwFilePtr;        // file offset of the window's first byte
  uint64_t dwFileLen;        // length of the file (or of the data stream)
  int16_t bFound;            // the last search hit is highlighted
  int16_t bMarked;           // a selection exists
  int16_t printflag;         // printing goes on while nonzero (1048 clears it)
  int16_t NumRows;           // whole record rows below the heading bar, minus one
  char ViewFile[TESS_MAX_PATH];  // path of the open file
  char szFindStr[kDbFindChars];  // current search text (1030 empties it)
  int32_t FindRow;               // record of the last search hit
  int16_t FindCol;               // field of the last hit; while reading, the field names seen
  int16_t Zoom;                  // 1..5
  int32_t TopRow;                // first visible record, from 0
  HGLOBAL hFieldTable;           // memory handle of the field table
  LPBYTE DBFFields;              // dBASE readers only: 32-byte field descriptors of the file layout
  FieldDesc* FieldTable;         // one FieldDesc per field (every reader but dBASE)
  int16_t NumFields;             // number of fields, 0..kDbMaxFields
  uint32_t uCurrOffset;          // read position inside the file window
  int32_t NumRecords;            // number of records, 0..kDbMaxRecords (1033 answers it)
  int16_t ColWidths[kDbMaxFields];  // pixel width of each field
  char szDispRec[kDbDispChars];     // one field's text (GetField, drawing, search)
  int16_t bDataReady;               // the reader has read and indexed the file; painting is allowed
  int16_t bVScroll;                 // host answers: scroll bars and mouse selection allowed
  int16_t bHScroll;
  int16_t bSelect;
  HGLOBAL hReaderBlock;  // a reader's extra block, freed with the document
  int16_t ColMarkBegin;  // first selected field; -1: every field
  int16_t ColMarkEnd;    // last selected field
  int32_t RowMarkBegin;  // first selected record; -1: every record
  int32_t RowMarkEnd;    // last selected record
  int16_t bLButtonDown;  // a mouse selection drag runs
  int16_t FileType;      // file type code of the open file
  HGLOBAL hRecIndex;     // memory handle of the record index (NumRecords head nodes)
  COLORREF BkColor;      // host colours, asked whenever the body font is selected
  COLORREF TextColor;
  BYTE FieldFormats[kDbMaxFields];  // Works 3: one format byte per format record, in order
  int16_t NumFieldFormats;          // entries of FieldFormats read
  CellNode* RecIndex;               // NumRecords head nodes
  CellNodeChunk* NodeChunks;        // the newest block of chained nodes
  DbGetFieldLensProc GetFieldLens;  // the reader's entry points
  DbDoThumbProc DoThumb;
  DbDZKeyProc DZKey;
  DbAllocateMemProc AllocateMem;
  DbInitializeProc Initialize;
  DbGotoProc Goto;
  DbDrawHeadingBarProc DrawHeadingBar;
  DbShowPageProc ShowPage;
  DbFindStringProc FindString;
  DbGetFieldProc GetField;
};

// ---------------------------------------------------------------------------------------------
// Readers by file type code. Any other type has no reader.

inline const char* DbReaderFor(int type) {
  switch (type) {
    case 7: return "ZKDB.DLL";     // dBASE (outside the deliverables)
    case 8: return "ZKPX.DLL";     // Paradox (outside the deliverables)
    case 20: return "ZKWDB.DLL";   // Works database
    case 25: return "ZKWDB3.DLL";  // Works 3 database
    default: return nullptr;
  }
}

// The names the viewer binds, in the order it looks them up; the readers export them in capitals
// (ALLOCATEMEM, INITIALIZE, ...) and the lookup ignores case.
inline constexpr const char* kDbEntryNames[10] = {
    "AllocateMem", "Initialize", "Goto",         "DrawHeadingBar", "ShowPage",
    "FindString",  "DZKey",      "GetFieldLens", "GetField",       "DoThumb"};

// ---------------------------------------------------------------------------------------------
// Helpers both sides use, so that they agree.

namespace dbdata {

// The record of a viewer window (its long 2), as DZKey and FindString find it.
inline DBDataStruct* RecordOf(HWND hwnd) {
  return reinterpret_cast<DBDataStruct*>(GetWindowLong(hwnd, 2));
}

// A node for a chain, zeroed, from the record's node blocks; null when no block can be had.
inline CellNode* NewCellNode(DBDataStruct* r) {
  CellNodeChunk* chunk = r->NodeChunks;
  if (chunk == nullptr || chunk->used == kDbNodesPerChunk) {
    HGLOBAL h = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(CellNodeChunk));
    auto* fresh = h ? static_cast<CellNodeChunk*>(GlobalLock(h)) : nullptr;
    if (fresh == nullptr) {
      if (h) GlobalFree(h);
      return nullptr;
    }
    fresh->hSelf = h;
    fresh->Older = chunk;
    fresh->used = 0;
    r->NodeChunks = chunk = fresh;
  }
  CellNode* n = &chunk->nodes[chunk->used++];
  *n = CellNode{};
  return n;
}

inline void FreeBlock(HGLOBAL* h) {
  if (*h != nullptr) {
    GlobalUnlock(*h);
    GlobalFree(*h);
    *h = nullptr;
  }
}

// Frees every block of the document (file window, field table, record index, chained nodes,
// a reader's extra block), clears their pointers and bDataReady. Harmless when nothing is open.
inline void ReleaseDocument(DBDataStruct* r) {
  r->bDataReady = 0;
  FreeBlock(&r->hFieldTable);
  r->FieldTable = nullptr;
  r->DBFFields = nullptr;
  FreeBlock(&r->hReaderBlock);
  FreeBlock(&r->hDZBuf);
  r->DZBuf = r->DZBufa = r->DZBufb = nullptr;
  FreeBlock(&r->hRecIndex);
  r->RecIndex = nullptr;
  for (CellNodeChunk* c = r->NodeChunks; c != nullptr;) {
    CellNodeChunk* older = c->Older;
    HGLOBAL h = c->hSelf;
    FreeBlock(&h);
    c = older;
  }
  r->NodeChunks = nullptr;
  r->NumFieldFormats = 0;
}

// The vertical scroll bar: the first records the thumb can move over (NumRecords - NumRows - 1
// when there are more records than rows, else 0): the bar's range is 0..span and the thumb sits
// at TopRow. Above 32,767 the range is 0..32,767 and positions are scaled, rounded to the
// nearest, so that the range's ends are the first and the last TopRow.
constexpr int kThumbMax = 32767;
inline int32_t ThumbSpan(const DBDataStruct* r) {
  return r->NumRows < r->NumRecords ? r->NumRecords - r->NumRows - 1 : 0;
}
inline int32_t ThumbRangeMax(const DBDataStruct* r) {
  int32_t span = ThumbSpan(r);
  return span > kThumbMax ? kThumbMax : span;
}
inline int32_t ThumbForTopRow(const DBDataStruct* r) {
  const int32_t span = ThumbSpan(r);
  if (span <= kThumbMax) return r->TopRow;
  const int64_t top = r->TopRow < 0 ? 0 : (r->TopRow > span ? span : r->TopRow);
  return static_cast<int32_t>((top * kThumbMax + span / 2) / span);
}
// The last TopRow that still fills the window (0 when every record fits).
inline int32_t LastTopRow(const DBDataStruct* r) {
  int32_t last = r->NumRecords - 1 - r->NumRows;
  return last > 0 ? last : 0;
}
// TopRow for thumb position `pos` on a bar whose range ends at `rangeMax`: a position at or
// below 0, or an empty range, is the top; the range's end shows the last records.
inline int32_t TopRowForThumb(const DBDataStruct* r, int32_t pos, int32_t rangeMax) {
  if (pos <= 0 || rangeMax <= 0) return 0;
  if (pos > rangeMax) pos = rangeMax;
  const int64_t last = LastTopRow(r);
  return static_cast<int32_t>((last * pos + rangeMax / 2) / rangeMax);
}

}  // namespace dbdata
