// The spreadsheet viewer ZOKSPRED driven through the test host with the real Lotus reader:
// the open and page flows, painting, keys, mouse selection, copy, find and print.
#include <gtest/gtest.h>
#include <sheetview/sheetdata.h>
#include <testhost/testhost.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sheet_fixture.h"

using namespace sheetfix;
using testhost::TestHost;

namespace {

// Writes small worksheets to a temporary folder, opens them in a real viewer window and checks how
// the window reacts to messages, keys and the mouse. SetUp gives each test its own host and
// window, so no view or selection carries over. A test usually calls OpenSheet first and then acts
// through host_. It compares what comes out, such as painted runs, clipboard text, printed text or
// sent messages, with the fields of the viewer's own WndDataStruct, which R() reaches. CellCentre
// turns a cell into mouse coordinates from those same fields.
class SheetViewer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TestHost::Available("ZKSPPAR.DLL")) GTEST_FAIL() << "ZKSPPAR is not in the build";
    host_ = std::make_unique<TestHost>();
    ASSERT_NE(host_->Load("ZKSPPAR.DLL"), nullptr);
    v_ = host_->Create("ZOKSPRED", 640, 400);
    ASSERT_NE(v_, nullptr);
  }
  // gtest runs this even when SetUp stopped at a fatal failure, so v_ may still be null. The
  // window goes before the host that created it.
  void TearDown() override {
    if (v_) DestroyWindow(v_);
    host_.reset();
  }
  // The pointer is kept in the window's extra bytes at offset 2. It leads to the live struct, so a
  // test may hold it and see later keys change the fields.
  WndDataStruct* R() { return reinterpret_cast<WndDataStruct*>(GetWindowLong(v_, 2)); }
  // Pumps after the open so that queued messages are handled before the test looks. The default
  // name makes a second call overwrite the first file.
  LRESULT OpenSheet(const Wk1Writer& w, const std::string& name = "t.wk1") {
    std::string path = dir_.File(name);
    w.Save(path);
    LRESULT answer = host_->Open(v_, FT_LOTUS, path);
    host_->Pump();
    return answer;
  }
  // The centre of cell (col, row) on screen, the view at its start.
  POINT CellCentre(int col, int row) {
    WndDataStruct* r = R();
    // The row numbers take a strip five heading characters wide, left of the first visible column.
    int x = 5 * r->HeadingCharWidth;
    for (int j = std::max<int>(r->LeftCol, 0); j < col && j < kMaxColumns; j++)
      x += r->CharWidth * r->Columns[j];
    x += r->CharWidth * r->Columns[col] / 2;
    // Two lines of heading height lie above the top row: with TopRow 0, row 1 is centred 3.5
    // heights down.
    int y = (row - r->TopRow + 2) * r->HeadingCharHeight + r->HeadingCharHeight / 2;
    return {x, y};
  }
  std::string Copied() {
    host_->Copy(v_);
    return host_->ClipboardText();
  }

  TempDir dir_;
  std::unique_ptr<TestHost> host_;
  HWND v_ = nullptr;
};

// a b / c d in A1:B2, and 30 rows of numbers in column C.
Wk1Writer Grid() {
  Wk1Writer w;
  // Extent takes the last column and row, counted from 0: three columns by 30 rows. A3:B30 stay
  // empty.
  w.Bof().Extent(2, 29).Label(0, 0, "a").Label(1, 0, "b").Label(0, 1, "c").Label(1, 1, "d");
  for (int row = 0; row < 30; row++)
    w.Integer(2, static_cast<uint16_t>(row), static_cast<int16_t>(row));
  return w.Eof();
}

}  // namespace

