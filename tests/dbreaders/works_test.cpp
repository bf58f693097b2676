// The Works database reader ZKWDB through its exported entry points, on databases the tests
// write: the texts of every format class, the header and the record index, refusals, long and
// large files, keys, thumb, go-to and find.
#include <gtest/gtest.h>

#include <functional>

#include "db_fixture.h"
#include "support/refusal.h"
#include "support/testenv.h"
#include "support/works_db_writer.h"

using dbfix::Db;
using dbfix::Reader;
using tesstest::WorksDbWriter;

namespace {

const Reader& Works() {
  return Reader::Load("ZKWDB");
}

using F = WorksDbWriter;

}  // namespace

// One cell per record in field 0 of a 10-character field: what a row shows and what copy gets.
TEST(WorksTexts, EveryFormatClassShowsTheMendedTexts) {
  struct Case {
    std::function<void(WorksDbWriter&, uint16_t)> write;
    const char* shown;
    const char* copied;
  };
  const Case cases[] = {
      // Integers print signed, with the decimals' zeros.
      {[](F& w, uint16_t r) { w.Integer(0, r, 200, F::Format(0, 0)); }, "200", "(F0) 200"},
      {[](F& w, uint16_t r) { w.Integer(0, r, -5, F::Format(0, 0)); }, "-5", "(F0) -5"},
      {[](F& w, uint16_t r) { w.Integer(0, r, 7, F::Format(0, 2)); }, "7.00", "(F2) 7"},
      {[](F& w, uint16_t r) { w.Integer(0, r, 3, F::Format(1, 2)); }, "3.00E+00 ", "(S2) 3"},
      {[](F& w, uint16_t r) { w.Integer(0, r, 1234, F::Format(2, 2)); }, "$1,234.00", "(C2) 1234"},
      {[](F& w, uint16_t r) { w.Integer(0, r, -12, F::Format(2, 0)); }, "($12)", "(C0) -12"},
      {[](F& w, uint16_t r) { w.Integer(0, r, 0, F::Format(2, 2)); }, "($0.00)", "(C2) 0"},
      // Percents of integers are multiplied by 100 as those of numbers are.
      {[](F& w, uint16_t r) { w.Integer(0, r, 5, F::Format(3, 1)); }, "500.0%", "(P1) 5"},
      {[](F& w, uint16_t r) { w.Integer(0, r, -12345, F::Format(4, 0)); }, "-12,345",
       "(,0) -12345"},
      {[](F& w, uint16_t r) { w.Integer(0, r, -7, F::Format(7, 0)); }, "-7", " -7"},
      // Numbers.
      {[](F& w, uint16_t r) { w.Number(0, r, -123.5, F::Format(0, 1)); }, "-123.5", "(F1) -123.5"},
      {[](F& w, uint16_t r) { w.Number(0, r, 1234567, F::Format(4, 0)); }, "1,234,567",
       "(,0) 1.23457e+06"},
      {[](F& w, uint16_t r) { w.Number(0, r, 1234.5, F::Format(2, 2)); }, "$1,234.50",
       "(C2) 1234.5"},
      {[](F& w, uint16_t r) { w.Number(0, r, 0, F::Format(2, 2)); }, "($0.00)", "(C2) 0"},
      {[](F& w, uint16_t r) { w.Number(0, r, 0.125, F::Format(3, 1)); }, "12.5%", "(P1) 0.125"},
      {[](F& w, uint16_t r) { w.Number(0, r, 12345.678, F::Format(1, 2)); }, "1.23E+04",
       "(S2) 12345.7"},
      {[](F& w, uint16_t r) { w.Number(0, r, 2.5, F::Format(5, 1)); }, "2.5", " 2.5"},
      // Times: noon is PM, minutes have two digits.
      {[](F& w, uint16_t r) { w.Number(0, r, 0.0, F::Format(7, 1)); }, "12:00 AM", " 0"},
      {[](F& w, uint16_t r) { w.Number(0, r, 0.5, F::Format(7, 1)); }, "12:00 PM", " 0.5"},
      {[](F& w, uint16_t r) { w.Number(0, r, 0.75, F::Format(7, 1)); }, "6:00 PM", " 0.75"},
      {[](F& w, uint16_t r) { w.Number(0, r, 5.0 / 1440, F::Format(7, 1)); }, "12:05 AM",
       " 0.00347222"},
      // Dates: the year in two digits, modulo 100.
      {[](F& w, uint16_t r) { w.Number(0, r, 31, F::Format(7, 2)); }, "01/31/00", " 31"},
      {[](F& w, uint16_t r) { w.Number(0, r, 60, F::Format(7, 2)); }, "02/29/00", " 60"},
      {[](F& w, uint16_t r) { w.Number(0, r, 61, F::Format(7, 2)); }, "03/01/00", " 61"},
      {[](F& w, uint16_t r) { w.Number(0, r, 366, F::Format(7, 2)); }, "12/31/00", " 366"},
      {[](F& w, uint16_t r) { w.Number(0, r, 367, F::Format(7, 2)); }, "01/01/01", " 367"},
      {[](F& w, uint16_t r) { w.Number(0, r, 36892, F::Format(7, 2)); }, "01/01/01", " 36892"},
      {[](F& w, uint16_t r) { w.Number(0, r, 1.5, F::Format(7, 15)); }, "1.5", " 1.5"},
      {[](F& w, uint16_t r) { w.Number(0, r, 1.5, F::Format(7, 3)); }, "", " 1.5"},
      {[](F& w, uint16_t r) { w.Formula(0, r, 42, F::Format(0, 0)); }, "42", "(F0) Formula"},
      // Texts by their prefix; copied with the prefix.
      {[](F& w, uint16_t r) { w.Text(0, r, "abc", '\''); }, "abc", "'abc"},
      {[](F& w, uint16_t r) { w.Text(0, r, "abc", '"'); }, "abc", "\"abc"},
      {[](F& w, uint16_t r) { w.Text(0, r, "ab", '^'); }, "    ab", "^ab"},
      {[](F& w, uint16_t r) { w.Text(0, r, "-", '\\'); }, "----------", "\\-"},
      {[](F& w, uint16_t r) { w.Blank(0, r); }, nullptr, ""},
      {[](F& w, uint16_t r) { w.CellRecord(0x18, 0, r, std::string(4, '\0')); }, nullptr, "(F0) "},
  };
  const uint16_t n = static_cast<uint16_t>(std::size(cases));
  WorksDbWriter w;
  w.Header(1, n).FieldName("Value");
  for (uint16_t i = 0; i < n; i++) cases[i].write(w, i);
  w.End();
  Db db(Works(), 640, 800);
  ASSERT_EQ(db.Open(w), 1);
  db.r()->NumRows = n;
  std::vector<TessTextRun> runs = db.Paint();
  for (uint16_t i = 0; i < n; i++) {
    std::vector<std::string> shown = db.RowTexts(runs, i);
    if (cases[i].shown == nullptr || *cases[i].shown == '\0')
      EXPECT_TRUE(shown.empty()) << "case " << i;
    else
      EXPECT_EQ(shown, std::vector<std::string>{cases[i].shown}) << "case " << i;
    EXPECT_EQ(db.Field(0, i), cases[i].copied) << "case " << i;
  }
  EXPECT_TRUE(dbfix::gBoxes.empty());
}

