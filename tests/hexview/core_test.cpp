// The hex viewer's record and layout, driven without a window: the line text against an
// independent dump, every move across the buffer's halves, go to, find, and the scroll
// arithmetic up to a file of 4 GB - 1 bytes.
#include <gtest/gtest.h>
#include <tess/hooks.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "hexfixture.h"
#include "hexview.h"
#include "testenv.h"

int FrameLibraryInit(HINSTANCE) {
  return 1;
}

namespace {

using hextest::DumpLines;
using hextest::MakeSparse;
using hextest::TempPath;
using hextest::WriteBytes;

int gReports = 0;
int CountBox(void*, HWND, LPCSTR, LPCSTR, UINT) {
  ++gReports;
  return IDOK;
}

// A record as the window sets it up, over a file, with a window of `lines` lines.
struct Viewer {
  HexDataStruct hd{};
  std::vector<BYTE> buffer = std::vector<BYTE>(kHexBufSize);

  Viewer(const std::string& path, int lines) {
    hd.DZBuf = buffer.data();
    hd.DZBufa = hd.DZBuf;
    hd.DZBufb = hd.DZBuf + kHexHalf;
    std::strncpy(hd.ViewFile, path.c_str(), sizeof hd.ViewFile - 1);
    hd.LinesPerWindow = lines;
    hd.CharWidth = 8;
    hd.CharHeight = 13;
    TessSetMessageBoxHook(CountBox, nullptr);
  }
  bool Load() {
    if (!HexLoadFile(&hd, true)) return false;
    hd.VScrollMax = HexVScrollMax(hd.dwFileLen, hd.LinesPerWindow);
    return true;
  }
  // The lines the window would draw now, by file offset, as DrawHexLines takes them.
  std::vector<std::pair<DWORD, std::string>> View() {
    std::vector<std::pair<DWORD, std::string>> lines;
    DWORD top = HexBeginLines(&hd);
    char text[kHexLineChars];
    for (int i = 0; i < hd.LinesPerWindow; ++i) {
      DWORD offset;
      if (!HexNextLine(&hd, text, &offset)) break;
      lines.emplace_back(offset, std::string(text, kHexLineChars));
    }
    HexEndLines(&hd, top);
    return lines;
  }
  DWORD Top() const { return HexTop(&hd); }
  // The buffer holds the top line and starts on a half.
  void ExpectBufferHoldsTop() const {
    EXPECT_EQ(hd.dwFilePtr % kHexHalf, 0u);
    EXPECT_LE(hd.dwFilePtr, Top());
    EXPECT_LT(static_cast<uint64_t>(Top()) - hd.dwFilePtr, uint64_t{kHexBufSize});
    EXPECT_EQ(Top() % 16, 0u);
  }
};

// Every drawn line equals the dump's line at the same offset; consecutive lines follow on.
void ExpectViewMatchesDump(const std::vector<std::pair<DWORD, std::string>>& view,
                           const std::map<uint64_t, std::string>& dump) {
  for (size_t i = 0; i < view.size(); ++i) {
    auto it = dump.find(view[i].first);
    ASSERT_NE(it, dump.end()) << "no dump line at " << view[i].first;
    ASSERT_EQ(view[i].second, it->second) << "line at " << view[i].first;
    if (i > 0) {
      ASSERT_EQ(view[i].first, view[i - 1].first + 16);
    }
  }
}

std::string Pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

// ---- Layout ----------------------------------------------------------------------------------

TEST(HexLayout, LineColumnsAndEveryByteValue) {
  const BYTE bytes[] = {0x41, 0x00, 0xFF, 0x0A};
  char line[kHexLineChars];
  FormatHexText(line, 0x10, bytes, 4);
  const std::string text(line, kHexLineChars);
  std::string expect = "00000010  41 00 FF 0A ";
  expect.resize(59, ' ');
  expect += std::string("A\0\xFF\n", 4);
  expect.resize(99, ' ');
  EXPECT_EQ(text, expect);

  FormatHexText(line, 0xFFFFFFF0u, bytes, 0);
  EXPECT_EQ(std::string(line, 8), "FFFFFFF0");
  EXPECT_EQ(std::string(line + 8, 91), std::string(91, ' '));
}

TEST(HexLayout, SearchDigits) {
  char out[kHexFindChars];
  EXPECT_EQ(HexNormalizeFindText("414", out), 4);
  EXPECT_STREQ(out, "4140");
  EXPECT_EQ(HexNormalizeFindText(std::string(29, '1').c_str(), out), 30);
  EXPECT_EQ(HexNormalizeFindText(std::string(31, '1').c_str(), out), -1);
  struct Row {
    const char* pair;
    int value;
  } rows[] = {{"41", 0x41},
              {"FF", 255},
              {"00", 0},
              {"9A", 0x9A},
              // Lower-case and other characters give values no byte has.
              {"a0", 42 * 16},
              {"G0", 256},
              {"0a", 42},
              {" 1", (32 - 55) * 16 + 1}};
  for (const Row& r : rows) EXPECT_EQ(HexDigitPairValue(r.pair[0], r.pair[1]), r.value) << r.pair;
}

TEST(HexLayout, MatchRectangles) {
  // A 10-byte match from byte 12: 4 bytes to the end of its line, 6 on the next.
  HexMatchGeometry g{8, 13, 0, 12, 10};
  RECT r[2];
  ASSERT_EQ(HexMatchRects(g, 0, 0, r), 2);
  EXPECT_EQ(r[0].left, (3 * 12) * 8 + 84);
  EXPECT_EQ(r[0].right, 57 * 8 + 4);
  EXPECT_EQ(r[1].left, (59 + 12) * 8 + 4);
  EXPECT_EQ(r[1].right, r[1].left + 4 * 8);
  EXPECT_EQ(r[0].top, 0);
  EXPECT_EQ(r[0].bottom, 12);
  ASSERT_EQ(HexMatchRects(g, 16, 1, r), 2);
  EXPECT_EQ(r[0].left, 84);
  EXPECT_EQ(r[0].right, 84 + 3 * 6 * 8 - 8);
  EXPECT_EQ(r[1].left, 59 * 8 + 4);
  EXPECT_EQ(r[1].right, r[1].left + 6 * 8);
  EXPECT_EQ(r[1].top, 13);
  EXPECT_EQ(r[1].bottom, 25);
  EXPECT_EQ(HexMatchRects(g, 32, 2, r), 0);

  // Inside one line: hexadecimal digits and the spaces between them, then the characters.
  g = {8, 13, 0, 0x22, 3};
  ASSERT_EQ(HexMatchRects(g, 0x20, 0, r), 2);
  EXPECT_EQ(r[0].left, 6 * 8 + 84);
  EXPECT_EQ(r[0].right, r[0].left + 9 * 8 - 8);
  EXPECT_EQ(r[1].left, 61 * 8 + 4);
  EXPECT_EQ(r[1].right, 64 * 8 + 4);

  // Scrolled right past the hexadecimal bytes: only the characters are inverted.
  g = {8, 13, 20, 0, 2};
  ASSERT_EQ(HexMatchRects(g, 0, 0, r), 1);
  EXPECT_EQ(r[0].left, (59 - 20) * 8 + 4);
  // Partly scrolled: the hexadecimal rectangle starts at the margin.
  g = {8, 13, 12, 0, 6};
  ASSERT_EQ(HexMatchRects(g, 0, 0, r), 2);
  EXPECT_EQ(r[0].left, 4);
  // No search text, nothing lit.
  g = {8, 13, 0, 0, 0};
  EXPECT_EQ(HexMatchRects(g, 0, 0, r), 0);
}

TEST(HexLayout, ScrollRangesAndThumbs) {
  EXPECT_EQ(HexVScrollMax(1 << 20, 30), 1000);
  EXPECT_EQ(HexVScrollMax(16 * 30, 30), 0);
  EXPECT_EQ(HexVScrollMax(20, 30), 0);
  EXPECT_EQ(HexVScrollMax(16 * 40, 30), 10);
  EXPECT_EQ(HexVScrollMax(0xFFFFFFFFu, 30), 1000);
  EXPECT_EQ(HexHScrollMax(400, 16, 4, 8), 81 - 424 / 8);
  EXPECT_EQ(HexHScrollMax(2000, 16, 4, 8), 0);
  EXPECT_EQ(HexHScrollMax(400, 16, 4, 0), 0);
  // Products beyond 32 bits: the top of a 4 GB file times 1000.
  EXPECT_EQ(HexThumbPos(0xFFFFFD80u, 1000, HexMoveDivisor(0xFFFFFFFFu, 40)), 1000);
  EXPECT_EQ(HexThumbPos(0x7FFFFFF0u, 1000, 0xFFFFFFFFu), 499);
  EXPECT_EQ(HexThumbPos(100, 1000, 0), 0);
  EXPECT_EQ(HexThumbPos(100, 1000, -5), 0);
}

// ---- The record over files -------------------------------------------------------------------

// Walks the whole file page by page in a window of `lines` lines and checks every drawn line
// against the dump; then End shows the last lines.
void WalkFile(const std::string& path, int lines) {
  SCOPED_TRACE(path + " in " + std::to_string(lines) + " lines");
  const auto dump = DumpLines(path);
  Viewer v(path, lines);
  ASSERT_TRUE(v.Load());
  std::map<uint64_t, std::string> seen;
  for (;;) {
    auto view = v.View();
    ExpectViewMatchesDump(view, dump);
    if (::testing::Test::HasFatalFailure()) return;
    for (auto& [offset, text] : view) seen[offset] = text;
    v.ExpectBufferHoldsTop();
    if (!HexPageDown(&v.hd)) break;
  }
  EXPECT_EQ(seen.size(), dump.size());
  HexEnd(&v.hd);
  auto view = v.View();
  ExpectViewMatchesDump(view, dump);
  if (!dump.empty()) {
    ASSERT_FALSE(view.empty());
    EXPECT_EQ(view.back().first, dump.rbegin()->first);
  }
}

TEST(HexRecord, LinesMatchIndependentDump) {
  const std::string corpus = testenv::Corpus();
  const std::string empty = TempPath("empty.bin");
  const std::string twenty = TempPath("twenty.bin");
  const std::string odd = TempPath("8193.bin");
  const std::string all = TempPath("allbytes.bin");
  WriteBytes(empty, "");
  WriteBytes(twenty, Pattern(20));
  WriteBytes(odd, Pattern(8193));
  std::string every;
  for (int i = 0; i < 256; ++i) every += static_cast<char>(i);
  WriteBytes(all, every + every);
  for (const std::string& path :
       {empty, twenty, odd, all, corpus + "/text/invalid__unknown_encoding_cp437.txt",
        corpus + "/wmf/image32.wmf", corpus + "/lzh/lha_unix114i_h2_lh0.lzh",
        corpus + "/lzh/lharc_atari_313a_h1_lz5.lzh", corpus + "/wk3_wk4/CRLFR9.WK3"}) {
    WalkFile(path, 37);
  }
  // A window taller than the buffer: drawing slides the buffer under the lines.
  WalkFile(odd, 700);
  WalkFile(corpus + "/text/level.txt", 700);
  WalkFile(corpus + "/wav/testchunk.wav", 61);
}

TEST(HexRecord, EmptyAndShortFiles) {
  const std::string empty = TempPath("e.bin");
  WriteBytes(empty, "");
  Viewer e(empty, 20);
  ASSERT_TRUE(e.Load());
  EXPECT_EQ(e.hd.dwFileLen, 0u);
  EXPECT_TRUE(e.View().empty());  // no byte, no line
  EXPECT_FALSE(HexEnd(&e.hd));
  EXPECT_FALSE(HexLineDown(&e.hd));

  // A 20-byte file shows two lines; the second holds 4 bytes and then spaces.
  const std::string twenty = TempPath("t.bin");
  WriteBytes(twenty, std::string(16, 'x') + "ABCD");
  Viewer t(twenty, 20);
  ASSERT_TRUE(t.Load());
  auto view = t.View();
  ASSERT_EQ(view.size(), 2u);
  EXPECT_EQ(view[1].second.substr(0, 24), "00000010  41 42 43 44   ");
  EXPECT_EQ(view[1].second.substr(59), "ABCD" + std::string(36, ' '));
  EXPECT_EQ(t.hd.VScrollMax, 0);
  EXPECT_FALSE(HexEnd(&t.hd));  // a file that fits has nothing to scroll
}

TEST(HexRecord, EveryMoveAcrossTheHalves) {
  const std::string path = TempPath("moves.bin");
  WriteBytes(path, Pattern(65536));
  const auto dump = DumpLines(path);
  Viewer v(path, 10);
  ASSERT_TRUE(v.Load());
  EXPECT_EQ(v.hd.VScrollMax, 1000);

  // The single steps of the window: the halves move, the indexes keep their bytes, a match's
  // highlight goes out.
  v.hd.bFound = TRUE;
  v.hd.uTopOffset = 4096 + 32;
  ASSERT_TRUE(SlideHexBuffer(&v.hd, true));
  EXPECT_EQ(v.hd.dwFilePtr, 4096u);
  EXPECT_EQ(v.Top(), 4096u + 32);
  EXPECT_FALSE(v.hd.bFound);
  EXPECT_EQ(0, std::memcmp(v.hd.DZBuf, dump.at(4096).c_str() + 59, 16));
  ASSERT_TRUE(SlideHexBuffer(&v.hd, false));
  EXPECT_EQ(v.hd.dwFilePtr, 0u);
  EXPECT_FALSE(SlideHexBuffer(&v.hd, false));  // nothing before the file's start
  v.hd.uTopOffset = 0;

  // Line down through two slides, each step one line, every view right.
  for (DWORD expect = 16; expect <= 9000; expect += 16) {
    ASSERT_TRUE(HexLineDown(&v.hd));
    ASSERT_EQ(v.Top(), expect);
    v.ExpectBufferHoldsTop();
    ExpectViewMatchesDump(v.View(), dump);
  }
  while (v.Top() > 0) {
    const DWORD before = v.Top();
    ASSERT_TRUE(HexLineUp(&v.hd));
    ASSERT_EQ(v.Top(), before - 16);
    v.ExpectBufferHoldsTop();
  }
  EXPECT_FALSE(HexLineUp(&v.hd));
  ExpectViewMatchesDump(v.View(), dump);

  // Pages of 160 bytes down and up again.
  for (int i = 1; i <= 60; ++i) {
    ASSERT_TRUE(HexPageDown(&v.hd));
    ASSERT_EQ(v.Top(), DWORD(160 * i));
    v.ExpectBufferHoldsTop();
  }
  ExpectViewMatchesDump(v.View(), dump);
  for (int i = 59; i >= 0; --i) {
    ASSERT_TRUE(HexPageUp(&v.hd));
    ASSERT_EQ(v.Top(), DWORD(160 * i));
    v.ExpectBufferHoldsTop();
  }
  EXPECT_FALSE(HexPageUp(&v.hd));

  // End: the last 10 lines; nothing below.
  ASSERT_TRUE(HexEnd(&v.hd));
  EXPECT_EQ(v.Top(), 65536u - 160u);
  v.ExpectBufferHoldsTop();
  auto view = v.View();
  ExpectViewMatchesDump(view, dump);
  EXPECT_EQ(view.back().first, 65520u);
  EXPECT_FALSE(HexLineDown(&v.hd));
  EXPECT_FALSE(HexPageDown(&v.hd));

  // Page up from just inside a buffer slides back once; from less than a page below the
  // file's start it goes to the start.
  ASSERT_EQ(HexGotoOffset(&v.hd, 4096 + 32), HexGotoResult::Moved);
  EXPECT_EQ(v.hd.dwFilePtr, 4096u);
  ASSERT_TRUE(HexPageUp(&v.hd));
  EXPECT_EQ(v.Top(), 4096u + 32 - 160);
  EXPECT_EQ(v.hd.dwFilePtr, 0u);
  ASSERT_EQ(HexGotoOffset(&v.hd, 32), HexGotoResult::Moved);
  ASSERT_TRUE(HexPageUp(&v.hd));
  EXPECT_EQ(v.Top(), 0u);

  // The thumb: position p of 1000 is p thousandths of the scrollable span, rounded up to a
  // line; the same position twice does nothing.
  ASSERT_TRUE(HexThumb(&v.hd, 500));
  EXPECT_EQ(v.Top(), 32688u);  // 65376 * 500 / 1000, a whole line already
  v.ExpectBufferHoldsTop();
  ExpectViewMatchesDump(v.View(), dump);
  EXPECT_FALSE(HexThumb(&v.hd, 500));
  ASSERT_TRUE(HexThumb(&v.hd, 1000));
  EXPECT_EQ(v.Top(), 65536u - 160u);
  ASSERT_TRUE(HexThumb(&v.hd, 3));
  EXPECT_EQ(v.Top(), 208u);  // 65376 * 3 / 1000 = 196, up to 208
  v.ExpectBufferHoldsTop();
  ASSERT_TRUE(HexThumb(&v.hd, 0));
  EXPECT_EQ(v.Top(), 0u);
}

// Long runs of mixed moves: after each, the buffer holds the top line and every drawn line is
// the file's. Small and tall windows (the tall one spans more than a half of the buffer).
TEST(HexRecord, MixedMovesKeepTheBufferRight) {
  const std::string path = TempPath("mixed.bin");
  WriteBytes(path, Pattern(70001));
  const auto dump = DumpLines(path);
  for (int lines : {7, 300}) {
    SCOPED_TRACE(lines);
    Viewer v(path, lines);
    ASSERT_TRUE(v.Load());
    uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) & 0x7FFF;
    };
    for (int step = 0; step < 1500; ++step) {
      switch (next() % 9) {
        case 0: HexLineDown(&v.hd); break;
        case 1: HexLineUp(&v.hd); break;
        case 2: HexPageDown(&v.hd); break;
        case 3: HexPageUp(&v.hd); break;
        case 4: HexEnd(&v.hd); break;
        case 5: HexThumb(&v.hd, static_cast<int>(next() % 1001)); break;
        case 6: HexGotoOffset(&v.hd, next() * 70001u / 0x7FFF); break;
        case 7: HexFindText(&v.hd, next() % 2 ? "0007" : "E2E9F0"); break;
        default:
          HexLineDown(&v.hd);
          HexLineDown(&v.hd);
          break;
      }
      v.ExpectBufferHoldsTop();
      ExpectViewMatchesDump(v.View(), dump);
      v.ExpectBufferHoldsTop();
      if (HasFailure()) return;
    }
  }
}

