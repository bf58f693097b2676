// Helpers the readers share: fixed palettes and the repacking of file rows into stored rows.
#pragma once

#include <cstdint>
#include <vector>

#include "graph.h"

namespace graph {

void SetBlackWhitePalette(GraphDataStruct* gd);
// Entry i = (v, v, v) for i = 0 .. 2^depth - 1, v spread over the whole 0..255 range.
void SetGreyRamp(GraphDataStruct* gd, int depth, bool whiteIsZero);

// Repacks `width` samples of `bits` bits each (packed most significant bit first, as TIFF and
// PCX store them) into the stored layout of `dibBits` (1: as is; 4: one index per nibble, left
// pixel high; 8: one index per byte). `out` has room for a stored row.
void PackIndexRow(const uint8_t* in, int bits, uint32_t width, int dibBits, uint8_t* out);

// Bit order reversed (TIFF FillOrder 2: the first pixel in the least significant bit).
inline uint8_t ReverseBits(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}
inline void ReverseBitsInPlace(uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) p[i] = ReverseBits(p[i]);
}

// TIFF colour map values are 16-bit intensities, scaled to 0..255 (rounded down). Some writers
// store 8-bit values instead; a map whose values all stay below 256 is taken as such.
inline uint8_t TiffColourMapByte(uint16_t v, bool eightBitMap) {
  if (eightBitMap) return static_cast<uint8_t>(v);
  return static_cast<uint8_t>(uint32_t{v} * 255 / 65535);
}

// The pixel readers read the header again before decoding: the stored block must be the one
// AllocPictureRows made for that header (its rows, depth and row length), or a file changed
// since the header reader ran would be decoded into rows too short for its width.
bool StoredRowsFit(const GraphDataStruct* gd);

// A zero-filled row buffer of at least `bytes` bytes (throws std::bad_alloc, which the entry
// points turn into a failed read).
inline std::vector<uint8_t> RowBuffer(size_t bytes) {
  return std::vector<uint8_t>(bytes, 0);
}

}  // namespace graph
