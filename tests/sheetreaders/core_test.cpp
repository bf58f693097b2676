// The reader core: the cell index, reading records through the sliding window, and the value
// texts every reader shares.
#include <gtest/gtest.h>
#include <tess/hooks.h>

#include <cmath>
#include <string>
#include <vector>

#include "sheet_fixture.h"
#include "sheetcore.h"

using namespace sheetfix;

namespace {

// A bare record with a window, for the core's routines alone.
struct Bare {
  // DZBuf and DZBufa both point to the start of the window and DZBufb to its second half. The
  // pointers stay good because the vector is never resized and the unique_ptr member rules out
  // copying a Bare.
  Bare() : rec(new WndDataStruct{}), window(kDZBufCapacity) {
    rec->DZBuf = window.data();
    rec->DZBufa = window.data();
    rec->DZBufb = window.data() + kDZHalf;
  }
  // Runs before rec is destroyed, while the index can still be reached through it. It must also
  // cope with an index that a test has already released.
  ~Bare() { shc::ReleaseCellIndex(rec.get()); }
  WndDataStruct* r() { return rec.get(); }
  std::unique_ptr<WndDataStruct> rec;
  std::vector<BYTE> window;
};

// Collects the columns of one row by following Next from the row head, so the head's own column 0
// comes first in the result.
std::vector<int> Chain(WndDataStruct* r, int row) {
  std::vector<int> cols;
  for (Cell* c = &r->CellArray[row]; c != nullptr; c = c->Next) {
    if (c->Next) {
      EXPECT_EQ(c->Next->Last, c);  // back links agree
    }
    cols.push_back(c->Col);
  }
  return cols;
}

}  // namespace

TEST(CellIndex, ChainsStayInColumnOrderAndALaterRecordReplacesItsCell) {
  Bare b;
  // LastRow is an index and not a count: 2 gives rows 0, 1 and 2, so row 3 below doesn't exist.
  b.r()->LastRow = 2;
  ASSERT_TRUE(shc::AllocRowHeads(b.r()));
  shc::InsertCell(b.r(), 1, 5, 100);
  // Column 8 goes in before 6 and 2, so the chain is tested with an append, an insertion in the
  // middle and one right after the head.
  shc::InsertCell(b.r(), 1, 8, 200);
  shc::InsertCell(b.r(), 1, 6, 300);
  shc::InsertCell(b.r(), 1, 6, 400);  // the same cell again: its later record stands
  shc::InsertCell(b.r(), 1, 2, 500);
  shc::InsertCell(b.r(), 3, 1, 600);  // no such row: left out
  EXPECT_EQ(Chain(b.r(), 1), (std::vector<int>{0, 2, 5, 6, 8}));
  EXPECT_EQ(shc::FindCell(b.r(), 6, 1)->Offset, 400);
  EXPECT_EQ(shc::FindCell(b.r(), 8, 1)->Offset, 200);
  EXPECT_EQ(shc::FindCell(b.r(), 2, 1)->Offset, 500);  // before the last one found
  EXPECT_EQ(shc::FindCell(b.r(), 7, 1), nullptr);
  EXPECT_EQ(shc::FindCell(b.r(), 9, 1), nullptr);
  EXPECT_EQ(shc::FindCell(b.r(), 0, 1), nullptr);  // the row head holds no record
  EXPECT_EQ(shc::FindCell(b.r(), 1, 3), nullptr);
  EXPECT_EQ(shc::FindCell(b.r(), 1, -1), nullptr);
  // A record for column 0 goes into the head itself, and from then on FindCell answers it.
  shc::InsertCell(b.r(), 1, 0, 700);
  EXPECT_EQ(shc::FindCell(b.r(), 0, 1)->Offset, 700);
}

