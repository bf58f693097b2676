// The hex viewer's record over its file: loading, the sliding window, every move, go to and
// find. Nothing here touches a window; the only user interface is the report of a file that
// cannot be opened, which is always the last thing a function does (the message box may let
// the host destroy the window, and the record with it).
#include <string.h>
#include <tess/bytes.h>
#include <tess/hooks.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "frame/frame.h"
#include "hexview.h"

namespace {

constexpr uint64_t kHalf = kHexHalf;
constexpr uint64_t kBuf = kHexBufSize;
constexpr uint64_t kLine = kHexLineBytes;

uint64_t RoundDown(uint64_t v, uint64_t unit) {
  return v - v % unit;
}
int64_t RoundUp16(int64_t v) {
  return (v + 15) / 16 * 16;
}

// Bytes of `lpw` lines.
int64_t LinesBytes(int64_t lines) {
  return lines * static_cast<int64_t>(kLine);
}

// Fills `n` bytes of the buffer from file offset `offset`; whatever the file does not hold
// (past its end, or a failed read) is zero-filled, so no byte of the buffer is left undefined.
void Fill(HFILE h, uint64_t offset, BYTE* dst, size_t n) {
  int64_t got = TessReadAt(h, offset, dst, n);
  size_t kept = got < 0 ? 0 : static_cast<size_t>(got);
  if (kept < n) std::memset(dst + kept, 0, n - kept);
}

void ReportCantOpen(HexDataStruct* hd) {
  FrameReport(hd->hWndView, IDS_CANTOPEN, hd->ViewFile);
}

// Sets the top line to `newTop` with the buffer at `newPtr` as the move's rule asks, then makes
// sure the buffer holds the top line: backward until it does, forward until the top line lies
// inside the window. Answers false (nothing changed) when a slide could not open the file.
bool MoveTop(HexDataStruct* hd, uint64_t newTop, uint64_t newPtr, bool clearFound, bool report) {
  if (newTop < newPtr) newPtr = RoundDown(newTop, kHalf);
  if (newTop >= newPtr + kBuf) newPtr = RoundDown(newTop, kHalf) - kHalf;
  if (newPtr != hd->dwFilePtr && !HexSlideTo(hd, static_cast<DWORD>(newPtr), clearFound, report))
    return false;
  hd->uTopOffset = static_cast<UINT>(newTop - newPtr);
  return true;
}

// The smallest buffer position reached by stepping forward from `ptr` in halves until
// `offset` < position + limit.
uint64_t StepForwardUntil(uint64_t ptr, uint64_t offset, uint64_t limit) {
  if (offset < ptr + limit) return ptr;
  uint64_t steps = (offset - (ptr + limit)) / kHalf + 1;
  return ptr + steps * kHalf;
}

}  // namespace

HFILE HexOpen(HexDataStruct* hd, bool report) {
  OFSTRUCT of;
  HFILE h = OpenFile(hd->ViewFile, &of, OF_READ | OF_SHARE_DENY_NONE);
  if (h == HFILE_ERROR && report) ReportCantOpen(hd);
  return h;
}

bool HexLoadFile(HexDataStruct* hd, bool report) {
  hd->HScrollPos = 0;
  hd->dwFilePtr = 0;
  hd->uTopOffset = 0;
  hd->uCurrOffset = 0;
  hd->bFound = FALSE;
  HFILE h = HexOpen(hd, false);
  int64_t len = h == HFILE_ERROR ? -1 : TessFileLength(h);
  // Offsets are 32-bit: a file longer than 4 GB - 1 cannot be shown whole, and is refused
  // rather than shown cut short.
  if (len < 0 || len > static_cast<int64_t>(kHexMaxFileLen)) {
    if (h == HFILE_ERROR)
      TessSetRefusal(TESS_REFUSE_CANT_OPEN, "the file cannot be opened");
    else if (len < 0)
      TessSetRefusal(TESS_REFUSE_CANT_OPEN, "the file's length cannot be read");
    else
      TessSetRefusal(TESS_REFUSE_TOO_LARGE,
                     "the file is 4 GB or larger; the hex view shows files below 4 GB");
    if (h != HFILE_ERROR) _lclose(h);
    hd->bDataReady = FALSE;
    hd->dwFileLen = 0;
    if (report) ReportCantOpen(hd);
    return false;
  }
  hd->dwFileLen = static_cast<DWORD>(len);
  Fill(h, 0, hd->DZBuf, kHexBufSize);  // a short read is not an error
  _lclose(h);
  hd->bDataReady = TRUE;
  return true;
}

