/*
 * Checks the Windows-style kernel calls on this system: loading modules, string resources and
 * formatting, global memory, files, profile settings and character set conversion. The module and
 * string resource tests load KTESTA from KMOD_DIR and compare against the entry points, ordinals
 * and texts that module exports. Several settings and counters belong to the whole process, among
 * them the live block count, the open file count, the forced allocation failure and the profile
 * path. The tests therefore compare counts with a reading taken at their start, and switch the
 * forced failure off again before they end.
 */
#include <gtest/gtest.h>
#include <tess/hooks.h>
#include <tess/win.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// The process id in the name keeps test processes that run side by side from overwriting one
// another's files.
std::string TempPath(const char* name) {
  return std::string(::testing::TempDir()) + "/kernel_" + std::to_string(getpid()) + "_" + name;
}

// The stream is a temporary, destroyed at the end of the statement, so the bytes are flushed and
// the file closed before a test opens it. Binary mode keeps them unchanged.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A load answers either a module handle or an error code below 32, so a null check alone would
// miss most failures.
bool Failed(HINSTANCE h) {
  return reinterpret_cast<uintptr_t>(h) < 32;
}

// ---- modules -----------------------------------------------------------------------------

TEST(Modules, NameMappingCountsAndCaseBlindLookup) {
  const std::string dir = KMOD_DIR;
  // ".DLL" in any case names the shared object; loads of the same module count up.
  HINSTANCE a = LoadLibrary((dir + "/KTESTA.DLL").c_str());
  ASSERT_FALSE(Failed(a));
  HINSTANCE b = LoadLibrary((dir + "/ktesta.so").c_str());
  HINSTANCE c = LoadLibrary((dir + "/KTESTA.dll").c_str());
  EXPECT_EQ(a, c);
  // A different spelling of the file name is a different file on this system.
  EXPECT_TRUE(Failed(b) || b == a);
  // If this spelling did resolve, it gave the same module and added a load. That load is returned
  // here because the end of the test expects exactly two, from a and c.
  if (!Failed(b)) FreeLibrary(b);

  using Fn = int (*)();
  // The module exports only NEXTCHAR, so the three other spellings are found only if the lookup
  // ignores case. 767 is that function's fixed answer and proves the right entry was reached.
  for (const char* name : {"NextChar", "NEXTCHAR", "nextchar", "nExTcHaR"}) {
    Fn f = reinterpret_cast<Fn>(GetProcAddress(a, name));
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(f(), 767);
  }
  EXPECT_EQ(GetProcAddress(a, "NoSuchEntry"), nullptr);
  // By ordinal.
  Fn byOrdinal = reinterpret_cast<Fn>(GetProcAddress(a, MAKEINTRESOURCE(6)));
  // Ordinal 6 is listed in the module's TessOrdinals table as NEXTCHAR, hence the same 767.
  // Ordinal 7 has no row there, so the next lookup must give null.
  ASSERT_NE(byOrdinal, nullptr);
  EXPECT_EQ(byOrdinal(), 767);
  EXPECT_EQ(GetProcAddress(a, MAKEINTRESOURCE(7)), nullptr);

  // LIBMAIN ran once for the two loads, WEP not yet.
  Fn counts = reinterpret_cast<Fn>(GetProcAddress(a, "GetCounts"));
  EXPECT_EQ(counts(), 100);

  char path[300];
  int n = GetModuleFileName(a, path, sizeof path);
  EXPECT_GT(n, 0);
  // The file was asked for as .DLL, but the reported path names the shared object that was really
  // loaded.
  EXPECT_NE(std::strstr(path, "/KTESTA.so"), nullptr);
  // A short buffer gets size - 1 characters and the NUL.
  char shortBuf[5];
  EXPECT_EQ(GetModuleFileName(a, shortBuf, sizeof shortBuf), 4);
  EXPECT_EQ(std::strlen(shortBuf), 4u);

  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_NE(GetModuleHandle("KTESTA.DLL"), nullptr);  // one load remains
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_EQ(GetModuleHandle("KTESTA.DLL"), nullptr);
  EXPECT_FALSE(FreeLibrary(a));  // no longer a module
}

