// The Excel 2, 3 and 4 reader under the spreadsheet viewer, through the test host: a BIFF4
// sheet of 16,384 rows, the format's limit, goes to its last cell and copies every row.
#include <gtest/gtest.h>
#include <sheetview/sheetdata.h>
#include <testhost/testhost.h>

#include <memory>
#include <string>

#include "sheet_fixture.h"
#include "support/biff_writer.h"

using sheetfix::TempDir;
using tesstest::BiffWriter;
using testhost::TestHost;

TEST(ExcelViewer, SixteenThousandRowsGoToTheLastCellAndCopy) {
  if (!TestHost::Available("ZKSPPAR.DLL")) GTEST_FAIL() << "ZKSPPAR is not in the build";
  constexpr int kRows = 16384;
  // Every row: a label, a number in "0.000", an RK and a formula with a text result.
  BiffWriter w(4);
  w.Bof().Format("General").Format("0.000").Xf(0).Xf(1).Dimensions(0, kRows - 1, 0, 3);
  for (int r = 0; r < kRows; r++) {
    auto row = static_cast<uint16_t>(r);
    w.Label(row, 0, "r" + std::to_string(r)).Number(row, 1, r + 0.5, 1);
    w.RkCell(row, 2, BiffWriter::Rk(r)).FormulaString(row, 3, "s" + std::to_string(r));
  }
  TempDir dir;
  std::string path = dir.File("big.xls");
  w.Eof().Save(path);

  TestHost host;
  ASSERT_NE(host.Load("ZKSPPAR.DLL"), nullptr);
  HWND v = host.Create("ZOKSPRED", 640, 400);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(host.Open(v, FT_EXCEL, path), 1);
  host.Pump();
  auto* r = reinterpret_cast<WndDataStruct*>(GetWindowLong(v, 2));
  EXPECT_EQ(r->LastRow, kRows - 1);
  EXPECT_EQ(r->LastCol, 3);
  host.Key(v, VK_END);
  host.Pump();
  EXPECT_EQ(r->CurrRow, kRows - 1);
  EXPECT_EQ(std::string(r->szDispRec), "D16384:    s16383");

  host.SelectAll(v);
  host.Copy(v);
  std::string text = host.ClipboardText();
  size_t rows = 0, lastStart = 0;
  for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lastStart = at;
    rows++;
  }
  EXPECT_EQ(rows, static_cast<size_t>(kRows));
  EXPECT_EQ(text.substr(0, text.find("\r\n")), "r0\t0.500\t0\ts0");
  EXPECT_EQ(text.substr(lastStart), "r16383\t16383.500\t16383\ts16383\r\n");
  DestroyWindow(v);
}
