// Benchmarks of the Works database readers through the test host and the real ZKDBPAR, ZKWDB and
// ZKWDB3 libraries, on 40,000-record databases of three fields written by the tests' writers (a
// plain file, and an MN0 stream in a compound file): open and first paint (the header and index
// passes over the whole file), End and its paint, select all and copy.
#include <benchmark/benchmark.h>
#include <testhost/testhost.h>

#include <map>
#include <memory>
#include <string>

#include "support/works_db_writer.h"

namespace {

constexpr uint32_t kRecords = 40000;

// The database of file type `type` (FT_WORKSDB or FT_WORKS3DB), written once.
std::string Database(int type) {
  static std::map<int, std::string> made;
  if (auto it = made.find(type); it != made.end()) return it->second;
  std::string path = "/tmp/dbbench-" + std::to_string(type) + ".wdb";
  if (type == FT_WORKSDB) {
    tesstest::WorksDbWriter w;
    w.Header(3, kRecords).FieldName("N").FieldName("Name").FieldName("Amount");
    for (uint32_t i = 0; i < kRecords; i++) {
      auto r = static_cast<uint16_t>(i);
      w.Integer(0, r, static_cast<int16_t>(i)).Text(1, r, "name " + std::to_string(i));
      w.Number(2, r, i * 1.25, tesstest::WorksDbWriter::Format(2, 2));
    }
    w.End().Save(path);
  } else {
    using M = tesstest::WorksMn0Writer;
    M w;
    w.Header(3, kRecords).FieldFormat(M::Format(0, 0)).FieldFormat(M::Format(2, 2));
    w.FieldName("N").FieldName("Name").FieldName("Amount");
    for (uint32_t i = 0; i < kRecords; i++) {
      auto r = static_cast<uint16_t>(i);
      w.Compact(0, r, M::CompactInt(static_cast<int32_t>(i)), 0);
      w.Text(1, r, "name " + std::to_string(i)).Number(2, r, i * 1.25, 1);
    }
    w.End().Save(path);
  }
  return made[type] = path;
}

struct Viewer {
  std::unique_ptr<testhost::TestHost> host = std::make_unique<testhost::TestHost>();
  HWND v = nullptr;
  Viewer() {
    host->Load("ZKDBPAR.DLL");
    v = host->Create("ZOKDBASE", 800, 600);
  }
  ~Viewer() {
    if (v) DestroyWindow(v);
  }
  bool Open(int type) {
    bool ok = host->Open(v, type, Database(type)) == 1;
    host->Pump();
    return ok;
  }
};

void BM_OpenAndFirstPaint(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  Database(type);
  Viewer w;
  for (auto _ : state)
    if (!w.Open(type)) state.SkipWithError("open failed");
  state.counters["records"] = kRecords;
}
BENCHMARK(BM_OpenAndFirstPaint)->Arg(FT_WORKSDB)->Arg(FT_WORKS3DB)->Unit(benchmark::kMillisecond);

void BM_EndAndPaint(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  Viewer w;
  if (!w.Open(type)) state.SkipWithError("open failed");
  for (auto _ : state) {
    w.host->Key(w.v, VK_HOME);
    w.host->Key(w.v, VK_END);
    w.host->Pump();
  }
}
BENCHMARK(BM_EndAndPaint)->Arg(FT_WORKSDB)->Arg(FT_WORKS3DB)->Unit(benchmark::kMillisecond);

void BM_CopyAll(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  Viewer w;
  if (!w.Open(type)) state.SkipWithError("open failed");
  size_t bytes = 0;
  for (auto _ : state) {
    w.host->SelectAll(w.v);
    w.host->Copy(w.v);
    bytes = w.host->ClipboardText().size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CopyAll)->Arg(FT_WORKSDB)->Arg(FT_WORKS3DB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
