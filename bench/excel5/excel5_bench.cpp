// Benchmarks of the spreadsheet viewer with the Excel 5 reader, through the test host and the
// real ZKSPPAR and ZKXL5 libraries, on a workbook of 16,384 rows (the format's limit) of every
// kind of cell record: open and first paint (the globals, the whole cell index through the
// compound file's stream, one screen of cells), End and its paint, select all and copy.
//   excel5_bench [benchmark options]     runs them (the workbook under /tmp)
//   excel5_bench --write FILE ROWS       writes the workbook of ROWS rows to FILE
#include <benchmark/benchmark.h>
#include <testhost/testhost.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "excel5_workbook.h"

namespace {

constexpr int kRows = 16384;

const std::string& BookFile() {
  static const std::string path = [] {
    std::string p = "/tmp/excel5bench-" + std::to_string(kRows) + ".xls";
    tesstest::BiffWriter::SaveBytes(p, excel5test::BigWorkbook(kRows).CompoundBook());
    return p;
  }();
  return path;
}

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
};

void BM_OpenAndFirstPaint(benchmark::State& state) {
  Viewer w;
  for (auto _ : state) {
    if (w.host->Open(w.v, FT_EXCEL5, BookFile()) != 1) state.SkipWithError("open failed");
    w.host->Pump();
  }
  state.counters["cells"] = static_cast<double>(kRows) * excel5test::kBigCols;
}
BENCHMARK(BM_OpenAndFirstPaint)->Unit(benchmark::kMillisecond);

void BM_EndAndPaint(benchmark::State& state) {
  Viewer w;
  w.host->Open(w.v, FT_EXCEL5, BookFile());
  w.host->Pump();
  for (auto _ : state) {
    w.host->Key(w.v, VK_HOME);
    w.host->Key(w.v, VK_END);
    w.host->Pump();
  }
}
BENCHMARK(BM_EndAndPaint)->Unit(benchmark::kMillisecond);

void BM_CopyAll(benchmark::State& state) {
  Viewer w;
  w.host->Open(w.v, FT_EXCEL5, BookFile());
  w.host->Pump();
  size_t bytes = 0;
  for (auto _ : state) {
    w.host->SelectAll(w.v);
    w.host->Copy(w.v);
    bytes = w.host->ClipboardText().size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CopyAll)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--write") == 0) {
    int rows = std::atoi(argv[3]);
    if (rows < 1 || rows > kRows) return 2;
    tesstest::BiffWriter::SaveBytes(argv[2], excel5test::BigWorkbook(rows).CompoundBook());
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
