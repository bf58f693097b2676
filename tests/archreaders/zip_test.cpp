// The ZIP directory reader on archives written by the test itself.
#include <gtest/gtest.h>
#include <tess/hooks.h>
#include <unistd.h>
#include <zlib.h>

#include "arc_dump.h"
#include "archive_writers.h"
#include "zkzp.h"

using namespace arcfix;

namespace {

ReadResult ReadZipBytes(const Bytes& bytes, const std::string& name = "t.zip") {
  std::string path = TempPath(name);
  EXPECT_TRUE(WriteFile(path, bytes));
  ReadResult r = RunReader(&zkzp::ReadZipFile, path);
  ::unlink(path.c_str());
  return r;
}

ZipMember Named(const std::string& name) {
  ZipMember m;
  m.name = name;
  return m;
}

}  // namespace

TEST(ZipReader, NamesAndDirectories) {
  struct Case {
    std::string stored, name, path;
  } cases[] = {
      {"docs/readme.txt", "readme.txt", "docs"},
      {"readme.txt", "readme.txt", " "},
      {"averylongname.text", "averylongname.text", " "},  // 18 characters, no directory
      {"docs/", "", "docs"},
      {"a/b/c/x.c", "x.c", "a/b/c"},
      {"a/b/averylongname.text", "averylongname.text", "a/b"},
      {"twelve.chars", "twelve.chars", " "},
      {"/abs.txt", "abs.txt", "/"},
      {"tab\there.txt", "tab?here.txt", " "},  // control bytes never reach the listing
      {std::string("nul\0name", 8), "nul?name", " "},
      {std::string(100, 'd') + "/f.txt", "f.txt", std::string(100, 'd')},  // never cut
      {std::string(300, 'n'), std::string(300, 'n'), " "},
      {"caf\x82/na\x8Bve.txt", "na\xEFve.txt", "caf\xE9"},  // code page 437 shown in ANSI
  };
  std::vector<ZipMember> members;
  for (const Case& c : cases) members.push_back(Named(c.stored));
  ReadResult r = ReadZipBytes(BuildZip(members));
  ASSERT_EQ(r.answer, 1);
  ASSERT_EQ(r.entries.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); i++) {
    SCOPED_TRACE(cases[i].stored);
    EXPECT_EQ(std::string(r.entries[i].Name), cases[i].name);
    EXPECT_EQ(std::string(r.entries[i].Path), cases[i].path);
  }
  EXPECT_TRUE(r.workFreed);
}

// Names flagged UTF-8, and the Unicode path field while its CRC matches the stored name, are
// decoded to the viewer's ANSI characters ('?' for a character ANSI lacks); other names are
// code page 437.
TEST(ZipReader, Utf8NamesAndTheUnicodePathField) {
  auto unicodeField = [](const std::string& stored, const std::string& utf8, uint32_t crcDelta) {
    uint32_t crc = static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(stored.data()),
                                               static_cast<uInt>(stored.size()))) +
                   crcDelta;
    std::string f = "\x75\x70";
    f += static_cast<char>((5 + utf8.size()) & 0xFF);
    f += static_cast<char>((5 + utf8.size()) >> 8);
    f += '\x01';
    for (int i = 0; i < 4; i++) f += static_cast<char>(crc >> (8 * i));
    return f + utf8;
  };
  std::vector<ZipMember> m(4);
  m[0].name = "caf\xC3\xA9/\xE2\x82\xAC.txt";
  m[0].flags = 1u << 11;
  m[1].name = "\xE6\x97\xA5.txt";
  m[1].flags = 1u << 11;
  m[2].name = "old.txt";
  m[2].extra = unicodeField("old.txt", "n\xC3\xA9w.txt", 0);
  m[3].name = "stale\x82.txt";
  m[3].extra = unicodeField("stale\x82.txt", "new.txt", 1);  // renamed since: not used
  ReadResult r = ReadZipBytes(BuildZip(m));
  ASSERT_EQ(r.answer, 1);
  ASSERT_EQ(r.entries.size(), 4u);
  EXPECT_EQ(r.entries[0].Name, "\x80.txt");
  EXPECT_EQ(r.entries[0].Path, "caf\xE9");
  EXPECT_EQ(r.entries[1].Name, "?.txt");
  EXPECT_EQ(r.entries[2].Name, "n\xE9w.txt");
  EXPECT_EQ(r.entries[3].Name, "stale\xE9.txt");
}

