// Every ZIP and LZH archive of the sample corpus, listed by our readers and by the peer tools
// (zipinfo from unzip, lha from lhasa) on the same file. The readers' entries (through the
// test dump) must equal the members the peer prints: name and directory, size, date, time
// (where the peer prints it) and method. Archives in doubtful/ and broken/ must be refused
// cleanly (answer 0) or listed within bounds.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "arc_dump.h"
#include "archive_writers.h"
#include "testenv.h"
#include "zklz.h"
#include "zkzp.h"

namespace fs = std::filesystem;
using namespace arcfix;

namespace {

// The peers print names in the characters of the locale they run in (a '?' for each character
// that the C locale lacks), so they run in one that has them all, whatever the caller's.
std::string RunCommand(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(("LC_ALL=C.UTF-8 " + cmd).c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t b = 0;
  while (b < text.size()) {
    size_t e = text.find('\n', b);
    if (e == std::string::npos) e = text.size();
    out.push_back(text.substr(b, e - b));
    b = e + 1;
  }
  return out;
}

// One member as a peer tool prints it.
struct PeerMember {
  std::string fullName;  // with '/' between directory and name
  std::string method;    // our method text
  unsigned long size = 0;
  int year = 0, month = 0, day = 0;
  int hour = -1, minute = -1;  // -1: not printed
};

// The name and directory the listing shows for a member called `full` (the rule of both
// readers: the part after the last separator whole in the name column, the rest whole in the
// directory column).
void ExpectedFields(const std::string& full, char sep, const char* noDir, std::string* name,
                    std::string* path) {
  std::string f = full;
  if (!f.empty() && f.back() == '/') f.pop_back();  // a directory member: "docs/"
  size_t slash = f.rfind('/');
  std::string dir = slash == std::string::npos ? "" : f.substr(0, slash);
  std::string base = slash == std::string::npos ? f : f.substr(slash + 1);
  if (full.back() == '/') {  // the directory itself is the last part, with no name
    dir = f;
    base.clear();
  }
  for (char& c : dir)
    if (c == '/') c = sep;
  if (dir.empty() && slash == 0) dir = "/";
  *name = base;
  *path = dir.empty() ? noDir : dir;
}

// Names outside ASCII are converted by the peers (code page 437, the Unicode path field, the
// locale), so they compare by their ASCII skeleton: every run of other bytes is one '~', and
// both separators are one.
std::string Skeleton(const std::string& s) {
  std::string out;
  bool inRun = false;
  for (size_t i = 0; i < s.size(); i++) {
    auto c = static_cast<unsigned char>(s[i]);
    // '?' is the listing's stand-in for a character the viewer's ANSI set lacks.
    bool ascii = c >= 32 && c < 127 && c != '?';
    if (s.compare(i, 2, "#U") == 0 && i + 6 <= s.size()) {  // zipinfo's "#U00e4" escape
      ascii = false;
      i += 5;
    }
    if (!ascii) {
      if (!inRun) out.push_back('~');
      inRun = true;
      continue;
    }
    inRun = false;
    out.push_back(c == '\\' ? '/' : static_cast<char>(c));
  }
  return out;
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// lha shows the upper-case names of MS-DOS archives in lower case: LZH names compare ignoring
// case.
bool SameText(const std::string& ours, const std::string& peer, bool ignoreCase) {
  if (ignoreCase) return SameText(Lower(ours), Lower(peer), false);
  return ours == peer || Skeleton(ours) == Skeleton(peer);
}

// Our directory and name joined again.
std::string Composed(const Listed& e, const char* noDir) {
  std::string path(e.Path), name(e.Name);
  if (name.empty()) return path;
  if (path == noDir) return name;
  return path + "/" + name;
}

void CompareMembers(const std::string& file, const ReadResult& ours,
                    const std::vector<PeerMember>& peer, char sep, const char* noDir) {
  ASSERT_EQ(ours.entries.size(), peer.size()) << file;
  for (size_t i = 0; i < peer.size(); i++) {
    const Listed& e = ours.entries[i];
    const PeerMember& p = peer[i];
    SCOPED_TRACE(file + " member " + std::to_string(i) + " " + p.fullName +
                 " | ours: " + ours.lines[i]);
    bool ignoreCase = sep == '\\';
    if (Skeleton(p.fullName) == p.fullName) {
      std::string name, path;
      ExpectedFields(p.fullName, sep, noDir, &name, &path);
      EXPECT_TRUE(SameText(e.Name, name, ignoreCase)) << "name";
      EXPECT_TRUE(SameText(e.Path, path, ignoreCase)) << "directory";
    } else {
      // A name the peer converted: the whole name, by its ASCII skeleton.
      std::string peerName = p.fullName;
      while (!peerName.empty() && (peerName.back() == '/' || peerName.back() == '\\'))
        peerName.pop_back();
      std::string ourName = Composed(e, noDir);
      while (!ourName.empty() && (ourName.back() == '/' || ourName.back() == '\\'))
        ourName.pop_back();
      EXPECT_TRUE(SameText(ourName, peerName, ignoreCase)) << "name";
    }
    EXPECT_EQ(+e.Size, p.size);
    EXPECT_EQ(std::string(e.Method), p.method);
    EXPECT_EQ((e.Date >> 9) + 1980, p.year);
    EXPECT_EQ((e.Date >> 5) & 15, p.month);
    EXPECT_EQ(e.Date & 31, p.day);
    if (p.hour >= 0) {
      EXPECT_EQ(e.Time >> 11, p.hour);
      EXPECT_EQ((e.Time >> 5) & 63, p.minute);
    }
  }
}

std::vector<std::string> CorpusFiles(const std::string& dir) {
  std::vector<std::string> files;
  fs::path root = fs::path(testenv::Corpus()) / dir;
  if (!fs::exists(root)) return files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

bool Doubtful(const std::string& file) {
  return file.find("/doubtful/") != std::string::npos || file.find("/broken/") != std::string::npos;
}

int MonthNumber(const std::string& mon) {
  static const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int i = 0; i < 12; i++)
    if (mon == names[i]) return i + 1;
  return 0;
}

// zipinfo -v: "file last modified on (DOS date/time):  2018 Dec 10 09:41:20", one per
// member in directory order. The short listing shows the extended-timestamp field where there is
// one, in the local zone; the stamp the reader lists is the MS-DOS one.
void TakeDosStamps(const std::string& verbose, std::vector<PeerMember>* members) {
  static const std::regex stamp(
      R"(^\s*file last modified on \(DOS date/time\):\s+(\d{4}) (\S+) (\d+) (\d\d):(\d\d):\d\d.*$)");
  size_t i = 0;
  for (const std::string& l : Lines(verbose)) {
    std::smatch m;
    if (!std::regex_match(l, m, stamp) || i >= members->size()) continue;
    PeerMember& p = (*members)[i++];
    p.year = std::stoi(m[1]);
    p.month = MonthNumber(m[2]);
    p.day = std::stoi(m[3]);
    p.hour = std::stoi(m[4]);
    p.minute = std::stoi(m[5]);
  }
}

std::string ZipMethod(const std::string& m) {
  if (m == "stor") return "Stored";
  if (m == "shrk") return "Shrunk";
  if (m.rfind("re:", 0) == 0) return "Reduced";
  if (m.size() == 4 && m[0] == 'i' && m[2] == ':') return "Imploded";
  if (m.size() == 4 && m.rfind("def", 0) == 0) return "Deflated";
  if (m.rfind("d64", 0) == 0) return "Deflate64";
  if (m == "bzp2") return "BZIP2";
  if (m == "lzma") return "LZMA";
  if (m == "ppmd") return "PPMd";
  if (m == "tokn") return "Tokenized";
  if (m == "u099") return "AES-encrypted";
  if (m.size() == 4 && m[0] == 'u') return "Method " + std::to_string(std::stoi(m.substr(1)));
  return "Unknown";
}

// zipinfo -T -s: "-rw-a--  6.3 fat  12 bx stor 20181210.094124 dir/ Hello.txt"
std::vector<PeerMember> ZipinfoMembers(const std::string& out) {
  static const std::regex line(
      R"(^(\S{7,10})\s+\S+\s+\S+\s+(\d+)\s+\S\S\s+(\S+)\s+(\d{4})(\d\d)(\d\d)\.(\d\d)(\d\d)\d\d (.*)$)");
  std::vector<PeerMember> members;
  for (const std::string& l : Lines(out)) {
    std::smatch m;
    if (!std::regex_match(l, m, line)) continue;
    PeerMember p;
    p.size = std::stoul(m[2]);
    p.method = ZipMethod(m[3]);
    p.year = std::stoi(m[4]);
    p.month = std::stoi(m[5]);
    p.day = std::stoi(m[6]);
    p.hour = std::stoi(m[7]);
    p.minute = std::stoi(m[8]);
    p.fullName = m[9];
    members.push_back(p);
  }
  return members;
}

// lha v: "[MS-DOS]   12   12 100.0% -lh0- 9778 Jan  1  2010 subdir/subdir2/hello.txt"
// (the owner column may hold "1000/1000"; the stamp shows the time instead of the year for
// recent dates, and is blank for none).
std::vector<PeerMember> LhaMembers(const std::string& out) {
  static const std::regex line(
      R"(^(\[[^\]]*\]|\S+)(?:\s+\d+/\d+)?\s+(\d+)\s+(\d+)\s+(\S+)\s+(-[^ ]{3}-)\s+([0-9a-f]{4}) (.{12}) (.*)$)");
  static const std::regex withYear(R"(^(\w{3}) ([ \d]\d)  (\d{4})$)");
  static const std::regex withTime(R"(^(\w{3}) ([ \d]\d) (\d\d):(\d\d)$)");
  std::vector<PeerMember> members;
  for (const std::string& l : Lines(out)) {
    std::smatch m;
    if (!std::regex_match(l, m, line)) continue;
    PeerMember p;
    p.size = std::stoul(m[3]);
    p.method = m[5];
    std::string stamp = m[7];
    std::smatch s;
    if (std::regex_match(stamp, s, withYear)) {
      p.month = MonthNumber(s[1]);
      p.day = std::stoi(s[2]);
      p.year = std::stoi(s[3]);
    } else if (std::regex_match(stamp, s, withTime)) {
      p.month = MonthNumber(s[1]);
      p.day = std::stoi(s[2]);
      std::time_t now = std::time(nullptr);
      std::tm tm{};
      gmtime_r(&now, &tm);
      p.year = tm.tm_year + 1900 - (p.month > tm.tm_mon + 1 ? 1 : 0);
      p.hour = std::stoi(s[3]);
      p.minute = std::stoi(s[4]);
    } else {
      p.year = 1980;  // no stamp (0)
    }
    p.fullName = m[8];
    members.push_back(p);
  }
  return members;
}

std::string Quote(const std::string& path) {
  return "'" + path + "'";
}

// Archives where the peer shows something else, and why; our listing of each is pinned.
struct Difference {
  const char* file;
  const char* reason;
  std::vector<std::string> ours;  // the dump lines we list
};
const Difference kDifferences[] = {
    {"lzh/explzh_723_declha_sfx_ansi.exe",
     "the first header is at 36,352, within the 64 KB searched; lha does not search that far",
     {"gpl-2||-lh5-|2010-01-01 01:00|18092"}},
    {"lzh/test-macos-l0.lha",
     "level-0 names with 0xFF between directory and name; lha lists nothing",
     {"|dir1|-lhd-|2025-08-13 13:11|0", "|dir1\\dir1-1|-lhd-|2025-08-13 13:12|0",
      "test1.txt|dir1\\dir1-1|-lh0-|2025-08-13 13:12|13", "|dir1\\dir1-2|-lhd-|2025-08-13 13:13|0",
      "test2.txt|dir1\\dir1-2|-lh0-|2025-08-13 13:13|13"}},
};

const Difference* DifferenceFor(const std::string& file) {
  for (const Difference& d : kDifferences)
    if (file.size() >= std::strlen(d.file) &&
        file.compare(file.size() - std::strlen(d.file), std::string::npos, d.file) == 0)
      return &d;
  return nullptr;
}

class PeerListing : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

// Lists every archive of corpus folder `dir` with `read` and compares with `peer`, which runs
// the peer tool on a file and parses its members.
void CompareCorpus(const char* dir, int16_t (*read)(ArcDataStruct*),
                   std::vector<PeerMember> (*peer)(const std::string&), char sep,
                   const char* noDir) {
  std::vector<std::string> files = CorpusFiles(dir);
  ASSERT_FALSE(files.empty()) << "no " << dir << " corpus under " << testenv::Corpus();
  int listed = 0, refused = 0;
  std::string table = "file\tanswer\tours\tpeer\tcompared";
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    ReadResult ours = RunReader(read, f);
    ASSERT_TRUE(ours.answer == 0 || ours.answer == 1);
    ASSERT_TRUE(ours.workFreed);
    (ours.answer == 1 && !ours.entries.empty() ? listed : refused)++;
    std::string row = "\n" + fs::relative(f, testenv::Corpus()).string() + "\t" +
                      std::to_string(ours.answer) + "\t" + std::to_string(ours.entries.size());
    if (Doubtful(f)) {
      table += row + "\t-\tdoubtful or broken: not compared";
      continue;
    }
    if (const Difference* d = DifferenceFor(f)) {
      EXPECT_EQ(ours.lines, d->ours) << d->reason;
      table += row + "\t-\tknown difference: " + d->reason;
      continue;
    }
    std::vector<PeerMember> members = peer(f);
    table += row + "\t" + std::to_string(members.size()) + "\tmember by member";
    if (members.empty()) {
      EXPECT_TRUE(ours.entries.empty()) << "the peer lists nothing";
      continue;
    }
    ASSERT_EQ(ours.answer, 1);
    CompareMembers(f, ours, members, sep, noDir);
  }
  table += "\n" + std::string(dir) + ": " + std::to_string(files.size()) + " files, " +
           std::to_string(listed) + " listed, " + std::to_string(refused) + " refused or empty";
  testenv::Report(std::string("archive_peers_") + dir, table);
}

std::vector<PeerMember> Zipinfo(const std::string& f) {
  std::vector<PeerMember> members =
      ZipinfoMembers(RunCommand("TZ=UTC zipinfo -T -s " + Quote(f) + " 2>/dev/null"));
  TakeDosStamps(RunCommand("zipinfo -v " + Quote(f) + " 2>/dev/null"), &members);
  return members;
}

std::vector<PeerMember> Lha(const std::string& f) {
  return LhaMembers(RunCommand("TZ=UTC lha v " + Quote(f) + " 2>/dev/null"));
}

}  // namespace

TEST_F(PeerListing, ZipCorpusMatchesZipinfo) {
  TESS_REQUIRE_TOOL("zipinfo", "unzip");
  CompareCorpus("zip", &zkzp::ReadZipFile, &Zipinfo, '/', " ");
}

TEST_F(PeerListing, LzhCorpusMatchesLha) {
  TESS_REQUIRE_TOOL("lha", "lhasa");
  CompareCorpus("lzh", &zklz::ReadZipFile, &Lha, '\\', "");
}

// The tests' own writers, checked by the peers: what the fixtures are made of is read by zipinfo
// and lha as it is by our readers.
TEST_F(PeerListing, WrittenFixturesMatchThePeers) {
  TESS_REQUIRE_TOOL("zipinfo", "unzip");
  TESS_REQUIRE_TOOL("lha", "lhasa");
  {
    std::vector<ZipMember> zm(5);
    zm[0].name = "docs/readme.txt";
    zm[1].name = "averylongname.text";
    zm[2].name = "docs/";
    zm[3].name = "a/b/c/x.c";
    zm[3].method = 8;
    zm[4].name = "top.bin";
    zm[4].size = 123456;
    zm[4].date = DosDate(2001, 9, 8);
    zm[4].time = DosTime(23, 59);
    std::string zip = TempPath("peer.zip");
    ASSERT_TRUE(WriteFile(zip, BuildZip(zm)));
    ReadResult ours = RunReader(&zkzp::ReadZipFile, zip);
    CompareMembers(zip, ours, Zipinfo(zip), '/', " ");
    ::unlink(zip.c_str());
  }
  {
    std::vector<LzhMember> lm(6);
    lm[0].name = "SUB\\FILE.TXT";
    lm[0].packed = lm[0].originalSize = 10;
    lm[1].level = 1;
    lm[1].name = "hello.txt";
    lm[1].directory = "sub\xffsub2\xff";
    lm[1].packed = 4;
    lm[1].originalSize = 9;
    lm[2].level = 2;
    lm[2].name = "averylongname.c";
    lm[2].directory = "d\xff";
    lm[3].level = 2;
    lm[3].name = "empty";
    lm[4].level = 1;
    lm[4].method = "-lhd-";
    lm[4].directory = "onlydir\xff";
    lm[5].level = 2;
    lm[5].method = "-lh5-";
    lm[5].name = "last.dat";
    lm[5].packed = 3;
    lm[5].originalSize = 70000;
    std::string lzh = TempPath("peer.lzh");
    ASSERT_TRUE(WriteFile(lzh, BuildLzh(lm)));
    ReadResult ours = RunReader(&zklz::ReadZipFile, lzh);
    CompareMembers(lzh, ours, Lha(lzh), '\\', "");
    ::unlink(lzh.c_str());
  }
}
