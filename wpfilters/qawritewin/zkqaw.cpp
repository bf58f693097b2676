#include "zkqaw.h"

#include "scan.h"

namespace zkqaw {
namespace {

// The header, as much of it as the filter reads:
//   0..4    "TBWP" and a zero byte
//   27..28  offset of the text (16-bit little-endian, unsigned)
//   31..32  length of the text (16-bit little-endian, unsigned)
constexpr UINT kHeaderBytes = 33;
constexpr BYTE kSignature[5] = {'T', 'B', 'W', 'P', 0};
constexpr size_t kTextOffsetAt = 27;
constexpr size_t kTextLengthAt = 31;

constexpr BYTE kLineEnd = 1;

constexpr BYTE kZeroWidth[] = {1, 255};
constexpr BYTE kBreaks[] = {' ', '\t'};
// Block reads leave bDataReady alone: FirstPage sets it.
constexpr wpf::FilterTraits kTraits = {false, true, kZeroWidth, 2, kBreaks, 2};

}  // namespace

int16_t ReadHeader(WPDataStruct* r) {
  HFILE f = wpf::OpenDocFile(r);
  if (f == HFILE_ERROR) return 0;
  r->dwFileLen = wpf::FileLength32(f);
  BYTE header[kHeaderBytes];
  UINT got = _llseek(f, 0, 0) == 0 ? _lread(f, header, kHeaderBytes) : 0;
  _lclose(f);
  // A file too short for its header is no document (its missing bytes are not zeros).
  if (got != kHeaderBytes || std::memcmp(header, kSignature, sizeof kSignature) != 0) return 0;
  r->dwDocStart = wpf::Le16(header + kTextOffsetAt);
  uint64_t end = static_cast<uint64_t>(r->dwDocStart) + wpf::Le16(header + kTextLengthAt);
  // A length that reaches past the end of the file shows what the file holds, no more.
  r->dwDocEnd = static_cast<DWORD>(end < r->dwFileLen ? end : r->dwFileLen);
  return 1;
}

void FirstPage(WPDataStruct* r) {
  r->dwFilePtr = r->dwDocStart;
  r->BlockStart[0] = r->dwDocStart;
  r->VScrollPos = 0;
  wpf::ResetView(r);
  HFILE f = wpf::OpenDocFile(r);
  if (f == HFILE_ERROR) return;
  r->bDataReady = 1;
  wpf::FillBuffer(f, r, kTraits.readSetsDataReady);
  _lclose(f);
  InvalidateRect(r->hWndView, nullptr, FALSE);
}

int16_t NextChar(WPDataStruct* r) {
  return wpf::NextSevenBitChar(r, kTraits, kLineEnd, false);
}

int16_t WordWrap(WPDataStruct* r, int16_t* count) {
  return wpf::WordWrapCommon(kTraits, r, count);
}

int16_t LineLength(HDC dc, int16_t character, int16_t mode) {
  return wpf::LineLength(kTraits, dc, character, mode);
}

}  // namespace zkqaw
