// Small helpers the format filters share on top of the skeleton: reading a byte of the buffer
// only where it holds file data, a forward search through the file by the buffer, and the view
// fields FirstPage resets.
#pragma once

#include <cstring>

#include "wpfilter.h"

namespace wpf {

// The byte at buffer index `index` when it lies inside the buffer and before file offset
// `limit` (bytes past the end of the file are stale); false otherwise.
inline bool ByteAt(const WPDataStruct* r, uint64_t index, uint64_t limit, BYTE* out) {
  if (index >= kDZBufSize || static_cast<uint64_t>(r->dwFilePtr) + index >= limit) return false;
  *out = r->DZBuf[index];
  return true;
}

// The file's length as the record's 32-bit field holds it (a longer file shows its first
// 4 GB - 1 bytes).
inline DWORD FileLength32(HFILE f) {
  int64_t len = TessFileLength(f);
  if (len < 0) return 0;
  return len > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<DWORD>(len);
}

// The view fields every FirstPage puts back to the top of the document.
inline void ResetView(WPDataStruct* r) {
  r->XOffset = 0;
  r->TopBlock = 0;
  r->bFound = 0;
  r->uCurrOffset = 0;
  r->TopLine = 0;
}

// Searches forward from the current position for the first place where `match` accepts the
// `width` bytes that start there, all of them before dwFileLen. The buffer slides forward
// whenever the window would leave it. On success uCurrOffset rests on the place found; at the
// end of the file (or when the file can no longer be read) answers false.
template <typename Match>
bool SearchForward(WPDataStruct* r, UINT width, bool markReady, Match match) {
  if (width == 0 || width > kDZHalf) return false;
  for (;;) {
    if (WPCurrentPos(r) + width > r->dwFileLen) return false;
    if (r->uCurrOffset + width > kDZBufSize) {
      if (!Slide(r, SlideDir::Forward, markReady)) return false;
      continue;
    }
    if (match(r->DZBuf + r->uCurrOffset)) return true;
    r->uCurrOffset++;
  }
}

// FirstPage of a filter whose document starts at dwDocStart: reads the buffer there, puts the
// view back at the top and repaints without erasing. `takeLength` also takes the file's length
// into dwFileLen, for formats whose block read does. Answers false when the file cannot be
// opened (the message has been shown).
inline bool ReadFirstPage(WPDataStruct* r, const FilterTraits& t, bool takeLength = false) {
  HFILE f = OpenDocFile(r);
  if (f == HFILE_ERROR) return false;
  r->dwFilePtr = r->dwDocStart;
  if (takeLength) r->dwFileLen = FileLength32(f);
  FillBuffer(f, r, t.readSetsDataReady);
  _lclose(f);
  r->BlockStart[0] = r->dwDocStart;
  ResetView(r);
  InvalidateRect(r->hWndView, nullptr, FALSE);
  return true;
}

// The 7-bit text stream of the Works and Q&A filters: `lineEnd` ends a line, a tab and the bytes
// 32..127 are characters, every other byte is skipped. With `endMark`, the byte 238 followed by
// a byte of 128 or more ends the document where it stands (dwDocEnd moves there).
inline int16_t NextSevenBitChar(WPDataStruct* r, const FilterTraits& t, BYTE lineEnd,
                                bool endMark) {
  // Past this index the buffer slides before a byte is looked at, so that the byte after it
  // is inside the buffer too.
  constexpr WORD kSlideAbove = 7991;
  constexpr BYTE kEndMark = 238;
  for (;;) {
    if (WPCurrentPos(r) >= r->dwDocEnd) return WP_ENDOFTEXT;
    if (r->uCurrOffset > kSlideAbove && !Slide(r, SlideDir::Forward, t.readSetsDataReady))
      return WP_ENDOFTEXT;
    const WORD e = r->uCurrOffset;
    const BYTE b = r->DZBuf[e];
    if (b == lineEnd) return WP_LINEEND;
    BYTE next = 0;
    if (endMark && b == kEndMark && ByteAt(r, e + 1u, r->dwFileLen, &next) && next >= 128) {
      r->dwDocEnd = static_cast<DWORD>(WPCurrentPos(r));
      return WP_ENDOFTEXT;
    }
    if (b == '\t' || (b >= 32 && b <= 127)) return b;
    r->uCurrOffset++;
  }
}

}  // namespace wpf
