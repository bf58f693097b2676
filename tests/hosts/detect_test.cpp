// File type detection over the sample corpus (every file detected as its folder's format) and
// over crafted near-misses: text that starts like a signature, truncated headers, damaged
// compound files.
#include <gtest/gtest.h>
#include <hostcore/detect.h>
#include <tess/hooks.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "testenv.h"

namespace fs = std::filesystem;
using hostcore::Detect;
using hostcore::DetectFile;
using hostcore::MemorySource;

namespace {

// The picture folders share type 2; the detection names the picture format itself.
const std::map<std::string, int> kFolderTypes = {
    {"text", 0},     {"wp5", 5},       {"wp6", 22},      {"word", 4},       {"amipro", 6},
    {"workswp", 19}, {"wks_wk1", 9},   {"wk3_wk4", 11},  {"excel234", 10},  {"excel5", 24},
    {"qpw", 14},     {"works_ss", 23}, {"works_db", 20}, {"works3_db", 25}, {"zip", 12},
    {"lzh", 13},     {"bmp", 2},       {"pcx", 2},       {"tiff", 2},       {"gif", 2},
    {"wmf", 16},     {"wav", 15},
};

// Files in doubtful/ folders that are a later or foreign variant the viewers do not read: the
// detection says so (unknown, with the variant in the reason) rather than handing them to a
// viewer that would misread them. The other doubtful files are the folder's format as far as
// their header goes (Word 95 in a WordDocument stream, WordPerfect 6 in a PerfectOffice_MAIN
// stream, Zip64, PMarc's LZH-family headers, a
// third-party Ami Pro file, the 10-byte Works database stub), so they go to the viewer, which
// accepts or refuses them.
const std::set<std::string> kDoubtfulUnknown = {
    "excel5/doubtful/BOOK_in_capitals.xls",  // BIFF8 in a Book stream
    "qpw/doubtful/gantt.wb3",                // Quattro Pro 7+ in a compound file
    "qpw/doubtful/testQUATTRO.qpw",
    "qpw/doubtful/testQUATTRO.wb3",
    "wk3_wk4/doubtful/CRLFR9.123",  // 1-2-3 release 5 and 97
    "wk3_wk4/doubtful/testLotus123-lotusftp.123",
    "wk3_wk4/doubtful/write_L9.123",
    "wk3_wk4/doubtful/write_L97.123",
    "wks_wk1/doubtful/DEST.WQ2",  // Quattro Pro for DOS WQ2
    "wks_wk1/doubtful/KS4000.WQ2",
    "wks_wk1/doubtful/KSBASE.WQ2",
    "word/doubtful/testWordPerfect_42.doc",  // WordPerfect 4.2: no prefix at all
    "workswp/doubtful/sample1.wps",          // 144-byte stub without the header's 0x1B
    "workswp/doubtful/testWORKS.wps",        // Works 5+ CONTENTS stream
    "workswp/doubtful/testWORKS2000.wps",
    "wmf/testWMF-1.png",  // a PNG rendering of testWMF.wmf kept beside it, not a metafile
};

// Files of a folder that another reader shows, with their type and format.
const std::map<std::string, std::pair<int, std::string>> kOtherFolderTypes = {
    // Written by Works with a Lotus beginning-of-file record and Lotus cell records.
    {"works_ss/crlfw4_2.wks", {9, "wks_wk1"}},
};

TEST(DetectCorpus, EveryFileIsItsFoldersFormat) {
  fs::path corpus = testenv::Corpus();
  int checked = 0;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file()) continue;
    std::string rel = fs::relative(entry.path(), corpus).string();
    auto slash = rel.find('/');
    if (slash == std::string::npos) continue;  // README.md, MANIFEST.tsv
    std::string folder = rel.substr(0, slash);
    auto it = kFolderTypes.find(folder);
    ASSERT_NE(it, kFolderTypes.end()) << "a folder the table does not know: " << folder;
    hostcore::Detection d = DetectFile(entry.path().string());
    ++checked;
    if (kOtherFolderTypes.count(rel)) {
      EXPECT_EQ(d.type, kOtherFolderTypes.at(rel).first) << rel << ": " << d.reason;
      EXPECT_EQ(d.format, kOtherFolderTypes.at(rel).second) << rel;
      continue;
    }
    if (kDoubtfulUnknown.count(rel)) {
      EXPECT_EQ(d.type, hostcore::kTypeUnknown) << rel << ": " << d.reason;
      EXPECT_FALSE(d.reason.empty());
      continue;
    }
    EXPECT_EQ(d.type, it->second) << rel << ": " << d.format << " (" << d.reason << ")";
    if (it->second == 2)
      EXPECT_EQ(d.format, folder) << rel;
    else
      EXPECT_EQ(d.format, folder) << rel;
  }
  EXPECT_GT(checked, 400);
}

