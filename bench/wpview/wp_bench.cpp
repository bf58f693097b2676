// Benchmarks of the word-processing viewer with the plain-text filter, on a record driven
// without a window through the real ZKWPPAR and ZKA libraries: open and first paint of a small
// and of a 1 GB file, thumb jumps in the big file (first and second time), layout throughput,
// and the resident memory while viewing the big file. The files are made by run.sh under /tmp.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "wpview.h"

int FrameLibraryInit(HINSTANCE) {
  return 1;
}

namespace {

std::string BigPath() {
  const char* p = std::getenv("WP_BENCH_BIG");
  return p ? p : "/tmp/wpbench-1g.txt";
}
std::string SmallPath() {
  const char* p = std::getenv("WP_BENCH_SMALL");
  return p ? p : "/tmp/wpbench-1k.txt";
}

long ResidentKB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// A viewer record with its buffer, a memory DC of 640 x 400 pixels as the client area, and
// the filter loaded by the viewer's own open.
struct Viewer {
  std::unique_ptr<wpv::ViewRecord> rec = std::make_unique<wpv::ViewRecord>();
  std::unique_ptr<BYTE[]> buf = std::make_unique<BYTE[]>(kDZBufSize);
  WPDataStruct* r;
  HDC dc;
  HBITMAP bm;
  HGDIOBJ old;
  Viewer() {
    std::memset(static_cast<void*>(rec.get()), 0, sizeof *rec);
    r = &rec->d;
    r->DZBuf = r->DZBufa = buf.get();
    r->DZBufb = buf.get() + kDZHalf;
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    bm = CreateCompatibleBitmap(screen, 640, 400);
    ReleaseDC(nullptr, screen);
    old = SelectObject(dc, bm);
    r->CharHeight = 16;
    r->CharWidth = 8;
    r->LastLine = 24;
    r->WrapWidth = 630;
    r->TextColor = RGB(0, 0, 0);
    r->BkColor = RGB(255, 255, 255);
  }
  ~Viewer() {
    wpv::FreeFilter(r);
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
  bool Open(const std::string& path, bool wrap = false) {
    return wpv::Open(r, MAKEWORD(FT_TEXT, wrap ? 1 : 0), path.c_str()) == 1;
  }
  void Paint() { wpv::PaintWindow(r, dc); }
};

bool LoadViewer() {
  static bool loaded = [] {
    // The open finds the filter beside the module hInst names: the viewer's, or (while no
    // window manager registers its class) the filter's own, which lies in the same directory.
    hInst = LoadLibrary(TESS_LIBDIR "/ZKWPPAR.DLL");
    if (reinterpret_cast<uintptr_t>(hInst) < 32) hInst = LoadLibrary(TESS_LIBDIR "/ZKA.DLL");
    return reinterpret_cast<uintptr_t>(hInst) >= 32;
  }();
  return loaded;
}

void OpenAndFirstPaint(benchmark::State& state, const std::string& path) {
  if (!LoadViewer()) return state.SkipWithError("ZKWPPAR not loadable");
  for (auto _ : state) {
    Viewer v;
    if (!v.Open(path)) return state.SkipWithError(("cannot open " + path).c_str());
    v.Paint();
    benchmark::DoNotOptimize(v.r->LineStart[0]);
  }
}

void BM_OpenFirstPaint_1KB(benchmark::State& s) {
  OpenAndFirstPaint(s, SmallPath());
}
void BM_OpenFirstPaint_1GB(benchmark::State& s) {
  OpenAndFirstPaint(s, BigPath());
}

// One measured jump of the thumb and the paint that shows it.
double TimedJump(Viewer& v, int position) {
  v.r->VScrollPos = -1;  // whatever the thumb showed, this is a move
  auto t0 = std::chrono::steady_clock::now();
  wpv::GoToThumb(v.r, position);
  v.Paint();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void ThumbJumps(benchmark::State& state, int position) {
  if (!LoadViewer()) return state.SkipWithError("ZKWPPAR not loadable");
  for (auto _ : state) {
    Viewer v;
    if (!v.Open(BigPath())) return state.SkipWithError("no big file (run run.sh)");
    v.Paint();
    double first = TimedJump(v, position);
    TimedJump(v, 0);
    double second = TimedJump(v, position);
    state.SetIterationTime(first);
    state.counters["first_s"] = first;
    state.counters["second_s"] = second;
    state.counters["rss_MB"] = ResidentKB() / 1024.0;
    state.counters["top_block"] = v.r->TopBlock;
  }
}
void BM_ThumbJump_1GB_Middle(benchmark::State& s) {
  ThumbJumps(s, 500);
}
void BM_ThumbJump_1GB_End(benchmark::State& s) {
  ThumbJumps(s, 1000);
}

// Laying out every line of the big file from its start, unwrapped and wrapped.
void Throughput(benchmark::State& state, bool wrap) {
  if (!LoadViewer()) return state.SkipWithError("ZKWPPAR not loadable");
  const uint64_t limit = static_cast<uint64_t>(state.range(0)) << 20;
  for (auto _ : state) {
    Viewer v;
    if (!v.Open(BigPath(), wrap)) return state.SkipWithError("no big file (run run.sh)");
    HGDIOBJ font = SelectObject(v.dc, GetStockObject(SYSTEM_FIXED_FONT));
    wpv::Line line;
    uint64_t lines = 0;
    while (WPCurrentPos(v.r) < limit && wpv::LayOutLine(v.r, v.dc, &line)) lines++;
    SelectObject(v.dc, font);
    state.counters["lines"] = static_cast<double>(lines);
    state.SetBytesProcessed(static_cast<int64_t>(WPCurrentPos(v.r)));
  }
}
void BM_Layout_Unwrapped(benchmark::State& s) {
  Throughput(s, false);
}
void BM_Layout_Wrapped(benchmark::State& s) {
  Throughput(s, true);
}

}  // namespace

// Repeated: on a shared machine one run of either can be off by a third.
BENCHMARK(BM_OpenFirstPaint_1KB)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_OpenFirstPaint_1GB)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ThumbJump_1GB_Middle)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThumbJump_1GB_End)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layout_Unwrapped)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layout_Wrapped)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
