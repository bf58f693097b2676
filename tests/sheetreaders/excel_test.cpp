// The Excel 2, 3 and 4 reader on worksheets written by the tests: the versions it reads and
// refuses, every kind of cell and its text by the file's formats, a formula's text result from
// the STRING after it, the sheet's true extent, column widths, painting and the info line, and
// damaged files read within bounds.
#include <gtest/gtest.h>
#include <tess/hooks.h>

#include <string>
#include <vector>

#include "sheet_fixture.h"
#include "support/biff_writer.h"
#include "zkxl.h"

using namespace sheetfix;
using tesstest::Biff2Style;
using tesstest::BiffWriter;

namespace {

const ReaderOps kExcel = {zkxl::Initialize,        zkxl::GetFormat, zkxl::FillCells,
                          zkxl::GetFormattedCells, zkxl::GetCell,   zkxl::DispCellInfo};

struct Opened {
  TempDir dir;
  Sheet sheet{kExcel};
  int answer = 0;
  explicit Opened(const std::string& bytes) {
    std::string path = dir.File("t.xls");
    BiffWriter::SaveBytes(path, bytes);
    TessClearRefusal();
    TessClearMessageBoxes();
    answer = sheet.Open(path);
  }
};

// The (column, row) of every indexed cell, row by row.
std::vector<std::pair<int, int>> Indexed(WndDataStruct* r) {
  std::vector<std::pair<int, int>> out;
  for (int32_t row = 0; row <= r->LastRow; row++)
    for (Cell* c = &r->CellArray[row]; c != nullptr; c = c->Next)
      if (c->Offset >= 0) out.push_back({c->Col, row});
  return out;
}

// A sheet of each version with the formats and XFs most tests use: XF (or BIFF2 format) 1 is
// "0.00", 2 "#,##0.00" centred, 3 "d-mmm-yy", 4 "h:mm AM/PM", 5 General right-aligned.
BiffWriter Styled(int biff) {
  BiffWriter w(biff);
  w.Bof().Format("General").Format("0.00").Format("#,##0.00").Format("d\\-mmm\\-yy");
  w.Format("h:mm\\ AM/PM");
  if (biff > 2) {
    w.Xf(0).Xf(1).Xf(2, 2).Xf(3).Xf(4).Xf(0, 3);
  }
  return w;
}
uint16_t Style(int biff, int n) {
  static const uint8_t kAlign[] = {0, 0, 2, 0, 0, 3};
  static const uint8_t kFormat[] = {0, 1, 2, 3, 4, 0};
  return biff == 2 ? Biff2Style(kFormat[n], kAlign[n]) : static_cast<uint16_t>(n);
}

}  // namespace

TEST(ExcelValues, EveryCellKindOfEachVersionShowsByItsFormat) {
  for (int biff : {2, 3, 4}) {
    BiffWriter w = Styled(biff);
    w.Dimensions(0, 3, 0, 4);
    w.Number(0, 0, 12.7, Style(biff, 1)).Number(0, 1, 1234.567, Style(biff, 2));
    w.Number(0, 2, 36526, Style(biff, 3)).Number(0, 3, 0.5, Style(biff, 4));
    w.Label(1, 0, "label", Style(biff, 0)).Bool(1, 1, true).Error(1, 2, 0x07).Blank(1, 3);
    w.FormulaNumber(2, 0, 2.5, Style(biff, 1)).FormulaString(2, 1, "ab");
    w.FormulaBool(2, 2, false).FormulaError(2, 3, 0x2A);
    if (biff == 2)
      w.Integer(3, 0, 101);
    else
      w.RkCell(3, 0, BiffWriter::Rk(101, true), Style(biff, 5));
    w.Number(3, 4, -0.25);
    Opened o(w.Eof().bytes());
    ASSERT_EQ(o.answer, 1) << "BIFF" << biff;
    const std::vector<std::vector<std::string>> want = {
        {"12.70", "1,234.57", "1-Jan-00", "12:00 PM", ""},
        {"label", "TRUE", "#DIV/0!", "", ""},
        {"2.50", "ab", "FALSE", "#N/A", ""},
        {biff == 2 ? "101" : "1.01", "", "", "", "-0.25"},
    };
    EXPECT_EQ(o.sheet.All(), want) << "BIFF" << biff;
    // The text result belongs to its formula: no cell stands where the STRING's bytes would
    // put one (its text "ab" read as a column is 25,185).
    std::vector<std::pair<int, int>> cells = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1},
                                              {1, 1}, {2, 1}, {3, 1}, {0, 2}, {1, 2},
                                              {2, 2}, {3, 2}, {0, 3}, {4, 3}};
    EXPECT_EQ(Indexed(o.sheet.r()), cells) << "BIFF" << biff;
    uint16_t align = 99;
    EXPECT_EQ(o.sheet.Painted(1, 2, &align), "ab");
    EXPECT_EQ(align, ALIGN_LEFT);
    EXPECT_EQ(o.sheet.Painted(1, 0, &align), "1,234.57");
    EXPECT_EQ(align, ALIGN_CENTRE);
    EXPECT_EQ(o.sheet.Painted(0, 0, &align), "12.70");
    EXPECT_EQ(align, ALIGN_RIGHT);
    EXPECT_EQ(o.sheet.Painted(1, 1, &align), "TRUE");
    EXPECT_EQ(align, ALIGN_CENTRE);
    EXPECT_EQ(o.sheet.Info(1, 2), "B3:    ab");
    EXPECT_EQ(o.sheet.Info(4, 0), "E1:    ");
  }
}

