// The WK3/WK4 reader on fixtures written by the test: numbers in their two encodings, labels,
// formulas and their text results, sheets as pages with their own widths (through the viewer),
// the extent, the info line and refusals.
#include <gtest/gtest.h>
#include <tess/hooks.h>
#include <testhost/testhost.h>

#include <string>

#include "frame/frame.h"
#include "sheet_fixture.h"
#include "wk3_writer.h"
#include "zkwk3.h"

using namespace sheetfix;

namespace {

// The reader under test, its six entry points given in the member order of ReaderOps. A Sheet
// built on this table calls the reader through it, so a changed order here would send calls to the
// wrong function.
const ReaderOps kLotus3 = {zkwk3::Initialize,        zkwk3::GetFormat, zkwk3::FillCells,
                           zkwk3::GetFormattedCells, zkwk3::GetCell,   zkwk3::DispCellInfo};

// Writes a fixture into a fresh directory and opens it there. dir is declared before sheet, so on
// destruction the sheet goes first and the directory after it. answer keeps what Open returned, 1
// when the sheet can be read.
struct Opened {
  TempDir dir;
  Sheet sheet{kLotus3};
  int answer = 0;
  explicit Opened(const Wk3Writer& w, const std::string& name = "t.wk3") {
    std::string path = dir.File(name);
    w.Save(path);
    // Drops a reason left by an earlier open, so that one found afterwards belongs to this file.
    TessClearRefusal();
    answer = sheet.Open(path);
  }
};

// Packs a scaled small number: n in the upper 12 bits, the factor's index in bits 1 to 3, and bit
// 0 set to mark the scaled form. n must lie in -2048..2047 and factor in 0..7, or bits are lost or
// run together. SmallScaled(3, 2) is 0x30 | 0x04 | 0x01 = 0x35, which reads as 3 x 0.05 = 0.15.
uint16_t SmallScaled(int16_t n, int factor) {
  return static_cast<uint16_t>((n << 4) | (factor << 1) | 1);
}

}  // namespace

