// Benchmarks of the spreadsheet viewer with the Lotus reader, through the test host and the
// real ZKSPPAR and ZKWK libraries, on full sheets of 256 columns written by the tests' fixture
// writer: open and first paint (the whole cell index is built, so its cost shows how the index
// grows with the sheet), End and its paint, select all and copy.
//   sheet_bench [benchmark options]     runs them (files under /tmp)
//   sheet_bench --write FILE ROWS       writes the sheet of ROWS x 256 cells to FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "sheet_fixture.h"
#include "viewer_bench.h"

namespace {

std::string SheetFile(int rows) {
  static std::map<int, std::string> made;
  auto it = made.find(rows);
  if (it != made.end()) return it->second;
  std::string path = "/tmp/sheetbench-" + std::to_string(rows) + ".wk1";
  sheetfix::FullSheet(rows, 256).Save(path);
  return made[rows] = path;
}

void BM_OpenAndFirstPaint(benchmark::State& state) {
  sheetbench::OpenAndFirstPaint(state, FT_LOTUS, SheetFile(static_cast<int>(state.range(0))));
  state.counters["cells"] = static_cast<double>(state.range(0)) * 256;
}
BENCHMARK(BM_OpenAndFirstPaint)->Arg(2048)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond);

void BM_EndAndPaint(benchmark::State& state) {
  sheetbench::EndAndPaint(state, FT_LOTUS, SheetFile(8192));
}
BENCHMARK(BM_EndAndPaint)->Unit(benchmark::kMillisecond);

void BM_CopyAll(benchmark::State& state) {
  sheetbench::CopyAll(state, FT_LOTUS, SheetFile(8192));
}
BENCHMARK(BM_CopyAll)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--write") == 0) {
    sheetfix::FullSheet(std::atoi(argv[3]), 256).Save(argv[2]);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
