// The Quattro Pro for Windows reader on notebooks written by the test: value texts by style,
// labels and their prefixes, formulas and their results, pages and their widths, records
// longer than the file window, the info line and refusals; and the viewer's page flow.
#include <gtest/gtest.h>
#include <tess/hooks.h>
#include <testhost/testhost.h>

#include <cmath>
#include <fstream>
#include <string>

#include "frame/frame.h"
#include "qpw_writer.h"
#include "sheet_fixture.h"
#include "zkqpw.h"

using namespace sheetfix;

namespace {

// The entry points of the reader under test, handed to a Sheet. The tests build a notebook in
// memory with QpwWriter, save it to a temporary directory, choose a page, open it through this
// table, and then compare the copied text, painted text, alignment and column widths with literal
// values. The last test goes through the viewer window instead.
const ReaderOps kQuattro = {zkqpw::Initialize,        zkqpw::GetFormat, zkqpw::FillCells,
                            zkqpw::GetFormattedCells, zkqpw::GetCell,   zkqpw::DispCellInfo};

// Writes the notebook to a file and opens it at one page, leaving the reader's answer for the test
// to check: 1 when opened, 0 when refused. Members are destroyed in reverse order, so the sheet
// goes before the directory that holds its file.
struct Opened {
  TempDir dir;
  Sheet sheet{kQuattro};
  int answer = 0;
  explicit Opened(const QpwWriter& w, int page = 0) {
    std::string path = dir.File("t.wb2");
    w.Save(path);
    // Cleared before opening, so that a reason left by an earlier test cannot be taken for this
    // one's.
    TessClearRefusal();
    // The page must be set before Open; showing another page takes a new Opened, as the page test
    // does.
    sheet.r()->Page = static_cast<int16_t>(page);
    answer = sheet.Open(path);
  }
};

// Styles 0..n-1 with these codes; the reference of style i is 8 * (i + 1) (+ 3, the low bits
// a number cell carries).
QpwWriter WithStyles(std::initializer_list<uint8_t> codes) {
  // The notebook is left without cells and without its end record: the caller adds both. A style
  // added later takes the next index, so after two codes here it is style 2.
  QpwWriter w;
  // The last column, page and row are inclusive: four columns and four rows on one page. Cells of
  // the tests must lie within them.
  w.Bof().Extent(3, 0, 3);
  for (uint8_t code : codes) w.Style(code);
  return w;
}

uint16_t StyleRef(int i) {
  // Style 2 gives 8 * 3 + 3 = 27; dividing by 8 drops the low bits, and 27 / 8 - 1 is 2 again.
  return static_cast<uint16_t>(8 * (i + 1) + 3);
}

// A profile with the short-date picture `picture` for the test's life.
class ShortDatePicture {
 public:
  explicit ShortDatePicture(const std::string& picture) {
    // The stream is a temporary, closed at the end of this statement, so the text is in the file
    // before the path is handed over on the next line.
    std::ofstream(dir_.File("profile.ini")) << "[intl]\nsShortDate=" << picture << "\n";
    TessSetProfilePath(dir_.File("profile.ini").c_str());
  }
  // The path is withdrawn before dir_ is destroyed, so no later test is pointed at this profile.
  ~ShortDatePicture() { TessSetProfilePath(nullptr); }

 private:
  TempDir dir_;
};

}  // namespace

