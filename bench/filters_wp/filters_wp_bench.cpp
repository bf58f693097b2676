// The filters' NextChar stream drained over a whole document, as the viewer's layout and copy
// take it: the largest sample of each format, and the big WordPerfect 6 document that run.sh
// makes (WPF_BENCH_BIG). Counters: bytes of the document per second, characters per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "wpfixture.h"
#include "zkwd.h"
#include "zkwp.h"
#include "zkwp6.h"

namespace {

// Three entry points of one filter, all working on the same record. Drain calls them in this
// order: the header first, then the first page, then one character after another.
struct Filter {
  int16_t (*readHeader)(WPDataStruct*);
  void (*firstPage)(WPDataStruct*);
  int16_t (*nextChar)(WPDataStruct*);
};
constexpr Filter kWp5 = {zkwp::ReadHeader, zkwp::FirstPage, zkwp::NextChar};
constexpr Filter kWp6 = {zkwp6::ReadHeader, zkwp6::FirstPage, zkwp6::NextChar};
constexpr Filter kWord = {zkwd::ReadHeader, zkwd::FirstPage, zkwd::NextChar};

void Drain(benchmark::State& state, const Filter& f, const std::string& path) {
  if (!std::filesystem::exists(path)) {
    state.SkipWithError(("no file " + path).c_str());
    return;
  }
  wptest::Record r(path);
  uint64_t chars = 0, bytes = 0;
  for (auto _ : state) {
    // The header is read again in each pass, so its cost is part of the timing and the walk starts
    // afresh. An answer of 0 means the filter refuses the document.
    if (f.readHeader(r.get()) == 0) {
      state.SkipWithError("refused");
      return;
    }
    f.firstPage(r.get());
    // Stepping uCurrOffset past each returned character is left to the caller. The end mark is
    // tested before chars++, so it is not counted.
    for (int16_t c; (c = f.nextChar(r.get())) != WP_ENDOFTEXT; r->uCurrOffset++) chars++;
    // The bytes before dwDocStart are left out, so the rate covers the document's body only.
    bytes += r->dwFileLen - r->dwDocStart;
  }
  // kIsRate divides the total by the elapsed time: three passes over a body of 2,000,000 bytes
  // give 6.0, then divided by the seconds.
  state.counters["doc_MB/s"] =
      benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
  state.counters["Mchar/s"] =
      benchmark::Counter(static_cast<double>(chars) / 1e6, benchmark::Counter::kIsRate);
}

const std::string kCorpus = TESS_CORPUS;

void BM_Wp6Largest(benchmark::State& s) {
  Drain(s, kWp6, kCorpus + "/wp6/TOPOPREC.WPD");
}
void BM_Wp6M2R(benchmark::State& s) {
  Drain(s, kWp6, kCorpus + "/wp6/M2-R.END.wpd");
}
void BM_Wp5Largest(benchmark::State& s) {
  Drain(s, kWp5, kCorpus + "/wp5/ca97-343.wpd");
}
void BM_WordLargest(benchmark::State& s) {
  Drain(s, kWord, kCorpus + "/word/MSWriteOld.wri");
}
void BM_Wp6Big(benchmark::State& s) {
  // Without the variable a fixed path is used; if no file is there, Drain skips the benchmark.
  const char* big = std::getenv("WPF_BENCH_BIG");
  Drain(s, kWp6, big != nullptr ? big : "/tmp/wpf-bench-big.wpd");
}

BENCHMARK(BM_Wp6Largest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wp6M2R)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wp5Largest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordLargest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wp6Big)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