hostcore::Detection Bytes(const std::string& b, const std::string& name = "x") {
  MemorySource src(b.data(), b.size());
  return Detect(src, name);
}

std::string Le16(int v) {
  return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)};
}
std::string Le32(uint32_t v) {
  return Le16(v & 0xFFFF) + Le16(v >> 16);
}

struct Case {
  const char* what;
  std::string bytes;
  std::string name;
  int type;
};

TEST(DetectNearMisses, SignaturesMustBeWholeAndHeadersComplete) {
  const std::string ole = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  const Case cases[] = {
      // Text that merely starts like a signature stays text.
      {"text beginning with BM", "BM is a short name for a bitmap\r\n", "a.bmp", 0},
      {"text beginning with PK", "PK is the archive's signature, but not here\n", "a.zip", 0},
      {"text beginning with GIF8", "GIF8 is not a whole signature\n", "a.gif", 0},
      {"text beginning with [ver", "[version] is not Ami Pro's [ver]\n", "a.sam", 0},
      {"text beginning with RIFF", "RIFF but no WAVE\n", "a.wav", 0},
      // Truncated headers are not taken for the format.
      {"three bytes of a WordPerfect prefix (no NUL: text)", "\xFFWP", "a.wpd", 0},
      {"WordPerfect prefix cut at 10 bytes", std::string("\xFFWPC\x10\0\0\0\x01\x0A", 10), "a.wp",
       -1},
      {"GIF signature cut", "GIF8", "a.gif", 0},
      {"BMP with no info header", "BM\x10\0\0\0", "a.bmp", -1},
      {"compound signature, nothing after", ole, "a.xls", -1},
      {"compound header with a bad sector size",
       ole + std::string(0x16, '\0') + Le16(13) + std::string(512 - 0x20, '\0'), "a.xls", -1},
      {"PCX manufacturer byte in a short file", std::string("\x0A\x05\x01\x08", 4), "a.pcx", -1},
      // The extension alone never decides.
      {"binary named .doc", std::string("\x01\x02\x03\0\0\x04", 6), "a.doc", -1},
      {"text named .xls", "just words\n", "a.xls", 0},
      // Whole signatures.
      {"empty file", "", "a", 0},
      {"WAV", "RIFF" + Le32(4) + "WAVE", "noext", 15},
      {"Lotus WK1", std::string("\0\0\2\0\x06\x04", 6), "a", 9},
      {"Works spreadsheet", std::string("\xFF\0\2\0\x04\x04", 6), "a", 23},
      {"WKS written by Works", std::string("\0\0\2\0\x04\x04\x05\x54\0\0", 10), "a", 9},
      {"Quattro Pro for Windows", std::string("\0\0\2\0\x01\x10", 6), "a", 14},
      {"Excel 4", std::string("\x09\x04\x06\0\0\0\x10\0\0\0", 10), "a", 10},
      {"Q&A Write for Windows", std::string("TBWP\0", 5) + std::string(40, '\0'), "a", 17},
      {"Q&A Write marker", std::string(300, '\x11') + std::string("\x02\0\xF0\x0F\0\0", 6), "a",
       18},
      {"Works word processor",
       std::string("\x01\xFE") + std::string(15, '\0') + "\x1B" + std::string(300, '\0'), "a", 19},
      {"WordPerfect 5 prefix",
       std::string("\xFFWPC\x10\0\0\0\x01\x0A\0\0", 12) + std::string(8, '\0'), "a", 5},
      {"WordPerfect 6 prefix",
       std::string("\xFFWPC\x10\0\0\0\x01\x0A\x02\x01", 12) + std::string(8, '\0'), "a", 22},
      {"Word for Windows 1", std::string("\x9B\xA5\x21\0", 4) + std::string(400, '\0'), "a", 4},
      {"Word for Windows 2", std::string("\xDB\xA5\x2D\0", 4) + std::string(400, '\0'), "a", 4},
      {"placeable metafile", std::string("\xD7\xCD\xC6\x9A", 4) + std::string(40, '\0'), "a", 16},
  };
  for (const Case& c : cases) {
    hostcore::Detection d = Bytes(c.bytes, c.name);
    EXPECT_EQ(d.type, c.type) << c.what << ": " << d.format << " (" << d.reason << ")";
  }
}