TEST(QuattroValues, NumbersByTheirStylesFormatCode) {
  // The date codes 0x08 and 0x09 follow the profile's picture, so it is fixed here; the texts
  // expected below hold for this picture only.
  ShortDatePicture picture("M/d/yy");
  struct Case {
    int code;  // -1: a style reference of no style read
    double x;
    // True writes the 16-bit integer record instead of the double, so x must then be a whole
    // number from -32768 to 32767.
    bool integer;
    const char* copied;
    // Painting is bound by the column, 13 characters wide by default, while copying is not.
    // "10000000000.00" has 14 characters and is painted as 13 asterisks; the General number is
    // shortened instead, from 16 characters to the 13 of "0.14963475091".
    const char* painted;  // nullptr: as copied
    uint16_t align;
  } cases[] = {
      {-1, 0.3, false, "0.3", nullptr, ALIGN_RIGHT},  // the Normal style shows General
      {0x02, 0.1496347509126205, false, "0.14963475091262", "0.14963475091", ALIGN_RIGHT},
      {0x12, 3.14159, false, "3.14", nullptr, ALIGN_RIGHT},
      {0x10, 2.5, false, "2", nullptr, ALIGN_RIGHT},  // fixed without decimals
      {0x12, 42, true, "42.00", nullptr, ALIGN_RIGHT},
      {0x22, 12345, false, "1.23E+04", nullptr, ALIGN_RIGHT},
      {0x32, 1234.5, false, "$1,234.50", nullptr, ALIGN_RIGHT},
      {0x32, -1234.5, false, "($1,234.50)", nullptr, ALIGN_RIGHT},
      {0x30, -5, true, "($5)", nullptr, ALIGN_RIGHT},
      {0x42, 0.125, false, "12.50%", nullptr, ALIGN_RIGHT},
      {0x40, 0.5, false, "50%", nullptr, ALIGN_RIGHT},
      {0x52, 1234567.891, false, "1,234,567.89", nullptr, ALIGN_RIGHT},
      {0x05, 33000, false, "07-May-90", nullptr, ALIGN_LEFT},
      {0x05, 36892, false, "01-Jan-01", nullptr, ALIGN_LEFT},
      {0x06, 33000.7, false, "07-May", nullptr, ALIGN_LEFT},
      {0x60, 33000, false, "07-May", nullptr, ALIGN_RIGHT},
      {0x07, 33000, false, "May-90", nullptr, ALIGN_LEFT},
      {0x08, 41689, false, "02/19/14", nullptr, ALIGN_LEFT},
      {0x09, 41689, false, "02/19", nullptr, ALIGN_LEFT},
      {0x08, -3, false, "-3", nullptr, ALIGN_LEFT},  // not a day: shown as a number
      {0x0A, 0.75, false, "18:00:00", nullptr, ALIGN_LEFT},
      {0x0B, 0.5, false, "12:00", nullptr, ALIGN_LEFT},
      {0x0D, 0.25, false, "06:00", nullptr, ALIGN_LEFT},
      {0x0E, 41689, false, "2014", nullptr, ALIGN_LEFT},
      {0x12, 1e10, false, "10000000000.00", "*************", ALIGN_RIGHT},
      {0x12, NAN, false, "ERR", nullptr, ALIGN_RIGHT},
  };
  for (const Case& c : cases) {
    // Two styles come first, so that the tested one is not at index 0 and a reader that ignores
    // the reference shows the wrong format.
    QpwWriter w = WithStyles({0x02, 0x12});
    // StyleRef(9) is 83, which names index 9 where only 0 and 1 exist; case -1 keeps it and must
    // fall back to General.
    uint16_t style = StyleRef(9);  // past the two styles read
    if (c.code >= 0) {
      w.Style(static_cast<uint8_t>(c.code));
      style = StyleRef(2);
    }
    if (c.integer)
      w.Integer(1, 0, 2, static_cast<int16_t>(c.x), style);
    else
      w.Number(1, 0, 2, c.x, style);
    Opened o(w.Eof());
    ASSERT_EQ(o.answer, 1);
    EXPECT_EQ(o.sheet.Cell(1, 2), c.copied) << std::hex << c.code << " " << c.x;
    // 99 is none of the expected alignments, so a call that leaves the value unset fails the
    // check.
    uint16_t align = 99;
    EXPECT_EQ(o.sheet.Painted(1, 2, &align), c.painted ? c.painted : c.copied)
        << std::hex << c.code << " " << c.x;
    EXPECT_EQ(align, c.align) << std::hex << c.code << " " << c.x;
  }
}