TEST(CellIndex, AFailedAllocationLeavesTheCellOutAndReleaseFreesEverything) {
  // The allocation count is taken before the Bare exists and again after it is gone, so the inner
  // block has to end before the second reading.
  DWORD before;
  uint64_t bytes, attempts;
  TessMemoryStats(&before, &bytes, &attempts);
  {
    Bare b;
    b.r()->LastRow = 9000;
    ASSERT_TRUE(shc::AllocRowHeads(b.r()));
    // Makes the next allocation fail; the call with zeros switches that off again. Row 4 is filled
    // normally further down, so one failure must not spoil the index.
    TessFailAllocation(1, 1);
    shc::InsertCell(b.r(), 4, 3, 10);  // its block cannot be had
    TessFailAllocation(0, 0);
    EXPECT_EQ(shc::FindCell(b.r(), 3, 4), nullptr);
    for (uint32_t row = 0; row <= 9000; row++)
      for (BYTE col = 1; col < 3; col++) shc::InsertCell(b.r(), row, col, row * 10 + col);
    // The last row's second cell: 9000 * 10 + 2 = 90002.
    EXPECT_EQ(shc::FindCell(b.r(), 2, 9000)->Offset, 90002);
    // Released by hand here and again by the destructor, so a second release must find nothing
    // left to free.
    shc::ReleaseCellIndex(b.r());
    EXPECT_EQ(b.r()->hCellArray, nullptr);
  }
  DWORD after;
  TessMemoryStats(&after, &bytes, &attempts);
  EXPECT_EQ(after, before);
}

TEST(CellIndex, RowHeadsRefuseARowCountBeyondTheCap) {
  Bare b;
  // Rows count from 0, so this LastRow would need kMaxRows + 1 heads, one too many. The -1 below
  // would mean no rows at all.
  b.r()->LastRow = kMaxRows;
  EXPECT_FALSE(shc::AllocRowHeads(b.r()));
  b.r()->LastRow = -1;
  EXPECT_FALSE(shc::AllocRowHeads(b.r()));
}

// A file of records: record i has type i + 0x100 and a body of body[i] bytes of value i.
std::string RecordFile(const std::vector<size_t>& bodies) {
  std::string out;
  for (size_t i = 0; i < bodies.size(); i++) {
    // A header is four bytes, the type and then the body length, both 16 bits wide. That makes
    // 65535 the longest body.
    out += Wk1Writer::U16(static_cast<uint16_t>(0x100 + i));
    out += Wk1Writer::U16(static_cast<uint16_t>(bodies[i]));
    out += std::string(bodies[i], static_cast<char>(i));
  }
  return out;
}

// Mode wb replaces an existing file, which lets a test write several variants to the same path,
// and keeps the bytes unaltered.
void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

TEST(FileWindow, ReadsEveryRecordWholeWhereverItLies) {
  // A header in the last two bytes of the window, a body across the window's end, a record
  // longer than half the window, one longer than the whole window, and the longest a record
  // can be.
  std::vector<size_t> bodies = {kDZBufSize - 4 - 2, 40, 30000, 60000, 65535, 3};
  TempDir tmp;
  std::string path = tmp.File("records.bin");
  WriteFile(path, RecordFile(bodies));
  Bare b;
  std::snprintf(b.r()->ViewFile, sizeof b.r()->ViewFile, "%s", path.c_str());
  ASSERT_TRUE(shc::OpenWindow(b.r()));
  shc::Record rec;
  for (size_t i = 0; i < bodies.size(); i++) {
    // An assertion, because after a failed read the record's type and body would mean nothing.
    ASSERT_EQ(shc::ReadRecord(b.r(), &rec), shc::ReadResult::Ok) << i;
    EXPECT_EQ(rec.type, 0x100 + i);
    ASSERT_EQ(rec.body.size(), bodies[i]);
    std::string_view body = rec.body.sub(0, bodies[i]).bytes(bodies[i]);
    EXPECT_EQ(body, std::string(bodies[i], static_cast<char>(i))) << i;
    // Advance moves on to the next record, so the body is compared before it is called.
    shc::Advance(b.r(), rec);
  }
  EXPECT_EQ(shc::ReadRecord(b.r(), &rec), shc::ReadResult::End);
}

