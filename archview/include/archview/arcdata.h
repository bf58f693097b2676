// The archive viewer's per-window record and the listing record its readers fill.
// Header-only: a reader includes it and needs nothing of the viewer at link time.
//
// The viewer (ZKCOMP) owns one ArcDataStruct per window. On an open it loads the reader of the
// file type ("ZKZP.DLL" for ZIP, "ZKLZ.DLL" for LZH) and calls its one entry point ReadZipFile
// with the record. The reader reads the archive named by ViewFile and hangs the listing, one
// ArcEntry per member, in Entries/hEntries/NumEntries; the viewer frees it at the next open or
// when the window goes away. Painting, copying and printing use only the listing.
#pragma once

#include <tess/win.h>

#include <cstddef>
#include <cstdint>

#include "frame/frame.h"

// ---------------------------------------------------------------------------------------------
// The listing record, one per member, written by both readers. The member's names live in the
// listing's name pool (Names in the record), so that no name is ever cut: NameAt and PathAt are
// offsets of NUL-terminated texts there, already converted to the viewer's ANSI characters with
// control bytes shown as '?'.
//
//   field   meaning
//   NameAt  the member's file name (the part after the last separator)
//   PathAt  its directory part ("" when none; " " for a ZIP member without one)
//   Method  compression method text, NUL-terminated
//   Date    MS-DOS date: bits 9-15 year - 1980, bits 5-8 month, bits 0-4 day
//   Time    MS-DOS time: bits 11-15 hour, bits 5-10 minute, bits 0-4 seconds / 2
//   Size    uncompressed size
constexpr int kEntryMethodChars = 15;

struct ArcEntry {
  DWORD NameAt;
  DWORD PathAt;
  char Method[kEntryMethodChars + 1];
  WORD Date;
  WORD Time;
  DWORD Size;
};

// The most members a listing holds: NumEntries is 16-bit (a ZIP end record counts at most
// 65,535 members, and an LZH listing is held to the same bound).
constexpr DWORD kMaxArcEntries = 65535;

// ---------------------------------------------------------------------------------------------
// Answers of ReadZipFile, passed on to the host as the answer to the open message.
constexpr int16_t ARC_READ_OK = 1;        // listed
constexpr int16_t ARC_READ_BAD = 0;       // not a readable archive
constexpr int16_t ARC_READ_CANTOPEN = 3;  // the file cannot be opened (message shown)
constexpr int16_t ARC_READ_NOMEMORY = 4;  // not enough memory

struct ArcDataStruct;
typedef int16_t (*ReadZipFileProc)(ArcDataStruct* record);

constexpr int kArcViewFileChars = TESS_MAX_PATH;  // ViewFile: the path and its NUL

struct ArcDataStruct {
  ArcEntry* Entries;     // the listing: NumEntries records (+ 1 spare), allocated by the reader
  HGLOBAL hEntries;      // its memory handle; the viewer frees it
  char* Names;           // the listing's name pool (NUL-terminated texts), filled by the reader
  HGLOBAL hNames;        // its memory handle; the viewer frees it with the listing
  DWORD NamesUsed;       // bytes of the pool in use
  DWORD NamesSize;       // bytes of the pool allocated
  HGLOBAL hWork;         // the reader's temporary read buffer (reader-internal)
  LPBYTE Work;           // its address
  HWND hWndView;         // the viewer window
  int16_t XOffset;       // horizontal scroll offset, 0 down to -120
  int32_t TopLine;       // index of the first visible listing line
  int16_t CharWidth;     // average character width of the font
  int16_t LineHeight;    // height of the font: one listing line
  int32_t NumLines;      // client height / LineHeight
  int16_t FileType;      // file type code of the open file (FT_ZIP or FT_LZH)
  int16_t Zoom;          // zoom factor 1..5
  int32_t MarkBegin;     // first selected line, -1 when nothing is selected
  int32_t MarkEnd;       // last selected line, -1 when nothing is selected
  int16_t printflag;     // nonzero while printing; message 1048 clears it
  WORD NumEntries;       // number of listed members; 0 = nothing to show
  int16_t bLButtonDown;  // 1 while a mouse selection drag runs
  int16_t bVScroll;      // host answers at creation: 1056,
  int16_t bHScroll;      //   1055
  int16_t bSelect;       //   and 1058
  char ViewFile[kArcViewFileChars];  // path of the open archive
  COLORREF BkColor;                  // background colour from the host (1042)
  int ColumnStops[6];                // where each column starts (pixels), from the widest values
  int SizeRight;                     // where the flush-right sizes end (pixels)
  int LineWidth;                     // the widest line's width in pixels
  HINSTANCE hInstViewer;             // the loaded reader
  ReadZipFileProc ReadZipFile;       // the reader's entry point
  int16_t bPainted;                  // 1 once the window has had a paint
  int16_t bMeasured;  // 1 while the font's metrics, the columns and the scroll bars are current
};

// Readers by file type code: ZIP and LZH; every other code has none.
inline const char* ArcReaderFor(int type) {
  if (type == FT_ZIP) return "ZKZP.DLL";
  if (type == FT_LZH) return "ZKLZ.DLL";
  return nullptr;
}
inline constexpr const char* kArcEntryName = "ReadZipFile";

// A member's file name and directory, from the listing's name pool ("" when out of range).
inline const char* ArcEntryName(const ArcDataStruct* r, const ArcEntry& e) {
  return r->Names != nullptr && e.NameAt < r->NamesUsed ? r->Names + e.NameAt : "";
}
inline const char* ArcEntryPath(const ArcDataStruct* r, const ArcEntry& e) {
  return r->Names != nullptr && e.PathAt < r->NamesUsed ? r->Names + e.PathAt : "";
}

// Releases the listing a reader hung in the record, its name pool with it (the viewer at each
// open and at the end, a reader when it fails after allocating it) and sets NumEntries 0.
inline void ArcReleaseListing(ArcDataStruct* r) {
  if (r->hEntries != nullptr) {
    GlobalUnlock(r->hEntries);
    GlobalFree(r->hEntries);
  }
  r->hEntries = nullptr;
  r->Entries = nullptr;
  r->NumEntries = 0;
  if (r->hNames != nullptr) {
    GlobalUnlock(r->hNames);
    GlobalFree(r->hNames);
  }
  r->hNames = nullptr;
  r->Names = nullptr;
  r->NamesUsed = r->NamesSize = 0;
}
