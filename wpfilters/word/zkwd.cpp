#include "zkwd.h"

#include <tess/bytes.h>
#include <tess/hooks.h>

#include <cstring>

#include "scan.h"
#include "stream.h"
#include "wpfilter.h"

namespace zkwd {
namespace {

constexpr BYTE kZeroWidth[] = {13, 10};
constexpr BYTE kBreaks[] = {' ', '-', '.', '\t'};
constexpr wpf::FilterTraits kTraits = {false, true, kZeroWidth, 2, kBreaks, 4};

// Headers. Offsets from the start of the file, or of the Word 6 file information block.
//
//   compound file   D0 CF 11 E0 A1 B1 ...; somewhere inside, the block: DC A5 65 ...
//                   block+52: ccpText (32-bit), the text's length in characters;
//                   the text begins 768 bytes after the block
//   Word for Windows 1, 2   9B A5 21 00 / DB A5 2D 00; 28: fcMac (32-bit); text from 384
//   Word for DOS, Write     (anything else) 14: fcMac (32-bit); text from 128
constexpr BYTE kCompoundSig[6] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1};
constexpr BYTE kWord6Sig[3] = {0xDC, 0xA5, 0x65};
constexpr char kDocumentStream[] = "WordDocument";
constexpr BYTE kWinWord1Sig[4] = {0x9B, 0xA5, 0x21, 0x00};
constexpr BYTE kWinWord2Sig[4] = {0xDB, 0xA5, 0x2D, 0x00};
constexpr uint64_t kWord6CcpTextAt = 52;
constexpr uint64_t kWord6TextAt = 768;
constexpr uint64_t kWord6ProbeAt = 771;  // the five bytes that must look like text
constexpr unsigned kWord6ProbeLen = 5;
constexpr unsigned kWord6ProbeNeeded = 3;
constexpr DWORD kWinWordTextStart = 384;
constexpr unsigned kWinWordFcMacAt = 28;
constexpr DWORD kDosTextStart = 128;
constexpr unsigned kDosFcMacAt = 14;
constexpr unsigned kHeaderBytes = 32;

// Bytes of the text. 7 ends a table cell (and row): it separates the cells' texts as a tab.
constexpr BYTE kCellMark = 7;
constexpr BYTE kTab = 9, kLF = 10, kVT = 11, kFF = 12, kCR = 13, kSO = 14;
constexpr BYTE kFieldBegin = 19, kFieldSep = 20, kFieldEnd = 21;
constexpr unsigned kLookAhead = 5;

// Characters of the upper half count as text too: a document in another language than English
// (Cyrillic, Greek, ...) has little else. 0xFF does not: it is what unused sectors of a compound
// file are filled with.
bool LooksLikeText(BYTE b) {
  return b == 9 || b == 10 || b == 13 || (b >= 20 && b <= 126) || (b >= 128 && b <= 254);
}

// Test of one occurrence of the block signature at `m`: five bytes of the text (past its first
// three) must mostly look like text, and the length field must lie inside the file.
template <class ReadFn>
bool AcceptBlock(ReadFn read, uint64_t m, uint64_t size, DWORD* ccpText) {
  BYTE probe[kWord6ProbeLen];
  if (m + kWord6ProbeAt + kWord6ProbeLen > size) return false;
  if (read(m + kWord6ProbeAt, probe, kWord6ProbeLen) != kWord6ProbeLen) return false;
  unsigned texty = 0;
  for (BYTE b : probe) texty += LooksLikeText(b) ? 1 : 0;
  if (texty < kWord6ProbeNeeded) return false;
  BYTE len[4];
  if (read(m + kWord6CcpTextAt, len, 4) != 4) return false;
  *ccpText = tess::ByteCursor(len, sizeof len).u32le();
  return true;
}

// The search over the file in windows of 8192 bytes that overlap by the signature's length
// less one, so that a signature across two windows is found.
template <class ReadFn>
int64_t SearchBlock(ReadFn read, uint64_t size, DWORD* ccpText) {
  BYTE window[kDZBufSize];
  uint64_t base = 0;
  while (base < size) {
    UINT got = read(base, window, kDZBufSize);
    if (got < sizeof kWord6Sig) return -1;
    for (UINT i = 0; i + sizeof kWord6Sig <= got; i++) {
      if (window[i] != kWord6Sig[0] || std::memcmp(window + i, kWord6Sig, sizeof kWord6Sig) != 0)
        continue;
      if (AcceptBlock(read, base + i, size, ccpText)) return static_cast<int64_t>(base + i);
    }
    if (got < kDZBufSize) return -1;
    base += got - (sizeof kWord6Sig - 1);
  }
  return -1;
}

DWORD Clamp(uint64_t v, DWORD limit) {
  return v > limit ? limit : static_cast<DWORD>(v);
}

bool IsLineEndByte(BYTE b) {
  return b == kLF || b == kVT || b == kFF || b == kSO;
}
bool IsShownByte(BYTE b) {
  return b == kTab || b >= 32;
}
BYTE Display(BYTE b) {
  return b == kCellMark ? kTab : b;
}

// The unit that ends at the current byte, for the backward walk of WordWrap; the stream is left
// on the unit's first byte. A field separator or end closes hidden field code when no separator
// or end lies between it and the earliest field begin before it: the walk passes over that
// code as NextChar did.
wpf::Unit StepBack(wpf::Stream& s) {
  const uint64_t end = s.Pos();
  const uint64_t floor = s.Record()->dwDocStart;
  const BYTE b = s.At(0);
  if (IsLineEndByte(b)) return {wpf::UnitKind::LineEnd, 0};
  if (b == kCR) {
    BYTE next = 0;
    bool pair = end + 1 < s.Limit() && s.ByteAt(end + 1, &next) && next == kLF;
    s.Seek(end);
    return {pair ? wpf::UnitKind::Skipped : wpf::UnitKind::LineEnd, 0};
  }
  if (IsShownByte(b) || b == kCellMark) return {wpf::UnitKind::Shown, Display(b)};
  if (b == kFieldSep || b == kFieldEnd) {
    uint64_t begin = end;
    while (s.Back(floor)) {
      BYTE x = s.At(0);
      if (x == kFieldSep || x == kFieldEnd) break;
      if (x == kFieldBegin) begin = s.Pos();
    }
    s.Seek(begin);
  }
  return {wpf::UnitKind::Skipped, 0};
}

bool IsBreak(BYTE c) {
  return c == ' ' || c == '-' || c == '.' || c == '\t';
}

// The block was not found in the file's bytes when its text does not follow it there: the
// compound file keeps the sectors of the stream "WordDocument" apart (a small stream lives in
// 64-byte pieces of the mini-stream). The stream holds the block at its start and the text at
// the same distance after it; the document is then read from the stream, and every offset in
// the record is an offset in it.
bool ReadFromStream(WPDataStruct* r) {
  HFILE f = wpf::OpenDocStream(r, kDocumentStream);
  if (f == HFILE_ERROR) return false;
  const DWORD len = wpf::FileLength32(f);
  auto read = [f](uint64_t at, BYTE* out, UINT n) -> UINT {
    const int64_t got = TessReadAt(f, at, out, n);
    return got < 0 ? 0 : static_cast<UINT>(got);
  };
  BYTE sig[sizeof kWord6Sig];
  DWORD ccpText = 0;
  const bool ok = read(0, sig, sizeof sig) == sizeof sig &&
                  std::memcmp(sig, kWord6Sig, sizeof sig) == 0 &&
                  AcceptBlock(read, 0, len, &ccpText);
  _lclose(f);
  if (!ok) {
    r->DocStream[0] = '\0';
    return false;
  }
  r->dwFileLen = len;
  r->dwFilePtr = 0;
  r->dwDocStart = Clamp(kWord6TextAt, len);
  r->dwDocEnd = ccpText == 0 ? r->dwDocStart : Clamp(kWord6TextAt + ccpText - 1, len);
  return true;
}

}  // namespace

