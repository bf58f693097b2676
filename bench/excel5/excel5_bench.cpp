// Benchmarks of the spreadsheet viewer with the Excel 5 reader, through the test host and the
// real ZKSPPAR and ZKXL5 libraries, on a workbook of 16,384 rows (the format's limit) of every
// kind of cell record: open and first paint (the globals, the whole cell index through the
// compound file's stream, one screen of cells), End and its paint, select all and copy.
//   excel5_bench [benchmark options]     runs them (the workbook under /tmp)
//   excel5_bench --write FILE ROWS       writes the workbook of ROWS rows to FILE
#include <cstdlib>
#include <cstring>
#include <string>

#include "excel5_workbook.h"
#include "viewer_bench.h"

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

void BM_OpenAndFirstPaint(benchmark::State& state) {
  sheetbench::OpenAndFirstPaint(state, FT_EXCEL5, BookFile());
  state.counters["cells"] = static_cast<double>(kRows) * excel5test::kBigCols;
}
BENCHMARK(BM_OpenAndFirstPaint)->Unit(benchmark::kMillisecond);

void BM_EndAndPaint(benchmark::State& state) {
  sheetbench::EndAndPaint(state, FT_EXCEL5, BookFile());
}
BENCHMARK(BM_EndAndPaint)->Unit(benchmark::kMillisecond);

void BM_CopyAll(benchmark::State& state) {
  sheetbench::CopyAll(state, FT_EXCEL5, BookFile());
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
