#include "zka.h"

#include <emmintrin.h>
#include <strings.h>
#include <tess/bytes.h>
#include <tess/hooks.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "frame/frame.h"
#include "lines.h"
#include "scan.h"

namespace zka {
namespace {

constexpr BYTE kZeroWidth[] = {13, 10};
constexpr BYTE kBreaks[] = {' ', '-', '\t'};
constexpr wpf::FilterTraits kTraits = {true, true, kZeroWidth, 2, kBreaks, 3};

constexpr BYTE kNUL = 0;
constexpr BYTE kLF = 10;
constexpr BYTE kCR = 13;
// What a character without a Windows-1252 byte shows as.
constexpr BYTE kStandIn = '?';

// The file's start decides how its bytes are characters: a byte-order mark names UTF-8 or
// UTF-16; without one, text whose bytes above 127 all form valid UTF-8 sequences (and at least
// one does) is UTF-8; anything else is Windows-1252, byte for byte. Only this much of the start
// is looked at, so that a large file opens at once.
constexpr size_t kSniffBytes = 65536;

// The length of the UTF-8 sequence a lead byte starts (0 for a byte that cannot start one).
int SequenceLength(BYTE b) {
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// Decodes the sequence at `p` (`n` bytes available); answers the character and its length, or
// 0 for a sequence that is not valid UTF-8 (an overlong form, a surrogate, past U+10FFFF, a
// missing continuation).
int DecodeUtf8(const BYTE* p, size_t n, uint32_t* cp) {
  int len = SequenceLength(p[0]);
  if (len == 0 || static_cast<size_t>(len) > n) return 0;
  if (len == 1) {
    *cp = p[0];
    return 1;
  }
  uint32_t c = p[0] & (0x7F >> len);
  for (int i = 1; i < len; i++) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    c = (c << 6) | (p[i] & 0x3F);
  }
  static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *cp = c;
  return len;
}

// True when every byte above 127 of `p` belongs to a valid UTF-8 sequence and at least one
// does; a sequence cut by the end of the sample counts as valid.
bool LooksUtf8(const BYTE* p, size_t n, bool cutAtEnd) {
  bool multi = false;
  for (size_t i = 0; i < n;) {
    // Runs of ASCII 16 bytes at a time: a large file's start is looked at as fast as a small one.
    while (i + 16 <= n &&
           _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))) == 0)
      i += 16;
    if (i == n) break;
    if (p[i] < 0x80) {
      i++;
      continue;
    }
    uint32_t cp;
    int len = DecodeUtf8(p + i, n - i, &cp);
    if (len == 0) {
      int want = SequenceLength(p[i]);
      return cutAtEnd && want > 0 && i + static_cast<size_t>(want) > n && multi;
    }
    multi = true;
    i += static_cast<size_t>(len);
  }
  return multi;
}

BYTE ToAnsi(uint32_t cp) {
  if (cp < 0x80) return static_cast<BYTE>(cp);
  return TessUnicodeToChar(ANSI_CHARSET, cp, kStandIn);
}

// `bytes` bytes at file offset `at`, for a character the buffer holds only the start of.
size_t ReadFromFile(WPDataStruct* r, uint64_t at, BYTE* out, size_t bytes) {
  HFILE f = wpf::AcquireDocFile(r);
  if (f == HFILE_ERROR) return 0;
  int64_t got = TessReadAt(f, at, out, bytes);
  wpf::ReleaseDocFile(r, f);
  return got > 0 ? static_cast<size_t>(got) : 0;
}

// Up to 4 bytes from the current position, from the buffer or, across its end, from the file.
size_t PeekBytes(WPDataStruct* r, BYTE* out, size_t want) {
  uint64_t pos = WPCurrentPos(r);
  if (pos + want > r->dwFileLen) want = static_cast<size_t>(r->dwFileLen - pos);
  if (r->uCurrOffset + want <= kDZBufSize) {
    std::memcpy(out, r->DZBuf + r->uCurrOffset, want);
    return want;
  }
  return ReadFromFile(r, pos, out, want);
}

