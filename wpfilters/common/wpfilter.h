// The skeleton every text filter is built from: the file-open routine, the block read, the
// buffer slide, LineLength and the two WordWrap variants. Linked statically into each filter
// (and into the viewer, which slides the same buffer), so each library keeps its own copy of
// the globals below: the running line width and the tab-stop table are per library, shared by
// every window that uses it.
#pragma once

#include <wpview/wpdata.h>

namespace wpf {

// What differs between the filters' shared routines.
struct FilterTraits {
  // Block reads (FirstPage, slides) set bDataReady.
  bool readSetsDataReady;
  // A tab moves the running width to the next tab stop (else it is measured like any byte).
  bool tabUsesStops;
  // Bytes LineLength measures as zero width.
  const BYTE* zeroWidth;
  int zeroWidthCount;
  // WordWrap's break characters besides NUL, which breaks in every filter.
  const BYTE* breakSet;
  int breakSetCount;
};

// Opens ViewFile read-only with sharing allowed. When it cannot be opened, shows
// "Unable to open <path>." (ids 418 and 414 of the calling library's string table) owned by
// hWndView and answers HFILE_ERROR.
HFILE OpenDocFile(WPDataStruct* r);

// Seeks `file` to `offset` and reads `bytes` bytes into `part` (a part of DZBuf). Answers the
// count read (0 on a read error). Sets bDataReady when `markReady`.
UINT ReadBlockAt(HFILE file, WPDataStruct* r, DWORD offset, LPBYTE part, UINT bytes,
                 bool markReady);
// The same at dwFilePtr.
inline UINT ReadBlock(HFILE file, WPDataStruct* r, LPBYTE part, UINT bytes, bool markReady) {
  return ReadBlockAt(file, r, r->dwFilePtr, part, bytes, markReady);
}

enum class SlideDir { Forward, Backward };

// Moves the buffer by one half (4096 bytes): forward keeps the second half as the first and
// reads the next 4096 bytes into the second; backward the reverse. Clears bFound. Answers false
// (buffer, dwFilePtr and uCurrOffset unchanged) when the file cannot be opened (after the
// message) or when there is nothing before the buffer to slide back to.
bool Slide(WPDataStruct* r, SlideDir dir, bool markReady);

// Brings file offset `offset` into the buffer and sets uCurrOffset to it: backward while it lies
// before dwFilePtr, forward while it lies more than 8192 bytes after it. A long way is covered
// by one read of the buffer at the place the slides would have reached. Answers false when the
// file could not be read (the message has been shown; the buffer is as it was).
bool BringIntoBuffer(WPDataStruct* r, DWORD offset, bool markReady);

// FirstPage's refill: reads 8192 bytes at dwFilePtr into DZBuf, with the file already open.
void FillBuffer(HFILE file, WPDataStruct* r, bool markReady);

// LineLength: mode LL_RESET sets the running width to 0; otherwise the width of `character`
// (GetCharWidth in dc's current font) is added, except zero-width bytes; a tab moves to the
// first tab stop beyond the running width (with every stop 0: no change). Answers the width.
int16_t LineLength(const FilterTraits& t, HDC dc, int16_t character, int16_t mode);

// WordWrap, plain-text variant: examines the character that did not fit first, skipping line
// ends, and looks back through the line for a break character.
int16_t WordWrapPlain(const FilterTraits& t, WPDataStruct* r, int16_t* count);
// WordWrap, common variant: starts at the character before the one that did not fit, and stops
// at the first byte of the document text.
int16_t WordWrapCommon(const FilterTraits& t, WPDataStruct* r, int16_t* count);

// The filter's running width (for tests).
int16_t RunningWidth();

}  // namespace wpf
