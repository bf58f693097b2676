// The Works spreadsheet reader on files written by the test: value texts by format code, packed
// numbers, labels, which record types count, the info line and refusals; and the sample files
// of the corpus beside gnumeric's ssconvert, each through the reader the host detects for it.
#include <gtest/gtest.h>
#include <hostcore/detect.h>
#include <tess/hooks.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "frame/frame.h"
#include "peer_compare.h"
#include "sheet_fixture.h"
#include "testenv.h"
#include "works_writer.h"
#include "zkmw3.h"
#include "zkwk.h"

namespace fs = std::filesystem;
using namespace sheetfix;

namespace {

// The functions stand in the order of the ReaderOps fields, because the table is filled by
// position. Every sheet opened with it goes through the Works reader, including its clean-up,
// since the destructor of Sheet calls Initialize once more.
const ReaderOps kWorks = {zkmw3::Initialize,        zkmw3::GetFormat, zkmw3::FillCells,
                          zkmw3::GetFormattedCells, zkmw3::GetCell,   zkmw3::DispCellInfo};
// Used by the corpus test alone, for a file that detection answers as FT_LOTUS.
const ReaderOps kLotus = {zkwk::Initialize,        zkwk::GetFormat, zkwk::FillCells,
                          zkwk::GetFormattedCells, zkwk::GetCell,   zkwk::DispCellInfo};

// Saves a writer's bytes as a file and opens them with the Works reader in one step. Members are
// destroyed in reverse order, so `dir` must stay above `sheet`: the reader then cleans up while
// its file still exists.
struct Opened {
  TempDir dir;
  Sheet sheet{kWorks};
  // What Sheet::Open answered: 1 when the file is shown, 0 when it was refused. A constructor
  // cannot hold a gtest ASSERT, so each test checks this before it reads cells.
  int answer = 0;
  explicit Opened(const WorksWriter& w) {
    std::string path = dir.File("t.wks");
    w.Save(path);
    // The refusal is kept outside the sheet, so one left by an earlier open is cleared first.
    TessClearRefusal();
    answer = sheet.Open(path);
  }
};

// 0.5 plus five minutes: 12:05 PM.
constexpr double kFivePastNoon = 0.5 + 5.0 / 1440;

}  // namespace

// Each case becomes a file with one number in B3, read through GetCell and again as painted, so
// that both paths must give the same text.
TEST(WorksValues, NumbersByFormatCode) {
  struct Case {
    int code;  // -1: a reference past the formats read
    double x;
    const char* text;
  } cases[] = {
      {-1, 0.3, "0.3"},  // General
      {0x40, 3.14159, "3.14"},
      {0x00, 2.5, "2"},
      {0x41, 12345, "1.23E+04"},
      {0x22, 1234.5, "$1,234.5"},
      {0x42, -1234.5, "($1,234.50)"},
      {0x43, 0.125, "12.50%"},
      {0x44, 1234567.891, "1,234,567.89"},
      {0x47, 2.5, "2.50"},
      {0x05, 2.6, "3"},  // class 5 below the time codes: a whole number
      {0x65, 0.5, "12:00:00 PM"},
      {0x65, 0.25, "6:00:00 AM"},
      {0x65, 0.75, "6:00:00 PM"},
      {0x45, 0.5 / 24, "12:30 AM"},
      {0x45, kFivePastNoon, "12:05 PM"},
      {0x85, 0.75, "18:00"},
      {0xA5, kFivePastNoon, "12:05:00"},
      {0x26, 33000, "May  7, 1990"},
      {0x46, 33000, " 5/90"},
      {0x66, 33000, "May 1990"},
      {0x86, 33000, " 5/7"},
      {0xA6, 33000, "May 7"},
      {0xE6, 33000, "May"},
      {0x06, 36892, "1/1/01"},
      {0x06, -2, "-2"},  // no day number: shown as a number
      {0x40, NAN, "ERR"},
  };
  for (const Case& c : cases) {
    WorksWriter w;
    // This format record has index 0, so the case's own code, when it has one, is index 1. With
    // code -1 no second record is written, and reference 5 points past the single format.
    w.Bof().Extent(3, 3).Format(0x00);
    uint16_t ref = 5;
    if (c.code >= 0) {
      w.Format(static_cast<uint8_t>(c.code));
      ref = 1;
    }
    w.Number(1, 2, c.x, ref).Eof();
    Opened o(w);
    ASSERT_EQ(o.answer, 1);
    EXPECT_EQ(o.sheet.Cell(1, 2), c.text) << std::hex << c.code << " " << c.x;
    // 99 is no expected alignment: Painted leaves it alone when it returns early, and the check
    // below then fails.
    uint16_t align = 99;
    EXPECT_EQ(o.sheet.Painted(1, 2, &align), c.text) << std::hex << c.code;
    EXPECT_EQ(align, ALIGN_RIGHT) << std::hex << c.code;
  }
}

