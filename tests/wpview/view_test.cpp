// Layout, the line index, scrolling, find, select all + copy and printing of the
// word-processing viewer, on a record with the plain-text filter and no window.
#include "view_test.h"

#include <gtest/gtest.h>
#include <tess/hooks.h>
#include <unistd.h>

#include <numeric>

#include "wpfilter.h"

using wptest::View;
using wptest::WriteFixture;

namespace {

// "line 0\nline 1\n..." and the offset at which each line begins.
std::string NumberedLines(int n, std::vector<DWORD>* starts = nullptr) {
  std::string s;
  for (int i = 0; i < n; i++) {
    if (starts) starts->push_back(static_cast<DWORD>(s.size()));
    s += "line " + std::to_string(i) + "\n";
  }
  return s;
}

std::string Copied(WPDataStruct* r) {
  std::string out(2 * (r->dwDocEnd + 600) + 1, '\0');
  uint64_t len = 0;
  EXPECT_TRUE(wpv::ExtractSelection(r, out.data(), out.size(), &len));
  out.resize(len);
  return out;
}

// The stream of NextChar calls, counted: how much a jump had to lay out.
long gCalls = 0;
int16_t CountingNextChar(WPDataStruct* r) {
  gCalls++;
  return zka::NextChar(r);
}

}  // namespace

TEST(Layout, LongLineUnwrappedAndWrapped) {
  std::string text(600, 'x');
  View unwrapped(WriteFixture("600.txt", text + "\nend"));
  auto lines = unwrapped.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), 499u);
  EXPECT_EQ(lines[1].size(), 101u);
  EXPECT_EQ(lines[2], "end");

  View wrapped(WriteFixture("600.txt", text + "\nend"), true);
  lines = wrapped.Lines();
  int cw = 0;
  GetCharWidth(wrapped.dc, 'x', 'x', &cw);
  ASSERT_GT(cw, 0);
  const size_t perLine = static_cast<size_t>(wrapped.r->WrapWidth / cw);
  ASSERT_GT(lines.size(), 3u);
  size_t total = 0;
  for (size_t i = 0; i + 1 < lines.size(); i++) {
    if (i + 2 < lines.size()) {
      EXPECT_EQ(lines[i].size(), perLine) << i;
    }
    total += lines[i].size();
  }
  EXPECT_EQ(total, 600u);
  EXPECT_EQ(lines.back(), "end");
}

TEST(Layout, WrapBreaksAfterTheLastSpaceHyphenOrTab) {
  std::string words;
  for (int i = 0; i < 40; i++) words += (i % 3 == 1 ? "word-" : i % 3 == 2 ? "tab\t" : "word ");
  View v(WriteFixture("words.txt", words), true, FT_TEXT, 200);
  auto lines = v.Lines();
  ASSERT_GT(lines.size(), 2u);
  std::string joined;
  for (size_t i = 0; i < lines.size(); i++) {
    joined += lines[i];
    if (i + 1 < lines.size()) {
      char last = lines[i].back();
      EXPECT_TRUE(last == ' ' || last == '-' || last == '\t') << lines[i];
    }
  }
  EXPECT_EQ(joined, words);
}

TEST(LineIndex, CatchUpRecordsEveryFiftiethLineAcrossBlocks) {
  std::vector<DWORD> starts;
  View v(WriteFixture("numbered.txt", NumberedLines(400, &starts)));
  v.r->TopBlock = 5;
  v.r->TopLine = 7;
  v.Paint();
  for (int b = 1; b <= 5; b++) EXPECT_EQ(v.r->BlockStart[b], starts[50 * b]) << b;
  EXPECT_EQ(v.r->LineStart[0], starts[257]);
  EXPECT_EQ(v.r->LineStart[24], starts[281]);
  EXPECT_EQ(v.r->LineStart[25], 0u);
  // Painting the rows that cross line 300 records block 6.
  v.r->TopLine = 30;
  v.Paint();
  EXPECT_EQ(v.r->BlockStart[6], starts[300]);
}

