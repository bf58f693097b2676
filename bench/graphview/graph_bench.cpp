// Decoding a 4000 x 4000 picture as BMP (24 bits, and a JPEG stream in a BMP), PCX (8 bits),
// GIF and LZW TIFF (with the horizontal predictor), an A4 page at 300 dpi as CCITT Group 4 TIFF,
// and the two conversions to the display on the decoded pictures. The files are named by the
// environment (GRAPH_BENCH_BMP, GRAPH_BENCH_BMP_JPEG, GRAPH_BENCH_PCX, GRAPH_BENCH_GIF,
// GRAPH_BENCH_TIFF_LZW, GRAPH_BENCH_TIFF_G4); run.sh makes them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/graph.h"

namespace {

// Unset and empty variables both give null, so callers need a single test.
const char* FileFor(const char* variable) {
  const char* path = std::getenv(variable);
  return path != nullptr && *path != '\0' ? path : nullptr;
}

// The match is exact and case-sensitive: "TIF" must be spelled as in kReaderPairs. An extension
// that is not in the table aborts the whole program, so a new benchmark has to use a listed one.
const graph::ReaderPair& Pair(const char* ext) {
  for (const graph::ReaderPair& p : graph::kReaderPairs)
    if (std::strcmp(p.extension, ext) == 0) return p;
  std::abort();
}

// The file is read from disk on every call, so in Decode the reading is timed along with the
// decoding. A failed read ends the && before any decoding. The byte buffer lives only until the
// return.
bool Load(GraphDataStruct* gd, const char* path, const char* ext) {
  std::vector<uint8_t> bytes;
  return graph::ReadWholeFile(path, &bytes) &&
         graph::LoadPicture(gd, Pair(ext), tess::ByteCursor(bytes.data(), bytes.size())) == 1;
}

void Decode(benchmark::State& state, const char* variable, const char* ext) {
  const char* path = FileFor(variable);
  if (path == nullptr) {
    state.SkipWithError("picture file not given");
    return;
  }
  for (auto _ : state) {
    // Each pass decodes into a zeroed record and frees its rows at the end, so pictures do not
    // pile up over the passes.
    GraphDataStruct gd{};
    if (!Load(&gd, path, ext)) {
      state.SkipWithError("the picture does not decode");
      return;
    }
    benchmark::DoNotOptimize(gd.hBits);
    // Width is widened before the multiplication, so the product is formed as a double: 4000 x
    // 4000 gives 16,000,000. The counter is set, not summed, so it stays the size of one picture.
    state.counters["pixels"] = double(gd.Width) * gd.Height;
    FreePictureRows(&gd);
  }
}

void BM_DecodeBmp24(benchmark::State& s) {
  Decode(s, "GRAPH_BENCH_BMP", "BMP");
}
void BM_DecodeBmpJpeg(benchmark::State& s) {
  Decode(s, "GRAPH_BENCH_BMP_JPEG", "BMP");
}
void BM_DecodePcx8(benchmark::State& s) {
  Decode(s, "GRAPH_BENCH_PCX", "PCX");
}
void BM_DecodeGif(benchmark::State& s) {
  Decode(s, "GRAPH_BENCH_GIF", "GIF");
}

void BM_DecodeTiffLzw(benchmark::State& s) {
  Decode(s, "GRAPH_BENCH_TIFF_LZW", "TIF");
}
void BM_DecodeTiffG4(benchmark::State& s) {
  Decode(s, "GRAPH_BENCH_TIFF_G4", "TIF");
}

// The picture is decoded once, before the loop, so only the quantizing is timed and every pass
// works on the same record.
void BM_Quantize(benchmark::State& state) {
  const char* path = FileFor("GRAPH_BENCH_BMP");
  GraphDataStruct gd{};
  if (path == nullptr || !Load(&gd, path, "BMP")) {
    state.SkipWithError("picture file not given or not decoded");
    return;
  }
  for (auto _ : state) {
    // The budget goes in by address, so it is set to 256 again for each pass rather than carried
    // over from the last call.
    int budget = 256;
    if (!QuantizePicture(&gd, &budget)) state.SkipWithError("quantizing failed");
    benchmark::DoNotOptimize(gd.Palette);
  }
  FreePictureRows(&gd);
}

// Dithering rewrites the picture, so each pass gets a fresh copy (copied outside the timing).
void Dither(benchmark::State& state, const char* variable, const char* ext) {
  const char* path = FileFor(variable);
  GraphDataStruct original{};
  if (path == nullptr || !Load(&original, path, ext)) {
    state.SkipWithError("picture file not given or not decoded");
    return;
  }
  // The size comes from the block itself, so the copy covers the whole allocation whatever the
  // depth or row padding of the picture.
  const DWORD bytes = GlobalSize(original.hBits);
  for (auto _ : state) {
    state.PauseTiming();
    // This copies the record but not the pixels: gd.hBits still names the original's block until
    // the next line gives it one of its own. Without that, dithering would change the original and
    // the later free would release it.
    GraphDataStruct gd = original;
    gd.hBits = GlobalAlloc(GMEM_MOVEABLE, bytes);
    // A movable block has no fixed address, so both handles are locked for the copy and unlocked
    // again before the timing resumes.
    std::memcpy(GlobalLock(gd.hBits), GlobalLock(original.hBits), bytes);
    GlobalUnlock(gd.hBits);
    GlobalUnlock(original.hBits);
    state.ResumeTiming();
    if (!DitherPicture(&gd)) state.SkipWithError("dithering failed");
    state.PauseTiming();
    FreePictureRows(&gd);
    state.ResumeTiming();
  }
  FreePictureRows(&original);
}

void BM_DitherBmp24(benchmark::State& s) {
  Dither(s, "GRAPH_BENCH_BMP", "BMP");
}
void BM_DitherPcx8(benchmark::State& s) {
  Dither(s, "GRAPH_BENCH_PCX", "PCX");
}

// UseRealTime bases the iteration count and rates on wall-clock time instead of the main thread's
// CPU time, so waiting and work on other threads count too.
BENCHMARK(BM_DecodeBmp24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeBmpJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodePcx8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeGif)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeTiffLzw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeTiffG4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Quantize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DitherBmp24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DitherPcx8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