TEST(HexRecord, GotoBoundary) {
  const std::string path = TempPath("goto.bin");
  WriteBytes(path, Pattern(1000));
  Viewer v(path, 10);
  ASSERT_TRUE(v.Load());
  // The file length itself is accepted: the last line ends the window.
  EXPECT_EQ(HexGotoOffset(&v.hd, 1000), HexGotoResult::Moved);
  EXPECT_EQ(v.Top(), (1000u - 144u) / 16 * 16);
  auto view = v.View();
  ASSERT_EQ(view.size(), 10u);
  EXPECT_EQ(view.back().first, 992u);
  EXPECT_EQ(HexGotoOffset(&v.hd, 1001), HexGotoResult::Refused);
  EXPECT_EQ(HexGotoOffset(&v.hd, uint64_t{1} << 32), HexGotoResult::Refused);  // never cut to 0
  EXPECT_EQ(v.Top(), 848u);
  EXPECT_EQ(HexGotoOffset(&v.hd, 850), HexGotoResult::Unchanged);
  EXPECT_EQ(HexGotoOffset(&v.hd, 37), HexGotoResult::Moved);
  EXPECT_EQ(v.Top(), 32u);
  v.hd.HScrollPos = 5;
  EXPECT_EQ(HexGotoOffset(&v.hd, 1001), HexGotoResult::Refused);
  EXPECT_EQ(v.hd.HScrollPos, 5);  // a refused go to changes nothing
}

