#include "zkwp.h"

#include <tess/bytes.h>
#include <tess/hooks.h>

#include <cstdio>
#include <vector>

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
//   0x20..0x7F ASCII; 0xA9 hard hyphen, 0xAA a hard hyphen where a line ends
//   0x8C hard return at a soft page break: end of line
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
constexpr BYTE kHardHyphen = 0xA9, kHardHyphenEol = 0xAA;
constexpr BYTE kHardReturnSoftPage = 0x8C;
constexpr BYTE kExtended = 0xC0;
constexpr BYTE kTab = 0xC1, kIndent = 0xC2;
constexpr BYTE kVarFirst = 0xD0, kVarLast = 0xDF;
constexpr unsigned kExtendedLen = 4;
constexpr unsigned kVarHeaderLen = 4;  // code, subfunction, L
// NextChar keeps this many bytes after the current one in the buffer: an extended character
// is read without sliding in its middle.
constexpr unsigned kLookAhead = 5;

bool IsLineEnd(BYTE b) {
  return b == kHardReturn || b == kSoftPage || b == kHardPage || b == kSoftReturn ||
         b == kHardReturnSoftPage;
}
bool IsVariable(BYTE b) {
  return b >= kVarFirst && b <= kVarLast;
}

// Codes that hold text the document shows: a header or footer (D5 00) where it is defined,
// followed by a line end, and a footnote or endnote (D6 00, D6 01) where its mark stands, as
// "[number] text". Their bytes, after code, subfunction and length:
//   header or footer: 16 bytes of definition, the text
//   footnote: flags, number (16-bit), a count n, 2 x (n + 1) bytes of line counts, 2 bytes,
//             the text
//   endnote:  flags, number (16-bit), 4 bytes, the text
// and the closing bytes L(lo) L(hi) subfunction code. The stream walks the text inside the code;
// where it stands is told by the position alone: the closing bytes end the text, and the mark
// is shown on the code's first bytes.
constexpr BYTE kHeaderFooter = 0xD5, kNote = 0xD6;
constexpr BYTE kFootnote = 0, kEndnote = 1;
constexpr unsigned kHeaderFooterPreamble = 16;
constexpr unsigned kEndnotePreamble = 7;
constexpr unsigned kTrailerLen = 4;
constexpr unsigned kMaxMark = 8;  // "[65535] "

struct Inner {
  BYTE code = 0, sub = 0;
  uint64_t open = 0, close = 0;         // the code's first and last byte
  uint64_t textBegin = 0, textEnd = 0;  // the text: [textBegin, textEnd), the closing bytes after
  WORD number = 0;
};

// The code with text whose first byte is at `open`, checked against its closing bytes. Leaves
// the position anywhere: the caller seeks back.
bool InnerAt(wpf::Stream& s, uint64_t open, Inner* out) {
  BYTE h[kVarHeaderLen + 4] = {};
  for (unsigned i = 0; i < sizeof h; i++)
    if (!s.ByteAt(open + i, &h[i])) return false;
  tess::ByteCursor c(h, sizeof h);
  Inner in;
  in.code = c.u8();
  in.sub = c.u8();
  const WORD len = c.u16le();
  c.u8();  // flags
  in.number = c.u16le();
  const BYTE lines = c.u8();
  uint64_t preamble = 0;
  if (in.code == kHeaderFooter && in.sub == 0)
    preamble = kHeaderFooterPreamble;
  else if (in.code == kNote && in.sub == kFootnote)
    preamble = 2u * lines + 8;
  else if (in.code == kNote && in.sub == kEndnote)
    preamble = kEndnotePreamble;
  else
    return false;
  in.open = open;
  in.close = open + kVarHeaderLen - 1 + len;
  in.textBegin = open + kVarHeaderLen + preamble;
  if (len < kTrailerLen || in.close + 1 - kTrailerLen < in.textBegin) return false;
  in.textEnd = in.close + 1 - kTrailerLen;
  BYTE t[kTrailerLen] = {};
  for (unsigned i = 0; i < kTrailerLen; i++)
    if (!s.ByteAt(in.textEnd + i, &t[i])) return false;
  if (tess::ByteCursor(t, 2).u16le() != len || t[2] != in.sub || t[3] != in.code) return false;
  *out = in;
  return true;
}

// The byte k places before the current one, or false before the document area; the position
// is kept.
bool ByteBefore(wpf::Stream& s, unsigned k, BYTE* out) {
  const uint64_t pos = s.Pos();
  if (pos < s.Record()->dwDocStart + k) return false;
  if (s.Record()->uCurrOffset >= k) {
    *out = s.Record()->DZBuf[s.Record()->uCurrOffset - k];
    return true;
  }
  const bool ok = s.ByteAt(pos - k, out);
  s.Seek(pos);
  return ok && s.Ensure(kLookAhead);
}

// "[number] " of a note.
unsigned NoteMark(WORD number, char* mark) {
  return static_cast<unsigned>(std::snprintf(mark, kMaxMark + 1, "[%u] ", number));
}

