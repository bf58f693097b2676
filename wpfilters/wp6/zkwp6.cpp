#include "zkwp6.h"

#include "stream.h"
#include "subtext.h"
#include "wpchars.h"
#include "wpcprefix.h"
#include "wpfilter.h"

namespace zkwp6 {
namespace {

constexpr BYTE kBreaks[] = {' ', '-', '\t', 128, 129, 132};
// A tab is measured like any character; nothing is zero-width.
constexpr wpf::FilterTraits kTraits = {false, false, nullptr, 0, kBreaks, 6};

// Bytes of the document area.
//   0x01..0x20 default international characters (kDefault)
//   0x21..0x7F ASCII
//   0x80, 0x81 soft and hard space; 0x84 hard hyphen
//   0x87..0x89, 0xB4..0xC5, 0xC7..0xD0 end of line (soft and hard returns, page ends, ...)
//   other 0x82..0xCF one-byte functions
//   0xD0..0xEF variable length: code, subfunction, total length L (16-bit LE, counted from the
//              code byte), ..., L (again), code; 0xD0 is the end-of-line group
//   0xF0..0xFF fixed length: from the code to the next byte of the same value, at least three
//              bytes; 0xF0 is an extended character: F0 number set F0
//   0xF1       undo bracket: F1 kind level(16-bit LE) F1. Text an author deleted stays in the
//              file for undo between an opening bracket (kind 0) and the closing one (kind 1)
//              of the same level; it is not part of the document and shows nothing.
//   0x85 0xBC  a soft hyphen where a line was broken inside a word, and that line's end; after a
//              hard hyphen (0x84 0xBC) too the word goes on in the next line: the pair is one
//              unit, shown as nothing (the hard hyphen as '-'), not as a line end. So is a soft
//              hyphen followed by a function of the end-of-line group (0x85 0xD0 ...).
constexpr BYTE kSoftSpace = 0x80, kHardSpace = 0x81, kHardHyphen = 0x84, kSoftHyphenEol = 0x85;
constexpr BYTE kHyphenReturn = 0xBC;
constexpr BYTE kUndo = 0xF1;
constexpr BYTE kUndoDeletedBegin = 0, kUndoDeletedEnd = 1;
constexpr unsigned kUndoLen = 5;
constexpr BYTE kVarFirst = 0xD0, kVarLast = 0xEF;
constexpr BYTE kExtended = 0xF0;
constexpr BYTE kTabGroup = 0xE0;
// A generated number (a note's, a page's): between DA 0E and DA 0F, its text as shown.
constexpr BYTE kNumberGroup = 0xDA, kNumberBegin = 0x0E,
               kNumberEnd = 0x0F;      // tabs and indents: shown as a tab, so words stay apart
constexpr unsigned kVarHeaderLen = 4;  // code, subfunction, L
constexpr unsigned kFixedMinLen = 3;
constexpr unsigned kExtendedLen = 4;
constexpr unsigned kLookAhead = 3;  // an extended character is read without a slide inside it

// The default international characters, bytes 1..32 (0 is passed over before this is used).
constexpr BYTE kDefault[33] = {
    0x20, 0xE5, 0xC5, 0xE6, 0xC6, 0xE4, 0xC4, 0xE1, 0xE0, 0xE2, 0xE3,
    0xC3, 0xE7, 0xC7, 0xEB, 0xE9, 0xC9, 0xE8, 0xEA, 0xED, 0xF1, 0xD1,
    0xF8, 0xD8, 0xF5, 0xD5, 0xF6, 0xD6, 0xFC, 0xDC, 0xFA, 0xF9, 0xDF,
};

bool IsLineEnd(BYTE b) {
  return (b >= 0x87 && b <= 0x89) || (b >= 0xB4 && b <= 0xC5) || (b >= 0xC7 && b <= 0xD0);
}
bool IsVariable(BYTE b) {
  return b >= kVarFirst && b <= kVarLast;
}

// A function's length as stored; a length too small to hold the function's own header is
// damage, and the function then covers its header only (the walk always moves on).
uint64_t VarLength(WORD stored) {
  return stored < kVarHeaderLen ? kVarHeaderLen : stored;
}

// Passes over the function at the current position; leaves the position on its last byte.
// False when the file ends inside it (the position is then the end).
bool SkipFunction(wpf::Stream& s) {
  const BYTE code = s.At(0);
  if (IsVariable(code)) {
    if (!s.Has(kVarHeaderLen - 1) || !s.Ensure(kVarHeaderLen - 1)) {
      s.ToEnd();
      return false;
    }
    const uint64_t last = s.Pos() + VarLength(s.U16At(2)) - 1;
    if (last >= s.Limit()) {
      s.ToEnd();
      return false;
    }
    return s.Seek(last);
  }
  // The closing byte is looked for from the third byte on.
  if (!s.Has(kFixedMinLen - 1)) {
    s.ToEnd();
    return false;
  }
  s.Seek(s.Pos() + 1);
  return s.FindForward(code);
}

// The undo bracket F1 kind level F1 at `at`: its kind and level. False when the bytes there are
// not one (the closing byte is missing or the file ends).
bool UndoBracketAt(wpf::Stream& s, uint64_t at, BYTE* kind, WORD* level) {
  BYTE b[kUndoLen] = {};
  for (unsigned i = 0; i < kUndoLen; i++)
    if (!s.ByteAt(at + i, &b[i])) return false;
  if (b[0] != kUndo || b[kUndoLen - 1] != kUndo) return false;
  *kind = b[1];
  *level = tess::ByteCursor(b + 2, 2).u16le();
  return true;
}

// On the opening bracket of deleted text (at `open`, of `level`): moves to the last byte of the
// closing bracket of the same level. Without one the deletion is not believed: false, and the
// position is back on the opening bracket's last byte.
bool SkipDeleted(wpf::Stream& s, uint64_t open, WORD level) {
  s.Seek(open + kUndoLen - 1);
  while (s.FindForward(kUndo)) {
    const uint64_t at = s.Pos();
    BYTE kind = 0;
    WORD l = 0;
    if (UndoBracketAt(s, at, &kind, &l) && kind == kUndoDeletedEnd && l == level)
      return s.Seek(at + kUndoLen - 1);
    s.Seek(at);
  }
  s.Seek(open + kUndoLen - 1);
  return false;
}

// The display code of a one-byte character, or 0 for a byte that shows nothing.
BYTE Shown(BYTE b) {
  if (b >= 1 && b <= 0x20) return kDefault[b];
  if (b >= 0x21 && b <= 0x7F) return b;
  if (b == kSoftSpace || b == kHardSpace) return ' ';
  if (b == kHardHyphen) return '-';
  return 0;
}

// The unit that ends at the current byte, for the backward walk of WordWrap; the stream is left
// on the unit's first byte.
wpf::Unit StepBack(wpf::Stream& s) {
  const uint64_t end = s.Pos();
  const uint64_t floor = s.Record()->dwDocStart;
  const BYTE b = s.At(0);
  BYTE before = 0;
  if (b == kHyphenReturn && end > floor && s.ByteAt(end - 1, &before) &&
      (before == kHardHyphen || before == kSoftHyphenEol))
    return before == kHardHyphen ? wpf::Unit{wpf::UnitKind::Shown, '-'}
                                 : wpf::Unit{wpf::UnitKind::Skipped, 0};
  s.Seek(end);
  if (IsLineEnd(b)) return {wpf::UnitKind::LineEnd, 0};
  if (b < kVarFirst) {
    BYTE c = Shown(b);
    return {c != 0 ? wpf::UnitKind::Shown : wpf::UnitKind::Skipped, c};
  }
  uint64_t start = end;
  bool matched = false;
  BYTE number = 0, set = 0;
  if (IsVariable(b)) {
    // Closing bytes: .. L(lo) L(hi) code; the opening byte lies L - 1 before.
    BYTE closing[2] = {}, open = 0;
    if (end >= floor + 2 && s.ByteAt(end - 2, &closing[0]) && s.ByteAt(end - 1, &closing[1])) {
      const uint64_t len = VarLength(tess::ByteCursor(closing, sizeof closing).u16le());
      if (end >= floor + len - 1 && s.ByteAt(end - (len - 1), &open) && open == b) {
        start = end - (len - 1);
        matched = true;
      }
    }
  } else if (b == kExtended && end >= floor + kExtendedLen - 1 && s.ByteAt(end - 3, &number) &&
             number == kExtended) {
    start = end - 3;
    matched = s.ByteAt(end - 2, &number) && s.ByteAt(end - 1, &set);
    if (matched) {
      s.Seek(start);
      BYTE c = wpx::Wp6Extended(set, number);
      return {c != 0 ? wpf::UnitKind::Shown : wpf::UnitKind::Skipped, c};
    }
  } else if (end >= floor + kFixedMinLen - 1) {
    s.Seek(end - 1);
    matched = s.FindBackward(floor, [b](BYTE x) { return x == b; });
    start = s.Pos();
    BYTE kind = 0;
    WORD level = 0;
    if (matched && b == kUndo && end == start + kUndoLen - 1 &&
        UndoBracketAt(s, start, &kind, &level) && kind == kUndoDeletedEnd) {
      // The walk passes over deleted text as NextChar does: back to its opening bracket.
      s.Seek(start);
      while (s.FindBackward(floor, [](BYTE x) { return x == kUndo; })) {
        const uint64_t at = s.Pos();
        BYTE k = 0;
        WORD l = 0;
        if (UndoBracketAt(s, at, &k, &l) && k == kUndoDeletedBegin && l == level) {
          start = at;
          break;
        }
        s.Seek(at);
      }
    }
  }
  s.Seek(matched ? start : end);
  if (matched && b == kTabGroup) return {wpf::UnitKind::Shown, '\t'};
  return {wpf::UnitKind::Skipped, 0};
}

}  // namespace

int16_t ReadHeader(WPDataStruct* r) {
  return wpx::ReadWpcHeader(r, 6);
}

void FirstPage(WPDataStruct* r) {
  wpx::WpcFirstPage(r, false);
}

namespace {

// What the stream met besides a character: the end of the range it reads (the document, or a
// packet's text), a function that shows a packet's text, or the closing byte of the function
// that ends a note's number.
constexpr int16_t kRangeEnd = -1;
constexpr int16_t kShowsText = -2;
constexpr int16_t kAfterNoteNumber = -3;

struct Met {
  uint64_t start = 0;  // the function's first byte
  uint64_t last = 0;   // its last byte
  SubKind kind = SubKind::None;
  WORD pid = 0;
};

// The closing byte of a note's number function (D7 01 length ... length D7) at `pos`, as the
// stream rests on it after the function's mark: the function's first byte, or 0.
uint64_t NoteNumberEndClosedAt(wpf::Stream& s, uint64_t pos, uint64_t floor) {
  BYTE lo = 0, hi = 0, open = 0, sub = 0;
  if (pos < floor + kVarHeaderLen || !s.ByteAt(pos - 2, &lo) || !s.ByteAt(pos - 1, &hi)) return 0;
  const uint64_t len = static_cast<uint64_t>(lo | hi << 8);
  uint64_t start = 0;
  if (len >= kVarHeaderLen && pos >= floor + len - 1) {
    start = pos - (len - 1);
    if (!s.ByteAt(start, &open) || !s.ByteAt(start + 1, &sub) || open != kNoteGroup ||
        sub != kNoteNumberEnd)
      start = 0;
  }
  s.Seek(pos);
  return start;
}

// The stream from the current position up to `limit`: the next character or line end, or one of
// the codes above. Functions that show a packet's text are reported only in the document area.
int16_t StreamChar(WPDataStruct* r, DWORD limit, bool inDocument, Met* met,
                   uint64_t openingAt = UINT64_MAX) {
  wpf::Stream s(r, limit, kTraits.readSetsDataReady);
  for (;;) {
    if (!s.Ready(kLookAhead)) return kRangeEnd;
    const BYTE b = s.At(0);
    if (b >= kVarFirst) {
      const uint64_t start = s.Pos();
      if (inDocument && b == kNoteGroup && start != openingAt) {
        if (const uint64_t fn = NoteNumberEndClosedAt(s, start, r->dwDocStart)) {
          *met = Met{fn, start, SubKind::Note, 0};
          return kAfterNoteNumber;
        }
        if (!s.Ensure(0)) return kRangeEnd;
      }
      BYTE head[kVarHeaderLen + 4] = {};
      size_t headLen = 0;
      if (inDocument && IsVariable(b)) {
        for (; headLen < sizeof head && s.Has(headLen); headLen++)
          if (!s.ByteAt(start + headLen, &head[headLen])) break;
        s.Seek(start);
        if (!s.Ensure(kVarHeaderLen)) return kRangeEnd;
      }
      BYTE headSub = 0;
      if (IsVariable(b) && s.Has(1)) headSub = s.At(1);
      if (!SkipFunction(s)) return kRangeEnd;
      BYTE kind = 0;
      WORD level = 0;
      WORD pid = 0;
      if (headLen > 0 && (head[0] == kNoteGroup || head[0] == kHeaderFooterGroup) &&
          (KindOf(head, headLen, &pid) != SubKind::None ||
           (head[0] == kNoteGroup && head[1] == kNoteNumberEnd))) {
        *met = Met{start, s.Pos(), KindOf(head, headLen, &pid), pid};
        return kShowsText;
      }
      if (!inDocument && b == kNumberGroup && headSub == kNumberBegin) {
        // A note's text begins with its number, which the mark already showed: passed over up
        // to the end of the number (when there is one).
        const uint64_t after = s.Pos();
        bool closed = false;
        while (!closed && s.FindForward(kNumberGroup)) {
          const uint64_t at = s.Pos();
          BYTE sub = 0;
          closed = s.ByteAt(at + 1, &sub) && sub == kNumberEnd && s.Seek(at) && s.Ensure(0) &&
                   SkipFunction(s);
          if (!closed) s.Seek(at);
        }
        if (!closed) s.Seek(after);
        if (!s.Ensure(0)) return kRangeEnd;
      } else if (b == kUndo && s.Pos() == start + kUndoLen - 1 &&
                 UndoBracketAt(s, start, &kind, &level) && kind == kUndoDeletedBegin) {
        SkipDeleted(s, start, level);
        if (!s.Ensure(0)) return kRangeEnd;
      } else if (b == kExtended && s.Pos() == start + kExtendedLen - 1) {
        // F0 number set F0: shown as its Windows-1252 form where it has one.
        BYTE number = 0, set = 0;
        if (!s.ByteAt(start + 1, &number) || !s.ByteAt(start + 2, &set)) return kRangeEnd;
        s.Seek(start + kExtendedLen - 1);
        if (!s.Ensure(0)) return kRangeEnd;
        if (BYTE c = wpx::Wp6Extended(set, number)) {
          wpx::NameWp6Extended(r, c, set, number);
          return c;
        }
      } else if (!s.Ensure(0)) {
        return kRangeEnd;
      } else if (IsLineEnd(s.At(0))) {
        return WP_LINEEND;  // the end-of-line group
      } else if (b == kTabGroup) {
        return '\t';
      }
    } else if (b == kSoftHyphenEol && s.Has(1) && s.At(1) == kVarFirst) {
      // A soft hyphen where a line was broken, then that line's end as a function of the
      // end-of-line group: the word goes on.
      r->uCurrOffset++;
      if (!SkipFunction(s)) return kRangeEnd;
    } else if ((b == kHardHyphen || b == kSoftHyphenEol) && s.Has(1) && s.At(1) == kHyphenReturn) {
      r->uCurrOffset++;  // on the line end, which belongs to the hyphen
      if (b == kHardHyphen) return '-';
    } else if (IsLineEnd(b)) {
      return WP_LINEEND;
    } else if (BYTE c = Shown(b)) {
      return c;
    }
    r->uCurrOffset++;
  }
}

// Puts the position on `pos` (in the document area or a packet's text).
bool MoveTo(WPDataStruct* r, uint64_t pos) {
  wpf::Stream s(r, r->dwFileLen, kTraits.readSetsDataReady);
  return s.Seek(pos) && s.Ensure(0);
}

}  // namespace

// The document area is the stream; a header or footer shows its packet's text where its
// function stands, followed by a line end, and a note shows "[number] text": '[' at the note's
// function, the number as the document has it, then ']' at the function that closes the number
// and its text. Positions before the document area lie in a packet's text. The text's end
// leads back to the function that shows it, so the stream goes on where it left.
int16_t NextChar(WPDataStruct* r) {
  // Each turn moves forward in the document past a function, or into a text whose end leads
  // past the function that shows it: the loop ends.
  uint64_t openingAt = UINT64_MAX;
  for (;;) {
    const uint64_t pos = WPCurrentPos(r);
    if (pos < r->dwDocStart) {
      Prefix prefix(r);
      SubText text;
      if (!prefix.TextAt(pos, &text)) return WP_ENDOFTEXT;
      if (pos >= text.begin && pos < text.end) {
        Met met;
        const int16_t c = StreamChar(r, static_cast<DWORD>(text.end), false, &met);
        if (c != kRangeEnd) {
          // The text's last byte: the next position must still say "this text is over", and its
          // end may be where the document area or another packet begins.
          if (WPCurrentPos(r) + 1 >= text.end && !MoveTo(r, text.packet)) return WP_ENDOFTEXT;
          return c;
        }
      }
      Reference ref;
      if (!prefix.FirstReference(text.pid, &ref)) return WP_ENDOFTEXT;
      if (ref.kind == SubKind::HeaderFooter) {
        if (!MoveTo(r, ref.end - 1)) return WP_ENDOFTEXT;
        return WP_LINEEND;
      }
      if (!MoveTo(r, (ref.markEnd != 0 ? ref.markEnd : ref.end) - 1)) return WP_ENDOFTEXT;
      return ' ';
    }
    Met met;
    const int16_t c = StreamChar(r, r->dwFileLen, true, &met, openingAt);
    openingAt = UINT64_MAX;
    if (c == kRangeEnd) return WP_ENDOFTEXT;
    if (c != kShowsText && c != kAfterNoteNumber) return c;
    Prefix prefix(r);
    Reference ref;
    SubText text;
    WORD pid = met.pid;
    if (c == kAfterNoteNumber) {
      // On the closing byte of a note's number, after its ']': the note's text follows.
      if (prefix.NoteClosedAt(met.start, &pid, &ref) && prefix.TextOf(pid, &text) &&
          MoveTo(r, text.begin - 1))
        return ' ';
      // Not the end of a shown note's number: the byte is read again as a function's opening.
      openingAt = met.last;
      if (!MoveTo(r, met.last)) return WP_ENDOFTEXT;
      continue;
    }
    if (met.kind == SubKind::None) {
      // The function that closes a note's number: ']' when it belongs to a shown note, with the
      // position on its length so that the next call rests on its closing byte.
      if (prefix.NoteClosedAt(met.start, &pid, &ref) && prefix.TextOf(pid, &text) &&
          MoveTo(r, met.last - 1))
        return ']';
    } else if (prefix.FirstReference(pid, &ref, met.start) && ref.start == met.start &&
               prefix.TextOf(pid, &text)) {
      if (met.kind == SubKind::Note && ref.markStart != 0) {
        if (!MoveTo(r, met.last)) return WP_ENDOFTEXT;
        return '[';
      }
      if (!MoveTo(r, text.begin)) return WP_ENDOFTEXT;
      continue;
    }
    if (!MoveTo(r, met.last)) return WP_ENDOFTEXT;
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

}  // namespace zkwp6
