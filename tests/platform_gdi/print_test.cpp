// Printing: a job that writes a PDF whose pages and text pdftotext reads back, the job record,
// the abort procedure, banding, STARTDOC failure, aborted and abandoned jobs.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gdi_test_util.h"

namespace {

// The process id in the name keeps test processes that run at the same time apart, and `name` does
// the same for the tests within one process.
std::string TempPath(const char* name) {
  return std::string(::testing::TempDir()) + "/" + name + std::to_string(getpid()) + ".pdf";
}

// Any failure of stat counts as absent, and a directory of that name would count as present.
bool Exists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

// An abort procedure gets nothing but a DC and a code, so its count has to live outside the test.
// The test that reads it sets it to 0 first.
int gAbortCalls = 0;
// TRUE lets the job go on and FALSE cancels it, so this one goes on while the code is 0 and gives
// up on any other code.
BOOL CountingAbort(HDC, int code) {
  ++gAbortCalls;
  return code == 0;
}
// Cancels at its first call, whatever the code.
BOOL StopAbort(HDC, int) {
  return FALSE;
}

TEST(Printing, JobWritesAPdfThatReadsBack) {
  std::string pdf = TempPath("job");
  TessPrinterSetup setup{};
  setup.pdfPath = pdf.c_str();
  HDC dc = TessCreatePrinterDC(&setup);
  ASSERT_NE(dc, nullptr);
  // Taken while the DC still exists: the job record is looked up by this id after DeleteDC.
  int id = TessGetPrintJobId(dc);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 2480);  // A4 at 300 dpi
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 3508);
  EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
  EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS) & RC_BANDING, 0);
  TEXTMETRIC tm;
  ASSERT_TRUE(GetTextMetrics(dc, &tm));  // the printer's default font, nothing selected
  // In device pixels: 40 at 300 dpi is 9.6 points, so a font sized for the screen's resolution
  // would fall short.
  EXPECT_GT(tm.tmHeight, 40);
  // GetTextExtent packs the width in the low word and the height in the high one. An average equal
  // to the width of M is what a fixed-pitch font gives.
  EXPECT_EQ(tm.tmAveCharWidth, LOWORD(GetTextExtent(dc, "M", 1)));
  gAbortCalls = 0;
  // The escape takes the procedure's own address as its input pointer, hence the cast.
  Escape(dc, SETABORTPROC, 0, reinterpret_cast<LPCSTR>(&CountingAbort), nullptr);
  // The 9 counts the eight characters and the terminator; the other tests pass 1 for "x", without
  // it.
  ASSERT_GT(Escape(dc, STARTDOC, 9, "Report.1", nullptr), 0);
  TextOut(dc, 0, 0, "First page line", 15);
  // No tab stops are given, so the default ones apply. The y of one text height is looked for
  // again in the recorded run.
  TabbedTextOut(dc, 0, tm.tmHeight, "Tabbed\tline", 11, 0, nullptr, 0);
  EXPECT_EQ(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 1);
  // Byte 0x80 is the euro sign in the Windows Latin code page; the text read back from the PDF
  // must hold it as U+20AC.
  TextOut(dc, 100, 100, "Second page \x80", 13);
  // A 2 x 2 DIB, bottom-up, 24 bits.
  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{40, 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  // Rows are padded to a multiple of four bytes: 2 pixels x 3 bytes = 6 become 8, so two rows take
  // 16.
  unsigned char bits[16] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
  EXPECT_EQ(StretchDIBits(dc, 10, 300, 200, 200, 0, 0, 2, 2, bits, &bi, DIB_RGB_COLORS, SRCCOPY),
            2);
  // Ends the second page, so ENDDOC finds nothing open to print and the count stays at 2 pages.
  EXPECT_EQ(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 1);
  EXPECT_EQ(Escape(dc, ENDDOC, 0, nullptr, nullptr), 1);
  EXPECT_TRUE(DeleteDC(dc));

  TessPrintJobInfo info;
  ASSERT_TRUE(TessGetPrintJob(id, &info));
  EXPECT_EQ(info.state, TESS_JOB_COMPLETED);
  EXPECT_STREQ(info.docName, "Report.1");
  EXPECT_EQ(info.pageCount, 2);
  EXPECT_EQ(info.abortProcCalls, 2);  // once per NEWFRAME
  EXPECT_EQ(gAbortCalls, 2);
  EXPECT_TRUE(info.dcDeleted);
  EXPECT_EQ(info.dcDeleteCount, 1);
  EXPECT_TRUE(info.pdfWritten);
  // The record lists the escapes in call order: SETABORTPROC, STARTDOC, NEWFRAME twice, then
  // ENDDOC at index 4.
  int esc[5] = {};
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(TessGetPrintEscape(id, i, &esc[i], nullptr));
  EXPECT_EQ(esc[0], SETABORTPROC);
  EXPECT_EQ(esc[1], STARTDOC);
  EXPECT_EQ(esc[2], NEWFRAME);
  EXPECT_EQ(esc[4], ENDDOC);
  // Pages and runs count from 0. The tabbed line is one run, not one for each piece between tabs,
  // so the first page has two.
  ASSERT_EQ(TessGetPrintedTextCount(id, 0), 2);
  TessTextRun run;
  ASSERT_TRUE(TessGetPrintedText(id, 0, 1, &run));
  EXPECT_EQ(run.y, tm.tmHeight);
  EXPECT_EQ(run.call, TESS_TEXT_TABBED);
  ASSERT_EQ(TessGetPrintedBlitCount(id, 1), 1);
  TessPrintedBlit blit;
  ASSERT_TRUE(TessGetPrintedBlit(id, 1, 0, &blit));
  EXPECT_EQ(blit.dest.top, 300);
  EXPECT_EQ(blit.header.biBitCount, 24);

  ASSERT_TRUE(Exists(pdf));
  // Quotes keep a path with spaces whole, and 2>&1 brings the tool's own error text into the
  // failure message.
  std::string pdfinfo = Shell("pdfinfo '" + pdf + "' 2>&1");
  size_t at = pdfinfo.find("Pages:");
  ASSERT_NE(at, std::string::npos) << pdfinfo;
  // The 6 steps over "Pages:"; atoi skips the blanks before the number.
  EXPECT_EQ(std::atoi(pdfinfo.c_str() + at + 6), 2) << pdfinfo;
  std::string text = Shell("pdftotext -layout '" + pdf + "' - 2>&1");
  EXPECT_NE(text.find("First page line"), std::string::npos) << text;
  EXPECT_NE(text.find("Tabbed"), std::string::npos) << text;
  EXPECT_NE(text.find("Second page \u20AC"), std::string::npos) << text;
  EXPECT_NE(text.find("\f"), std::string::npos);  // a page break between them
  std::remove(pdf.c_str());
}

