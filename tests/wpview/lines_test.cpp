// Whole lines passed without drawing: the plain-text filter's own pass over line ends against
// the viewer's layout through NextChar, a go to a line, and one open of the file for a long
// layout.
#include "lines.h"

#include <gtest/gtest.h>
#include <tess/hooks.h>

#include <algorithm>
#include <string>
#include <vector>

#include "view_test.h"

using wptest::View;
using wptest::WriteFixture;

namespace {

// Where each line ends (the next one's first byte) and whether the text ended inside the last,
// as one line at a time through `pass` gives them.
struct Ends {
  std::vector<uint64_t> after;
  bool endedInside = false;
  bool operator==(const Ends&) const = default;
};

Ends LineEnds(View& v, bool fast) {
  v.r->PassLines = fast ? zka::PassLines : nullptr;
  v.r->FirstPage(v.r);
  Ends e;
  uint64_t lineStart = WPCurrentPos(v.r);
  for (int guard = 0; guard < 100000; guard++) {
    bool ended = false;
    const int passed = wpv::PassLines(v.r, v.dc, 1, UINT64_MAX, &ended);
    if (ended) {
      e.endedInside = WPCurrentPos(v.r) > lineStart;
      break;
    }
    lineStart = WPCurrentPos(v.r);
    EXPECT_EQ(passed, 1);
    e.after.push_back(WPCurrentPos(v.r));
  }
  return e;
}

// Everything the line index and the view's place are made of.
struct Place {
  int16_t topBlock, topLine;
  std::vector<DWORD> blocks, lineStarts, trail;
  DWORD floatDepth;
  bool operator==(const Place&) const = default;
};

Place PlaceOf(const View& v) {
  const wpv::ViewerPrivate& p = v.o.rec->p;
  Place pl{v.r->TopBlock, v.r->TopLine, {}, {}, {}, p.floatDepth};
  pl.blocks.assign(v.r->BlockStart, v.r->BlockStart + kBlockEntries);
  pl.lineStarts.assign(v.r->LineStart, v.r->LineStart + v.r->LastLine + 2);
  for (int i = 0; i < p.trailCount; i++) pl.trail.push_back(wpv::TrailEntry(p, i));
  return pl;
}

std::string Repeat(char c, size_t n) {
  return std::string(n, c);
}

// Passes of many lines on several threads, over pieces of the file as small as a test likes.
zka::ParallelPass Parallel(uint64_t pieceBytes, int threads = 3) {
  zka::ParallelPass p;
  p.minBytes = 0;
  p.minLines = 0;
  p.pieceBytes = pieceBytes;
  p.threads = threads;
  return p;
}

// Every pass on one thread.
zka::ParallelPass OneThread() {
  zka::ParallelPass p;
  p.minBytes = UINT64_MAX;
  return p;
}

// Puts the settings in force back when the test ends.
struct ParallelSettings {
  explicit ParallelSettings(const zka::ParallelPass& p) : old(zka::SetParallelPass(p)) {}
  ~ParallelSettings() { zka::SetParallelPass(old); }
  void Set(const zka::ParallelPass& p) { zka::SetParallelPass(p); }
  zka::ParallelPass old;
};

// What one call of the filter's pass gives.
struct Pass {
  int32_t passed;
  uint64_t pos;
  bool ended;
  std::vector<DWORD> marks;
  bool operator==(const Pass&) const = default;
};

// From `skip` lines into the text (passed on one thread), a pass of up to `lines` lines before
// `before`, keeping the last `room` places.
Pass PassOf(View& v, int32_t skip, int32_t lines, uint64_t before, uint32_t room,
            const zka::ParallelPass& settings) {
  ParallelSettings set(OneThread());
  v.r->FirstPage(v.r);
  BOOL ended = FALSE;
  if (skip > 0) zka::PassLines(v.r, skip, UINT64_MAX, nullptr, 0, &ended);
  set.Set(settings);
  Pass p;
  p.marks.assign(room, 0xFFFFFFFFu);
  p.passed = zka::PassLines(v.r, lines, before, room ? p.marks.data() : nullptr, room, &ended);
  p.pos = WPCurrentPos(v.r);
  p.ended = ended != FALSE;
  return p;
}

// A text of every kind of line the pass tells apart, in no regular order: short ones, CR LF,
// runs of carriage returns, lines longer than the viewer's (in UTF-8 too, their bytes after a
// character's first), NUL bytes.
std::string MixedText(size_t bytes, bool utf8) {
  std::string text;
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  while (text.size() < bytes) {
    switch (next(10)) {
      case 0: text += Repeat('w', 480 + next(2500)); break;
      case 1:
        for (uint32_t i = 0, n = 400 + next(700); i < n; i++) text += utf8 ? "\xC3\xA9" : "\xE9";
        break;
      case 2: text += Repeat('\r', 1 + next(4)); break;
      case 3: text += std::string("\0", 1); break;
      default: text += Repeat(static_cast<char>('a' + next(26)), next(90)); break;
    }
    text += next(3) == 0 ? "\r\n" : "\n";
  }
  return text;
}

}  // namespace