TEST_F(SheetViewer, OpenAnswersAndPages) {
  EXPECT_EQ(host_->Open(v_, FT_ZIP, dir_.File("x")), 0);  // a type without a reader
  ASSERT_EQ(OpenSheet(Grid()), 1);
  // The answer packs the last column in the low word and the last row in the high word; HM_GOTO
  // takes its target the same way.
  EXPECT_EQ(host_->Send(v_, HM_SHEETEXTENT), MAKELONG(2, 29));
  EXPECT_EQ(host_->Send(v_, HM_CURRENTPAGE), 0);
  ASSERT_FALSE(host_->Sent(HM_PAGEINFO).empty());
  EXPECT_EQ(host_->Sent(HM_PAGEINFO).back().wParam, 0u);
  EXPECT_EQ(host_->Send(v_, HM_SHOWPAGE, 3), 0);  // a page the sheet does not have
  EXPECT_EQ(host_->Send(v_, HM_SHOWPAGE, 0), 1);
  EXPECT_EQ(host_->Send(v_, HM_GOTO, 0, MAKELPARAM(9, 2)), 0);  // past the last column
  EXPECT_EQ(host_->Send(v_, HM_GOTO, 0, MAKELPARAM(2, 20)), 1);
  EXPECT_EQ(R()->CurrRow, 20);
  EXPECT_EQ(R()->TopRow, 20);

  // A reopen releases the old sheet; a refused file leaves none.
  Wk1Writer bad;
  bad.Bof(0x5121).Extent(1, 1).Integer(0, 0, 1).Eof();
  EXPECT_EQ(OpenSheet(bad), 0);
  EXPECT_EQ(R()->hCellArray, nullptr);
  EXPECT_EQ(R()->bDataReady, 0);
  EXPECT_EQ(host_->Send(v_, HM_SHOWPAGE, 0), 0);
}

TEST_F(SheetViewer, PaintsHeadingsRowNumbersAndCellsUpToTheLastColumn) {
  ASSERT_EQ(OpenSheet(Grid()), 1);
  // Drops what the open already painted, so only the repaint below counts.
  host_->ClearRuns(v_);
  InvalidateRect(v_, nullptr, TRUE);
  host_->Pump();
  std::vector<std::string> runs = host_->Runs(v_);
  auto has = [&](const std::string& s) {
    return std::find(runs.begin(), runs.end(), s) != runs.end();
  };
  for (const char* s : {"A", "B", "C", "1", "2", "a", "d", "12", "A1:  'a"})
    EXPECT_TRUE(has(s)) << s << " in " << ::testing::PrintToString(runs);
  EXPECT_FALSE(has("D"));  // the headings stop at the sheet's last column
  EXPECT_EQ(R()->RightCol, 2);
}

TEST_F(SheetViewer, NothingIsPaintedWithoutASheet) {
  host_->ClearRuns(v_);
  InvalidateRect(v_, nullptr, TRUE);
  host_->Pump();
  EXPECT_TRUE(host_->Runs(v_).empty());
}

TEST_F(SheetViewer, CopyIsTabSeparatedRows) {
  ASSERT_EQ(OpenSheet(Grid()), 1);
  EXPECT_EQ(Copied(), "a\r\n");  // no selection: the cell A1
  POINT a = CellCentre(0, 0), d = CellCentre(1, 1);
  host_->Drag(v_, a.x, a.y, d.x, d.y);
  EXPECT_EQ(Copied(), "a\tb\r\nc\td\r\n");
  ASSERT_FALSE(host_->Sent(HM_SELCHANGED).empty());
  EXPECT_EQ(host_->Sent(HM_SELCHANGED).back().wParam, 1u);

  // A drag that runs below the window and the sheet copies up to the last row only.
  host_->Drag(v_, a.x, a.y, d.x, 2000, 40);
  std::string text = Copied();
  size_t rows = 0;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
    rows++;
  EXPECT_LE(rows, 30u);
  EXPECT_GT(rows, 2u);

  host_->SelectAll(v_);
  text = Copied();
  EXPECT_EQ(text.substr(0, 12), "a\tb\t0\r\nc\td\t1");
  // Empty cells keep their tabs: row 30 has nothing in A and B, so two tabs come before 29.
  EXPECT_EQ(text.substr(text.size() - 6), "\t\t29\r\n");
}

TEST_F(SheetViewer, APressOnARowNumberSelectsTheRow) {
  ASSERT_EQ(OpenSheet(Grid()), 1);
  POINT p = CellCentre(0, 1);
  // x = 3 falls in the row-number strip; only the y of the cell's centre is used.
  host_->Drag(v_, 3, p.y, 3, p.y, 1);
  // The mark starts at -1, left of column A, yet the copied row has no leading tab for it.
  EXPECT_EQ(R()->ColMarkBegin, -1);
  EXPECT_EQ(R()->ColMarkEnd, 2);
  EXPECT_EQ(Copied(), "c\td\t1\r\n");
  EXPECT_EQ(host_->Sent(HM_SELCHANGED).back().wParam, 1u);
}

