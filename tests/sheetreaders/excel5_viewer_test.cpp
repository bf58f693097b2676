// The Excel 5 reader under the spreadsheet viewer, through the test host: the worksheets as
// pages, a page change that reads no globals again, and a sheet of 16,384 rows that goes to its
// last cell and copies.
#include <gtest/gtest.h>
#include <sheetview/sheetdata.h>
#include <testhost/testhost.h>

#include <memory>
#include <string>

#include "excel5_support.h"
#include "sheet_fixture.h"
#include "support/biff_writer.h"

using sheetfix::TempDir;
using tesstest::BiffWriter;
using testhost::TestHost;

namespace {

// Each test gets its own host, library and viewer window, so nothing carries over from one to the
// next.
class Excel5Viewer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TestHost::Available("ZKSPPAR.DLL")) GTEST_FAIL() << "ZKSPPAR is not in the build";
    host_ = std::make_unique<TestHost>();
    ASSERT_NE(host_->Load("ZKSPPAR.DLL"), nullptr);
    v_ = host_->Create("ZOKSPRED", 640, 400);
    ASSERT_NE(v_, nullptr);
  }
  void TearDown() override {
    // TearDown also runs when SetUp has failed, so there may be no window yet. The window is
    // destroyed before its host, and storages are counted last, after everything has been closed.
    if (v_) DestroyWindow(v_);
    host_.reset();
    excel5test::ExpectStoragesReleased("after the viewer");
  }
  // The viewer keeps the pointer to its data in the window's extra bytes at offset 2.
  WndDataStruct* R() { return reinterpret_cast<WndDataStruct*>(GetWindowLong(v_, 2)); }
  // The whole current page as clipboard text: tabs between columns, CR LF after each row.
  std::string Copied() {
    host_->SelectAll(v_);
    host_->Copy(v_);
    return host_->ClipboardText();
  }

  TempDir dir_;
  std::unique_ptr<TestHost> host_;
  HWND v_ = nullptr;
};

}  // namespace

TEST_F(Excel5Viewer, WorksheetsArePagesAndAPageChangeReadsNoGlobals) {
  BiffWriter w(5);
  w.Bof(0x0005).Xf(0);
  // A braced list is evaluated from left to right, so the records are written in this order. Each
  // call returns the place of an offset still to be filled in.
  std::vector<size_t> at = {w.BoundSheet("One"), w.BoundSheet("Chart", 2), w.BoundSheet("Two"),
                            w.BoundSheet("Three")};
  w.Eof();
  const char* texts[] = {"one", "chart", "two", "three"};
  for (size_t i = 0; i < at.size(); i++) {
    // The sheet's block starts at the present end of the stream, so the offset must be patched
    // before its BOF is written.
    w.PatchOffset(at[i], static_cast<uint32_t>(w.size()));
    w.Bof(i == 1 ? 0x0020 : 0x0010).Label(0, 0, texts[i]).Eof();
  }
  std::string path = dir_.File("pages.xls");
  std::string file = w.CompoundBook();
  BiffWriter::SaveBytes(path, file);
  ASSERT_EQ(host_->Open(v_, FT_EXCEL5, path), 1);
  host_->Pump();
  ASSERT_FALSE(host_->Sent(HM_PAGEINFO).empty());
  // Four sheets make three pages, as the chart is not counted.
  EXPECT_EQ(host_->Sent(HM_PAGEINFO).back().wParam, 3u);
  EXPECT_EQ(Copied(), "one\r\n");

  // The globals' BOF is spoiled in the file: a page change still shows the third worksheet.
  size_t bof = file.find(std::string("\x09\x08\x08\x00\x00\x05\x05\x00", 8));
  // The pattern is a BOF record, type 0x0809 and length 8, for version 0x0500 and block type
  // 0x0005. The worksheets' blocks have type 0x0010 and cannot match. Its length is passed because
  // the bytes contain zeros, at which a plain C string would end.
  ASSERT_NE(bof, std::string::npos);
  // The record type becomes 0x0800, so a reader that went through the globals again would find no
  // BOF at the start.
  file[bof] = '\0';
  BiffWriter::SaveBytes(path, file);
  // Pages count from 0 and leave out the chart: page 2 is "three", the fourth sheet in the file.
  EXPECT_EQ(host_->Send(v_, HM_SHOWPAGE, 2), 1);
  EXPECT_EQ(host_->Send(v_, HM_CURRENTPAGE), 2);
  EXPECT_EQ(host_->Sent(HM_PAGEINFO).back().lParam, 2);
  EXPECT_EQ(Copied(), "three\r\n");
  EXPECT_EQ(host_->Send(v_, HM_SHOWPAGE, 3), 0);  // a page the workbook does not have
}

