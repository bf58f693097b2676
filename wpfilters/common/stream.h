// Reading a document through the viewer's 8192-byte window onto the file, for the filters whose
// text mixes characters with codes of several bytes (WordPerfect 5 and 6, Word). The position is
// the record's: dwFilePtr + uCurrOffset. Every move is checked against a limit (the end of the file
// or of the document text): a byte at or past the limit is never read, a length taken from the file
// never moves the position past it, and a file that can no longer be read answers false so that the
// caller ends the text instead of looping.
#pragma once

#include <tess/bytes.h>
#include <wpview/wpdata.h>

#include <cstring>

#include "wpfilter.h"

namespace wpf {

class Stream {
 public:
  Stream(WPDataStruct* r, DWORD limit, bool markReady)
      : r_(r), limit_(limit), markReady_(markReady) {}

  WPDataStruct* Record() const { return r_; }
  uint64_t Pos() const { return WPCurrentPos(r_); }
  DWORD Limit() const { return limit_; }
  bool AtEnd() const { return Pos() >= limit_; }
  // The byte `k` places ahead lies before the limit.
  bool Has(uint64_t k) const { return Pos() + k < limit_; }

  // Slides forward until the bytes uCurrOffset .. uCurrOffset + ahead lie in the buffer.
  bool Ensure(unsigned ahead) {
    while (r_->uCurrOffset + ahead >= kDZBufSize) {
      if (!Slide(r_, SlideDir::Forward, markReady_)) return false;
    }
    return true;
  }
  // NextChar's first step at each byte: the current byte lies before the limit and it and the
  // `ahead` bytes after it are in the buffer. False at the limit, or when the file can no longer
  // be read: the caller then ends the text rather than looping.
  bool Ready(unsigned ahead) { return !AtEnd() && Ensure(ahead); }

  // The byte k places ahead; only after Ensure(k) and Has(k).
  BYTE At(unsigned k) const { return r_->DZBuf[r_->uCurrOffset + k]; }
  // The little-endian 16-bit value k places ahead; only after Ensure(k + 1) and Has(k + 1).
  WORD U16At(unsigned k) const {
    return tess::ByteCursor(r_->DZBuf, kDZBufSize).u16leAt(r_->uCurrOffset + k);
  }

  // Moves to absolute position `pos`, at most the limit, sliding or re-reading the buffer.
  bool Seek(uint64_t pos) {
    if (pos > limit_) pos = limit_;
    if (pos >= r_->dwFilePtr && pos - r_->dwFilePtr <= kDZBufSize) {
      r_->uCurrOffset = static_cast<WORD>(pos - r_->dwFilePtr);
      return true;
    }
    return BringIntoBuffer(r_, static_cast<DWORD>(pos), markReady_);
  }
  void ToEnd() { Seek(limit_); }

  // One byte back, not below `floor`; false at the floor or when the buffer cannot slide back.
  bool Back(uint64_t floor) {
    if (Pos() <= floor) return false;
    if (r_->uCurrOffset == 0 && !Slide(r_, SlideDir::Backward, markReady_)) return false;
    r_->uCurrOffset--;
    return true;
  }

  // The byte at absolute position `pos` (below the limit), moving the buffer there if needed.
  // Leaves the position on it. False when it cannot be read.
  bool ByteAt(uint64_t pos, BYTE* out) {
    if (pos >= limit_ || !Seek(pos) || !Ensure(0)) return false;
    *out = At(0);
    return true;
  }

  // Looks forward from the byte after the current one for the first byte that `match`
  // accepts, and leaves the position on it. At the limit without a match: the position is the
  // limit and the answer false.
  template <class Match>
  bool FindForward(Match match) {
    return ScanForward([&match](const BYTE* from, uint64_t n) {
      for (uint64_t i = 0; i < n; i++)
        if (match(from[i])) return i;
      return n;
    });
  }

  // The same for one byte value (the closing byte of a fixed-length code).
  bool FindForward(BYTE value) {
    return ScanForward([value](const BYTE* from, uint64_t n) {
      const void* hit = std::memchr(from, value, n);
      return hit != nullptr ? static_cast<uint64_t>(static_cast<const BYTE*>(hit) - from) : n;
    });
  }

