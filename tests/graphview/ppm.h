// ImageMagick as the reference decoder: `convert FILE ppm:-` read back as RGB pixels.
#pragma once

#include <string>
#include <vector>

#include "fixtures.h"

namespace fixture {

struct Ppm {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  Rgb at(int x, int y) const {
    const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
    return Rgb{p[0], p[1], p[2]};
  }
};

// The real ImageMagick binary when installed (a wrapper on the path may flatten transparency
// onto white); empty when there is none.
std::string ConvertBinary();
inline bool ImageMagickPresent() {
  return !ConvertBinary().empty();
}
// Image `page` (0: the first) of `path` as ImageMagick decodes it, with `alphaOverWhite` any
// transparency composed over white; false when it cannot.
bool ConvertToPpm(const std::string& path, Ppm* out, bool alphaOverWhite = false, int page = 0);
// libtiff's own converter (tiff2rgba, from libtiff-tools) on the first page, through `scratch`
// (a file path it may write), read back over white.
bool TiffToolPresent();
bool TiffToPpm(const std::string& path, const std::string& scratch, Ppm* out);
// Parses a binary PPM (P6, maxval 255) or PNG-free P6 data.
bool ParsePpm(const std::vector<uint8_t>& data, Ppm* out);
// Any picture file through ImageMagick (used for the PNGs the platform writes).
bool ReadWithImageMagick(const std::string& path, Ppm* out);

}  // namespace fixture