// Case i is written to column 1 of row i, all in one file, and read back twice: as the text a copy
// gives and as the text painted in a column 13 characters wide. The two differ for 1/3, which
// copies with 15 digits but is painted with 11 to fit, and for labels whose prefix fills or hides.
TEST(Lotus3Values, NumbersLabelsAndFormulas) {
  const std::string stars(13, '*');
  struct Case {
    // Selects the writer call below by its exact text. A new case needs a matching line there,
    // otherwise its row stays empty and the comparison fails.
    const char* what;
    const char* copied;
    const char* painted;  // nullptr: as copied
    uint16_t align;
  } cases[] = {
      {"3.7", "3.7", nullptr, ALIGN_RIGHT},  // General, not rounded to a whole number
      {"0.25", "0.25", nullptr, ALIGN_RIGHT},
      {"date serial", "33000", nullptr, ALIGN_RIGHT},
      {"-1234.5", "-1234.5", nullptr, ALIGN_RIGHT},
      {"1/3", "0.333333333333333", "0.33333333333", ALIGN_RIGHT},
      {"1e20", "1E+20", nullptr, ALIGN_RIGHT},
      {"beyond a double", stars.c_str(), nullptr, ALIGN_RIGHT},
      {"below a double", "0", nullptr, ALIGN_RIGHT},
      {"error", "ERR", nullptr, ALIGN_RIGHT},
      {"small 0x0007", "0", nullptr, ALIGN_RIGHT},
      {"small 0x00A6", "83", nullptr, ALIGN_RIGHT},
      {"small -1", "-1", nullptr, ALIGN_RIGHT},
      {"small 3 x 0.05", "0.15", nullptr, ALIGN_RIGHT},
      {"small -7 x 5000", "-35000", nullptr, ALIGN_RIGHT},
      {"small 3 x 0.00005", "0.00015", nullptr, ALIGN_RIGHT},
      {"small 1 x 0.015625", "0.015625", nullptr, ALIGN_RIGHT},
      {"formula", "42.5", nullptr, ALIGN_RIGHT},
      {"text formula", "6am", nullptr, ALIGN_LEFT},
      {"label '", "left", nullptr, ALIGN_LEFT},
      {"label \"", "right", nullptr, ALIGN_RIGHT},
      {"label ^", "centre", nullptr, ALIGN_CENTRE},
      {"label \\", "-", "-------------", ALIGN_LEFT},
      {"label |", "=", "=============", ALIGN_LEFT},
      {"label ?", "other", "", ALIGN_LEFT},
  };
  const int n = static_cast<int>(sizeof cases / sizeof cases[0]);
  Wk3Writer w;
  w.Bof(static_cast<uint16_t>(n), 1);
  for (int i = 0; i < n; i++) {
    auto row = static_cast<uint16_t>(i);
    std::string what = cases[i].what;
    if (what == "3.7") w.Number(0, 1, row, 3.7);
    if (what == "0.25") w.Number(0, 1, row, 0.25);
    if (what == "date serial") w.Number(0, 1, row, 33000);
    if (what == "-1234.5") w.Number(0, 1, row, -1234.5);
    if (what == "1/3") w.Number(0, 1, row, 1.0 / 3);
    if (what == "1e20") w.Number(0, 1, row, 1e20);
    // An exponent field of 0x7000 is 28672, less the bias of 16383 a power of 12289, while a
    // double ends near 2 to the 1024th. The value has no digits to show, so even the copied text
    // is stars.
    if (what == "beyond a double") w.RawNumber(0, 1, row, 0x8000000000000000ull, 0x7000);
    // Exponent field 1 means 2 to the power of -16382, far under the smallest double, and the
    // value becomes 0.
    if (what == "below a double") w.RawNumber(0, 1, row, 0x8000000000000000ull, 0x0001);
    // The highest exponent with a fraction is a NaN, shown as ERR.
    if (what == "error") w.RawNumber(0, 1, row, 0xC000000000000000ull, 0x7FFF);
    // Bit 0 is set, so this is the scaled form with index 3 and n = 0: zero times any factor is 0.
    if (what == "small 0x0007") w.Small(0, 1, row, 0x0007);
    // Bit 0 is clear, so the other 15 bits are the integer itself: 0x00A6 is 166, and 166 / 2 =
    // 83.
    if (what == "small 0x00A6") w.Small(0, 1, row, 0x00A6);
    // 0xFFFE is -2 as a signed word, halved to -1. An unsigned read would give 32767.
    if (what == "small -1") w.Small(0, 1, row, 0xFFFE);
    if (what == "small 3 x 0.05") w.Small(0, 1, row, SmallScaled(3, 2));
    // The sign has to survive the shift: -7 packs to 0xFF91, and an arithmetic shift right by 4
    // brings back -7, times 5000.
    if (what == "small -7 x 5000") w.Small(0, 1, row, SmallScaled(-7, 0));
    if (what == "small 3 x 0.00005") w.Small(0, 1, row, SmallScaled(3, 5));
    if (what == "small 1 x 0.015625") w.Small(0, 1, row, SmallScaled(1, 7));
    if (what == "formula") w.Formula(0, 1, row, 42.5);
    if (what == "text formula") w.TextFormula(0, 1, row, "6am");
    // "label " is six characters long, so what[6] is the prefix itself.
    if (what.rfind("label ", 0) == 0) w.Label(0, 1, row, cases[i].copied, what[6]);
  }
  Opened o(w.Eof());
  ASSERT_EQ(o.answer, 1);
  for (int i = 0; i < n; i++) {
    const Case& c = cases[i];
    EXPECT_EQ(o.sheet.Cell(1, i), c.copied) << c.what;
    // 99 is a value no case expects, so an alignment that Painted leaves unset fails the check.
    uint16_t align = 99;
    EXPECT_EQ(o.sheet.Painted(1, i, &align), c.painted ? c.painted : c.copied) << c.what;
    EXPECT_EQ(align, c.align) << c.what;
  }
}

