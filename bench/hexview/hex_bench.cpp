// The hex viewer on big files: open with the first screen of lines, End and a thumb jump on a
// file of 4 GB - 1 bytes, and a find of a pattern at the end of a 1 GB file (bytes/s).
// The files are named by HEX_BENCH_4GB and HEX_BENCH_1GB (run.sh makes them).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "hexview.h"

int FrameLibraryInit(HINSTANCE) { return 1; }

namespace {

constexpr int kLines = 48;  // a window of 48 lines

struct Viewer {
  HexDataStruct hd{};
  std::vector<BYTE> buffer = std::vector<BYTE>(kHexBufSize);
  explicit Viewer(const char* path) {
    hd.DZBuf = buffer.data();
    hd.DZBufa = hd.DZBuf;
    hd.DZBufb = hd.DZBuf + kHexHalf;
    std::strncpy(hd.ViewFile, path, sizeof hd.ViewFile - 1);
    hd.LinesPerWindow = kLines;
    hd.CharWidth = 8;
    hd.CharHeight = 13;
  }
  bool Load() {
    if (!HexLoadFile(&hd, false)) return false;
    hd.VScrollMax = HexVScrollMax(hd.dwFileLen, kLines);
    return true;
  }
  // Formats the window's lines, as painting does.
  size_t Paint() {
    size_t bytes = 0;
    DWORD top = HexBeginLines(&hd);
    char line[kHexLineChars];
    for (int i = 0; i < kLines; ++i) {
      DWORD offset;
      if (!HexNextLine(&hd, line, &offset)) break;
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
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * v.hd.dwFileLen);
}

BENCHMARK(BM_OpenFirstPaint4GB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_End4GB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThumbJump4GB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindAtEnd1GB)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
