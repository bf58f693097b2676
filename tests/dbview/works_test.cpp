// The database viewer with the real Works reader on a made 40,000-record database: a drag that
// runs past the last record selects up to it only, and the copy and the print of that selection
// read no record beyond the index (run under the sanitizers, a read past it would show).
#include <dbview/dbdata.h>
#include <gtest/gtest.h>
#include <temp_dir.h>
#include <tess/hooks.h>
#include <testhost/testhost.h>

#include <memory>
#include <string>

#include "support/works_db_writer.h"

using testhost::TestHost;

TEST(DbViewerWithWorks, ADragPastTheEndStopsAtTheLastRecord) {
  if (!TestHost::Available("ZKDBPAR.DLL") || !TestHost::Available("ZKWDB.DLL"))
    GTEST_FAIL() << "ZKDBPAR or ZKWDB is not in the build";
  testenv::TempDir dir("dbworks");
  tesstest::WorksDbWriter w;
  w.Header(3, 40000).FieldName("N").FieldName("Name").FieldName("City");
  for (uint32_t i = 0; i < 40000; i++) {
    auto rec = static_cast<uint16_t>(i);
    w.Text(0, rec, "n" + std::to_string(i)).Text(1, rec, "a" + std::to_string(i));
    w.Text(2, rec, "c" + std::to_string(i));
  }
  w.End();
  const std::string path = dir.File("big.wdb");
  w.Save(path);

  auto host = std::make_unique<TestHost>();
  ASSERT_NE(host->Load("ZKDBPAR.DLL"), nullptr);
  HWND v = host->Create("ZOKDBASE", 640, 400);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(host->Open(v, FT_WORKSDB, path), 1);
  host->Pump();
  host->GoTo(v, 39995);
  host->Pump();
  const DBDataStruct* r = dbdata::RecordOf(v);
  const int x = kDbGutterUnits * r->HeadingCharWidth + r->ColWidths[0] / 2;
  const int y = 2 * r->RowHeight + r->RowHeight / 2;
  const int32_t anchor = r->TopRow + 1;
  host->Drag(v, x, y, x + r->ColWidths[0] + r->ColWidths[1], 5000, 40);
  EXPECT_EQ(r->RowMarkBegin, anchor);
  EXPECT_EQ(r->RowMarkEnd, 39999);

  host->Copy(v);
  std::string text = host->ClipboardText();
  EXPECT_EQ(text.substr(text.size() - 17), "'a39999\t'c39999\r\n") << text.substr(text.size() - 40);
  size_t lines = 0;
  for (char ch : text) lines += ch == '\n';
  EXPECT_EQ(lines, static_cast<size_t>(40000 - anchor));

  TessPrinterSetup setup{};
  HDC dc = TessCreatePrinterDC(&setup);
  ASSERT_NE(dc, nullptr);
  int job = TessGetPrintJobId(dc);
  PRINTDLG pd{};
  pd.lStructSize = sizeof pd;
  pd.hDC = dc;
  host->Send(v, HM_PRINT, 0, reinterpret_cast<LPARAM>(&pd));
  host->Pump();
  TessPrintJobInfo info{};
  ASSERT_TRUE(TessGetPrintJob(job, &info));
  EXPECT_EQ(info.state, TESS_JOB_COMPLETED);
  EXPECT_EQ(info.pageCount, 1);
  DestroyWindow(v);
}