TEST(ExcelValues, PaintingNarrowsGeneralNumbersAndMarksWhatDoesNotFit) {
  BiffWriter w = Styled(3);
  w.ColInfo(0, 1, 5 * 256).Dimensions(0, 0, 0, 2);
  w.Number(0, 0, 3.14159265358979).Number(0, 1, 1234567.891, 2).Number(0, 2, 1.5, 5).Eof();
  Opened o(w.bytes());
  ASSERT_EQ(o.answer, 1);
  EXPECT_EQ(o.sheet.r()->Columns[0], 9);  // five characters and the margin
  EXPECT_EQ(o.sheet.Painted(0, 0), "3.1415927");
  EXPECT_EQ(o.sheet.Painted(1, 0), "#########");
  EXPECT_EQ(o.sheet.Cell(1, 0), "1,234,567.89");  // copied whole
  uint16_t align = 99;
  EXPECT_EQ(o.sheet.Painted(2, 0, &align), "1.5");
  EXPECT_EQ(align, ALIGN_RIGHT);
}

TEST(ExcelValues, DatesOfThe1904SystemAndTextSectionsOfFormats) {
  BiffWriter w(4);
  w.Bof().DateMode1904().Format("General").Format("m/d/yyyy").Format("\"  \"@");
  w.Xf(0).Xf(1).Xf(2);
  w.Number(0, 0, 0, 1).Label(0, 1, "indented", 2).Eof();
  Opened o(w.bytes());
  ASSERT_EQ(o.answer, 1);
  EXPECT_EQ(o.sheet.Cell(0, 0), "1/1/1904");
  EXPECT_EQ(o.sheet.Cell(1, 0), "  indented");
}

TEST(ExcelExtent, CellsOutsideOrWithoutDimensionsAreKeptUpTo16384Rows) {
  struct Case {
    const char* what;
    bool dimensions;
    int biff;
  } cases[] = {{"beyond DIMENSIONS", true, 3}, {"no DIMENSIONS", false, 4}, {"BIFF2", true, 2}};
  for (const Case& c : cases) {
    BiffWriter w(c.biff);
    w.Bof();
    // A cell before DIMENSIONS, then one DIMENSIONS does not cover.
    w.Number(2, 1, 1);
    if (c.dimensions) w.Dimensions(0, 4, 0, 3);
    w.Number(16383, 255, 2).Number(40000, 3, 3).Label(5, 300, "past IV").Eof();
    Opened o(w.bytes());
    ASSERT_EQ(o.answer, 1) << c.what;
    EXPECT_EQ(o.sheet.r()->LastRow, 16383) << c.what;
    EXPECT_EQ(o.sheet.r()->LastCol, 255) << c.what;
    std::vector<std::pair<int, int>> want = {{1, 2}, {255, 16383}};
    EXPECT_EQ(Indexed(o.sheet.r()), want) << c.what;
    EXPECT_EQ(o.sheet.Cell(255, 16383), "2") << c.what;
    EXPECT_EQ(o.sheet.Info(255, 16383), "IV16384:    2") << c.what;
  }
}

TEST(ExcelExtent, ColumnWidthsOfEveryRecordAreBounded) {
  BiffWriter w(2);
  w.Bof().DefColWidth(10).ColWidth(2, 3, 20 * 256).ColWidth(4, 4, 2 * 256);
  w.ColInfo(250, 900, 0xFFFF).ColInfo(7, 5, 30 * 256).ColInfo(300, 400, 30 * 256);
  w.Number(0, 0, 1).Eof();
  Opened o(w.bytes());
  ASSERT_EQ(o.answer, 1);
  const BYTE* col = o.sheet.r()->Columns;
  EXPECT_EQ(col[0], 14);     // the default, 10 characters
  EXPECT_EQ(col[2], 24);     // COLWIDTH
  EXPECT_EQ(col[4], 7);      // below 3 characters
  EXPECT_EQ(col[6], 14);     // a range that runs backwards sets nothing
  EXPECT_EQ(col[250], 255);  // 255 characters and the margin, cut to the entry's range
  EXPECT_EQ(col[255], 255);  // the range stops at the last column
}