// A margin shrinks the printable area the printer reports and moves its corner on the sheet.
TEST(Printing, MarginsAreTheSheetLessThePrintableArea) {
  // Margins turn into pixels at 300 dpi and come off both sides: 15 mm is 177.2, so 177, and A4
  // keeps 2480 - 2 x 177 = 2126 across. The 99 is held to 50 mm, 590.6 or 591 pixels, which leaves
  // 2480 - 1182 = 1298.
  const struct {
    int margin, paper;
    int horz, vert, offset, sheetW, sheetH;
  } cases[] = {
      {0, TESS_PAPER_A4, 2480, 3508, 0, 2480, 3508},
      {15, TESS_PAPER_A4, 2126, 3154, 177, 2480, 3508},
      {15, TESS_PAPER_LETTER, 2196, 2946, 177, 2550, 3300},
      {99, TESS_PAPER_A4, 1298, 2326, 591, 2480, 3508},  // at most 50 mm
  };
  for (const auto& c : cases) {
    TessPrinterSetup setup{};
    setup.marginMm = c.margin;
    setup.paper = c.paper;
    HDC dc = TessCreatePrinterDC(&setup);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), c.horz) << c.margin;
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), c.vert) << c.margin;
    // Starting at -1 shows up an escape that writes nothing, since 0 is a right answer for the
    // offset without a margin.
    POINT offset{-1, -1}, sheet{-1, -1};
    EXPECT_GT(Escape(dc, GETPRINTINGOFFSET, 0, nullptr, &offset), 0);
    EXPECT_GT(Escape(dc, GETPHYSPAGESIZE, 0, nullptr, &sheet), 0);
    EXPECT_EQ(offset.x, c.offset) << c.margin;
    EXPECT_EQ(offset.y, c.offset) << c.margin;
    EXPECT_EQ(sheet.x, c.sheetW) << c.margin;
    EXPECT_EQ(sheet.y, c.sheetH) << c.margin;
    DeleteDC(dc);
  }
}

