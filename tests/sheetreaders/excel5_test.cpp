// The Excel 5 reader on workbooks written by the tests: worksheets as pages, nested blocks,
// every kind of cell, the sheet's extent, refusals and stream failures; then the corpus files
// with a known shape.
#include <gtest/gtest.h>
#include <tess/hooks.h>

#include <functional>
#include <string>
#include <vector>

#include "excel5_support.h"
#include "sheet_fixture.h"
#include "support/biff_writer.h"
#include "testenv.h"

using namespace sheetfix;
using tesstest::BiffWriter;

namespace {

struct SheetSpec {
  std::string name;
  uint8_t type;                           // 0 worksheet, 2 chart, 6 module
  std::function<void(BiffWriter&)> body;  // the records between the sheet's BOF and EOF
};

// XF 0 General, 1 "0.000" (the workbook's format 164), 2 right-aligned, 3 centred.
void StandardFormats(BiffWriter& w) {
  w.Format("0.000", 164).Xf(0).Xf(164).Xf(0, 3).Xf(0, 2);
}

// A workbook stream: the globals (formats, then `globals`, then a BOUNDSHEET per sheet), then
// each sheet's block.
BiffWriter Workbook(const std::vector<SheetSpec>& sheets,
                    const std::function<void(BiffWriter&)>& globals = {}) {
  BiffWriter w(5);
  w.Bof(0x0005);
  StandardFormats(w);
  if (globals) globals(w);
  std::vector<size_t> at;
  for (const SheetSpec& s : sheets) at.push_back(w.BoundSheet(s.name, s.type));
  w.Eof();
  for (size_t i = 0; i < sheets.size(); i++) {
    w.PatchOffset(at[i], static_cast<uint32_t>(w.size()));
    w.Bof(sheets[i].type == 2 ? 0x0020 : 0x0010);
    if (sheets[i].body) sheets[i].body(w);
    w.Eof();
  }
  return w;
}

BiffWriter OneSheet(const std::function<void(BiffWriter&)>& body) {
  return Workbook({{"Sheet1", 0, body}});
}

class Excel5Reader : public ::testing::Test {
 protected:
  std::string Save(const BiffWriter& w, const std::string& name = "t.xls") {
    std::string path = dir_.File(name);
    BiffWriter::SaveBytes(path, w.CompoundBook());
    return path;
  }
  void TearDown() override { excel5test::ExpectStoragesReleased("after the test"); }

  TempDir dir_;
  excel5test::QuietBoxes boxes_;
};

}  // namespace

TEST_F(Excel5Reader, WorksheetsArePagesAndKeepTheWorkbookFormats) {
  auto label = [](const char* text) { return [=](BiffWriter& w) { w.Label(0, 0, text); }; };
  std::string path = Save(Workbook({
      {"One", 0, label("one")},
      {"Chart", 2, label("chart")},
      {"Two", 0, label("two")},
      {"Module", 6, label("module")},
      {"Three", 0, [](BiffWriter& w) { w.Label(0, 0, "three").Number(1, 1, 1.5, 1); }},
  }));
  Sheet sheet(excel5test::kExcel5);
  ASSERT_EQ(sheet.Open(path), 1);
  EXPECT_EQ(sheet.r()->NumPages, 3);  // the chart and the module are no pages
  EXPECT_EQ(sheet.Cell(0, 0), "one");
  // Another page is filled after Initialize alone: the formats of the globals still serve.
  excel5test::ShowPage(&sheet, 2);
  EXPECT_EQ(sheet.Cell(0, 0), "three");
  EXPECT_EQ(sheet.Cell(1, 1), "1.500");
  excel5test::ShowPage(&sheet, 1);
  EXPECT_EQ(sheet.Cell(0, 0), "two");
  EXPECT_EQ(sheet.Cell(1, 1), "");
  EXPECT_TRUE(boxes_.Take().empty());
}

TEST_F(Excel5Reader, ABlockInsideASheetIsSkippedWhole) {
  // An embedded chart between the cells: its records include a type whose low byte is that of
  // EOF (0x100A) and one whose low byte is that of NUMBER (0x1003), and a NUMBER of its own.
  std::string path = Save(OneSheet([](BiffWriter& w) {
    w.Label(0, 0, "before");
    w.Bof(0x0020)
        .Raw(0x1003, std::string(12, '\0'))
        .Raw(0x100A, std::string(10, '\0'))
        .Number(0, 1, 9)
        .Eof();
    w.Label(5, 0, "after").Number(6, 0, 2);
  }));
  Sheet sheet(excel5test::kExcel5);
  ASSERT_EQ(sheet.Open(path), 1);
  EXPECT_EQ(sheet.Cell(0, 5), "after");
  EXPECT_EQ(sheet.Cell(0, 6), "2");
  EXPECT_EQ(sheet.Cell(1, 0), "");  // the chart's own record is no cell
  EXPECT_EQ(excel5test::IndexedCells(sheet.r()).size(), 3u);
}