TEST(PassLines, EndsEveryLineWhereTheLayoutDoes) {
  const std::string u499 = [] {
    std::string s;
    for (int i = 0; i < 499; i++) s += "\xC3\xA9";  // 499 characters in 998 bytes
    return s;
  }();
  std::string shortLines;
  for (int i = 0; i < 600; i++) shortLines += "d\n";
  // A piece of the filter's read is 256 KB: lines that straddle it and the 8 KB buffer.
  std::string straddle;
  while (straddle.size() < (1u << 18) + 3000)
    straddle += Repeat('s', 137) + "\r\n" + Repeat('t', 700) + "\n";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"short lines", "a\nbb\n\nccc\n"},
      {"no final line end", "a\nlast"},
      {"carriage returns", "a\r\nb\r\r\nc\rd\n"},
      {"499 then line feed", Repeat('x', 499) + "\nnext\n"},
      {"499 then CR LF", Repeat('x', 499) + "\r\nnext\n"},
      {"499 then CR and a character", Repeat('x', 499) + "\ry\n"},
      {"499 then CR at the end", Repeat('x', 499) + "\r"},
      {"500 characters", Repeat('x', 500) + "\n"},
      // The same lengths among short lines, where line feeds are found many bytes at a time.
      {"499 and 500 among short lines", "a\nb\n" + Repeat('x', 499) + "\nc\n" + Repeat('y', 500) +
                                            "\n" + Repeat('s', 120) + "\n" + Repeat('z', 1000) +
                                            "\n" + shortLines},
      {"a long line split", Repeat('x', 1500) + "\nend"},
      {"long line at the end", Repeat('x', 1200)},
      {"CRs inside a long line", Repeat('x', 300) + Repeat('\r', 300) + Repeat('y', 300) + "\n"},
      {"NUL bytes", std::string("a\0b\n\0\0\n", 7)},
      {"UTF-8 of 499 characters", u499 + "\n" + u499 + "z\n"},
      {"straddling the pieces", straddle},
  };
  for (const auto& c : cases) {
    View v(WriteFixture("ends.txt", c.text));
    Ends slow = LineEnds(v, false);
    Ends fast = LineEnds(v, true);
    EXPECT_EQ(fast, slow) << c.name;
    EXPECT_EQ(v.r->TextEncoding,
              c.name == std::string("UTF-8 of 499 characters") ? TE_UTF8 : TE_ANSI)
        << c.name;
  }
}