TEST(WorksTexts, AlignmentAndColoursOfACell) {
  WorksDbWriter w;
  w.Header(2, 1).FieldName("A").FieldName("B");
  w.Integer(0, 0, 5).Text(1, 0, "left").End();
  Db db(Works());
  ASSERT_EQ(db.Open(w), 1);
  std::vector<TessTextRun> runs = db.Paint();
  const int g = kDbGutterUnits * 8;
  int seen = 0;
  for (const TessTextRun& run : runs) {
    std::string s(run.bytes, static_cast<size_t>(run.length));
    if (s != "5" && s != "left") continue;
    seen++;
    EXPECT_EQ(run.textColour, dbfix::kHostText) << s;
    EXPECT_EQ(run.bkColour, dbfix::kHostBack) << s;
    if (s == "5")  // right-aligned in field 0 (80 pixels)
      EXPECT_EQ(run.bounds.right, g + 80) << run.bounds.left;
    else  // left-aligned in field 1
      EXPECT_EQ(run.x, g + 80 + 2);
  }
  EXPECT_EQ(seen, 2);
}

// The header records: counts, names and widths, checked against the table they index.
TEST(WorksFile, HeaderRecordsAreCheckedAgainstTheFieldTable) {
  WorksDbWriter w;
  w.FieldWidth(0, 40);  // before the header: no table yet, ignored
  w.Header(3, 4);
  w.FieldWidth(1, 15).FieldWidth(3, 99);  // field 3 is past the count: ignored
  w.FieldName("Name").FieldName("A name longer than twenty-three").FieldName("C").FieldName("D");
  // Cells: out of field order, a second one for a field, past the fields and the records.
  w.Text(2, 1, "c1").Text(1, 1, "b1").Text(0, 1, "a1").Text(0, 1, "again").Text(2, 1, "again");
  w.Text(3, 1, "no such field").Text(0, 4, "no such record").Text(1, 3, "last");
  w.End();
  Db db(Works());
  ASSERT_EQ(db.Open(w), 1);
  DBDataStruct* r = db.r();
  EXPECT_EQ(r->NumFields, 3);
  EXPECT_EQ(r->NumRecords, 4);
  EXPECT_EQ(db.Name(0), "Name");
  EXPECT_EQ(db.Name(1), "A name longer than twen");
  EXPECT_EQ(db.Name(2), "C");
  EXPECT_EQ(r->FieldTable[0].Width, 10);
  EXPECT_EQ(r->FieldTable[1].Width, 23);  // raised to its name
  EXPECT_EQ(r->ColWidths[1], 23 * 8);
  EXPECT_EQ(db.Field(0, 1), "'a1");
  EXPECT_EQ(db.Field(1, 1), "'b1");
  EXPECT_EQ(db.Field(2, 1), "'c1");
  EXPECT_EQ(db.Field(1, 3), "'last");
  EXPECT_EQ(db.Field(0, 0), "");
  // The chain runs in field order and holds each field once.
  const CellNode* head = &r->RecIndex[1];
  ASSERT_NE(head->Next, nullptr);
  EXPECT_EQ(head->Next->Col, 1);
  ASSERT_NE(head->Next->Next, nullptr);
  EXPECT_EQ(head->Next->Next->Col, 2);
  EXPECT_EQ(head->Next->Next->Next, nullptr);
  EXPECT_EQ(head->Next->Next->Last, head->Next);
}

