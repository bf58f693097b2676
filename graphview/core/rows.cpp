/*
 * Supplies fixed palettes, checks the allocated block against a fresh header, and repacks samples.
 * The TIFF reader sets palettes with the header. It then calls StoredRowsFit before storing any
 * row.
 */
#include "rows.h"

#include <tess/hooks.h>

#include <cstring>

namespace graph {

void SetBlackWhitePalette(GraphDataStruct* gd) {
  std::memset(gd->Palette[0], 0, 3);
  std::memset(gd->Palette[1], 255, 3);
}

void SetGreyRamp(GraphDataStruct* gd, int depth, bool whiteIsZero) {
  int levels = 1 << depth;
  for (int i = 0; i < levels; ++i) {
    // Dividing by levels - 1 makes the last entry exactly 255, so depth must be at least 1; depth
    // 2 gives 0, 85, 170, 255.
    int v = i * 255 / (levels - 1);
    if (whiteIsZero) v = 255 - v;
    std::memset(gd->Palette[i], v, 3);
  }
}

bool StoredRowsFit(const GraphDataStruct* gd) {
  bool fit = gd->hBits != nullptr && gd->NumRows == gd->Height &&
             gd->DibBits == DibBitsForDepth(gd->BitsPerPixel) &&
             gd->BytesPerRow >= StoredRowBytes(gd->DibBits, gd->Width);
  if (!fit) TessSetRefusal(TESS_REFUSE_DAMAGED, "the picture changed while it was being read");
  return fit;
}

void PackIndexRow(const uint8_t* in, int bits, uint32_t width, int dibBits, uint8_t* out) {
  if (dibBits == 1 || (dibBits == 4 && bits == 4) || (dibBits == 8 && bits == 8)) {
    uint32_t bytes = (width * static_cast<uint32_t>(bits) + 7) / 8;
    std::memcpy(out, in, bytes);
    return;
  }
  uint32_t mask = (1u << bits) - 1;
  uint64_t bit = 0;
  for (uint32_t x = 0; x < width; ++x, bit += static_cast<uint64_t>(bits)) {
    // Gather `bits` bits starting at bit position `bit` (most significant first).
    uint32_t v = 0;
    // A sample may straddle bytes: at 3 bits, x = 2 takes bits 6 to 8.
    for (int k = 0; k < bits; ++k) {
      uint64_t b = bit + static_cast<uint64_t>(k);
      v = (v << 1) | ((in[b >> 3] >> (7 - (b & 7))) & 1u);
    }
    v &= mask;
    if (dibBits == 8) {
      out[x] = static_cast<uint8_t>(v);
    } else if ((x & 1) == 0) {
      // Assigning, not OR-ing, clears the low nibble, so a reused buffer keeps no old pixel.
      out[x >> 1] = static_cast<uint8_t>(v << 4);
    } else {
      out[x >> 1] = static_cast<uint8_t>(out[x >> 1] | (v & 0x0F));
    }
  }
}

}  // namespace graph