// Bit 0 of the word divides by 100 and bit 1 marks a whole number in the upper 30 bits; without
// bit 1 the word is the top half of a double. So (250 << 2) | 3 is 1003, read as 250 / 100 = 2.5.
TEST(WorksValues, PackedNumbers) {
  uint64_t bits;
  double x = 1234.5;
  std::memcpy(&bits, &x, sizeof bits);
  // 1234.5 is 0x40934A0000000000, so the dropped lower half is zero and the flag bits are free for
  // the cases to set.
  auto top = static_cast<uint32_t>(bits >> 32);  // its two low bits are clear
  struct Case {
    uint32_t word;
    const char* text;
  } cases[] = {
      {(250u << 2) | 3, "2.5"},                       // a whole number, / 100
      {(7u << 2) | 2, "7.0"},                         // a whole number
      {static_cast<uint32_t>(-40 * 4) | 2, "-40.0"},  // signed
      {top, "1234.5"},                                // the top half of a double
      {top | 1, "12.3"},                              // / 100
  };
  for (const Case& c : cases) {
    WorksWriter w;
    // Format 0x20 shows one decimal, which is why 7 reads "7.0" and 12.345 reads "12.3".
    w.Bof().Extent(1, 1).Format(0x20).Packed(0, 0, c.word, 0).Eof();
    Opened o(w);
    ASSERT_EQ(o.answer, 1);
    EXPECT_EQ(o.sheet.Cell(0, 0), c.text) << std::hex << c.word;
  }
}

TEST(WorksLabels, TheTextExactlyAndNothingPastTheRecord) {
  WorksWriter w;
  w.Bof().Extent(2, 1).Label(0, 0, "'quoted").Label(1, 0, "^not centred");
  // The next record starts with the bytes 0F 00, so a reader that looked for a NUL past this
  // record's length would add a stray character to "no end".
  w.Raw(0x000F, WorksWriter::Address(2, 0, 0) + "no end");  // no NUL
  w.Label(0, 1, "after").Eof();
  Opened o(w);
  ASSERT_EQ(o.answer, 1);
  uint16_t align = 99;
  // A Lotus label would lose its first character as an alignment prefix. Here the quote is part of
  // the text, and the label is still left-aligned.
  EXPECT_EQ(o.sheet.Painted(0, 0, &align), "'quoted");
  EXPECT_EQ(align, ALIGN_LEFT);
  EXPECT_EQ(o.sheet.Cell(1, 0), "^not centred");
  EXPECT_EQ(o.sheet.Cell(2, 0), "no end");
  EXPECT_EQ(o.sheet.Cell(0, 1), "after");
}

// Records with high byte 0x54 share a low byte with the plain ones. For the end, the extent and
// the widths they must be ignored, while a label of type 0x540F must still count as a cell.
TEST(WorksRecords, TheEndExtentAndWidthsByWholeTypeCellsByLowByte) {
  WorksWriter w;
  w.Bof().Extent(9, 9, 0x5406).Extent(2, 400);  // the first is a Works record of its own
  w.Raw(0x5401, std::string(12, '\0'));         // not the end of the file
  w.DefaultWidth(20, 0x5407).DefaultWidth(6).ColumnWidth(1, 30, 0x5408).ColumnWidth(2, 8);
  // Column 256 cut to one byte would be 0 and put its text in A2, which is expected to stay empty
  // below.
  w.Label(0, 0, "a").Label(1, 300, "row 301", 0x540F).Label(256, 1, "column 257");
  // A second look-alike of the end record, now between cells: "last" is found only if reading goes
  // on past it.
  w.Raw(0x5401, std::string(12, '\0')).Label(2, 400, "last").Eof();
  Opened o(w);
  ASSERT_EQ(o.answer, 1);
  EXPECT_EQ(o.sheet.r()->LastRow, 400);
  EXPECT_EQ(o.sheet.r()->LastCol, 2);
  // Columns holds the file's width plus 4: the default 6 gives 10 and the 8 of column C gives 12.
  // Column B stays at 10 because its 30 came in a record of type 0x5408.
  EXPECT_EQ(o.sheet.r()->Columns[0], 10);
  EXPECT_EQ(o.sheet.r()->Columns[1], 10);
  EXPECT_EQ(o.sheet.r()->Columns[2], 12);
  EXPECT_EQ(o.sheet.Cell(1, 300), "row 301");
  EXPECT_EQ(o.sheet.Cell(0, 1), "");  // column 257 is no column 1
  EXPECT_EQ(o.sheet.Cell(2, 400), "last");
  EXPECT_EQ(o.sheet.Info(2, 400), "C401: [W8] last");
  // An empty cell still gets an info line, with its address and width and no text after the space.
  EXPECT_EQ(o.sheet.Info(1, 0), "B1: [W6] ");
}

