// The drawing engine on a full-HD window: a repaint (background fill and 100 lines of text,
// as a text viewer draws a screen) and BitBlt of the whole client area to and from a bitmap.
#include <benchmark/benchmark.h>
#include <tess/hooks.h>
#include <tess/win.h>

#include <cstring>
#include <string>

namespace {

// Times GDI drawing against one popup window, which the first benchmark to run creates and the
// later ones reuse. The repaint benchmark takes and releases its device context inside the timed
// loop, while the blit and invert benchmarks hold one context across their iterations. Objects
// made before a loop are deselected and deleted after it, so their set-up stays out of the times.
constexpr int kW = 1920, kH = 1080;

LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return DefWindowProc(h, m, w, l);
}

// The static initialiser runs once. The queue is drained before it returns, so messages from
// creating the window are not handled inside a timed loop.
HWND Window() {
  static HWND hwnd = [] {
    TessSetScreen(kW, kH, 24);
    WNDCLASS wc{};
    wc.lpfnWndProc = Proc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "GdiBench";
    RegisterClass(&wc);
    HWND h = CreateWindow("GdiBench", "", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, nullptr, nullptr,
                          nullptr, nullptr);
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    return h;
  }();
  return hwnd;
}

// Pads to exactly 180 characters: for i = 7 the first part has 53, four fillers of 41 bring it to
// 217, and the cut leaves 180.
std::string Line(int i) {
  std::string s = "Line " + std::to_string(i) + ":\tThe quick brown fox jumps over the lazy dog; ";
  while (s.size() < 180) s += "pack my box with five dozen liquor jugs. ";
  return s.substr(0, 180);
}

// One screen of a text viewer: erase, then 100 opaque lines of 180 characters with tabs.
void BM_RepaintFullHdWith100Lines(benchmark::State& state) {
  HWND hwnd = Window();
  LOGFONT lf{};
  lf.lfHeight = -9;
  std::strcpy(lf.lfFaceName, "Arial");
  HFONT font = CreateFontIndirect(&lf);
  std::string lines[100];
  for (int i = 0; i < 100; ++i) lines[i] = Line(i);
  for (auto _ : state) {
    HDC dc = GetDC(hwnd);
    RECT all{0, 0, kW, kH};
    HBRUSH bk = CreateSolidBrush(RGB(255, 255, 240));
    FillRect(dc, &all, bk);
    DeleteObject(bk);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkColor(dc, RGB(255, 255, 240));
    for (int i = 0; i < 100; ++i)
      TabbedTextOut(dc, 4, i * 10, lines[i].data(), static_cast<int>(lines[i].size()), 0, nullptr,
                    4);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    // These two calls sit inside the loop, so their cost counts in the reported time.
    TessClearTextRuns(hwnd);
    TessClearFills(hwnd);
  }
  DeleteObject(font);
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_RepaintFullHdWith100Lines)->Unit(benchmark::kMillisecond);

void BM_BitBltFullHd(benchmark::State& state) {
  HWND hwnd = Window();
  HDC dc = GetDC(hwnd);
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bm = CreateCompatibleBitmap(dc, kW, kH);
  HGDIOBJ old = SelectObject(mem, bm);
  DWORD rop = static_cast<DWORD>(state.range(0));
  for (auto _ : state) {
    BitBlt(mem, 0, 0, kW, kH, dc, 0, 0, SRCCOPY);
    // With SRCINVERT the window is combined with its own copy, which turns it black in the first
    // iteration.
    BitBlt(dc, 0, 0, kW, kH, mem, 0, 0, rop);
  }
  // Two blits of 1920 x 1080 at 4 bytes a pixel make 16,588,800 bytes an iteration.
  state.SetBytesProcessed(state.iterations() * 2LL * kW * kH * 4);
  SelectObject(mem, old);
  DeleteObject(bm);
  DeleteDC(mem);
  ReleaseDC(hwnd, dc);
}
BENCHMARK(BM_BitBltFullHd)
    ->Arg(static_cast<int64_t>(SRCCOPY))
    ->Arg(static_cast<int64_t>(SRCINVERT))
    ->Unit(benchmark::kMillisecond);

void BM_InvertRectFullHd(benchmark::State& state) {
  HWND hwnd = Window();
  HDC dc = GetDC(hwnd);
  RECT all{0, 0, kW, kH};
  for (auto _ : state) InvertRect(dc, &all);
  TessClearFills(hwnd);
  ReleaseDC(hwnd, dc);
}
BENCHMARK(BM_InvertRectFullHd)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
