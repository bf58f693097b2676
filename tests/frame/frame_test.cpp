/*
 * Checks the frame's fixed tables and its error reporting. The class and message tests read the
 * tables directly, while the Reporting tests load a probe library, call its exports through
 * looked-up pointers and compare the message boxes that come out. Those boxes reach gBoxes through
 * a hook that SetUp installs after emptying the list, so a test finds its own boxes there, in the
 * order it reported them.
 */
#include "frame/frame.h"

#include <gtest/gtest.h>
#include <tess/hooks.h>

#include <cstring>
#include <string>
#include <vector>

int FrameLibraryInit(HINSTANCE) {
  return 1;
}

// Types may share a class, as 0 and 26, 7 and 25, and 12 and 13 do, so a class name does not lead
// back to a single type.
TEST(Frame, ClassTableNamesEveryType) {
  struct Row {
    int type;
    const char* cls;
  } rows[] = {{0, "ZOKWPRO"},  {1, "ZOKHEX"},    {2, "ZOKGRAPH"}, {3, "ZOKICON"},  {7, "ZOKDBASE"},
              {9, "ZOKSPRED"}, {12, "ZOKCOMP"},  {13, "ZOKCOMP"}, {15, "ZOKWAV"},  {16, "ZOKWMF"},
              {21, "ZOKFILT"}, {25, "ZOKDBASE"}, {26, "ZOKWPRO"}, {27, "ZOKDWGVR"}};
  for (const Row& r : rows) EXPECT_STREQ(ViewerClass[r.type], r.cls) << r.type;
}

// The numbers are written out here, so renumbering the header fails this test. 1029 has no name
// and must give null.
TEST(Frame, HostMessageNumbers) {
  EXPECT_EQ(HM_OPEN, 1028u);
  EXPECT_EQ(HM_GETFONT, 1039u);
  EXPECT_EQ(HM_ALLOWSELECT, 1058u);
  EXPECT_STREQ(HostMessageName(1047), "HM_PRINT");
  EXPECT_EQ(HostMessageName(1029), nullptr);
}

namespace {

struct Box {
  HWND owner;
  std::string text, caption;
  UINT style;
};
std::vector<Box> gBoxes;

// Copies the strings, so they can be compared after the reporting call has returned.
int RecordBox(void*, HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  gBoxes.push_back({owner, text, caption, style});
  return IDOK;
}

class Reporting : public ::testing::Test {
 protected:
  void SetUp() override {
    probe_ = LoadLibrary(PROBE_PATH);
    // By the 16-bit convention a LoadLibrary result below 32 is an error code, so a test for null
    // would not be enough.
    ASSERT_GE(reinterpret_cast<uintptr_t>(probe_), 32u);
    report_ = reinterpret_cast<void (*)(HWND, UINT, LPCSTR)>(GetProcAddress(probe_, "Report"));
    reportEx_ =
        reinterpret_cast<void (*)(HWND, UINT, UINT, UINT)>(GetProcAddress(probe_, "ReportEx"));
    ASSERT_NE(report_, nullptr);
    gBoxes.clear();
    TessSetMessageBoxHook(RecordBox, nullptr);
  }
  void TearDown() override {
    TessSetMessageBoxHook(nullptr, nullptr);
    FreeLibrary(probe_);
  }
  HINSTANCE probe_ = nullptr;
  void (*report_)(HWND, UINT, LPCSTR) = nullptr;
  void (*reportEx_)(HWND, UINT, UINT, UINT) = nullptr;
};

TEST_F(Reporting, TextsAndCaptionsExactly) {
  HWND owner = reinterpret_cast<HWND>(0x1234);
  // 6 + 300 + 11 = 317 characters, so a message cut at 256 bytes would fail the comparison.
  std::string longPath = "/data/" + std::string(300, 'd') + "/LETTER.WP5";
  report_(owner, IDS_CANTOPEN, longPath.c_str());
  report_(owner, IDS_OFFSETRANGE, nullptr);
  report_(owner, IDS_TOOLARGE, nullptr);
  reportEx_(owner, IDS_TOOLARGE_DB, IDS_PRODUCT, MB_ICONEXCLAMATION);
  report_(owner, 427, nullptr);  // an id the library does not hold: an empty text, no crash
  ASSERT_EQ(gBoxes.size(), 5u);
  // The formatted text holds the whole path.
  EXPECT_EQ(gBoxes[0].text, "Unable to open " + longPath + ".");
  EXPECT_EQ(gBoxes[0].caption, "Error");
  EXPECT_EQ(gBoxes[0].style, 16u);
  EXPECT_EQ(gBoxes[0].owner, owner);
  EXPECT_EQ(gBoxes[1].text, "File offset must be less than or\n\requal to the file length.");
  // This text has two spaces after "large." and the database text below has one; the comparisons
  // keep them apart.
  EXPECT_EQ(gBoxes[2].text,
            "Selected area is too large.  Cannot copy such a large area to the clipboard.");
  EXPECT_EQ(gBoxes[3].text,
            "Selected area is too large. Cannot copy such a large area to the clipboard.");
  EXPECT_EQ(gBoxes[3].caption, "Tessaline");
  EXPECT_EQ(gBoxes[3].style, 48u);
  EXPECT_EQ(gBoxes[4].text, "");
}

TEST_F(Reporting, LibMainKeepsTheInstance) {
  auto instance = reinterpret_cast<HINSTANCE (*)()>(GetProcAddress(probe_, "Instance"));
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance(), probe_);
}

}  // namespace