TEST(HexRecord, FindAnswers) {
  const std::string path = TempPath("abab.bin");
  WriteBytes(path, "\x41\x42\x41\x42");
  Viewer v(path, 10);
  ASSERT_TRUE(v.Load());
  EXPECT_EQ(HexFindText(&v.hd, "4142"), FIND_FOUND);
  EXPECT_EQ(v.hd.dwFindStart, 0u);
  EXPECT_TRUE(v.hd.bFound);
  EXPECT_EQ(HexFindText(&v.hd, "4142"), FIND_FOUND);
  EXPECT_EQ(v.hd.dwFindStart, 2u);
  EXPECT_EQ(HexFindText(&v.hd, "4142"), FIND_NOFURTHER);
  EXPECT_TRUE(v.hd.bFound);  // the last match stays lit
  EXPECT_EQ(HexFindText(&v.hd, "43"), FIND_NOTFOUND);
  EXPECT_FALSE(v.hd.bFound);
  // Repeating a text that was not found answers 102 and lights nothing.
  EXPECT_EQ(HexFindText(&v.hd, "43"), FIND_NOFURTHER);
  EXPECT_FALSE(v.hd.bFound);
  EXPECT_EQ(HexFindText(&v.hd, ""), FIND_EMPTY);
  EXPECT_STREQ(v.hd.szFindStr, "");
  EXPECT_EQ(HexFindText(&v.hd, "4142"), FIND_FOUND);  // a new search starts at 0
  EXPECT_EQ(v.hd.dwFindStart, 0u);
  EXPECT_EQ(HexFindText(&v.hd, "4241"), FIND_FOUND);
  EXPECT_EQ(v.hd.dwFindStart, 1u);
  EXPECT_EQ(HexFindText(&v.hd, std::string(32, '4').c_str()), FIND_NOTFOUND);

  // Three digits search for 0x41 0x40; lower-case digits never match.
  const std::string p2 = TempPath("odd.bin");
  WriteBytes(p2, std::string("\x00\x41\x41\x40\x4A\x4A", 6));
  Viewer w(p2, 10);
  ASSERT_TRUE(w.Load());
  EXPECT_EQ(HexFindText(&w.hd, "414"), FIND_FOUND);
  EXPECT_EQ(w.hd.dwFindStart, 2u);
  EXPECT_STREQ(w.hd.szFindStr, "4140");
  EXPECT_EQ(HexFindText(&w.hd, "4a4a"), FIND_NOTFOUND);
  EXPECT_EQ(HexFindText(&w.hd, "4A4A"), FIND_FOUND);
}