bool HexSlideTo(HexDataStruct* hd, DWORD filePtr, bool clearFound, bool report) {
  const uint64_t from = hd->dwFilePtr;
  const uint64_t to = filePtr;
  if (to == from) return true;
  HFILE h = HexOpen(hd, report);
  if (h == HFILE_ERROR) return false;
  if (to == from + kHalf) {
    std::memmove(hd->DZBufa, hd->DZBufb, kHexHalf);
    Fill(h, to + kHalf, hd->DZBufb, kHexHalf);
  } else if (to + kHalf == from) {
    std::memmove(hd->DZBufb, hd->DZBufa, kHexHalf);
    Fill(h, filePtr, hd->DZBufa, kHexHalf);
  } else {
    // A longer way: the same bytes stepping there would bring, in one read.
    Fill(h, filePtr, hd->DZBuf, kHexBufSize);
  }
  _lclose(h);
  // The buffer indexes keep pointing at the same file bytes.
  const int64_t delta = static_cast<int64_t>(from) - static_cast<int64_t>(to);
  hd->uTopOffset = static_cast<UINT>(static_cast<int64_t>(hd->uTopOffset) + delta);
  hd->uCurrOffset = static_cast<UINT>(static_cast<int64_t>(hd->uCurrOffset) + delta);
  hd->dwFilePtr = filePtr;
  if (clearFound) hd->bFound = FALSE;
  return true;
}

bool SlideHexBuffer(HexDataStruct* hd, bool forward) {
  if (forward) {
    uint64_t to = static_cast<uint64_t>(hd->dwFilePtr) + kHalf;
    if (to > RoundDown(kHexMaxFileLen, kHalf)) return false;
    return HexSlideTo(hd, static_cast<DWORD>(to), true, true);
  }
  if (hd->dwFilePtr < kHexHalf) return false;
  return HexSlideTo(hd, hd->dwFilePtr - kHexHalf, true, true);
}

// ---- Moves -----------------------------------------------------------------------------------

bool HexLineDown(HexDataStruct* hd) {
  if (!hd->bDataReady) return false;
  const uint64_t top = HexTop(hd);
  if (static_cast<int64_t>(top) + LinesBytes(hd->LinesPerWindow) >=
      static_cast<int64_t>(hd->dwFileLen))
    return false;
  const uint64_t newTop = top + kLine;
  uint64_t ptr = hd->dwFilePtr;
  if (newTop - ptr > kBuf) ptr += kHalf;
  return MoveTop(hd, newTop, ptr, true, true);
}

bool HexLineUp(HexDataStruct* hd) {
  if (!hd->bDataReady) return false;
  const uint64_t top = HexTop(hd);
  if (top == 0) return false;
  uint64_t ptr = hd->dwFilePtr;
  if (top - ptr < kLine && ptr >= kHalf) ptr -= kHalf;
  return MoveTop(hd, top - std::min<uint64_t>(top, kLine), ptr, true, true);
}