TEST(Printing, AbortedAndAbandonedJobsLeaveNoPdf) {
  struct Case {
    const char* name;
    int endEscape;  // 0: DeleteDC without ending the document
    int state;
  } cases[] = {{"aborted", ABORTDOC, TESS_JOB_ABORTED}, {"abandoned", 0, TESS_JOB_ABANDONED}};
  for (const Case& c : cases) {
    std::string pdf = TempPath(c.name);
    TessPrinterSetup setup{};
    setup.pdfPath = pdf.c_str();
    HDC dc = TessCreatePrinterDC(&setup);
    int id = TessGetPrintJobId(dc);
    ASSERT_GT(Escape(dc, STARTDOC, 1, "x", nullptr), 0);
    TextOut(dc, 0, 0, "partial", 7);
    if (c.endEscape) {
      EXPECT_EQ(Escape(dc, c.endEscape, 0, nullptr, nullptr), 1);
    }
    // For the abandoned case this call is what ends the job, so the record and the files are
    // looked at after it.
    DeleteDC(dc);
    TessPrintJobInfo info;
    ASSERT_TRUE(TessGetPrintJob(id, &info));
    EXPECT_EQ(info.state, c.state) << c.name;
    EXPECT_FALSE(info.pdfWritten);
    EXPECT_FALSE(Exists(pdf)) << c.name;
    // No unfinished output may stay behind under the .part name either.
    EXPECT_FALSE(Exists(pdf + ".part")) << c.name;
  }
}

TEST(Printing, AbortProcedureAnsweringZeroStopsTheJob) {
  TessPrinterSetup setup{};
  // Makes output calls run the abort procedure too; without it the first call would come at
  // NEWFRAME.
  setup.abortOnOutput = TRUE;
  HDC dc = TessCreatePrinterDC(&setup);
  int id = TessGetPrintJobId(dc);
  Escape(dc, SETABORTPROC, 0, reinterpret_cast<LPCSTR>(&StopAbort), nullptr);
  Escape(dc, STARTDOC, 1, "x", nullptr);
  TextOut(dc, 0, 0, "a", 1);  // the abort procedure runs here and cancels
  EXPECT_EQ(Escape(dc, NEWFRAME, 0, nullptr, nullptr), SP_ERROR);
  DeleteDC(dc);
  TessPrintJobInfo info;
  TessGetPrintJob(id, &info);
  EXPECT_EQ(info.state, TESS_JOB_ABORTED);
  // Once cancelled, NEWFRAME fails without asking the procedure again.
  EXPECT_EQ(info.abortProcCalls, 1);
}

TEST(Printing, StartDocFailureAndEscapeSupport) {
  TessPrinterSetup setup{};
  setup.failStartDoc = TRUE;
  // Banding is on, yet BANDINFO is listed as unsupported: the query must follow the list for it
  // and still answer 1 for NEXTBAND.
  int unsupported[] = {BANDINFO};
  setup.unsupportedEscapes = unsupported;
  setup.unsupportedCount = 1;
  setup.banding = TRUE;
  HDC dc = TessCreatePrinterDC(&setup);
  WORD q = NEXTBAND;
  EXPECT_EQ(Escape(dc, QUERYESCSUPPORT, 2, reinterpret_cast<LPCSTR>(&q), nullptr), 1);
  q = BANDINFO;
  EXPECT_EQ(Escape(dc, QUERYESCSUPPORT, 2, reinterpret_cast<LPCSTR>(&q), nullptr), 0);
  EXPECT_EQ(Escape(dc, STARTDOC, 1, "x", nullptr), SP_ERROR);
  int id = TessGetPrintJobId(dc);
  DeleteDC(dc);
  TessPrintJobInfo info;
  TessGetPrintJob(id, &info);
  EXPECT_EQ(info.state, TESS_JOB_START_FAILED);
}