TEST(PassLines, OnSeveralThreadsGivesWhatOneThreadGives) {
  // The pieces' borders fall everywhere: between CR and LF, inside long lines that span several
  // pieces without a line feed, inside a character's bytes, at the end of the text.
  const std::string mixed = MixedText(150000, false);
  const std::string utf8 = MixedText(150000, true);
  const struct {
    const char* name;
    std::string text;
  } texts[] = {
      {"mixed", mixed},
      {"mixed without a final line end", mixed + "tail"},
      {"mixed ending in a long line", mixed + Repeat('q', 1700)},
      {"UTF-8", utf8},
      {"one long line", Repeat('x', 20000)},
      {"line feeds only", Repeat('\n', 5000)},
  };
  for (const auto& t : texts) {
    View v(WriteFixture("parallel.txt", t.text));
    ASSERT_EQ(v.r->TextEncoding, t.text == utf8 ? TE_UTF8 : TE_ANSI) << t.name;
    const uint64_t size = t.text.size();
    const struct {
      int32_t skip, lines;
      uint64_t before;
      uint32_t room;
    } passes[] = {
        {0, INT32_MAX, UINT64_MAX, 7},   // to the end, keeping the last places
        {0, INT32_MAX, UINT64_MAX, 0},   // to the end, no places
        {0, 1234, UINT64_MAX, 1000},     // a number of lines, every place kept
        {0, INT32_MAX, size / 2, 3},     // up to an offset
        {93, INT32_MAX, UINT64_MAX, 5},  // from inside the text (a long line's part too)
        {93, 777, size - 1000, 2},
    };
    for (const auto& p : passes) {
      const Pass one = PassOf(v, p.skip, p.lines, p.before, p.room, OneThread());
      for (uint64_t piece : {61u, 499u, 500u, 4096u}) {
        const Pass many = PassOf(v, p.skip, p.lines, p.before, p.room, Parallel(piece));
        EXPECT_EQ(many, one) << t.name << ": " << p.skip << " " << p.lines << " " << p.before << " "
                             << p.room << " in pieces of " << piece;
      }
    }
  }
}

TEST(PassLines, AReadThatFailsOnAThreadLeavesThePassToOne) {
  const std::string text = MixedText(100000, false);
  View v(WriteFixture("failing.txt", text));
  const Pass one = PassOf(v, 0, INT32_MAX, UINT64_MAX, 4, OneThread());
  ParallelSettings set(OneThread());
  v.r->FirstPage(v.r);
  const uint64_t reads = TessFileCallCount(TESS_FILE_READ);
  // The pass's own first read, then the first of the threads'.
  TessFailFileCalls(TESS_FILE_READ, 2, 1);
  set.Set(Parallel(3000));
  BOOL ended = FALSE;
  std::vector<DWORD> marks(4, 0xFFFFFFFFu);
  const int32_t passed = zka::PassLines(v.r, INT32_MAX, UINT64_MAX, marks.data(), 4, &ended);
  TessFailFileCalls(TESS_FILE_READ, 0, 0);
  EXPECT_GE(TessFileCallCount(TESS_FILE_READ) - reads, 2u);
  EXPECT_EQ((Pass{passed, WPCurrentPos(v.r), ended != FALSE, marks}), one);
}

TEST(PassLines, StopsBeforeALineThatStartsAtTheLimitAndDeclinesUtf16) {
  std::string text;
  for (int i = 0; i < 40; i++) text += "aa\n";  // more than the 64 bytes scanned at once
  View v(WriteFixture("limit.txt", text));
  v.r->PassLines = zka::PassLines;
  bool ended = false;
  // Lines start at 0, 3, 6, 9, ...: those before 7 are passed, and the count is respected.
  EXPECT_EQ(wpv::PassLines(v.r, v.dc, 10, 7, &ended), 3);
  EXPECT_EQ(WPCurrentPos(v.r), 9u);
  v.r->FirstPage(v.r);
  EXPECT_EQ(wpv::PassLines(v.r, v.dc, 2, UINT64_MAX, &ended), 2);
  EXPECT_EQ(WPCurrentPos(v.r), 6u);
  EXPECT_FALSE(ended);

  View u(WriteFixture("utf16.txt", std::string("\xFF\xFE"
                                               "a\0\n\0b\0\n\0",
                                               10)));
  ASSERT_EQ(u.r->TextEncoding, TE_UTF16LE);
  BOOL e = FALSE;
  EXPECT_EQ(zka::PassLines(u.r, 5, UINT64_MAX, nullptr, 0, &e), -1);
  // The viewer then lays the lines out itself.
  u.r->PassLines = zka::PassLines;
  EXPECT_EQ(wpv::PassLines(u.r, u.dc, 5, UINT64_MAX, &ended), 2);
  EXPECT_TRUE(ended);
}