TEST_F(Excel5Reader, EveryKindOfCellShowsItsValue) {
  const std::string longText(300, 'x');  // a 16-bit length, used whole
  std::string path = Save(OneSheet([&](BiffWriter& w) {
    w.Dimensions(0, 12, 0, 3);
    w.DefColWidth(2).ColInfo(1, 2, 12 * 256).ColInfo(250, 400, 5 * 256);  // past column 255
    w.Label(0, 0, "label").Label(0, 1, longText);
    w.Number(1, 0, 1234.5).Number(1, 1, 2.25, 1);
    w.RkCell(2, 0, BiffWriter::Rk(101, true)).RkCell(2, 1, BiffWriter::Rk(-7));
    w.MulRk(3, 1, {BiffWriter::Rk(1), BiffWriter::Rk(2), BiffWriter::Rk(250, true)}, 1);
    w.FormulaNumber(4, 0, 0.5).FormulaString(4, 1, "ab").FormulaBool(4, 2, true);
    w.FormulaError(4, 3, 0x07);
    w.Bool(5, 0, false).Error(5, 1, 0x2A).Blank(5, 2);
    w.Label(6, 0, "right", 2).Number(6, 1, 3, 2).Label(6, 2, "centred", 3).Number(6, 3, 4);
  }));
  Sheet sheet(excel5test::kExcel5);
  ASSERT_EQ(sheet.Open(path), 1);
  using K = zkxl5::CellKind;
  struct Case {
    int col, row;
    const char* text;
    K kind;
  };
  const Case cases[] = {
      {0, 0, "label", K::Text},    {1, 1, "2.250", K::Number}, {0, 1, "1234.5", K::Number},
      {0, 2, "1.01", K::Number},   {1, 2, "-7", K::Number},    {1, 3, "1.000", K::Number},
      {2, 3, "2.000", K::Number},  {3, 3, "2.500", K::Number}, {0, 4, "0.5", K::Number},
      {1, 4, "ab", K::Text},       {2, 4, "TRUE", K::Boolean}, {3, 4, "#DIV/0!", K::Error},
      {0, 5, "FALSE", K::Boolean}, {1, 5, "#N/A", K::Error},   {2, 5, "", K::Blank},
      {3, 5, "", K::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.col) + "," + std::to_string(c.row));
    EXPECT_EQ(sheet.Cell(c.col, c.row), c.text);
    EXPECT_EQ(zkxl5::KindOf(sheet.r(), c.col, c.row), c.kind);
  }
  EXPECT_EQ(sheet.Cell(1, 0), longText);
  // Widths with the margin: below 3 characters 7, else the characters and 4.
  const WndDataStruct* r = sheet.r();
  EXPECT_EQ(std::vector<int>(
                {r->Columns[0], r->Columns[1], r->Columns[2], r->Columns[3], r->Columns[255]}),
            std::vector<int>({7, 16, 16, 7, 9}));
  EXPECT_EQ(sheet.Info(1, 4), "B5:    ab");

  // Alignment by the XF: right, centred; general is left for numbers and labels alike.
  uint16_t align = 99;
  EXPECT_EQ(sheet.Painted(0, 6, &align), "right");
  EXPECT_EQ(align, ALIGN_RIGHT);
  EXPECT_EQ(sheet.Painted(1, 6, &align), "3");
  EXPECT_EQ(align, ALIGN_RIGHT);
  EXPECT_EQ(sheet.Painted(2, 6, &align), "centred");
  EXPECT_EQ(align, ALIGN_CENTRE);
  EXPECT_EQ(sheet.Painted(3, 6, &align), "4");
  EXPECT_EQ(align, ALIGN_LEFT);
  EXPECT_EQ(sheet.Painted(1, 4, &align), "ab");  // a text result painted like a copy
}