int64_t FindWord6Block(const BYTE* data, uint64_t size) {
  auto read = [data, size](uint64_t at, BYTE* out, UINT n) -> UINT {
    if (at >= size) return 0;
    uint64_t k = size - at < n ? size - at : n;
    std::memcpy(out, data + at, k);
    return static_cast<UINT>(k);
  };
  DWORD ccp = 0;
  return SearchBlock(read, size, &ccp);
}

int16_t ReadHeader(WPDataStruct* r) {
  HFILE f = wpf::OpenDocFile(r);
  if (f == HFILE_ERROR) return 0;
  const DWORD len = wpf::FileLength32(f);
  r->dwFileLen = len;
  r->dwFilePtr = 0;
  std::memset(r->DZBuf, 0, kDZBufSize);
  auto read = [f](uint64_t at, BYTE* out, UINT n) -> UINT {
    const int64_t got = TessReadAt(f, at, out, n);
    return got < 0 ? 0 : static_cast<UINT>(got);
  };
  const UINT got = read(0, r->DZBuf, kDZBufSize);
  BYTE header[kHeaderBytes] = {};
  std::memcpy(header, r->DZBuf, got < kHeaderBytes ? got : kHeaderBytes);

  if (got >= sizeof kCompoundSig && std::memcmp(header, kCompoundSig, sizeof kCompoundSig) == 0) {
    DWORD ccpText = 0;
    const int64_t m = SearchBlock(read, len, &ccpText);
    _lclose(f);
    if (m < 0 && ReadFromStream(r)) return 1;
    if (m < 0) {
      TessSetRefusal(TESS_REFUSE_NOT_FORMAT,
                     "not a Word document: the compound file holds no Word 6 text block");
      return 0;
    }
    // The text runs ccpText - 1 characters from 768 bytes after the block (the last one, the
    // closing paragraph mark, is not shown); it never runs past the end of the file.
    const uint64_t start = static_cast<uint64_t>(m) + kWord6TextAt;
    r->dwDocStart = Clamp(start, len);
    r->dwDocEnd = ccpText == 0 ? r->dwDocStart : Clamp(start + ccpText - 1, len);
    return 1;
  }
  _lclose(f);

  const bool winWord =
      got >= sizeof kWinWord1Sig && (std::memcmp(header, kWinWord1Sig, sizeof kWinWord1Sig) == 0 ||
                                     std::memcmp(header, kWinWord2Sig, sizeof kWinWord2Sig) == 0);
  const DWORD start = winWord ? kWinWordTextStart : kDosTextStart;
  const DWORD fcMac =
      tess::ByteCursor(header, sizeof header).u32leAt(winWord ? kWinWordFcMacAt : kDosFcMacAt);
  // The bounds come from the file: neither may lie past its end, and a text end before the
  // start leaves the text empty.
  r->dwDocStart = Clamp(start, len);
  r->dwDocEnd = fcMac < r->dwDocStart ? r->dwDocStart : Clamp(fcMac, len);
  return 1;
}

