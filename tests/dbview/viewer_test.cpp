// The database viewer ZOKDBASE driven through the test host with the tests' own reader: the
// open flow, painting, the scaled scroll bars and the thumb, horizontal paging, mouse selection,
// select all, copy, print, zoom and font.
#include <dbview/dbdata.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <temp_dir.h>
#include <tess/hooks.h>
#include <testhost/testhost.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using testhost::TestHost;

namespace {

// Open passes this type by default, so what FakeDb writes reaches the tests' reader; a test names
// another type only to see the viewer refuse it.
constexpr int kFake = FT_PARADOX;  // the slot the tests' reader sits in

using testenv::TempDir;

// One column of a made database. The width counts characters: on paper a width of 4 cuts
// "abcdefghij" to "abcd".
struct Field {
  std::string name;
  int width;
  std::string text;  // every record's text; empty: "r<record>f<field>"
};

// Writes only a header line, field count before record count, and one line per field. No record is
// stored, so 65,535 records cost no more than 3: FakeDb(3, ThreeFields()) begins "FAKEDB 3 3" and
// has three field lines after it.
std::string FakeDb(int records, const std::vector<Field>& fields) {
  std::ostringstream o;
  o << "FAKEDB " << fields.size() << " " << records << "\n";
  for (const Field& f : fields) o << f.name << " " << f.width << " " << f.text << "\n";
  return o.str();
}

// The texts are left empty so that every cell has a text of its own, numbered from 0: record 2 of
// "City" reads "r2f1". A test can then tell from one string which cell was drawn, copied or
// printed.
std::vector<Field> ThreeFields() {
  return {{"Name", 12, ""}, {"City", 10, ""}, {"Zip", 6, ""}};
}

// Counts CR LF pairs, stepping two characters past each match. A last line without its CR LF is
// not counted, so the count equals the records copied only when each record's line is ended.
size_t Lines(const std::string& text) {
  size_t n = 0;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) n++;
  return n;
}

// Gives each test a fresh host, the loaded viewer library and one empty window. Tests change the
// file, options or colours through the helpers and then look at the record behind the window, the
// painted texts or the clipboard.
class DbViewer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The failure returns from SetUp before a host or window exists. TearDown still runs then,
    // which is why it tests v_ and can reset an empty host_.
    if (!TestHost::Available("ZKDBPAR.DLL")) GTEST_FAIL() << "ZKDBPAR is not in the build";
    host_ = std::make_unique<TestHost>();
    ASSERT_NE(host_->Load("ZKDBPAR.DLL"), nullptr);
    Make();
  }
  void TearDown() override {
    // The window goes before the host that created it.
    if (v_) DestroyWindow(v_);
    host_.reset();
  }
  // Replaces the window, and with it the record that R() answers. Tests that change the host's
  // options or colours call it afterwards, so that the window under test is created under the new
  // settings. A failed ASSERT in here leaves only this function, not the calling test.
  void Make(int width = 640, int height = 400) {
    if (v_) DestroyWindow(v_);
    v_ = host_->Create("ZOKDBASE", width, height);
    ASSERT_NE(v_, nullptr);
  }
  DBDataStruct* R() { return dbdata::RecordOf(v_); }
  // Answers what the viewer answered, 1 for an opened database and 0 for a refusal, after the
  // messages that the open caused have been handled.
  LRESULT Open(const std::string& content, int type = kFake) {
    std::string path = dir_.File("t.fdb");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the viewer opens it. The same name is used each time and its old content is replaced.
    std::ofstream(path, std::ios::binary) << content;
    LRESULT answer = host_->Open(v_, type, path);
    host_->Pump();
    return answer;
  }
  // Repaints and answers the texts drawn.
  std::vector<std::string> Painted() {
    // Cleared first, so that the answer holds the texts of this paint alone; invalidating only
    // marks the window, and the pump is what gets it painted.
    host_->ClearRuns(v_);
    InvalidateRect(v_, nullptr, FALSE);
    host_->Pump();
    return host_->Runs(v_);
  }
  // Compares whole runs, so "r1f0" is not taken as found when only "r11f0" is on screen.
  bool Shows(const std::string& text) {
    auto runs = Painted();
    return std::find(runs.begin(), runs.end(), text) != runs.end();
  }
  std::string Copied() {
    host_->Copy(v_);
    return host_->ClipboardText();
  }
  // The centre of (field, screen row) as the view stands.
  POINT Centre(int field, int row) {
    // Adds up the widths from LeftCol, the leftmost field on screen, to the wanted one. Rows count
    // from the top of the window below the heading: with a RowHeight of 16, row 2 gives y = 3 * 16
    // + 8 = 56, and row -1 gives y = 8, inside the heading bar. The record hit is therefore TopRow
    // + row, not row.
    DBDataStruct* r = R();
    int x = kDbGutterUnits * r->HeadingCharWidth + 1;
    for (int f = r->LeftCol; f < field && f < kDbMaxFields; f++) x += r->ColWidths[f];
    return {x + r->ColWidths[std::clamp(field, 0, kDbMaxFields - 1)] / 2,
            (row + 1) * r->RowHeight + r->RowHeight / 2};
  }
  std::pair<int, int> VRange() {
    // Starts at -1 so that a call that fills in nothing cannot pass for an empty range of 0 to 0.
    int lo = -1, hi = -1;
    GetScrollRange(v_, SB_VERT, &lo, &hi);
    return {lo, hi};
  }

  TempDir dir_;
  std::unique_ptr<TestHost> host_;
  HWND v_ = nullptr;
};

}  // namespace