TEST(Scrolling, KeysMoveByLinesAndPagesAcrossBlocks) {
  std::vector<DWORD> starts;
  View v(WriteFixture("keys.txt", NumberedLines(300, &starts)));
  v.Paint();
  struct Step {
    UINT key;
    int block, line;
  } steps[] = {
      {VK_DOWN, 0, 1},  {VK_NEXT, 0, 25}, {VK_NEXT, 0, 49},  {VK_DOWN, 1, 0},
      {VK_UP, 0, 49},   {VK_NEXT, 1, 23}, {VK_PRIOR, 0, 49}, {VK_PRIOR, 0, 25},
      {VK_PRIOR, 0, 1}, {VK_PRIOR, 0, 0}, {VK_UP, 0, 0},
  };
  for (const Step& s : steps) {
    wpv::KeyDown(v.r, s.key);
    v.Paint();
    EXPECT_EQ(v.r->TopBlock, s.block) << s.key;
    EXPECT_EQ(v.r->TopLine, s.line) << s.key;
    EXPECT_EQ(v.r->LineStart[0], starts[50 * s.block + s.line]) << s.key;
  }
  // Home goes back to the start through the filter.
  wpv::KeyDown(v.r, VK_NEXT);
  wpv::KeyDown(v.r, VK_HOME);
  EXPECT_EQ(v.r->TopLine, 0);
  EXPECT_EQ(v.r->dwFilePtr, 0u);
}

TEST(Scrolling, OneLineWindowCrossesIntoBlockOne) {
  std::vector<DWORD> starts;
  View v(WriteFixture("oneline.txt", NumberedLines(120, &starts)), false, FT_TEXT, 640, 1);
  for (int i = 0; i < 50; i++) {
    v.Paint();
    wpv::KeyDown(v.r, VK_DOWN);
  }
  EXPECT_EQ(v.r->TopBlock, 1);
  EXPECT_EQ(v.r->TopLine, 0);
  v.r->BlockStart[1] = 0;  // as if line 50 had never been drawn
  v.Paint();
  EXPECT_EQ(v.r->BlockStart[1], starts[50]);
  EXPECT_EQ(v.r->LineStart[0], starts[50]);
}

TEST(Scrolling, ShortDocumentDoesNotMoveDownAndRightStopsAt200Characters) {
  View v(WriteFixture("short.txt", "one\ntwo\n"));
  v.Paint();
  wpv::KeyDown(v.r, VK_DOWN);
  wpv::KeyDown(v.r, VK_NEXT);
  EXPECT_EQ(v.r->TopLine, 0);
  v.r->CharWidth = 8;
  for (int i = 0; i < 200; i++) wpv::KeyDown(v.r, VK_RIGHT);
  EXPECT_EQ(v.r->XOffset, -1600);
  wpv::KeyDown(v.r, VK_RIGHT);
  EXPECT_EQ(v.r->XOffset, -1600);
  for (int i = 0; i < 201; i++) wpv::KeyDown(v.r, VK_LEFT);
  EXPECT_EQ(v.r->XOffset, 0);
}

TEST(Scrolling, ScrollBarCodesIgnoredWithoutTheHostsPermission) {
  View v(WriteFixture("perm.txt", NumberedLines(100)));
  v.r->bVScroll = 0;
  v.r->bHScroll = 0;
  wpv::VScroll(v.r, SB_THUMBPOSITION, 500);
  wpv::HScroll(v.r, SB_THUMBPOSITION, 40);
  EXPECT_EQ(v.r->TopBlock, 0);
  EXPECT_EQ(v.r->TopLine, 0);
  EXPECT_EQ(v.r->XOffset, 0);
  v.r->bHScroll = 1;
  wpv::HScroll(v.r, SB_THUMBPOSITION, 40);
  EXPECT_EQ(v.r->XOffset, -40);
}

TEST(GoTo, ThumbJumpLaysOutFromTheNearestRecordedEntry) {
  std::vector<DWORD> starts;
  std::string text = NumberedLines(5000, &starts);
  View v(WriteFixture("thumb.txt", text));
  v.r->NextChar = CountingNextChar;
  gCalls = 0;
  wpv::GoToThumb(v.r, 600);
  const long first = gCalls;
  const DWORD target = static_cast<DWORD>((v.r->dwDocEnd - 50) * 600ull / 1000);
  v.Paint();
  EXPECT_GE(v.r->LineStart[0], target);
  EXPECT_LT(v.r->LineStart[0], target + 12);
  // A second jump nearby starts from the entry recorded on the way, not from the file's start.
  v.r->VScrollPos = 0;
  gCalls = 0;
  wpv::GoToThumb(v.r, 610);
  EXPECT_LT(gCalls, first / 10);
  v.Paint();
  const DWORD target2 = static_cast<DWORD>((v.r->dwDocEnd - 50) * 610ull / 1000);
  EXPECT_GE(v.r->LineStart[0], target2);
  EXPECT_LT(v.r->LineStart[0], target2 + 12);
  // The thumb follows the view's place in the document.
  v.r->bVScroll = 1;
  v.Paint();
  EXPECT_NEAR(v.r->VScrollPos, 610, 2);
}