bool HexPageDown(HexDataStruct* hd) {
  if (!hd->bDataReady || hd->LinesPerWindow <= 0) return false;
  const uint64_t top = HexTop(hd);
  const int64_t page = LinesBytes(hd->LinesPerWindow);
  if (static_cast<int64_t>(top) + page >= static_cast<int64_t>(hd->dwFileLen)) return false;
  const uint64_t newTop = top + static_cast<uint64_t>(page);
  uint64_t ptr = hd->dwFilePtr;
  if (newTop - ptr > kBuf) ptr += kHalf;
  return MoveTop(hd, newTop, ptr, true, true);
}

bool HexPageUp(HexDataStruct* hd) {
  if (!hd->bDataReady || hd->LinesPerWindow <= 0) return false;
  const uint64_t top = HexTop(hd);
  if (top == 0) return false;
  const uint64_t page = static_cast<uint64_t>(LinesBytes(hd->LinesPerWindow));
  uint64_t ptr = hd->dwFilePtr;
  uint64_t index = top - ptr;
  if (index < page && ptr >= kHalf) {
    ptr -= kHalf;
    index += kHalf;
  }
  // Where a page does not fit above the top, the top goes to the start of the buffer.
  const uint64_t newTop = index >= page ? top - page : ptr;
  return MoveTop(hd, newTop, ptr, true, true);
}

bool HexEnd(HexDataStruct* hd) {
  if (!hd->bDataReady) return false;
  const int64_t target =
      RoundUp16(static_cast<int64_t>(hd->dwFileLen) - LinesBytes(hd->LinesPerWindow));
  if (target <= 0) return false;
  const uint64_t t = static_cast<uint64_t>(target);
  // Forward until target <= dwFilePtr + 8192.
  uint64_t ptr = hd->dwFilePtr;
  if (t > ptr + kBuf) ptr = StepForwardUntil(ptr, t, kBuf + 1);
  return MoveTop(hd, t, ptr, true, true);
}

bool HexThumb(HexDataStruct* hd, int pos) {
  if (!hd->bDataReady || hd->VScrollMax <= 0) return false;
  const int64_t span = HexMoveDivisor(hd->dwFileLen, hd->LinesPerWindow);
  if (span <= 0) return false;
  int64_t target = span * std::max(pos, 0) / hd->VScrollMax;
  target = RoundUp16(std::min(target, span));
  const uint64_t t = static_cast<uint64_t>(target);
  if (t == HexTop(hd)) return false;
  uint64_t ptr = hd->dwFilePtr;
  if (ptr + kBuf < t)
    ptr = StepForwardUntil(ptr, t, kBuf + 1);
  else if (ptr > t)
    ptr = RoundDown(t, kHalf);
  return MoveTop(hd, t, ptr, true, true);
}

HexGotoResult HexGotoOffset(HexDataStruct* hd, uint64_t offset) {
  if (offset > hd->dwFileLen) return HexGotoResult::Refused;
  if (!hd->bDataReady) return HexGotoResult::Unchanged;
  // Lowered so that the window still ends with the file, then aligned to a line.
  const int64_t limit = static_cast<int64_t>(hd->dwFileLen) -
                        LinesBytes(static_cast<int64_t>(hd->LinesPerWindow) - 1);
  int64_t target = static_cast<int64_t>(offset);
  if (target > limit) target = std::max<int64_t>(limit, 0);
  const uint64_t t = RoundDown(static_cast<uint64_t>(target), kLine);
  const int oldHScroll = hd->HScrollPos;
  if (t == HexTop(hd)) {
    hd->HScrollPos = 0;
    return oldHScroll != 0 ? HexGotoResult::Moved : HexGotoResult::Unchanged;
  }
  uint64_t ptr = hd->dwFilePtr;
  if (t > ptr + kBuf) {
    // Forward while offset + 16 * LinesPerWindow >= dwFilePtr + 8192.
    const int64_t end = static_cast<int64_t>(t) + LinesBytes(hd->LinesPerWindow);
    if (end >= 0) ptr = StepForwardUntil(ptr, static_cast<uint64_t>(end), kBuf);
  } else if (t < ptr) {
    ptr = RoundDown(t, kHalf);
  }
  if (!MoveTop(hd, t, ptr, true, true)) return HexGotoResult::Unchanged;
  hd->HScrollPos = 0;
  return HexGotoResult::Moved;
}

