// The LZH directory reader on archives written by the test itself.
#include <gtest/gtest.h>
#include <tess/hooks.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "arc_dump.h"
#include "archive_writers.h"
#include "zklz.h"

using namespace arcfix;

namespace {

// Writes bytes built by BuildLzh to a temporary file, lists it with zklz::ReadZipFile through
// RunReader and hands back the outcome. Most tests here run through it and then check the answer,
// the dumped lines, the entries or the refusal. The file is removed once the reader has run, so a
// result must stand without it. The name counts as well as the bytes: the self-extracting cases
// get different answers for the same stub under .exe and .lzh.
ReadResult ReadLzhBytes(const Bytes& bytes, const std::string& name = "t.lzh") {
  std::string path = TempPath(name);
  EXPECT_TRUE(WriteFile(path, bytes));
  ReadResult r = RunReader(&zklz::ReadZipFile, path);
  ::unlink(path.c_str());
  return r;
}

// The original size is twice the packed size, so the last column of an expected line cannot come
// from the wrong header field: the default 3 packed bytes must be listed as 6, and 0 stays 0.
LzhMember Member(int level, const std::string& name, const std::string& dir = "",
                 uint32_t packed = 3) {
  LzhMember m;
  m.level = level;
  m.name = name;
  m.directory = dir;
  m.packed = packed;
  m.originalSize = packed * 2;
  return m;
}

// Level-2 stamps are Unix times shown in local time: pin the zone.
class LzhReader : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    // Changing the variable alone is not enough: tzset makes the C library take up the new zone
    // before stamps are converted.
    tzset();
  }
};

}  // namespace

// An expected line reads name|directory|method|date and time|original size. Directory extensions
// separate their parts with 0xFF, level-0 names use a slash or backslash, and both must come out
// with backslashes and no trailing one.
TEST_F(LzhReader, NamesAndDirectoriesOfEachLevel) {
  struct Case {
    LzhMember m;
    std::string line;
  } cases[] = {
      {Member(0, "README.TXT"), "README.TXT||-lh0-|1994-03-05 12:00|6"},
      {Member(0, "SUB\\FILE.TXT"), "FILE.TXT|SUB|-lh0-|1994-03-05 12:00|6"},
      {Member(0, "a/b/c.txt"), "c.txt|a\\b|-lh0-|1994-03-05 12:00|6"},
      {Member(0, "longfilename.text"), "longfilename.text||-lh0-|1994-03-05 12:00|6"},
      {Member(1, "hello.txt"), "hello.txt||-lh0-|1994-03-05 12:00|6"},
      {Member(1, "hello.txt", "sub\xffsub2\xff"), "hello.txt|sub\\sub2|-lh0-|1994-03-05 12:00|6"},
      {Member(1, "", "onlydir\xff", 0), "|onlydir|-lh0-|1994-03-05 12:00|0"},
      {Member(2, "two.txt", "x\xffy\xff"), "two.txt|x\\y|-lh0-|1994-03-05 12:00|6"},
      {Member(2, "averylongname.c", "d\xff"), "averylongname.c|d|-lh0-|1994-03-05 12:00|6"},
      {Member(1, "ctl\x07.txt"), "ctl?.txt||-lh0-|1994-03-05 12:00|6"},
      // A name that starts with NUL is shown as "?" and the members after it still follow.
      {Member(0, std::string("\0hidden", 7)), "?||-lh0-|1994-03-05 12:00|6"},
      {Member(2, std::string("\0", 1)), "?||-lh0-|1994-03-05 12:00|6"},
      {Member(0, std::string("amiga.txt\0a comment", 19)), "amiga.txt||-lh0-|1994-03-05 12:00|6"},
  };
  std::vector<LzhMember> members;
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    members.push_back(c.m);
    expected.push_back(c.line);
  }
  // Index 4 is the plain level-1 "hello.txt". Its method is changed here and in the expected line
  // together, so the method column is checked with a second value. Inserting a case above it
  // shifts the index.
  members[4].method = "-lh5-";
  expected[4] = "hello.txt||-lh5-|1994-03-05 12:00|6";
  ReadResult r = ReadLzhBytes(BuildLzh(members));
  ASSERT_EQ(r.answer, 1);
  EXPECT_EQ(r.lines, expected);
  EXPECT_TRUE(r.workFreed);
}

