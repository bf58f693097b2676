#include "zkwp.h"

#include "stream.h"
#include "wpchars.h"
#include "wpcprefix.h"
#include "wpfilter.h"

namespace zkwp {
namespace {

constexpr BYTE kZeroWidth[] = {11, 13, 10};
constexpr BYTE kBreaks[] = {' ', '-', '\t'};
constexpr wpf::FilterTraits kTraits = {false, true, kZeroWidth, 3, kBreaks, 3};

// Bytes of the document area.
//   0x0A hard return, 0x0B soft page break, 0x0C hard page break, 0x0D soft return: end of line
//   0x20..0x7F ASCII; 0xA9 hard hyphen
//   0x80..0xBF one-byte function codes
//   0xC0 extended character:  C0 number set C0
//   0xC1, 0xC2 tab, indent, centring (fixed length, shown as a tab)
//   0xC3..0xCF, 0xE0..0xFF fixed length: from the code to the next byte of the same value
//   0xD0..0xDF variable length: code, subfunction, length L (16-bit LE), L bytes ending in the
//              code again (the closing bytes repeat L and the subfunction: .. L subfunction code)
//   0xDC, 0xDD the boundaries of table cells and rows at the end of a line or page: subfunction 0
//              of 0xDC begins the next cell of the row (a tab), every other one a new row or the
//              end of the table (a line end)
constexpr BYTE kHardReturn = 0x0A, kSoftPage = 0x0B, kHardPage = 0x0C, kSoftReturn = 0x0D;
constexpr BYTE kTableEndOfLine = 0xDC, kTableEndOfPage = 0xDD;
constexpr BYTE kNextCell = 0;
constexpr BYTE kHardHyphen = 0xA9;
constexpr BYTE kExtended = 0xC0;
constexpr BYTE kTab = 0xC1, kIndent = 0xC2;
constexpr BYTE kVarFirst = 0xD0, kVarLast = 0xDF;
constexpr unsigned kExtendedLen = 4;
constexpr unsigned kVarHeaderLen = 4;  // code, subfunction, L
// NextChar keeps this many bytes after the current one in the buffer: an extended character
// is read without sliding in its middle.
constexpr unsigned kLookAhead = 5;

bool IsLineEnd(BYTE b) {
  return b == kHardReturn || b == kSoftPage || b == kHardPage || b == kSoftReturn;
}
bool IsVariable(BYTE b) {
  return b >= kVarFirst && b <= kVarLast;
}

// Passes over the code at the current position; leaves the position on its last byte. False
// when the file ends inside the code (the position is then the end: the code is cut off).
bool SkipCode(wpf::Stream& s) {
  const BYTE code = s.At(0);
  if (IsVariable(code)) {
    if (!s.Has(kVarHeaderLen - 1) || !s.Ensure(kVarHeaderLen - 1)) {
      s.ToEnd();
      return false;
    }
    const WORD len = s.U16At(2);
    const uint64_t last = s.Pos() + kVarHeaderLen - 1 + len;
    if (last >= s.Limit()) {
      s.ToEnd();
      return false;
    }
    return s.Seek(last);
  }
  return s.FindForward(code);
}

// The unit that ends at the current byte, for the backward walk of WordWrap; the stream is left
// on the unit's first byte.
wpf::Unit StepBack(wpf::Stream& s) {
  const uint64_t end = s.Pos();
  const uint64_t floor = s.Record()->dwDocStart;
  const BYTE b = s.At(0);
  if (IsLineEnd(b)) return {wpf::UnitKind::LineEnd, 0};
  if ((b >= 0x20 && b <= 0x7F)) return {wpf::UnitKind::Shown, b};
  if (b == kHardHyphen) return {wpf::UnitKind::Shown, '-'};
  if (b == kExtended) {
    BYTE open = 0, number = 0, set = 0;
    if (end >= floor + kExtendedLen - 1 && s.ByteAt(end - 3, &open) && open == kExtended &&
        s.ByteAt(end - 2, &number) && s.ByteAt(end - 1, &set)) {
      s.Seek(end - 3);
      BYTE c = wpx::Wp5Extended(set, number);
      return {c != 0 ? wpf::UnitKind::Shown : wpf::UnitKind::Skipped, c};
    }
    s.Seek(end);
    return {wpf::UnitKind::Skipped, 0};
  }
  if (b > kExtended) {
    uint64_t start = end;
    bool matched = false;
    if (IsVariable(b)) {
      // Closing bytes: .. L(lo) L(hi) subfunction code; the opening byte lies L + 3 before.
      BYTE lo = 0, hi = 0, open = 0;
      if (end >= floor + 3 && s.ByteAt(end - 3, &lo) && s.ByteAt(end - 2, &hi)) {
        const uint64_t len = static_cast<uint64_t>(lo | hi << 8);
        if (end >= floor + len + 3 && s.ByteAt(end - 3 - len, &open) && open == b) {
          start = end - 3 - len;
          matched = true;
        }
      }
      s.Seek(end);
    } else {
      matched = s.FindBackward(floor, [b](BYTE x) { return x == b; });
      start = s.Pos();
    }
    if (!matched) {
      s.Seek(end);
      return {wpf::UnitKind::Skipped, 0};
    }
    BYTE sub = 0;
    if (IsVariable(b) && !s.ByteAt(start + 1, &sub)) sub = 0xFF;
    s.Seek(start);
    if (b == kTab || b == kIndent) return {wpf::UnitKind::Shown, '\t'};
    if (b == kTableEndOfLine && sub == kNextCell) return {wpf::UnitKind::Shown, '\t'};
    if (b == kTableEndOfLine || b == kTableEndOfPage) return {wpf::UnitKind::LineEnd, 0};
    return {wpf::UnitKind::Skipped, 0};
  }
  return {wpf::UnitKind::Skipped, 0};
}

}  // namespace

int16_t ReadHeader(WPDataStruct* r) {
  return wpx::ReadWpcHeader(r, 5);
}

void FirstPage(WPDataStruct* r) {
  wpx::WpcFirstPage(r, true);
}

int16_t NextChar(WPDataStruct* r) {
  wpf::Stream s(r, r->dwFileLen, kTraits.readSetsDataReady);
  for (;;) {
    if (!s.Ready(kLookAhead)) return WP_ENDOFTEXT;
    const BYTE b = s.At(0);
    if (IsLineEnd(b)) return WP_LINEEND;
    if (b > kExtended) {
      const BYTE sub = s.Has(1) ? s.At(1) : 0;
      if (!SkipCode(s)) return WP_ENDOFTEXT;
      if (b == kTab || b == kIndent) return '\t';
      if (b == kTableEndOfLine && sub == kNextCell) return '\t';
      if (b == kTableEndOfLine || b == kTableEndOfPage) return WP_LINEEND;
    } else if (b == kExtended) {
      // C0 number set C0; cut by the end of the file, it ends the text.
      if (!s.Has(kExtendedLen - 1)) {
        s.ToEnd();
        return WP_ENDOFTEXT;
      }
      const BYTE number = s.At(1), set = s.At(2);
      r->uCurrOffset += kExtendedLen - 1;  // on the closing byte
      if (BYTE c = wpx::Wp5Extended(set, number)) return c;
    } else if (b == kHardHyphen) {
      return '-';
    } else if (b >= 0x20 && b <= 0x7F) {
      return b;
    }
    r->uCurrOffset++;
  }
}

int16_t WordWrap(WPDataStruct* r, int16_t* count) {
  wpf::Stream s(r, r->dwFileLen, kTraits.readSetsDataReady);
  return wpf::WordWrapUnits(s, count, StepBack, wpx::IsWpcBreak);
}

int16_t LineLength(HDC dc, int16_t character, int16_t mode) {
  return wpf::LineLength(kTraits, dc, character, mode);
}

}  // namespace zkwp