TEST_F(DbViewer, OpenAnswersAndReleasesEveryBlock) {
  host_->ClearRuns(v_);
  InvalidateRect(v_, nullptr, TRUE);
  host_->Pump();
  EXPECT_TRUE(host_->Runs(v_).empty());  // nothing before a file

  EXPECT_EQ(Open(FakeDb(3, ThreeFields()), FT_ZIP), 0);  // a type without a reader
  EXPECT_EQ(Open(FakeDb(3, ThreeFields()), FT_WORD), 0);
  EXPECT_EQ(Open("not a database"), 0);
  EXPECT_EQ(R()->bDataReady, 0);
  EXPECT_EQ(R()->hInstViewer, nullptr);
  EXPECT_EQ(host_->Send(v_, HM_RECORDCOUNT), 0);
  EXPECT_TRUE(Painted().empty());

  ASSERT_EQ(Open(FakeDb(3, ThreeFields())), 1);
  EXPECT_EQ(host_->Send(v_, HM_RECORDCOUNT), 3);
  EXPECT_TRUE(Shows("Name"));
  EXPECT_TRUE(Shows("r2f1"));
  // Opening again, and failing to, frees what the document held.
  DWORD before = 0;
  // The baseline is taken with a database already open. Each of the five opens must then free as
  // much as it allocates, or the figure would grow.
  TessMemoryStats(&before, nullptr, nullptr);
  for (int i = 0; i < 5; i++) ASSERT_EQ(Open(FakeDb(3, ThreeFields())), 1);
  DWORD after = 0;
  TessMemoryStats(&after, nullptr, nullptr);
  EXPECT_EQ(after, before);
  EXPECT_EQ(Open("FAKEDB 3 3\n"), 0);  // fields missing: the reader fails half-way
  // The handles must be null after a failed open, since the next open or the window's end would
  // otherwise find blocks of a document that is no longer there.
  EXPECT_EQ(R()->hFieldTable, nullptr);
  EXPECT_EQ(R()->hRecIndex, nullptr);
  EXPECT_EQ(R()->NodeChunks, nullptr);
  EXPECT_EQ(R()->hDZBuf, nullptr);
  EXPECT_EQ(R()->hReaderBlock, nullptr);
  ASSERT_EQ(Open(FakeDb(3, ThreeFields())), 1);
  // The same database opened after a failure must bring the figure back to the baseline, which
  // shows that the half-built document left nothing behind.
  TessMemoryStats(&after, nullptr, nullptr);
  EXPECT_EQ(after, before);

  // A path the record cannot hold is refused whole.
  EXPECT_EQ(host_->Open(v_, kFake, "/" + std::string(TESS_MAX_PATH, 'a')), 0);
  // The database that was open before the refused path is gone too: a refusal does not fall back
  // to the earlier document.
  EXPECT_EQ(R()->bDataReady, 0);
}