TEST(ZipReader, MethodsSizesAndStamps) {
  const char* expected[] = {"Stored",       "Shrunk",    "Reduced",   "Reduced",  "Reduced",
                            "Reduced",      "Imploded",  "Tokenized", "Deflated", "Deflate64",
                            "DCL Imploded", "Method 11", "BZIP2"};
  std::vector<ZipMember> members;
  for (uint16_t m = 0; m <= 12; m++) {
    ZipMember z = Named("f" + std::to_string(m));
    z.method = m;
    z.size = 0xFFFFFFF0u + m % 5;
    z.date = DosDate(2000 + m, 1 + m % 12, 1 + m);
    z.time = DosTime(m, 59 - m);
    members.push_back(z);
  }
  ReadResult r = ReadZipBytes(BuildZip(members));
  ASSERT_EQ(r.answer, 1);
  ASSERT_EQ(r.entries.size(), 13u);
  for (int m = 0; m <= 12; m++) {
    EXPECT_EQ(r.entries[m].Method, expected[m]) << m;
    EXPECT_EQ(+r.entries[m].Size, 0xFFFFFFF0u + m % 5);
    EXPECT_EQ(+r.entries[m].Date, DosDate(2000 + m, 1 + m % 12, 1 + m));
    EXPECT_EQ(+r.entries[m].Time, DosTime(m, 59 - m));
  }
  EXPECT_EQ(r.lines[8], "f8| |Deflated|2008-09-09 08:51|4294967283");
}

TEST(ZipReader, RefusesWhatIsNotAListableArchive) {
  // A directory neither at its stated offset nor right before the end record.
  ZipOptions pastEnd;
  pastEnd.dirOffset = 0x7ffffff0;
  pastEnd.statedDirSize = 10;
  ZipOptions countZero;
  countZero.diskCount = countZero.totalCount = 0;
  Bytes good = BuildZip({Named("a.txt"), Named("b.txt")});
  Bytes badSignature = good;
  badSignature[badSignature.find("PK\x01\x02") + 2] = 'X';
  Bytes nameRunsPast = good;
  // The last record's name length runs past the directory.
  size_t lastRecord = nameRunsPast.rfind(std::string("PK\x01\x02", 4));
  nameRunsPast[lastRecord + 28] = '\xff';
  nameRunsPast[lastRecord + 29] = '\xff';
  // A Zip64 archive: the end record's offset marked all-ones, the real one in the Zip64 end
  // record, which this reader does not read.
  ZipOptions zip64Marked;
  zip64Marked.dirOffset = 0xFFFFFFFF;
  zip64Marked.statedDirSize = 10;
  struct Case {
    const char* what;
    Bytes bytes;
    int reason;
    const char* words;
  } cases[] = {
      {"empty archive (end record only)", BuildZip({}), TESS_REFUSE_EMPTY, "the archive is empty"},
      {"no end record", Bytes("PK\x03\x04 just a local header"), TESS_REFUSE_NOT_FORMAT,
       "not a ZIP archive: no end-of-directory record"},
      {"a file shorter than an end record", Bytes("PK\x05\x06", 4), TESS_REFUSE_NOT_FORMAT,
       "not a ZIP archive: the file is too short"},
      {"zero-length file", Bytes(), TESS_REFUSE_NOT_FORMAT, "too short"},
      {"directory neither at its offset nor before the end record", BuildZip({Named("a")}, pastEnd),
       TESS_REFUSE_DAMAGED, "the central directory is not where the end record places it"},
      {"Zip64 marks in the end record", BuildZip({Named("a")}, zip64Marked),
       TESS_REFUSE_UNSUPPORTED, "Zip64 archives are not supported"},
      {"count 0 in both end record fields", BuildZip({Named("a")}, countZero), TESS_REFUSE_EMPTY,
       "the archive is empty"},
      {"first record without its signature", badSignature, TESS_REFUSE_DAMAGED,
       "the central directory is not where the end record places it"},
      {"name running past the directory", nameRunsPast, TESS_REFUSE_DAMAGED,
       "a record of the central directory is damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReadResult r = ReadZipBytes(c.bytes);
    EXPECT_EQ(r.answer, 0);
    EXPECT_EQ(r.refusal, c.reason);
    EXPECT_NE(r.refusalText.find(c.words), std::string::npos) << r.refusalText;
    EXPECT_TRUE(r.entries.empty());
    EXPECT_TRUE(r.workFreed);
  }
  // A listed archive gives no reason.
  EXPECT_EQ(ReadZipBytes(good).refusal, TESS_REFUSE_NONE);
}

// Offsets are unsigned 32-bit: a directory anywhere below 4 GB is reached, past 2 GB included.
// The archive is a sparse file, its gigabytes of member data holes.
TEST(ZipReader, DirectoryPastTwoGigabytesIsListed) {
  for (uint64_t dirAt : {uint64_t{0x80000010}, uint64_t{0xFFFF0000}}) {
    SCOPED_TRACE(dirAt);
    ZipOptions o;
    o.dirOffset = static_cast<long>(dirAt);
    Bytes zip = BuildZip({Named("far/away.txt"), Named("b.bin")}, o);
    Bytes tail = zip.substr(zip.find(std::string("PK\x01\x02", 4)));
    std::string path = TempPath("far.zip");
    ASSERT_TRUE(WriteSparseFile(path, dirAt + tail.size(), {{0, zip.substr(0, 4)}, {dirAt, tail}}));
    ReadResult r = RunReader(&zkzp::ReadZipFile, path);
    ::unlink(path.c_str());
    ASSERT_EQ(r.answer, 1) << r.refusalText;
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0], "away.txt|far|Stored|1994-03-05 12:00|0");
  }
}

