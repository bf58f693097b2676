// The four filters under the real word-processing viewer, loaded by type code, through the
// test host: what select all and copy put on the clipboard, and the wrapping the types force.
#include <gtest/gtest.h>
#include <testhost/testhost.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "testenv.h"

namespace {

// Opens four word-processing formats in the viewer window, selects and copies everything, and
// compares the clipboard with the expected text. Three documents are built byte by byte in the
// temporary directory, with the process id in their names so that parallel runs do not collide;
// the fourth comes from the corpus. Each document gets a new host.
std::string Fixture(const std::string& name, const std::string& bytes) {
  std::string path =
      std::string(::testing::TempDir()) + "/vw_" + std::to_string(getpid()) + "_" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string Le16(unsigned v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

TEST(FiltersInTheViewer, CopiedTextPerType) {
  if (!testhost::TestHost::Available("ZKWPPAR.DLL")) GTEST_FAIL() << "ZKWPPAR is not in the build";
  std::string qaText = "First line\x01Second\tline";
  // The text offset, 40, lands at byte 27 (4 + 1 + 22) and the text length, 22, at byte 31; the
  // resize then pads the header so that the text really starts at byte 40.
  std::string qaw = std::string("TBWP", 4) + '\0' + std::string(22, 'h') + Le16(40) + "hh" +
                    Le16(static_cast<unsigned>(qaText.size()));
  qaw.resize(40, 'p');
  qaw += qaText;
  // The explicit length 6 keeps the zero bytes, which would otherwise end the literal. The
  // expected text stops before 0xEE 0x90, so none of the T's may reach the clipboard.
  std::string qw = std::string(30, 'z') + std::string("\x02\x00\xF0\x0F\x00\x00", 6) + "\x01\x02" +
                   "Dear Sir,\r\nthank you.\xEE\x90" + std::string(1000, 'T');
  std::string ami = "[ver]\r\n\t4\r\n[edoc]\r\n@Body Text@<+!>Hello<-!> caf<\\i>\n";
  struct Case {
    int type;
    std::string path;
    std::string text;
  } cases[] = {
      {FT_QAWRITEWIN, Fixture("doc.qaw", qaw), "First line\r\nSecond\tline"},
      {FT_QAWRITE, Fixture("doc.qa", qw), "Dear Sir,\r\nthank you."},
      {FT_AMIPRO, Fixture("doc.sam", ami), "Hello caf\xE9"},
      {FT_WORKSWP, testenv::Corpus() + "/workswp/testWORKSWordProcessor4.0.wps",
       "This is an example document made with Microsoft Works Word Processor 7.0"},
  };
  for (const Case& c : cases) {
    testhost::TestHost host;
    ASSERT_NE(host.Load("ZKWPPAR.DLL"), nullptr);
    HWND v = host.Create("ZOKWPRO", 640, 480);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(host.Open(v, c.type, c.path), 1) << c.type;
    host.Pump();
    host.SelectAll(v);
    host.Copy(v);
    std::string copied = host.ClipboardText();
    // Blank lines around the text (a document's own empty paragraphs) are not at issue here.
    size_t b = copied.find_first_not_of("\r\n"), e = copied.find_last_not_of("\r\n");
    copied = b == std::string::npos ? "" : copied.substr(b, e - b + 1);
    EXPECT_EQ(copied, c.text) << c.type;
    EXPECT_TRUE(host.Boxes().empty()) << c.type;
    host.Destroy(v);
  }
  // The /vw_ prefix marks what Fixture wrote, which keeps the corpus sample from being deleted.
  for (const Case& c : cases)
    if (c.path.find("/vw_") != std::string::npos) std::remove(c.path.c_str());
}

}  // namespace
