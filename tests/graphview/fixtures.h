// Small picture files written by the tests themselves, and a look at the stored picture.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/graph.h"

namespace fixture {

using Bytes = std::vector<uint8_t>;
using Rgb = std::array<uint8_t, 3>;

inline void Put16(Bytes& b, size_t at, uint32_t v, bool big = false) {
  if (b.size() < at + 2) b.resize(at + 2);
  if (big) {
    b[at] = uint8_t(v >> 8), b[at + 1] = uint8_t(v);
  } else {
    b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8);
  }
}
inline void Put32(Bytes& b, size_t at, uint32_t v, bool big = false) {
  if (big) {
    Put16(b, at, v >> 16, true), Put16(b, at + 2, v & 0xFFFF, true);
  } else {
    Put16(b, at, v & 0xFFFF), Put16(b, at + 2, v >> 16);
  }
}
inline void Append(Bytes& b, const Bytes& more) {
  b.insert(b.end(), more.begin(), more.end());
}

// ---- BMP: information header (or core header), colour table, bottom-up rows ----------------
struct BmpSpec {
  int width = 1, height = 1, bits = 8;
  bool core = false;
  std::vector<Rgb> palette;        // written as the colour table
  std::vector<Bytes> rowsTopDown;  // each row's bytes without padding
  uint32_t compression = 0;
  int32_t heightField = 0;  // when nonzero, written instead of height
  uint32_t headerSize = 0;  // 0: 40 (12 with `core`)
  // Bit-field masks: inside the header when it is 52 bytes or more, else right after it.
  std::vector<uint32_t> masks;
  Bytes pixels;  // when not empty, the pixel data as is (run-length codes), instead of rows
};
Bytes MakeBmp(const BmpSpec& s);
// A baseline JPEG stream (libjpeg, quality 100) of `components` 1 (grey: the red value) or 3.
Bytes MakeJpeg(int width, int height, int components, Rgb (*colour)(int x, int y));

// ---- PCX ------------------------------------------------------------------------------------
struct PcxSpec {
  int version = 5, bits = 8, planes = 1, bytesPerLine = 0;
  int width = 1, height = 1;
  std::vector<Rgb> headerPalette;  // up to 16
  Bytes encoded;                   // the coded scan lines
  std::vector<Rgb> vgaPalette;     // 256 entries after 0x0C, when not empty
};
Bytes MakePcx(const PcxSpec& s);
// Codes bytes as literal bytes or runs, the way encoders do: runs of 2 or more, and every
// byte with both top bits set as a run of 1.
Bytes PcxEncode(const Bytes& raw);

// ---- TIFF -----------------------------------------------------------------------------------
struct TiffEntry {
  uint16_t tag, type;
  std::vector<uint32_t> values;
};
// Header, the data blobs at the offsets given, and one directory at `dirAt` with `entries`;
// values that do not fit in 4 bytes are written at the end of the file.
Bytes MakeTiff(bool big, uint32_t dirAt, const std::vector<TiffEntry>& entries,
               const std::vector<std::pair<uint32_t, Bytes>>& blobs);

// ---- GIF ------------------------------------------------------------------------------------
// LZW codes as a little-endian bit stream in sub-blocks of up to 255 bytes, ending with 0.
struct GifCodes {
  std::vector<std::pair<int, int>> codes;  // (code, width)
};
Bytes PackGifCodes(const GifCodes& c, size_t blockSize = 255);
// A plain encoder: clear, codes with the table growing as a decoder grows it, end. With
// `clearWhenFull` a clear code is sent when the table fills, else codes stay at 12 bits.
GifCodes GifEncode(const Bytes& pixels, int minCodeSize, bool clearWhenFull = true);
struct GifSpec {
  int width = 1, height = 1;
  int globalBits = 0;  // table size 2^globalBits; 0: no global table
  std::vector<Rgb> global;
  int localBits = 0;
  std::vector<Rgb> local;
  bool interlaced = false;
  int minCodeSize = 2;
  Bytes data;    // the packed sub-blocks, terminator included
  Bytes before;  // blocks between the screen and the image (extensions)
};
Bytes MakeGif(const GifSpec& s);

// ---- Loading and looking ---------------------------------------------------------------------
struct Loaded {
  GraphDataStruct gd{};
  int info = 0;  // header reader's answer
  int bits = 0;  // pixel reader's answer (0 when not run)
  ~Loaded() { FreePictureRows(&gd); }
};
// Runs the header reader, AllocPictureRows and the pixel reader of `ext` on `file`.
void Load(Loaded* out, const char* ext, const Bytes& file);
// The colour of pixel (x, y) (top-down) through the palette.
Rgb PixelAt(GraphDataStruct* gd, int x, int y);
// The index (or, for 24 bits, 0) stored at pixel (x, y).
int IndexAt(GraphDataStruct* gd, int x, int y);

}  // namespace fixture
