// The listing line of one member, without a window.
#include <archview/listing.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

ArcEntry Entry(const char* name, const char* path, const char* method, WORD date, WORD time,
               DWORD size) {
  ArcEntry e{};
  std::strcpy(e.Name, name);
  std::strcpy(e.Path, path);
  std::strcpy(e.Method, method);
  e.Date = date;
  e.Time = time;
  e.Size = size;
  return e;
}

WORD Date(int y, int mo, int d) {
  return static_cast<WORD>(((y - 1980) << 9) | (mo << 5) | d);
}
WORD Time(int h, int m) {
  return static_cast<WORD>((h << 11) | (m << 5));
}

std::string Line(const ArcEntry& e, int order) {
  char out[200];
  size_t n = arcview::FormatListingLine(e, order, out, sizeof out);
  EXPECT_EQ(n, std::strlen(out));
  return out;
}

}  // namespace

TEST(ListingLine, DateOrderOfTheProfile) {
  ArcEntry e = Entry("README.TXT", "DOCS", "Deflated", Date(1994, 3, 5), Time(9, 7), 1234);
  EXPECT_EQ(Line(e, 0), "\tREADME.TXT\t1234\t03-05-94   09:07A   Deflated\tDOCS\t");
  EXPECT_EQ(Line(e, 1), "\tREADME.TXT\t1234\t05-03-94   09:07A   Deflated\tDOCS\t");
  EXPECT_EQ(Line(e, 2), "\tREADME.TXT\t1234\t94-03-05   09:07A   Deflated\tDOCS\t");
  EXPECT_EQ(Line(e, 3), "");
  EXPECT_EQ(Line(e, -1), "");
}

TEST(ListingLine, HoursYearsAndFieldsWithoutTheirEnd) {
  struct Case {
    int y, h, m;
    const char* stamp;
  } cases[] = {
      {1994, 0, 30, "03-05-94   00:30A"},  {1994, 12, 30, "03-05-94   12:30P"},
      {1994, 13, 5, "03-05-94   01:05P"},  {1994, 11, 59, "03-05-94   11:59A"},
      {2000, 23, 0, "03-05-100   11:00P"}, {2107, 1, 1, "03-05-207   01:01A"},
  };
  for (const Case& c : cases) {
    ArcEntry e = Entry("a", " ", "Stored", Date(c.y, 3, 5), Time(c.h, c.m), 0);
    EXPECT_EQ(Line(e, 0), std::string("\ta\t0\t") + c.stamp + "   Stored\t \t");
  }
  // A record whose text fields fill their whole width without a NUL stays within them.
  ArcEntry full{};
  std::memset(full.Name, 'N', sizeof full.Name);
  std::memset(full.Path, 'P', sizeof full.Path);
  std::memset(full.Method, 'M', sizeof full.Method);
  full.Date = 0xFFFF;
  full.Time = 0xFFFF;
  full.Size = 0xFFFFFFFF;
  char out[200];
  size_t n = arcview::FormatListingLine(full, 0, out, sizeof out);
  EXPECT_LE(n, arcview::kMaxLineChars);
  EXPECT_EQ(std::string(out).find(std::string(14, 'N')), std::string::npos);
  EXPECT_NE(std::string(out).find("4294967295"), std::string::npos);
  // Copied, the line loses its leading and trailing tab, and fits the per-line block size.
  const char* start;
  size_t len = arcview::TrimmedLine(out, n, &start);
  EXPECT_EQ(start, out + 1);
  EXPECT_EQ(len, n - 2);
  EXPECT_LE(len + 2, arcview::kCopyBytesPerLine);
}