TEST(WorksFile, TwoHundredFiftySixFieldsAndNoMore) {
  WorksDbWriter w;
  w.Header(300, 1);
  for (int f = 0; f < 300; f++) w.FieldName("F" + std::to_string(f));
  w.Integer(255, 0, 255).Integer(256, 0, 256).End();
  Db db(Works());
  ASSERT_EQ(db.Open(w), 1);
  EXPECT_EQ(db.r()->NumFields, 256);
  EXPECT_EQ(db.Name(255), "F255");
  EXPECT_EQ(db.Field(255, 0), "(F0) 255");
  EXPECT_EQ(db.Field(256, 0), "");
}

TEST(WorksRefusals, EachSaysWhyAndShowsTheMessageOnce) {
  dbfix::TempDir dir;
  auto save = [&](const std::string& name, const std::string& bytes) {
    tesstest::CompoundWriter::WriteFile(dir.File(name), bytes);
    return dir.File(name);
  };
  WorksDbWriter noHeader;
  noHeader.FieldName("A").End();
  WorksDbWriter cellFirst;
  cellFirst.Integer(0, 0, 1).Header(1, 1).End();
  WorksDbWriter shortHeader;
  shortHeader.Record(0x0006, std::string(5, '\0')).End();
  tesstest::WorksMn0Writer compound;
  compound.Header(1, 1).End();
  struct Case {
    std::string path;
    const char* refusal;
  } cases[] = {
      {testenv::Corpus() + "/works_db/doubtful/sample1.wdb",
       "<refused DAMAGED: the record at offset 6 runs past the end of the file, before any "
       "database header record>"},
      {save("empty.wdb", ""),
       "<refused NOT_FORMAT: the file ends without a database header record>"},
      {save("nohead.wdb", noHeader.bytes()),
       "<refused NOT_FORMAT: the file ends without a database header record>"},
      {save("cell.wdb", cellFirst.bytes()),
       "<refused DAMAGED: a cell record at offset 12 comes before the database header>"},
      {save("short.wdb", shortHeader.bytes()),
       "<refused DAMAGED: the database's header record is cut short>"},
      {save("compound.wdb", compound.Compound()),
       "<refused DAMAGED: the record at offset 0 runs past the end of the file, before any "
       "database header record>"},
      {dir.File("missing.wdb"), "<refused CANT_OPEN: the database cannot be opened or read>"},
  };
  for (const Case& c : cases) {
    Db db(Works());
    TessClearRefusal();
    EXPECT_EQ(db.Open(c.path), 0) << c.path;
    EXPECT_EQ(testenv::RefusalText(), c.refusal) << c.path;
    EXPECT_EQ(dbfix::gBoxes, std::vector<std::string>{"Error: Unable to read database."}) << c.path;
    EXPECT_EQ(db.r()->bDataReady, 0);
    EXPECT_EQ(db.r()->RecIndex, nullptr);
    EXPECT_EQ(TessOpenFileCount(), 0);
  }
}

