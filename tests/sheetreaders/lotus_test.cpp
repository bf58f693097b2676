// The Lotus WKS/WK1 reader on fixtures written by the test: value texts by format byte, labels
// and their prefixes, string results, the variants, the extent, the info line and refusals.
#include <gtest/gtest.h>
#include <tess/hooks.h>

#include <cmath>
#include <string>

#include "sheet_fixture.h"
#include "zkwk.h"

using namespace sheetfix;

namespace {

// The same six entry points in ReaderOps order, here for the older format. The tests hand this
// table to Sheet and never call the reader's functions directly.
const ReaderOps kLotus = {zkwk::Initialize,        zkwk::GetFormat, zkwk::FillCells,
                          zkwk::GetFormattedCells, zkwk::GetCell,   zkwk::DispCellInfo};

// A written fixture together with the sheet opened on it. Members are destroyed in reverse order,
// so the sheet is gone before its directory. The file name is a parameter because the extension
// takes part in choosing the variant.
struct Opened {
  TempDir dir;
  Sheet sheet{kLotus};
  int answer = 0;
  Opened(const Wk1Writer& w, const std::string& name = "t.wk1") {
    std::string path = dir.File(name);
    w.Save(path);
    TessClearRefusal();
    answer = sheet.Open(path);
  }
};

}  // namespace

// The format byte holds the kind in bits 4 to 6 and, for kinds 0 to 4, the decimals in the low
// four bits: 0x22 is currency with two decimals, 0x42 the comma format with two. In kind 7 the low
// bits choose among General, dates, times, the plus/minus bar and hidden. 0x78 with 0.01 is 864
// seconds past midnight, or 14 minutes 24 seconds, shown as 12:14 AM.
TEST(LotusValues, NumbersByFormatByte) {
  // The table keeps a pointer into this string, so it has to outlive the table.
  static const std::string kForty(40, '+');
  struct Case {
    uint8_t format;
    double x;
    // Chooses an integer record over a floating one. x is then cast to int16_t, so such a case
    // needs a whole number in that range.
    bool integer;
    const char* copied;
    // Differs from the copied text when that is wider than the 13 characters of the column. 1e10
    // with two decimals takes 14 and is painted as stars; a General number loses digits instead.
    const char* painted;  // nullptr: as copied
    uint16_t align;
  } cases[] = {
      {0x22, 1234.5, false, "$1,234.50", nullptr, ALIGN_RIGHT},
      {0x22, -1234.5, false, "($1,234.50)", nullptr, ALIGN_RIGHT},
      {0x22, 0, false, "$0.00", nullptr, ALIGN_RIGHT},
      {0x32, -5, true, "-500.00%", nullptr, ALIGN_RIGHT},
      {0x02, 3.14159, false, "3.14", nullptr, ALIGN_RIGHT},
      {0x00, 42, true, "42", nullptr, ALIGN_RIGHT},
      {0x12, 12345, false, "1.23E+04", nullptr, ALIGN_RIGHT},
      {0x42, 1234567.891, false, "1,234,567.89", nullptr, ALIGN_RIGHT},
      {0x71, 0.1496347509126205, false, "0.14963475091262", "0.14963475091", ALIGN_RIGHT},
      {0xFF, 0.1496347509126205, false, "0.14963475091262", "0.14963475091", ALIGN_RIGHT},
      {0x72, 33000, false, "07-May-90", nullptr, ALIGN_RIGHT},
      {0x72, 36892, false, "01-Jan-01", nullptr, ALIGN_RIGHT},  // two-digit years
      {0x73, 33000.7, false, "07-May", nullptr, ALIGN_RIGHT},
      {0x74, 33000, false, "May-90", nullptr, ALIGN_RIGHT},
      {0x79, 33000, false, "05/07/90", nullptr, ALIGN_RIGHT},
      {0x7A, 33000, false, "05/07", nullptr, ALIGN_RIGHT},
      {0x72, -3, false, "-3", nullptr, ALIGN_RIGHT},  // not a day: shown as a number
      {0x77, 0.5, false, "12:00:00 PM", nullptr, ALIGN_RIGHT},
      {0x78, 0.25, false, "06:00 AM", nullptr, ALIGN_RIGHT},
      {0x78, 0.01, false, "12:14 AM", nullptr, ALIGN_RIGHT},
      {0x7B, 0.75, false, "18:00:00", nullptr, ALIGN_RIGHT},
      {0x7C, 0.75, false, "18:00", nullptr, ALIGN_RIGHT},
      {0x76, 99, false, "", nullptr, ALIGN_RIGHT},  // hidden
      {0x70, 3.7, false, "+++", nullptr, ALIGN_LEFT},
      {0x70, -2, true, "--", nullptr, ALIGN_LEFT},
      {0x70, 40, true, kForty.c_str(), "*************", ALIGN_LEFT},
      {0x02, 1e10, false, "10000000000.00", "*************", ALIGN_RIGHT},
      {0x02, NAN, false, "ERR", nullptr, ALIGN_RIGHT},
  };
  // Each case gets a file of its own, so one value cannot disturb the next.
  for (const Case& c : cases) {
    Wk1Writer w;
    w.Bof().Extent(3, 3);
    if (c.integer)
      w.Integer(1, 2, static_cast<int16_t>(c.x), c.format);
    else
      w.Number(1, 2, c.x, c.format);
    Opened o(w.Eof());
    ASSERT_EQ(o.answer, 1);
    // The format byte is widened to int for the message, as a uint8_t would print as a character.
    EXPECT_EQ(o.sheet.Cell(1, 2), c.copied) << std::hex << int{c.format} << " " << c.x;
    uint16_t align = 99;
    EXPECT_EQ(o.sheet.Painted(1, 2, &align), c.painted ? c.painted : c.copied)
        << std::hex << int{c.format} << " " << c.x;
    // A hidden value paints nothing, so there is no alignment to compare.
    if (*c.copied) {
      EXPECT_EQ(align, c.align) << std::hex << int{c.format};
    }
  }
}

