// The platform's sound decoder under arbitrary bytes: the input becomes a file, which is opened
// as sndPlaySound would open it and decoded to its end, as the player's output would pull it,
// in blocks whose size the first byte chooses.
#include <cstdint>
#include <vector>

#include "decode.h"
#include "fuzz_file.h"

namespace {
// Enough for any input the fuzzer makes; a header that claims more stops here.
constexpr size_t kMaxFrames = size_t{1} << 22;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzz::WriteInput(data, size, ".wav");
  tess::sound::Refusal why;
  auto decoder = tess::sound::Decoder::Open(path, &why);
  if (decoder == nullptr) return 0;
  const TessSoundFormat& format = decoder->format();
  const size_t block = 1 + (size > 0 ? data[0] : 0) * 16;
  std::vector<int16_t> out(block * static_cast<size_t>(format.channels));
  size_t total = 0;
  while (total < kMaxFrames) {
    size_t got = decoder->Read(out.data(), block);
    total += got;
    if (got < block) break;
  }
  if (size > 1 && data[1] & 1) {
    decoder->Rewind();
    decoder->Read(out.data(), block);
  }
  return 0;
}