// ---- Find ------------------------------------------------------------------------------------

namespace {

// The first file offset s >= `from` where the `n` values match the file's bytes, or -1. The
// file is read in large blocks through one open handle; a block overlaps the next by n - 1
// bytes so that a match across the join is seen. `opened` tells whether the file could be
// opened at all.
int64_t SearchFile(HexDataStruct* hd, const int* values, int n, uint64_t from, bool* opened) {
  *opened = false;
  HFILE h = HexOpen(hd, false);
  if (h == HFILE_ERROR) return -1;
  *opened = true;
  for (int i = 0; i < n; ++i)
    if (values[i] < 0 || values[i] > 255) {  // such a value never matches a byte
      _lclose(h);
      return -1;
    }
  // Large reads make the search run at the speed of memory; short of memory, a small block
  // on the stack does the same work more slowly.
  size_t blockSize = 1u << 20;
  BYTE small[16384];
  std::unique_ptr<BYTE[]> big(new (std::nothrow) BYTE[blockSize]);
  BYTE* block = big ? big.get() : small;
  if (!big) blockSize = sizeof small;
  BYTE pattern[kHexFindBytesMax];
  for (int i = 0; i < n; ++i) pattern[i] = static_cast<BYTE>(values[i]);
  const uint64_t len = hd->dwFileLen;
  int64_t found = -1;
  uint64_t pos = from;
  while (found < 0 && pos + static_cast<uint64_t>(n) <= len) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(blockSize, len - pos));
    Fill(h, pos, block, want);
    const BYTE* p = block;
    if (want >= static_cast<size_t>(n)) {
      const auto* q = static_cast<const BYTE*>(::memmem(p, want, pattern, static_cast<size_t>(n)));
      if (q != nullptr) found = static_cast<int64_t>(pos + static_cast<uint64_t>(q - p));
    }
    if (want < static_cast<size_t>(n) || pos + want >= len) break;
    pos += want - static_cast<size_t>(n - 1);
  }
  _lclose(h);
  return found;
}

}  // namespace