// 40,000 is beyond a signed 16-bit number, so a record number or count kept in one would turn
// negative somewhere along the count, copy, scroll or drag below.
TEST_F(DbViewer, FortyThousandRecordsCopyCountAndThumb) {
  ASSERT_EQ(Open(FakeDb(40000, ThreeFields())), 1);
  EXPECT_EQ(host_->Send(v_, HM_RECORDCOUNT), 40000);
  host_->SelectAll(v_);
  ASSERT_FALSE(host_->Sent(HM_SELCHANGED).empty());
  EXPECT_EQ(host_->Sent(HM_SELCHANGED).back().wParam, 1u);
  std::string text = Copied();
  EXPECT_EQ(Lines(text), 40000u);
  // Fields are parted by tabs and each record ends in CR LF. The first 20 characters are one whole
  // record (16) and the first cell of the next (4); the last 28 are the whole of record 39999.
  EXPECT_EQ(text.substr(0, 20), "r0f0\tr0f1\tr0f2\r\nr1f0");
  EXPECT_EQ(text.substr(text.size() - 28), "r39999f0\tr39999f1\tr39999f2\r\n");

  // Above 32,767 the bar's range is fixed and the thumb scaled; its ends show the ends.
  Painted();
  const int rows = R()->NumRows;
  ASSERT_GT(rows, 0);
  EXPECT_EQ(VRange(), std::make_pair(0, 32767));
  host_->Send(v_, WM_VSCROLL, SB_THUMBPOSITION, 32767);
  // The last top row leaves the final record on the row after the NumRows full ones. With 20 rows
  // the top is 39979, and record 39999 stands on screen row 20, counted from 0.
  EXPECT_EQ(R()->TopRow, 40000 - 1 - rows);
  EXPECT_TRUE(Shows("r39999f0"));
  EXPECT_EQ(GetScrollPos(v_, SB_VERT), 32767);
  host_->Send(v_, WM_VSCROLL, SB_THUMBPOSITION, 16384);
  // Half the bar must give half the records. With 20 rows, 39979 * 16384 / 32767 is about 19990,
  // the same as 39980 / 2. The margin of 2 is for integer rounding, as one thumb step covers more
  // than one record here.
  EXPECT_NEAR(R()->TopRow, (40000 - rows) / 2, 2);
  EXPECT_NEAR(GetScrollPos(v_, SB_VERT), 16384, 2);
  host_->Send(v_, WM_VSCROLL, SB_THUMBPOSITION, 0);
  EXPECT_EQ(R()->TopRow, 0);
  EXPECT_TRUE(Shows("r0f0"));

  // A drag from near the end to far below the window stops at the last record.
  host_->GoTo(v_, 39990);
  Painted();
  // The drag keeps its x, so only field 0 is selected and each copied line holds one cell.
  POINT a = Centre(0, 2);
  host_->Drag(v_, a.x, a.y, a.x, 5000, 40);
  EXPECT_EQ(R()->RowMarkEnd, 39999);
  EXPECT_LE(R()->TopRow, 40000 - 1 - rows);
  text = Copied();
  EXPECT_EQ(text.substr(text.size() - 10), "r39999f0\r\n");
  // Both ends of the selection are included, hence the + 1.
  EXPECT_EQ(Lines(text), static_cast<size_t>(39999 - R()->RowMarkBegin + 1));
}

