// The listing line of one member and the column layout, without a window.
#include <archview/listing.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Packs a DOS date: years since 1980 from bit 9, month from bit 5, day in the low five bits.
// 1994-03-05 gives 14<<9 | 3<<5 | 5 = 7269. Nothing is range-checked, so a month above 15 would
// spill into the year.
WORD Date(int y, int mo, int d) {
  return static_cast<WORD>(((y - 1980) << 9) | (mo << 5) | d);
}
// The low five bits, the seconds in DOS time, stay 0.
WORD Time(int h, int m) {
  return static_cast<WORD>((h << 11) | (m << 5));
}

// A record with a listing of the given members, their names in its pool.
struct Listing {
  ArcDataStruct r{};
  std::vector<ArcEntry> entries;
  std::string pool;
  void Add(const std::string& name, const std::string& path, const char* method, WORD date,
           WORD time, DWORD size) {
    ArcEntry e{};
    e.NameAt = static_cast<DWORD>(pool.size());
    pool += name + '\0';
    e.PathAt = static_cast<DWORD>(pool.size());
    pool += path + '\0';
    std::strncpy(e.Method, method, kEntryMethodChars);
    e.Date = date;
    e.Time = time;
    e.Size = size;
    entries.push_back(e);
    // The vector and the string may move their storage as they grow, so the record's pointers are
    // set again after every member. The entries hold offsets into the pool, which stay valid when
    // it moves.
    r.Entries = entries.data();
    r.NumEntries = static_cast<WORD>(entries.size());
    r.Names = pool.data();
    r.NamesUsed = r.NamesSize = static_cast<DWORD>(pool.size());
  }
  std::string Line(int i, int order) {
    return arcview::LineText(arcview::FieldsOf(&r, r.Entries[i], order));
  }
};

}  // namespace

TEST(ListingLine, NameFirstDateOrderOfTheProfileAndTwoDigitYears) {
  Listing l;
  l.Add("README.TXT", "DOCS", "Deflated", Date(1994, 3, 5), Time(9, 7), 1234);
  EXPECT_EQ(l.Line(0, 0), "README.TXT\t1234\t03-05-94\t09:07A\tDeflated\tDOCS");
  EXPECT_EQ(l.Line(0, 1), "README.TXT\t1234\t05-03-94\t09:07A\tDeflated\tDOCS");
  EXPECT_EQ(l.Line(0, 2), "README.TXT\t1234\t94-03-05\t09:07A\tDeflated\tDOCS");
  // An order outside 0 to 2 yields an empty line, not a default order.
  EXPECT_EQ(l.Line(0, 3), "");
  EXPECT_EQ(l.Line(0, -1), "");

  // Midnight stays hour 00 with "A" while noon is 12 with "P"; 13 becomes 01. 2107 is the last
  // year seven bits can hold (1980 + 127).
  struct Case {
    int y, h, m;
    const char* stamp;
  } cases[] = {
      {1994, 0, 30, "03-05-94\t00:30A"}, {1994, 12, 30, "03-05-94\t12:30P"},
      {1994, 13, 5, "03-05-94\t01:05P"}, {1994, 11, 59, "03-05-94\t11:59A"},
      {2000, 23, 0, "03-05-00\t11:00P"}, {2010, 1, 1, "03-05-10\t01:01A"},
      {2107, 1, 1, "03-05-07\t01:01A"},
  };
  for (const Case& c : cases) {
    Listing one;
    one.Add("a", " ", "Stored", Date(c.y, 3, 5), Time(c.h, c.m), 0);
    EXPECT_EQ(one.Line(0, 0), std::string("a\t0\t") + c.stamp + "\tStored\t ") << c.y;
  }
}

TEST(ListingLayout, ColumnsStartBehindTheWidestValueOfTheColumnBefore) {
  Listing l;
  const std::string longName(60, 'n');
  l.Add("a.txt", "docs", "Stored", Date(2010, 1, 2), Time(3, 4), 7);
  l.Add(longName, std::string(120, 'd'), "Deflated", Date(2010, 1, 2), Time(3, 4), 4294967295u);
  // Every character 1 pixel wide: the stops follow from the lengths.
  arcview::ListingLayout lay = arcview::LayOut(
      &l.r, 0, [](const std::string& t) { return static_cast<int>(t.size()); }, 2);
  EXPECT_EQ(lay.stops[arcview::kColName], 0);
  EXPECT_EQ(lay.stops[arcview::kColSize], 60 + 2);
  EXPECT_EQ(lay.sizeRight, 62 + 10);  // "4294967295"
  // SizeStart takes the width of the size text: 72 - 1 = 71.
  EXPECT_EQ(lay.SizeStart(1), 71);    // "7" flush right
  EXPECT_EQ(lay.stops[arcview::kColDate], 74);
  EXPECT_EQ(lay.stops[arcview::kColTime], 74 + 8 + 2);
  EXPECT_EQ(lay.stops[arcview::kColMethod], 84 + 6 + 2);
  // "03:04A" is 6 wide and "Deflated" 8, each followed by the gap of 2.
  EXPECT_EQ(lay.stops[arcview::kColDirectory], 92 + 8 + 2);
  // The last column adds its widest value without a gap.
  EXPECT_EQ(lay.width, 102 + 120);
  // The whole name and directory are in the line, never cut.
  EXPECT_NE(l.Line(1, 0).find(longName + "\t"), std::string::npos);
  EXPECT_NE(l.Line(1, 0).find(std::string(120, 'd')), std::string::npos);
}
