// The archive viewer ZOKCOMP driven through the test host, with the real readers.
#include <gtest/gtest.h>
#include <testhost/testhost.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "arc_dump.h"
#include "archive_writers.h"
#include "testenv.h"

using namespace arcfix;
using testhost::TestHost;

namespace {

// The fixture archive of most tests: three members with known lines.
std::vector<ZipMember> ThreeMembers() {
  std::vector<ZipMember> m(3);
  m[0].name = "docs/readme.txt";
  m[0].method = 8;
  m[0].size = 1234;
  m[0].date = DosDate(1994, 3, 5);
  m[0].time = DosTime(13, 5);
  m[1].name = "averylongname.text";
  m[1].size = 7;
  m[1].date = DosDate(2000, 12, 31);
  m[1].time = DosTime(0, 30);
  m[2].name = "a.c";
  m[2].method = 12;
  m[2].size = 0;
  m[2].date = DosDate(1994, 3, 5);
  m[2].time = DosTime(12, 30);
  return m;
}
// The whole name first, then size, date, time, method and directory; two-digit years.
const char* const kThreeLines[] = {
    "readme.txt\t1234\t03-05-94\t01:05P\tDeflated\tdocs",
    "averylongname.text\t7\t12-31-00\t00:30A\tStored\t ",
    "a.c\t0\t03-05-94\t12:30P\tBZIP2\t ",
};

class ArchiveViewer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TestHost::Available("ZKCOMP.DLL")) GTEST_FAIL() << "ZKCOMP is not in the build";
    profile_ = TempPath("profile.ini");
    SetDateOrder(0);
    host_ = std::make_unique<TestHost>();
    ASSERT_NE(host_->Load("ZKCOMP.DLL"), nullptr);
  }
  void TearDown() override {
    for (const std::string& f : files_) ::unlink(f.c_str());
    host_.reset();
    TessSetProfilePath(nullptr);
    ::unlink(profile_.c_str());
  }
  // The profile the viewer reads "iDate" from at window creation.
  void SetDateOrder(int order) {
    std::ofstream(profile_) << "[intl]\niDate=" << order << "\n";
    TessSetProfilePath(profile_.c_str());
  }
  std::string Write(const std::string& name, const Bytes& bytes) {
    std::string path = TempPath(name);
    EXPECT_TRUE(WriteFile(path, bytes));
    files_.push_back(path);
    return path;
  }
  HWND View(int w = 800, int h = 400) {
    HWND v = host_->Create("ZOKCOMP", w, h);
    EXPECT_NE(v, nullptr);
    return v;
  }
  std::string CopyAll(HWND v) {
    host_->SelectAll(v);
    host_->Copy(v);
    return host_->ClipboardText();
  }
  static std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); i++) out += (i ? "\r\n" : "") + lines[i];
    return out;
  }

  std::unique_ptr<TestHost> host_;
  std::string profile_;
  std::vector<std::string> files_;
};

}  // namespace

TEST_F(ArchiveViewer, OpenAnswersAndTheirMessages) {
  HWND v = View();
  std::string zip = Write("a.zip", BuildZip(ThreeMembers()));
  std::string lzh = Write("a.lzh", BuildLzh({}));
  std::string bad = Write("bad.zip", Bytes("PK\x03\x04 nothing more"));
  EXPECT_EQ(host_->Open(v, FT_ZIP, zip), 1);
  EXPECT_EQ(host_->Open(v, FT_LZH, lzh), 1);  // an archive that ends at once: empty, answer 1
  EXPECT_EQ(host_->Open(v, FT_ZIP, bad), 0);
  EXPECT_EQ(host_->Open(v, FT_WP5, zip), 0);  // a type without an archive reader
  EXPECT_TRUE(host_->Boxes().empty());
  std::string missing = TempPath("missing.zip");
  EXPECT_EQ(host_->Open(v, FT_ZIP, missing), 3);
  ASSERT_EQ(host_->Boxes().size(), 1u);
  EXPECT_EQ(host_->Boxes()[0].text, "Unable to open " + missing + ".");
  EXPECT_EQ(host_->Boxes()[0].caption, "Error");
  EXPECT_EQ(host_->Boxes()[0].style, static_cast<UINT>(MB_ICONSTOP));
  EXPECT_EQ(host_->Boxes()[0].owner, v);
  host_->ClearBoxes();
  std::string missingLzh = TempPath("missing.lzh");
  EXPECT_EQ(host_->Open(v, FT_LZH, missingLzh), 3);
  ASSERT_EQ(host_->Boxes().size(), 1u);
  EXPECT_EQ(host_->Boxes()[0].text, "Unable to open " + missingLzh + ".");
  // A path longer than the record holds is refused, not cut, and the host is told why.
  EXPECT_EQ(host_->Open(v, FT_ZIP, "/" + std::string(5000, 'x') + ".zip"), 0);
  EXPECT_EQ(TessGetRefusal(nullptr, 0), TESS_REFUSE_PATH_TOO_LONG);
  EXPECT_EQ(host_->RefusalReason().rfind("path too long", 0), 0u);
  // Out of memory inside the reader: answer 4, no message.
  host_->ClearBoxes();
  TessFailAllocation(1, 1000);
  LRESULT oom = host_->Open(v, FT_ZIP, zip);
  TessFailAllocation(0, 0);
  EXPECT_EQ(oom, 4);
  EXPECT_TRUE(host_->Boxes().empty());
}

