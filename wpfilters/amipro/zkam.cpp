#include "zkam.h"

#include <tess/hooks.h>

#include "scan.h"

namespace zkam {
namespace {

// The file starts with the "[ver]" section; the text follows the first "[edoc]" marker and
// the line end after it: it begins 8 bytes after the marker's '['.
constexpr BYTE kVersionTag[5] = {'[', 'v', 'e', 'r', ']'};
constexpr BYTE kDocTag[6] = {'[', 'e', 'd', 'o', 'c', ']'};
constexpr UINT kTextAfterDocTag = 8;

constexpr BYTE kLF = 10;
constexpr BYTE kCR = 13;
// Past this index the buffer slides before a character is looked at, so that the look-ahead
// of a tag, escape or style name (at most 51 bytes) stays inside the buffer.
constexpr WORD kSlideAbove = 7991;
// A style name is '@', at most 50 characters, '@'.
constexpr UINT kStyleLookahead = 51;

constexpr BYTE kZeroWidth[] = {13, 10};
constexpr BYTE kBreaks[] = {' ', '-', '.', '\t'};
constexpr wpf::FilterTraits kTraits = {true, true, kZeroWidth, 2, kBreaks, 4};

// The block read of this format also takes the file's length before each read.
void ReadBuffer(HFILE f, WPDataStruct* r) {
  r->dwFileLen = wpf::FileLength32(f);
  wpf::FillBuffer(f, r, kTraits.readSetsDataReady);
}

bool Slide(WPDataStruct* r) {
  return wpf::Slide(r, wpf::SlideDir::Forward, kTraits.readSetsDataReady);
}

}  // namespace

int16_t ReadHeader(WPDataStruct* r) {
  HFILE f = wpf::OpenDocFile(r);
  if (f == HFILE_ERROR) return 0;
  r->dwFilePtr = 0;
  r->TopBlock = 0;
  r->BlockStart[0] = 0;
  r->uCurrOffset = 0;
  ReadBuffer(f, r);
  _lclose(f);
  bool versioned = r->dwFileLen >= sizeof kVersionTag &&
                   std::memcmp(r->DZBuf, kVersionTag, sizeof kVersionTag) == 0;
  if (versioned) {
    bool found = wpf::SearchForward(
        r, sizeof kDocTag, kTraits.readSetsDataReady,
        [](const BYTE* p) { return std::memcmp(p, kDocTag, sizeof kDocTag) == 0; });
    if (!found) {
      TessSetRefusal(
          TESS_REFUSE_NOT_FORMAT,
          "not an Ami Pro document: the \"[edoc]\" marker that starts the text is missing");
      return 0;
    }
    uint64_t start = WPCurrentPos(r) + kTextAfterDocTag;
    r->dwDocStart = static_cast<DWORD>(start < r->dwFileLen ? start : r->dwFileLen);
  } else {
    // Without the version section there is no marker to look for: the whole file is text.
    r->dwDocStart = 0;
  }
  r->dwDocEnd = r->dwFileLen;
  r->dwFilePtr = r->dwDocStart;
  r->BlockStart[0] = r->dwDocStart;
  wpf::ResetView(r);
  return 1;
}

void FirstPage(WPDataStruct* r) {
  wpf::ReadFirstPage(r, kTraits, true);
}

int16_t NextChar(WPDataStruct* r) {
  const DWORD end = r->dwFileLen;
  for (;;) {
    if (WPCurrentPos(r) >= end) return WP_ENDOFTEXT;
    if (r->uCurrOffset > kSlideAbove && !Slide(r)) return WP_ENDOFTEXT;
    const WORD e = r->uCurrOffset;
    const BYTE b = r->DZBuf[e];
    BYTE next = 0;
    if (b == 0) return ' ';
    if (b == kLF) return WP_LINEEND;
    if (b == '<') {
      if (!wpf::ByteAt(r, e + 1u, end, &next)) return WP_ENDOFTEXT;
      if (next == '\\') {
        // '<', '\', c, x: the character c + 128; the position rests on x.
        BYTE c = 0;
        if (!wpf::ByteAt(r, e + 2u, end, &c)) return WP_ENDOFTEXT;
        r->uCurrOffset = static_cast<WORD>(e + 3);
        return static_cast<BYTE>(c + 128);
      }
      if (next == '<') {
        r->uCurrOffset = static_cast<WORD>(e + 1);
        return '<';
      }
      // A tag: everything up to and including the next '>'. One whose '>' is missing runs to
      // the end of the file.
      r->uCurrOffset = static_cast<WORD>(e + 1);
      for (;;) {
        if (WPCurrentPos(r) >= end) return WP_ENDOFTEXT;
        while (r->uCurrOffset > kSlideAbove)
          if (!Slide(r)) return WP_ENDOFTEXT;
        if (r->DZBuf[r->uCurrOffset] == '>') break;
        r->uCurrOffset++;
      }
      r->uCurrOffset++;
      continue;
    }
    if (b == '>') {
      if (wpf::ByteAt(r, e + 1u, end, &next) && next == '>') {
        r->uCurrOffset = static_cast<WORD>(e + 1);
        return '>';
      }
      // A '>' that neither closes a tag nor is doubled is dropped; what follows it is text.
      r->uCurrOffset++;
      continue;
    }
    if (b == '@') {
      // A style name: a second '@' within the next 51 bytes, before any carriage return.
      bool matched = false;
      for (UINT k = 1; k <= kStyleLookahead; k++) {
        if (!wpf::ByteAt(r, e + k, end, &next) || next == kCR) break;
        if (next == '@') {
          r->uCurrOffset = static_cast<WORD>(e + k + 1);
          matched = true;
          break;
        }
      }
      if (!matched) r->uCurrOffset++;
      continue;
    }
    if (b == '\t' || (b >= 32 && b <= 254)) return b;
    r->uCurrOffset++;
  }
}

int16_t WordWrap(WPDataStruct* r, int16_t* count) {
  return wpf::WordWrapCommon(kTraits, r, count);
}

int16_t LineLength(HDC dc, int16_t character, int16_t mode) {
  return wpf::LineLength(kTraits, dc, character, mode);
}

}  // namespace zkam
