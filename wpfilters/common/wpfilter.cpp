#include "wpfilter.h"

#include <cstring>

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

}  // namespace

int16_t RunningWidth() {
  return gRunningWidth;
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