TEST_F(ArchiveViewer, SelectAllAndCopyInEveryDateOrder) {
  std::string zip = Write("a.zip", BuildZip(ThreeMembers()));
  const char* dates[] = {"03-05-94", "05-03-94", "94-03-05"};
  for (int order = 0; order < 3; order++) {
    SetDateOrder(order);
    HWND v = View();
    ASSERT_EQ(host_->Open(v, FT_ZIP, zip), 1);
    host_->Pump();
    std::string text = CopyAll(v);
    EXPECT_EQ(text.substr(0, text.find("\r\n")),
              std::string("readme.txt\t1234\t") + dates[order] + "\t01:05P\tDeflated\tdocs");
    host_->Destroy(v);
  }
  SetDateOrder(0);
  HWND v = View();
  ASSERT_EQ(host_->Open(v, FT_ZIP, zip), 1);
  host_->ClearSent();
  EXPECT_EQ(CopyAll(v), Joined({kThreeLines[0], kThreeLines[1], kThreeLines[2]}));
  ASSERT_EQ(host_->Sent(HM_SELCHANGED).size(), 1u);
  EXPECT_EQ(host_->Sent(HM_SELCHANGED)[0].wParam, 1u);
}

TEST_F(ArchiveViewer, PaintsEveryLineWithAColumnBehindTheWidestValueOfTheOneBefore) {
  HWND v = View();
  ASSERT_EQ(host_->Open(v, FT_ZIP, Write("a.zip", BuildZip(ThreeMembers()))), 1);
  host_->ClearRuns(v);
  InvalidateRect(v, nullptr, TRUE);
  host_->Pump();
  int runs = TessGetTextRunCount(v);
  ASSERT_EQ(runs, 3);
  for (int i = 0; i < runs; i++) {
    TessTextRun run{};
    ASSERT_TRUE(TessGetTextRun(v, i, &run));
    EXPECT_EQ(run.call, TESS_TEXT_TABBED);
    EXPECT_EQ(run.tabCount, 5);
    EXPECT_GT(run.x, 0);  // a margin before the name
    EXPECT_EQ(std::string(run.bytes, run.length), kThreeLines[i]);
    EXPECT_GT(run.y, i == 0 ? -1 : 0);
    // The size column starts behind the longest name, each size flush right at one place.
    int nameWidth = LOWORD(GetTextExtent(run.hdc, "averylongname.text", 18));
    EXPECT_GT(run.tabs[0], nameWidth);
    for (int t = 1; t < 5; t++) EXPECT_GT(run.tabs[t], run.tabs[t - 1]);
  }
}