// The UTF-16 unit at the current position (which is its first byte).
bool Unit16(WPDataStruct* r, uint16_t* unit) {
  BYTE b[2];
  if (PeekBytes(r, b, 2) != 2) return false;
  *unit = r->TextEncoding == TE_UTF16LE ? static_cast<uint16_t>(b[0] | (b[1] << 8))
                                        : static_cast<uint16_t>((b[0] << 8) | b[1]);
  return true;
}

// Whether the byte at the current position begins a character: every byte in Windows-1252,
// every byte but a continuation byte in UTF-8, the first byte of a unit in UTF-16 (a low
// surrogate belongs to the unit before it).
bool StartsCharacter(WPDataStruct* r) {
  switch (r->TextEncoding) {
    case TE_UTF8: return (r->DZBuf[r->uCurrOffset] & 0xC0) != 0x80;
    case TE_UTF16LE:
    case TE_UTF16BE: {
      if ((WPCurrentPos(r) - r->dwDocStart) % 2 != 0) return false;
      uint16_t u = 0;
      return Unit16(r, &u) && !(u >= 0xDC00 && u <= 0xDFFF);
    }
    default: return true;
  }
}

// The character at the current position, which starts one; the position does not move.
uint32_t CharAt(WPDataStruct* r) {
  uint32_t cp = r->DZBuf[r->uCurrOffset];
  if (r->TextEncoding == TE_UTF8 && cp >= 0x80) {
    BYTE seq[4];
    size_t have = PeekBytes(r, seq, 4);
    if (have == 0 || DecodeUtf8(seq, have, &cp) == 0) return kStandIn;
  } else if (r->TextEncoding == TE_UTF16LE || r->TextEncoding == TE_UTF16BE) {
    BYTE b[4];
    const size_t have = PeekBytes(r, b, 4);
    auto unit = [&](int i) {
      return r->TextEncoding == TE_UTF16LE ? static_cast<uint32_t>(b[i] | (b[i + 1] << 8))
                                           : static_cast<uint32_t>((b[i] << 8) | b[i + 1]);
    };
    if (have < 2) return kStandIn;
    cp = unit(0);
    if (cp >= 0xD800 && cp <= 0xDBFF && have == 4 && unit(2) >= 0xDC00 && unit(2) <= 0xDFFF)
      cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(2) - 0xDC00);  // a pair
    else if (cp >= 0xD800 && cp <= 0xDFFF)
      cp = kStandIn;  // half a pair
  }
  return cp;
}

// The display code for character `cp`; records in the record the character a stand-in is for.
int16_t Shown(WPDataStruct* r, uint32_t cp) {
  const BYTE b = ToAnsi(cp);
  WPNameChar(r, (b == kStandIn && cp != kStandIn) ? cp : 0);
  return b;
}

// The encoding a host asked for (TESS_TEXT_ENCODING: utf-8 or cp1252), or -1 to guess.
int RequestedEncoding() {
  const char* e = std::getenv("TESS_TEXT_ENCODING");
  if (e == nullptr) return -1;
  if (::strcasecmp(e, "utf-8") == 0 || ::strcasecmp(e, "utf8") == 0) return TE_UTF8;
  if (::strcasecmp(e, "cp1252") == 0 || ::strcasecmp(e, "windows-1252") == 0) return TE_ANSI;
  if (::strcasecmp(e, "cp437") == 0) return TE_OEM437;
  return -1;
}

}  // namespace

