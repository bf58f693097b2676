// The three filter libraries under the real viewer library ZKWPPAR in a window, driven by the
// test host as a host drives them: open by type code, paint, select all + copy, print; and the
// message for a file that cannot be opened.
#include <gtest/gtest.h>
#include <tess/hooks.h>
#include <testhost/testhost.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testenv.h"

namespace fs = std::filesystem;

namespace {

// The filter's stream as select-all + copy gives it, from wptext (built beside this test).
std::string WptextCopy(const std::string& lib, const std::string& path, bool utf8 = false) {
  std::string cmd = std::string(TESS_BINDIR) + "/wptext " + TESS_LIBDIR + "/" + lib + " '" + path +
                    "'" + (utf8 ? " --utf8" : "");
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

struct Sample {
  int type;
  const char* lib;
  const char* file;
};
const Sample kSamples[] = {
    {FT_WP5, "ZKWP.DLL", "wp5/WordPerfect5_0.wp"}, {FT_WP5, "ZKWP.DLL", "wp5/ca97-343.wpd"},
    {FT_WP6, "ZKWP6.DLL", "wp6/01FINALE1.WPD"},    {FT_WP6, "ZKWP6.DLL", "wp6/M2-R.END.wpd"},
    {FT_WORD, "ZKWD.DLL", "word/word2.doc"},       {FT_WORD, "ZKWD.DLL", "word/MSWriteOld.wri"},
    {FT_WORD, "ZKWD.DLL", "word/word6/57843.doc"},
};

TEST(Host, OpenPaintCopyThroughTheViewer) {
  if (!testhost::TestHost::Available("ZKWPPAR.DLL")) GTEST_FAIL() << "ZKWPPAR is not in the build";
  testhost::TestHost host;
  ASSERT_NE(host.Load("ZKWPPAR.DLL"), nullptr);
  HWND v = host.Create("ZOKWPRO", 640, 480);
  ASSERT_NE(v, nullptr);
  for (const Sample& s : kSamples) {
    const std::string path = testenv::Corpus() + "/" + s.file;
    if (!fs::exists(path)) continue;
    ASSERT_EQ(host.Open(v, s.type, path), 1) << s.file;
    host.Pump();
    EXPECT_FALSE(host.Runs(v).empty()) << s.file;  // the first page was drawn
    // WPF_PNG_DIR=dir keeps a picture of each first page, to look at.
    if (const char* dir = std::getenv("WPF_PNG_DIR")) {
      std::string name = fs::path(s.file).filename().string() + ".png";
      EXPECT_TRUE(host.SavePng(v, std::string(dir) + "/" + name)) << s.file;
    }
    host.SelectAll(v);
    host.Copy(v);
    EXPECT_EQ(host.ClipboardText(), WptextCopy(s.lib, path)) << s.file;
  }
  EXPECT_TRUE(host.Boxes().empty());
}

// The characters WordPerfect's sets have beyond Windows-1252 (Greek, Tibetan) come back in the
// copy's CF_UNICODETEXT, character for character as the filter names them.
TEST(Host, CopyGivesTheDocumentsCharactersBack) {
  TESS_REQUIRE_CORPUS(corpus);
  if (!testhost::TestHost::Available("ZKWPPAR.DLL")) GTEST_FAIL() << "ZKWPPAR is not in the build";
  testhost::TestHost host;
  ASSERT_NE(host.Load("ZKWPPAR.DLL"), nullptr);
  HWND v = host.Create("ZOKWPRO", 640, 480);
  const struct {
    const char* file;
    const char* holds;
  } kCases[] = {{"wp6/TOPOPREC.WPD", "waarde (\u03B2) worden"},
                {"wp6/M2-R.END.wpd", "\u0F66\u0F44\u0F66\u0F0B\u0F62\u0F92\u0FB1\u0F66"}};
  for (const auto& c : kCases) {
    const std::string path = corpus + "/" + c.file;
    ASSERT_EQ(host.Open(v, FT_WP6, path), 1) << c.file;
    host.Pump();
    host.SelectAll(v);
    host.Copy(v);
    std::string text;
    ASSERT_TRUE(hostcore::ClipboardUnicodeText(&text)) << c.file;
    EXPECT_NE(text.find(c.holds), std::string::npos) << c.file;
    EXPECT_EQ(text, WptextCopy("ZKWP6.DLL", path, true)) << c.file;
  }
}

// The text without its spaces, tabs and line ends.
std::string Ink(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
  return out;
}

// Printing the whole document breaks its lines at the page width with the filter's WordWrap
// (never used on screen for WordPerfect): the printed lines hold every character of the
// document once, in order (a line may break after a space, tab, hyphen or, in Word, a full
// stop), and each page's lines go down the page.
TEST(Host, PrintWrapsWithTheFilter) {
  if (!testhost::TestHost::Available("ZKWPPAR.DLL")) GTEST_FAIL() << "ZKWPPAR is not in the build";
  testhost::TestHost host;
  ASSERT_NE(host.Load("ZKWPPAR.DLL"), nullptr);
  HWND v = host.Create("ZOKWPRO", 640, 480);
  int wrappedDocs = 0;  // documents with lines broken at the page width
  for (const Sample& s : kSamples) {
    const std::string path = testenv::Corpus() + "/" + s.file;
    if (!fs::exists(path)) continue;
    ASSERT_EQ(host.Open(v, s.type, path), 1) << s.file;
    host.Pump();
    int job = host.Print(v, "");
    TessPrintJobInfo info = {};
    ASSERT_TRUE(TessGetPrintJob(job, &info)) << s.file;
    EXPECT_EQ(info.state, TESS_JOB_COMPLETED) << s.file;
    std::string printed;
    size_t printedLines = 0;
    for (int page = 0; page < info.pageCount; page++) {
      int lastY = -1;
      for (int i = 0, n = TessGetPrintedTextCount(job, page); i < n; i++) {
        TessTextRun run = {};
        ASSERT_TRUE(TessGetPrintedText(job, page, i, &run));
        EXPECT_GT(run.y, lastY) << s.file << " page " << page;
        lastY = run.y;
        printed.append(run.bytes, run.length);
        printed += '\n';
        printedLines++;
      }
    }
    const std::string copy = WptextCopy(s.lib, path);
    EXPECT_EQ(Ink(printed), Ink(copy)) << s.file;
    size_t copyLines = 1;
    for (size_t at = copy.find("\r\n"); at != std::string::npos; at = copy.find("\r\n", at + 2))
      copyLines++;
    if (printedLines > copyLines) wrappedDocs++;
    EXPECT_GE(info.pageCount, 1) << s.file;
  }
  EXPECT_GE(wrappedDocs, 3);
}

TEST(Host, RefusedAndMissingFiles) {
  if (!testhost::TestHost::Available("ZKWPPAR.DLL")) GTEST_FAIL() << "ZKWPPAR is not in the build";
  testhost::TestHost host;
  ASSERT_NE(host.Load("ZKWPPAR.DLL"), nullptr);
  HWND v = host.Create("ZOKWPRO", 640, 480);
  // A compound file without the Word 6 block: refused without a message.
  const std::string mickey = testenv::Corpus() + "/word/doubtful/TestMickey.doc";
  if (fs::exists(mickey)) {
    EXPECT_EQ(host.Open(v, FT_WORD, mickey), 0);
    EXPECT_TRUE(host.Boxes().empty());
  }
  // A file that does not exist: the filter says so once, with the full path.
  for (int type : {FT_WP5, FT_WP6, FT_WORD}) {
    size_t before = host.Boxes().size();
    EXPECT_EQ(host.Open(v, type, "/tmp/tess-wpf-missing.doc"), 0) << type;
    ASSERT_EQ(host.Boxes().size(), before + 1) << type;
    EXPECT_EQ(host.Boxes().back().text, "Unable to open /tmp/tess-wpf-missing.doc.") << type;
    EXPECT_EQ(host.Boxes().back().caption, "Error") << type;
  }
}

}  // namespace
