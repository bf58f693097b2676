#include "zkqaw.h"

#include <tess/bytes.h>
#include <tess/hooks.h>

#include <string_view>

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
  const int64_t got = TessReadAt(f, 0, header, kHeaderBytes);
  _lclose(f);
  if (got < 0) {
    TessSetRefusal(TESS_REFUSE_CANT_OPEN, "the document could not be read");
    return 0;
  }
  // A file too short for its header is no document (its missing bytes are not zeros).
  tess::ByteCursor h(header, static_cast<size_t>(got));
  if (!h.matches(0,
                 std::string_view(reinterpret_cast<const char*>(kSignature), sizeof kSignature))) {
    TessSetRefusal(TESS_REFUSE_NOT_FORMAT,
                   "not a Q&A Write for Windows document: no \"TBWP\" signature");
    return 0;
  }
  r->dwDocStart = h.u16leAt(kTextOffsetAt);
  uint64_t end = static_cast<uint64_t>(r->dwDocStart) + h.u16leAt(kTextLengthAt);
  if (!h.ok()) {
    TessSetRefusal(TESS_REFUSE_DAMAGED, "the document's header is cut short");
    return 0;
  }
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
