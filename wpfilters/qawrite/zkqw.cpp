#include "zkqw.h"

#include <tess/hooks.h>

#include "scan.h"

namespace zkqw {
namespace {

// The text begins two bytes after the first occurrence of this marker, and the last 1000
// bytes of the file are never text.
constexpr BYTE kMarker[6] = {0x02, 0x00, 0xF0, 0x0F, 0x00, 0x00};
constexpr UINT kTextAfterMarker = 8;
constexpr DWORD kTrailerBytes = 1000;

constexpr BYTE kCR = 13;  // ends a line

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
  bool found = wpf::SearchForward(r, sizeof kMarker, kTraits.readSetsDataReady, [](const BYTE* p) {
    return std::memcmp(p, kMarker, sizeof kMarker) == 0;
  });
  if (!found) {
    TessSetRefusal(TESS_REFUSE_NOT_FORMAT,
                   "not a Q&A Write document: the marker that starts the text is missing");
    return 0;
  }
  uint64_t start = WPCurrentPos(r) + kTextAfterMarker;
  r->dwDocStart = static_cast<DWORD>(start < r->dwFileLen ? start : r->dwFileLen);
  r->dwFilePtr = r->dwDocStart;
  r->uCurrOffset = 0;
  return 1;
}

void FirstPage(WPDataStruct* r) {
  wpf::ReadFirstPage(r, kTraits);
}

int16_t NextChar(WPDataStruct* r) {
  return wpf::NextSevenBitChar(r, kTraits, kCR, true);
}

int16_t WordWrap(WPDataStruct* r, int16_t* count) {
  return wpf::WordWrapCommon(kTraits, r, count);
}

int16_t LineLength(HDC dc, int16_t character, int16_t mode) {
  return wpf::LineLength(kTraits, dc, character, mode);
}

}  // namespace zkqw