TEST(ZipReader, EndRecordBehindTheLongestComment) {
  ZipOptions o;
  o.comment = std::string(65535, 'c');
  // A fake end-record signature inside the comment whose own comment would overrun the file
  // must not be taken for the real one.
  o.comment.replace(100, 4, std::string("PK\x05\x06", 4));
  ReadResult r = ReadZipBytes(BuildZip({Named("x/y.txt")}, o));
  ASSERT_EQ(r.answer, 1);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0], "y.txt|x|Stored|1994-03-05 12:00|0");
}

TEST(ZipReader, DirectoryStatedTooSmallIsReadWithHundredBytesPerMember) {
  ZipOptions o;
  o.statedDirSize = 10;
  std::vector<ZipMember> members = {Named("one"), Named("two"), Named("three")};
  ReadResult r = ReadZipBytes(BuildZip(members, o));
  ASSERT_EQ(r.answer, 1);
  EXPECT_EQ(r.entries.size(), 3u);
}

TEST(ZipReader, CountsThatDisagreeWithTheDirectory) {
  // A count larger than the directory (a writer that put 0xFFFF there): the records present.
  ZipOptions big;
  big.diskCount = big.totalCount = 0xFFFF;
  EXPECT_EQ(ReadZipBytes(BuildZip({Named("a"), Named("b")}, big)).entries.size(), 2u);
  // A disk count of 0 with the right total: walked by the total.
  ZipOptions disk0;
  disk0.diskCount = 0;
  EXPECT_EQ(ReadZipBytes(BuildZip({Named("a"), Named("b")}, disk0)).entries.size(), 2u);
  // A count smaller than the directory: that many members.
  ZipOptions small;
  small.diskCount = small.totalCount = 1;
  EXPECT_EQ(ReadZipBytes(BuildZip({Named("a"), Named("b")}, small)).entries.size(), 1u);
}