TEST_F(SheetViewer, FindSteppingOnAndCase) {
  Wk1Writer w;
  // Ignoring case, the hits by row are C1, A2 and B4; with case, ABC matches A2 alone.
  w.Bof().Extent(2, 3).Label(2, 0, "abc").Label(0, 1, "ABC").Label(1, 3, "xabcx").Eof();
  ASSERT_EQ(OpenSheet(w), 1);
  EXPECT_EQ(host_->Find(v_, ""), FIND_EMPTY);
  EXPECT_EQ(host_->Find(v_, "abc"), FIND_FOUND);
  EXPECT_EQ(R()->CurrCol, 2);
  // From the last column the search goes on at the next row's first column.
  EXPECT_EQ(host_->Find(v_, "abc"), FIND_FOUND);
  EXPECT_EQ(R()->CurrRow, 1);
  EXPECT_EQ(R()->CurrCol, 0);
  EXPECT_EQ(host_->Find(v_, "abc"), FIND_FOUND);
  EXPECT_EQ(R()->CurrRow, 3);
  EXPECT_EQ(host_->Find(v_, "abc"), FIND_NOFURTHER);
  // The hit in row 1 lies above the last one in row 3, so a changed search is not bound to go on
  // downwards from there.
  EXPECT_EQ(host_->Find(v_, "ABC", true), FIND_FOUND);
  EXPECT_EQ(R()->CurrRow, 1);
  EXPECT_EQ(host_->Find(v_, "zzz"), FIND_NOTFOUND);
  EXPECT_EQ(host_->Find(v_, std::string(600, 'a')), FIND_NOTFOUND);
}

TEST_F(SheetViewer, KeysMoveTheCursorAndTheView) {
  ASSERT_EQ(OpenSheet(Grid()), 1);
  WndDataStruct* r = R();
  host_->Key(v_, VK_END);
  EXPECT_EQ(r->CurrRow, 29);
  EXPECT_EQ(r->CurrCol, 2);
  host_->Key(v_, VK_RIGHT);
  EXPECT_EQ(r->CurrCol, 2);
  host_->Key(v_, VK_HOME);
  EXPECT_EQ(r->CurrRow, 0);
  // Set directly to put the view three rows down, less than a screen, so page up has to stop at
  // row 0.
  r->TopRow = r->CurrRow = 3;
  host_->Key(v_, VK_PRIOR);  // fewer rows above than a screen
  EXPECT_EQ(r->TopRow, 0);
  EXPECT_EQ(r->CurrRow, 0);
  host_->Key(v_, VK_NEXT);
  EXPECT_EQ(r->TopRow, r->NumRows);
  host_->Key(v_, VK_DOWN);
  EXPECT_EQ(r->CurrRow, r->NumRows + 1);
  // The first key brings the cursor back to the top visible row, the second moves above it and
  // takes the view along.
  host_->Key(v_, VK_UP);
  host_->Key(v_, VK_UP);
  EXPECT_EQ(r->CurrRow, r->NumRows - 1);
  EXPECT_EQ(r->TopRow, r->NumRows - 1);
  host_->Send(v_, WM_HSCROLL, SB_PAGERIGHT);  // the last column with a heading comes first
  EXPECT_EQ(r->LeftCol, 2);
  host_->Send(v_, WM_HSCROLL, SB_PAGELEFT);
  EXPECT_EQ(r->LeftCol, 0);
}

