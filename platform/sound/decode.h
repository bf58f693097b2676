// Decoding a RIFF WAVE file into signed 16-bit samples, a block at a time, on libsndfile. The
// player streams from it; the fuzz target and the tests drive it directly.
#pragma once

#include <tess/hooks.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sf_private_tag;

namespace tess::sound {

// Our limits on what is played (the format allows more): SDL's output takes at most 8
// channels, and no real recording runs faster than 768 kHz.
constexpr int kMaxChannels = 8;
constexpr int kMaxRate = 768000;
// Frames decoded per pass of the converter.
constexpr size_t kChunkFrames = 2048;

// Why a file was refused: a TESS_REFUSE_x code and the words for it.
struct Refusal {
  int code = TESS_REFUSE_NONE;
  std::string text;
};

class Decoder {
 public:
  // Opens `path` (read-only, through the platform's files). nullptr, with `why` filled, when it
  // is not a RIFF WAVE file the library decodes or is beyond our limits.
  static std::unique_ptr<Decoder> Open(const char* path, Refusal* why);
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  const TessSoundFormat& format() const { return format_; }
  // Decodes up to `frames` frames, interleaved, into `out` (frames x channels samples).
  // Answers the frames decoded: fewer only at the end of the sound or at a read fault.
  size_t Read(int16_t* out, size_t frames);
  // Back to frame 0; false when the library cannot seek.
  bool Rewind();

 private:
  Decoder() = default;
  struct File;
  std::unique_ptr<File> file_;
  sf_private_tag* sf_ = nullptr;
  bool floating_ = false;  // float and double data: read as double, rounded here
  TessSoundFormat format_{};
  std::vector<int32_t> ints_;
  std::vector<double> doubles_;
};

// The conversions to 16 bits: a left-justified 32-bit sample rounded to its top 16 bits
// (halves up, the top clipped), and a float sample (full scale 1.0) first to 32 bits (halves
// away from zero, clipped), then the same way to 16.
int16_t RoundTo16(int32_t sample);
int32_t FloatTo32(double sample);

}  // namespace tess::sound
