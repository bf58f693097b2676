// The hex viewer on big files: open with the first screen of lines, End and a thumb jump on a
// file of 4 GB - 1 bytes, and a find of a pattern at the end of a 1 GB file (bytes/s).
// The files are named by HEX_BENCH_4GB and HEX_BENCH_1GB (run.sh makes them). Each is measured
// on the record alone (the layout work) and through the real window (drawing included).
#include <benchmark/benchmark.h>
#include <tess/hooks.h>
#include <tess/win.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "hexview.h"

int FrameLibraryInit(HINSTANCE) {
  return 1;
}

namespace {

constexpr int kLines = 48;  // a window of 48 lines

// The viewer's record without a window: the constructor sets the buffer pointers, path and line
// metrics that the layout functions work with. The record points into this object's own vector, so
// a copied Viewer would still point at the first one's buffer; build it in place.
struct Viewer {
  HexDataStruct hd{};
  std::vector<BYTE> buffer = std::vector<BYTE>(kHexBufSize);
  explicit Viewer(const char* path) {
    hd.DZBuf = buffer.data();
    // DZBufa and DZBufb mark the two halves of the one buffer, the second starting kHexHalf bytes
    // in.
    hd.DZBufa = hd.DZBuf;
    hd.DZBufb = hd.DZBuf + kHexHalf;
    // The record starts zeroed and the last byte is never written, so even a path cut to fit stays
    // terminated.
    std::strncpy(hd.ViewFile, path, sizeof hd.ViewFile - 1);
    hd.LinesPerWindow = kLines;
    hd.CharWidth = 8;
    hd.CharHeight = 13;
  }
  // The scroll range is worked out from dwFileLen, so it can be set only after the file has been
  // loaded. After a failed load the range is left alone.
  bool Load() {
    if (!HexLoadFile(&hd, false)) return false;
    hd.VScrollMax = HexVScrollMax(hd.dwFileLen, kLines);
    return true;
  }
  // Formats the window's lines, as painting does.
  size_t Paint() {
    size_t bytes = 0;
    // The value from HexBeginLines must go back to HexEndLines once the lines are taken, also when
    // the file runs out before the window is full.
    DWORD top = HexBeginLines(&hd);
    char line[kHexLineChars];
    for (int i = 0; i < kLines; ++i) {
      DWORD offset;
      if (!HexNextLine(&hd, line, &offset)) break;
      // One character of each line goes into the sum, which gives the caller a result that depends
      // on the formatted text. It is not a count of bytes shown.
      bytes += static_cast<size_t>(line[kHexLineChars - 1]);
    }
    HexEndLines(&hd, top);
    return bytes;
  }
};

const char* FileOrSkip(benchmark::State& state, const char* variable) {
  const char* path = std::getenv(variable);
  if (path == nullptr || *path == '\0') state.SkipWithError("file not given (use run.sh)");
  return path;
}

void BM_OpenFirstPaint4GB(benchmark::State& state) {
  const char* path = FileOrSkip(state, "HEX_BENCH_4GB");
  if (path == nullptr) return;
  for (auto _ : state) {
    // A new Viewer for each pass puts the buffer's allocation and release, the load and the first
    // screen all inside the timing.
    Viewer v(path);
    if (!v.Load()) {
      state.SkipWithError("cannot open");
      return;
    }
    benchmark::DoNotOptimize(v.Paint());
  }
}

void BM_End4GB(benchmark::State& state) {
  const char* path = FileOrSkip(state, "HEX_BENCH_4GB");
  if (path == nullptr) return;
  Viewer v(path);
  if (!v.Load()) {
    state.SkipWithError("cannot open");
    return;
  }
  for (auto _ : state) {
    HexEnd(&v.hd);
    benchmark::DoNotOptimize(v.Paint());
    // Going back to the top is not timed, but it is needed: without it every pass after the first
    // would press End while already at the end.
    state.PauseTiming();
    HexGotoOffset(&v.hd, 0);
    state.ResumeTiming();
  }
}

void BM_ThumbJump4GB(benchmark::State& state) {
  const char* path = FileOrSkip(state, "HEX_BENCH_4GB");
  if (path == nullptr) return;
  Viewer v(path);
  if (!v.Load()) {
    state.SkipWithError("cannot open");
    return;
  }
  // Neighbouring positions differ, also when the cycle wraps from 733 to 500, so no pass asks for
  // the place where the last one stopped.
  int positions[] = {500, 999, 1, 733};
  size_t i = 0;
  for (auto _ : state) {
    HexThumb(&v.hd, positions[i++ % 4]);
    benchmark::DoNotOptimize(v.Paint());
  }
}

void BM_FindAtEnd1GB(benchmark::State& state) {
  const char* path = FileOrSkip(state, "HEX_BENCH_1GB");
  if (path == nullptr) return;
  const char* digits = std::getenv("HEX_BENCH_DIGITS");
  // The pattern is given as two hex digits per byte: 48 is H and 45 is E, so these 30 digits stand
  // for 15 bytes. HEX_BENCH_DIGITS replaces it for a file with another ending.
  if (digits == nullptr) digits = "484558564945574D41524B454E4421";  // "HEXVIEWMARKEND!"
  Viewer v(path);
  if (!v.Load()) {
    state.SkipWithError("cannot open");
    return;
  }
  for (auto _ : state) {
    v.hd.szFindStr[0] = '\0';  // each round is a new search from the first byte
    if (HexFindText(&v.hd, digits) != FIND_FOUND) {
      state.SkipWithError("pattern not found");
      return;
    }
    benchmark::DoNotOptimize(v.Paint());
  }
  // Each round counts as the whole file, which holds only while the pattern lies at its very end;
  // an earlier match would make the rate too high.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * v.hd.dwFileLen);
}

// The same through the real window: ZKH.so under a parent that answers the host's queries,
// painting with the platform's OEM font onto its screen.
LRESULT HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case 1041: return RGB(0, 0, 0);
    case 1042: return RGB(255, 255, 255);
    case 1055:
    case 1056: return 1;
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

// The viewer's window under a host window. The benchmarks each build their own, while the screen,
// the host's class and the library are set up once per process.
struct Window {
  HWND host = nullptr, view = nullptr;
  Window() {
    // A static initializer runs only for the first Window; a second RegisterClass of the same name
    // would fail. It has to come before the CreateWindow calls, since the ZOKHEX class is not
    // registered here but expected from the library.
    static HINSTANCE library = [] {
      TessSetScreen(1280, 1024, 24);
      WNDCLASS wc{};
      wc.lpfnWndProc = HostProc;
      wc.lpszClassName = "HexBenchHost";
      RegisterClass(&wc);
      return LoadLibrary((std::string(TESS_LIBDIR) + "/ZKH.DLL").c_str());
    }();
    (void)library;
    host = CreateWindow("HexBenchHost", "", WS_VISIBLE, 0, 0, 1000, 900, nullptr, nullptr, nullptr,
                        nullptr);
    // 48 lines of the OEM font, give or take the horizontal bar.
    view = CreateWindow("ZOKHEX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 0, 0, 840,
                        820, host, nullptr, nullptr, nullptr);
  }
  // Destroying the parent destroys the child view with it.
  ~Window() { DestroyWindow(host); }
  void Pump() {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    // UpdateWindow paints at once if an area is still invalid, so the paint is complete when Pump
    // returns. The text runs and fills are then cleared so that they do not carry over into the
    // next pass.
    UpdateWindow(view);
    TessClearTextRuns(view);
    TessClearFills(view);
  }
};

void BM_WindowOpenFirstPaint4GB(benchmark::State& state) {
  const char* path = FileOrSkip(state, "HEX_BENCH_4GB");
  if (path == nullptr) return;
  Window w;
  for (auto _ : state) {
    // The same window opens the file again in each pass, so creating the window is not timed. Pump
    // stays inside the timing here because the first paint is part of the measurement.
    if (SendMessage(w.view, 1028, 1, reinterpret_cast<LPARAM>(path)) != 1) {
      state.SkipWithError("cannot open");
      return;
    }
    w.Pump();
  }
}

void BM_WindowEnd4GB(benchmark::State& state) {
  const char* path = FileOrSkip(state, "HEX_BENCH_4GB");
  if (path == nullptr) return;
  Window w;
  SendMessage(w.view, 1028, 1, reinterpret_cast<LPARAM>(path));
  w.Pump();
  for (auto _ : state) {
    SendMessage(w.view, WM_KEYDOWN, VK_END, 0);
    // The timing covers the handling of the key alone; the 1032 message and the emptying of the
    // queue come under the pause.
    state.PauseTiming();
    SendMessage(w.view, 1032, 0, 0);
    w.Pump();
    state.ResumeTiming();
  }
}

void BM_WindowThumbJump4GB(benchmark::State& state) {
  const char* path = FileOrSkip(state, "HEX_BENCH_4GB");
  if (path == nullptr) return;
  Window w;
  SendMessage(w.view, 1028, 1, reinterpret_cast<LPARAM>(path));
  w.Pump();
  int positions[] = {500, 999, 1, 733};
  size_t i = 0;
  for (auto _ : state) {
    // The position travels in the low word of lParam and the scroll code fills wParam, as in
    // 16-bit Windows; Win32 would put the position in the high word of wParam.
    SendMessage(w.view, WM_VSCROLL, SB_THUMBPOSITION, MAKELPARAM(positions[i++ % 4], 0));
    state.PauseTiming();
    w.Pump();
    state.ResumeTiming();
  }
}

void BM_WindowFindAtEnd1GB(benchmark::State& state) {
  const char* path = FileOrSkip(state, "HEX_BENCH_1GB");
  if (path == nullptr) return;
  const char* digits = std::getenv("HEX_BENCH_DIGITS");
  if (digits == nullptr) digits = "484558564945574D41524B454E4421";
  Window w;
  SendMessage(w.view, 1028, 1, reinterpret_cast<LPARAM>(path));
  w.Pump();
  // The viewer's answer to 1031 serves as the bytes searched per round, so it is fetched once,
  // after the open.
  const LRESULT length = SendMessage(w.view, 1031, 0, 0);
  for (auto _ : state) {
    SendMessage(w.view, 1030, 0, 0);  // forget: each round searches from the first byte
    if (SendMessage(w.view, 1027, 0, reinterpret_cast<LPARAM>(digits)) != FIND_FOUND) {
      state.SkipWithError("pattern not found");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
}

BENCHMARK(BM_OpenFirstPaint4GB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_End4GB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThumbJump4GB)->Unit(benchmark::kMicrosecond);
// At least three seconds of measuring, because a single round goes through a whole gigabyte and a
// short run would hold few rounds.
BENCHMARK(BM_FindAtEnd1GB)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_WindowOpenFirstPaint4GB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowEnd4GB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowThumbJump4GB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowFindAtEnd1GB)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