// 65,535 is the largest unsigned 16-bit number. Records count from 0 and the gutter from 1, so the
// last record is "r65534" while its gutter number is 65535; adding one to that number in 16 bits
// would give 0.
TEST_F(DbViewer, TheLastOfSixtyFiveThousandFiveHundredThirtyFiveRecordsShows) {
  ASSERT_EQ(Open(FakeDb(65535, ThreeFields())), 1);
  EXPECT_EQ(host_->Send(v_, HM_RECORDCOUNT), 65535);
  host_->Key(v_, VK_END);
  EXPECT_TRUE(Shows("r65534f2"));
  EXPECT_TRUE(Shows("65535"));  // its number in the gutter
  host_->Key(v_, VK_HOME);
  // Reaches the same end from the top again, this time through the scaled thumb instead of the End
  // key.
  host_->Send(v_, WM_VSCROLL, SB_THUMBPOSITION, 32767);
  EXPECT_TRUE(Shows("r65534f0"));
}

TEST_F(DbViewer, ScrollRangeIsExactUpTo32767) {
  Painted();
  struct Case {
    int records;
  } cases[] = {{3}, {100}, {32000}};
  for (const Case& c : cases) {
    ASSERT_EQ(Open(FakeDb(c.records, ThreeFields())), 1);
    Painted();
    int rows = R()->NumRows;
    // The range ends at the last top row: 100 records with 20 rows give 79. When all the records
    // fit, the range is empty, as with 3 records. 32,000 stays below the 32,767 limit, so the
    // thumb position must equal TopRow with no scaling.
    int span = rows < c.records ? c.records - rows - 1 : 0;
    EXPECT_EQ(VRange(), std::make_pair(0, span)) << c.records;
    host_->GoTo(v_, c.records / 2 + 1);
    Painted();
    EXPECT_EQ(GetScrollPos(v_, SB_VERT), R()->TopRow) << c.records;
    // An empty range: the thumb goes home.
    host_->Send(v_, WM_VSCROLL, SB_THUMBPOSITION, 5);
    if (span == 0) {
      EXPECT_EQ(R()->TopRow, 0);
    }
  }
}

TEST_F(DbViewer, ScrollBarsTheHostForbidsStayUntouched) {
  host_->SetOptions(false, false, false);
  Make();
  // Read from the new window before a file is opened, so the comparison does not depend on the
  // range a window starts with.
  const auto untouched = VRange();
  ASSERT_EQ(Open(FakeDb(1000, ThreeFields())), 1);
  Painted();
  EXPECT_EQ(VRange(), untouched);
  host_->Send(v_, WM_VSCROLL, SB_PAGEDOWN);
  host_->Send(v_, WM_VSCROLL, SB_THUMBPOSITION, 50);
  // The scroll messages are sent directly, though the bars are off, and must still move nothing.
  host_->Send(v_, WM_HSCROLL, SB_PAGERIGHT);
  EXPECT_EQ(R()->TopRow, 0);
  EXPECT_EQ(R()->LeftCol, 0);
  POINT p = Centre(0, 1);
  host_->Drag(v_, p.x, p.y, p.x, p.y + 40);
  // Under these options a mouse drag over the cells leaves no selection either.
  EXPECT_EQ(R()->bMarked, 0);
  host_->Key(v_, VK_NEXT);  // keys still move the view
  EXPECT_GT(R()->TopRow, 0);
}

