#include "wpfilter.h"

#include <cstring>

#include "frame/frame.h"

namespace wpf {
namespace {

// The running width of the line being measured, and the tab stops it moves to. One per
// library; no filter ever sets a stop, so all 30 stay 0 and a tab adds nothing.
int16_t gRunningWidth = 0;
int16_t gTabStops[kTabStopCount] = {};

// The widths of the 256 codes in the font of the line being measured, fetched at the line's
// first character: the viewer selects one font for a whole layout, and asking the font for
// one width per character costs more than the rest of the layout together.
HDC gWidthsDC = nullptr;
bool gWidthsValid = false;
int gWidths[256];

constexpr BYTE kCR = 13;
constexpr BYTE kLF = 10;

bool InSet(BYTE b, const BYTE* set, int n) {
  for (int i = 0; i < n; i++)
    if (set[i] == b) return true;
  return false;
}

bool IsBreak(const FilterTraits& t, BYTE b) {
  return b == 0 || InSet(b, t.breakSet, t.breakSetCount);
}

// Reads the 8192 bytes at `ptr` into the buffer and makes it the buffer's position.
bool Reposition(WPDataStruct* r, DWORD ptr, bool markReady) {
  HFILE f = OpenDocFile(r);
  if (f == HFILE_ERROR) return false;
  r->bFound = 0;
  r->dwFilePtr = ptr;
  ReadBlock(f, r, r->DZBuf, kDZBufSize, markReady);
  _lclose(f);
  return true;
}

}  // namespace

int16_t RunningWidth() {
  return gRunningWidth;
}

HFILE OpenDocFile(WPDataStruct* r) {
  // The path is ours to trust only as far as its NUL: a record without one opens nothing.
  bool terminated = std::memchr(r->ViewFile, '\0', sizeof r->ViewFile) != nullptr;
  OFSTRUCT of;
  HFILE f = terminated ? OpenFile(r->ViewFile, &of, OF_READ | OF_SHARE_DENY_NONE) : HFILE_ERROR;
  if (f == HFILE_ERROR) {
    char path[kViewFileChars + 1];
    std::memcpy(path, r->ViewFile, kViewFileChars);
    path[kViewFileChars] = '\0';
    FrameReport(r->hWndView, IDS_CANTOPEN, path);
    return HFILE_ERROR;
  }
  return f;
}

UINT ReadBlockAt(HFILE file, WPDataStruct* r, DWORD offset, LPBYTE part, UINT bytes,
                 bool markReady) {
  UINT got = 0;
  if (_llseek(file, static_cast<LONG>(offset), 0) != HFILE_ERROR) {
    got = _lread(file, part, bytes);
    if (got == static_cast<UINT>(HFILE_ERROR)) got = 0;
  }
  if (markReady) r->bDataReady = 1;
  return got;
}

void FillBuffer(HFILE file, WPDataStruct* r, bool markReady) {
  ReadBlock(file, r, r->DZBuf, kDZBufSize, markReady);
}

bool Slide(WPDataStruct* r, SlideDir dir, bool markReady) {
  if (dir == SlideDir::Backward && r->dwFilePtr == 0) return false;
  HFILE f = OpenDocFile(r);
  if (f == HFILE_ERROR) return false;
  r->bFound = 0;
  if (dir == SlideDir::Forward) {
    std::memmove(r->DZBufa, r->DZBufb, kDZHalf);
    uint64_t next = static_cast<uint64_t>(r->dwFilePtr) + kDZBufSize;
    if (next <= 0xFFFFFFFFu)
      ReadBlockAt(f, r, static_cast<DWORD>(next), r->DZBufb, kDZHalf, markReady);
    r->dwFilePtr += kDZHalf;
    r->uCurrOffset = r->uCurrOffset >= kDZHalf ? r->uCurrOffset - kDZHalf : 0;
  } else {
    // A document that does not start on a half boundary can leave the buffer less than one
    // half from the file's start: the last step back is then that much, not 4096 bytes.
    UINT step = r->dwFilePtr < kDZHalf ? r->dwFilePtr : kDZHalf;
    std::memmove(r->DZBuf + step, r->DZBuf, kDZBufSize - step);
    r->dwFilePtr -= step;
    ReadBlock(f, r, r->DZBuf, step, markReady);
    r->uCurrOffset = static_cast<WORD>(r->uCurrOffset + step);
  }
  _lclose(f);
  return true;
}

bool BringIntoBuffer(WPDataStruct* r, DWORD offset, bool markReady) {
  if (offset < r->dwFilePtr) {
    uint64_t back = r->dwFilePtr - offset;
    uint64_t steps = (back + kDZHalf - 1) / kDZHalf;
    if (steps <= 1) {
      if (!Slide(r, SlideDir::Backward, markReady)) {
        r->uCurrOffset = 0;
        return false;
      }
    } else {
      // Where that many slides back would leave the buffer: the same bytes, one read.
      uint64_t dist = steps * kDZHalf;
      DWORD ptr = dist >= r->dwFilePtr ? 0 : static_cast<DWORD>(r->dwFilePtr - dist);
      if (!Reposition(r, ptr, markReady)) {
        r->uCurrOffset = 0;
        return false;
      }
    }
  }
  uint64_t ahead = static_cast<uint64_t>(offset) - r->dwFilePtr;
  if (ahead > kDZBufSize) {
    uint64_t steps = (ahead - kDZBufSize + kDZHalf - 1) / kDZHalf;
    bool ok = steps == 1
                  ? Slide(r, SlideDir::Forward, markReady)
                  : Reposition(r, static_cast<DWORD>(r->dwFilePtr + steps * kDZHalf), markReady);
    if (!ok) {
      r->uCurrOffset = static_cast<WORD>(kDZBufSize);
      return false;
    }
  }
  r->uCurrOffset = static_cast<WORD>(offset - r->dwFilePtr);
  return true;
}

int16_t LineLength(const FilterTraits& t, HDC dc, int16_t character, int16_t mode) {
  if (mode == LL_RESET) {
    gRunningWidth = 0;
    gWidthsValid = false;
    return gRunningWidth;
  }
  BYTE ch = static_cast<BYTE>(character & 0xFF);
  if (ch == 9 && t.tabUsesStops) {
    for (int16_t stop : gTabStops) {
      if (stop > gRunningWidth) {
        gRunningWidth = stop;
        break;
      }
    }
  } else if (!InSet(ch, t.zeroWidth, t.zeroWidthCount)) {
    if (!gWidthsValid || gWidthsDC != dc) {
      gWidthsDC = dc;
      gWidthsValid = GetCharWidth(dc, 0, 255, gWidths) != FALSE;
    }
    int w = 0;
    if (gWidthsValid)
      w = gWidths[ch];
    else
      GetCharWidth(dc, ch, ch, &w);
    int sum = gRunningWidth + w;
    gRunningWidth = static_cast<int16_t>(sum > INT16_MAX ? INT16_MAX : sum);
  }
  return gRunningWidth;
}

namespace {
// Step 5 of both variants: a break was found at uCurrOffset (count > 0), or none (count 0).
int16_t FinishWrap(WPDataStruct* r, int16_t* count, uint64_t savedPos, int16_t savedCount) {
  if (*count <= 0) {
    *count = savedCount;
    uint64_t back = savedPos - r->dwFilePtr;  // the buffer may have slid back meanwhile
    r->uCurrOffset = static_cast<WORD>(back);
    return 0;
  }
  r->uCurrOffset++;
  return static_cast<int16_t>(static_cast<int64_t>(WPCurrentPos(r)) -
                              static_cast<int64_t>(savedPos));
}
}  // namespace

int16_t WordWrapPlain(const FilterTraits& t, WPDataStruct* r, int16_t* count) {
  const uint64_t savedPos = WPCurrentPos(r);
  const int16_t savedCount = *count;
  if (r->uCurrOffset >= kDZBufSize || *count <= 0) return 0;
  for (;;) {
    // Carriage returns and line feeds take no place in the line: pass over them.
    while (r->DZBuf[r->uCurrOffset] == kCR || r->DZBuf[r->uCurrOffset] == kLF) {
      if (r->uCurrOffset == 0 && !Slide(r, SlideDir::Backward, t.readSetsDataReady)) {
        *count = 0;
        return FinishWrap(r, count, savedPos, savedCount);
      }
      r->uCurrOffset--;
    }
    if (r->uCurrOffset == 0 && r->dwFilePtr != 0) Slide(r, SlideDir::Backward, t.readSetsDataReady);
    if (IsBreak(t, r->DZBuf[r->uCurrOffset])) break;
    (*count)--;
    if (*count <= 0) break;
    if (r->uCurrOffset == 0) {  // the file's first byte, yet the line is not used up
      *count = 0;
      break;
    }
    r->uCurrOffset--;
  }
  return FinishWrap(r, count, savedPos, savedCount);
}

int16_t WordWrapCommon(const FilterTraits& t, WPDataStruct* r, int16_t* count) {
  const uint64_t savedPos = WPCurrentPos(r);
  const int16_t savedCount = *count;
  if (r->uCurrOffset >= kDZBufSize) return 0;
  for (;;) {
    (*count)--;
    if (*count <= 0) break;
    if (r->uCurrOffset == 0 && !Slide(r, SlideDir::Backward, t.readSetsDataReady)) {
      *count = 0;  // nothing before the buffer: no break in reach
      break;
    }
    r->uCurrOffset--;
    if (IsBreak(t, r->DZBuf[r->uCurrOffset])) break;
    // The first byte of the document text is examined like the others, and the search ends
    // there: a line that has no break before it is cut at the character that did not fit.
    if (WPCurrentPos(r) <= r->dwDocStart) {
      *count = 0;
      break;
    }
  }
  return FinishWrap(r, count, savedPos, savedCount);
}

}  // namespace wpf