// The line is the cell's name, the width in brackets where the sheet's record gives one, then the
// contents with the label's prefix. Column 1, row 2 is B3. Formulas show the word and not their
// result, and an empty cell ends after its name.
TEST(Lotus3Values, InfoLineShowsContents) {
  Wk3Writer w;
  w.Bof(3, 2).Widths(0, {{1, 20}});
  w.Label(0, 1, 2, "text", '^').Number(0, 1, 1, 2.5).Formula(0, 2, 1, 1).TextFormula(0, 2, 2, "t");
  w.Small(0, 0, 2, SmallScaled(3, 2));
  Opened o(w.Eof());
  ASSERT_EQ(o.answer, 1);
  EXPECT_EQ(o.sheet.Info(1, 2), "B3: [W20] ^text");
  EXPECT_EQ(o.sheet.Info(1, 1), "B2: [W20] 2.5");
  EXPECT_EQ(o.sheet.Info(2, 1), "C2:  Formula");
  EXPECT_EQ(o.sheet.Info(2, 2), "C3:  Formula");
  EXPECT_EQ(o.sheet.Info(0, 2), "A3:  0.15");
  EXPECT_EQ(o.sheet.Info(0, 0), "A1:  ");
}

TEST(Lotus3Sheets, SheetsAreCountedFromTheirCells) {
  // A widths record of sheet 5 names no page; a cell of sheet 30 makes 31 of them.
  Wk3Writer w;
  w.Bof(2, 1).Widths(5, {{0, 30}}).Label(0, 0, 0, "first").Label(30, 1, 1, "far").Eof();
  Opened o(w);
  ASSERT_EQ(o.answer, 1);
  EXPECT_EQ(o.sheet.r()->NumPages, 31);
  // Sheet 30 has a label at this same position; it must not show on the first page.
  EXPECT_EQ(o.sheet.Cell(1, 1), "");

  Wk3Writer only;
  only.Bof(2, 1).Widths(5, {{0, 30}}).Label(0, 0, 0, "first").Eof();
  Opened one(only);
  EXPECT_EQ(one.sheet.r()->NumPages, 1);
  EXPECT_EQ(one.sheet.r()->Columns[0], kDefaultColumnWidth);
}

TEST(Lotus3Sheets, ExtentOfZeroRowsIsTheWholeSheet) {
  Wk3Writer w;
  // The last row is given as 0 although cells go down to row 8192, and the far cell comes first in
  // the file.
  w.Bof(0, 3).Label(0, 3, 8192, "last").Label(0, 0, 0, "first").Eof();
  Opened o(w);
  ASSERT_EQ(o.answer, 1);
  EXPECT_EQ(o.sheet.r()->LastRow, 8192);
  EXPECT_EQ(o.sheet.r()->LastCol, 3);
  EXPECT_EQ(o.sheet.Cell(3, 8192), "last");
}

TEST(Lotus3Sheets, ManySheetsReadThroughTheWindow) {
  // Three sheets of 3,000 cells each: about 150 KB, read by sliding the window.
  Wk3Writer w;
  w.Bof(1499, 1, 2);
  for (uint8_t sheet = 0; sheet < 3; sheet++)
    for (uint16_t row = 0; row < 1500; row++)
      w.Number(sheet, 0, row, sheet * 10000 + row + 0.5)
          .Label(sheet, 1, row, "s" + std::to_string(sheet) + "r" + std::to_string(row));
  Opened o(w.Eof());
  ASSERT_EQ(o.answer, 1);
  // Guards the fixture: a file that fitted into the buffer would pass without the window ever
  // moving.
  ASSERT_GT(w.bytes().size(), 2 * kDZBufSize);
  EXPECT_EQ(o.sheet.r()->NumPages, 3);
  Sheet last(kLotus3);
  // The page is chosen before Open, which then reads the third sheet's cells.
  last.r()->Page = 2;
  ASSERT_EQ(last.Open(o.dir.File("t.wk3")), 1);
  EXPECT_EQ(last.Cell(0, 1499), "21499.5");
  EXPECT_EQ(last.Cell(1, 0), "s2r0");
  EXPECT_EQ(last.Painted(1, 1499), "s2r1499");
  // The first reader still shows its own page after a second one has read the same file.
  EXPECT_EQ(o.sheet.Cell(0, 1499), "1499.5");
}