TEST_F(ArchiveViewer, ClickSelectsOneLineAndCopiesItWithoutLineEnd) {
  HWND v = View();
  ASSERT_EQ(host_->Open(v, FT_ZIP, Write("a.zip", BuildZip(ThreeMembers()))), 1);
  host_->Pump();
  host_->ClearSent();
  TessClearFills(v);
  host_->Click(v, 10, 2);
  ASSERT_EQ(host_->Sent(HM_SELCHANGED).size(), 1u);
  // The first line is shown in the highlight colours: one band from the top, one line high.
  TessTextRun second{};
  host_->ClearRuns(v);
  InvalidateRect(v, nullptr, TRUE);
  host_->Pump();
  ASSERT_TRUE(TessGetTextRun(v, 1, &second));
  TessFillRecord marked{};
  int inversions = 0;
  for (int i = 0; i < TessGetFillCount(v); i++) {
    TessFillRecord f{};
    if (!TessGetFill(v, i, &f)) continue;
    if (f.kind == TESS_FILL_HIGHLIGHT) marked = f;
    if (f.kind == TESS_FILL_INVERTRECT) inversions++;
  }
  EXPECT_EQ(marked.kind, TESS_FILL_HIGHLIGHT);
  EXPECT_EQ(marked.rect.top, 0);
  EXPECT_EQ(marked.rect.bottom, second.y);
  EXPECT_EQ(inversions, 0) << "the screen's selection is not an inversion";
  // Pixels: the selected line's paper is the highlight colour, the next line's is not.
  HDC screen = GetDC(v);
  EXPECT_EQ(GetPixel(screen, 2, second.y / 2), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_NE(GetPixel(screen, 2, second.y + 2), GetSysColor(COLOR_HIGHLIGHT));
  ReleaseDC(v, screen);
  host_->Copy(v);
  EXPECT_EQ(host_->ClipboardText(), kThreeLines[0]);
  // With mouse selection refused by the host, a click selects nothing new.
  host_->SetOptions(true, true, false);
  HWND w = View();
  ASSERT_EQ(host_->Open(w, FT_ZIP, files_[0]), 1);
  host_->ClearSent();
  host_->Click(w, 10, 2);
  EXPECT_TRUE(host_->Sent(HM_SELCHANGED).empty());
}

TEST_F(ArchiveViewer, CopyOfManyLinesAndClipboardFailures) {
  std::vector<ZipMember> many(300);
  for (int i = 0; i < 300; i++) many[i].name = "d/f" + std::to_string(i);
  HWND v = View();
  ASSERT_EQ(host_->Open(v, FT_ZIP, Write("many.zip", BuildZip(many))), 1);
  std::string text = CopyAll(v);
  size_t lines = 1;
  for (size_t p = 0; (p = text.find("\r\n", p)) != std::string::npos; p += 2) lines++;
  EXPECT_EQ(lines, 300u);
  EXPECT_EQ(text.substr(text.rfind("\r\n") + 2), "f299\t0\t03-05-94\t12:00P\tStored\td");

  host_->ClearBoxes();
  TessSetClipboardBusy(TRUE);
  host_->Copy(v);
  TessSetClipboardBusy(FALSE);
  TessSetClipboardRefuses(TRUE);
  host_->Copy(v);
  TessSetClipboardRefuses(FALSE);
  ASSERT_EQ(host_->Boxes().size(), 2u);
  EXPECT_EQ(host_->Boxes()[0].text, "Clipboard is busy.  Try copy operation at a later time.");
  EXPECT_EQ(host_->Boxes()[1].text, "Can't copy to clipboard.");
  EXPECT_EQ(host_->Boxes()[1].caption, "Error");
  EXPECT_EQ(GetOpenClipboardWindow(), nullptr);  // closed again on every path
}

// Sixty-character names dated 2010: on screen every column is in view, and on paper every
// column is on the page, each name whole (pdftotext reads them back).
TEST_F(ArchiveViewer, LongNamesKeepEveryColumnOnScreenAndOnPaper) {
  TESS_REQUIRE_TOOL("pdftotext", "poppler-utils");
  std::vector<ZipMember> m(4);
  std::vector<std::string> names;
  for (int i = 0; i < 4; i++) {
    names.push_back(std::string(58, static_cast<char>('a' + i)) + "-" + std::to_string(i));
    m[i].name = "records/2010/" + names[i];
    m[i].method = 8;
    m[i].size = 123456 + i;
    m[i].date = DosDate(2010, 6, 1 + i);
    m[i].time = DosTime(15, 4);
  }
  HWND v = View();
  ASSERT_EQ(host_->Open(v, FT_ZIP, Write("long.zip", BuildZip(m))), 1);
  host_->ClearRuns(v);
  InvalidateRect(v, nullptr, TRUE);
  host_->Pump();
  RECT rc;
  GetClientRect(v, &rc);
  TessTextRun run{};
  ASSERT_TRUE(TessGetTextRun(v, 0, &run));
  // The name column narrows so the other columns stay in the window; a name too long for it
  // shows cut with "...", and the copy has it whole.
  std::string shown(run.bytes, run.length);
  EXPECT_NE(shown.find("...\t123456\t06-01-10\t03:04P\tDeflated\trecords/2010"), std::string::npos)
      << shown;
  EXPECT_EQ(shown.rfind(names[0].substr(0, 16), 0), 0u) << shown;
  EXPECT_LE(run.bounds.right, rc.right) << "the directory column runs off the window";
  EXPECT_EQ(CopyAll(v).substr(0, names[0].size() + 1), names[0] + "\t");

  std::string pdf = TempPath("long.pdf");
  files_.push_back(pdf);
  int job = host_->Print(v, pdf);
  TessPrintJobInfo info{};
  ASSERT_TRUE(TessGetPrintJob(job, &info));
  ASSERT_TRUE(info.pdfWritten);
  for (int i = 0, n = TessGetPrintedTextCount(job, 0); i < n; i++) {
    TessTextRun p{};
    ASSERT_TRUE(TessGetPrintedText(job, 0, i, &p));
    EXPECT_LE(p.bounds.right, info.horzRes) << std::string(p.bytes, p.length);
  }
  ASSERT_EQ(std::system(("pdftotext -layout '" + pdf + "' '" + pdf + ".txt'").c_str()), 0);
  files_.push_back(pdf + ".txt");
  std::ifstream in(pdf + ".txt");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const std::string& n : names) EXPECT_NE(text.find(n), std::string::npos) << n << text;
  EXPECT_NE(text.find("06-04-10"), std::string::npos) << text;
  EXPECT_NE(text.find("records/2010"), std::string::npos) << text;
}