// The extreme case for text buffers. 1e300 with 15 decimals has 301 digits, 100 commas, a point,
// 15 decimals and the dollar sign, 418 characters in all, and the copied text must keep them.
TEST(LotusValues, TheLongestNumberTextsStayInsideTheirFields) {
  Wk1Writer w;
  w.Bof().Extent(3, 3).Number(0, 0, 1e300, 0x2F).Number(1, 0, -1.7e308, 0x4F).Eof();
  Opened o(w);
  ASSERT_EQ(o.answer, 1);
  std::string money = o.sheet.Cell(0, 0);
  EXPECT_EQ(money.substr(0, 2), "$1");
  // Sixteen characters: the point and fifteen decimals.
  EXPECT_EQ(money.substr(money.size() - 16), ".000000000000000");
  // The double nearest to 1.7e308 lies just below it, so its digits start 169 and not 170. With
  // 309 digits the first group is a full three.
  EXPECT_EQ(o.sheet.Cell(1, 0).substr(0, 5), "-169,");
  EXPECT_EQ(o.sheet.Painted(0, 0), std::string(13, '*'));
}

// The prefix affects painting alone: a copy gives the bare text for each of them, even where
// nothing is painted, and DISP_CONTENTS puts the prefix back in front. A backslash repeats the
// first character over the column, not the whole word.
TEST(LotusLabels, PrefixesAlignFillOrHide) {
  struct Case {
    char prefix;
    const char* painted;
    uint16_t align;
  } cases[] = {
      {'\'', "text", ALIGN_LEFT},
      {'"', "text", ALIGN_RIGHT},
      {'^', "text", ALIGN_CENTRE},
      {'\\', "tttttttttt", ALIGN_LEFT},  // the column's width entry: 6 + 4
      {'|', "", ALIGN_LEFT},
  };
  for (const Case& c : cases) {
    Wk1Writer w;
    w.Bof().Extent(2, 2).ColumnWidth(1, 6).Label(1, 1, "text", c.prefix).Eof();
    Opened o(w);
    ASSERT_EQ(o.answer, 1);
    uint16_t align = 99;
    EXPECT_EQ(o.sheet.Painted(1, 1, &align), c.painted) << c.prefix;
    if (*c.painted) {
      EXPECT_EQ(align, c.align) << c.prefix;
    }
    EXPECT_EQ(o.sheet.Cell(1, 1), "text") << c.prefix;
    EXPECT_EQ(o.sheet.Cell(1, 1, DISP_CONTENTS), std::string(1, c.prefix) + "text");
  }
}

// The formula's own number is NAN, which would show as ERR. The string record that follows for the
// same cell must take its place, and the cell then aligns left like text despite its numeric
// format byte.
TEST(LotusLabels, StringResultsReplaceTheirFormulasNumber) {
  Wk1Writer w;
  w.Bof().Extent(2, 2).Formula(1, 1, NAN, 0x02).StringResult(1, 1, "6am").Eof();
  Opened o(w);
  ASSERT_EQ(o.answer, 1);
  EXPECT_EQ(o.sheet.Cell(1, 1), "6am");
  uint16_t align = 99;
  EXPECT_EQ(o.sheet.Painted(1, 1, &align), "6am");
  EXPECT_EQ(align, ALIGN_LEFT);
}