TEST(FileWindow, ARecordPastTheFileEndIsDamagedAndAPartialHeaderEndsTheFile) {
  TempDir tmp;
  Bare b;
  std::string path = tmp.File("cut.bin");
  std::snprintf(b.r()->ViewFile, sizeof b.r()->ViewFile, "%s", path.c_str());
  shc::Record rec;

  // The whole record takes 4 + 10 = 14 bytes. Cut to 12, its header promises ten bytes of body and
  // eight are there.
  WriteFile(path, RecordFile({10}).substr(0, 12));
  ASSERT_TRUE(shc::OpenWindow(b.r()));
  EXPECT_EQ(shc::ReadRecord(b.r(), &rec), shc::ReadResult::Damaged);

  // A complete six-byte record followed by two stray bytes, half a header. That counts as the end
  // of the file and not as damage.
  WriteFile(path, RecordFile({2}) + "\x01\x01");
  ASSERT_TRUE(shc::OpenWindow(b.r()));
  ASSERT_EQ(shc::ReadRecord(b.r(), &rec), shc::ReadResult::Ok);
  shc::Advance(b.r(), rec);
  EXPECT_EQ(shc::ReadRecord(b.r(), &rec), shc::ReadResult::End);

  std::snprintf(b.r()->ViewFile, sizeof b.r()->ViewFile, "%s", tmp.File("none").c_str());
  // Clears any earlier refusal, so the code read below belongs to this failed open.
  TessClearRefusal();
  EXPECT_FALSE(shc::OpenWindow(b.r()));
  EXPECT_EQ(TessGetRefusal(nullptr, 0), TESS_REFUSE_CANT_OPEN);
}

TEST(ValueText, DayNumbersFollowTheFormatsCalendar) {
  // The calendar has a 29 February 1900 as day 60, which never existed, so dates from 1 March 1900
  // on are one higher than a true day count. 2100 gets no leap day: 73109 is followed by 1 March.
  struct Case {
    double day;
    int year, mon, mday;
  } cases[] = {
      {1, 1900, 1, 1},     {31, 1900, 1, 31},       {32, 1900, 2, 1},        {59, 1900, 2, 28},
      {60, 1900, 2, 29},   {61, 1900, 3, 1},        {365, 1900, 12, 30},     {366, 1900, 12, 31},
      {367, 1901, 1, 1},   {36526, 2000, 1, 1},     {36585.99, 2000, 2, 29}, {73109, 2100, 2, 28},
      {73110, 2100, 3, 1}, {2958465, 9999, 12, 31},
  };
  for (const Case& c : cases) {
    DateStruct d;
    ASSERT_TRUE(shc::FillDateStruct(c.day, &d)) << c.day;
    // year counts from 1900 while mon starts at 1, unlike struct tm, where January is 0.
    EXPECT_EQ(d.year + 1900, c.year) << c.day;
    EXPECT_EQ(d.mon, c.mon) << c.day;
    EXPECT_EQ(d.day, c.mday) << c.day;
  }
  DateStruct d;
  EXPECT_TRUE(shc::FillDateStruct(33000, &d, true));
  EXPECT_STREQ(d.month, "May");
  EXPECT_TRUE(shc::FillDateStruct(32, &d, false));
  EXPECT_STREQ(d.month, "Feb");
  // Valid days run from 1 to 2958465, so 0 and 2958466 lie just outside. NaN compares false with
  // everything, so a check that merely looks for values out of range would let it through.
  for (double bad : {0.0, -5.0, 2958466.0, double{NAN}, double{INFINITY}})
    EXPECT_FALSE(shc::FillDateStruct(bad, &d));
}