TEST(ZipReader, SelfExtractingStubs) {
  // The directory at its stated offset (the stub counted), or, when the offsets count from the
  // archive's own start, found right before the end record.
  ZipOptions fileOffsets;
  fileOffsets.prefix = "MZ" + std::string(4000, '\x90');
  ZipOptions archiveOffsets = fileOffsets;
  archiveOffsets.offsetsFromArchive = true;
  for (const ZipOptions& o : {fileOffsets, archiveOffsets}) {
    ReadResult r = ReadZipBytes(BuildZip({Named("setup/run.exe")}, o), "sfx.exe");
    ASSERT_EQ(r.answer, 1);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0], "run.exe|setup|Stored|1994-03-05 12:00|0");
  }
}

TEST(ZipReader, ListsTheMostMembersAnEndRecordCounts) {
  std::vector<ZipMember> members(65535);
  for (size_t i = 0; i < members.size(); i++) {
    members[i].name = "d" + std::to_string(i % 7) + "/f" + std::to_string(i);
    members[i].size = static_cast<uint32_t>(i);
  }
  Bytes zip = BuildZip(members);
  ASSERT_GT(zip.size(), 65536u * 40);  // a directory far beyond 64 KB
  ReadResult r = ReadZipBytes(zip);
  ASSERT_EQ(r.answer, 1);
  ASSERT_EQ(r.entries.size(), 65535u);
  EXPECT_EQ(r.lines[65534], "f65534|d0|Stored|1994-03-05 12:00|65534");
  EXPECT_EQ(r.lines[40000], "f40000|d2|Stored|1994-03-05 12:00|40000");
}

TEST(ZipReader, UnopenableFileAnswersThree) {
  BoxRecorder boxes;
  ReadResult r = RunReader(&zkzp::ReadZipFile, "/nonexistent/dir/a.zip");
  EXPECT_EQ(r.answer, 3);
  EXPECT_EQ(r.refusal, TESS_REFUSE_CANT_OPEN);
  // One box; its text comes from the loaded reader's own string table, checked through the
  // viewer (tests/archview).
  EXPECT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(TessOpenFileCount(), 0);
}

TEST(ZipReader, OutOfMemoryAnswersFourAndLeaksNothing) {
  std::string path = TempPath("oom.zip");
  ASSERT_TRUE(WriteFile(path, BuildZip({Named("a"), Named("b/c")})));
  // The tail buffer, the listing and the directory buffer in turn.
  for (int nth = 1; nth <= 3; nth++) {
    SCOPED_TRACE(nth);
    DWORD before = 0, after = 0;
    uint64_t bytes, allocs;
    TessMemoryStats(&before, &bytes, &allocs);
    TessFailAllocation(nth, 1);
    ReadResult r = RunReader(&zkzp::ReadZipFile, path);
    TessFailAllocation(0, 0);
    TessMemoryStats(&after, &bytes, &allocs);
    EXPECT_EQ(r.answer, 4);
    EXPECT_EQ(r.refusal, TESS_REFUSE_NO_MEMORY);
    EXPECT_TRUE(r.entries.empty());
    EXPECT_EQ(after, before);
  }
  EXPECT_EQ(RunReader(&zkzp::ReadZipFile, path).answer, 1);
  EXPECT_EQ(TessOpenFileCount(), 0);
  ::unlink(path.c_str());
}

TEST(ZipReader, EveryTruncationIsRefusedOrListedWithinBounds) {
  ZipOptions o;
  o.comment = "archive comment";
  Bytes zip = BuildZip({Named("a/b.txt"), Named("averylongname.text"), Named("d/")}, o);
  for (size_t n = 0; n < zip.size(); n++) {
    ReadResult r = ReadZipBytes(zip.substr(0, n));
    EXPECT_TRUE(r.answer == 0 || r.answer == 1) << n;
    EXPECT_TRUE(r.workFreed);
  }
  // And every single corrupted byte of the directory and end record.
  size_t dir = zip.find(std::string("PK\x01\x02", 4));
  for (size_t i = dir; i < zip.size(); i++) {
    Bytes bad = zip;
    bad[i] = static_cast<char>(bad[i] ^ 0xA5);
    ReadResult r = ReadZipBytes(bad);
    EXPECT_TRUE(r.answer == 0 || r.answer == 1) << i;
  }
}
