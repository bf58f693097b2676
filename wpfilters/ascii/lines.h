// Line ends of plain text found in its bytes, as the viewer lays out lines that are not wrapped:
// in the one-byte encodings and in UTF-8 a byte is a character of the line unless it is a
// carriage return or (UTF-8) a continuation byte; a line ends after its line feed, or before
// its 500th character.
//
// After every line feed a line starts, whatever came before it. A large pass is therefore
// split into pieces of the file that are counted at once on several threads, each from the
// first line feed of its piece on; only the end of the pass, where the places the caller
// records lie, is then passed line by line from a known line number.
#pragma once

#include <wpview/wpdata.h>

#include <cstdint>

namespace zka {

// One pass over lines: its limits, and where it got to.
struct LineRun {
  bool utf8 = false;
  uint64_t end = 0;                // the end of the text
  uint64_t before = UINT64_MAX;    // no line is passed that starts at or after this offset
  uint64_t syncFrom = UINT64_MAX;  // stop after a line ended by a line feed at or after this offset
  int64_t lines = INT64_MAX;       // stop when `passed` reaches this
  // When not null, a ring of `room` places: marks[(k - 1) % room] gets the offset after the
  // (50 x k)th line, so that the last `room` of them are there at the end.
  DWORD* marks = nullptr;
  uint32_t room = 0;

  uint64_t pos = 0;    // a line's first byte (the next line's after the pass)
  int64_t passed = 0;  // lines passed, counted on from its value at the start
  bool ended = false;  // the text ended inside a line (or could be read no further)
};

// Where the bytes of the file come from: Ensure answers how many bytes from `pos` on `*bytes`
// points to (at least `want` unless the file ends first); 0 at the end of the file or when it
// cannot be read.
class ByteSource {
 public:
  virtual size_t Ensure(uint64_t pos, size_t want, const BYTE** bytes) = 0;

 protected:
  ~ByteSource() = default;
};

// Passes lines from run.pos (the first byte of a line) until a limit of `run` stops it or the
// text ends.
void StepLines(LineRun& run, ByteSource& src);

// When a pass goes to several threads: at least `minBytes` of text before `before`, and at
// least `minLines` lines asked of which the caller keeps at most a quarter's places. The text
// is counted in pieces of `pieceBytes`, on at most `threads` threads (0: one for each processor
// this process may run on, at most 8).
struct ParallelPass {
  uint64_t minBytes = 32u << 20;
  int64_t minLines = 1000000;
  uint64_t pieceBytes = 4u << 20;
  int threads = 0;
};
// The settings in force; a test sets its own and puts the old ones back.
ParallelPass SetParallelPass(const ParallelPass& settings);

// Passes lines as StepLines does, reading the held file `file` (of `run.end` bytes at least)
// from several threads when the pass is large, and `held` for its last stretch. Answers false,
// `run` unchanged, when the pass was not made on several threads (too small, or a thread or a
// read failed): the caller then makes it with StepLines.
bool StepLinesInParallel(LineRun& run, HFILE file, ByteSource& held);

}  // namespace zka
