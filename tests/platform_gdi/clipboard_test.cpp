// The clipboard: ownership of handed-over data, one opener at a time, the busy and refusing
// switches, and the host hook.
#include <cstring>
#include <string>
#include <vector>

#include "gdi_test_util.h"

namespace {

// The block has room for the terminating NUL, so "x" takes 2 bytes. It comes back unlocked and
// belongs to the caller until SetClipboardData accepts it.
HGLOBAL Text(const char* s) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(std::strlen(s) + 1));
  char* p = static_cast<char*>(GlobalLock(h));
  std::strcpy(p, s);
  GlobalUnlock(h);
  return h;
}

// The two window handles are made-up numbers, used only to tell one opener from another.
struct ClipboardTest : ::testing::Test {
  HWND a = reinterpret_cast<HWND>(0x1001), b = reinterpret_cast<HWND>(0x1002);
  void TearDown() override {
    TessSetClipboardBusy(FALSE);
    TessSetClipboardRefuses(FALSE);
    // A hook's context may point at a test's local variable, as `seen` does below, so the hook
    // must not outlast the test.
    TessSetClipboardHook(nullptr, nullptr);
    while (GetOpenClipboardWindow() || CloseClipboard()) CloseClipboard();
  }
};

TEST_F(ClipboardTest, TextIsHandedOverAndReadBack) {
  std::vector<std::string> seen;
  // The hook copies the text into a std::string while the block is locked, so the later checks on
  // `seen` don't depend on the block's lifetime.
  TessSetClipboardHook(
      [](void* ctx, UINT format, HANDLE h) {
        if (format == CF_TEXT)
          static_cast<std::vector<std::string>*>(ctx)->push_back(
              static_cast<const char*>(GlobalLock(static_cast<HGLOBAL>(h))));
        GlobalUnlock(static_cast<HGLOBAL>(h));
      },
      &seen);
  ASSERT_TRUE(OpenClipboard(a));
  EXPECT_EQ(GetOpenClipboardWindow(), a);
  EXPECT_FALSE(OpenClipboard(b));  // another window holds it open
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(GetClipboardOwner(), a);
  HGLOBAL h = Text("a\tb\r\n");
  // From here the clipboard owns h, so the test never frees it.
  EXPECT_EQ(SetClipboardData(CF_TEXT, h), h);
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "a\tb\r\n");
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
  ASSERT_TRUE(OpenClipboard(b));
  // The same handle comes back, not a copy.
  EXPECT_EQ(GetClipboardData(CF_TEXT), h);
  EmptyClipboard();  // frees the old block, b becomes the owner
  EXPECT_EQ(GetClipboardOwner(), b);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  CloseClipboard();
}

TEST_F(ClipboardTest, BitmapBelongsToTheClipboard) {
  HDC screen = GetDC(nullptr);
  // Counted before the bitmap exists, so the last check can show that emptying the clipboard freed
  // it.
  int before = TessGetGdiObjectCount(OBJ_BITMAP);
  HBITMAP bm = CreateCompatibleBitmap(screen, 8, 8);
  ReleaseDC(nullptr, screen);
  ASSERT_TRUE(OpenClipboard(a));
  EmptyClipboard();
  EXPECT_EQ(SetClipboardData(CF_BITMAP, bm), bm);
  CloseClipboard();
  EXPECT_FALSE(DeleteObject(bm));  // the viewer may not delete what it handed over
  TessGdiStats st;
  TessGetGdiStats(&st);
  EXPECT_GE(st.deletedClipboardOwned, 1);
  ASSERT_TRUE(OpenClipboard(a));
  EmptyClipboard();
  CloseClipboard();
  EXPECT_EQ(TessGetGdiObjectCount(OBJ_BITMAP), before);
}

TEST_F(ClipboardTest, BusyAndRefusingSwitches) {
  // Busy makes opening fail although no window here holds the clipboard.
  TessSetClipboardBusy(TRUE);
  EXPECT_FALSE(OpenClipboard(a));
  TessSetClipboardBusy(FALSE);
  ASSERT_TRUE(OpenClipboard(a));
  EmptyClipboard();
  TessSetClipboardRefuses(TRUE);
  HGLOBAL h = Text("x");
  EXPECT_EQ(SetClipboardData(CF_TEXT, h), nullptr);  // the caller still owns h
  // GlobalFree returns null on success, which shows the refused block was still the caller's to
  // free.
  EXPECT_EQ(GlobalFree(h), nullptr);
  CloseClipboard();
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_FALSE(CloseClipboard());  // not open
}

}  // namespace
