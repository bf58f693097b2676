// Whole lines passed without drawing: the plain-text filter's own pass over line ends against
// the viewer's layout through NextChar, a go to a line, and one open of the file for a long
// layout.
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
  EXPECT_EQ(zka::PassLines(u.r, 5, UINT64_MAX, nullptr, &e), -1);
  // The viewer then lays the lines out itself.
  u.r->PassLines = zka::PassLines;
  EXPECT_EQ(wpv::PassLines(u.r, u.dc, 5, UINT64_MAX, &ended), 2);
  EXPECT_TRUE(ended);
}

TEST(PassLines, EndAndGoToInTwoMillionLinesLandWhereAFullLayoutDoes) {
  // Two million lines of 1 to 12 bytes, some ending in CR LF, and now and then one longer
  // than the viewer's line: far more lines than the index numbers, so the moving anchor and
  // its trail are compared too.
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
  View slow(path), fast(path);
  fast.r->PassLines = zka::PassLines;
  auto both = [&](auto step) {
    step(slow);
    step(fast);
    slow.Paint();
    fast.Paint();
    return PlaceOf(slow) == PlaceOf(fast);
  };
  EXPECT_TRUE(both([](View& v) { wpv::GoToThumb(v.r, 1000); }));
  EXPECT_GT(fast.o.rec->p.floatDepth, 0u);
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