TEST_F(DbViewer, HorizontalPagingMovesByWholeFields) {
  std::vector<Field> fields;
  for (int i = 0; i < 20; i++) fields.push_back({"F" + std::to_string(i), 15, ""});
  ASSERT_EQ(Open(FakeDb(5, fields)), 1);
  DBDataStruct* r = R();
  // What is left for the fields once the gutter is taken off the 640 that Make uses by default.
  const int w = 640 - kDbGutterUnits * r->HeadingCharWidth;
  int visible = 0;  // fields wholly visible from field 0
  // Adds fields while the running width still fits; one that ends exactly at the edge counts as
  // visible. With widths of 120 in a space of 600, fields 0 to 4 fit and visible ends as 5, which
  // is also the number of the first field that does not fit.
  for (int sum = 0; sum + r->ColWidths[visible] <= w; visible++) sum += r->ColWidths[visible];
  ASSERT_GT(visible, 0);
  // Keeps the page below the last field, number 19, so that the next check sees a true page move
  // and not the stop at the end.
  ASSERT_LT(visible, 19);
  host_->Send(v_, WM_HSCROLL, SB_PAGERIGHT);
  EXPECT_EQ(r->LeftCol, visible);
  EXPECT_EQ(GetScrollPos(v_, SB_HORZ), visible);
  host_->Send(v_, WM_HSCROLL, SB_PAGELEFT);
  EXPECT_EQ(r->LeftCol, 0);
  host_->Send(v_, WM_HSCROLL, SB_THUMBPOSITION, 500);  // past the last field: the last
  EXPECT_EQ(r->LeftCol, 19);
  host_->Send(v_, WM_HSCROLL, SB_PAGERIGHT);
  EXPECT_EQ(r->LeftCol, 19);

  // Fields wider than the window still page one at a time.
  ASSERT_EQ(Open(FakeDb(5, {{"A", 200, ""}, {"B", 200, ""}, {"C", 200, ""}})), 1);
  // No field fits whole here, so a page counted as above would be 0 and the view would never move;
  // the step is at least one field.
  host_->Send(v_, WM_HSCROLL, SB_PAGERIGHT);
  EXPECT_EQ(R()->LeftCol, 1);
}

TEST_F(DbViewer, MouseSelectsCellsWholeRecordsAndWholeFields) {
  ASSERT_EQ(Open(FakeDb(10, ThreeFields())), 1);
  Painted();
  // A 2 x 3 block: three lines of two texts.
  POINT a = Centre(1, 2), b = Centre(2, 4);
  host_->Drag(v_, a.x, a.y, b.x, b.y);
  EXPECT_EQ(Copied(), "r2f1\tr2f2\r\nr3f1\tr3f2\r\nr4f1\tr4f2\r\n");
  EXPECT_EQ(host_->Sent(HM_SELCHANGED).back().wParam, 1u);
  // Dragging backwards gives the same block.
  host_->Drag(v_, b.x, b.y, a.x, a.y);
  EXPECT_EQ(Copied(), "r2f1\tr2f2\r\nr3f1\tr3f2\r\nr4f1\tr4f2\r\n");

  // The gutter: whole records, and a drag extends only the records.
  POINT g = Centre(0, 3);
  // An x of 3 lies in the gutter. The drag ends over field 2, one record lower, and the sideways
  // move must not narrow the selection to some fields.
  host_->Drag(v_, 3, g.y, b.x, g.y + R()->RowHeight);
  // A -1 here stands for all fields, just as a RowMarkBegin of -1 stands for all records below.
  EXPECT_EQ(R()->ColMarkBegin, -1);
  EXPECT_EQ(Copied(), "r3f0\tr3f1\tr3f2\r\nr4f0\tr4f1\tr4f2\r\n");

  // The heading bar with the first record on top: whole fields.
  POINT h = Centre(2, -1);
  // The drag starts and ends at the same point, which makes it a plain click on the heading of
  // field 2.
  host_->Drag(v_, h.x, h.y, h.x, h.y);
  EXPECT_EQ(R()->RowMarkBegin, -1);
  std::string text = Copied();
  EXPECT_EQ(Lines(text), 10u);
  EXPECT_EQ(text.substr(0, 6), "r0f2\r\n");
}