TEST(LotusLabels, QuattroLabelsAndStringsCarryALengthByte) {
  // The version says Quattro, whatever the name: the name is lower case and says WK1.
  Wk1Writer w;
  w.Bof(0x5120).Extent(3, 3).QLabel(0, 0, "centred", '^').StringResult(1, 0, "a\r\nb", true);
  // The length byte says 0x40, or 64, while five characters follow. The reader has to stop at the
  // record's end and show those five.
  w.Raw(0x000F, Wk1Writer::Address(0xFF, 2, 0) + "'\x40short");  // a length past the record
  Opened o(w.Eof(), "quattro.wk1");
  ASSERT_EQ(o.answer, 1);
  EXPECT_EQ(o.sheet.r()->bQPro, 1);
  uint16_t align = 99;
  EXPECT_EQ(o.sheet.Painted(0, 0, &align), "centred");
  EXPECT_EQ(align, ALIGN_CENTRE);
  EXPECT_EQ(o.sheet.Cell(1, 0), "a  b");  // control characters never break a copied row
  EXPECT_EQ(o.sheet.Cell(2, 0), "short");
}

// The extension matters for version 0x0406, where WR1 in either case selects Symphony. 0x0405 is
// Symphony under another name as well, and 0x0404 named WQ1 does not become Quattro.
TEST(LotusVariants, TheVersionDecidesAndTheExtensionTellsWr1FromWk1) {
  struct Case {
    uint16_t version;
    const char* name;
    int16_t qpro, symphony;
    // 20 + 4 = 24 where the width record is applied; in the Symphony variants the entry stays at
    // the default of 13.
    BYTE colWidth;  // Columns[1] after a width record of 20
  } cases[] = {
      {0x0406, "a.wk1", 0, 0, 24}, {0x0406, "a.wr1", 0, 1, 13}, {0x0406, "a.WR1", 0, 1, 13},
      {0x0405, "a.wrk", 0, 1, 13}, {0x0404, "a.WQ1", 0, 0, 24}, {0x5120, "a.wq1", 1, 0, 24},
      {0x0406, "noext", 0, 0, 24},
  };
  for (const Case& c : cases) {
    Wk1Writer w;
    w.Bof(c.version).Extent(2, 2).ColumnWidth(1, 20).Integer(0, 0, 1).Eof();
    Opened o(w, c.name);
    ASSERT_EQ(o.answer, 1) << c.name;
    EXPECT_EQ(o.sheet.r()->bQPro, c.qpro) << c.name;
    EXPECT_EQ(o.sheet.r()->bSymphony, c.symphony) << c.name;
    EXPECT_EQ(o.sheet.r()->Columns[1], c.colWidth) << c.name;
  }
}

TEST(LotusSheet, TheFirstExtentSizesTheIndex) {
  Wk1Writer w;
  // Two extents follow each other and the first one counts. Its column 300 is cut to 255 and its
  // last row 0 stands for the full 8193 rows, so the integer in row 8193 falls outside and is
  // dropped.
  w.Bof().DefaultWidth(7).Extent(300, 0).Extent(1, 5).Integer(255, 8192, 7).Integer(3, 8193, 8);
  Opened o(w.Eof());
  ASSERT_EQ(o.answer, 1);
  EXPECT_EQ(o.sheet.r()->LastRow, 8192);  // last row 0: rows 0..8,192
  EXPECT_EQ(o.sheet.r()->IndexRows, 8193u);
  EXPECT_EQ(o.sheet.r()->LastCol, 255);  // columns end at IV
  // The default width of 7 reaches columns without a record of their own, again with 4 added.
  EXPECT_EQ(o.sheet.r()->Columns[200], 11);
  EXPECT_EQ(o.sheet.Cell(255, 8192), "7");
  EXPECT_EQ(o.sheet.Cell(3, 8193), "");
}

// Columns grow with the cells found, unlike rows: here column 9 lies beyond the extent's column 1,
// and LastCol follows it.
TEST(LotusSheet, CellsBeyondTheExtentsColumnsWidenTheSheet) {
  Wk1Writer w;
  w.Bof().Extent(1, 1).Label(9, 1, "far").Eof();
  Opened o(w);
  ASSERT_EQ(o.answer, 1);
  EXPECT_EQ(o.sheet.r()->LastCol, 9);
  EXPECT_EQ(o.sheet.All()[1][9], "far");
}