// Plain text has no header: every file is a document. The start of the file tells how its
// bytes are characters; a byte-order mark is not part of the text.
int16_t ReadHeader(WPDataStruct* r) {
  r->TextEncoding = TE_ANSI;
  r->dwDocStart = 0;
  if (r->FileType == FT_OEMTEXT) return 1;  // the OEM set, byte for byte
  OFSTRUCT of;
  HFILE f = OpenFile(r->ViewFile, &of, OF_READ | OF_SHARE_DENY_NONE);
  if (f == HFILE_ERROR) return 1;  // FirstPage reports it
  static thread_local BYTE sample[kSniffBytes];
  int64_t got = TessReadAt(f, 0, sample, sizeof sample);
  int64_t length = TessFileLength(f);
  _lclose(f);
  size_t n = got > 0 ? static_cast<size_t>(got) : 0;
  const int asked = RequestedEncoding();
  const bool utf8Mark = n >= 3 && std::memcmp(sample, "\xEF\xBB\xBF", 3) == 0;
  if (asked >= 0) {  // the user's word beats the guess
    r->TextEncoding = static_cast<BYTE>(asked);
    if (asked == TE_UTF8 && utf8Mark) r->dwDocStart = 3;
  } else if (utf8Mark) {
    r->TextEncoding = TE_UTF8;
    r->dwDocStart = 3;
  } else if (n >= 2 && sample[0] == 0xFF && sample[1] == 0xFE) {
    r->TextEncoding = TE_UTF16LE;
    r->dwDocStart = 2;
  } else if (n >= 2 && sample[0] == 0xFE && sample[1] == 0xFF) {
    r->TextEncoding = TE_UTF16BE;
    r->dwDocStart = 2;
  } else if (LooksUtf8(sample, n, length > static_cast<int64_t>(n))) {
    r->TextEncoding = TE_UTF8;
  }
  return 1;
}

void FirstPage(WPDataStruct* r) {
  r->VScrollPos = 0;
  r->XOffset = 0;
  r->TopBlock = 0;
  r->bFound = 0;
  r->uCurrOffset = 0;
  r->TopLine = 0;
  HFILE f = wpf::OpenDocFile(r);
  if (f == HFILE_ERROR) return;
  // Offsets are 32-bit: of a longer file, the first 4 GB - 1 bytes are shown.
  r->dwFileLen = wpf::FileLength32(f);
  r->dwDocEnd = r->dwFileLen;
  if (r->dwDocStart > r->dwFileLen) r->dwDocStart = r->dwFileLen;
  r->dwFilePtr = r->dwDocStart;
  r->BlockStart[0] = r->dwDocStart;
  wpf::FillBuffer(f, r, kTraits.readSetsDataReady);
  _lclose(f);
  InvalidateRect(r->hWndView, nullptr, TRUE);
}

int16_t NextChar(WPDataStruct* r) {
  for (;;) {
    if (WPCurrentPos(r) >= r->dwFileLen) return WP_ENDOFTEXT;
    while (r->uCurrOffset >= kDZBufSize) {
      // A file that can no longer be read ends the text here rather than looping.
      if (!wpf::Slide(r, wpf::SlideDir::Forward, kTraits.readSetsDataReady)) return WP_ENDOFTEXT;
    }
    // The bytes after a character's first take no place: the viewer moves one byte a
    // character, and lands on them next.
    if (!StartsCharacter(r)) {
      r->uCurrOffset++;
      continue;
    }
    if ((r->TextEncoding == TE_UTF16LE || r->TextEncoding == TE_UTF16BE) &&
        WPCurrentPos(r) + 2 > r->dwFileLen)
      return WP_ENDOFTEXT;  // half a unit at the end
    const uint32_t cp = CharAt(r);
    WPNameChar(r, 0);
    if (cp == kNUL) return ' ';
    if (cp == kLF) return WP_LINEEND;
    if (cp == kCR) {
      r->uCurrOffset++;
      continue;
    }
    if (r->TextEncoding == TE_ANSI) return static_cast<int16_t>(cp);
    if (r->TextEncoding == TE_OEM437) {
      // Code page 437 shown in the viewer's ANSI characters (the nearest where it has none).
      // Copy gives the character itself where that is not the ANSI one shown.
      char in[2] = {static_cast<char>(cp), '\0'}, out[2] = {};
      OemToAnsi(in, out);
      const BYTE shown = static_cast<BYTE>(out[0]);
      const DWORD u = TessCharToUnicode(OEM_CHARSET, static_cast<BYTE>(cp));
      if (cp >= 0x80 && u != TessCharToUnicode(ANSI_CHARSET, shown)) WPNameChar(r, u);
      return shown;
    }
    return Shown(r, cp);
  }
}