TEST_F(DbViewer, CellsTakeTheHostsColours) {
  host_->SetColours(RGB(10, 20, 30), RGB(200, 210, 220));
  Make();
  ASSERT_EQ(Open(FakeDb(3, ThreeFields())), 1);
  host_->ClearRuns(v_);
  InvalidateRect(v_, nullptr, FALSE);
  host_->Pump();
  int cells = 0;
  for (int i = 0; i < TessGetTextRunCount(v_); i++) {
    TessTextRun run{};
    ASSERT_TRUE(TessGetTextRun(v_, i, &run));
    std::string s(run.bytes, static_cast<size_t>(run.length));
    // Keeps the cells, whose texts begin with "r", and passes over the headings and the gutter's
    // numbers.
    if (s.rfind("r", 0) != 0) continue;
    cells++;
    EXPECT_EQ(run.textColour, RGB(10, 20, 30)) << s;
    EXPECT_EQ(run.bkColour, RGB(200, 210, 220)) << s;
  }
  // 3 records of 3 fields. Without this count the test would pass even if no cell had been drawn.
  EXPECT_EQ(cells, 9);
  EXPECT_EQ(R()->TextColor, RGB(10, 20, 30));
  EXPECT_EQ(R()->BkColor, RGB(200, 210, 220));
}

TEST_F(DbViewer, ZoomAndFont) {
  ASSERT_EQ(Open(FakeDb(3, ThreeFields())), 1);
  // A copy, not a reference, since the zoom changes the record's font.
  const LOGFONT host = R()->LogFont;
  const int width = R()->ColWidths[0];
  host_->Zoom(v_, 3);
  EXPECT_EQ(R()->Zoom, 3);
  EXPECT_EQ(R()->LogFont.lfHeight, host.lfHeight * 3);
  EXPECT_GT(R()->ColWidths[0], width);  // the reader measured again
  LOGFONT big = host;
  big.lfHeight = host.lfHeight * 2;
  // Sent while the zoom is 3: the given height is taken as it stands, and only a later zoom
  // computes the height anew.
  host_->Send(v_, HM_SETFONT, 0, reinterpret_cast<LPARAM>(&big));
  EXPECT_EQ(R()->LogFont.lfHeight, big.lfHeight);  // not multiplied
  host_->Send(v_, HM_ZOOM, 299);                   // no factor: the zoom stays
  EXPECT_EQ(R()->Zoom, 3);
  host_->Zoom(v_, 1);
  // Zoom 1 leads back to the height the window began with, not to that of the font set in between.
  EXPECT_EQ(R()->LogFont.lfHeight, host.lfHeight);
  EXPECT_EQ(R()->ColWidths[0], width);
}

TEST_F(DbViewer, FindIsTheReadersButBoundedHere) {
  ASSERT_EQ(Open(FakeDb(20, ThreeFields())), 1);
  EXPECT_EQ(host_->Find(v_, ""), FIND_EMPTY);
  EXPECT_EQ(host_->Find(v_, std::string(kDbFindChars, 'r')), FIND_NOTFOUND);
  // The search ignores case, as the cell reads "r15f2", and it brings the found field to the left
  // edge. That text occurs once in the database, so the same search again has nothing further to
  // find.
  EXPECT_EQ(host_->Find(v_, "R15F2"), FIND_FOUND);
  EXPECT_EQ(R()->LeftCol, 2);
  EXPECT_EQ(host_->Find(v_, "R15F2"), FIND_NOFURTHER);
  host_->Send(v_, HM_FORGETFIND);
  EXPECT_EQ(R()->szFindStr[0], '\0');
}