TEST_F(ArchiveViewer, PrintsEveryLineOrTheSelection) {
  std::vector<ZipMember> many(250);
  for (int i = 0; i < 250; i++) many[i].name = "f" + std::to_string(i);
  HWND v = View();
  ASSERT_EQ(host_->Open(v, FT_ZIP, Write("many.zip", BuildZip(many))), 1);
  std::string pdf = TempPath("listing.pdf");
  files_.push_back(pdf);
  int job = host_->Print(v, pdf);
  TessPrintJobInfo info{};
  ASSERT_TRUE(TessGetPrintJob(job, &info));
  EXPECT_EQ(info.state, TESS_JOB_COMPLETED);
  EXPECT_TRUE(info.dcDeleted);
  EXPECT_TRUE(info.pdfWritten);
  EXPECT_GE(info.pageCount, 2);
  int printed = 0;
  for (int page = 0; page < info.pageCount; page++) {
    int n = TessGetPrintedTextCount(job, page);
    for (int i = 0; i < n; i++) {
      TessTextRun run{};
      ASSERT_TRUE(TessGetPrintedText(job, page, i, &run));
      EXPECT_EQ(run.tabCount, 5);
      // Every line lies wholly on its page.
      EXPECT_LE(run.y + run.height, info.vertRes);
      std::string bytes(run.bytes, run.length);
      // The trailing tab is dropped: "...   Stored\t " (the blank directory column).
      EXPECT_EQ(bytes.substr(bytes.size() - 8), "Stored\t ");
      printed++;
    }
  }
  EXPECT_EQ(printed, 250);
  EXPECT_TRUE(IsWindowEnabled(v));

  // The selection only; with none, nothing is printed and the DC is still deleted.
  int none = host_->Print(v, "", true);
  ASSERT_TRUE(TessGetPrintJob(none, &info));
  EXPECT_EQ(info.state, TESS_JOB_NOT_STARTED);
  EXPECT_TRUE(info.dcDeleted);
  host_->Click(v, 10, 2);
  int one = host_->Print(v, "", true);
  ASSERT_TRUE(TessGetPrintJob(one, &info));
  EXPECT_EQ(info.state, TESS_JOB_COMPLETED);
  EXPECT_EQ(TessGetPrintedTextCount(one, 0), 1);
}

TEST_F(ArchiveViewer, ScrollRangeFollowsTheListingBeyond32767) {
  std::vector<ZipMember> members(65535);
  for (size_t i = 0; i < members.size(); i++) members[i].name = "m" + std::to_string(i);
  HWND v = View(800, 400);
  ASSERT_EQ(host_->Open(v, FT_ZIP, Write("big.zip", BuildZip(members))), 1);
  host_->Pump();
  int lo = -1, hi = -1;
  GetScrollRange(v, SB_VERT, &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_GT(hi, 65000);
  EXPECT_LT(hi, 65535);
  host_->Key(v, VK_END);
  host_->Pump();
  EXPECT_EQ(GetScrollPos(v, SB_VERT), hi);
  host_->ClearRuns(v);
  InvalidateRect(v, nullptr, TRUE);
  host_->Pump();
  std::vector<std::string> runs = host_->Runs(v);
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.back().substr(0, 7), "m65534\t");
}

