#include "zkwps.h"

#include <tess/bytes.h>
#include <tess/hooks.h>
#include <tess/storage.h>

#include "scan.h"

namespace zkwps {
namespace {

// Single-stream document: byte 0 = 1, byte 1 = FE, byte 17 = 1B; the text runs from byte 256
// to the 32-bit end offset at byte 38.
constexpr size_t kEndOffsetAt = 38;
constexpr DWORD kTextStart = 256;
constexpr char kDocumentStream[] = "MN0";
// Compound file: the text record is D0 02 at m with 60 00 at m + 6; the text begins at m + 112
// and its length plus 256 is the 32-bit value at m + 8.
constexpr BYTE kRecordTag[2] = {0xD0, 0x02};
constexpr BYTE kRecordCheck[2] = {0x60, 0x00};
constexpr UINT kRecordWindow = 12;  // tag, check bytes and length: bytes m .. m + 11
constexpr UINT kTextAfterRecord = 112;

constexpr BYTE kLF = 10;  // ends a line

constexpr BYTE kZeroWidth[] = {13};
constexpr BYTE kBreaks[] = {' ', '\t'};
constexpr wpf::FilterTraits kTraits = {true, true, kZeroWidth, 1, kBreaks, 2};

// An end beyond the file shows what the file holds; one before the start, nothing.
DWORD ClampEnd(uint64_t end, DWORD start, DWORD fileLen) {
  if (end > fileLen) end = fileLen;
  return static_cast<DWORD>(end < start ? start : end);
}

// The text record of a compound file, searched for byte by byte through the file.
bool FindRecord(WPDataStruct* r) {
  for (;;) {
    bool found = wpf::SearchForward(r, kRecordWindow, kTraits.readSetsDataReady, [](const BYTE* p) {
      return std::memcmp(p, kRecordTag, 2) == 0;
    });
    if (!found) return false;
    const BYTE* p = r->DZBuf + r->uCurrOffset;
    if (std::memcmp(p + 6, kRecordCheck, 2) == 0) {
      uint64_t start = WPCurrentPos(r) + kTextAfterRecord;
      if (start > r->dwFileLen) start = r->dwFileLen;
      r->dwDocStart = static_cast<DWORD>(start);
      // The length field counts the record's 256-byte head: a value below that is empty.
      DWORD n = tess::ByteCursor(p + 8, 4).u32le();
      uint64_t textBytes = n >= kTextStart ? n - kTextStart : 0;
      r->dwDocEnd = ClampEnd(start + textBytes, r->dwDocStart, r->dwFileLen);
      return true;
    }
    r->uCurrOffset++;
  }
}

// The compound file's stream "MN0" holds a single-stream document (every Works 3 and 4
// compound document seen so far, whose text record the byte search does not find): the header
// with FE as its second byte and the text's end offset at 38, and the text from 256. The
// document is then read from the stream, and every offset in the record is an offset in it.
bool ReadFromStream(WPDataStruct* r) {
  HFILE f = wpf::OpenDocStream(r, kDocumentStream);
  if (f == HFILE_ERROR) return false;
  const DWORD len = wpf::FileLength32(f);
  BYTE head[kEndOffsetAt + 4];
  const bool ok =
      len > kTextStart && TessReadAt(f, 0, head, sizeof head) == sizeof head && head[1] == 0xFE;
  _lclose(f);
  if (!ok) {
    r->DocStream[0] = '\0';
    return false;
  }
  r->dwFileLen = len;
  r->dwDocStart = kTextStart;
  r->dwDocEnd =
      ClampEnd(tess::ByteCursor(head, sizeof head).u32leAt(kEndOffsetAt), kTextStart, len);
  return true;
}

}  // namespace

int16_t ReadHeader(WPDataStruct* r) {
  HFILE f = wpf::OpenDocFile(r);
  if (f == HFILE_ERROR) return 0;
  r->dwFileLen = wpf::FileLength32(f);
  r->TopBlock = 0;
  r->BlockStart[0] = 0;
  r->dwFilePtr = 0;
  r->uCurrOffset = 0;
  wpf::FillBuffer(f, r, kTraits.readSetsDataReady);
  const DWORD len = r->dwFileLen;
  bool ok = false;
  if (TessIsCompoundFile(r->DZBuf, len)) {
    // No text record: the text is taken from the document stream inside the compound file.
    ok = FindRecord(r) || ReadFromStream(r);
    if (ok) r->dwFilePtr = r->dwDocStart;
  } else if (len > kEndOffsetAt + 3 && r->DZBuf[0] == 1 && r->DZBuf[1] == 0xFE &&
             r->DZBuf[17] == 0x1B) {
    r->dwDocStart = kTextStart < len ? kTextStart : len;
    r->dwDocEnd =
        ClampEnd(tess::ByteCursor(r->DZBuf, kDZBufSize).u32leAt(kEndOffsetAt), r->dwDocStart, len);
    r->dwFilePtr = r->dwDocStart;
    ok = true;
  }
  _lclose(f);
  r->uCurrOffset = 0;
  if (!ok) TessSetRefusal(TESS_REFUSE_NOT_FORMAT, "not a Works document: no text found in it");
  return ok ? 1 : 0;
}

void FirstPage(WPDataStruct* r) {
  r->TopBlock = 0;
  r->BlockStart[0] = 0;
  wpf::ReadFirstPage(r, kTraits);
}

int16_t NextChar(WPDataStruct* r) {
  return wpf::NextSevenBitChar(r, kTraits, kLF, true);
}

int16_t WordWrap(WPDataStruct* r, int16_t* count) {
  return wpf::WordWrapCommon(kTraits, r, count);
}

int16_t LineLength(HDC dc, int16_t character, int16_t mode) {
  return wpf::LineLength(kTraits, dc, character, mode);
}

}  // namespace zkwps