void FirstPage(WPDataStruct* r) {
  r->dwFilePtr = r->dwDocStart;
  r->BlockStart[0] = r->dwDocStart;
  r->TopBlock = 0;
  r->VScrollPos = 0;
  r->uCurrOffset = 0;
  r->TopLine = 0;
  r->XOffset = 0;
  HFILE f = wpf::OpenDocFile(r);
  if (f == HFILE_ERROR) return;
  r->bDataReady = 1;
  wpf::FillBuffer(f, r, false);
  _lclose(f);
  InvalidateRect(r->hWndView, nullptr, FALSE);
}

int16_t NextChar(WPDataStruct* r) {
  wpf::Stream s(r, r->dwDocEnd, kTraits.readSetsDataReady);
  for (;;) {
    if (!s.Ready(kLookAhead)) return WP_ENDOFTEXT;
    const BYTE b = s.At(0);
    if (IsLineEndByte(b)) return WP_LINEEND;
    if (b == kCR) {
      // A carriage return before a line feed leaves the line end to the line feed.
      if (!(s.Has(1) && s.At(1) == kLF)) return WP_LINEEND;
    } else if (IsShownByte(b) || b == kCellMark) {
      return Display(b);
    } else if (b == kFieldBegin) {
      // The field's code is hidden up to its separator (the result follows) or its end.
      if (!s.FindForward([](BYTE x) { return x == kFieldSep || x == kFieldEnd; }))
        return WP_ENDOFTEXT;
    }
    r->uCurrOffset++;
  }
}

int16_t WordWrap(WPDataStruct* r, int16_t* count) {
  wpf::Stream s(r, r->dwDocEnd, kTraits.readSetsDataReady);
  return wpf::WordWrapUnits(s, count, StepBack, IsBreak);
}

int16_t LineLength(HDC dc, int16_t character, int16_t mode) {
  return wpf::LineLength(kTraits, dc, character, mode);
}

}  // namespace zkwd