// Every cut of a database is read within its bounds and either shown or refused.
TEST(WorksFile, EveryTruncationIsReadWithinBounds) {
  WorksDbWriter w;
  w.Header(3, 3).FieldWidth(0, 12).FieldName("A").FieldName("B");
  w.Integer(0, 0, 1).Number(1, 1, 2.5).Text(2, 2, "text").Formula(1, 2, 3).End();
  dbfix::TempDir dir;
  const std::string& full = w.bytes();
  for (size_t n = 0; n <= full.size(); n++) {
    std::string path = dir.File("cut.wdb");
    tesstest::CompoundWriter::WriteFile(path, full.substr(0, n));
    Db db(Works());
    int shown = db.Open(path);
    if (shown) {
      for (int f = 0; f < 3; f++)
        for (int rec = 0; rec < 3; rec++) db.Field(f, rec);
      db.Paint();
    }
    EXPECT_EQ(shown, n >= 24 ? 1 : 0) << n;  // shown from the whole header record on
  }
}

// A record longer than the window is read whole; the cells after it are found.
TEST(WorksFile, RecordsLongerThanTheWindow) {
  WorksDbWriter w;
  w.Header(2, 2).FieldName("Long").FieldName("After");
  w.Text(0, 0, std::string(40000, 'x'));
  w.Text(0, 1, std::string(20000, 'y') + "end");
  w.Integer(1, 1, 9).End();
  Db db(Works());
  ASSERT_EQ(db.Open(w), 1);
  EXPECT_EQ(db.Field(1, 1), "(F0) 9");
  // Copied text is cut to the window's width in characters (640 / 8).
  EXPECT_EQ(db.Field(0, 0), "'" + std::string(79, 'x'));
  db.r()->CharWidth = 1;
  EXPECT_EQ(db.Field(0, 1).size(), sizeof db.r()->szDispRec - 1);
  EXPECT_EQ(db.Find("yend"), DB_FIND_FOUND);
  db.Paint();
}