TEST(PassLines, EndAndGoToInTwoMillionLinesLandWhereAFullLayoutDoes) {
  // Two million lines of 1 to 12 bytes, some ending in CR LF, and now and then one longer
  // than the viewer's line: far more lines than the index numbers, so the moving anchor and
  // its trail are compared too. The filter's pass is made on one thread and, in pieces of
  // 64 KB, on several.
  std::string text;
  std::vector<DWORD> starts;
  text.reserve(20u << 20);
  for (int i = 0; i < 2000000; i++) {
    starts.push_back(static_cast<DWORD>(text.size()));
    if (i % 250000 == 7) {  // three lines of the view: 499, 499 and 236 characters
      starts.push_back(static_cast<DWORD>(text.size() + 499));
      starts.push_back(static_cast<DWORD>(text.size() + 998));
      text += Repeat('L', 1234);
    } else
      text += Repeat(static_cast<char>('a' + i % 26), static_cast<size_t>(i % 11 + 1));
    text += i % 3 ? "\n" : "\r\n";
  }
  const std::string path = WriteFixture("2m.txt", text);
  View slow(path), fast(path), parallel(path);
  fast.r->PassLines = parallel.r->PassLines = zka::PassLines;
  ParallelSettings settings(OneThread());
  auto both = [&](auto step) {
    step(slow);
    step(fast);
    settings.Set(Parallel(64 << 10));
    step(parallel);
    settings.Set(OneThread());
    slow.Paint();
    fast.Paint();
    parallel.Paint();
    return PlaceOf(slow) == PlaceOf(fast) && PlaceOf(parallel) == PlaceOf(fast);
  };
  EXPECT_TRUE(both([](View& v) { wpv::GoToThumb(v.r, 1000); }));
  EXPECT_GT(fast.o.rec->p.floatDepth, 0u);
  // The index's entries, the moving anchor and its trail stand where their lines start.
  const wpv::ViewerPrivate& p = fast.o.rec->p;
  for (int b = 0; b < wpv::kLastBlock; b++)
    ASSERT_EQ(fast.r->BlockStart[b], starts[static_cast<size_t>(b) * kLinesPerBlock]) << b;
  const size_t anchor = (wpv::kLastBlock + p.floatDepth) * size_t{kLinesPerBlock};
  EXPECT_EQ(fast.r->BlockStart[wpv::kLastBlock], starts[anchor]);
  ASSERT_EQ(p.trailCount, wpv::kTrailEntries);
  for (int i = 0; i < p.trailCount; i++)
    EXPECT_EQ(wpv::TrailEntry(p, i),
              starts[anchor - static_cast<size_t>(p.trailCount - i) * kLinesPerBlock])
        << i;
  const DWORD* shown = fast.r->LineStart;
  EXPECT_NE(std::find(shown, shown + fast.r->LastLine + 1, starts.back()),
            shown + fast.r->LastLine + 1);

  // Lines of the view by number (a long line counts as the lines it is shown in): in the middle
  // (past the index), before the anchor (through its trail and by a new layout), inside the index,
  // and past the end.
  for (uint64_t line : {1000000ull, 999001ull, 450000ull, 77ull, 1999999ull}) {
    EXPECT_TRUE(both([&](View& v) { wpv::GoToLine(v.r, line); })) << line;
    EXPECT_EQ(fast.r->LineStart[0], starts[line - 1]) << line;
  }
  EXPECT_TRUE(both([](View& v) { wpv::GoToThumb(v.r, 500); }));
  EXPECT_TRUE(both([](View& v) { wpv::GoToLine(v.r, 5000000); }));
  EXPECT_EQ(fast.r->LineStart[0], starts[starts.size() - fast.r->LastLine / 2]);
}

TEST(PassLines, ALongLayoutOpensTheFileOnceAndLeavesNothingOpen) {
  std::string text;
  while (text.size() < (1u << 20)) text += "a line of the text, not too long\n";
  View v(WriteFixture("opens.txt", text));  // character by character: a slide each 4 KB
  const uint64_t before = TessFileCallCount(TESS_FILE_OPEN);
  wpv::GoToThumb(v.r, 1000);
  v.Paint();
  EXPECT_LE(TessFileCallCount(TESS_FILE_OPEN) - before, 2u);
  EXPECT_EQ(TessOpenFileCount(), 0);
  EXPECT_GT(v.r->LineStart[0], (1u << 20) - 2000);
}
