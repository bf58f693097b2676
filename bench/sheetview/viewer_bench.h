// What the spreadsheet viewer's benchmarks share: the viewer through the test host with the real
// ZKSPPAR library, and the bodies of the open, End and copy-all benchmarks for a file of a type.
#pragma once

#include <benchmark/benchmark.h>
#include <testhost/testhost.h>

#include <memory>
#include <string>

namespace sheetbench {

struct Viewer {
  std::unique_ptr<testhost::TestHost> host = std::make_unique<testhost::TestHost>();
  HWND v = nullptr;
  Viewer() {
    host->Load("ZKSPPAR.DLL");
    v = host->Create("ZOKSPRED", 800, 600);
  }
  ~Viewer() {
    if (v) DestroyWindow(v);
  }
  bool Open(int type, const std::string& path) {
    LRESULT shown = host->Open(v, type, path);
    host->Pump();
    return shown == 1;
  }
};

// Open and first paint, each iteration.
inline void OpenAndFirstPaint(benchmark::State& state, int type, const std::string& path) {
  Viewer w;
  for (auto _ : state)
    if (!w.Open(type, path)) state.SkipWithError("open failed");
}

// Home, End and the paint at the end.
inline void EndAndPaint(benchmark::State& state, int type, const std::string& path) {
  Viewer w;
  if (!w.Open(type, path)) state.SkipWithError("open failed");
  for (auto _ : state) {
    w.host->Key(w.v, VK_HOME);
    w.host->Key(w.v, VK_END);
    w.host->Pump();
  }
}

// Select all and copy.
inline void CopyAll(benchmark::State& state, int type, const std::string& path) {
  Viewer w;
  if (!w.Open(type, path)) state.SkipWithError("open failed");
  size_t bytes = 0;
  for (auto _ : state) {
    w.host->SelectAll(w.v);
    w.host->Copy(w.v);
    bytes = w.host->ClipboardText().size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

}  // namespace sheetbench
