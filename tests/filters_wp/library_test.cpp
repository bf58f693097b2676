// The three filter libraries as the viewer loads them: by file name from the library
// directory, the five entry points bound by name, the message of a file that cannot be opened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tess/hooks.h>
#include <tess/win.h>

#include "wpfixture.h"

using namespace wptest;

namespace {

struct Bound {
  HINSTANCE lib = nullptr;
  ReadHeaderProc readHeader = nullptr;
  FirstPageProc firstPage = nullptr;
  NextCharProc nextChar = nullptr;
};

Bound Load(const char* name) {
  Bound b;
  b.lib = LoadLibrary((std::string(TESS_LIBDIR) + "/" + name).c_str());
  if (b.lib == nullptr) return b;
  for (const char* entry : kFilterEntryNames) EXPECT_NE(GetProcAddress(b.lib, entry), nullptr) << name << " " << entry;
  b.readHeader = reinterpret_cast<ReadHeaderProc>(GetProcAddress(b.lib, "ReadHeader"));
  b.firstPage = reinterpret_cast<FirstPageProc>(GetProcAddress(b.lib, "FirstPage"));
  b.nextChar = reinterpret_cast<NextCharProc>(GetProcAddress(b.lib, "NextChar"));
  return b;
}

int Collect(void* ctx, HWND, LPCSTR text, LPCSTR caption, UINT style) {
  static_cast<std::vector<std::string>*>(ctx)->push_back(std::string(caption) + "|" + text + "|" +
                                                         std::to_string(style));
  return IDOK;
}

TEST(Libraries, LoadBindAndReportAMissingFile) {
  std::vector<std::string> probe;
  TessSetMessageBoxHook(Collect, &probe);
  MessageBox(nullptr, "probe", "probe", MB_OK);
  TessSetMessageBoxHook(nullptr, nullptr);
  if (probe.empty()) GTEST_SKIP() << "the platform does not deliver message boxes yet";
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
  Fixture wp5(WpcPrefix(16, 0) + B("Hi") + Bytes{0xC0, 41, 1, 0xC0});
  Fixture wp6(WpcPrefix(16, 2) + B("Hi") + Bytes{0xCC} + B("x"));
  struct {
    const char* lib;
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
