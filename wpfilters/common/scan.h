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

// A little-endian value from the buffer (the caller has checked the bytes lie inside it).
inline DWORD Le32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
         (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}
inline WORD Le16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

}  // namespace wpf