TEST(Lotus3Refusals, FilesThatAreNotShown) {
  struct Case {
    const char* what;
    std::string bytes;
    int refusal;
  };
  Wk3Writer protectedFile;
  protectedFile.Bof(1, 1).Raw(0x004B, std::string(4, '\0')).Label(0, 0, 0, "x").Eof();
  Wk3Writer release5, wk1, noCells, shortBof, noBof;
  release5.Bof(1, 1, 0, 0x1003).Label(0, 0, 0, "x").Eof();
  wk1.Bof(1, 1, 0, 0x0406).Label(0, 0, 0, "x").Eof();
  noCells.Bof(1, 1).Widths(0, {{0, 5}}).Eof();
  // The length is passed explicitly because the bytes contain zeros, at which a plain literal
  // would end.
  shortBof.Raw(0x0000, std::string("\x00\x10\x04\x00\x00\x00", 6)).Label(0, 0, 0, "x").Eof();
  noBof.Label(0, 0, 0, "x").Eof();
  const Case cases[] = {
      {"password", protectedFile.bytes(), TESS_REFUSE_ENCRYPTED},
      {"release 5", release5.bytes(), TESS_REFUSE_UNSUPPORTED},
      {"WK1 version", wk1.bytes(), TESS_REFUSE_UNSUPPORTED},
      {"no cells", noCells.bytes(), TESS_REFUSE_EMPTY},
      {"short beginning of file", shortBof.bytes(), TESS_REFUSE_DAMAGED},
      {"no beginning of file", noBof.bytes(), TESS_REFUSE_NOT_FORMAT},
      {"record past the end", Wk3Writer().Bof(1, 1).bytes() + std::string("\x07\x00\x40\x00", 4),
       TESS_REFUSE_DAMAGED},
      {"empty file", "", TESS_REFUSE_NOT_FORMAT},
  };
  int boxes = 0;
  // The hook answers in place of a real box, which would wait for a user. A lambda without
  // captures is needed for a plain function pointer, so the counter travels as the void pointer.
  TessSetMessageBoxHook(
      [](void* n, HWND, LPCSTR, LPCSTR, UINT) {
        ++*static_cast<int*>(n);
        return IDOK;
      },
      &boxes);
  for (const Case& c : cases) {
    TempDir dir;
    std::string path = dir.File("t.wk3");
    // Binary mode, since text mode may turn a 0x0A byte into two on Windows.
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
    std::fclose(f);
    Sheet sheet(kLotus3);
    TessClearRefusal();
    EXPECT_EQ(sheet.Open(path), 0) << c.what;
    char reason[256];
    EXPECT_EQ(TessGetRefusal(reason, sizeof reason), c.refusal) << c.what << ": " << reason;
    EXPECT_EQ(sheet.r()->bInError, 0) << c.what;
  }
  // The hook holds the address of boxes, so it is removed while that variable still exists.
  TessSetMessageBoxHook(nullptr, nullptr);
  // One box over the eight files together: most refusals are silent.
  EXPECT_EQ(boxes, 1);
}