TEST_F(Excel5Reader, TheExtentCoversEveryCellWithinTheFormatsLimits) {
  struct Case {
    const char* what;
    std::function<void(BiffWriter&)> body;
    std::vector<std::pair<int, int>> cells;  // (row, col) indexed
    int lastRow, lastCol;
  };
  const Case cases[] = {
      {"cells before DIMENSIONS and beyond what it says",
       [](BiffWriter& w) { w.Number(300, 20, 1).Dimensions(0, 1, 0, 1).Number(1, 1, 2); },
       {{1, 1}, {300, 20}},
       300,
       20},
      {"no DIMENSIONS; the last of 16,384 rows; a row past them and a column past 255",
       [](BiffWriter& w) {
         w.Number(0, 0, 1).Number(16383, 3, 2).Number(20000, 0, 3);
         w.Raw(0x0203,
               BiffWriter::U16(5) + BiffWriter::U16(300) + BiffWriter::U16(0) + BiffWriter::F64(4));
       },
       {{0, 0}, {16383, 3}},
       16383,
       3},
      {"a MULRK shorter than one value, and one that runs past column 255",
       [](BiffWriter& w) {
         w.Raw(0x00BD, BiffWriter::U16(0) + BiffWriter::U16(0) + BiffWriter::U16(0) +
                           BiffWriter::U32(BiffWriter::Rk(1)) + std::string(1, '\0'));
         w.MulRk(2, 254, {BiffWriter::Rk(1), BiffWriter::Rk(2), BiffWriter::Rk(3)});
       },
       {{2, 254}, {2, 255}},
       2,
       255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = Save(OneSheet(c.body));
    Sheet sheet(excel5test::kExcel5);
    ASSERT_EQ(sheet.Open(path), 1);
    std::vector<std::pair<int, int>> want = c.cells;
    EXPECT_EQ(excel5test::IndexedCells(sheet.r()), want);
    EXPECT_EQ(sheet.r()->LastRow, c.lastRow);
    EXPECT_EQ(sheet.r()->LastCol, c.lastCol);
  }
  EXPECT_TRUE(boxes_.Take().empty());
}

TEST_F(Excel5Reader, RefusesWhatItCannotShowAndSaysWhy) {
  BiffWriter plain = OneSheet([](BiffWriter& w) { w.Number(0, 0, 1); });
  BiffWriter biff8(5);
  biff8.Raw(0x0809, BiffWriter::U16(0x0600) + BiffWriter::U16(0x0005) + std::string(12, '\0'))
      .Eof();
  BiffWriter notBof(5);
  notBof.Raw(0x0203, std::string(14, '\0')).Eof();
  struct Case {
    const char* what;
    std::string file;
    int refusal;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {"encrypted",
       Workbook({{"S", 0, nullptr}}, [](BiffWriter& w) { w.FilePass(); }).CompoundBook(),
       TESS_REFUSE_ENCRYPTED,
       {"Error: Unable to read protected file."}},
      {"a BIFF8 BOF in a BOOK stream", biff8.CompoundBook("BOOK"), TESS_REFUSE_UNSUPPORTED, {}},
      {"no BOF first", notBof.CompoundBook(), TESS_REFUSE_NOT_FORMAT, {}},
      {"only a chart sheet", Workbook({{"C", 2, nullptr}}).CompoundBook(), TESS_REFUSE_EMPTY, {}},
      {"not a compound file",
       plain.bytes(),
       TESS_REFUSE_CANT_OPEN,
       {"Error: Unable to read spreadsheet"}},
      {"no Book stream",
       plain.CompoundBook("Workbook"),
       TESS_REFUSE_CANT_OPEN,
       {"Error: Unable to read spreadsheet"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = dir_.File("r.xls");
    BiffWriter::SaveBytes(path, c.file);
    Sheet sheet(excel5test::kExcel5);
    TessClearRefusal();
    EXPECT_EQ(sheet.Open(path), 0);
    char why[256];
    EXPECT_EQ(TessGetRefusal(why, sizeof why), c.refusal) << why;
    EXPECT_EQ(boxes_.Take(), c.boxes);
    excel5test::ExpectStoragesReleased(c.what);
  }
  // Protection is no encryption: a protected workbook is shown.
  std::string path = Save(Workbook({{"S", 0, [](BiffWriter& w) { w.Protect().Number(0, 0, 7); }}},
                                   [](BiffWriter& w) { w.Protect(); }));
  Sheet sheet(excel5test::kExcel5);
  ASSERT_EQ(sheet.Open(path), 1);
  EXPECT_EQ(sheet.Cell(0, 0), "7");
}

TEST_F(Excel5Reader, ASheetWithoutCellsSaysSoAndShowsEmpty) {
  std::string path =
      Save(Workbook({{"Empty", 0, [](BiffWriter& w) { w.Dimensions(0, 0, 0, 0); }}}));
  Sheet sheet(excel5test::kExcel5);
  ASSERT_EQ(sheet.Open(path), 1);
  EXPECT_EQ(sheet.r()->bDataReady, 1);
  EXPECT_EQ(boxes_.Take(), std::vector<std::string>{
                               "Tessaline: This page does not contain any column and row data."});
}

TEST_F(Excel5Reader, AStreamThatCannotBeReadIsReportedAndReleased) {
  // The sheet runs past the first window, so that filling it reads the stream again.
  std::string path = Save(OneSheet([](BiffWriter& w) {
    w.Number(0, 0, 1);
    for (int i = 0; i < 8000; i++) w.Raw(0x0092, std::string(4, 'p'));
    w.Number(1, 0, 2);
  }));
  Sheet sheet(excel5test::kExcel5);
  WndDataStruct* r = sheet.r();
  std::snprintf(r->ViewFile, sizeof r->ViewFile, "%s", path.c_str());
  zkxl5::Initialize(r);
  ASSERT_EQ(zkxl5::GetFormat(r), 1);
  TessFailStorage(1, 1000);
  zkxl5::FillCells(r);
  TessFailStorage(0, 0);
  EXPECT_EQ(boxes_.Take(), std::vector<std::string>{"Error: Unable to read spreadsheet"});
  EXPECT_EQ(excel5test::IndexedCells(r), (std::vector<std::pair<int, int>>{{0, 0}}));
  excel5test::ExpectStoragesReleased("after the failed reads");
  // The next reads find the stream again.
  excel5test::ShowPage(&sheet, 0);
  EXPECT_EQ(sheet.Cell(0, 1), "2");
}

TEST_F(Excel5Reader, NoMemoryForTheIndexIsReportedAndNothingIsPainted) {
  std::string path = Save(OneSheet([](BiffWriter& w) { w.Number(0, 0, 1).Number(900, 3, 2); }));
  Sheet sheet(excel5test::kExcel5);
  WndDataStruct* r = sheet.r();
  std::snprintf(r->ViewFile, sizeof r->ViewFile, "%s", path.c_str());
  zkxl5::Initialize(r);
  ASSERT_EQ(zkxl5::GetFormat(r), 1);
  TessFailAllocation(1, 1000);
  zkxl5::FillCells(r);
  TessFailAllocation(0, 0);
  EXPECT_EQ(boxes_.Take(),
            std::vector<std::string>{"Error: Not enough memory to read spreadsheet."});
  EXPECT_EQ(r->bDataReady, 0);
  EXPECT_EQ(sheet.Painted(0, 0), "");
  excel5test::ShowPage(&sheet, 0);
  EXPECT_EQ(sheet.Cell(3, 900), "2");
}

// ---- Corpus workbooks of a known shape -----------------------------------------------------

TEST(Excel5Corpus, WorkbooksOfAKnownShape) {
  TESS_REQUIRE_CORPUS(corpus);
  excel5test::QuietBoxes boxes;
  std::string dir = corpus + "/excel5/";
  {
    Sheet sheet(excel5test::kExcel5);
    ASSERT_EQ(sheet.Open(dir + "CRLFX5_5.XLS"), 1);
    EXPECT_EQ(sheet.r()->NumPages, 16);
    // The string result of B2's formula, its CR LF shown as blanks.
    EXPECT_EQ(sheet.Cell(1, 1), "abc  def");
    EXPECT_EQ(zkxl5::KindOf(sheet.r(), 1, 1), zkxl5::CellKind::Text);
  }
  {
    // Every cell after the embedded chart: the table of three columns down to row 8.
    Sheet sheet(excel5test::kExcel5);
    ASSERT_EQ(sheet.Open(dir + "spreadsheet-excel5-95-calcsandchart.xls"), 1);
    EXPECT_EQ(sheet.Cell(0, 3), "Column 1");
    EXPECT_EQ(sheet.r()->LastRow, 7);
    EXPECT_EQ(excel5test::IndexedCells(sheet.r()).size(), 18u);
  }
  {
    Sheet sheet(excel5test::kExcel5);
    TessClearRefusal();
    EXPECT_EQ(sheet.Open(dir + "doubtful/BOOK_in_capitals.xls"), 0);
    EXPECT_EQ(TessGetRefusal(nullptr, 0), TESS_REFUSE_UNSUPPORTED);
  }
  excel5test::ExpectStoragesReleased("corpus");
}
