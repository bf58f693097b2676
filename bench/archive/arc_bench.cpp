// Listing archives of 65,535 members: the readers alone (ReadZipFile on a record), and the
// whole open of the viewer window with its first paint. The ZIP is named by ARC_BENCH_ZIP (made
// by zip in run.sh); the LZH archives of levels 0, 1 and 2 by ARC_BENCH_LZH0/1/2 (written by
// run.sh with this program's --write-lzh, from the tests' LZH writer).
#include <benchmark/benchmark.h>
#include <testhost/testhost.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "arc_dump.h"
#include "archive_writers.h"
#include "zklz.h"
#include "zkzp.h"

namespace {

constexpr int kMembers = 65535;

const char* FileOrSkip(benchmark::State& state, const char* variable) {
  const char* path = std::getenv(variable);
  if (path == nullptr || *path == '\0') state.SkipWithError("file not given (use run.sh)");
  return path;
}

void ListWith(benchmark::State& state, int16_t (*read)(ArcDataStruct*), const char* variable) {
  const char* path = FileOrSkip(state, variable);
  if (path == nullptr) return;
  auto r = std::make_unique<ArcDataStruct>();
  std::strncpy(r->ViewFile, path, sizeof r->ViewFile - 1);
  long members = 0;
  for (auto _ : state) {
    int16_t answer = read(r.get());
    if (answer != ARC_READ_OK) {
      state.SkipWithError("the archive was not listed");
      break;
    }
    members = r->NumEntries;
    ArcReleaseListing(r.get());
  }
  state.counters["members"] = static_cast<double>(members);
  state.counters["members/s"] = benchmark::Counter(static_cast<double>(members),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ReaderZip(benchmark::State& s) {
  ListWith(s, &zkzp::ReadZipFile, "ARC_BENCH_ZIP");
}
void BM_ReaderLzhLevel0(benchmark::State& s) {
  ListWith(s, &zklz::ReadZipFile, "ARC_BENCH_LZH0");
}
void BM_ReaderLzhLevel1(benchmark::State& s) {
  ListWith(s, &zklz::ReadZipFile, "ARC_BENCH_LZH1");
}
void BM_ReaderLzhLevel2(benchmark::State& s) {
  ListWith(s, &zklz::ReadZipFile, "ARC_BENCH_LZH2");
}

// The viewer: open (reader loaded by name, listing read) and the first paint of an 800 x 600
// window.
void OpenAndPaint(benchmark::State& state, int type, const char* variable) {
  const char* path = FileOrSkip(state, variable);
  if (path == nullptr) return;
  testhost::TestHost host;
  if (host.Load("ZKCOMP.DLL") == nullptr) {
    state.SkipWithError("ZKCOMP is not built");
    return;
  }
  HWND v = host.Create("ZOKCOMP", 800, 600);
  for (auto _ : state) {
    if (host.Open(v, type, path) != 1) {
      state.SkipWithError("the archive was not listed");
      break;
    }
    host.Pump();
  }
}

void BM_ViewerZip(benchmark::State& s) {
  OpenAndPaint(s, FT_ZIP, "ARC_BENCH_ZIP");
}
void BM_ViewerLzhLevel2(benchmark::State& s) {
  OpenAndPaint(s, FT_LZH, "ARC_BENCH_LZH2");
}

}  // namespace

BENCHMARK(BM_ReaderZip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderLzhLevel0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderLzhLevel1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderLzhLevel2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerZip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerLzhLevel2)->Unit(benchmark::kMillisecond);

// `archive_bench --write-lzh LEVEL PATH` writes a 65,535-member LZH archive of that header
// level (members of 16 bytes of data in 64 directories); otherwise the benchmarks run.
int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--write-lzh") == 0) {
    int level = std::atoi(argv[2]);
    std::vector<arcfix::LzhMember> members(kMembers);
    for (int i = 0; i < kMembers; i++) {
      arcfix::LzhMember& m = members[i];
      m.level = level;
      std::string dir = "dir" + std::to_string(i % 64);
      std::string name = "file" + std::to_string(i) + ".txt";
      if (level == 0) {
        m.name = dir + "\\" + name;
      } else {
        m.name = name;
        m.directory = dir + "\xff";
      }
      m.packed = 16;
      m.originalSize = 16;
    }
    return arcfix::WriteFile(argv[3], arcfix::BuildLzh(members)) ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