namespace {

// A state of -1 means that no printer DC or no job record was to be had. Each page holds its texts
// in the order in which they were printed.
struct Printed {
  int state = -1;
  std::vector<std::vector<std::string>> pages;
};

// Prints to a fresh printer DC, with `font` selected into it when given.
Printed PrintWith(TestHost& host, HWND v, bool selection, const LOGFONT* font = nullptr) {
  TessPrinterSetup setup{};
  HDC dc = TessCreatePrinterDC(&setup);
  Printed out;
  if (dc == nullptr) return out;
  // Taken before printing, because the job is looked up by this number afterwards, without relying
  // on the DC.
  int job = TessGetPrintJobId(dc);
  if (font != nullptr) SelectObject(dc, CreateFontIndirect(font));
  PRINTDLG pd{};
  pd.lStructSize = sizeof pd;
  pd.hDC = dc;
  // A wParam of 0 prints the selection and PRINT_ALL the whole database.
  host.Send(v, HM_PRINT, selection ? 0 : PRINT_ALL, reinterpret_cast<LPARAM>(&pd));
  host.Pump();
  TessPrintJobInfo info{};
  if (!TessGetPrintJob(job, &info)) return out;
  out.state = info.state;
  for (int page = 0; page < info.pageCount; page++) {
    out.pages.emplace_back();
    for (int i = 0; i < TessGetPrintedTextCount(job, page); i++) {
      TessTextRun run{};
      if (TessGetPrintedText(job, page, i, &run))
        out.pages.back().emplace_back(run.bytes, static_cast<size_t>(run.length));
    }
  }
  return out;
}

}  // namespace

TEST_F(DbViewer, PrintsFieldGroupsAcrossPagesWithTheirHeadings) {
  std::vector<Field> fields;
  for (int i = 0; i < 30; i++) fields.push_back({"H" + std::to_string(i), 12, ""});
  fields.push_back({"Long", 4, "abcdefghij"});  // cut to its field
  ASSERT_EQ(Open(FakeDb(3, fields)), 1);
  Printed p = PrintWith(*host_, v_, false);
  EXPECT_EQ(p.state, TESS_JOB_COMPLETED);
  ASSERT_GT(p.pages.size(), 1u);
  std::map<std::string, int> seen;
  for (const auto& page : p.pages) {
    ASSERT_FALSE(page.empty());
    // Each page must open with its field headings, also the pages that carry on with further
    // fields of the same records.
    EXPECT_EQ(page[0].rfind("H", 0) == 0 || page[0] == "Long", true) << page[0];
    for (const std::string& line : page) {
      // Split into words, so the counts hold whether a line was printed as one text or cell by
      // cell.
      std::istringstream words(line);
      for (std::string w; words >> w;) seen[w]++;
    }
  }
  for (int rec = 0; rec < 3; rec++)
    for (int f = 0; f < 30; f++) {
      std::string cell = "r" + std::to_string(rec) + "f" + std::to_string(f);
      // Exactly once: 0 would mean a field lost between two groups, 2 a field repeated in both.
      EXPECT_EQ(seen[cell], 1) << cell;
    }
  for (int f = 0; f < 30; f++) EXPECT_EQ(seen["H" + std::to_string(f)], 1);
  EXPECT_EQ(seen["abcd"], 3);
  EXPECT_EQ(seen["abcdefghij"], 0);

  // The selection only.
  host_->SelectAll(v_);
  // A click on one cell replaces the selection of everything, so the page holds that cell under
  // its heading and nothing else.
  POINT a = Centre(0, 1);
  host_->Drag(v_, a.x, a.y, a.x, a.y);
  p = PrintWith(*host_, v_, true);
  ASSERT_EQ(p.pages.size(), 1u);
  EXPECT_EQ(p.pages[0], (std::vector<std::string>{"H0", "r1f0"}));
}

TEST_F(DbViewer, APageTooShortForALineStillPrintsOneRecord) {
  ASSERT_EQ(Open(FakeDb(3, ThreeFields())), 1);
  LOGFONT huge{};
  huge.lfHeight = 2000;  // taller than half an A4 page at 300 dpi, and narrow
  huge.lfWidth = 10;
  std::snprintf(huge.lfFaceName, sizeof huge.lfFaceName, "%s", "Courier New");
  Printed p = PrintWith(*host_, v_, false, &huge);
  EXPECT_EQ(p.state, TESS_JOB_COMPLETED);
  // One record a page: when not even one line fits, the print must still move on by a record, or
  // it would never end.
  ASSERT_EQ(p.pages.size(), 3u);
  for (int i = 0; i < 3; i++)
    EXPECT_NE(p.pages[i].back().find("r" + std::to_string(i) + "f0"), std::string::npos);
}