TEST(HexRecord, FindAcrossLinesAndHalves) {
  const std::string path = TempPath("halves.bin");
  std::string bytes = Pattern(40000);
  const std::string needle = "\xDE\xAD\xBE\xEF\x01\x02\x03\x04\x05\x06";  // 10 bytes
  // Across a line (from byte 12), across the two halves, across the buffer's end, and one far
  // beyond the first buffer.
  const DWORD at[] = {12, 4094, 8190, 30001};
  for (DWORD a : at) bytes.replace(a, needle.size(), needle);
  WriteBytes(path, bytes);
  const auto dump = DumpLines(path);
  Viewer v(path, 10);
  ASSERT_TRUE(v.Load());
  for (DWORD a : at) {
    ASSERT_EQ(HexFindText(&v.hd, "DEADBEEF010203040506"), FIND_FOUND) << a;
    EXPECT_EQ(v.hd.dwFindStart, a);
    EXPECT_EQ(v.Top(), a / 16 * 16);
    v.ExpectBufferHoldsTop();
    auto view = v.View();
    ExpectViewMatchesDump(view, dump);
    EXPECT_EQ(view.front().first, a / 16 * 16);
  }
  EXPECT_EQ(HexFindText(&v.hd, "DEADBEEF010203040506"), FIND_NOFURTHER);
  EXPECT_EQ(v.hd.dwFindStart, 30001u);

  // A new text that is not there leaves the view where it was.
  ASSERT_EQ(HexGotoOffset(&v.hd, 20000), HexGotoResult::Moved);
  EXPECT_EQ(HexFindText(&v.hd, "DEADBEEF0102030405FF"), FIND_NOTFOUND);
  EXPECT_EQ(v.Top(), 20000u);
  ExpectViewMatchesDump(v.View(), dump);
  // A match near the end: the top is held so that the window ends with the file.
  EXPECT_EQ(HexFindText(&v.hd, "DEADBEEF"), FIND_FOUND);
  EXPECT_EQ(HexFindText(&v.hd, "DEADBEEF"), FIND_FOUND);
  EXPECT_EQ(HexFindText(&v.hd, "DEADBEEF"), FIND_FOUND);
  EXPECT_EQ(HexFindText(&v.hd, "DEADBEEF"), FIND_FOUND);
  EXPECT_EQ(v.hd.dwFindStart, 30001u);
  // Across the join of two of the search's own reads (1 MB each).
  const std::string joined = TempPath("joined.bin");
  MakeSparse(joined, (1u << 20) + 4096, {{(1u << 20) - 5, needle}});
  Viewer j(joined, 10);
  ASSERT_TRUE(j.Load());
  EXPECT_EQ(HexFindText(&j.hd, "DEADBEEF010203040506"), FIND_FOUND);
  EXPECT_EQ(j.hd.dwFindStart, (1u << 20) - 5);
  EXPECT_EQ(HexFindText(&j.hd, "DEADBEEF010203040506"), FIND_NOFURTHER);
  const std::string tail = TempPath("tail.bin");
  WriteBytes(tail, Pattern(5000) + "\xCA\xFE");
  Viewer t(tail, 10);
  ASSERT_TRUE(t.Load());
  EXPECT_EQ(HexFindText(&t.hd, "CAFE"), FIND_FOUND);
  EXPECT_EQ(t.Top(), (5002u - 144u) / 16 * 16);
}