  // Looks backward from the byte before the current one, not below `floor`, for the first byte
  // that `match` accepts; leaves the position on it. Without a match the position is restored
  // and the answer false.
  template <class Match>
  bool FindBackward(uint64_t floor, Match match) {
    const uint64_t start = Pos();
    while (Back(floor)) {
      if (match(At(0))) return true;
    }
    Seek(start);
    return false;
  }

 private:
  // The forward search both FindForward forms run: `scan(from, n)` looks through the n bytes
  // of the buffer at `from` (none of them at or past the limit) and answers the index of its
  // match, or n. The buffer slides on until a match or the limit.
  template <class Scan>
  bool ScanForward(Scan scan) {
    uint64_t p = Pos() + 1;
    while (p < limit_) {
      uint64_t idx = p - r_->dwFilePtr;
      if (idx >= kDZBufSize) {
        if (!Slide(r_, SlideDir::Forward, markReady_)) return false;
        continue;
      }
      uint64_t n = kDZBufSize - idx;
      if (n > limit_ - p) n = limit_ - p;
      const uint64_t i = scan(r_->DZBuf + idx, n);
      if (i < n) {
        r_->uCurrOffset = static_cast<WORD>(idx + i);
        return true;
      }
      p += n;
    }
    ToEnd();
    return false;
  }

  WPDataStruct* r_;
  DWORD limit_;
  bool markReady_;
};

// A unit of the document stream as a backward walk sees it, after the walk has moved to the
// unit's first byte: a character that NextChar shows (`shown`, with its display byte), a byte
// or code NextChar passes over, or a line end (the walk has left the line).
enum class UnitKind { Shown, Skipped, LineEnd };
struct Unit {
  UnitKind kind;
  BYTE display;  // for Shown
};

// WordWrap for the formats whose stream mixes text with codes of several bytes. It walks back
// from the character that did not fit over whole units (a code is passed over from its closing
// byte to its opening byte), counts only the characters NextChar shows, so that the count
// stays the number of characters on the line, and stops at the last break character. `step`
// classifies the unit that ends at the current byte and moves the stream to its first byte.
// A NUL byte between characters is a break too. The line keeps everything up to and including
// the break unit; the next line starts after it. Without a break the position and count are
// restored and the answer is 0 (the viewer then cuts the line before the character that did
// not fit).
template <class Step, class IsBreak>
int16_t WordWrapUnits(Stream& s, int16_t* count, Step step, IsBreak isBreak) {
  WPDataStruct* r = s.Record();
  const uint64_t saved = s.Pos();
  const int16_t savedCount = *count;
  const uint64_t floor = r->dwDocStart;
  if (r->uCurrOffset >= kDZBufSize || *count <= 0) return 0;
  // NextChar leaves a character of several bytes (a tab code, an extended character) with the
  // position on its last byte: the walk starts from its first.
  step(s);
  uint64_t breakEnd = 0;
  bool found = false;
  while (!found) {
    (*count)--;
    if (*count <= 0) break;
    // Back to the previous shown character, passing over codes.
    for (;;) {
      if (!s.Back(floor)) {
        *count = 0;
        break;
      }
      const uint64_t unitEnd = s.Pos();
      const BYTE last = s.At(0);
      if (last == 0) {  // a NUL byte breaks like a space
        breakEnd = unitEnd;
        found = true;
        break;
      }
      Unit u = step(s);
      if (u.kind == UnitKind::LineEnd) {
        *count = 0;
        break;
      }
      if (u.kind == UnitKind::Skipped) continue;
      if (isBreak(u.display)) {
        breakEnd = unitEnd;
        found = true;
      }
      break;
    }
    if (*count <= 0) break;
  }
  if (!found) {
    *count = savedCount;
    s.Seek(saved);
    return 0;
  }
  s.Seek(breakEnd + 1);
  return static_cast<int16_t>(static_cast<int64_t>(s.Pos()) - static_cast<int64_t>(saved));
}

}  // namespace wpf