TEST(QuattroValues, StyleReferencesBelowTheFirstStyleShowTheDefault) {
  // References 0..7 name no style (index -1): General, like a reference past the styles.
  QpwWriter w = WithStyles({0x10});
  // 0 / 8 - 1 and 7 / 8 - 1 are both -1, while 8 / 8 - 1 is 0, the style just written. That one is
  // fixed without decimals, so 0.25 shows as "0" only in the third cell.
  w.Number(0, 0, 0, 0.25, 0).Number(1, 0, 0, 0.25, 7).Number(2, 0, 0, 0.25, 8).Eof();
  Opened o(w);
  ASSERT_EQ(o.answer, 1);
  EXPECT_EQ(o.sheet.Cell(0, 0), "0.25");
  EXPECT_EQ(o.sheet.Cell(1, 0), "0.25");
  EXPECT_EQ(o.sheet.Cell(2, 0), "0");
}

TEST(QuattroValues, TheShortDateFollowsTheSystemsPicture) {
  struct Case {
    const char* picture;
    const char* full;
    // The first two parts of the picture with the separator between them, whichever they are: year
    // and month for "yyyy-MM-dd", day and month for "d.M.yy". Single letters still give two
    // digits, as in "02".
    const char* twoParts;
  } cases[] = {
      {"d.M.yy", "19.02.14", "19.02"},
      {"yyyy-MM-dd", "2014-02-19", "2014-02"},
      {"dd/MM/yyyy", "19/02/2014", "19/02"},
      {"nonsense", "02/19/14", "02/19"},  // three parts are needed: the default's
  };
  for (const Case& c : cases) {
    // Constructed before the notebook is opened and destroyed at the end of each round, so every
    // case starts from its own profile.
    ShortDatePicture picture(c.picture);
    QpwWriter w = WithStyles({0x08, 0x09});
    w.Number(0, 0, 0, 41689, StyleRef(0)).Number(1, 0, 0, 41689, StyleRef(1)).Eof();
    Opened o(w);
    ASSERT_EQ(o.answer, 1);
    EXPECT_EQ(o.sheet.Cell(0, 0), c.full) << c.picture;
    EXPECT_EQ(o.sheet.Cell(1, 0), c.twoParts) << c.picture;
  }
}

TEST(QuattroLabels, PrefixesAlignOrFillAndAnyOtherPrefixIsLeftText) {
  struct Case {
    char prefix;
    const char* painted;
    const char* contents;
    uint16_t align;
  } cases[] = {
      {'\'', "text", "'text", ALIGN_LEFT},
      {'"', "text", "\"text", ALIGN_RIGHT},
      {'^', "text", "^text", ALIGN_CENTRE},
      {'\\', "tttttttttt", "\\text", ALIGN_LEFT},  // the column's width entry: 900 / 150 + 4
      {'\0', "text", "text", ALIGN_LEFT},          // what every .wb2 label carries
      {'|', "text", "text", ALIGN_LEFT},
  };
  for (const Case& c : cases) {
    QpwWriter w;
    w.Bof().Extent(2, 0, 2).ColumnWidth(1, 900).Label(1, 0, 1, "text", c.prefix).Eof();
    Opened o(w);
    ASSERT_EQ(o.answer, 1);
    uint16_t align = 99;
    // The prefix is printed as a number, since a NUL would not show in the message.
    EXPECT_EQ(o.sheet.Painted(1, 1, &align), c.painted) << int{c.prefix};
    EXPECT_EQ(align, c.align) << int{c.prefix};
    // The copied text carries neither the prefix nor the fill: the backslash label still copies as
    // "text" though it is painted as ten times its first letter. The contents on the info line do
    // show the four known prefixes, but not NUL or '|'.
    EXPECT_EQ(o.sheet.Cell(1, 1), "text") << int{c.prefix};
    EXPECT_EQ(o.sheet.Cell(1, 1, DISP_CONTENTS), c.contents) << int{c.prefix};
  }
}