TEST(Modules, FailuresAnswerBelow32) {
  const std::string dir = KMOD_DIR;
  EXPECT_TRUE(Failed(LoadLibrary((dir + "/KTESTZERO.DLL").c_str())));  // LIBMAIN answered 0
  EXPECT_TRUE(Failed(LoadLibrary((dir + "/MISSING.DLL").c_str())));
  EXPECT_TRUE(Failed(LoadLibrary("")));
  EXPECT_EQ(GetProcAddress(nullptr, "NextChar"), nullptr);
}

// ---- string resources and formatting ----------------------------------------------------------

TEST(Strings, LoadStringTruncatesAndMissingIdsAreEmpty) {
  HINSTANCE a = LoadLibrary((std::string(KMOD_DIR) + "/KTESTA.DLL").c_str());
  ASSERT_FALSE(Failed(a));
  char buf[80];
  EXPECT_EQ(LoadString(a, 414, buf, 64), 5);
  EXPECT_STREQ(buf, "Error");
  // The size counts the NUL, so size 9 leaves room for the 8 characters of "A longer", and size 1
  // only for the NUL. At 64 the whole text fits and its 28 characters are returned.
  struct Case {
    int size;
    int expected;
    const char* text;
  } cases[] = {
      {1, 0, ""}, {2, 1, "A"}, {9, 8, "A longer"}, {64, 28, "A longer text for truncation"}};
  for (const Case& c : cases) {
    // Refilling puts an 'x' at buf[c.size], the first byte beyond the limit, so a write one byte
    // too far shows up.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(LoadString(a, 500, buf, c.size), c.expected) << c.size;
    EXPECT_STREQ(buf, c.text) << c.size;
    EXPECT_EQ(buf[c.size], 'x') << "wrote past the buffer of " << c.size;
  }
  // Old text in the buffer shows that a missing id actively writes an empty string instead of
  // leaving the buffer alone.
  std::strcpy(buf, "stale");
  EXPECT_EQ(LoadString(a, 427, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(LoadString(nullptr, 414, buf, sizeof buf), 0);
  FreeLibrary(a);
}

TEST(Strings, FormatConversions) {
  struct Case {
    std::string expected;
    std::string got;
  };
  char b[128];
  std::vector<Case> cases;
  // Copies b into a string at once, so the next line can reuse the buffer. The comma operator
  // guarantees that wsprintf has finished before the copy is made.
  auto add = [&](const char* expected) { cases.push_back({expected, b}); };
  wsprintf(b, "Unable to open %s.", "/tmp/a b.txt"), add("Unable to open /tmp/a b.txt.");
  wsprintf(b, "%000000008lX", static_cast<DWORD>(0x1A2B)), add("00001A2B");
  wsprintf(b, "%08lX", static_cast<DWORD>(0xFFFFFFFFu)), add("FFFFFFFF");
  wsprintf(b, "%02X|%02x", 0xAB, 7), add("AB|07");
  wsprintf(b, "%d %i %u", -42, 7, 4000000000u), add("-42 7 4000000000");
  // The sign counts towards the width: -42 in five places is two blanks and three characters, and
  // with zero padding the zeros go after the minus sign.
  wsprintf(b, "%5d|%-5d|%05d", -42, 42, -42), add("  -42|42   |-0042");
  wsprintf(b, "%ld %lu", static_cast<LONG>(-70000), static_cast<DWORD>(70000)), add("-70000 70000");
  wsprintf(b, "%c%c%%", 'o', 'k'), add("ok%");
  wsprintf(b, "%.3s|%6s|%-4s|", "abcdef", "ab", "ab"), add("abc|    ab|ab  |");
  wsprintf(b, "%#x %#X", 255, 255), add("0xff 0XFF");
  wsprintf(b, "\t%s\t%02u-%02u-%u", "NAME", 3u, 9u, 1994u), add("\tNAME\t03-09-1994");
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(Strings, FormatNeverWritesPastItsBound) {
  std::string path(3000, 'p');
  char big[1100];
  std::memset(big, 'x', sizeof big);
  int n = wsprintf(big, "Unable to open %s.", path.c_str());
  EXPECT_EQ(n, 1023);  // the classic limit: 1024 bytes with the NUL
  EXPECT_EQ(big[1023], '\0');
  EXPECT_EQ(big[1024], 'x');

  char small[8];
  std::memset(small, 'x', sizeof small);
  // The limit of 6 is below the array's 8 bytes on purpose: five characters and the NUL fill
  // indexes 0 to 5, and small[6] must still hold its marker.
  EXPECT_EQ(wsprintfn(small, 6, "%s", "abcdefgh"), 5);
  EXPECT_STREQ(small, "abcde");
  EXPECT_EQ(small[6], 'x');
  EXPECT_EQ(wsprintfn(small, 0, "%s", "abc"), 0);
}

TEST(Strings, UpperCasingTouchesOnlyAtoZ) {
  char s[] = "abz\xE9\xE0 MiX 123";
  AnsiUpper(s);
  EXPECT_STREQ(s, "ABZ\xE9\xE0 MIX 123");
  EXPECT_EQ(lstrcmpi("Hello", "hELLO"), 0);
  EXPECT_LT(lstrcmpi("abc", "abd"), 0);
  char dst[4];
  // The length includes the NUL, so a four-byte destination takes three characters.
  lstrcpyn(dst, "abcdef", sizeof dst);
  EXPECT_STREQ(dst, "abc");
}

// ---- memory ------------------------------------------------------------------------------

TEST(Memory, FlagsSizesAndHandles) {
  HGLOBAL z = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 100);
  ASSERT_NE(z, nullptr);
  auto* p = static_cast<unsigned char*>(GlobalLock(z));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0);
  EXPECT_EQ(GlobalSize(z), 100u);
  EXPECT_EQ(GlobalHandle(p), z);
  p[99] = 7;
  GlobalUnlock(z);
  // Growing a movable block keeps its bytes and zero-fills the new ones when asked.
  HGLOBAL g = GlobalReAlloc(z, 70000, GMEM_MOVEABLE | GMEM_ZEROINIT);
  // The handle survives the resize, but the memory behind it may have moved. The old pointer must
  // not be used again, which is why the block is locked anew.
  ASSERT_EQ(g, z);
  p = static_cast<unsigned char*>(GlobalLock(g));
  EXPECT_EQ(p[99], 7);
  EXPECT_EQ(p[69999], 0);
  EXPECT_EQ(GlobalSize(g), 70000u);
  GlobalUnlock(g);
  EXPECT_EQ(GlobalFree(g), nullptr);
  // A freed handle is no longer a block: every call fails without touching memory.
  EXPECT_EQ(GlobalLock(g), nullptr);
  EXPECT_EQ(GlobalSize(g), 0u);
  // GlobalFree answers null on success and hands the handle back on failure, the reverse of what a
  // quick reading suggests.
  EXPECT_EQ(GlobalFree(g), g);

  // A fixed block grows in place only within what it has; moving it needs GMEM_MOVEABLE.
  HGLOBAL f = GlobalAlloc(GMEM_FIXED, 64);
  ASSERT_NE(f, nullptr);
  void* fp = GlobalLock(f);
  // Shrinking fits in place, so the address stays the same. The block then counts as 32 bytes, and
  // growing it to 4096 fails until the move is allowed.
  EXPECT_EQ(GlobalReAlloc(f, 32, 0), f);
  EXPECT_EQ(GlobalLock(f), fp);
  GlobalUnlock(f);
  EXPECT_EQ(GlobalReAlloc(f, 4096, 0), nullptr);
  EXPECT_EQ(GlobalSize(f), 32u);  // the failed call left the block as it was
  EXPECT_EQ(GlobalReAlloc(f, 4096, GMEM_MOVEABLE), f);
  GlobalUnlock(f);
  GlobalFree(f);
}

TEST(Memory, ForcedFailuresAndLiveCounts) {
  DWORD before = 0;
  TessMemoryStats(&before, nullptr, nullptr);
  TessFailAllocation(2, 2);  // the 2nd and 3rd attempts from now fail
  // Counted from the switch, a is attempt 1 and succeeds, b is 2 and fails, the realloc is 3 and
  // fails, and d is 4 and succeeds.
  HGLOBAL a = GlobalAlloc(GMEM_FIXED, 16);
  HGLOBAL b = GlobalAlloc(GMEM_FIXED, 16);
  HGLOBAL c = GlobalReAlloc(a, 1 << 20, GMEM_MOVEABLE);  // a growing realloc is an attempt
  HGLOBAL d = GlobalAlloc(GMEM_FIXED, 16);
  TessFailAllocation(0, 0);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(c, nullptr);
  EXPECT_NE(d, nullptr);
  // A failed realloc leaves the old block valid at its old size, so a still has to be freed. That
  // makes a and d the two extra live blocks.
  EXPECT_EQ(GlobalSize(a), 16u);
  DWORD live = 0;
  TessMemoryStats(&live, nullptr, nullptr);
  EXPECT_EQ(live, before + 2);
  GlobalFree(a);
  GlobalFree(d);
  TessMemoryStats(&live, nullptr, nullptr);
  EXPECT_EQ(live, before);
}

// ---- files -------------------------------------------------------------------------------

TEST(Files, OpenReadSeekClose) {
  std::string path = TempPath("f.bin");
  WriteFile(path, "0123456789");
  int openBefore = TessOpenFileCount();
  OFSTRUCT of;
  HFILE h = OpenFile(path.c_str(), &of, OF_READ | OF_SHARE_DENY_NONE);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_EQ(TessOpenFileCount(), openBefore + 1);
  char buf[16] = {};
  EXPECT_EQ(_lread(h, buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "0123");
  // The last argument picks the origin: 0 is the start of the file and 2 its end. So -3 from the
  // end of these 10 bytes lands on 7.
  EXPECT_EQ(_llseek(h, 0, 2), 10);  // the length
  EXPECT_EQ(TessFileLength(h), 10);
  EXPECT_EQ(_llseek(h, 8, 0), 8);
  EXPECT_EQ(_lread(h, buf, 16), 2u);   // a short read near the end
  EXPECT_EQ(_llseek(h, 100, 0), 100);  // past the end is allowed ...
  EXPECT_EQ(_lread(h, buf, 4), 0u);    // ... and reads nothing
  EXPECT_EQ(_llseek(h, -3, 2), 7);
  EXPECT_EQ(_hread(h, buf, 3), 3);
  EXPECT_EQ(_lclose(h), 0);
  EXPECT_EQ(TessOpenFileCount(), openBefore);

  // The existence tests leave nothing open.
  EXPECT_GE(OpenFile(path.c_str(), &of, OF_EXIST), 0);
  EXPECT_GE(LZOpenFile(path.c_str(), &of, OF_EXIST), 0);
  EXPECT_LT(LZOpenFile((path + ".missing").c_str(), &of, OF_EXIST), 0);
  EXPECT_EQ(TessOpenFileCount(), openBefore);

  HFILE w = OpenFile(path.c_str(), &of, OF_READWRITE);
  ASSERT_NE(w, HFILE_ERROR);
  _lclose(w);
  std::remove(path.c_str());
}

TEST(Files, RefusesWhatIsNotARegularFile) {
  OFSTRUCT of;
  EXPECT_EQ(OpenFile("/nonexistent/file", &of, OF_READ), HFILE_ERROR);
  EXPECT_EQ(OpenFile(::testing::TempDir().c_str(), &of, OF_READ), HFILE_ERROR);  // a directory
  std::string fifo = TempPath("fifo");
  // Opening a FIFO for reading normally waits for a writer, so without the refusal this test would
  // hang rather than fail.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(_lopen(fifo.c_str(), OF_READ), HFILE_ERROR);  // would block a reader
  std::remove(fifo.c_str());
  EXPECT_EQ(_lread(-1, nullptr, 4), static_cast<UINT>(HFILE_ERROR));
}

TEST(Files, OffsetsFromTheStartAreUnsigned) {
  std::string path = TempPath("sparse.bin");
  WriteFile(path, "x");
  ASSERT_EQ(::truncate(path.c_str(), 0xC0000000LL), 0);  // 3 GB, sparse
  HFILE h = _lopen(path.c_str(), OF_READ);
  ASSERT_NE(h, HFILE_ERROR);
  // 0xBFFFFFFF is the last byte of the 3 GB file but negative as a LONG. Taken as signed, the seek
  // would aim before the start; the casts to DWORD compare the answers as unsigned.
  EXPECT_EQ(static_cast<DWORD>(_llseek(h, static_cast<LONG>(0xBFFFFFFFu), 0)), 0xBFFFFFFFu);
  char c = 'z';
  EXPECT_EQ(_lread(h, &c, 1), 1u);
  EXPECT_EQ(c, '\0');
  EXPECT_EQ(static_cast<DWORD>(_llseek(h, 0, 2)), 0xC0000000u);
  _lclose(h);
  std::remove(path.c_str());
}

// ---- profile -----------------------------------------------------------------------------

TEST(Profile, ValuesAndDefaults) {
  std::string path = TempPath("profile.ini");
  WriteFile(path, "; comment\n[Intl]\niDate = 2\nsShortDate=d.M.yy\nbad=x12\n[other]\niDate=1\n");
  // The profile calls take no path, so the file must be chosen before the first query.
  TessSetProfilePath(path.c_str());
  char buf[32];
  EXPECT_EQ(GetProfileInt("intl", "iDate", 0), 2u);
  EXPECT_EQ(GetProfileInt("intl", "IDATE", 0), 2u);
  // The key exists but its value starts with no digit, so the answer is 0. The default of 5
  // applies only when the key is absent, as the next query shows with 7.
  EXPECT_EQ(GetProfileInt("intl", "bad", 5), 0u);
  EXPECT_EQ(GetProfileInt("intl", "absent", 7), 7u);
  EXPECT_EQ(GetProfileString("intl", "sShortDate", "M/d/yy", buf, sizeof buf), 6);
  EXPECT_STREQ(buf, "d.M.yy");
  EXPECT_EQ(GetProfileString("intl", "sShortDate", "M/d/yy", buf, 4), 3);
  EXPECT_STREQ(buf, "d.M");
  TessSetProfilePath((path + ".missing").c_str());
  EXPECT_EQ(GetProfileInt("intl", "iDate", 0), 0u);
  GetProfileString("intl", "sShortDate", "M/d/yy", buf, sizeof buf);
  EXPECT_STREQ(buf, "M/d/yy");
  TessSetProfilePath(nullptr);
  std::remove(path.c_str());
}

// ---- character sets ----------------------------------------------------------------------

TEST(CharSets, AnsiToOemBestFit) {
  struct Case {
    // Some pairs are one-way: both 'A' and 0xC0 become 'A', so converting back could not tell them
    // apart.
    unsigned char ansi, oem;
  } cases[] = {{'A', 'A'},   {0xE9, 0x82}, {0xC9, 0x90}, {0xFC, 0x81}, {0xB0, 0xF8},
               {0xE0, 0x85}, {0xA3, 0x9C}, {0xC0, 'A'},  {0x93, '"'},  {0x96, '-'},
               {0x80, 'E'},  {0xF1, 0xA4}, {0xDF, 0xE1}};
  for (const Case& c : cases) {
    char s[2] = {static_cast<char>(c.ansi), 0};
    AnsiToOem(s, s);
    EXPECT_EQ(static_cast<unsigned char>(s[0]), c.oem) << std::hex << int(c.ansi);
  }
  // Source and destination are the same buffer here. The line uses only characters with their own
  // code in both sets, so it comes back unchanged.
  char line[] = "caf\xE9 \xC9t\xE9";
  AnsiToOem(line, line);
  EXPECT_STREQ(line, "caf\x82 \x90t\x82");
  OemToAnsi(line, line);
  EXPECT_STREQ(line, "caf\xE9 \xC9t\xE9");
}

}  // namespace