int16_t WordWrap(WPDataStruct* r, int16_t* count) {
  if (r->TextEncoding == TE_ANSI || r->TextEncoding == TE_OEM437)
    return wpf::WordWrapPlain(kTraits, r, count);
  // Counting back characters rather than bytes: the bytes after a character's first are passed
  // over, and a break character is recognised by its value.
  const uint64_t savedPos = WPCurrentPos(r);
  const int16_t savedCount = *count;
  if (r->uCurrOffset >= kDZBufSize || *count <= 0) return 0;
  auto back = [&]() {
    if (r->uCurrOffset == 0) {
      if (WPCurrentPos(r) <= r->dwDocStart) return false;
      if (!wpf::Slide(r, wpf::SlideDir::Backward, kTraits.readSetsDataReady)) return false;
    }
    r->uCurrOffset--;
    return WPCurrentPos(r) >= r->dwDocStart;
  };
  for (;;) {
    while (!StartsCharacter(r)) {
      if (!back()) {
        *count = 0;
        return wpf::FinishWrap(r, count, savedPos, savedCount);
      }
    }
    // Carriage returns and line feeds take no place in the line; a NUL shows as a space.
    const uint32_t c = CharAt(r);
    if (c != kCR && c != kLF) {
      if (c == ' ' || c == '-' || c == '\t' || c == kNUL) break;
      (*count)--;
      if (*count <= 0) break;
    }
    if (!back()) {
      *count = 0;
      break;
    }
  }
  return wpf::FinishWrap(r, count, savedPos, savedCount);
}

namespace {

// The held file's bytes, a large piece at a time.
class HeldSource final : public ByteSource {
 public:
  explicit HeldSource(WPDataStruct* r) : r_(r) {}
  size_t Ensure(uint64_t pos, size_t want, const BYTE** bytes) override {
    return wpf::HeldBytes(r_, pos, want, bytes);
  }

 private:
  WPDataStruct* r_;
};

}  // namespace

// Line ends found in the bytes themselves (lines.h): a large piece of the file at a time, and
// for a long pass on several threads at once.
int32_t PassLines(WPDataStruct* r, int32_t lines, uint64_t before, DWORD* marks, uint32_t room,
                  BOOL* ended) {
  *ended = FALSE;
  if (r->TextEncoding == TE_UTF16LE || r->TextEncoding == TE_UTF16BE) return -1;
  if (lines <= 0) return 0;
  if (room == 0) marks = nullptr;
  const uint64_t end = r->dwFileLen;
  const uint64_t start = WPCurrentPos(r);
  const uint64_t bufferEnd = static_cast<uint64_t>(r->dwFilePtr) + kDZBufSize;
  // The file stays open, and its bytes come a large piece at a time, for the whole pass (and
  // for the whole operation of the viewer that asked, when it holds the file already).
  wpf::DocFileHold hold(r);
  if (r->nHeldFile <= 0) return -1;
  HeldSource held(r);
  const BYTE* bytes = nullptr;
  if (start < end && held.Ensure(start, 1, &bytes) == 0 && r->HeldPiece == nullptr) return -1;
  LineRun run;
  run.utf8 = r->TextEncoding == TE_UTF8;
  run.end = end;
  run.before = before;
  run.lines = lines;
  run.marks = marks;
  run.room = room;
  run.pos = start;
  if (!StepLinesInParallel(run, r->hHeldFile, held)) StepLines(run, held);
  *ended = run.ended ? TRUE : FALSE;
  const uint64_t pos = run.pos;
  // Where the characters passed leave the buffer; moving past its end takes the highlight away
  // as the slides of NextChar do.
  if (pos > bufferEnd || (pos == bufferEnd && pos < end)) r->bFound = 0;
  wpf::BringIntoBuffer(r, static_cast<DWORD>(pos), kTraits.readSetsDataReady);
  return static_cast<int32_t>(run.passed);
}

int16_t LineLength(HDC dc, int16_t character, int16_t mode) {
  return wpf::LineLength(kTraits, dc, character, mode);
}

}  // namespace zka