TEST(ValueText, TimesRoundToTheSecond) {
  // The day fraction is turned into seconds and rounded: 0.1 s before noon is 43199.9, which
  // becomes 43200 or 12:00:00, while 0.6 s before gives 43199 or 11:59:59. Rounding up to 86400
  // wraps to midnight, and -0.25 counts back from it to 18:00.
  struct Case {
    double v;
    int h, m, s;
  } cases[] = {
      {0.75, 18, 0, 0},
      {0.5 - 0.1 / 86400, 12, 0, 0},  // a hair below noon is noon
      {0.5 - 0.6 / 86400, 11, 59, 59},
      {35000.25, 6, 0, 0},
      {0.9999999, 0, 0, 0},  // the next midnight
      {-0.25, 18, 0, 0},
  };
  for (const Case& c : cases) {
    TimeStruct t;
    shc::FillTimeStruct(c.v, &t);
    EXPECT_EQ(t.Hours, c.h) << c.v;
    EXPECT_EQ(t.Min, c.m) << c.v;
    EXPECT_EQ(t.Sec, c.s) << c.v;
  }
}

TEST(ValueText, NamesSeparatorsAndNumbers) {
  EXPECT_EQ(shc::CellName(0, 0), "A1");
  // Column and row both count from 0: column 27 is AB and row 11 is shown as 12.
  EXPECT_EQ(shc::CellName(27, 11), "AB12");
  EXPECT_EQ(shc::CellName(255, 8191), "IV8192");
  // Letters have no zero digit, so 26 + 26 * 26 = 702 columns fit in one or two letters. Column
  // 701 is the last of them, ZZ, and 702 starts AAA.
  EXPECT_EQ(shc::ColumnName(701), "ZZ");
  EXPECT_EQ(shc::ColumnName(702), "AAA");

  EXPECT_EQ(shc::AddCommas("1234567", 0), "1,234,567");
  EXPECT_EQ(shc::AddCommas("999", 0), "999");
  // The second argument is the number of decimals in the text, which keeps the grouping to the
  // digits before the point. A leading minus isn't counted as a digit, so -123 gets no comma.
  EXPECT_EQ(shc::AddCommas("-1234.5", 1), "-1,234.5");
  EXPECT_EQ(shc::AddCommas("-123", 0), "-123");
  EXPECT_EQ(shc::AddCommas("1234567.50", 2), "1,234,567.50");

  // maxChars of 0 sets no limit. Otherwise the sign, point and exponent count too: 0.149635 fills
  // its 8 characters and 1.235E+11 its 9. A whole number that doesn't fit gives an empty text, not
  // a shortened one.
  struct Case {
    double x;
    int maxChars;
    const char* text;
  } general[] = {
      {1234567, 0, "1234567"},
      {0.1 + 0.2, 0, "0.3"},
      {1e20, 0, "1E+20"},
      {-2.5, 0, "-2.5"},
      {0.1496347509126205, 8, "0.149635"},
      {123456789012.0, 9, "1.235E+11"},
      {0, 5, "0"},
      {123456, 3, ""},
  };
  for (const Case& c : general) EXPECT_EQ(shc::GeneralText(c.x, c.maxChars), c.text) << c.x;
  EXPECT_EQ(shc::FixedText(2.5, 99), "2.500000000000000");  // decimals bounded to 15
  EXPECT_EQ(shc::ScientificText(12345, 2), "1.23E+04");
}

TEST(ValueText, CellTextIsBoundedAndControlCharactersBecomeBlanks) {
  char out[8];
  // The explicit length of 8 keeps the embedded zero byte as input. Seven characters fit before
  // the terminator, so the zero becomes the final blank and d is dropped.
  shc::CopyCellText(out, sizeof out, std::string_view("a\tb\r\nc\0d", 8));
  EXPECT_STREQ(out, "a b  c ");
  shc::CopyCellText(out, sizeof out, std::string(100, 'x'));
  EXPECT_EQ(std::string(out), std::string(7, 'x'));
  // The count of 1000 is cut to the buffer: seven stars and the terminator.
  shc::FillCellText(out, sizeof out, '*', 1000);
  EXPECT_EQ(std::string(out), std::string(7, '*'));
}
