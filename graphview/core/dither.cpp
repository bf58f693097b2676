// Ordered dithering to the eight colours every display has: black, the three primaries, their
// three mixtures and white. A component is on where it exceeds the threshold of the 8 x 8 Bayer
// matrix, so a value v is on at ceil(v / 4) of the 64 positions of each tile.
#include <cstring>
#include <vector>

#include "graph.h"

namespace graph {

const BYTE kDitherMatrix[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

// Index bit 0 is red, bit 1 green, bit 2 blue.
const BYTE kDitherPalette[8][3] = {
    {0, 0, 0},   {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
    {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
};

}  // namespace graph

int DitherPicture(GraphDataStruct* gd) noexcept {
  if (gd->hBits == nullptr || gd->Width == 0 || gd->Height == 0) return 0;
  const uint32_t width = gd->Width;
  const uint32_t newRow = ((width + 7) / 8) * 4;
  uint64_t total = uint64_t{newRow} * (uint64_t{gd->Height} + 1);
  if (total > kMaxPictureBytes) return 0;
  HGLOBAL hNew = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(total));
  if (hNew == nullptr) return 0;
  std::vector<BYTE> rgb;
  std::vector<BYTE> src;
  try {
    rgb.resize(size_t{3} * width);
    src.resize(gd->BytesPerRow);
  } catch (...) {
    GlobalFree(hNew);
    return 0;
  }
  BYTE* dst = static_cast<BYTE*>(GlobalLock(hNew));
  if (dst == nullptr) {
    GlobalFree(hNew);
    return 0;
  }
  const int bits = gd->BitsPerPixel;
  for (int y = 0; y < gd->Height; ++y) {
    GetPictureRow(gd, src.data(), y);
    // Expand the row to red, green, blue.
    for (uint32_t x = 0; x < width; ++x) {
      const BYTE* c;
      BYTE bgr[3];
      if (bits >= 2 && bits <= 4) {
        BYTE b = src[x / 2];
        c = gd->Palette[(x % 2 == 0) ? (b >> 4) : (b & 0x0F)];
      } else if (bits >= 5 && bits <= 8) {
        c = gd->Palette[src[x]];
      } else if (bits == 1) {
        c = gd->Palette[(src[x / 8] >> (7 - x % 8)) & 1];
      } else {
        bgr[0] = src[3 * x + 2];
        bgr[1] = src[3 * x + 1];
        bgr[2] = src[3 * x];
        c = bgr;
      }
      std::memcpy(&rgb[3 * x], c, 3);
    }
    BYTE* out = dst + size_t(gd->Height - 1 - y) * newRow;
    const BYTE* m = graph::kDitherMatrix[y % 8];
    for (uint32_t x = 0; x < width; ++x) {
      int t = 4 * m[x % 8];
      BYTE index = static_cast<BYTE>((rgb[3 * x] > t ? 1 : 0) | (rgb[3 * x + 1] > t ? 2 : 0) |
                                     (rgb[3 * x + 2] > t ? 4 : 0));
      if (x % 2 == 0) {
        out[x / 2] = static_cast<BYTE>(index << 4);
      } else {
        out[x / 2] = static_cast<BYTE>(out[x / 2] | index);
      }
    }
  }
  GlobalUnlock(hNew);
  GlobalFree(gd->hBits);
  gd->hBits = hNew;
  ++gd->PictureSerial;
  gd->BytesPerRow = static_cast<WORD>(newRow);
  gd->DibBits = 4;
  gd->BitsPerPixel = 3;
  std::memcpy(gd->Palette, graph::kDitherPalette, sizeof graph::kDitherPalette);
  return 1;
}
