// The spreadsheet viewer's per-window record and the contract between the viewer and its
// worksheet readers. Header-only: a reader includes it and needs nothing of the viewer at link
// time.
//
// The viewer owns one WndDataStruct per window. A reader receives a pointer to it on every call
// and works on its fields directly: the path of the open file, the window onto the file, the
// cell index (one row head per sheet row, each with its chain of cells in ascending column
// order, every cell knowing only the file offset of its record) and the texts of the cell being
// shown. The reader keeps no per-document state of its own.
#pragma once

#include <tess/win.h>

#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Sizes and limits.

constexpr int kCellTextChars = 500;         // szDispRec, szCellContents: 499 characters and the NUL
constexpr int kTempChars = 60;              // szTempStr
constexpr int kFindChars = kCellTextChars;  // a longer search text can match no cell
// The file window: filled 53,248 bytes at a time and slid by halves. Its storage is larger, so
// that the longest record a format can hold (a 4-byte header and a 65,535-byte body) always fits
// when the window is refilled at that record's own offset.
constexpr uint32_t kDZBufSize = 53248;
constexpr uint32_t kDZHalf = 26624;
constexpr uint32_t kLongestRecord = 4 + 65535;
constexpr uint32_t kDZBufCapacity = kDZBufSize + kLongestRecord;
// Every format of the family has at most 256 columns (A..IV); its rows are bounded by the
// formats too (8,192 for the Lotus and Quattro sheets, 16,384 for the later ones): 65,536 is our
// cap, far above any of them.
constexpr int kMaxColumns = 256;
constexpr int kMaxRows = 65536;
constexpr int kCellFormatSlots = 10000;
constexpr int kPageInfoSlots = 1250;
constexpr BYTE kDefaultColumnWidth = 13;  // 9 characters and the 4-character margin
constexpr BYTE kColumnMargin = 4;
constexpr int kSheetTypeCount = 25;  // file type codes 0..24 have a reader table row

// GetFormattedCells answers the alignment of the text it wrote.
constexpr uint16_t ALIGN_LEFT = 0;
constexpr uint16_t ALIGN_RIGHT = 2;
constexpr uint16_t ALIGN_CENTRE = 6;

// GetCell's DispMethod: the value as displayed (copy, find, print) or the contents as the info
// line shows them.
constexpr int16_t DISP_VALUE = 10;
constexpr int16_t DISP_CONTENTS = 20;

// ---------------------------------------------------------------------------------------------
// The cell index.

// One entry: a row head (in CellArray) or a cell chained from it.
struct Cell {
  uint32_t Row;    // row number, from 0
  int64_t Offset;  // file offset of the first byte of the cell's record; -1 = no record
  BYTE RKOffset;   // index of the value in a record that holds several cells; 0 otherwise
  BYTE Col;        // column number, 0..255
  Cell* Last;      // previous entry in the row
  Cell* Next;      // next entry in the row
};

// Cells other than the row heads are taken from blocks of this many, chained through the
// record's CellChunks: building an index costs one allocation per block, not one per cell,
// and releasing it costs one free per block.
constexpr int kCellsPerChunk = 4096;
struct CellChunk {
  HGLOBAL hSelf;     // this block's memory handle
  CellChunk* Older;  // the block allocated before this one
  int used;          // entries of cells[] handed out
  Cell cells[kCellsPerChunk];
};

struct PageInfoStruct {
  int16_t PageType;
  int16_t Waste;
  uint64_t dwOffset;  // stream offset of the page's first record
};

struct XFRec {
  int16_t FormatIndex;
  int16_t Alignment;
  int16_t Kind;
  int16_t Index;
  XFRec* Next;
  XFRec* Last;
};

// ---------------------------------------------------------------------------------------------
// The record.

struct WndDataStruct;

// The six entry points of a reader, bound by the names in kSheetEntryNames.
//   GetFormat(record): nonzero when the file can be shown; reads the header records.
//   FillCells(record): builds the cell index of the current Page; sets bDataReady.
//   Initialize(record): releases the cell index; clears the defaults and bInError.
//   DispCellInfo(record): the info line of the cell cursor into szDispRec.
//   GetCell(record, col, row, method): the text of one cell into szCellContents.
//   GetFormattedCells(dc, record, &cell, &col, &offset): the next cell of a row to paint, from
//     *cell on, its text into szDispRec; *cell becomes that cell, so that the painter goes on
//     from its successor. Answers the alignment, 0 when nothing (more) is to be painted.
typedef int16_t (*GetFormatProc)(WndDataStruct* record);
typedef void (*FillCellsProc)(WndDataStruct* record);
typedef void (*InitializeProc)(WndDataStruct* record);
typedef void (*DispCellInfoProc)(WndDataStruct* record);
typedef int16_t (*GetCellProc)(WndDataStruct* record, int16_t col, int32_t row, int16_t dispMethod);
typedef uint16_t (*GetFormattedCellsProc)(HDC dc, WndDataStruct* record, Cell** currCell,
                                          int16_t* dispCol, int32_t* strOffset);

struct DateStruct {
  int32_t year;  // years since 1900
  int16_t day;   // day of the month, from 1
  int16_t mon;   // 1..12
  const char* month;
};
struct TimeStruct {
  int16_t Hours, Min, Sec;
};

constexpr int kStreamNameChars = 32;  // WindowStream: a root stream's name and the NUL

