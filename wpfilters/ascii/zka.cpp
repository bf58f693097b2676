#include "zka.h"

#include "scan.h"

namespace zka {
namespace {

constexpr BYTE kZeroWidth[] = {13, 10};
constexpr BYTE kBreaks[] = {' ', '-', '\t'};
constexpr wpf::FilterTraits kTraits = {true, true, kZeroWidth, 2, kBreaks, 3};

constexpr BYTE kNUL = 0;
constexpr BYTE kLF = 10;
constexpr BYTE kCR = 13;

}  // namespace

// Plain text has no header: every file is a document.
int16_t ReadHeader(WPDataStruct*) {
  return 1;
}

void FirstPage(WPDataStruct* r) {
  r->VScrollPos = 0;
  r->XOffset = 0;
  r->dwFilePtr = 0;
  r->TopBlock = 0;
  r->bFound = 0;
  r->dwDocStart = 0;
  r->BlockStart[0] = 0;
  r->uCurrOffset = 0;
  r->TopLine = 0;
  HFILE f = wpf::OpenDocFile(r);
  if (f == HFILE_ERROR) return;
  // Offsets are 32-bit: of a longer file, the first 4 GB - 1 bytes are shown.
  r->dwFileLen = wpf::FileLength32(f);
  r->dwDocEnd = r->dwFileLen;
  wpf::FillBuffer(f, r, kTraits.readSetsDataReady);
  _lclose(f);
  InvalidateRect(r->hWndView, nullptr, TRUE);
}

int16_t NextChar(WPDataStruct* r) {
  for (;;) {
    if (WPCurrentPos(r) >= r->dwFileLen) return WP_ENDOFTEXT;
    while (r->uCurrOffset >= kDZBufSize) {
      // A file that can no longer be read ends the text here rather than looping.
      if (!wpf::Slide(r, wpf::SlideDir::Forward, kTraits.readSetsDataReady)) return WP_ENDOFTEXT;
    }
    BYTE b = r->DZBuf[r->uCurrOffset];
    if (b == kNUL) return ' ';
    if (b == kLF) return WP_LINEEND;
    if (b != kCR) return b;
    r->uCurrOffset++;
  }
}

int16_t WordWrap(WPDataStruct* r, int16_t* count) {
  return wpf::WordWrapPlain(kTraits, r, count);
}

int16_t LineLength(HDC dc, int16_t character, int16_t mode) {
  return wpf::LineLength(kTraits, dc, character, mode);
}

}  // namespace zka