TEST_F(SheetViewer, PrintsEveryRowBandOncePerColumnGroup) {
  // 40 columns of width 30: a page line holds a few; 3 rows.
  Wk1Writer w;
  w.Bof().Extent(39, 2);
  for (int c = 0; c < 40; c++) w.ColumnWidth(static_cast<uint16_t>(c), 30);
  for (int c = 0; c < 40; c++)
    for (int row = 0; row < 3; row++)
      w.Label(static_cast<uint16_t>(c), static_cast<uint16_t>(row),
              "r" + std::to_string(row) + "c" + std::to_string(c));
  ASSERT_EQ(OpenSheet(w.Eof()), 1);
  int job = host_->Print(v_, "");
  TessPrintJobInfo info{};
  ASSERT_TRUE(TessGetPrintJob(job, &info));
  EXPECT_EQ(info.state, TESS_JOB_COMPLETED);
  ASSERT_GT(info.pageCount, 1);
  std::string all;
  int bands = 0;
  for (int page = 0; page < info.pageCount; page++) {
    for (int i = 0; i < TessGetPrintedTextCount(job, page); i++) {
      TessTextRun run{};
      ASSERT_TRUE(TessGetPrintedText(job, page, i, &run));
      std::string line(run.bytes, static_cast<size_t>(run.length));
      // The newline keeps the words of neighbouring runs apart for the count below.
      all += line + "\n";
      // A run starting with r0c is the first row of a column group. Three rows fit on one page, so
      // groups and pages must match in number.
      if (line.rfind("r0c", 0) == 0) bands++;
    }
  }
  EXPECT_EQ(bands, info.pageCount);  // each page starts a band of the three rows
  std::map<std::string, int> seen;
  std::istringstream words(all);
  for (std::string word; words >> word;) seen[word]++;
  for (int c = 0; c < 40; c++)
    for (int row = 0; row < 3; row++) {
      std::string cell = "r" + std::to_string(row) + "c" + std::to_string(c);
      // A lost cell reads as 0 and a repeated one as 2, so both fail here.
      EXPECT_EQ(seen[cell], 1) << cell;
    }
}

TEST_F(SheetViewer, AFullSheetOpensScrollsToItsLastCellAndCopies) {
  constexpr int kRows = 8192, kCols = 256;
  ASSERT_EQ(OpenSheet(FullSheet(kRows, kCols)), 1);
  WndDataStruct* r = R();
  EXPECT_EQ(r->LastRow, kRows - 1);
  EXPECT_EQ(r->LastCol, kCols - 1);
  host_->Key(v_, VK_END);
  host_->Pump();
  EXPECT_EQ(r->CurrRow, kRows - 1);
  EXPECT_EQ(r->CurrCol, kCols - 1);
  EXPECT_EQ(r->RightCol, kCols - 1);
  // Column 255 is IV. The value is 8191 * 1000 + 255 = 8191255, and substr cuts off the decimals
  // that to_string adds.
  EXPECT_EQ(std::string(r->szDispRec),
            "IV8192:  (,0) " + std::to_string((kRows - 1) * 1000.0 + 255).substr(0, 7));
  host_->SelectAll(v_);
  std::string text = Copied();
  // Every row, and the cells of the first and the last.
  size_t rows = 0, at = 0, lastStart = 0;
  // Each pass steps over one line end, so lastStart is left at the beginning of the final row.
  for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lastStart = at;
    rows++;
  }
  EXPECT_EQ(rows, static_cast<size_t>(kRows));
  std::string first = text.substr(0, text.find("\r\n"));
  std::string last = text.substr(lastStart, text.size() - 2 - lastStart);
  std::string wantFirst, wantLast;
  for (int c = 0; c < kCols; c++) {
    wantFirst += FullSheetText(c, 0) + (c + 1 < kCols ? "\t" : "");
    wantLast += FullSheetText(c, kRows - 1) + (c + 1 < kCols ? "\t" : "");
  }
  EXPECT_EQ(first, wantFirst);
  EXPECT_EQ(last, wantLast);
}

TEST_F(SheetViewer, ZoomScalesTheHostFontAndAnUnknownFactorKeepsIt) {
  ASSERT_EQ(OpenSheet(Grid()), 1);
  WndDataStruct* r = R();
  const int height = r->CharHeight;
  // Moves the view off column A, so that LeftCol 0 after the zoom shows a reset.
  host_->Send(v_, HM_GOTO, 0, MAKELPARAM(1, 0));
  host_->Zoom(v_, 5);
  EXPECT_EQ(r->Zoom, 5);
  // A loose bound that leaves room for font rounding: a height of 16 must grow past 60, where five
  // times would be 80.
  EXPECT_GT(r->CharHeight, 4 * (height - 1));
  EXPECT_EQ(r->LeftCol, 0);
  host_->Send(v_, HM_GOTO, 0, MAKELPARAM(1, 0));
  host_->Send(v_, HM_ZOOM, ZOOM_5 + 1);  // not a factor: the zoom stays, the view resets
  EXPECT_EQ(r->Zoom, 5);
  EXPECT_EQ(r->LeftCol, 0);
  host_->Zoom(v_, 1);
  // The exact old height returns, so the factor applies to the host's font and not to the size
  // already zoomed.
  EXPECT_EQ(r->CharHeight, height);
}
