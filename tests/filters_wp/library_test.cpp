// The three filter libraries as the viewer loads them: by file name from the library
// directory, the five entry points bound by name, the message of a file that cannot be opened.
#include <gtest/gtest.h>
#include <tess/hooks.h>
#include <tess/win.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "wpfixture.h"

using namespace wptest;

namespace {

// Loads each filter library from the library directory and calls it only through entry points
// looked up by name. One test opens a missing file and checks the message box, another drains a
// small document built in memory, and the last compares LineLength with real font widths. The
// order is load, ReadHeader, FirstPage, then NextChar until the text ends, and each test frees the
// library when it is done with it.
struct Bound {
  HINSTANCE lib = nullptr;
  ReadHeaderProc readHeader = nullptr;
  FirstPageProc firstPage = nullptr;
  NextCharProc nextChar = nullptr;
};

// A library that does not load comes back with lib null and the procedures unset, so callers
// assert on lib first. On success the caller owns the handle and must free it, after its last call
// through the pointers.
Bound Load(const char* name) {
  Bound b;
  b.lib = LoadLibrary((std::string(TESS_LIBDIR) + "/" + name).c_str());
  if (b.lib == nullptr) return b;
  for (const char* entry : kFilterEntryNames)
    EXPECT_NE(GetProcAddress(b.lib, entry), nullptr) << name << " " << entry;
  b.readHeader = reinterpret_cast<ReadHeaderProc>(GetProcAddress(b.lib, "ReadHeader"));
  b.firstPage = reinterpret_cast<FirstPageProc>(GetProcAddress(b.lib, "FirstPage"));
  b.nextChar = reinterpret_cast<NextCharProc>(GetProcAddress(b.lib, "NextChar"));
  return b;
}

// Flattens a box to caption|text|style, with the style in decimal, so that one string comparison
// covers all three; ctx is the vector given when the hook was set.
int Collect(void* ctx, HWND, LPCSTR text, LPCSTR caption, UINT style) {
  static_cast<std::vector<std::string>*>(ctx)->push_back(std::string(caption) + "|" + text + "|" +
                                                         std::to_string(style));
  return IDOK;
}

TEST(Libraries, LoadBindAndReportAMissingFile) {
  // A box raised directly proves that the hook works, so a missing message later can be blamed on
  // the filter.
  std::vector<std::string> probe;
  TessSetMessageBoxHook(Collect, &probe);
  MessageBox(nullptr, "probe", "probe", MB_OK);
  TessSetMessageBoxHook(nullptr, nullptr);
  ASSERT_FALSE(probe.empty()) << "the platform did not deliver the message box";
  for (const char* name : {"ZKWP.DLL", "ZKWP6.DLL", "ZKWD.DLL"}) {
    Bound b = Load(name);
    ASSERT_NE(b.lib, nullptr) << name;
    std::vector<std::string> boxes;
    TessSetMessageBoxHook(Collect, &boxes);
    Record r("/tmp/tess-wpf-no-such-file.doc");
    EXPECT_EQ(b.readHeader(r.get()), 0) << name;
    TessSetMessageBoxHook(nullptr, nullptr);
    ASSERT_EQ(boxes.size(), 1u) << name;
    EXPECT_EQ(boxes[0], "Error|Unable to open /tmp/tess-wpf-no-such-file.doc.|16") << name;
    EXPECT_EQ(TessOpenFileCount(), 0) << name;
    FreeLibrary(b.lib);
  }
}

TEST(Libraries, ShowTextThroughTheExports) {
  // The four bytes from 0xC0 to 0xC0 must come back as the single character 0xE9, and 0xCC in the
  // second document as a line end.
  Fixture wp5(WpcPrefix(16, 0) + B("Hi") + Bytes{0xC0, 41, 1, 0xC0});
  Fixture wp6(WpcPrefix(16, 2) + B("Hi") + Bytes{0xCC} + B("x"));
  struct {
    const char* lib;
    // Held by reference, so both fixtures must outlive the table.
    const Fixture& file;
    std::string text;
  } cases[] = {{"ZKWP.DLL", wp5, "Hi\xE9"}, {"ZKWP6.DLL", wp6, "Hi\nx"}};
  for (const auto& c : cases) {
    Bound b = Load(c.lib);
    ASSERT_NE(b.lib, nullptr) << c.lib;
    Record r(c.file.Path());
    ASSERT_EQ(b.readHeader(r.get()), 1) << c.lib;
    b.firstPage(r.get());
    EXPECT_EQ(Drain(r.get(), b.nextChar), c.text) << c.lib;
    EXPECT_EQ(TessOpenFileCount(), 0) << c.lib;
    FreeLibrary(b.lib);
  }
}

}  // namespace

namespace {

// LineLength measured on a real font: each filter's zero-width bytes add nothing, a tab moves
// to the next tab stop (none is set: no change) except in WordPerfect 6, which measures a tab
// like any character; everything else adds its GetCharWidth width.
TEST(Libraries, LineLengthByFilter) {
  HDC dc = CreateCompatibleDC(nullptr);
  LOGFONT lf = {};
  lf.lfHeight = 16;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "DejaVu Sans");
  HFONT font = CreateFontIndirect(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  auto width = [dc](int ch) {
    int w = 0;
    GetCharWidth(dc, ch, ch, &w);
    return w;
  };
  ASSERT_GT(width('W'), 0) << "the platform gave no font widths";
  struct Row {
    const char* lib;
    std::vector<int> zero;  // bytes that add nothing
  } rows[] = {{"ZKWP.DLL", {9, 10, 11, 13}}, {"ZKWP6.DLL", {}}, {"ZKWD.DLL", {9, 10, 13}}};
  for (const Row& row : rows) {
    HINSTANCE lib = LoadLibrary((std::string(TESS_LIBDIR) + "/" + row.lib).c_str());
    ASSERT_NE(lib, nullptr) << row.lib;
    auto lineLength = reinterpret_cast<LineLengthProc>(GetProcAddress(lib, "LineLength"));
    ASSERT_NE(lineLength, nullptr);
    EXPECT_EQ(lineLength(dc, 'W', LL_RESET), 0) << row.lib;
    int expect = 0;
    // LineLength keeps a running total between calls, so expect accumulates too: for ZKWP the four
    // control characters leave it at the width of W, then i and 0xE9 add theirs.
    for (int ch : {int{'W'}, 9, 10, 11, 13, int{'i'}, 0xE9}) {
      bool zero = std::find(row.zero.begin(), row.zero.end(), ch) != row.zero.end();
      expect += zero ? 0 : width(ch);
      EXPECT_EQ(lineLength(dc, static_cast<int16_t>(ch), LL_ADD), expect) << row.lib << " " << ch;
    }
    EXPECT_EQ(lineLength(dc, 'x', LL_RESET), 0) << row.lib;
    FreeLibrary(lib);
  }
  // The font has to be deselected before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
}

}  // namespace