TEST(GoTo, ThumbToTheEndOfATinyDocumentShowsItsStart) {
  View v(WriteFixture("tiny.txt", "a\nb\nc\n"));
  v.r->VScrollPos = 5;
  wpv::GoToThumb(v.r, 1000);
  v.Paint();
  EXPECT_EQ(v.r->LineStart[0], 0u);
}

TEST(LineIndex, PastTheLastEntryEveryLineIsStillReached) {
  // 420,000 lines of two bytes: more than the 409,600 lines the index can number.
  const int lines = 420000;
  std::string text;
  text.reserve(2 * lines);
  for (int i = 0; i < lines; i++) text += (i % 2 ? "b\n" : "a\n");
  View v(WriteFixture("many.txt", text));
  const DWORD len = v.r->dwFileLen;
  const DWORD target = 2 * 415000;
  wpv::GoToOffset(v.r, target);
  v.Paint();
  EXPECT_EQ(v.r->TopBlock, wpv::kLastBlock);
  EXPECT_EQ(v.r->LineStart[0], target);
  EXPECT_EQ(v.r->dwFileLen, len);  // the field after the index is untouched
  // Up and down across the moving anchor, one line at a time.
  for (int i = 1; i <= 120; i++) {
    wpv::KeyDown(v.r, VK_UP);
    v.Paint();
    ASSERT_EQ(v.r->LineStart[0], target - 2 * i) << i;
  }
  for (int i = 119; i >= -200; i--) {
    wpv::KeyDown(v.r, VK_DOWN);
    v.Paint();
    ASSERT_EQ(v.r->LineStart[0], target - 2 * i) << i;
  }
  // With nothing remembered of the anchor's earlier places, moving up lays out again from the
  // last fixed entry and lands on the line above all the same.
  const DWORD top = v.r->LineStart[0];
  wpv::Priv(v.r).trailCount = 0;
  wpv::KeyDown(v.r, VK_PRIOR);
  v.Paint();
  EXPECT_EQ(v.r->LineStart[0], top - 2 * v.r->LastLine);
  wpv::Priv(v.r).trailCount = 0;
  wpv::KeyDown(v.r, VK_UP);
  v.Paint();
  EXPECT_EQ(v.r->LineStart[0], top - 2 * v.r->LastLine - 2);
  // The last lines of the document.
  wpv::GoToOffset(v.r, len);
  v.Paint();
  EXPECT_EQ(v.r->LineStart[0] % 2, 0u);
  EXPECT_GT(v.r->LineStart[0], len - 2 * 50);
}

TEST(Find, AnswersForNewRepeatedAndEmptyTexts) {
  View v(WriteFixture("abab.txt", "abab xx AB\nend\n"));
  EXPECT_EQ(wpv::Find(v.r, "ab", true), FIND_FOUND);
  EXPECT_EQ(v.r->dwFindStart, 0u);
  EXPECT_EQ(v.r->dwFindEnd, 1u);
  EXPECT_EQ(v.r->bFound, 1);
  EXPECT_EQ(wpv::Find(v.r, "ab", true), FIND_FOUND);
  EXPECT_EQ(v.r->dwFindStart, 2u);
  EXPECT_EQ(wpv::Find(v.r, "ab", true), FIND_NOFURTHER);
  EXPECT_STREQ(v.r->szFindStr, "");
  // Without matching case the capitals are found too.
  EXPECT_EQ(wpv::Find(v.r, "ab", false), FIND_FOUND);
  EXPECT_EQ(wpv::Find(v.r, "ab", false), FIND_FOUND);
  EXPECT_EQ(wpv::Find(v.r, "ab", false), FIND_FOUND);
  EXPECT_EQ(v.r->dwFindStart, 8u);
  EXPECT_EQ(wpv::Find(v.r, "zz", true), FIND_NOTFOUND);
  EXPECT_EQ(wpv::Find(v.r, "", true), FIND_EMPTY);
  EXPECT_STREQ(v.r->szFindStr, "");
  EXPECT_EQ(wpv::Find(v.r, "AB", true), FIND_FOUND);
  EXPECT_EQ(v.r->dwFindStart, 8u);
}