TEST(QuattroLabels, ATextWithoutItsNulEndsWithTheRecord) {
  QpwWriter w;
  w.Bof().Extent(2, 0, 2);
  // Written raw because Label always adds the NUL. The label after it shows that reading stops at
  // the record's length and goes on at the right place.
  w.Raw(0x000F, QpwWriter::Address(0, 0, 0, 1) + "'abc");  // no NUL
  w.Label(1, 0, 0, "next").Eof();
  Opened o(w);
  ASSERT_EQ(o.answer, 1);
  EXPECT_EQ(o.sheet.Cell(0, 0), "abc");
  EXPECT_EQ(o.sheet.Cell(1, 0), "next");
}

TEST(QuattroFormulas, StoredResultsAndTextResults) {
  std::string integer7 = std::string("\x07\0\0\0\x01\0\xf8\x7f", 8);  // a NaN holding 7
  // Byte 4 tells the two NaNs apart: with 3 the low four bytes are shown as an integer, here 7;
  // with 1, as in `other`, the cell shows "0".
  integer7[4] = 3;
  std::string other = std::string("\x6a\x54\x9e\x01\x01\0\xf8\x7f", 8);  // a NaN of no number
  QpwWriter w = WithStyles({0x12});
  w.Formula(0, 0, 0, 2.5, StyleRef(0));
  // These use the default style reference 5, which is below 8 and so General: the 7 shows without
  // decimals.
  w.FormulaBytes(1, 0, 0, integer7).FormulaBytes(2, 0, 0, other);
  // The text record follows its formula directly and has the same address. Without it this cell
  // would show "0" like C1, which has the same result bytes.
  w.FormulaBytes(0, 0, 1, other).StringResult(0, 0, 1, "abc");  // the text takes its place
  w.Eof();
  Opened o(w);
  ASSERT_EQ(o.answer, 1);
  EXPECT_EQ(o.sheet.Cell(0, 0), "2.50");
  EXPECT_EQ(o.sheet.Cell(1, 0), "7");
  EXPECT_EQ(o.sheet.Cell(2, 0), "0");
  EXPECT_EQ(o.sheet.Cell(0, 1), "abc");
  uint16_t align = 99;
  EXPECT_EQ(o.sheet.Painted(0, 1, &align), "abc");
  EXPECT_EQ(align, ALIGN_LEFT);
  EXPECT_EQ(o.sheet.Info(0, 0), "A1:  (F2) Formula");
}

TEST(QuattroPages, EachPageShowsItsOwnCellsAndWidths) {
  QpwWriter w;
  // Three columns, three pages and five rows for the whole notebook, so each expected grid below
  // is 5 by 3 even where a page uses one cell.
  w.Bof().Extent(2, 2, 4);
  w.PageBegin(0).ColumnWidth(0, 1500).Label(0, 0, 0, "first").Integer(1, 0, 1, 1).PageEnd(0);
  w.PageBegin(1).ColumnWidth(1, 3000).Label(0, 1, 0, "second").Integer(1, 1, 4, 2).PageEnd(1);
  w.PageBegin(2).Label(2, 2, 2, "third").PageEnd(2).Eof();
  const std::vector<std::vector<std::string>> expected[] = {
      {{"first", "", ""}, {"", "1", ""}, {"", "", ""}, {"", "", ""}, {"", "", ""}},
      {{"second", "", ""}, {"", "", ""}, {"", "", ""}, {"", "", ""}, {"", "2", ""}},
      {{"", "", ""}, {"", "", ""}, {"", "", "third"}, {"", "", ""}, {"", "", ""}},
  };
  // A width entry w gives w / 150 + 4 characters: 1500 gives 14 and 3000 gives 24. Columns without
  // an entry keep 13, which also shows that one page's widths do not carry over to another.
  const int widths[3][2] = {{14, 13}, {13, 24}, {13, 13}};
  for (int page = 0; page < 3; page++) {
    Opened o(w, page);
    ASSERT_EQ(o.answer, 1);
    EXPECT_EQ(o.sheet.r()->NumPages, 3);
    EXPECT_EQ(o.sheet.All(), expected[page]) << page;
    EXPECT_EQ(o.sheet.r()->Columns[0], widths[page][0]) << page;
    EXPECT_EQ(o.sheet.r()->Columns[1], widths[page][1]) << page;
  }
}