// Records from 32,768 up are indexed and shown; the count is 16-bit unsigned.
TEST(WorksFile, LargeFilesShowTheirLastRecords) {
  for (uint32_t records : {40000u, 65535u, 65536u}) {
    WorksDbWriter w;
    w.Header(3, records).FieldName("N").FieldName("Text").FieldName("Half");
    for (uint32_t i = 0; i < records; i++) {
      auto rec = static_cast<uint16_t>(i);
      w.Integer(0, rec, static_cast<int16_t>(i)).Text(1, rec, "r" + std::to_string(i));
      w.Number(2, rec, i / 2.0, F::Format(0, 1));
    }
    w.End();
    Db db(Works());
    ASSERT_EQ(db.Open(w), 1) << records;
    DBDataStruct* r = db.r();
    EXPECT_EQ(r->NumRecords, static_cast<int32_t>(records));
    EXPECT_EQ(db.Field(1, static_cast<int32_t>(records - 1)), "'r" + std::to_string(records - 1));
    EXPECT_EQ(db.Field(1, 32768), "'r32768");
    EXPECT_EQ(db.Field(0, 40000 - 1), "(F0) -25537");  // 39,999 as a signed 16-bit integer
    Works().Goto(r, static_cast<int32_t>(records));
    EXPECT_EQ(r->TopRow, static_cast<int32_t>(records) - 1 - r->NumRows);
    std::vector<TessTextRun> runs = db.Paint();
    std::vector<std::string> last = db.RowTexts(runs, r->NumRows);
    ASSERT_EQ(last.size(), 3u) << records;
    EXPECT_EQ(last[1], "r" + std::to_string(records - 1));
    char half[32];
    std::snprintf(half, sizeof half, "%.1f", (records - 1) / 2.0);
    EXPECT_EQ(last[2], half);
  }
}

TEST(WorksMoves, KeysThumbAndGoTo) {
  WorksDbWriter w;
  w.Header(3, 100).FieldName("A").FieldName("B").FieldName("C").End();
  Db db(Works());
  ASSERT_EQ(db.Open(w), 1);
  DBDataStruct* r = db.r();
  const Reader& rd = Works();
  // NumRows 19: the last top row is 100 - 1 - 19 = 80.
  struct Step {
    UINT key;
    int32_t top;
    int16_t left;
  } steps[] = {
      {VK_DOWN, 1, 0},  {VK_UP, 0, 0},     {VK_UP, 0, 0},     {VK_NEXT, 19, 0},  {VK_NEXT, 38, 0},
      {VK_NEXT, 57, 0}, {VK_NEXT, 76, 0},  {VK_NEXT, 80, 0},  {VK_DOWN, 80, 0},  {VK_PRIOR, 61, 0},
      {VK_END, 80, 0},  {VK_RIGHT, 80, 1}, {VK_RIGHT, 80, 2}, {VK_RIGHT, 80, 2}, {VK_LEFT, 80, 1},
      {VK_HOME, 0, 0},  {VK_PRIOR, 0, 0},  {'A', 0, 0},
  };
  for (const Step& s : steps) {
    rd.DZKey(db.view(), s.key);
    EXPECT_EQ(r->TopRow, s.top) << s.key;
    EXPECT_EQ(r->LeftCol, s.left) << s.key;
  }
  // The thumb: its range's ends show the first and the last records; an empty range is Home.
  SetScrollRange(db.view(), SB_VERT, 0, 80, FALSE);
  rd.DoThumb(r, 0, 80);
  EXPECT_EQ(r->TopRow, 80);
  rd.DoThumb(r, 0, 40);
  EXPECT_EQ(r->TopRow, 40);
  rd.DoThumb(r, 0, 0);
  EXPECT_EQ(r->TopRow, 0);
  rd.DoThumb(r, 0, 500);
  EXPECT_EQ(r->TopRow, 80);
  SetScrollRange(db.view(), SB_VERT, 0, 0, FALSE);
  rd.DoThumb(r, 0, 10);
  EXPECT_EQ(r->TopRow, 0);
  // Go to record: 1-based, clamped to the last top row and to 0.
  for (auto [to, top] : {std::pair{1, 0}, {50, 49}, {100, 80}, {70000, 80}, {0, 0}, {-5, 0}}) {
    EXPECT_EQ(rd.Goto(r, to), 1);
    EXPECT_EQ(r->TopRow, top) << to;
  }
  // Fewer records than rows: paging and go-to stay at the top.
  r->NumRows = 200;
  rd.DZKey(db.view(), VK_NEXT);
  EXPECT_EQ(r->TopRow, 0);
  rd.Goto(r, 50);
  EXPECT_EQ(r->TopRow, 0);
}