TEST(Printing, BandsComeFromTheScriptAndAnEmptyOneEndsThePage) {
  // The first band is the whole page without graphics, the next two split it at row 1000 with
  // graphics. That gives three bands seen, two of them with graphics.
  RECT bands[] = {{0, 0, 2480, 3508}, {0, 0, 2480, 1000}, {0, 1000, 2480, 3508}};
  BOOL graphics[] = {FALSE, TRUE, TRUE};
  TessPrinterSetup setup{};
  setup.banding = TRUE;
  setup.bands = bands;
  setup.bandCount = 3;
  setup.bandGraphics = graphics;
  HDC dc = TessCreatePrinterDC(&setup);
  int id = TessGetPrintJobId(dc);
  EXPECT_NE(GetDeviceCaps(dc, RASTERCAPS) & RC_BANDING, 0);
  Escape(dc, STARTDOC, 1, "x", nullptr);
  RECT r;
  BANDINFOSTRUCT in{TRUE, TRUE, {0, 0, 100, 100}}, out{};
  int seen = 0, withGraphics = 0;
  // The escape runs before `r` is read, as it is what fills it. The empty rectangle after the
  // third band ends the loop, and the limit of 10 stops a script that never runs out.
  while (seen < 10 && Escape(dc, NEXTBAND, 0, nullptr, &r) > 0 && r.right > r.left &&
         r.bottom > r.top) {
    ++seen;
    Escape(dc, BANDINFO, sizeof in, reinterpret_cast<LPCSTR>(&in), &out);
    if (out.fGraphics) ++withGraphics;
  }
  EXPECT_EQ(seen, 3);
  EXPECT_EQ(withGraphics, 2);
  Escape(dc, ENDDOC, 0, nullptr, nullptr);
  DeleteDC(dc);
  TessPrintJobInfo info;
  TessGetPrintJob(id, &info);
  EXPECT_EQ(info.state, TESS_JOB_COMPLETED);
}

}  // namespace

namespace {

// Answers TRUE although the DC is gone, so the job's end must come from the deletion and not from
// a refusal.
BOOL DeletingAbort(HDC dc, int) {
  DeleteDC(dc);  // a cancel handler that ends the print from inside the abort procedure
  return TRUE;
}

TEST(Printing, DeletingTheDcFromTheAbortProcedureAbandonsTheJob) {
  // With FALSE the DC goes away inside NEWFRAME; with TRUE it goes inside TextOut, and NEWFRAME is
  // then called on a dead handle.
  for (BOOL onOutput : {FALSE, TRUE}) {
    int dcs = TessGetGdiObjectCount(OBJ_DC);
    TessPrinterSetup setup{};
    setup.abortOnOutput = onOutput;
    HDC dc = TessCreatePrinterDC(&setup);
    int id = TessGetPrintJobId(dc);
    Escape(dc, SETABORTPROC, 0, reinterpret_cast<LPCSTR>(&DeletingAbort), nullptr);
    Escape(dc, STARTDOC, 1, "x", nullptr);
    TextOut(dc, 0, 0, "a", 1);
    Escape(dc, NEWFRAME, 0, nullptr, nullptr);
    EXPECT_FALSE(DeleteDC(dc));  // already gone
    TessPrintJobInfo info;
    ASSERT_TRUE(TessGetPrintJob(id, &info));
    EXPECT_EQ(info.state, TESS_JOB_ABANDONED) << onOutput;
    // The refused second DeleteDC is not counted.
    EXPECT_EQ(info.dcDeleteCount, 1);
    EXPECT_EQ(TessGetGdiObjectCount(OBJ_DC), dcs) << onOutput;
  }
}

}  // namespace