TEST_F(ArchiveViewer, ShortListingDoesNotScrollAndADamagedOpenEmptiesTheWindow) {
  HWND v = View();
  std::string zip = Write("a.zip", BuildZip(ThreeMembers()));
  ASSERT_EQ(host_->Open(v, FT_ZIP, zip), 1);
  host_->Pump();
  host_->Key(v, VK_NEXT);
  host_->Key(v, VK_DOWN);
  host_->ClearRuns(v);
  InvalidateRect(v, nullptr, TRUE);
  host_->Pump();
  std::vector<std::string> runs = host_->Runs(v);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0], kThreeLines[0]);

  EXPECT_EQ(host_->Open(v, FT_ZIP, Write("bad.zip", Bytes("garbage", 7))), 0);
  host_->ClearRuns(v);
  host_->Pump();
  InvalidateRect(v, nullptr, TRUE);
  host_->Pump();
  EXPECT_TRUE(host_->Runs(v).empty());
  host_->Copy(v);  // nothing selected, nothing listed: no message, no crash
  EXPECT_TRUE(host_->Boxes().empty());
}

TEST_F(ArchiveViewer, ZoomAndFontScaleTheLineHeight) {
  HWND v = View();
  ASSERT_EQ(host_->Open(v, FT_ZIP, Write("a.zip", BuildZip(ThreeMembers()))), 1);
  host_->Pump();
  auto secondLineY = [&]() {
    host_->ClearRuns(v);
    InvalidateRect(v, nullptr, TRUE);
    host_->Pump();
    TessTextRun run{};
    EXPECT_TRUE(TessGetTextRun(v, 1, &run));
    return run.y;
  };
  int y1 = secondLineY();
  host_->Zoom(v, 3);
  int y3 = secondLineY();
  EXPECT_GE(y3, 3 * y1 - 3);
  TessTextRun run{};
  ASSERT_TRUE(TessGetTextRun(v, 0, &run));
  EXPECT_EQ(run.font.lfHeight, 3 * host_->Font().lfHeight);
  EXPECT_EQ(run.font.lfWidth, 0);
  EXPECT_EQ(run.font.lfQuality, 2);
}

TEST_F(ArchiveViewer, DragSelectsTheLinesItCrosses) {
  HWND v = View();
  ASSERT_EQ(host_->Open(v, FT_ZIP, Write("a.zip", BuildZip(ThreeMembers()))), 1);
  host_->Pump();
  TessTextRun second{};
  InvalidateRect(v, nullptr, TRUE);
  host_->ClearRuns(v);
  host_->Pump();
  ASSERT_TRUE(TessGetTextRun(v, 2, &second));
  host_->ClearSent();
  // From the third line up to the second.
  host_->Drag(v, 20, second.y + 2, 20, second.y / 2 + 2);
  ASSERT_EQ(host_->Sent(HM_SELCHANGED).size(), 1u);
  EXPECT_EQ(host_->Sent(HM_SELCHANGED)[0].wParam, 1u);
  EXPECT_EQ(GetCapture(), nullptr);
  host_->Copy(v);
  EXPECT_EQ(host_->ClipboardText(), Joined({kThreeLines[1], kThreeLines[2]}));
}

TEST_F(ArchiveViewer, CancelStopsThePrintAndEndsTheDocument) {
  std::vector<ZipMember> many(2000);
  for (int i = 0; i < 2000; i++) many[i].name = "f" + std::to_string(i);
  HWND v = View();
  ASSERT_EQ(host_->Open(v, FT_ZIP, Write("many.zip", BuildZip(many))), 1);
  // The cancel waits in the queue; the abort procedure dispatches it at the first page end.
  PostMessage(v, HM_CANCELPRINT, 0, 0);
  int job = host_->Print(v, "");
  TessPrintJobInfo info{};
  ASSERT_TRUE(TessGetPrintJob(job, &info));
  EXPECT_EQ(info.state, TESS_JOB_COMPLETED);  // the document is ended, also after a cancel
  EXPECT_TRUE(info.dcDeleted);
  int printed = 0;
  for (int page = 0; page < info.pageCount; page++) printed += TessGetPrintedTextCount(job, page);
  EXPECT_GT(printed, 0);
  EXPECT_LT(printed, 2000);
  EXPECT_TRUE(IsWindowEnabled(v));
}