TEST(WorksFind, NewRepeatedAndCaseSearches) {
  WorksDbWriter w;
  w.Header(4, 30).FieldName("A").FieldName("B").FieldName("C").FieldName("D");
  w.Text(3, 10, "Needle here").Text(0, 11, "needle too").Number(2, 20, 1234.5, F::Format(2, 2));
  w.End();
  Db db(Works());
  ASSERT_EQ(db.Open(w), 1);
  DBDataStruct* r = db.r();
  EXPECT_EQ(db.Find(""), DB_FIND_EMPTY);
  EXPECT_EQ(db.Find("NEEDLE"), DB_FIND_FOUND);
  EXPECT_EQ(r->FindRow, 10);
  EXPECT_EQ(r->FindCol, 3);
  EXPECT_EQ(r->LeftCol, 3);
  EXPECT_EQ(r->bFound, 1);
  // Repeating steps to the next record from its first field.
  EXPECT_EQ(db.Find("NEEDLE"), DB_FIND_FOUND);
  EXPECT_EQ(r->FindRow, 11);
  EXPECT_EQ(r->FindCol, 0);
  EXPECT_EQ(db.Find("NEEDLE"), DB_FIND_NOMORE);
  EXPECT_EQ(r->bFound, 1);
  EXPECT_EQ(r->FindRow, 11);  // the last hit stays highlighted
  EXPECT_EQ(r->FindCol, 0);
  // Matching case: each new text searches from the start.
  EXPECT_EQ(db.Find("needle", true), DB_FIND_FOUND);
  EXPECT_EQ(r->FindRow, 11);
  EXPECT_EQ(db.Find("NEEDLE", true), DB_FIND_NOTFOUND);
  EXPECT_EQ(r->bFound, 0);
  // Numbers are searched in their display text; a hit near the end is shown in the last row.
  EXPECT_EQ(db.Find("$1,234.50"), DB_FIND_FOUND);
  EXPECT_EQ(r->FindRow, 20);
  EXPECT_EQ(r->TopRow, 20 - r->NumRows);
  std::vector<TessTextRun> runs = db.Paint();
  bool inverted = false;
  for (int i = 0; i < TessGetFillCount(db.view()); i++) {
    TessFillRecord fill;
    if (TessGetFill(db.view(), i, &fill) && fill.kind == TESS_FILL_INVERTRECT) inverted = true;
  }
  EXPECT_TRUE(inverted);
}

// Every file open and read failing in turn, during the passes and while fields are read and
// drawn: the file is refused with a reason or shown, and nothing stays open or allocated.
TEST(WorksFile, EveryFailingOpenOrReadEndsCleanly) {
  WorksDbWriter w;
  w.Header(2, 3).FieldName("A").FieldName("B");
  w.Text(0, 0, std::string(30000, 'a')).Text(1, 1, "b").Text(0, 2, std::string(30000, 'c'));
  w.End();
  for (int kind : {TESS_FILE_OPEN, TESS_FILE_READ}) {
    int refused = 0, shownAfterAll = 0;
    for (int n = 1; n <= 8; n++) {
      DWORD blocks = 0;
      TessMemoryStats(&blocks, nullptr, nullptr);
      {
        Db db(Works());
        TessClearRefusal();
        TessFailFileCalls(kind, n, 1);
        int shown = db.Open(w);
        (shown ? shownAfterAll : refused)++;
        if (shown) {
          db.Field(0, 2);
          db.Field(1, 1);
          db.Paint();
        } else {
          EXPECT_EQ(TessGetRefusal(nullptr, 0), TESS_REFUSE_CANT_OPEN) << kind << " " << n;
          EXPECT_EQ(dbfix::gBoxes.size(), 1u);
        }
        TessFailFileCalls(kind, 0, 0);
        EXPECT_EQ(TessOpenFileCount(), 0);
        if (shown) {  // once the file reads again, every field reads as it is
          EXPECT_EQ(db.Field(1, 1), "'b") << kind << " " << n;
          EXPECT_EQ(db.Field(0, 2), "'" + std::string(79, 'c')) << kind << " " << n;
        }
      }
      DWORD after = 0;
      TessMemoryStats(&after, nullptr, nullptr);
      EXPECT_EQ(after, blocks) << kind << " " << n;
    }
    EXPECT_GT(refused, 0) << kind;        // the failures reached the passes
    EXPECT_GT(shownAfterAll, 0) << kind;  // and the later ones only the fields
  }
}