TEST(Find, AnOccurrenceInsideAFailedPartialMatchIsFound) {
  View v(WriteFixture("aab.txt", "xaab"));
  EXPECT_EQ(wpv::Find(v.r, "ab", true), FIND_FOUND);
  EXPECT_EQ(v.r->dwFindStart, 2u);
  EXPECT_EQ(v.r->dwFindEnd, 3u);
}

TEST(Find, NewTextStartsAtTheTopRepeatedFromTheView) {
  std::vector<DWORD> starts;
  View v(WriteFixture("far.txt", NumberedLines(400, &starts)));
  v.r->bVScroll = 1;
  wpv::GoToOffset(v.r, starts[300]);
  EXPECT_EQ(wpv::Find(v.r, "line 1", true), FIND_FOUND);
  EXPECT_EQ(v.r->dwFindStart, starts[1]);
  // The view shows the found line, one line below the top.
  v.Paint();
  EXPECT_EQ(v.r->LineStart[0], starts[0]);
  EXPECT_EQ(v.r->bFound, 1);
  // Repeated from the view's block: past line 300 no line begins with "line 1".
  wpv::GoToOffset(v.r, starts[300]);
  EXPECT_EQ(wpv::Find(v.r, "line 1", true), FIND_NOFURTHER);
  EXPECT_EQ(wpv::Find(v.r, "line 3", true), FIND_FOUND);
  EXPECT_EQ(wpv::Find(v.r, "line 3", true), FIND_FOUND);
  EXPECT_EQ(v.r->dwFindStart, starts[30]);
}

TEST(Find, FoundTextIsInvertedOnItsRow) {
  View v(WriteFixture("hilite.txt", "first\nsecond here\n"));
  ASSERT_EQ(wpv::Find(v.r, "here", true), FIND_FOUND);
  TessClearFills(nullptr);
  v.Paint();
  int inverts = 0;
  TessFillRecord f;
  for (int i = 0; i < TessGetFillCount(nullptr); i++) {
    ASSERT_TRUE(TessGetFill(nullptr, i, &f));
    if (f.kind != TESS_FILL_INVERTRECT) continue;
    inverts++;
    const int x = LOWORD(GetTabbedTextExtent(v.dc, "second ", 7, 0, nullptr));
    EXPECT_EQ(f.rect.top, v.r->CharHeight);
    EXPECT_EQ(f.rect.left, x + 1);
  }
  EXPECT_EQ(inverts, 1);
}

TEST(SelectAll, CopiesTheWholeTextWithoutAFinalLineEnd) {
  struct Case {
    std::string bytes, copied;
  } cases[] = {
      {"a\nb\n", "a\r\nb"},
      {"a\nb", "a\r\nb"},  // the last character is kept
      {"a\r\nb\r\n\r\n", "a\r\nb\r\n"},
      {std::string("x\0y\n", 4), "x y"},
      {"", ""},
      {"z", "z"},
  };
  for (const Case& c : cases) {
    View v(WriteFixture("all.txt", c.bytes));
    wpv::SelectAll(v.r);
    EXPECT_EQ(v.r->bMarked, 1);
    EXPECT_EQ(Copied(v.r), c.copied) << c.bytes;
  }
}