// The parts are the cell's name, its own column width, the format in short and the raw contents.
// 12.5 appears as stored, not as the 12.50 its format would paint. 0x71 adds no format mark, and a
// formula shows a word in place of its result.
TEST(LotusSheet, TheInfoLineNamesTheCellItsWidthAndContents) {
  Wk1Writer w;
  w.Bof().Extent(3, 3).ColumnWidth(2, 10).Number(1, 2, 12.5, 0x02).Number(2, 0, 7, 0x71);
  w.Formula(0, 1, 4, 0x22).Label(3, 3, "hi", '^').Eof();
  Opened o(w);
  ASSERT_EQ(o.answer, 1);
  EXPECT_EQ(o.sheet.Info(1, 2), "B3:  (F2) 12.5");
  EXPECT_EQ(o.sheet.Info(2, 0), "C1: [W10]  7");
  EXPECT_EQ(o.sheet.Info(0, 1), "A2:  (C2) Formula");
  EXPECT_EQ(o.sheet.Info(3, 3), "D4:  ^hi");
  EXPECT_EQ(o.sheet.Info(3, 2), "D3:  ");
}

TEST(LotusRefusals, EachSaysWhy) {
  // A finished byte string rather than a writer, so that cases can end in the middle of a record.
  struct Case {
    const char* what;
    std::string bytes;
    int reason;
  } cases[] = {
      {"no BOF", Wk1Writer().Extent(1, 1).Integer(0, 0, 1).Eof().bytes(), TESS_REFUSE_NOT_FORMAT},
      {"WQ2", Wk1Writer().Bof(0x5121).Extent(1, 1).Integer(0, 0, 1).Eof().bytes(),
       TESS_REFUSE_UNSUPPORTED},
      {"password", Wk1Writer().Bof().Raw(0x004B, "xx").Extent(1, 1).Eof().bytes(),
       TESS_REFUSE_ENCRYPTED},
      {"no extent", Wk1Writer().Bof().Integer(0, 0, 1).Eof().bytes(), TESS_REFUSE_DAMAGED},
      {"no cells", Wk1Writer().Bof().Extent(1, 1).Eof().bytes(), TESS_REFUSE_EMPTY},
      {"cut header", Wk1Writer().Bof().Extent(1, 1).bytes() + "\x0d", TESS_REFUSE_DAMAGED},
      {"cut body", Wk1Writer().Bof().bytes() + std::string("\x06\x00\x09\x00\x01", 5),
       TESS_REFUSE_DAMAGED},
      {"short body", Wk1Writer().Bof().Raw(0x0006, "\x01\x02").Integer(0, 0, 1).bytes(),
       TESS_REFUSE_DAMAGED},
      {"empty file", "", TESS_REFUSE_NOT_FORMAT},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string path = dir.File("x.wk1");
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
    std::fclose(f);
    Sheet sheet(kLotus);
    TessClearRefusal();
    // Reset for each file, so the count below belongs to this open. Only the encrypted file raises
    // a box; the other refusals leave just their reason.
    TessClearMessageBoxes();
    EXPECT_EQ(sheet.Open(path), 0) << c.what;
    EXPECT_EQ(TessGetRefusal(nullptr, 0), c.reason) << c.what;
    EXPECT_EQ(TessGetMessageBoxCount(), c.reason == TESS_REFUSE_ENCRYPTED ? 1 : 0) << c.what;
    // A refused file must not leave the reader marked as being in error.
    EXPECT_EQ(sheet.r()->bInError, 0);
  }
  // A path that does not exist has its own reason, apart from those for files that open but cannot
  // be shown.
  Sheet sheet(kLotus);
  TessClearRefusal();
  EXPECT_EQ(sheet.Open("/nonexistent/x.wk1"), 0);
  EXPECT_EQ(TessGetRefusal(nullptr, 0), TESS_REFUSE_CANT_OPEN);
}

TEST(LotusRefusals, EveryTruncationAndCorruptionIsReadWithinBounds) {
  // Puts widths, an extent, numbers, both label forms, a formula and its string into one small
  // file, so that cutting or altering it strikes each record's decoding. No end of the sheet is
  // left without a cell: they run along the diagonal from 0,0 to 4,4.
  Wk1Writer w;
  w.Bof().DefaultWidth(5).Extent(4, 4).ColumnWidth(1, 12).Integer(0, 0, 3, 0x02);
  w.Number(1, 1, 2.5, 0x72).Label(2, 2, "label").Formula(3, 3, NAN).StringResult(3, 3, "s");
  w.QLabel(4, 4, "q").Eof();
  EXPECT_EQ(ReadEveryDamage(kLotus, w.bytes(), 0), 0);
}