TEST_F(ArchiveViewer, HorizontalScrollMovesTheLines) {
  HWND v = View();
  std::vector<ZipMember> m = ThreeMembers();
  // A directory far wider than the window: the last column needs the horizontal scroll.
  m[1].name = std::string(300, 'd') + "/x.txt";
  ASSERT_EQ(host_->Open(v, FT_ZIP, Write("a.zip", BuildZip(m))), 1);
  host_->Pump();
  auto firstRun = [&]() {
    host_->ClearRuns(v);
    InvalidateRect(v, nullptr, TRUE);
    host_->Pump();
    TessTextRun run{};
    EXPECT_TRUE(TessGetTextRun(v, 0, &run));
    return run;
  };
  const int home = firstRun().x;
  host_->Key(v, VK_RIGHT);
  host_->Key(v, VK_RIGHT);
  EXPECT_EQ(GetScrollPos(v, SB_HORZ), 2);
  TessTextRun moved = firstRun();
  EXPECT_LT(moved.x, home);
  EXPECT_EQ(moved.tabOrigin, moved.x);
  host_->Key(v, VK_LEFT);
  host_->Key(v, VK_LEFT);
  host_->Key(v, VK_LEFT);  // not beyond 0
  EXPECT_EQ(GetScrollPos(v, SB_HORZ), 0);
  EXPECT_EQ(firstRun().x, home);
  // Paging right stops where the end of the widest line shows: its directory column.
  int lo = 0, hi = 0;
  GetScrollRange(v, SB_HORZ, &lo, &hi);
  EXPECT_GT(hi, 24);
  for (int i = 0; i < 200; i++) host_->Send(v, WM_HSCROLL, SB_PAGERIGHT);
  EXPECT_EQ(GetScrollPos(v, SB_HORZ), hi);
  TessTextRun end = firstRun();
  RECT rc;
  GetClientRect(v, &rc);
  EXPECT_LE(end.x + end.tabs[4], rc.right);  // the directory column is in view
}

// A window that has not painted yet (a copy from the command line) is not drawn on and makes no
// font; what it skipped is done when it is first needed.
TEST_F(ArchiveViewer, BeforeTheFirstPaintNothingIsDrawnOrMeasuredUntilNeeded) {
  HWND v = View();
  // A font failure armed before the open is still armed after the copy: no font was made.
  TessFailFontCreation(1);
  ASSERT_EQ(host_->Open(v, FT_ZIP, Write("a.zip", BuildZip(ThreeMembers()))), 1);
  EXPECT_EQ(CopyAll(v), Joined({kThreeLines[0], kThreeLines[1], kThreeLines[2]}));
  LOGFONT lf = host_->Font();
  HFONT probe = CreateFontIndirect(&lf);
  TessFailFontCreation(0);
  EXPECT_EQ(probe, nullptr);
  if (probe != nullptr) DeleteObject(probe);
  // The selection is left to the paint, which shows it in the highlight colours.
  BOOL erase = TRUE;
  EXPECT_GE(TessGetUpdateRegion(v, nullptr, 0, &erase), 1);
  host_->Pump();
  HDC screen = GetDC(v);
  EXPECT_EQ(GetPixel(screen, 1, 1), GetSysColor(COLOR_HIGHLIGHT));
  ReleaseDC(v, screen);

  // A key before any paint measures first: End goes to the end of a long listing.
  std::vector<ZipMember> many(500);
  for (size_t i = 0; i < many.size(); i++) many[i].name = "m" + std::to_string(i);
  HWND w = View(800, 400);
  ASSERT_EQ(host_->Open(w, FT_ZIP, Write("many.zip", BuildZip(many))), 1);
  host_->Send(w, WM_KEYDOWN, VK_END);
  int lo = -1, hi = -1;
  GetScrollRange(w, SB_VERT, &lo, &hi);
  EXPECT_GT(hi, 400);
  EXPECT_LT(hi, 500);
  EXPECT_EQ(GetScrollPos(w, SB_VERT), hi);
}