// The cases differ in what is absent or wrong: cells without an extent are damaged, an extent
// without cells is empty, and an extent body of two bytes instead of eight is damaged too.
TEST(WorksRefusals, EachSaysWhy) {
  struct Case {
    const char* what;
    std::string bytes;
    int reason;
  } cases[] = {
      {"Lotus BOF", WorksWriter().Bof(0x0000).Extent(1, 1).Label(0, 0, "a").Eof().bytes(),
       TESS_REFUSE_NOT_FORMAT},
      {"no BOF", WorksWriter().Extent(1, 1).Label(0, 0, "a").Eof().bytes(), TESS_REFUSE_NOT_FORMAT},
      {"version", WorksWriter().Bof(0x00FF, 0x0406).Extent(1, 1).Label(0, 0, "a").Eof().bytes(),
       TESS_REFUSE_UNSUPPORTED},
      {"password", WorksWriter().Bof().Raw(0x004B, "xx").Extent(1, 1).Eof().bytes(),
       TESS_REFUSE_ENCRYPTED},
      {"no extent", WorksWriter().Bof().Label(0, 0, "a").Eof().bytes(), TESS_REFUSE_DAMAGED},
      {"no cells", WorksWriter().Bof().Extent(1, 1).Eof().bytes(), TESS_REFUSE_EMPTY},
      {"short extent", WorksWriter().Bof().Raw(0x0006, "\x01\x02").Label(0, 0, "a").bytes(),
       TESS_REFUSE_DAMAGED},
      {"empty file", "", TESS_REFUSE_NOT_FORMAT},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string path = dir.File("x.wks");
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // Open reads them.
    std::ofstream(path, std::ios::binary) << c.bytes;
    Sheet sheet(kWorks);
    TessClearRefusal();
    // Message boxes are counted across opens, so the count starts again for each case.
    TessClearMessageBoxes();
    EXPECT_EQ(sheet.Open(path), 0) << c.what;
    EXPECT_EQ(TessGetRefusal(nullptr, 0), c.reason) << c.what;
    // Only the encrypted file tells the user in a message box; the others just record their
    // reason.
    EXPECT_EQ(TessGetMessageBoxCount(), c.reason == TESS_REFUSE_ENCRYPTED ? 1 : 0) << c.what;
  }
}

// A file of n bytes is opened 4n times: n truncations and three overwrites of each byte. The
// records mix widths, formats, numbers, a label and a packed word, so that damage lands in each
// kind.
TEST(WorksRefusals, EveryTruncationAndCorruptionIsReadWithinBounds) {
  WorksWriter w;
  w.Bof().Extent(3, 3).DefaultWidth(5).ColumnWidth(1, 12).Format(0x22).Format(0x26);
  w.Number(0, 0, 1234.5, 0).Number(1, 1, 33000, 1).Label(2, 2, "label");
  w.Packed(3, 3, (250u << 2) | 3, 0).Number(0, 3, 2.5, 0, 0x10).Eof();
  EXPECT_EQ(ReadEveryDamage(kWorks, w.bytes(), 0), 0);
}

TEST(WorksPeer, EveryCorpusSpreadsheetMatchesSsconvertThroughTheReaderDetected) {
  TESS_REQUIRE_CORPUS(corpus);
  TESS_REQUIRE_TOOL("ssconvert", "gnumeric");
  TempDir tmp;
  // Shared by all files and checked once at the end, so one differing file does not hide the next.
  std::vector<std::string> differing;
  std::string table = "file\ttype\tcells compared\tdiffering";
  int files = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(corpus) / "works_ss")) {
    std::string name = entry.path().filename().string();
    std::vector<sheetpeer::Rows> raw, shown;
    ASSERT_TRUE(sheetpeer::PeerSheets(entry.path().string(), tmp.File("raw.csv"), true, &raw));
    ASSERT_TRUE(sheetpeer::PeerSheets(entry.path().string(), tmp.File("s.csv"), false, &shown));
    ASSERT_EQ(raw.size(), 1u) << name;
    hostcore::Detection d = hostcore::DetectFile(entry.path().string());
    // Any other type must stop the test here, as the choice below would hand it to the Works
    // reader.
    ASSERT_TRUE(d.type == FT_WORKSSS || d.type == FT_LOTUS) << name << ": " << d.reason;
    Sheet sheet(d.type == FT_LOTUS ? kLotus : kWorks);
    TessClearRefusal();
    if (sheet.Open(entry.path().string()) == 0) {
      // Only a spreadsheet without cells is refused, and the peer shows it empty too.
      EXPECT_EQ(TessGetRefusal(nullptr, 0), TESS_REFUSE_EMPTY) << name;
      for (const auto& row : raw[0])
        for (const auto& cell : row) EXPECT_EQ(cell, "") << name;
      table += "\n" + name + "\t" + std::to_string(d.type) + "\trefused: no cells\t0";
      continue;
    }
    // Refused files have left the loop by now, so this counts only those compared with the peer.
    files++;
    // The list grows from file to file: with 3 entries before and 5 after, this file's column in
    // the table says 2.
    size_t before = differing.size();
    size_t compared = sheetpeer::CompareSheet(name, sheetpeer::FromFirstUsed(sheet.All()), shown[0],
                                              raw[0], {}, &differing);
    table += "\n" + name + "\t" + std::to_string(d.type) + "\t" + std::to_string(compared) + "\t" +
             std::to_string(differing.size() - before);
  }
  // Guards against a corpus that is empty or wholly refused, which would leave nothing to differ.
  EXPECT_EQ(files, 2);
  testenv::Report("sheet_works_vs_ssconvert", table);
  EXPECT_TRUE(differing.empty()) << sheetpeer::FirstLines(differing);
}