TEST_F(LzhReader, LevelTwoHeaderOfPaddedSize) {
  // A header whose size has a low byte of 0 carries a padding byte; it is not the end marker.
  for (size_t n = 1; n < 300; n++) {
    // The name runs from 1 to 200 characters and the directory from 0 to 149, which moves the
    // header size across a multiple of 256: n = 150 already gives 151 + 75 = 226 bytes of text
    // before the fixed fields. A reader that took the low byte 0 for the end marker would lose
    // "after", hence the check for two entries.
    LzhMember m = Member(2, std::string(n % 200 + 1, 'f'), std::string(n / 2, 'd'));
    Bytes lzh = BuildLzh({m, Member(0, "after")});
    ReadResult r = ReadLzhBytes(lzh);
    ASSERT_EQ(r.answer, 1) << n;
    ASSERT_EQ(r.entries.size(), 2u) << n;
    EXPECT_EQ(r.entries[1].Name, "after");
  }
}

TEST_F(LzhReader, EmptyMembersAreCountedAndListedInBothPasses) {
  // The two members without data sit between members that have some. A packed size of 0 must
  // neither end the chain nor be skipped, or the later lines would shift; "last" shows 8 because
  // its 4 packed bytes are doubled.
  ReadResult r = ReadLzhBytes(BuildLzh({Member(0, "a", "", 5), Member(1, "", "dir\xff", 0),
                                        Member(0, "empty", "", 0), Member(2, "last", "", 4)}));
  ASSERT_EQ(r.answer, 1);
  ASSERT_EQ(r.lines.size(), 4u);
  EXPECT_EQ(r.lines[2], "empty||-lh0-|1994-03-05 12:00|0");
  EXPECT_EQ(r.lines[3], "last||-lh0-|1994-03-05 12:00|8");
}

TEST_F(LzhReader, AnArchiveThatEndsAtOnceListsNothing) {
  // A lone zero byte is just the end marker: a valid empty archive, answered with 1 and no entries
  // rather than with a refusal.
  ReadResult r = ReadLzhBytes(Bytes(1, '\0'));
  EXPECT_EQ(r.answer, 1);
  EXPECT_TRUE(r.entries.empty());
  // A missing end marker ends the chain as well.
  EXPECT_EQ(ReadLzhBytes(BuildLzh({Member(0, "x")}, {}, false)).entries.size(), 1u);
}

