// Window DCs through the window manager: a child's client area is its rectangle of the screen,
// clipped to its parent; the text log names the window; PNG and pixel capture of a window;
// BeginPaint's DC is clipped to the update region and starts from the default state.
#include <cstdio>
#include <string>

#include "gdi_test_util.h"

namespace {

COLORREF gPaintColour = RGB(255, 255, 255);

LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
    RECT all{0, 0, 1000, 1000};
    HBRUSH b = CreateSolidBrush(gPaintColour);
    FillRect(dc, &all, b);
    DeleteObject(b);
    SetTextColor(dc, RGB(255, 0, 0));  // must not leak into the next DC
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

struct WindowDCs : ::testing::Test {
  HWND parent = nullptr, child = nullptr;
  void SetUp() override {
    TessSetScreen(400, 300, 24);
    gPaintColour = RGB(255, 255, 255);
    static bool registered = false;
    if (!registered) {
      WNDCLASS wc{};
      wc.lpfnWndProc = Proc;
      wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
      wc.lpszClassName = "GdiTestWindow";
      ASSERT_TRUE(RegisterClass(&wc));
      registered = true;
    }
    parent = CreateWindow("GdiTestWindow", "", WS_POPUP | WS_VISIBLE, 20, 30, 100, 80, nullptr,
                          nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    // The child hangs out of its parent's right and bottom edges.
    child = CreateWindow("GdiTestWindow", "", WS_CHILD | WS_VISIBLE, 60, 50, 100, 100, parent,
                         nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  }
  void TearDown() override {
    if (parent) DestroyWindow(parent);
  }
};

TEST_F(WindowDCs, ChildClientIsClippedToItsParent) {
  RECT pc, cc;
  GetClientRect(parent, &pc);
  POINT origin{0, 0};
  ClientToScreen(child, &origin);
  POINT porigin{0, 0};
  ClientToScreen(parent, &porigin);
  HDC dc = GetDC(child);
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
  GetClientRect(child, &cc);
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  FillRect(dc, &cc, green);
  DeleteObject(green);
  TextOut(dc, 2, 3, "child", 5);
  ReleaseDC(child, dc);
  // Inside the parent's client area the child's pixels show; beyond it nothing changed.
  EXPECT_EQ(ScreenRGB(origin.x + 30, origin.y + 20), 0x00FF00u);
  int parentRight = porigin.x + pc.right, parentBottom = porigin.y + pc.bottom;
  EXPECT_NE(ScreenRGB(parentRight, origin.y + 20), 0x00FF00u);
  EXPECT_NE(ScreenRGB(origin.x + 5, parentBottom), 0x00FF00u);
  ASSERT_GT(TessGetTextRunCount(child), 0);
  TessTextRun run;
  ASSERT_TRUE(TessGetTextRun(child, TessGetTextRunCount(child) - 1, &run));
  EXPECT_EQ(run.hwnd, child);
  EXPECT_EQ(run.x, 2);
  EXPECT_EQ(run.bounds.left, 2);  // client coordinates
  DWORD px = 0;
  ASSERT_TRUE(TessReadWindowPixels(child, 30, 20, 1, 1, &px));
  EXPECT_EQ(px, 0x00FF00u);
  std::string png = std::string(::testing::TempDir()) + "/gdi_window.png";
  EXPECT_TRUE(TessSaveWindowPNG(child, png.c_str()));
  std::remove(png.c_str());
}

TEST_F(WindowDCs, PaintDcIsClippedToTheUpdateRegion) {
  RECT pc;
  GetClientRect(parent, &pc);
  POINT o{0, 0};
  ClientToScreen(parent, &o);
  ShowWindow(child, SW_HIDE);
  RECT band{0, 10, pc.right, 20};
  gPaintColour = RGB(0, 0, 0);
  InvalidateRect(parent, &band, FALSE);
  UpdateWindow(parent);
  EXPECT_EQ(ScreenRGB(o.x + 5, o.y + 10), 0x000000u);
  EXPECT_EQ(ScreenRGB(o.x + 5, o.y + 19), 0x000000u);
  EXPECT_NE(ScreenRGB(o.x + 5, o.y + 20), 0x000000u);
  EXPECT_NE(ScreenRGB(o.x + 5, o.y + 9), 0x000000u);
  HDC dc = GetDC(parent);
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
  ReleaseDC(parent, dc);
}

}  // namespace