TEST(Lotus3Refusals, EveryTruncationAndCorruptionIsReadWithinBounds) {
  Wk3Writer w;
  // The fixture mixes widths, both number encodings, formulas, a repeating label and a second
  // sheet, so that damage reaches each of these decoders.
  w.Bof(4, 3, 1).Widths(0, {{1, 12}, {2, 3}}).Label(0, 0, 0, "label", '\\').Number(0, 1, 1, 2.5);
  w.Small(0, 2, 2, 0x00A7).Formula(0, 3, 3, 1.5).TextFormula(0, 1, 4, "s\x01\rt");
  w.Label(1, 1, 1, "second").Eof();
  EXPECT_EQ(ReadEveryDamage(kLotus3, w.bytes(), 1), 0);
}

// Through the viewer: the host learns of three pages, and each page shows its own sheet with
// its own column widths.
TEST(Lotus3Viewer, ThreeSheetsArePagesWithTheirOwnWidths) {
  if (!testhost::TestHost::Available("ZKSPPAR.DLL")) GTEST_FAIL() << "ZKSPPAR is not in the build";
  Wk3Writer w;
  w.Bof(2, 2, 2);
  // The final argument of 1 on sheet 2's record makes it one whose widths are not applied; the
  // third page is checked for the default below.
  w.Widths(0, {{0, 20}}).Widths(1, {{1, 5}, {2, 30}}).Widths(2, {{0, 2}}, 1);
  w.Label(0, 0, 0, "A only").Number(0, 1, 1, 1.5);
  w.Label(1, 0, 0, "B first").Label(1, 2, 2, "B last").Small(1, 1, 1, 0x00A6);
  w.Label(2, 1, 0, "C").Eof();
  TempDir dir;
  std::string path = dir.File("three.wk3");
  w.Save(path);

  testhost::TestHost host;
  ASSERT_NE(host.Load("ZKSPPAR.DLL"), nullptr);
  HWND v = host.Create("ZOKSPRED", 640, 400);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(host.Open(v, FT_LOTUS3, path), 1);
  host.Pump();
  auto* r = reinterpret_cast<WndDataStruct*>(GetWindowLong(v, 2));
  ASSERT_FALSE(host.Sent(HM_PAGEINFO).empty());
  EXPECT_EQ(host.Sent(HM_PAGEINFO).back().wParam, 3u);
  // A width entry is the record's width plus 4: 20 becomes 24, and on the next page 5 and 30
  // become 9 and 34.
  EXPECT_EQ(r->Columns[0], 24);
  auto copied = [&] {
    host.SelectAll(v);
    host.Copy(v);
    return host.ClipboardText();
  };
  // The extent of three rows by three columns decides the shape: two tabs and a line end per row,
  // with empty cells kept.
  EXPECT_EQ(copied(), "A only\t\t\r\n\t1.5\t\r\n\t\t\r\n");

  ASSERT_EQ(host.Send(v, HM_SHOWPAGE, 1), 1);
  EXPECT_EQ(host.Send(v, HM_CURRENTPAGE), 1);
  EXPECT_EQ(host.Sent(HM_PAGEINFO).back().wParam, 3u);
  EXPECT_EQ(host.Sent(HM_PAGEINFO).back().lParam, 1);
  EXPECT_EQ(r->Columns[0], kDefaultColumnWidth);  // sheet A's width stays on its page
  EXPECT_EQ(r->Columns[1], 9);
  EXPECT_EQ(r->Columns[2], 34);
  EXPECT_EQ(copied(), "B first\t\t\r\n\t83\t\r\n\t\tB last\r\n");

  ASSERT_EQ(host.Send(v, HM_SHOWPAGE, 2), 1);
  EXPECT_EQ(r->Columns[0], kDefaultColumnWidth);  // a record without widths
  EXPECT_EQ(copied(), "\tC\t\r\n\t\t\r\n\t\t\r\n");
  // Pages count from 0, so 3 is one past the last and is refused.
  EXPECT_EQ(host.Send(v, HM_SHOWPAGE, 3), 0);
  DestroyWindow(v);
}