namespace {

// A job of page pictures: each page with something on it becomes a picture of the whole sheet
// (drawn where the PDF would have it, inside the margin), blank pages are left out, and a
// document that goes on past the last picture is cancelled at the end of the next page drawn
// on and says so.
TEST(Printing, PagePicturesKeepTheDrawnPagesAndSayWhenTheDocumentGoesOn) {
  struct Case {
    const char* name;
    int pictures;      // pagePictures
    const char* plan;  // one letter a page: d drawn on, b blank, s spaces only
    int kept;
    bool cut;
    int answered;  // the last NEWFRAME's answer
  } cases[] = {
      {"all fit", 3, "dbd", 2, false, 1},
      {"blank pages and spaces left out", 2, "bsdsb", 1, false, 1},
      {"more pages drawn on", 2, "dddd", 2, true, SP_APPABORT},
      {"the last page past them", 2, "ddd", 2, true, 1},
      {"only blank pages after", 1, "dbb", 1, false, 1},
  };
  for (const Case& c : cases) {
    TessPrinterSetup setup{};
    setup.dpi = 96;
    setup.marginMm = 10;
    setup.pagePictures = c.pictures;
    HDC dc = TessCreatePrinterDC(&setup);
    ASSERT_NE(dc, nullptr);
    const int id = TessGetPrintJobId(dc);
    ASSERT_GT(Escape(dc, STARTDOC, 1, "x", nullptr), 0);
    const size_t pages = std::strlen(c.plan);
    int answer = 1;
    // Stops at the first answer other than 1. With "dddd" and two pictures, the third page's
    // NEWFRAME answers SP_APPABORT and the fourth page is never drawn.
    for (size_t p = 0; p < pages && answer == 1; ++p) {
      if (c.plan[p] == 'd') {
        RECT mark{0, 0, 20, 10};
        FillRect(dc, &mark, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      } else if (c.plan[p] == 's') {
        // A text call that leaves no ink: the page must still count as blank.
        TextOut(dc, 0, 0, "    ", 4);
      }
      // The last page is left for ENDDOC to finish. So "ddd" with two pictures is marked as cut
      // while its last NEWFRAME still answered 1.
      if (p + 1 < pages) answer = Escape(dc, NEWFRAME, 0, nullptr, nullptr);
    }
    if (answer == 1) {
      EXPECT_EQ(Escape(dc, ENDDOC, 0, nullptr, nullptr), 1) << c.name;
    }
    EXPECT_EQ(answer, c.answered) << c.name;
    DeleteDC(dc);
    TessPrintJobInfo info{};
    ASSERT_TRUE(TessGetPrintJob(id, &info));
    EXPECT_EQ(info.pagePictures, c.kept) << c.name;
    EXPECT_EQ(info.picturesCut != FALSE, c.cut) << c.name;
    EXPECT_FALSE(info.pdfWritten) << c.name;
    const int gap = 4;
    HBITMAP all = TessTakePrintedPages(id, gap);
    ASSERT_NE(all, nullptr) << c.name;
    BITMAP bm{};
    ASSERT_TRUE(GetObject(all, sizeof bm, &bm));
    EXPECT_EQ(bm.bmWidth, info.sheetWidth) << c.name;
    // Gaps lie between pages, not after the last: two kept pages make two sheet heights plus 4.
    EXPECT_EQ(bm.bmHeight, c.kept * info.sheetHeight + (c.kept - 1) * gap) << c.name;
    EXPECT_EQ(info.sheetWidth, 794) << c.name;  // A4 at 96 dpi
    // Each kept page has the mark at the margin's corner (10 mm: 38 pixels), white paper
    // around it, and the grey gap below it.
    const int margin = 38;
    for (int k = 0; k < c.kept; ++k) {
      const int top = k * (info.sheetHeight + gap);
      DWORD px[3] = {};
      // The mark is 20 x 10 from the margin's corner, so 5 pixels in is black and 30 across is
      // past its right edge.
      ASSERT_TRUE(TessReadBitmapPixels(all, margin + 5, top + margin + 5, 1, 1, &px[0]));
      ASSERT_TRUE(TessReadBitmapPixels(all, margin + 30, top + margin + 5, 1, 1, &px[1]));
      EXPECT_EQ(px[0], 0x000000u) << c.name << " page " << k;
      EXPECT_EQ(px[1], 0xFFFFFFu) << c.name << " page " << k;
      if (k + 1 < c.kept) {
        ASSERT_TRUE(TessReadBitmapPixels(all, 5, top + info.sheetHeight, 1, 1, &px[2]));
        EXPECT_EQ(px[2], 0xC0C0C0u) << c.name << " page " << k;
      }
    }
    // Taking the pages hands the bitmap over: the caller deletes it, and a second take finds
    // nothing.
    DeleteObject(all);
    EXPECT_EQ(TessTakePrintedPages(id, gap), nullptr) << c.name << ": taken once";
  }
}

TEST(Printing, APdfJobOrABlankDocumentHasNoPagePictures) {
  std::string pdf = TempPath("pictures");
  // One round has ink but also a PDF path, the other has no PDF but a blank page. Either is enough
  // to leave no pictures, though four were asked for.
  for (bool withPdf : {true, false}) {
    TessPrinterSetup setup{};
    setup.pdfPath = withPdf ? pdf.c_str() : nullptr;
    setup.pagePictures = 4;
    HDC dc = TessCreatePrinterDC(&setup);
    const int id = TessGetPrintJobId(dc);
    Escape(dc, STARTDOC, 1, "x", nullptr);
    if (withPdf) TextOut(dc, 0, 0, "words", 5);
    Escape(dc, ENDDOC, 0, nullptr, nullptr);
    DeleteDC(dc);
    TessPrintJobInfo info{};
    ASSERT_TRUE(TessGetPrintJob(id, &info));
    EXPECT_EQ(info.pagePictures, 0) << withPdf;
    EXPECT_EQ(TessTakePrintedPages(id, 0), nullptr) << withPdf;
    EXPECT_EQ(info.pdfWritten != FALSE, withPdf);
  }
  std::remove(pdf.c_str());
}

}  // namespace