TEST(HexRecord, OpenFailureReports) {
  Viewer v(TempPath("missing.bin"), 10);
  gReports = 0;
  EXPECT_FALSE(v.Load());
  EXPECT_EQ(gReports, 1);
  EXPECT_FALSE(v.hd.bDataReady);
  EXPECT_FALSE(HexLineDown(&v.hd));
  EXPECT_EQ(HexFindText(&v.hd, "41"), FIND_NOTFOUND);
  EXPECT_EQ(gReports, 1);
}

// A refused file says why: it cannot be opened, or it is too long for 32-bit offsets.
TEST(HexRecord, RefusalReasons) {
  const std::string tooLong = TempPath("4gb-and-one.bin");
  MakeSparse(tooLong, uint64_t{1} << 32);
  struct Case {
    std::string path;
    int reason;
    const char* words;
  } cases[] = {
      {TempPath("missing.bin"), TESS_REFUSE_CANT_OPEN, "the file cannot be opened"},
      {tooLong, TESS_REFUSE_TOO_LARGE,
       "the file is 4 GB or larger; the hex view shows files below 4 GB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Viewer v(c.path, 10);
    TessClearRefusal();
    EXPECT_FALSE(v.Load());
    char text[512];
    EXPECT_EQ(TessGetRefusal(text, sizeof text), c.reason);
    EXPECT_STREQ(text, c.words);
  }
  std::remove(tooLong.c_str());
}

TEST(HexRecord, HundredMegabyteRangesAndThumbs) {
  const std::string path = TempPath("100mb.bin");
  const DWORD len = 100u << 20;
  MakeSparse(path, len, {{len / 2, "MIDDLE"}, {len - 3, "END"}});
  Viewer v(path, 40);
  ASSERT_TRUE(v.Load());
  EXPECT_EQ(v.hd.VScrollMax, 1000);
  const int64_t span = HexMoveDivisor(len, 40);
  // Thumb at 500: the middle, rounded up to a line.
  ASSERT_TRUE(HexThumb(&v.hd, 500));
  const DWORD mid = static_cast<DWORD>((span * 500 / 1000 + 15) / 16 * 16);
  EXPECT_EQ(v.Top(), mid);
  EXPECT_EQ(HexThumbPos(v.Top(), 1000, span), 500);
  v.ExpectBufferHoldsTop();
  ASSERT_TRUE(HexThumb(&v.hd, 1));
  EXPECT_EQ(v.Top(), static_cast<DWORD>((span / 1000 + 15) / 16 * 16));
  // Line moves keep the thumb formula in step.
  ASSERT_TRUE(HexLineDown(&v.hd));
  EXPECT_EQ(HexThumbPos(v.Top(), 1000, span), 1);
  ASSERT_TRUE(HexEnd(&v.hd));
  EXPECT_EQ(v.Top(), len - 640);
  EXPECT_EQ(HexThumbPos(v.Top(), 1000, span), 1000);
  auto view = v.View();
  ASSERT_EQ(view.size(), 40u);
  EXPECT_EQ(view.back().second.substr(0, 58),
            "063FFFF0  00 00 00 00 00 00 00 00 00 00 00 00 00 45 4E 44 ");
  // Go to and find use the length as divisor.
  ASSERT_EQ(HexGotoOffset(&v.hd, len / 2), HexGotoResult::Moved);
  EXPECT_EQ(HexThumbPos(v.Top(), 1000, len), 500);
  ASSERT_EQ(HexFindText(&v.hd, "4D494444"), FIND_FOUND);
  EXPECT_EQ(v.hd.dwFindStart, len / 2);
}

TEST(HexRecord, LastLineOfFourGigabyteFile) {
  const std::string path = TempPath("4gb.bin");
  const DWORD len = 0xFFFFFFFFu;
  MakeSparse(path, len, {{0xFFFFFFF0u, "ABCDEFGHIJKLMNO"}});
  Viewer v(path, 40);
  ASSERT_TRUE(v.Load());
  EXPECT_EQ(v.hd.dwFileLen, len);
  ASSERT_TRUE(HexEnd(&v.hd));
  EXPECT_EQ(v.Top(), 0xFFFFFD80u);
  v.ExpectBufferHoldsTop();
  auto view = v.View();
  ASSERT_EQ(view.size(), 40u);
  std::string last = "FFFFFFF0  41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F";
  last.resize(59, ' ');
  last += "ABCDEFGHIJKLMNO";
  last.resize(99, ' ');
  EXPECT_EQ(view.back().first, 0xFFFFFFF0u);
  EXPECT_EQ(view.back().second, last);
  EXPECT_FALSE(HexLineDown(&v.hd));
  EXPECT_FALSE(HexPageDown(&v.hd));
  // Go to the length, and the thumb at its end, land on the same last window.
  ASSERT_EQ(HexGotoOffset(&v.hd, 0), HexGotoResult::Moved);
  ASSERT_EQ(HexGotoOffset(&v.hd, len), HexGotoResult::Moved);
  EXPECT_EQ(v.Top(), (len - 624u) / 16 * 16);
  EXPECT_EQ(HexGotoOffset(&v.hd, uint64_t{len} + 1), HexGotoResult::Refused);
  ASSERT_TRUE(HexThumb(&v.hd, 0));
  ASSERT_TRUE(HexThumb(&v.hd, 1000));
  EXPECT_EQ(v.Top(), 0xFFFFFD80u);
  EXPECT_EQ(v.View().back().second, last);
  // Line by line off the very end and back.
  ASSERT_TRUE(HexLineUp(&v.hd));
  ASSERT_TRUE(HexLineDown(&v.hd));
  EXPECT_EQ(v.View().back().second, last);
}

}  // namespace
