// Benchmarks of the database viewer with the Works readers, through the test host and the real
// ZKDBPAR, ZKWDB and ZKWDB3 libraries, on a database of 3 fields and 40,000 records (a number, a
// name and a city in each) written by the tests' fixture writers: open and first paint (the
// header and index passes over the whole file), the thumb at the end and its paint, select all
// and copy.
//   dbview_bench [benchmark options]            runs them (files under /tmp)
//   dbview_bench --write plain|mn0 FILE         writes the database to FILE
#include <benchmark/benchmark.h>
#include <testhost/testhost.h>

#include <cstring>
#include <type_traits>
#include <map>
#include <memory>
#include <string>

#include "support/works_db_writer.h"

namespace {

constexpr uint32_t kRecords = 40000;

template <class Writer>
void Fill(Writer& w) {
  w.Header(3, kRecords);
  if constexpr (!std::is_same_v<Writer, tesstest::WorksDbWriter>) {
    for (int f = 0; f < 3; f++) w.FieldFormat(Writer::Format(0, 0));
  }
  w.FieldName("Number").FieldName("Name").FieldName("City");
  for (uint32_t i = 0; i < kRecords; i++) {
    auto rec = static_cast<uint16_t>(i);
    if constexpr (std::is_same_v<Writer, tesstest::WorksDbWriter>)
      w.Integer(0, rec, static_cast<int16_t>(i & 0x7FFF));
    else
      w.Compact(0, rec, Writer::CompactInt(static_cast<int32_t>(i)), 0);
    w.Text(1, rec, "name" + std::to_string(i)).Text(2, rec, "city" + std::to_string(i % 997));
  }
  w.End();
}

void Write(bool plain, const std::string& path) {
  if (plain) {
    tesstest::WorksDbWriter w;
    Fill(w);
    w.Save(path);
  } else {
    tesstest::WorksMn0Writer w;
    Fill(w);
    w.Save(path);
  }
}

std::string DbFile(bool plain) {
  static std::map<bool, std::string> made;
  auto it = made.find(plain);
  if (it != made.end()) return it->second;
  std::string path = std::string("/tmp/dbbench-") + (plain ? "plain" : "mn0") + ".wdb";
  Write(plain, path);
  return made[plain] = path;
}

int TypeOf(bool plain) {
  return plain ? FT_WORKSDB : FT_WORKS3DB;
}

struct Viewer {
  std::unique_ptr<testhost::TestHost> host = std::make_unique<testhost::TestHost>();
  HWND v = nullptr;
  explicit Viewer(bool plain) {
    host->Load("ZKDBPAR.DLL");
    v = host->Create("ZOKDBASE", 800, 600);
    if (host->Open(v, TypeOf(plain), DbFile(plain)) != 1) v = nullptr;
    host->Pump();
  }
  ~Viewer() {
    if (v) DestroyWindow(v);
  }
};

void BM_OpenAndFirstPaint(benchmark::State& state) {
  const bool plain = state.range(0) == 1;
  std::string path = DbFile(plain);
  Viewer w(plain);
  if (w.v == nullptr) return state.SkipWithError("open failed");
  for (auto _ : state) {
    if (w.host->Open(w.v, TypeOf(plain), path) != 1) state.SkipWithError("open failed");
    w.host->Pump();
  }
  state.SetLabel(plain ? "plain" : "MN0");
  state.counters["records"] = kRecords;
}
BENCHMARK(BM_OpenAndFirstPaint)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_ThumbToEndAndPaint(benchmark::State& state) {
  const bool plain = state.range(0) == 1;
  Viewer w(plain);
  if (w.v == nullptr) return state.SkipWithError("open failed");
  for (auto _ : state) {
    w.host->Send(w.v, WM_VSCROLL, SB_THUMBPOSITION, 0);
    w.host->Pump();
    w.host->Send(w.v, WM_VSCROLL, SB_THUMBPOSITION, 32767);
    w.host->Pump();
  }
  state.SetLabel(plain ? "plain" : "MN0");
}
BENCHMARK(BM_ThumbToEndAndPaint)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_CopyAll(benchmark::State& state) {
  const bool plain = state.range(0) == 1;
  Viewer w(plain);
  if (w.v == nullptr) return state.SkipWithError("open failed");
  size_t bytes = 0;
  for (auto _ : state) {
    w.host->SelectAll(w.v);
    w.host->Copy(w.v);
    bytes = w.host->ClipboardText().size();
  }
  state.SetLabel(plain ? "plain" : "MN0");
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CopyAll)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--write") == 0) {
    Write(std::strcmp(argv[2], "plain") == 0, argv[3]);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