// MarkAt's answers besides a character.
constexpr int kNoMark = -1, kIntoText = -2, kStreamLost = -3;

// At `pos`, one of the first bytes of a note's code: the character of its mark there, or
// kIntoText after the mark (the position is then on the note's text). kNoMark elsewhere.
int MarkAt(wpf::Stream& s, uint64_t pos) {
  for (unsigned k = 1; k <= kMaxMark; k++) {
    BYTE open = 0, sub = 0;
    if (!ByteBefore(s, k, &open)) return kNoMark;
    if (open != kNote) continue;
    if (k == 1)
      sub = s.At(0);
    else if (!ByteBefore(s, k - 1, &sub))
      return kStreamLost;
    if (sub > kEndnote) continue;
    Inner in;
    const bool found = InnerAt(s, pos - k, &in);
    if (!s.Seek(pos) || !s.Ensure(kLookAhead)) return kStreamLost;
    if (!found) continue;
    char mark[kMaxMark + 1];
    const unsigned n = NoteMark(in.number, mark);
    if (k < n) return static_cast<BYTE>(mark[k]);
    if (k == n) return s.Seek(in.textBegin) ? kIntoText : kStreamLost;
  }
  return kNoMark;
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
  if (b == kHardHyphen || b == kHardHyphenEol) return {wpf::UnitKind::Shown, '-'};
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

namespace {

// The Far East edition of WordPerfect 5.1 keeps its text as two-byte characters, each letter
// after a lead byte '!': shown as this filter reads WordPerfect 5, every letter would follow a
// "!". Such a document is told by its first bytes of text and refused.
constexpr size_t kFarEastSample = 8192;
constexpr size_t kFarEastMinLetters = 16;

bool LooksFarEast(WPDataStruct* r) {
  HFILE f = wpf::OpenDocFile(r);
  if (f == HFILE_ERROR) return false;
  std::vector<BYTE> sample(kFarEastSample);
  const int64_t got = TessReadAt(f, r->dwDocStart, sample.data(), sample.size());
  _lclose(f);
  size_t letters = 0, led = 0;
  for (int64_t i = 1; i < got; i++) {
    const BYTE b = sample[static_cast<size_t>(i)];
    const BYTE lower = b | 0x20;
    if (lower < 'a' || lower > 'z') continue;
    letters++;
    if (sample[static_cast<size_t>(i - 1)] == '!') led++;
  }
  return letters >= kFarEastMinLetters && 2 * led >= letters;
}

}  // namespace

int16_t ReadHeader(WPDataStruct* r) {
  if (wpx::ReadWpcHeader(r, 5) == 0) return 0;
  if (LooksFarEast(r)) {
    TessSetRefusal(TESS_REFUSE_UNSUPPORTED,
                   "a WordPerfect 5.1 Far East document: its two-byte characters cannot be shown");
    return 0;
  }
  return 1;
}

void FirstPage(WPDataStruct* r) {
  wpx::WpcFirstPage(r, true);
}

int16_t NextChar(WPDataStruct* r) {
  wpf::Stream s(r, r->dwFileLen, kTraits.readSetsDataReady);
  for (;;) {
    if (!s.Ready(kLookAhead)) return WP_ENDOFTEXT;
    const uint64_t pos = s.Pos();
    Inner in;
    // The closing bytes of a code with text: its text is over.
    if (s.Has(kTrailerLen - 1) && (s.At(3) == kHeaderFooter || s.At(3) == kNote) &&
        s.At(2) <= kEndnote) {
      const uint64_t len = s.U16At(0);
      const bool closes = pos + kTrailerLen - 1 >= len + kVarHeaderLen - 1 &&
                          InnerAt(s, pos + kTrailerLen - 1 - (len + kVarHeaderLen - 1), &in) &&
                          in.textEnd == pos;
      if (!s.Seek(closes ? in.close : pos) || !s.Ensure(closes ? 0 : kLookAhead))
        return WP_ENDOFTEXT;
      if (closes) return in.code == kHeaderFooter ? WP_LINEEND : ' ';
    }
    // The first bytes of a note's code show its mark.
    const int mark = MarkAt(s, pos);
    if (mark == kStreamLost) return WP_ENDOFTEXT;
    if (mark == kIntoText) continue;
    if (mark >= 0) return static_cast<int16_t>(mark);
    const BYTE b = s.At(0);
    if (IsLineEnd(b)) return WP_LINEEND;
    if ((b == kHeaderFooter || b == kNote) && InnerAt(s, pos, &in)) {
      if (in.code == kNote) {
        if (!s.Seek(pos) || !s.Ensure(kLookAhead)) return WP_ENDOFTEXT;
        return '[';
      }
      if (!s.Seek(in.textBegin)) return WP_ENDOFTEXT;
      continue;
    }
    if (!s.Seek(pos) || !s.Ensure(kLookAhead)) return WP_ENDOFTEXT;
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
      if (BYTE c = wpx::Wp5Extended(set, number)) {
        wpx::NameWp5Extended(r, c, set, number);
        return c;
      }
    } else if (b == kHardHyphen || b == kHardHyphenEol) {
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