TEST(QuattroFile, RecordsLongerThanTheWindowAndAcrossItsEdgeAreRead) {
  // Labels of 60,000 characters, the first one where the window's first fill ends, and enough
  // cells behind them that painting walks the file back and forth.
  QpwWriter w;
  w.Bof().Extent(1, 0, 399);
  // The label's header, address, prefix and NUL are 12 bytes: the next record's header
  // straddles the end of the window's first fill.
  std::string pad(53248 - 2 - w.bytes().size() - 12, 'p');
  w.Label(1, 0, 399, pad);
  // With its address, prefix and NUL the record's body is 60,008 bytes: more than the window's
  // 53,248, yet still within the 16-bit length field.
  std::string longText(60000, 'x');
  longText.back() = 'y';
  w.Label(0, 0, 0, longText).Label(0, 0, 1, longText);
  for (uint16_t row = 2; row < 399; row++) w.Integer(0, 0, row, static_cast<int16_t>(row));
  Opened o(w.Eof());
  ASSERT_EQ(o.answer, 1);
  std::string shown = o.sheet.Cell(0, 0);
  EXPECT_EQ(shown.size(), static_cast<size_t>(kCellTextChars - 1));
  EXPECT_EQ(o.sheet.Cell(0, 398), "398");
  // The cells are asked for out of file order: from the last integer back to the second long
  // label, then to the pad, which is the first cell in the file though it lies in the last row.
  EXPECT_EQ(o.sheet.Cell(0, 1), shown);
  EXPECT_EQ(o.sheet.Cell(1, 399), pad.substr(0, kCellTextChars - 1));
  EXPECT_EQ(o.sheet.Cell(0, 2), "2");
}

TEST(QuattroRefusals, EachSaysWhy) {
  struct Case {
    const char* what;
    // Literals with NULs in them are given an explicit length, as they would otherwise end at the
    // first one. In "cut body" the header announces 9 bytes and one follows; in "short extent" the
    // record is whole but has 2 bytes where the writer puts 8.
    std::string bytes;
    int reason;
  } cases[] = {
      {"no BOF", QpwWriter().Extent(1, 0, 1).Integer(0, 0, 0, 1).Eof().bytes(),
       TESS_REFUSE_NOT_FORMAT},
      {"a Lotus WK1", QpwWriter().Bof(0x0406).Extent(1, 0, 1).Integer(0, 0, 0, 1).Eof().bytes(),
       TESS_REFUSE_UNSUPPORTED},
      {"password", QpwWriter().Bof().Raw(0x004B, "xx").Extent(1, 0, 1).Eof().bytes(),
       TESS_REFUSE_ENCRYPTED},
      {"no extent", QpwWriter().Bof().Integer(0, 0, 0, 1).Eof().bytes(), TESS_REFUSE_DAMAGED},
      {"no cells", QpwWriter().Bof().Extent(1, 0, 1).Eof().bytes(), TESS_REFUSE_EMPTY},
      {"cut body", QpwWriter().Bof().bytes() + std::string("\x06\x00\x09\x00\x01", 5),
       TESS_REFUSE_DAMAGED},
      {"short extent", QpwWriter().Bof().Raw(0x0006, "\x01\x02").Integer(0, 0, 0, 1).bytes(),
       TESS_REFUSE_DAMAGED},
      {"a compound file",
       std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'),
       TESS_REFUSE_NOT_FORMAT},
      {"empty file", "", TESS_REFUSE_NOT_FORMAT},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string path = dir.File("x.wb2");
    std::ofstream(path, std::ios::binary) << c.bytes;
    Sheet sheet(kQuattro);
    TessClearRefusal();
    // The count is checked per case below, so boxes of earlier cases must not add to it.
    TessClearMessageBoxes();
    EXPECT_EQ(sheet.Open(path), 0) << c.what;
    EXPECT_EQ(TessGetRefusal(nullptr, 0), c.reason) << c.what;
    // Only the password refusal tells the user in a message box; the others leave just the reason.
    EXPECT_EQ(TessGetMessageBoxCount(), c.reason == TESS_REFUSE_ENCRYPTED ? 1 : 0) << c.what;
    EXPECT_EQ(sheet.r()->bInError, 0);
  }
}

