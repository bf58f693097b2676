// Printing the whole document on the platform's recording printer: lines, pages, cancel.
#include <gtest/gtest.h>
#include <tess/hooks.h>

#include "testenv.h"
#include "view_test.h"

using wptest::View;
using wptest::WriteFixture;

namespace {

std::string NumberedLines(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += "line " + std::to_string(i) + "\n";
  return s;
}

}  // namespace

namespace {

// Holds what is left to inspect after printing: the job's id and final record, and the text runs
// of page 0 alone, so the size of `lines` says nothing about later pages.
struct PrintResult {
  int job;
  TessPrintJobInfo info;
  std::vector<std::pair<int, std::string>> lines;  // y and text, first page
};

// Print deletes the printer DC, so results are looked up by job id afterwards. A null `pdf` leaves
// pdfPath null.
PrintResult PrintAll(WPDataStruct* r, const char* pdf) {
  TessPrinterSetup setup = {};
  setup.pdfPath = pdf;
  HDC dc = TessCreatePrinterDC(&setup);
  EXPECT_NE(dc, nullptr);
  PrintResult res;
  // The id must be taken before Print, since the DC is gone once it returns.
  res.job = TessGetPrintJobId(dc);
  PRINTDLG pd = {};
  pd.hDC = dc;
  wpv::Print(r, PRINT_ALL, &pd);
  EXPECT_TRUE(TessGetPrintJob(res.job, &res.info));
  TessTextRun run;
  for (int i = 0; i < TessGetPrintedTextCount(res.job, 0); i++)
    if (TessGetPrintedText(res.job, 0, i, &run))
      res.lines.emplace_back(run.y, std::string(run.bytes, run.length));
  return res;
}

// Counts down the NextChar calls. From 0 the first decrement gives -1, so the flag is not cleared
// unless a test sets a positive count first.
int gStopAfter = 0;
int16_t StoppingNextChar(WPDataStruct* r) {
  if (--gStopAfter == 0) r->printflag = 0;  // as the host's 1048 would, between two characters
  return zka::NextChar(r);
}

}  // namespace

TEST(Print, ThreeShortLinesOnOnePage) {
  View v(WriteFixture("three.txt", "one\ntwo\nthree\n"));
  PrintResult p = PrintAll(v.r, nullptr);
  EXPECT_EQ(p.info.state, TESS_JOB_COMPLETED);
  EXPECT_EQ(p.info.pageCount, 1);
  EXPECT_TRUE(p.info.dcDeleted);
  ASSERT_EQ(p.lines.size(), 3u);
  // The line height comes from the second line's y, so the test depends on no particular font; the
  // lines must then sit at 0, h and 2h.
  const int h = p.lines[1].first;
  EXPECT_GT(h, 0);
  EXPECT_EQ(p.lines[0], std::make_pair(0, std::string("one")));
  EXPECT_EQ(p.lines[1], std::make_pair(h, std::string("two")));
  EXPECT_EQ(p.lines[2], std::make_pair(2 * h, std::string("three")));
  EXPECT_EQ(v.r->printflag, 0);
}

TEST(Print, LongDocumentRunsOverPagesAndCancelAbortsTheJob) {
  View v(WriteFixture("pages.txt", NumberedLines(500)));
  PrintResult p = PrintAll(v.r, nullptr);
  EXPECT_EQ(p.info.state, TESS_JOB_COMPLETED);
  EXPECT_GT(p.info.pageCount, 1);
  ASSERT_FALSE(p.lines.empty());
  EXPECT_EQ(p.lines.front().second, "line 0");
  v.r->NextChar = StoppingNextChar;
  gStopAfter = 40;
  PrintResult c = PrintAll(v.r, nullptr);
  EXPECT_EQ(c.info.state, TESS_JOB_ABORTED);
  EXPECT_TRUE(c.info.dcDeleted);
  EXPECT_LE(c.lines.size(), 6u);
}

// With flags 0 and no mark set, the job must stay unstarted, yet the DC is still deleted.
TEST(Print, NothingSelectedPrintsNothingButDeletesTheDC) {
  View v(WriteFixture("nosel.txt", "text\n"));
  TessPrinterSetup setup = {};
  HDC dc = TessCreatePrinterDC(&setup);
  int job = TessGetPrintJobId(dc);
  PRINTDLG pd = {};
  pd.hDC = dc;
  wpv::Print(v.r, 0, &pd);
  TessPrintJobInfo info;
  ASSERT_TRUE(TessGetPrintJob(job, &info));
  EXPECT_EQ(info.state, TESS_JOB_NOT_STARTED);
  EXPECT_TRUE(info.dcDeleted);
}

TEST(Print, PdfReadsBackAsTheDocumentsLines) {
  const std::string pdf = std::string(TESS_LIBDIR) + "/../wpview-print.pdf";
  // A PDF left by an earlier run could otherwise pass for this one's output.
  std::remove(pdf.c_str());
  View v(WriteFixture("pdf.txt", "First printed line\n\tTabbed second line\nCaf\xe9 third line\n"));
  PrintResult p = PrintAll(v.r, pdf.c_str());
  ASSERT_EQ(p.info.state, TESS_JOB_COMPLETED);
  ASSERT_TRUE(p.info.pdfWritten);
  TESS_REQUIRE_TOOL("pdftotext", "poppler-utils");
  FILE* in = popen(("pdftotext -layout '" + pdf + "' - 2>/dev/null").c_str(), "r");
  ASSERT_NE(in, nullptr);
  std::string text;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, in)) > 0;) text.append(buf, n);
  // popen succeeds even if the command fails; the failure shows in the exit status here.
  ASSERT_EQ(pclose(in), 0) << "pdftotext could not read the printed PDF";
  EXPECT_NE(text.find("First printed line"), std::string::npos) << text;
  EXPECT_NE(text.find("Tabbed second line"), std::string::npos) << text;
  EXPECT_NE(text.find("Caf\xc3\xa9 third line"), std::string::npos) << text;  // as UTF-8
  EXPECT_LT(text.find("First"), text.find("Tabbed"));
}

TEST(Print, SelectionIsPrintedFromColumnToColumn) {
  View v(WriteFixture("selprint.txt", "alpha\nbeta\ngamma\n"));
  // Painting fills LineStart, which both marks below read.
  v.Paint();
  v.r->bMarked = 1;
  // Column 2 of "alpha" starts the selection at "pha". The end column is exclusive: 3 in "gamma"
  // keeps "gam". Each offset is line start plus column plus one: 0+2+1=3 and 11+3+1=15.
  v.r->MarkBegin = MarkPoint{v.r->LineStart[0], 3, 2, 0};
  v.r->MarkEnd = MarkPoint{v.r->LineStart[2], 15, 3, 0};
  TessPrinterSetup setup = {};
  HDC dc = TessCreatePrinterDC(&setup);
  int job = TessGetPrintJobId(dc);
  PRINTDLG pd = {};
  pd.hDC = dc;
  wpv::Print(v.r, 0, &pd);
  std::vector<std::string> lines;
  TessTextRun run;
  for (int i = 0; i < TessGetPrintedTextCount(job, 0); i++)
    if (TessGetPrintedText(job, 0, i, &run)) lines.emplace_back(run.bytes, run.length);
  EXPECT_EQ(lines, (std::vector<std::string>{"pha", "beta", "gam"}));
}