struct WndDataStruct {
  char ViewFile[TESS_MAX_PATH];         // full path of the open file
  char WindowStream[kStreamNameChars];  // not empty: the window reads this root stream of the
                                        // compound file ViewFile instead of the file's bytes
  char szDispRec[kCellTextChars];       // text of the cell being painted; also the info line
  char szCellContents[kCellTextChars];  // text of one cell (GetCell)
  char szFindStr[kFindChars];           // current search text
  char szTempStr[kTempChars];           // reader scratch
  LPBYTE DZBuf;                         // the file window (kDZBufCapacity bytes of storage)
  LPBYTE DZBufa;                        // its first half (= DZBuf)
  LPBYTE DZBufb;                        // its second half (= DZBuf + kDZHalf)
  BYTE Columns[kMaxColumns];            // width of each column in characters, margin included
  BYTE DefWidth;                        // default column width from the file
  BYTE DefFormatType;                   // default numeric format type from the file
  BYTE DefSpec;                         // default format specifier (decimals)
  union {
    BYTE CellFormats[kCellFormatSlots];
    PageInfoStruct pi[kPageInfoSlots];
  } CellData;                        // reader scratch
  int16_t Formati;                   // next free slot of CellFormats
  int16_t Zoom;                      // font magnification 1..5
  int16_t HeadingCharWidth;          // average character width of the heading font
  int16_t Page;                      // current page (worksheet), from 0
  int16_t Version;                   // format version read from the file
  int16_t NumPages;                  // pages the reader found
  int16_t CharWidth;                 // average character width of the cell font
  int16_t CharHeight;                // cell font height plus 1
  int16_t HeadingCharHeight;         // height of each grid row and heading band
  int32_t NumRows;                   // grid rows that fit in the window
  int32_t CharsPerScreen;            // width of the grid area in CharWidth units
  int16_t FileType;                  // file type code of the open file
  int16_t ColMarkBegin, ColMarkEnd;  // selection (-1 begin: whole rows)
  int32_t RowMarkBegin, RowMarkEnd;  // (-1 begin: whole columns)
  int16_t FindCol;                   // where the next search starts
  int32_t FindRow;
  int16_t LeftCol, RightCol;  // first visible column, last one with a heading
  int32_t TopRow;             // first visible row
  int16_t CurrCol;            // the cell cursor
  int32_t CurrRow;
  int16_t LastCol;  // last column and last row of the sheet, from 0
  int32_t LastRow;
  int16_t FirstSheet;           // number of the first sheet
  uint32_t uCurrOffset;         // reader's current offset in the file window
  uint32_t uWindowLen;          // bytes of the file the window holds
  int16_t bDataReady;           // the cell index exists; painting is allowed
  int16_t bSymphony;            // the file is a Symphony worksheet
  int16_t bQPro;                // the file is a Quattro worksheet
  int16_t bInError;             // a reader message box is open; no painting
  int16_t bLButtonDown;         // a mouse selection drag is in progress
  int16_t printflag;            // printing goes on while nonzero
  int16_t bInPrint;             // a print request is being served
  int16_t bVScroll, bHScroll;   // host answers: scroll bars wanted
  int16_t bSelect;              // host answer: mouse selection allowed
  HGLOBAL hDZBuf;               // memory handle of the file window
  HGLOBAL hCellArray;           // memory handle of the row heads (0 = no cell index)
  HGLOBAL hCellTails;           // the last entry of each row's chain (with the heads)
  HBITMAP hBmp;                 // pixels under the cell cursor
  HWND hWndView;                // the viewer window
  HINSTANCE hInstViewer;        // the loaded reader
  uint64_t dwFilePtr;           // file offset of the window's first byte
  uint64_t dwFileLen;           // length of the file
  Cell* CellArray;              // row heads 0..LastRow
  Cell** CellTails;             // the last entry of each row, for appending in order
  CellChunk* CellChunks;        // the newest block of chained cells
  Cell* FindHint;               // the cell GetCell found last
  uint32_t IndexRows;           // row heads the index was built with
  COLORREF BkColor, TextColor;  // host colours
  XFRec XF;                     // head of the extended-format list
  // A reader's data for the open file (its formats), released through the reader's own
  // FreeFileData before the reader is unloaded: at the next open and at window destruction.
  void* FileData;
  void (*FreeFileData)(WndDataStruct* record);
  GetFormatProc GetFormat;  // the reader's entry points
  FillCellsProc FillCells;
  InitializeProc Initialize;
  GetFormattedCellsProc GetFormattedCells;
  DispCellInfoProc DispCellInfo;
  GetCellProc GetCell;
};

// ---------------------------------------------------------------------------------------------
// Readers by file type code (0..24). An empty name: the type has no reader.

inline constexpr const char* kSheetReaderTable[kSheetTypeCount] = {
    "",          "", "", "", "", "", "", "", "",  // 0..8
    "ZKWK.DLL",                                   // 9 Lotus WKS/WK1, Symphony, Quattro
    "ZKXL.DLL",                                   // 10 Excel 2, 3, 4
    "ZKWK3.DLL",                                  // 11 Lotus WK3/WK4
    "",          "",                              // 12, 13
    "ZKQPW.DLL",                                  // 14 Quattro Pro for Windows
    "",          "", "", "", "", "", "", "",      // 15..22
    "ZKMW3.DLL",                                  // 23 Works spreadsheet
    "ZKXL5.DLL",                                  // 24 Excel 5
};

inline const char* SheetReaderFor(int type) {
  if (type < 0 || type >= kSheetTypeCount || kSheetReaderTable[type][0] == '\0') return nullptr;
  return kSheetReaderTable[type];
}

// The names the viewer binds, in the order it looks them up.
inline constexpr const char* kSheetEntryNames[6] = {
    "GetFormat", "FillCells", "Initialize", "DispCellInfo", "GetCell", "GetFormattedCells"};