TEST(QuattroRefusals, EveryTruncationAndCorruptionIsReadWithinBounds) {
  // A small notebook with styles, a page start, a width, an integer, a number, a filling label and
  // a formula with its text, so that damage can fall on each of these record kinds.
  QpwWriter w = WithStyles({0x12, 0x08});
  w.PageBegin(0).ColumnWidth(1, 2000).Integer(0, 0, 0, 3, StyleRef(0));
  w.Number(1, 0, 1, 2.5, StyleRef(1)).Label(2, 0, 2, "label", '\\');
  w.Formula(3, 0, 3, NAN).StringResult(3, 0, 3, "s").Eof();
  EXPECT_EQ(ReadEveryDamage(kQuattro, w.bytes(), 2), 0);
}

TEST(QuattroViewer, TellsTheHostItsPagesAndShowsTheOneAskedFor) {
  // A missing viewer library fails the test instead of skipping it, so a build without it does not
  // pass unnoticed.
  if (!testhost::TestHost::Available("ZKSPPAR.DLL")) GTEST_FAIL() << "ZKSPPAR is not in the build";
  QpwWriter w;
  w.Bof().Extent(1, 2, 1);
  w.PageBegin(0).Label(0, 0, 0, "one").PageEnd(0);
  w.PageBegin(1).ColumnWidth(1, 1500).Label(1, 1, 1, "two").PageEnd(1);
  w.PageBegin(2).Label(0, 2, 1, "three").PageEnd(2).Eof();
  TempDir dir;
  w.Save(dir.File("three.wb2"));
  testhost::TestHost host;
  ASSERT_NE(host.Load("ZKSPPAR.DLL"), nullptr);
  HWND v = host.Create("ZOKSPRED", 640, 400);
  ASSERT_EQ(host.Open(v, FT_QUATTRO, dir.File("three.wb2")), 1);
  host.Pump();
  // Asserted, not expected: back() on an empty list below would be undefined.
  ASSERT_FALSE(host.Sent(HM_PAGEINFO).empty());
  EXPECT_EQ(host.Sent(HM_PAGEINFO).back().wParam, 3u);
  EXPECT_EQ(host.Send(v, HM_SHOWPAGE, 1), 1);
  // Pages count from 0 here, so 1 is the second page; the page message carries the page count in
  // wParam and the current page in lParam.
  EXPECT_EQ(host.Send(v, HM_CURRENTPAGE), 1);
  EXPECT_EQ(host.Sent(HM_PAGEINFO).back().lParam, 1);
  // The viewer keeps the pointer to its data in the window's extra bytes at offset 2. Width 14 is
  // 1500 / 150 + 4, set only on the second page, so the page change has read that page's widths as
  // well.
  auto* r = reinterpret_cast<WndDataStruct*>(GetWindowLong(v, 2));
  EXPECT_EQ(r->Columns[1], 14);
  host.SelectAll(v);
  host.Copy(v);
  // Two columns and two rows: a tab between cells and a line end after each row, with the empty
  // first row kept.
  EXPECT_EQ(host.ClipboardText(), "\t\r\n\ttwo\r\n");
  // A refused page number answers 0 and must leave the shown page as it was.
  EXPECT_EQ(host.Send(v, HM_SHOWPAGE, 3), 0);  // past the last page
  EXPECT_EQ(host.Send(v, HM_CURRENTPAGE), 1);
  DestroyWindow(v);
}
