// A picture reader under arbitrary bytes: header and pixels from memory, then every row read
// back, quantized when true-colour, and dithered, as an open on a palette display does.
#include <cstring>
#include <vector>

#include "core/graph.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static GraphDataStruct gd;
  std::memset(&gd, 0, sizeof gd);
  gd.Zoom = 1;
  tess::ByteCursor src(data, size);
  const graph::ReaderPair& pair = graph::kReaderPairs[PICTURE_FORMAT];
  // A few bytes may claim a picture of up to 256 MiB, which decodes and converts correctly but
  // for seconds under the sanitizers: the header is read, the pixels only of smaller pictures.
  constexpr uint64_t kMaxFuzzPixels = uint64_t{1} << 22;
  if (pair.readInfoFrom(&gd, src) == 1 && uint64_t{gd.Width} * gd.Height > kMaxFuzzPixels) return 0;
  if (graph::LoadPicture(&gd, pair, src) == 1) {
    std::vector<BYTE> row(gd.BytesPerRow + 16u);
    for (int y = 0; y < gd.Height; y++) GetPictureRow(&gd, row.data(), y);
    if (gd.DibBits == 24) {
      int budget = 256;
      QuantizePicture(&gd, &budget);
    }
    DitherPicture(&gd);
    row.assign(gd.BytesPerRow + 16u, 0);  // dithered rows have a width of their own
    for (int y = 0; y < gd.Height; y++) GetPictureRow(&gd, row.data(), y);
  }
  FreePictureRows(&gd);
  return 0;
}