LRESULT HexFindText(HexDataStruct* hd, const char* text) {
  if (text == nullptr || *text == '\0') {
    hd->szFindStr[0] = '\0';
    return FIND_EMPTY;
  }
  char digits[kHexFindChars];
  const int count = HexNormalizeFindText(text, digits);
  if (count < 0) {
    // More digits than the record holds: refused as not found, and forgotten.
    hd->szFindStr[0] = '\0';
    hd->bFound = FALSE;
    hd->dwFindStart = hd->dwFileLen;
    return FIND_NOTFOUND;
  }
  const bool same = std::strcmp(digits, hd->szFindStr) == 0;
  const int n = count / 2;
  if (!same) {
    std::memcpy(hd->szFindStr, digits, static_cast<size_t>(count) + 1);
    // Until this text is found there is no match to continue from.
    hd->dwFindStart = hd->dwFileLen;
  }
  if (!hd->bDataReady) {
    hd->bFound = FALSE;
    return same ? FIND_NOFURTHER : FIND_NOTFOUND;
  }
  uint64_t from = 0;
  uint64_t startPtr = 0;  // where the buffer stands when comparison begins
  if (same) {
    const uint64_t next = static_cast<uint64_t>(hd->dwFindStart) + static_cast<uint64_t>(n);
    if (next >= hd->dwFileLen) return FIND_NOFURTHER;
    from = next;
    startPtr = hd->dwFilePtr;
    if (from >= startPtr + kBuf)
      startPtr = StepForwardUntil(startPtr, from, kBuf);
    else if (from < startPtr)
      startPtr = RoundDown(from, kHalf);  // scrolled back above it
  }
  int values[kHexFindBytesMax];
  for (int i = 0; i < n; ++i) values[i] = HexDigitPairValue(digits[2 * i], digits[2 * i + 1]);

  bool opened = false;
  const int64_t s = SearchFile(hd, values, n, from, &opened);
  if (s < 0) {
    // Not found: the view stays as it was; a repeated text keeps its previous match lit.
    hd->bFound = same ? TRUE : FALSE;
    if (!opened) {
      ReportCantOpen(hd);
      return same ? FIND_NOFURTHER : FIND_NOTFOUND;
    }
    return same ? FIND_NOFURTHER : FIND_NOTFOUND;
  }
  // The buffer ends where comparing the match left it: slid forward until the match's last
  // byte lies inside it.
  const uint64_t lastByte = static_cast<uint64_t>(s) + static_cast<uint64_t>(n) - 1;
  const uint64_t ptr = StepForwardUntil(startPtr, lastByte, kBuf);
  const int64_t limit = static_cast<int64_t>(hd->dwFileLen) -
                        LinesBytes(static_cast<int64_t>(hd->LinesPerWindow) - 1);
  const int64_t top = std::max<int64_t>(std::min<int64_t>(s, limit), 0);
  if (!MoveTop(hd, RoundDown(static_cast<uint64_t>(top), kLine), ptr, true, true))
    return same ? FIND_NOFURTHER : FIND_NOTFOUND;
  hd->HScrollPos = 0;
  hd->dwFindStart = static_cast<DWORD>(s);
  hd->bFound = TRUE;
  return FIND_FOUND;
}

// ---- Lines of the view -----------------------------------------------------------------------

DWORD HexBeginLines(HexDataStruct* hd) {
  const int64_t top = HexTop(hd);
  const int64_t lastLine = LinesBytes(static_cast<int64_t>(hd->LinesPerWindow) - 1);
  if (hd->bDataReady && top + lastLine > static_cast<int64_t>(hd->dwFileLen)) {
    // Up by lines until the window ends with the file, not above offset 0.
    int64_t newTop = static_cast<int64_t>(hd->dwFileLen) - lastLine;
    newTop =
        newTop <= 0 ? 0 : static_cast<int64_t>(RoundDown(static_cast<uint64_t>(newTop), kLine));
    if (newTop < top) MoveTop(hd, static_cast<uint64_t>(newTop), hd->dwFilePtr, true, false);
  }
  hd->uCurrOffset = hd->uTopOffset;
  return HexTop(hd);
}

bool HexNextLine(HexDataStruct* hd, char line[kHexLineChars], DWORD* offset) {
  if (!hd->bDataReady) return false;
  const uint64_t cur = static_cast<uint64_t>(hd->dwFilePtr) + hd->uCurrOffset;
  if (cur >= hd->dwFileLen) return false;
  if (hd->uCurrOffset >= kHexBufSize) {
    const uint64_t ptr = RoundDown(cur, kHalf) - kHalf;
    if (!HexSlideTo(hd, static_cast<DWORD>(ptr), false, false)) return false;
  }
  const UINT index = hd->uCurrOffset;
  const int count = static_cast<int>(std::min<uint64_t>(kLine, hd->dwFileLen - cur));
  FormatHexText(line, static_cast<DWORD>(cur), hd->DZBuf + index, count);
  hd->uCurrOffset = index + static_cast<UINT>(count);
  *offset = static_cast<DWORD>(cur);
  return true;
}

void HexEndLines(HexDataStruct* hd, DWORD top) {
  if (top < hd->dwFilePtr &&
      !HexSlideTo(hd, static_cast<DWORD>(RoundDown(top, kHalf)), false, false)) {
    hd->uTopOffset = 0;  // the file is gone: keep the view at what the buffer holds
    return;
  }
  hd->uTopOffset = top - hd->dwFilePtr;
}