TEST_F(DbViewer, PrintCancelledFromTheHostStops) {
  ASSERT_EQ(Open(FakeDb(5000, ThreeFields())), 1);
  // The host cancels as soon as the first page ends.
  TessPrinterSetup setup{};
  HDC dc = TessCreatePrinterDC(&setup);
  ASSERT_NE(dc, nullptr);
  int job = TessGetPrintJobId(dc);
  // Posted, not sent: it waits in the queue while HM_PRINT, which is sent, starts at once, and
  // takes effect only when the printing reads messages.
  PostMessage(v_, HM_CANCELPRINT, 0, 0);
  PRINTDLG pd{};
  pd.lStructSize = sizeof pd;
  pd.hDC = dc;
  host_->Send(v_, HM_PRINT, PRINT_ALL, reinterpret_cast<LPARAM>(&pd));
  TessPrintJobInfo info{};
  ASSERT_TRUE(TessGetPrintJob(job, &info));
  EXPECT_NE(info.state, TESS_JOB_COMPLETED);
  EXPECT_LE(info.pageCount, 1);
  // A cancelled job must leave the viewer usable: the printing flag is down and the window takes
  // input again.
  EXPECT_EQ(R()->printflag, 0);
  EXPECT_TRUE(IsWindowEnabled(v_));
}

TEST_F(DbViewer, FontExportsSelectTheBodyAndHeadingFonts) {
  HINSTANCE lib = host_->Load("ZKDBPAR.DLL");
  auto vu =
      reinterpret_cast<HFONT (*)(HWND, HDC, const LOGFONT*)>(GetProcAddress(lib, "SelectVuFont"));
  auto heading =
      reinterpret_cast<HFONT (*)(HDC, const LOGFONT*)>(GetProcAddress(lib, "SelectHeadingFont"));
  ASSERT_NE(vu, nullptr);
  ASSERT_NE(heading, nullptr);
  // The window is not made again here, so the colours checked below must have been fetched by the
  // call to SelectVuFont itself.
  host_->SetColours(RGB(1, 2, 3), RGB(4, 5, 6));
  HDC dc = GetDC(v_);
  ASSERT_NE(dc, nullptr);
  LOGFONT lf = R()->LogFont;
  // The body font keeps the weight it is given and paints its background; the heading font is
  // always 700 and transparent.
  struct Case {
    bool body;
    LONG weight;
    int bkMode;
  } cases[] = {{true, lf.lfWeight, OPAQUE}, {false, 700, TRANSPARENT}};
  for (const Case& c : cases) {
    // Both functions select a new font into the DC and answer the one that was there before.
    HFONT old = c.body ? vu(v_, dc, &lf) : heading(dc, &lf);
    ASSERT_NE(old, nullptr);
    HGDIOBJ made = SelectObject(dc, old);  // the caller restores, and deletes what it made
    LOGFONT got{};
    ASSERT_GT(GetObject(made, sizeof got, &got), 0);
    EXPECT_EQ(got.lfQuality, PROOF_QUALITY);
    EXPECT_EQ(got.lfWeight, c.weight);
    EXPECT_EQ(GetBkMode(dc), c.bkMode);
    if (c.body) {
      EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
      EXPECT_EQ(GetBkColor(dc), RGB(4, 5, 6));
      EXPECT_EQ(R()->TextColor, RGB(1, 2, 3));
      EXPECT_EQ(R()->BkColor, RGB(4, 5, 6));
    } else {
      EXPECT_STREQ(got.lfFaceName, "MS Sans Serif");
    }
    DeleteObject(made);
  }
  ReleaseDC(v_, dc);
}