// Copy keeps, beside the bytes, the text as UTF-16 from the characters the filter named: the
// whole text when one of them is in it, nothing when the bytes say everything.
TEST(Copy, CharactersBeyondTheBytesComeAsUtf16Too) {
  auto copyWide = [](View& v, std::string* bytes) {
    std::string out(2 * (v.r->dwDocEnd + 600) + 1, '\0');
    uint64_t len = 0;
    wpv::WideText wide;
    EXPECT_TRUE(wpv::ExtractSelection(v.r, out.data(), out.size(), &len, &wide));
    *bytes = out.substr(0, len);
    return std::u16string(wide.Data(), wide.Data() + wide.Size());
  };
  struct Case {
    std::string file, bytes;
    std::u16string wide;
  } cases[] = {
      {"caf\xC3\xA9 \xE2\x82\xAC\n", "caf\xE9 \x80", u""},
      // The final line end is left out of both.
      {"\xC3\xA9 \xCE\xB2\r\n\xE4\xB8\xAD\xF0\x9F\x98\x80\n", "\xE9 ?\r\n??",
       u"\u00E9 \u03B2\r\n\u4E2D\U0001F600"},
  };
  for (const Case& c : cases) {
    View v(WriteFixture("wide.txt", c.file));
    wpv::SelectAll(v.r);
    std::string bytes;
    EXPECT_EQ(copyWide(v, &bytes), c.wide) << c.file;
    EXPECT_EQ(bytes, c.bytes) << c.file;
  }

  // A selection from the middle of a line to the middle of the next: the same characters.
  View v(WriteFixture("wide-part.txt",
                      "a\xCE\xB2\nb\xF0\x9F\x98\x80"
                      "c\n"));
  v.r->bMarked = 1;
  v.r->MarkBegin = MarkPoint{0, 1, 1, 0};
  v.r->MarkEnd = MarkPoint{4, 9, 2, 0};
  std::string bytes;
  EXPECT_EQ(copyWide(v, &bytes), u"\u03B2\r\nb\U0001F600");
  EXPECT_EQ(bytes, "?\r\nb?");

  // Through the clipboard: CF_UNICODETEXT beside CF_TEXT, each ending in its 0.
  wpv::SelectAll(v.r);
  wpv::Copy(v.r);
  ASSERT_TRUE(OpenClipboard(nullptr));
  auto* hText = static_cast<HGLOBAL>(GetClipboardData(CF_TEXT));
  auto* hWide = static_cast<HGLOBAL>(GetClipboardData(CF_UNICODETEXT));
  ASSERT_NE(hText, nullptr);
  ASSERT_NE(hWide, nullptr);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(hText)), "a?\r\nb?c");
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(hWide))),
            u"a\u03B2\r\nb\U0001F600c");
  GlobalUnlock(hText);
  GlobalUnlock(hWide);
  EmptyClipboard();
  CloseClipboard();

  // When the UTF-16 block cannot be had, the copy is CF_TEXT alone, and nothing is left over.
  auto liveBlocks = [] {
    DWORD n = 0;
    TessMemoryStats(&n, nullptr, nullptr);
    return n;
  };
  const DWORD blocks = liveBlocks();
  TessFailAllocation(2, 1);  // the text's block, then the UTF-16 one
  wpv::Copy(v.r);
  TessFailAllocation(0, 0);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_NE(GetClipboardData(CF_TEXT), nullptr);
  EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
  EmptyClipboard();
  CloseClipboard();
  EXPECT_EQ(liveBlocks(), blocks);
}

TEST(Selection, DrawsTheMarkedRunsInverse) {
  View v(WriteFixture("sel.txt", "alpha\nbeta\ngamma\n"));
  v.Paint();
  const int cw = LOWORD(GetTabbedTextExtent(v.dc, "a", 1, 0, nullptr));
  // From the middle of "alpha" to the middle of "gamma".
  v.r->bMarked = 1;
  v.r->MarkBegin = MarkPoint{v.r->LineStart[0], 0, 0, static_cast<int16_t>(2 * cw)};
  v.r->MarkEnd = MarkPoint{v.r->LineStart[2], 0, 0, static_cast<int16_t>(3 * cw)};
  v.r->TextColor = 0;
  TessClearTextRuns(nullptr);
  v.Paint();
  EXPECT_EQ(v.r->MarkBegin.Col, 2);
  EXPECT_EQ(v.r->MarkEnd.Col, 3);
  std::vector<std::pair<std::string, bool>> runs;
  TessTextRun run;
  for (int i = 0; i < TessGetTextRunCount(nullptr); i++) {
    ASSERT_TRUE(TessGetTextRun(nullptr, i, &run));
    if (run.hdc != v.dc || run.y >= 3 * v.r->CharHeight) continue;
    runs.emplace_back(std::string(run.bytes, run.length),
                      run.textColour == v.r->BkColor && run.bkColour == v.r->TextColor);
  }
  std::vector<std::pair<std::string, bool>> want = {
      {"al", false}, {"pha", true}, {"beta", true}, {"gam", true}, {"ma", false}};
  EXPECT_EQ(runs, want);
  // Copy takes the same characters.
  v.r->MarkBegin.dwOffset = 3;
  v.r->MarkEnd.dwOffset = 15;
  EXPECT_EQ(Copied(v.r), "pha\r\nbeta\r\ngam");
}