TEST(ExcelSheet, ProtectedSheetsShowAndEmbeddedBlocksArePassedOver) {
  BiffWriter w(4);
  w.Bof().Protect().Raw(0x0019, BiffWriter::U16(1)).Dimensions(0, 2, 0, 0).Number(0, 0, 1);
  // An embedded chart's records (its own BOF..EOF, a nested one inside) hold no cells of ours.
  BiffWriter chart(4);
  chart.Bof(0x0020).Number(1, 0, 9).Bof(0x0020).Eof().Number(2, 0, 9).Eof();
  Opened o(w.bytes() + chart.bytes() + BiffWriter(4).Number(2, 0, 3).Eof().bytes());
  ASSERT_EQ(o.answer, 1);
  EXPECT_EQ(TessGetMessageBoxCount(), 0);
  std::vector<std::pair<int, int>> want = {{0, 0}, {0, 2}};
  EXPECT_EQ(Indexed(o.sheet.r()), want);
  EXPECT_EQ(o.sheet.Cell(0, 2), "3");
}

TEST(ExcelRefusals, EachSaysWhy) {
  BiffWriter book(5);
  book.Bof(0x0005).Eof();
  struct Case {
    const char* what;
    std::string bytes;
    int reason;
  } cases[] = {
      {"encrypted", BiffWriter(3).Bof().FilePass().Number(0, 0, 1).Eof().bytes(),
       TESS_REFUSE_ENCRYPTED},
      {"BIFF5 stream", book.bytes(), TESS_REFUSE_UNSUPPORTED},
      {"compound file", book.CompoundBook(), TESS_REFUSE_UNSUPPORTED},
      {"chart", BiffWriter(4).Bof(0x0020).Eof().bytes(), TESS_REFUSE_UNSUPPORTED},
      {"Excel 4 workbook", BiffWriter(4).Bof(0x0100).Eof().bytes(), TESS_REFUSE_UNSUPPORTED},
      {"no BOF", BiffWriter(3).Number(0, 0, 1).Eof().bytes(), TESS_REFUSE_NOT_FORMAT},
      {"no cells", BiffWriter(3).Bof().Dimensions(0, 0, 0, 0).Eof().bytes(), TESS_REFUSE_EMPTY},
      {"cut before a cell", BiffWriter(3).Bof().Format("0.00").bytes() + "\x03\x02\x0e",
       TESS_REFUSE_DAMAGED},
      {"empty file", "", TESS_REFUSE_NOT_FORMAT},
  };
  for (const Case& c : cases) {
    Opened o(c.bytes);
    EXPECT_EQ(o.answer, 0) << c.what;
    EXPECT_EQ(TessGetRefusal(nullptr, 0), c.reason) << c.what;
    EXPECT_EQ(TessGetMessageBoxCount(), c.reason == TESS_REFUSE_ENCRYPTED ? 1 : 0) << c.what;
    EXPECT_EQ(o.sheet.r()->bInError, 0) << c.what;
  }
}

TEST(ExcelRefusals, EveryTruncationAndCorruptionIsReadWithinBounds) {
  BiffWriter w = Styled(3);
  w.DefColWidth(8).ColInfo(1, 2, 12 * 256).Dimensions(0, 3, 0, 3);
  w.Number(0, 0, 1.5, 1).Label(0, 1, "label", 2).Bool(0, 2, true).RkCell(1, 0, 0x3FF00000u, 3);
  w.FormulaString(1, 1, "s").FormulaError(1, 2, 7).Blank(2, 0).Eof();
  const std::string good = w.bytes();
  TempDir dir;
  std::string path = dir.File("damaged.xls");
  int opened = 0;
  auto tryBytes = [&](const std::string& bytes) {
    BiffWriter::SaveBytes(path, bytes);
    Sheet sheet(kExcel);
    if (sheet.Open(path) != 1) return;
    opened++;
    for (int row = 0; row <= sheet.r()->LastRow && row < 4; row++)
      for (int col = 0; col <= sheet.r()->LastCol && col < 4; col++) {
        EXPECT_LT(sheet.Cell(col, row).size(), static_cast<size_t>(kCellTextChars));
        sheet.Painted(col, row);
        sheet.Info(col, row);
      }
  };
  for (size_t n = 0; n < good.size(); n++) tryBytes(good.substr(0, n));
  for (size_t i = 0; i < good.size(); i++)
    for (int v : {0x00, 0xFF}) {
      std::string bad = good;
      bad[i] = static_cast<char>(v);
      tryBytes(bad);
    }
  EXPECT_GT(opened, 0);
}
