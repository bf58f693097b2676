// The tessaline tool end to end: exit statuses, help, detection, and real runs against the
// viewers that are built (the others are skipped with a message).
#include <gtest/gtest.h>
#include <hostcore/host.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

#include "support.h"

namespace {

using hosttest::Slurp;
using hosttest::WriteFile;

struct Result {
  int status = -1;
  std::string out, err;
};

Result Tool(const std::vector<std::string>& args, const char* libdir = nullptr) {
  std::string dir = testing::TempDir();
  // Per process: ctest runs the tests of this file in parallel processes.
  std::string tag = std::to_string(getpid());
  std::string out = dir + "cli-stdout-" + tag, err = dir + "cli-stderr-" + tag;
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    std::string bin = TESSALINE_BIN;
    argv.push_back(bin.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(127);
    if (libdir) setenv("TESS_LIBDIR", libdir, 1);
    execv(bin.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Result r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = Slurp(out);
  r.err = Slurp(err);
  return r;
}

TEST(CliUsage, HelpForEveryCommandAndTheManualPage) {
  Result top = Tool({"--help"});
  EXPECT_EQ(top.status, 0);
  for (const char* cmd :
       {"view", "copy", "text", "render", "print", "info", "identify", "find", "play", "batch"}) {
    Result r = Tool({cmd, "--help"});
    EXPECT_EQ(r.status, 0) << cmd;
    EXPECT_NE(r.out.find("Usage: tessaline"), std::string::npos) << cmd;
    EXPECT_NE(top.out.find(std::string("  ") + cmd), std::string::npos) << cmd;
  }
  Result man = Tool({"--man"});
  EXPECT_EQ(man.status, 0);
  EXPECT_EQ(man.out.rfind(".TH TESSALINE 1", 0), 0u);
  EXPECT_NE(man.out.find(".SS render"), std::string::npos);
  EXPECT_NE(man.out.find("\\-\\-runs"), std::string::npos) << "options come from the help table";
}

TEST(CliUsage, BadInvocationsExitWithTwo) {
  std::string text = WriteFile("cli-usage.txt", "x\n");
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"frobnicate", text},
      {"view"},
      {"view", text, text},
      {"view", "--bogus", text},
      {"view", "--zoom=2", text},  // an option the command does not take
      {"render", text},            // -o missing
      {"render", text, "-o", "x.png", "--zoom=9"},
      {"render", text, "-o", "x.png", "--key=sideways"},
      {"render", text, "-o", "x.png", "--size=10"},
      {"print", text, "-o", "x.pdf", "--paper=a3"},
      {"info", "--type=99", text},
      {"batch", "/tmp", "-o", "/tmp/x"},  // --to missing
      {"find", text},
  };
  for (const auto& args : bad) {
    Result r = Tool(args);
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_EQ(r.status, 2) << joined << "\n" << r.err;
    EXPECT_FALSE(r.err.empty()) << joined;
  }
}

TEST(CliExit, NoViewerIsThreeWithAClearMessage) {
  // An icon has a class but no viewer among the deliverables; unknown bytes have no type.
  std::string icon = WriteFile("cli.ico", std::string("\0\0\1\0\1\0", 6) + std::string(16, '\0'));
  Result r = Tool({"view", "--type=3", icon});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("no viewer for type 3"), std::string::npos) << r.err;
  std::string junk = WriteFile("cli.bin", std::string("\x01\x02\0\0\x7F\x05", 6));
  r = Tool({"copy", junk});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("--type 1"), std::string::npos) << "the message says how to see it anyway";
}