TEST(DetectNearMisses, CompoundDirectoryLoopsAndOutOfRangeSectorsAreRefused) {
  // A minimal compound file: header, one table sector (sector 0), one directory sector (1).
  auto build = [](uint32_t dirNext, uint32_t childIndex) {
    std::string f(512 * 3, '\0');
    std::string sig = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    f.replace(0, 8, sig);
    f.replace(0x1A, 2, Le16(0x3E));
    f.replace(0x1C, 2, Le16(0xFFFE));
    f.replace(0x1E, 2, Le16(9));
    f.replace(0x20, 2, Le16(6));
    f.replace(0x2C, 4, Le32(1));  // one table sector
    f.replace(0x30, 4, Le32(1));  // directory at sector 1
    f.replace(0x38, 4, Le32(4096));
    f.replace(0x3C, 4, Le32(0xFFFFFFFE));
    f.replace(0x44, 4, Le32(0xFFFFFFFE));
    f.replace(0x4C, 4, Le32(0));  // the table is sector 0
    for (int i = 1; i < 109; ++i) f.replace(0x4C + 4 * i, 4, Le32(0xFFFFFFFF));
    // Table: sector 0 is the table itself, sector 1 the directory (chain end or a loop).
    std::string table = Le32(0xFFFFFFFD) + Le32(dirNext);
    for (int i = 2; i < 128; ++i) table += Le32(0xFFFFFFFF);
    f.replace(512, 512, table);
    // Directory: the root, whose child is `childIndex`, and a stream "MN0".
    std::string root(128, '\0');
    std::string rname = std::string("R\0o\0o\0t\0 \0E\0n\0t\0r\0y\0\0\0", 22);
    root.replace(0, rname.size(), rname);
    root.replace(64, 2, Le16(22));
    root[66] = 5;
    root.replace(68, 4, Le32(0xFFFFFFFF));
    root.replace(72, 4, Le32(0xFFFFFFFF));
    root.replace(76, 4, Le32(childIndex));
    root.replace(116, 4, Le32(0xFFFFFFFE));
    std::string s(128, '\0');
    std::string sname = std::string("M\0N\0\x30\0\0\0", 8);
    s.replace(0, sname.size(), sname);
    s.replace(64, 2, Le16(8));
    s[66] = 2;
    s.replace(68, 4, Le32(0xFFFFFFFF));
    s.replace(72, 4, Le32(1));  // a link back to itself
    s.replace(76, 4, Le32(0xFFFFFFFF));
    f.replace(1024, 128, root);
    f.replace(1024 + 128, 128, s);
    return f;
  };
  // Each is refused as unknown with a reason; none is taken for the Works stream it names.
  const std::pair<const char*, std::string> cases[] = {
      {"a tree that links to itself", build(0xFFFFFFFE, 1)},
      {"a directory chain loop", build(1, 1)},
      {"child index past the end", build(0xFFFFFFFE, 4000)},
  };
  for (const auto& [what, bytes] : cases) {
    MemorySource src(bytes.data(), bytes.size());
    hostcore::Detection d = Detect(src, "a.wdb");
    EXPECT_EQ(d.type, hostcore::kTypeUnknown) << what << ": " << d.reason;
    EXPECT_NE(d.reason.find("compound file"), std::string::npos) << what << ": " << d.reason;
  }
}

// Damaged copies of every corpus file (cut short at many lengths, bytes flipped in the header
// and directory region): detection answers something for each and never reads outside the
// data (run under the sanitizer build to see it).
TEST(DetectNearMisses, DamagedCopiesOfTheCorpusAreHandled) {
  fs::path corpus = testenv::Corpus();
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  int runs = 0;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file() || entry.file_size() == 0) continue;
    hostcore::FileSource src(entry.path().string());
    ASSERT_TRUE(src.ok());
    std::string bytes(static_cast<size_t>(std::min<uint64_t>(src.Size(), 1 << 20)), '\0');
    bytes.resize(src.ReadAt(0, bytes.data(), bytes.size()));
    for (size_t cut : {size_t{1}, size_t{7}, size_t{63}, size_t{511}, size_t{513}, size_t{1500},
                       bytes.size() / 2, bytes.size() - 1}) {
      if (cut >= bytes.size()) continue;
      MemorySource m(bytes.data(), cut);
      Detect(m, entry.path().string());
      ++runs;
    }
    for (int round = 0; round < 8; ++round) {
      std::string damaged = bytes;
      size_t span = std::min<size_t>(damaged.size(), 4096);
      for (int k = 0; k < 16; ++k) damaged[next() % span] = static_cast<char>(next());
      MemorySource m(damaged.data(), damaged.size());
      Detect(m, entry.path().string());
      ++runs;
    }
  }
  EXPECT_GT(runs, 4000);
  // Every storage, stream and file detection opened is released again.
  int storages = -1, streams = -1;
  TessStorageStats(&storages, &streams, nullptr);
  EXPECT_EQ(storages + streams, 0);
  EXPECT_EQ(TessOpenFileCount(), 0);
}

TEST(DetectFile, MissingAndDirectoryAreUnreadable) {
  EXPECT_FALSE(DetectFile("/nonexistent/file").readable);
  EXPECT_FALSE(DetectFile(testing::TempDir()).readable);
}

}  // namespace