TEST_F(LzhReader, SelfExtractingArchives) {
  // The two letters of "MZ" count towards the stub, so the first header lies at 2 + 1943 = 1945.
  // The far stub puts it at 70,002, past the 65,536 bytes that are searched.
  Bytes stub1945 = "MZ" + std::string(1943, '\x90');
  Bytes stubOdd = "MZ" + std::string(22959, '\x90');  // first header at 22961
  Bytes stubFar = "MZ" + std::string(70000, '\x90');  // first header beyond the first 64 KB
  std::vector<LzhMember> members = {Member(0, "SUB\\FILE.TXT"), Member(1, "B.TXT")};
  // The same 1945-byte stub is accepted under .exe in either letter case and refused under .lzh,
  // so the search depends on the extension. "plain.exe" has no stub and must still be read from
  // its first byte.
  struct Case {
    const char* name;
    Bytes prefix;
    int answer;
  } cases[] = {
      {"archive.exe", stub1945, 1}, {"ARCHIVE.EXE", stub1945, 1}, {"setup.Exe", stubOdd, 1},
      {"far.exe", stubFar, 0},      {"archive.lzh", stub1945, 0}, {"plain.exe", {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadResult r = ReadLzhBytes(BuildLzh(members, c.prefix), c.name);
    EXPECT_EQ(r.answer, c.answer);
    // A stub without an archive in reach is named as such; a stub read as an archive is not.
    if (c.answer == 0) {
      EXPECT_EQ(r.refusal, TESS_REFUSE_NOT_FORMAT);
      if (std::string(c.name) == "far.exe") {
        EXPECT_EQ(r.refusalText,
                  "no LZH archive found in the first 64 KB of this self-extracting file");
      }
    }
    if (c.answer == 1) {
      ASSERT_EQ(r.lines.size(), 2u);
      EXPECT_EQ(r.lines[0], "FILE.TXT|SUB|-lh0-|1994-03-05 12:00|6");
    }
  }
  // Stub bytes that merely look like a method ("-lh5-" with a wrong checksum) are passed over.
  Bytes decoy = "MZ" + std::string(500, '\x90') + "\x20\x00-lh5-" + std::string(600, '\x90');
  ReadResult r = ReadLzhBytes(BuildLzh(members, decoy), "decoy.exe");
  ASSERT_EQ(r.answer, 1);
  EXPECT_EQ(r.lines.size(), 2u);
}

TEST_F(LzhReader, DamagedHeadersAnswerZero) {
  LzhMember dirPast = Member(1, "f", "dir\xff");
  Bytes good = BuildLzh({dirPast});
  // Cut inside the directory extension: it runs past the end of the file.
  Bytes cutInDir = good.substr(0, good.find("dir") + 2);
  Bytes badMethod = BuildLzh({Member(0, "x")});
  // Offset 2 is the opening dash of the method, after one byte of header size and one of checksum.
  badMethod[2] = 'X';
  Bytes badLevel = BuildLzh({Member(0, "x")});
  // Offset 20 holds the level, which decides how the rest of the header is laid out; no layout
  // belongs to 7.
  badLevel[20] = 7;
  Bytes extTooSmall = BuildLzh({Member(1, "f", "d\xff")});
  // An extension header needs at least 3 bytes, one for its type and two for the size of the next.
  // The size field follows the system byte 'M', and the member name ahead of it is lower case so
  // that the search does not stop early.
  extTooSmall[extTooSmall.find('M') + 1] = 2;  // first extension header of size 2
  constexpr int kNotLzh = TESS_REFUSE_NOT_FORMAT;
  constexpr const char* kNoHeader = "not an LZH archive: no valid member header";
  struct Case {
    const char* what;
    Bytes bytes;
    int reason;
    const char* words;
  } cases[] = {
      {"directory running past the end", cutInDir, kNotLzh, kNoHeader},
      {"not a method", badMethod, kNotLzh, kNoHeader},
      {"unknown level", badLevel, kNotLzh, kNoHeader},
      {"extension header below its minimum size", extTooSmall, kNotLzh, kNoHeader},
      {"a header with neither name nor directory", BuildLzh({Member(0, "")}), kNotLzh,
       "the first member has no name"},
      {"name longer than the header",
       Bytes("\x05\x00-lh0-\0\0\0\0\0\0\0\0\0\0\0\0\x20\x00\x40x", 23), kNotLzh, kNoHeader},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReadResult r = ReadLzhBytes(c.bytes);
    EXPECT_EQ(r.answer, 0);
    EXPECT_EQ(r.refusal, c.reason);
    // The words are looked for inside the refusal text, so the reader may say more around them.
    EXPECT_NE(r.refusalText.find(c.words), std::string::npos) << r.refusalText;
    EXPECT_TRUE(r.entries.empty());
    EXPECT_TRUE(r.workFreed);
  }
  // Member data cut short: the member is listed, the chain ends there.
  Bytes truncatedData = BuildLzh({Member(0, "a"), Member(0, "b", "", 100)});
  // Taking 50 bytes off the end cuts into the 100 data bytes of "b" and leaves its header whole,
  // which is why both members are still listed.
  ReadResult r = ReadLzhBytes(truncatedData.substr(0, truncatedData.size() - 50));
  EXPECT_EQ(r.answer, 1);
  EXPECT_EQ(r.entries.size(), 2u);
}

TEST_F(LzhReader, PackedSizeNearTheTopDoesNotWrap) {
  LzhMember m = Member(0, "huge");
  // Only the size stated in the header is changed; the data written stays short. In 32 bits, a
  // header ending at offset 28 plus 0xFFFFFFFF would give 27 and send the reader back into the
  // same header. The sum must land past the end of the file instead, leaving one entry.
  m.statedPacked = 0xFFFFFFFF;
  ReadResult r = ReadLzhBytes(BuildLzh({m, Member(0, "next")}));
  EXPECT_EQ(r.answer, 1);
  EXPECT_EQ(r.entries.size(), 1u);
}

// The chain is followed past 2 GB: members behind gigabytes of data (holes of a sparse file)
// are listed, up to the last below 4 GB.
TEST_F(LzhReader, MembersPastTwoGigabytesAreListed) {
  LzhMember big = Member(0, "BIG.DAT", "", 0);
  big.statedPacked = 0xC0000000;  // 3 GB of member data
  Bytes first = LzhHeader(big);
  LzhMember next = Member(2, "next.txt", "d\xff", 0);
  // Subtracting the first header's size cancels it out of the sum: the third header starts at
  // 0xC0000000 + 0x3FFF0000 = 0xFFFF0000 plus the size of the second header, just under 4 GB.
  next.statedPacked = 0x3FFF0000 - static_cast<long>(first.size());
  const uint64_t second = first.size() + 0xC0000000ull;
  Bytes secondHeader = LzhHeader(next);
  const uint64_t third = second + secondHeader.size() + static_cast<uint64_t>(next.statedPacked);
  Bytes last = BuildLzh({Member(1, "last.txt")});
  std::string path = TempPath("far.lzh");
  // Only the three headers and the last member's data are written. The gigabytes between them are
  // holes, so the test needs a file system that supports sparse files.
  ASSERT_TRUE(WriteSparseFile(path, third + last.size(),
                              {{0, first}, {second, secondHeader}, {third, last}}));
  ReadResult r = RunReader(&zklz::ReadZipFile, path);
  ::unlink(path.c_str());
  ASSERT_EQ(r.answer, 1) << r.refusalText;
  ASSERT_EQ(r.lines.size(), 3u);
  EXPECT_EQ(r.lines[1], "next.txt|d|-lh0-|1994-03-05 12:00|0");
  EXPECT_EQ(r.lines[2], "last.txt||-lh0-|1994-03-05 12:00|6");
  EXPECT_GT(third, 0xF0000000ull);
}

TEST_F(LzhReader, ListsAsManyMembersAsAListingHolds) {
  std::vector<LzhMember> members;
  for (int i = 0; i < 65536; i++) {
    LzhMember m = Member(i % 3, "f" + std::to_string(i), i % 3 ? "d\xff" : "", i % 2);
    // Level 0 has no extension headers, so the directory goes into the name. All three levels then
    // list the same directory "d".
    if (m.level == 0) m.name = "d\\" + m.name;
    members.push_back(m);
  }
  ReadResult r = ReadLzhBytes(BuildLzh(members));
  ASSERT_EQ(r.answer, 1);
  ASSERT_EQ(r.entries.size(), 65535u);  // the 65,536th is beyond a 16-bit count
  // 65534 % 3 is 2 and 65534 % 2 is 0: the last entry that fits is a level-2 member without data.
  // 30001 gives level 1 with 1 packed byte, hence the size of 2 below.
  EXPECT_EQ(r.lines[65534], "f65534|d|-lh0-|1994-03-05 12:00|0");
  EXPECT_EQ(r.lines[30001], "f30001|d|-lh0-|1994-03-05 12:00|2");
}

TEST_F(LzhReader, UnopenableFileAndMemoryFailures) {
  {
    BoxRecorder boxes;
    ReadResult r = RunReader(&zklz::ReadZipFile, "/nonexistent/a.lzh");
    // A file that cannot be opened has its own answer, distinct from the 0 of a file in another
    // format, and puts up exactly one box.
    EXPECT_EQ(r.answer, 3);
    EXPECT_EQ(r.refusal, TESS_REFUSE_CANT_OPEN);
    EXPECT_EQ(boxes.texts.size(), 1u);
  }

  std::string path = TempPath("oom.lzh");
  ASSERT_TRUE(WriteFile(path, BuildLzh({Member(0, "a"), Member(1, "b")})));
  for (int nth = 1; nth <= 2; nth++) {  // the window, then the listing
    DWORD before = 0, after = 0;
    uint64_t bytes, allocs;
    TessMemoryStats(&before, &bytes, &allocs);
    // The failure is armed after the first count and switched off before the second, so that it
    // strikes only inside the reader. The archive is written ahead of the loop for the same
    // reason.
    TessFailAllocation(nth, 1);
    ReadResult r = RunReader(&zklz::ReadZipFile, path);
    TessFailAllocation(0, 0);
    TessMemoryStats(&after, &bytes, &allocs);
    EXPECT_EQ(r.answer, 4) << nth;
    EXPECT_EQ(r.refusal, TESS_REFUSE_NO_MEMORY) << nth;
    // An equal count of live blocks shows that the failed run gave back what it had taken,
    // including the window when the listing is the allocation that fails.
    EXPECT_EQ(after, before) << nth;
  }
  EXPECT_EQ(TessOpenFileCount(), 0);
  ::unlink(path.c_str());
}

TEST_F(LzhReader, EveryTruncationAndCorruptionStaysWithinBounds) {
  // The last directory is split into two literals because a hex escape takes every hex digit after
  // it: written together, the "f" would become part of the escape.
  Bytes lzh = BuildLzh({Member(0, "SUB\\A.TXT"), Member(1, "b.txt", "d\xff"),
                        Member(2, "c.txt",
                               "e\xff"
                               "f\xff")});
  for (size_t n = 0; n <= lzh.size(); n++) {
    // A cut may leave a readable chain or none, so both answers pass. What must hold at each
    // length, from an empty file to the whole archive, is that no other answer appears and the
    // work memory is freed.
    ReadResult r = ReadLzhBytes(lzh.substr(0, n));
    EXPECT_TRUE(r.answer == 0 || r.answer == 1) << n;
    EXPECT_TRUE(r.workFreed);
  }
  for (size_t i = 0; i < lzh.size(); i++) {
    Bytes bad = lzh;
    // XOR with a nonzero value is sure to change the byte. Even offsets are read as .lzh and odd
    // ones as .exe, so damaged input also goes through the search behind a stub.
    bad[i] = static_cast<char>(bad[i] ^ 0x5A);
    ReadResult r = ReadLzhBytes(bad, i % 2 ? "x.exe" : "x.lzh");
    EXPECT_TRUE(r.answer == 0 || r.answer == 1) << i;
  }
}

// Level 3 (the OS/2 archiver of the 2.x series): 32-bit sizes, a 4-byte next-size after each
// extension header, the name and directory in extensions, a Unix time.
TEST_F(LzhReader, LevelThreeHeaders) {
  auto put32 = [](Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto member = [&](const std::string& name, const std::string& dir, const std::string& data) {
    std::vector<std::pair<uint8_t, std::string>> exts = {{0x01, name}};
    if (!dir.empty()) exts.push_back({0x02, dir});
    Bytes ext;
    for (size_t i = 0; i < exts.size(); i++) {
      ext.push_back(exts[i].first);
      ext.insert(ext.end(), exts[i].second.begin(), exts[i].second.end());
      // Each extension states the size of the one after it: its text plus 5, for the type byte and
      // this 4-byte field. After "inner.c" comes the 8-byte directory, so 13 is written; 0 ends
      // the list.
      uint32_t next =
          i + 1 < exts.size() ? static_cast<uint32_t>(exts[i + 1].second.size() + 5) : 0;
      put32(ext, next);
    }
    // Level 3 opens with the width of its size fields, 4, where the lower levels keep a header
    // size. The level byte still falls at offset 20.
    Bytes h = {4, 0};
    for (char c : std::string("-lh0-")) h.push_back(static_cast<uint8_t>(c));
    put32(h, static_cast<uint32_t>(data.size()));
    put32(h, static_cast<uint32_t>(data.size()));
    put32(h, 762868800);  // 1994-03-05 12:00:00 UTC
    h.push_back(0x20);
    h.push_back(3);
    h.push_back(0);  // CRC
    h.push_back(0);
    h.push_back('U');
    // The fixed part up to and including the next field is 32 bytes, and the total covers the
    // extensions but not the data: "readme.txt" gives 32 + 15 = 47. The field after it holds 15,
    // the size of the first extension.
    put32(h, static_cast<uint32_t>(32 + ext.size()));
    put32(h, static_cast<uint32_t>(exts[0].second.size() + 5));
    h.insert(h.end(), ext.begin(), ext.end());
    h.insert(h.end(), data.begin(), data.end());
    return h;
  };
  Bytes archive = member("readme.txt", "", "hello\n");
  Bytes second = member("inner.c", "src\xFFlib\xFF", "int x;\n");
  archive.insert(archive.end(), second.begin(), second.end());
  archive.push_back(0);
  ReadResult r = ReadLzhBytes(archive);
  ASSERT_EQ(r.answer, 1) << r.refusalText;
  EXPECT_EQ(r.lines, (std::vector<std::string>{"readme.txt||-lh0-|1994-03-05 12:00|6",
                                               "inner.c|src\\lib|-lh0-|1994-03-05 12:00|7"}));
}