TEST_F(Excel5Viewer, SixteenThousandRowsGoToTheLastCellAndCopy) {
  constexpr int kRows = 16384;
  std::string path = dir_.File("big.xls");
  BiffWriter::SaveBytes(path, excel5test::BigWorkbook(kRows).CompoundBook());
  ASSERT_EQ(host_->Open(v_, FT_EXCEL5, path), 1);
  host_->Pump();
  WndDataStruct* r = R();
  EXPECT_EQ(r->LastRow, kRows - 1);
  EXPECT_EQ(r->LastCol, excel5test::kBigCols - 1);
  host_->Key(v_, VK_END);
  host_->Pump();
  EXPECT_EQ(r->CurrRow, kRows - 1);
  EXPECT_EQ(r->CurrCol, excel5test::kBigCols - 1);
  // Columns are shown as letters and rows from 1, so column 6 and row 16383 read G16384.
  EXPECT_EQ(std::string(r->szDispRec), "G16384:    s16383");

  std::string text = Copied();
  size_t rows = 0, at = 0, lastStart = 0;
  // Each CR LF closes a row. For "a\r\nb\r\n" the starts are 0 and 3, so two rows are counted and
  // lastStart stays at 3, the "b".
  for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lastStart = at;
    rows++;
  }
  EXPECT_EQ(rows, static_cast<size_t>(kRows));
  std::string first = text.substr(0, text.find("\r\n"));
  // The 2 takes off the closing CR LF.
  std::string last = text.substr(lastStart, text.size() - 2 - lastStart);
  std::string wantFirst, wantLast;
  for (int c = 0; c < excel5test::kBigCols; c++) {
    const char* tab = c + 1 < excel5test::kBigCols ? "\t" : "";
    wantFirst += excel5test::BigCellText(c, 0) + tab;
    wantLast += excel5test::BigCellText(c, kRows - 1) + tab;
  }
  EXPECT_EQ(first, wantFirst);
  EXPECT_EQ(last, wantLast);
}

TEST_F(Excel5Viewer, AWorksheetOpenedAfterAWorkbookIsReadFromItsOwnBytes) {
  // The window read the workbook's stream; the next file, a plain one, is read as it is.
  BiffWriter w(5);
  w.Bof(0x0005).Xf(0);
  size_t at = w.BoundSheet("S");
  w.Eof();
  w.PatchOffset(at, static_cast<uint32_t>(w.size()));
  w.Bof().Label(0, 0, "book").Eof();
  std::string book = dir_.File("b.xls");
  BiffWriter::SaveBytes(book, w.CompoundBook());
  ASSERT_EQ(host_->Open(v_, FT_EXCEL5, book), 1);
  host_->Pump();
  EXPECT_EQ(Copied(), "book\r\n");
  sheetfix::Wk1Writer lotus;
  lotus.Bof().Extent(0, 1).Label(0, 0, "lotus").Label(0, 1, "wk1").Eof();
  std::string sheet = dir_.File("s.wk1");
  lotus.Save(sheet);
  // Opened in the same window with no close between, so anything kept from the workbook would show
  // in the copied text.
  ASSERT_EQ(host_->Open(v_, FT_LOTUS, sheet), 1);
  host_->Pump();
  EXPECT_EQ(Copied(), "lotus\r\nwk1\r\n");
}