TEST(CliExit, MissingFileAndRefusedFileAreOne) {
  Result r = Tool({"view", testing::TempDir() + "cli-no-such.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(r.err.empty());
  REQUIRE_LIBRARY("ZKCOMP.DLL");
  // A ZIP local header with no central directory: the archive viewer refuses it.
  std::string broken =
      WriteFile("cli-broken.zip", std::string("PK\3\4\x14\0\0\0", 8) + std::string(40, '\0'));
  r = Tool({"copy", broken});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_FALSE(r.err.empty());
}

TEST(CliIdentify, NamesTheTypeFromTheBytesNotTheName) {
  std::string zipNamedTxt =
      WriteFile("cli-zip.txt", std::string("PK\5\6", 4) + std::string(18, '\0'));
  std::string textNamedZip = WriteFile("cli-text.zip", "plain words\r\n");
  Result r = Tool({"identify", zipNamedTxt, textNamedZip});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("cli-zip.txt: ZIP archive (type 12"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("cli-text.zip: plain text (type 0"), std::string::npos) << r.out;
}

TEST(CliText, CopyWritesUtf8FromTheAnsiBytes) {
  REQUIRE_LIBRARY("ZKWPPAR.DLL");
  std::string path = WriteFile("cli-ansi.txt", "caf\xE9 \x80 na\xEFve\r\nline two\r\n");
  Result r = Tool({"copy", path});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "caf\xC3\xA9 \xE2\x82\xAC na\xC3\xAFve\r\nline two");
  // Type 26 shows the OEM set on screen but copies the file's ANSI bytes: the same UTF-8.
  Result oem = Tool({"text", "--type=26", path});
  ASSERT_EQ(oem.status, 0) << oem.err;
  EXPECT_EQ(oem.out, r.out);
  // On screen, type 26 draws the line converted to OEM codes in the OEM font the host hands
  // over for it, so the runs read as the same letters.
  std::string accents = WriteFile("cli-oem.txt", "caf\xE9 \xC9t\xE9\r\n");
  Result shown =
      Tool({"render", "--type=26", accents, "-o", testing::TempDir() + "cli-oem.png", "--runs"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find("\"text\":\"caf\xC3\xA9 \xC3\x89t\xC3\xA9\""), std::string::npos)
      << shown.out;
  std::string out = testing::TempDir() + "cli-copied.txt";
  EXPECT_EQ(Tool({"copy", path, "-o", out}).status, 0);
  EXPECT_EQ(Slurp(out), r.out);
}

TEST(CliRender, PngAndRunsTopToBottom) {
  REQUIRE_LIBRARY("ZKWPPAR.DLL");
  std::string path = WriteFile("cli-render.txt", "first\r\nsecond\r\nthird\r\n");
  std::string png = testing::TempDir() + "cli-render.png";
  fs::remove(png);
  Result r = Tool({"render", path, "-o", png, "--size=300x120", "--runs"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Slurp(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
  std::istringstream lines(r.out);
  std::string line;
  std::vector<std::string> texts;
  int lastY = -1;
  while (std::getline(lines, line)) {
    auto y = line.find("\"y\":");
    ASSERT_NE(y, std::string::npos) << line;
    int yv = std::stoi(line.substr(y + 4));
    EXPECT_GE(yv, lastY);
    lastY = yv;
    auto t = line.find("\"text\":\"");
    texts.push_back(line.substr(t + 8, line.rfind('"') - t - 8));
    EXPECT_NE(line.find("\"color\":\"#000000\""), std::string::npos) << line;
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"first", "second", "third"}));
  // Zoom 2 doubles the line pitch.
  Result z = Tool({"render", path, "-o", png, "--size=300x200", "--runs", "--zoom=2"});
  ASSERT_EQ(z.status, 0) << z.err;
  EXPECT_NE(z.out.find("\"y\":" + std::to_string(2 * (lastY / 2))), std::string::npos) << z.out;
}

TEST(CliFind, EveryAnswerInTurnWithPositions) {
  REQUIRE_LIBRARY("ZKWPPAR.DLL");
  std::string path = WriteFile("cli-find.txt", "one cat\r\ntwo Cat\r\nthree\r\n");
  Result r = Tool({"find", path, "cat", "--all"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "101 found at line 1, column 5\n101 found at line 2, column 5\n102 no further match\n");
  Result c = Tool({"find", path, "cat", "--all", "--case"});
  EXPECT_EQ(c.out, "101 found at line 1, column 5\n102 no further match\n");
  Result none = Tool({"find", path, "dog"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "100 not found\n");
}

TEST(CliHex, InfoAndFindInHexDigits) {
  REQUIRE_LIBRARY("ZKH.DLL");
  std::string bytes(300, '\x11');
  bytes[100] = '\xAB';
  bytes[101] = '\xCD';
  bytes[250] = '\xAB';
  bytes[251] = '\xCD';
  std::string path = WriteFile("cli-hex.bin", bytes);
  Result info = Tool({"info", "--json", "--type=1", path});
  ASSERT_EQ(info.status, 0) << info.err;
  for (const char* key : {"\"type\":1", "\"format\":\"hex\"", "\"class\":\"ZOKHEX\"",
                          "\"reader\":\"\"", "\"file_length\":300"})
    EXPECT_NE(info.out.find(key), std::string::npos) << key << " in " << info.out;
  Result f = Tool({"find", "--type=1", path, "abcd", "--all"});
  EXPECT_EQ(f.out,
            "101 found at offset 100 (0x64)\n101 found at offset 250 (0xFA)\n"
            "102 no further match\n")
      << f.err;
  // Going past the end shows the viewer's box: on standard error, and the status is 1.
  std::string png = testing::TempDir() + "cli-hex.png";
  Result g = Tool({"render", "--type=1", path, "-o", png, "--goto=301"});
  EXPECT_EQ(g.status, 1);
  EXPECT_NE(g.err.find("File offset must be less than or"), std::string::npos) << g.err;
}

TEST(CliInfo, JsonHasTheRequiredKeys) {
  REQUIRE_LIBRARY("ZKWPPAR.DLL");
  std::string path = WriteFile("cli-info.txt", "hello\r\n");
  Result r = Tool({"info", path, "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* key : {"\"type\":0", "\"format\":\"text\"", "\"class\":\"ZOKWPRO\"",
                          "\"reader\":\"ZKA.DLL\"", "\"opened\":true"})
    EXPECT_NE(r.out.find(key), std::string::npos) << key << " in " << r.out;
}

TEST(CliPrint, WritesAPdf) {
  REQUIRE_LIBRARY("ZKWPPAR.DLL");
  std::string path = WriteFile("cli-print.txt", "to paper\r\n");
  for (const char* paper : {"a4", "letter"}) {
    std::string pdf = testing::TempDir() + "cli-print-" + paper + ".pdf";
    fs::remove(pdf);
    Result r = Tool({"print", path, "-o", pdf, std::string("--paper=") + paper});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Slurp(pdf).substr(0, 5), "%PDF-");
  }
}

TEST(CliBatch, SummaryCountsAndResume) {
  REQUIRE_LIBRARY("ZKWPPAR.DLL");
  fs::path in = fs::path(testing::TempDir()) / "cli-batch-in";
  fs::path out = fs::path(testing::TempDir()) / "cli-batch-out";
  fs::remove_all(in);
  fs::remove_all(out);
  fs::create_directories(in / "sub");
  std::ofstream(in / "a.txt") << "alpha\r\n";
  std::ofstream(in / "sub" / "b.txt") << "beta\r\n";
  std::ofstream(in / "junk.bin", std::ios::binary) << std::string("\x01\0\x02\0\x03", 5);
  Result r = Tool({"batch", in.string(), "--to=text", "-o", out.string(), "-j", "2"});
  EXPECT_EQ(r.status, 1) << "one file had no viewer";
  EXPECT_NE(r.out.find("3 files"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("done 2"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("no viewer 1"), std::string::npos) << r.out;
  EXPECT_EQ(Slurp((out / "cli-batch-in" / "sub" / "b.txt.txt").string()), "beta");
  std::string summary = Slurp((out / "summary.tsv").string());
  EXPECT_NE(summary.find("junk.bin\tno-viewer\t"), std::string::npos) << summary;
  // Resuming converts nothing again.
  Result again = Tool({"batch", in.string(), "--to=text", "-o", out.string(), "--resume"});
  EXPECT_NE(again.out.find("(3 skipped as already done)"), std::string::npos) << again.out;
}

// A run split into shards: each shard takes every Nth of the sorted inputs, writes its
// summaries apart, and --merge joins them and names a shard that is missing or unfinished.
TEST(CliBatch, ShardsSplitTheSortedInputsAndMergeJoinsThem) {
  REQUIRE_LIBRARY("ZKWPPAR.DLL");
  fs::path in = fs::path(testing::TempDir()) / "cli-shard-in";
  fs::path out = fs::path(testing::TempDir()) / "cli-shard-out";
  fs::remove_all(in);
  fs::remove_all(out);
  fs::create_directories(in);
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d\tname.txt", "e.txt"})
    std::ofstream(in / name) << name << "\r\n";
  std::vector<std::set<std::string>> seen(2);
  for (int k = 0; k < 2; ++k) {
    Result r = Tool({"batch", in.string(), "--to=text", "-o", out.string(), "--shard",
                     std::to_string(k) + "/2"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    fs::path dir = out / "shards" / (std::to_string(k) + "-of-2");
    EXPECT_TRUE(fs::exists(dir / "complete"));
    std::istringstream lines(Slurp((dir / "summary.jsonl").string()));
    for (std::string l; std::getline(lines, l);) seen[k].insert(l.substr(0, l.find(",\"size\"")));
  }
  EXPECT_EQ(seen[0].size(), 3u);  // positions 0, 2, 4 of five
  EXPECT_EQ(seen[1].size(), 2u);
  for (const auto& l : seen[1]) EXPECT_EQ(seen[0].count(l), 0u) << l;

  Result merged = Tool({"batch", "--merge", out.string()});
  EXPECT_EQ(merged.status, 0) << merged.out << merged.err;
  EXPECT_NE(merged.out.find("merged 2 of 2 shards: 5 files"), std::string::npos) << merged.out;
  std::string jsonl = Slurp((out / "summary.jsonl").string());
  EXPECT_NE(jsonl.find("d\\tname.txt\",\"size\":12,\"sha256\":\""), std::string::npos) << jsonl;
  EXPECT_NE(jsonl.find("\"format\":\"text\",\"outcome\":\"done\""), std::string::npos) << jsonl;

  fs::remove(out / "shards" / "1-of-2" / "complete");
  merged = Tool({"batch", "--merge", out.string()});
  EXPECT_EQ(merged.status, 1);
  EXPECT_NE(merged.out.find("incomplete shards: 1"), std::string::npos) << merged.out;
  fs::remove_all(out / "shards" / "0-of-2");
  merged = Tool({"batch", "--merge", out.string()});
  EXPECT_NE(merged.out.find("missing shards: 0"), std::string::npos) << merged.out;

  // A file list instead of folders: the listed files, their outputs mirrored under OUTDIR.
  fs::path list = in / "list";
  std::ofstream(list) << (in / "a.txt").string() << "\n\n" << (in / "e.txt").string() << "\n";
  fs::path listed = fs::path(testing::TempDir()) / "cli-shard-listed";
  fs::remove_all(listed);
  Result r = Tool({"batch", "--from", list.string(), "--to=text", "-o", listed.string()});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("2 files"), std::string::npos) << r.out;
  EXPECT_EQ(Slurp((listed / fs::path(in.string()).relative_path() / "e.txt.txt").string()),
            "e.txt");

  for (const char* bad : {"2/2", "1/0", "x/3", "1/2/3"})
    EXPECT_EQ(Tool({"batch", in.string(), "--to=text", "-o", out.string(), "--shard", bad}).status,
              2)
        << bad;
}

TEST(CliBatch, CrashHangAndHogCostOnlyTheirOwnFile) {
  fs::path bad = TESS_BAD_LIBDIR;
  fs::remove(bad / "libtessplat.so");
  fs::create_symlink(fs::path(TESS_LIBDIR) / "libtessplat.so", bad / "libtessplat.so");
  fs::path in = fs::path(testing::TempDir()) / "cli-bad-in";
  fs::path out = fs::path(testing::TempDir()) / "cli-bad-out";
  fs::remove_all(in);
  fs::remove_all(out);
  fs::create_directories(in);
  std::vector<std::string> names = {"a-fine.bin", "b-crash.bin", "c-hang.bin", "e-fine.bin"};
#if !defined(__SANITIZE_ADDRESS__)
  names.push_back("d-hog.bin");  // the sanitizer's allocator cannot run under a memory limit
#endif
  for (const auto& name : names)
    std::ofstream(in / name, std::ios::binary) << std::string("\x01\x02\x03", 3);
  Result r = Tool({"batch", in.string(), "--to=png", "-o", out.string(), "--type=1", "-j", "3",
                   "--timeout=2", "--memory=512"},
                  bad.c_str());
  EXPECT_EQ(r.status, 1);
  std::string summary = Slurp((out / "summary.tsv").string());
  EXPECT_NE(summary.find("a-fine.bin\tdone\t"), std::string::npos) << summary;
  EXPECT_NE(summary.find("c-hang.bin\ttimeout\t"), std::string::npos) << summary;
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer takes the crash over (its report ends the child with status 1) and needs more
  // address space than any limit: the hog runs into the timeout instead.
  (void)0;
#else
  EXPECT_NE(r.out.find("done 2, refused 0, no viewer 0, crashed 2, timed out 1"), std::string::npos)
      << r.out << r.err;
  EXPECT_NE(summary.find("b-crash.bin\tcrashed\t"), std::string::npos) << summary;
  EXPECT_NE(summary.find("signal 11 (Segmentation fault)"), std::string::npos) << summary;
  // The memory limit stops the hog (an allocation failure ends it by abort or by a signal).
  EXPECT_NE(summary.find("d-hog.bin\tcrashed\t"), std::string::npos) << summary;
#endif
  EXPECT_NE(summary.find("e-fine.bin\tdone\t"), std::string::npos) << summary;
}

// A 4x2 24-bit BMP written here.
std::string SmallBmp() {
  auto le32 = [](uint32_t v) {
    return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                       char(v >> 24)};
  };
  auto le16 = [](uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
  std::string pixels;
  for (int row = 0; row < 2; ++row)
    for (int x = 0; x < 4; ++x)
      pixels += row ? std::string("\xFF\0\0", 3) : std::string("\0\0\xFF", 3);
  std::string info = le32(40) + le32(4) + le32(2) + le16(1) + le16(24) + le32(0) +
                     le32(static_cast<uint32_t>(pixels.size())) + le32(2835) + le32(2835) +
                     le32(0) + le32(0);
  std::string file =
      "BM" + le32(static_cast<uint32_t>(14 + info.size() + pixels.size())) + le32(0) + le32(54);
  return file + info + pixels;
}

TEST(CliPicture, CopyWritesThePictureAsPngAndContentBeatsTheName) {
  REQUIRE_LIBRARY("ZKBMP.DLL");
  // A BMP named .bin: detected by its bytes and opened through a link named .bmp.
  std::string path = WriteFile("cli-picture.bin", SmallBmp());
  Result id = Tool({"identify", path});
  EXPECT_NE(id.out.find("BMP picture (type 2, bmp"), std::string::npos) << id.out;
  std::string png = testing::TempDir() + "cli-picture-copy.png";
  fs::remove(png);
  Result r = Tool({"copy", path, "-o", png});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Slurp(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
  Result noOut = Tool({"copy", path});
  EXPECT_EQ(noOut.status, 2) << "a picture needs -o";
  std::string shot = testing::TempDir() + "cli-picture-render.png";
  EXPECT_EQ(Tool({"render", path, "-o", shot, "--depth=8"}).status, 0);
  EXPECT_EQ(Slurp(shot).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

}  // namespace
