// A small window class for the window-manager tests: its procedure logs every message and
// does what the test asked of that window (fail creation, leave paints unvalidated, run a
// nested loop, destroy itself).
#pragma once

#include <gtest/gtest.h>
#include <tess/hooks.h>
#include <tess/win.h>

#include <functional>
#include <map>
#include <vector>

struct Received {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

struct Behaviour {
  LRESULT createResult = 0;
  bool validatePaint = true;                                // WM_PAINT through BeginPaint/EndPaint
  std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> hook;  // runs first; answers -2 to go on
};

inline std::vector<Received>& Log() {
  static std::vector<Received> log;
  return log;
}
inline std::map<HWND, Behaviour>& Behaviours() {
  static std::map<HWND, Behaviour> b;
  return b;
}
// What the next window created gets (its handle is not known before WM_CREATE).
inline Behaviour& NextBehaviour() {
  static Behaviour b;
  return b;
}

inline LRESULT TestProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Log().push_back(Received{hwnd, msg, wParam, lParam});
  if (msg == WM_CREATE) Behaviours()[hwnd] = NextBehaviour();
  Behaviour b = Behaviours()[hwnd];  // a copy: the hook may change the table
  if (b.hook) {
    LRESULT r = b.hook(hwnd, msg, wParam, lParam);
    if (r != -2) return r;
  }
  switch (msg) {
    case WM_CREATE: return b.createResult;
    case WM_PAINT:
      if (!b.validatePaint) return 0;
      return DefWindowProc(hwnd, msg, wParam, lParam);
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

inline const char* TestClass() {
  static bool registered = false;
  if (!registered) {
    WNDCLASS wc{};
    wc.lpfnWndProc = TestProc;
    wc.cbWndExtra = 6;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = "TessTestWnd";
    registered = RegisterClass(&wc) != FALSE;
  }
  return "TessTestWnd";
}

struct WmTest : ::testing::Test {
  std::vector<HWND> made;

  void SetUp() override {
    TessSetScreen(400, 300, 24);
    TestClass();
    NextBehaviour() = Behaviour{};
    TessSetMessageBoxHook(nullptr, nullptr);
    TessSetEventHook(nullptr, nullptr);
    TessSetInputScript(nullptr, nullptr, nullptr);
    ReleaseCapture();
    SetFocus(nullptr);
    Drain();
    Log().clear();
  }
  void TearDown() override {
    for (HWND h : made) DestroyWindow(h);
    Drain();
    Behaviours().clear();
    TessTraceEnable(FALSE);
    TessTraceClear();
  }
  // Removes whatever is queued without delivering it.
  static void Drain() {
    MSG m;
    int guard = 0;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE) && guard++ < 10000) {
      if (m.message == WM_PAINT) ValidateRect(m.hwnd, nullptr);
    }
  }
  HWND Make(DWORD style = WS_VISIBLE, HWND parent = nullptr, int x = 10, int y = 10, int w = 200,
            int h = 150) {
    HWND hwnd =
        CreateWindow(TestClass(), "test", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
    if (hwnd && !parent) made.push_back(hwnd);
    return hwnd;
  }
  // The messages of one kind a window received since the log was cleared.
  static std::vector<Received> Of(HWND hwnd, UINT msg) {
    std::vector<Received> out;
    for (const Received& r : Log())
      if (r.hwnd == hwnd && r.msg == msg) out.push_back(r);
    return out;
  }
  // Delivers everything pending (posted, input, paints), with a bound.
  static int Pump(int max = 1000) {
    MSG m;
    int n = 0;
    while (n < max && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
      ++n;
    }
    return n;
  }
};
