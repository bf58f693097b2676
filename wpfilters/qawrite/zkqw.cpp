#include "zkqw.h"

#include "scan.h"

namespace zkqw {
namespace {

// The text begins two bytes after the first occurrence of this marker, and the last 1000
// bytes of the file are never text.
constexpr BYTE kMarker[6] = {0x02, 0x00, 0xF0, 0x0F, 0x00, 0x00};
constexpr UINT kTextAfterMarker = 8;
constexpr DWORD kTrailerBytes = 1000;

constexpr BYTE kCR = 13;
constexpr BYTE kEndMark = 238;  // followed by a byte of 128 or more: the document ends
constexpr WORD kSlideAbove = 7991;

constexpr BYTE kZeroWidth[] = {13};
constexpr BYTE kBreaks[] = {' ', '\t'};
constexpr wpf::FilterTraits kTraits = {true, true, kZeroWidth, 1, kBreaks, 2};

}  // namespace

int16_t ReadHeader(WPDataStruct* r) {
  HFILE f = wpf::OpenDocFile(r);
  if (f == HFILE_ERROR) return 0;
  r->dwFileLen = wpf::FileLength32(f);
  // A file shorter than its trailer is malformed; its text then runs to the file's end rather
  // than disappearing.
  r->dwDocEnd = r->dwFileLen >= kTrailerBytes ? r->dwFileLen - kTrailerBytes : r->dwFileLen;
  r->dwFilePtr = 0;
  r->TopBlock = 0;
  r->BlockStart[0] = 0;
  r->uCurrOffset = 0;
  wpf::FillBuffer(f, r, kTraits.readSetsDataReady);
  _lclose(f);
  bool found = wpf::SearchForward(r, sizeof kMarker, kTraits.readSetsDataReady,
                                  [](const BYTE* p) {
                                    return std::memcmp(p, kMarker, sizeof kMarker) == 0;
                                  });
  if (!found) return 0;
  uint64_t start = WPCurrentPos(r) + kTextAfterMarker;
  r->dwDocStart = static_cast<DWORD>(start < r->dwFileLen ? start : r->dwFileLen);
  r->dwFilePtr = r->dwDocStart;
  r->uCurrOffset = 0;
  return 1;
}

void FirstPage(WPDataStruct* r) {
  HFILE f = wpf::OpenDocFile(r);
  if (f == HFILE_ERROR) return;
  r->dwFilePtr = r->dwDocStart;
  wpf::FillBuffer(f, r, kTraits.readSetsDataReady);
  _lclose(f);
  r->BlockStart[0] = r->dwDocStart;
  wpf::ResetView(r);
  InvalidateRect(r->hWndView, nullptr, FALSE);
}

int16_t NextChar(WPDataStruct* r) {
  for (;;) {
    if (WPCurrentPos(r) >= r->dwDocEnd) return WP_ENDOFTEXT;
    if (r->uCurrOffset > kSlideAbove &&
        !wpf::Slide(r, wpf::SlideDir::Forward, kTraits.readSetsDataReady))
      return WP_ENDOFTEXT;
    const WORD e = r->uCurrOffset;
    BYTE b = r->DZBuf[e];
    if (b == kCR) return WP_LINEEND;
    BYTE next = 0;
    if (b == kEndMark && wpf::ByteAt(r, e + 1u, r->dwFileLen, &next) && next >= 128) {
      r->dwDocEnd = static_cast<DWORD>(WPCurrentPos(r));
      return WP_ENDOFTEXT;
    }
    if (b == '\t' || (b >= 32 && b <= 127)) return b;
    r->uCurrOffset++;
  }
}

int16_t WordWrap(WPDataStruct* r, int16_t* count) {
  return wpf::WordWrapCommon(kTraits, r, count);
}

int16_t LineLength(HDC dc, int16_t character, int16_t mode) {
  return wpf::LineLength(kTraits, dc, character, mode);
}

}  // namespace zkqw
