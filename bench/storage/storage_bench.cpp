// The readers open and release the storage on every refill of their window: what one refill
// costs, for a window at the start and one at the end of the stream, on the largest Excel 5
// sample and on a 32 MB compound file whose stream is fragmented and needs the table's
// extension list.
#include <benchmark/benchmark.h>
#include <tess/hooks.h>
#include <tess/win.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/compound_writer.h"

namespace {

const std::string& LargeFile() {
  static const std::string path = [] {
    tesstest::CompoundWriter w;
    w.Fragment();
    w.AddStream("Book", std::string(32u << 20, 'b'));
    w.AddStream("Other", std::string(1u << 20, 'o'));
    std::string p = "/tmp/storage-bench-" + std::to_string(getpid()) + ".stg";
    tesstest::CompoundWriter::WriteFile(p, w.Build());
    std::atexit([] { unlink(LargeFile().c_str()); });
    return p;
  }();
  return path;
}

void Refill(benchmark::State& state, const std::string& path, const char* stream, bool atEnd) {
  std::vector<char> window(53248);
  for (auto _ : state) {
    IStorage* stg = nullptr;
    IStream* stm = nullptr;
    STATSTG st;
    ULONG got = 0;
    if (FAILED(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                              &stg)) ||
        FAILED(stg->OpenStream(stream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stm)) ||
        FAILED(stm->Stat(&st, STATFLAG_NONAME))) {
      state.SkipWithError("cannot open the stream");
      break;
    }
    LARGE_INTEGER move;
    move.QuadPart = atEnd && st.cbSize.QuadPart > window.size()
                        ? static_cast<int64_t>(st.cbSize.QuadPart - window.size())
                        : 0;
    stm->Seek(move, STREAM_SEEK_SET, nullptr);
    stm->Read(window.data(), static_cast<ULONG>(window.size()), &got);
    benchmark::DoNotOptimize(got);
    stm->Release();
    stg->Release();
  }
}

const std::string kWorkbook = std::string(TESS_CORPUS) + "/excel5/43251.xls";

BENCHMARK_CAPTURE(Refill, workbook_start, kWorkbook, "Book", false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Refill, workbook_end, kWorkbook, "Book", true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Refill, fragmented_32MB_start, LargeFile(), "Book", false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Refill, fragmented_32MB_end, LargeFile(), "Book", true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