TEST(Drawing, OemTextIsConvertedBeforeItIsDrawn) {
  View v(WriteFixture("oem.txt", "caf\xe9 \xc9t\xe9\n"), false, FT_OEMTEXT);
  TessClearTextRuns(nullptr);
  v.Paint();
  TessTextRun run;
  ASSERT_GT(TessGetTextRunCount(nullptr), 0);
  ASSERT_TRUE(TessGetTextRun(nullptr, 0, &run));
  EXPECT_EQ(std::string(run.bytes, run.length), "caf\x82 \x90t\x82");
}

TEST(Open, RefusesTypesWithoutAFilterAndPathsTooLong) {
  View v(WriteFixture("open.txt", "x"));
  EXPECT_EQ(wpv::Open(v.r, 1, "/tmp/x"), 0);
  EXPECT_EQ(v.r->bDataReady, 0);  // nothing of a freed filter is painted
  EXPECT_EQ(v.r->NextChar, nullptr);
  EXPECT_EQ(wpv::Open(v.r, 9, "/tmp/x"), 0);
  std::string longPath = "/tmp/" + std::string(130, 'p');
  EXPECT_EQ(wpv::Open(v.r, 0, longPath.c_str()), 0);
}

TEST(LargeFiles, OffsetsNearFourGigabytesAndBeyond) {
  // Sparse files: no disk is spent on the zeros.
  const std::string path = WriteFixture("4g.txt", "");
  FILE* f = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  const long long last = 0xFFFFFFF0ll;
  ASSERT_EQ(fseeko(f, last, SEEK_SET), 0);
  std::fputs("the end.\nlast\n", f);  // the file ends at 0xFFFFFFFE
  std::fclose(f);
  View v(path);
  v.r->bVScroll = 1;
  EXPECT_EQ(v.r->dwFileLen, 0xFFFFFFFEu);
  // A view far down: the thumb and every position stay exact.
  v.r->BlockStart[1] = static_cast<DWORD>(last);
  v.r->TopBlock = 1;
  TessClearTextRuns(nullptr);
  v.Paint();
  EXPECT_EQ(v.r->LineStart[0], static_cast<DWORD>(last));
  EXPECT_EQ(v.r->LineStart[1], static_cast<DWORD>(last + 9));
  EXPECT_EQ(v.r->LineStart[2], 0xFFFFFFFEu);
  EXPECT_EQ(v.r->VScrollPos, 1000);
  TessTextRun run;
  ASSERT_TRUE(TessGetTextRun(nullptr, 0, &run));
  EXPECT_EQ(std::string(run.bytes, run.length), "the end.");
  // Down at the end does nothing; select all of the last line copies it.
  wpv::KeyDown(v.r, VK_DOWN);
  EXPECT_EQ(v.r->TopLine, 0);
  v.r->bMarked = 1;
  v.r->MarkBegin = MarkPoint{static_cast<DWORD>(last + 9), static_cast<DWORD>(last + 9), 0, 0};
  v.r->MarkEnd = MarkPoint{v.r->dwDocEnd, v.r->dwDocEnd, 0, 0};
  std::string out(64, '\0');
  uint64_t len = 0;
  ASSERT_TRUE(wpv::ExtractSelection(v.r, out.data(), out.size(), &len));
  EXPECT_EQ(out.substr(0, len), "last");

  // Longer than 32-bit offsets reach: the first 4 GB - 1 bytes are the document.
  ASSERT_EQ(truncate(path.c_str(), 5ll << 30), 0);
  View big(path);
  EXPECT_EQ(big.r->dwFileLen, 0xFFFFFFFFu);
  EXPECT_EQ(big.r->dwDocEnd, 0xFFFFFFFFu);
  std::remove(path.c_str());
}
