// BMP: device-independent bitmaps with a core (12-byte), OS/2 2.x (16 to 64 bytes) or
// information header (40, 52, 56, 108, 124 bytes).
//
//   offset  file header            information header         core header
//        0  "BM"
//       10  pixel data offset (32)
//       14  header size (32)       header size                header size = 12
//       18                         width (32, signed)         width (16)
//       20                                                    height (16)
//       22                         height (32, signed;
//                                  negative: rows top-down)
//       24                                                    bits per pixel (16)
//       28                         bits per pixel (16)
//       30                         compression (32)
//       34                         size of the pixel data (32; 0 allowed when uncompressed)
//       46                         colours used (32)
//       54                         red, green, blue, alpha masks (32 each; in the header from
//                                  52/56 bytes on, else after a 40-byte header with bit fields)
//  14+size  colour table: blue, green, red (+ reserved byte after an information header)
//
// Stored forms: 1, 4 and 8 bits as the file has them, 2 bits as 4-bit indexes, run-length
// rows (8 and 4 bits) decoded to indexes, 16 and 32 bits (masks or the standard layouts) as
// 24-bit colour with any alpha composed over white; OS/2 24-bit run lengths and an embedded
// JPEG stream (libjpeg) as 24-bit colour.
#include <tess/hooks.h>

#include <algorithm>
#include <cstring>

#include "graph.h"
#include "jpeg.h"
#include "rows.h"

namespace graph {
namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kPixelOffsetAt = 10;
constexpr size_t kHeaderSizeAt = 14;
constexpr size_t kWidthAt = 18;
constexpr size_t kCoreHeightAt = 20;
constexpr size_t kInfoHeightAt = 22;
constexpr size_t kCoreBitsAt = 24;
constexpr size_t kInfoBitsAt = 28;
constexpr size_t kCompressionAt = 30;
constexpr size_t kImageSizeAt = 34;
constexpr size_t kColoursUsedAt = 46;
constexpr size_t kMasksAt = 54;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kMinInfoHeaderSize = 16;  // OS/2 2.x headers may stop after bits per pixel
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kOs2HeaderSize = 64;

enum Compression : uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitFields = 3,  // OS/2 2.x: one-dimensional Huffman
  kJpeg = 4,       // OS/2 2.x: 24-bit run lengths
  kPng = 5,
  kAlphaBitFields = 6,
};

struct Mask {
  uint32_t mask = 0;
  int shift = 0;  // of the lowest set bit
  int bits = 0;   // number of bits
};

struct BmpHeader {
  uint32_t pixelOffset;
  uint32_t fileBits;  // bits per pixel in the file
  uint32_t compression;
  uint32_t rowBytes;   // file row length, a multiple of 4 (uncompressed rows)
  uint32_t imageSize;  // the pixel data's length as the header gives it (0: not given)
  bool embeddedJpeg;   // the pixel data are a JPEG stream
  bool rle24;          // OS/2 24-bit run lengths
  bool topDown;
  Mask masks[4];  // red, green, blue, alpha (16 and 32 bits)
};

Mask MakeMask(uint32_t m) {
  Mask r;
  r.mask = m;
  if (m == 0) return r;
  r.shift = __builtin_ctz(m);
  r.bits = 32 - __builtin_clz(m) - r.shift;
  return r;
}

// A masked field widened to 0..255 by repeating its bits, so that the field's largest value
// becomes 255 and 0 stays 0.
uint8_t Widen(uint32_t pixel, const Mask& m) {
  if (m.bits == 0) return 0;
  uint32_t v = (pixel & m.mask) >> m.shift;
  if (m.bits >= 8) return static_cast<uint8_t>(v >> (m.bits - 8));
  uint32_t out = 0;
  int have = 0;
  while (have < 8) {
    out = (out << m.bits) | v;
    have += m.bits;
  }
  return static_cast<uint8_t>(out >> (have - 8));
}

const char* CompressionName(uint32_t c, bool os2) {
  switch (c) {
    case kBitFields: return os2 ? "Huffman 1D" : "bit fields";
    case kJpeg: return os2 ? "24-bit run lengths" : "embedded JPEG";
    case kPng: return "embedded PNG";
    case kAlphaBitFields: return "alpha bit fields";
    default: return "unknown";
  }
}

// The embedded stream: the pixel data's length as the header gives it, else the rest of the
// file.
tess::ByteCursor JpegStream(const tess::ByteCursor& in, const BmpHeader& hdr) {
  const size_t rest = in.size() - hdr.pixelOffset;
  return in.sub(hdr.pixelOffset, hdr.imageSize > 0 && hdr.imageSize <= rest ? hdr.imageSize : rest);
}

bool Refuse(int code, const char* text) {
  TessSetRefusal(code, "%s", text);
  return false;
}

// Reads and checks the header, fills the record's size, depth and palette. Both readers run it.
bool ReadHeader(GraphDataStruct* gd, tess::ByteCursor& in, BmpHeader* hdr) {
  SetBlackWhitePalette(gd);
  if (!in.matches(0, "BM")) return Refuse(TESS_REFUSE_NOT_FORMAT, "not a BMP file (no \"BM\")");
  const uint32_t headerSize = in.u32leAt(kHeaderSizeAt);
  if (!in.ok() || in.size() < kFileHeaderBytes + std::max(headerSize, kCoreHeaderSize)) {
    return Refuse(TESS_REFUSE_DAMAGED, "BMP file ends inside its header");
  }
  int64_t width;
  int64_t height;
  uint32_t bits;
  uint32_t compression = kRgb;
  uint32_t coloursUsed = 0;
  uint32_t imageSize = 0;
  uint32_t entrySize;
  bool os2 = false;
  if (headerSize == kCoreHeaderSize) {
    width = in.u16leAt(kWidthAt);
    height = in.u16leAt(kCoreHeightAt);
    bits = in.u16leAt(kCoreBitsAt);
    entrySize = 3;
  } else if (headerSize >= kMinInfoHeaderSize) {
    width = static_cast<int32_t>(in.u32leAt(kWidthAt));
    height = static_cast<int32_t>(in.u32leAt(kInfoHeightAt));
    bits = in.u16leAt(kInfoBitsAt);
    if (headerSize >= 20) compression = in.u32leAt(kCompressionAt);
    if (headerSize >= 24) imageSize = in.u32leAt(kImageSizeAt);
    if (headerSize >= 36) coloursUsed = in.u32leAt(kColoursUsedAt);
    // Sizes other than the information header's family are OS/2 2.x headers, whose
    // compressions 3 and 4 mean other things.
    os2 = headerSize < kInfoHeaderSize || headerSize == kOs2HeaderSize ||
          (headerSize > kInfoHeaderSize && headerSize != 52 && headerSize != 56 &&
           headerSize != 108 && headerSize != 124);
    entrySize = 4;
  } else {
    TessSetRefusal(TESS_REFUSE_NOT_FORMAT, "BMP header size %u is not one of a BMP header",
                   headerSize);
    return false;
  }

  hdr->topDown = height < 0;
  if (hdr->topDown) height = -height;
  if (width <= 0 || height <= 0) {
    TessSetRefusal(TESS_REFUSE_EMPTY, "BMP header claims %lld x %lld pixels: no picture",
                   static_cast<long long>(width), static_cast<long long>(height));
    return false;
  }
  if (width > 0xFFFF || height > 0xFFFF) {
    TessSetRefusal(TESS_REFUSE_TOO_LARGE,
                   "BMP header claims %lld x %lld pixels, more than 65535 in a side",
                   static_cast<long long>(width), static_cast<long long>(height));
    return false;
  }

  // Which depth goes with which compression. An embedded JPEG stream has its own depth (the
  // header's is 0 or anything).
  if (compression == kPng || compression > kAlphaBitFields) {
    TessSetRefusal(TESS_REFUSE_UNSUPPORTED, "BMP compression %u (%s) is not supported", compression,
                   CompressionName(compression, os2));
    return false;
  }
  hdr->embeddedJpeg = !os2 && compression == kJpeg;
  hdr->rle24 = os2 && compression == kJpeg;
  if (hdr->embeddedJpeg) bits = 24;
  const bool bitFields = !os2 && (compression == kBitFields || compression == kAlphaBitFields);
  bool fits = false;
  switch (bits) {
    case 1:
    case 2: fits = compression == kRgb; break;
    case 24: fits = compression == kRgb || hdr->embeddedJpeg || hdr->rle24; break;
    case 4: fits = compression == kRgb || compression == kRle4; break;
    case 8: fits = compression == kRgb || compression == kRle8; break;
    case 16:
    case 32: fits = compression == kRgb || bitFields; break;
    default:
      TessSetRefusal(TESS_REFUSE_UNSUPPORTED, "BMP with %u bits per pixel is not supported", bits);
      return false;
  }
  if (!fits) {
    if (compression == kRle8 || compression == kRle4 || bitFields || hdr->rle24) {
      TessSetRefusal(TESS_REFUSE_DAMAGED, "BMP compression %u does not go with %u bits per pixel",
                     compression, bits);
    } else {
      TessSetRefusal(TESS_REFUSE_UNSUPPORTED, "BMP compression %u (%s) is not supported",
                     compression, CompressionName(compression, os2));
    }
    return false;
  }

  // Masks: in the header from 52 bytes on, else after a 40-byte header that asks for them.
  size_t tableAt = kFileHeaderBytes + headerSize;
  if (bits == 16 || bits == 32) {
    uint32_t m[4] = {0, 0, 0, 0};
    if (bitFields) {
      int count = compression == kAlphaBitFields ? 4 : 3;
      if (headerSize < 52) tableAt += size_t(count) * 4;
      if (headerSize >= 56) count = 4;
      for (int i = 0; i < count; ++i) m[i] = in.u32leAt(kMasksAt + 4 * size_t(i));
      if (!in.ok()) return Refuse(TESS_REFUSE_DAMAGED, "BMP file ends inside its colour masks");
      if (m[0] == 0 && m[1] == 0 && m[2] == 0) {
        return Refuse(TESS_REFUSE_DAMAGED, "BMP colour masks are all zero");
      }
    } else if (bits == 16) {
      m[0] = 0x7C00, m[1] = 0x03E0, m[2] = 0x001F;
    } else {
      m[0] = 0xFF0000, m[1] = 0xFF00, m[2] = 0xFF;
    }
    for (int i = 0; i < 4; ++i) hdr->masks[i] = MakeMask(m[i]);
  }

  gd->Width = static_cast<WORD>(width);
  gd->Height = static_cast<WORD>(height);
  gd->BitsPerPixel = static_cast<WORD>(bits > 8 ? 24 : bits);
  gd->BkIndex = 0;
  hdr->fileBits = bits;
  hdr->compression = compression;
  hdr->imageSize = imageSize;
  hdr->pixelOffset = in.u32leAt(kPixelOffsetAt);
  // Pixels cannot start inside the headers: an offset there is taken, as the format's readers
  // take it, for pixels right after the headers and the colour table (its length from the
  // colours used, else from the depth).
  if (hdr->pixelOffset < tableAt) {
    uint64_t entries = 0;
    if (bits <= 8)
      entries = coloursUsed > 0 && coloursUsed < (1u << bits) ? coloursUsed : 1u << bits;
    hdr->pixelOffset = static_cast<uint32_t>(tableAt + entries * entrySize);
  }
  if (hdr->pixelOffset > in.size()) {
    TessSetRefusal(TESS_REFUSE_DAMAGED, "BMP pixel data offset %u lies beyond the end of the file",
                   hdr->pixelOffset);
    return false;
  }
  if (hdr->embeddedJpeg) {
    uint32_t w = 0, h = 0;
    if (!JpegSize(JpegStream(in, *hdr), &w, &h)) return false;
    if (w != gd->Width || h != gd->Height) {
      TessSetRefusal(TESS_REFUSE_DAMAGED,
                     "BMP embedded JPEG is %u x %u pixels, the header says %u x %u", w, h,
                     gd->Width, gd->Height);
      return false;
    }
  }
  hdr->rowBytes = static_cast<uint32_t>(((uint64_t{gd->Width} * bits + 31) / 32) * 4);

  if (bits > 8) {
    for (int i = 0; i < 256; ++i) std::memset(gd->Palette[i], i, 3);
  } else if (bits > 1) {
    // 2^bits entries, as many as lie between the header and the pixels; a shorter table
    // leaves the rest black.
    size_t entries = size_t{1} << bits;
    size_t room = (hdr->pixelOffset - tableAt) / entrySize;
    for (size_t i = 0; i < entries; ++i) {
      if (i < room) {
        const uint8_t* e = in.data() + tableAt + i * entrySize;
        gd->Palette[i][0] = e[2];
        gd->Palette[i][1] = e[1];
        gd->Palette[i][2] = e[0];
      } else {
        std::memset(gd->Palette[i], 0, 3);
      }
    }
  }
  return true;
}

// Run-length rows: pairs (count, value) or an escape 0 followed by 0 end of line, 1 end of
// bitmap, 2 a delta (right, down) or n >= 3 literal values padded to a 16-bit boundary. A value
// is an index (RLE8; RLE4: two indexes a byte, used in turn) or, in OS/2 24-bit run lengths, a
// blue, green, red triple. Rows are decoded one at a time in file order; values outside the
// picture are dropped, and pixels a delta or an early end passes over keep index 0 (black).
bool DecodeRle(GraphDataStruct* gd, tess::ByteCursor& in, const BmpHeader& hdr) {
  const uint32_t width = gd->Width;
  const uint32_t height = gd->Height;
  const bool four = hdr.compression == kRle4 && !hdr.rle24;
  const size_t pixelBytes = hdr.rle24 ? 3 : 1;
  std::vector<uint8_t> values =
      RowBuffer(std::max<size_t>((width + 1) * pixelBytes, gd->BytesPerRow));
  std::vector<uint8_t> row = RowBuffer(gd->BytesPerRow);
  uint32_t x = 0;
  uint32_t line = 0;  // file order: 0 is the bottom row unless the picture is top-down
  auto flush = [&] {
    if (line >= height) return;
    const uint8_t* stored = values.data();
    if (!hdr.rle24) {
      PackIndexRow(values.data(), 8, width, gd->DibBits, row.data());
      stored = row.data();
    }
    int y = hdr.topDown ? int(line) : int(height - 1 - line);
    PutPictureRow(gd, stored, y);
    std::fill(values.begin(), values.end(), 0);
    ++line;
    x = 0;
  };
  auto put = [&](const uint8_t* v) {
    if (x < width) std::memcpy(&values[x * pixelBytes], v, pixelBytes);
    ++x;
  };
  auto nibble = [&](uint8_t b, uint32_t i) {
    return static_cast<uint8_t>(i % 2 == 0 ? b >> 4 : b & 0x0F);
  };
  while (line < height) {
    uint8_t count = in.u8();
    uint8_t value[3] = {in.u8(), 0, 0};
    if (count > 0 && hdr.rle24) {
      value[1] = in.u8();
      value[2] = in.u8();
    }
    if (!in.ok()) {
      TessSetRefusal(TESS_REFUSE_DAMAGED, "BMP run-length data end at row %u of %u", line, height);
      return false;
    }
    if (count > 0) {
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t v = four ? nibble(value[0], i) : value[0];
        put(hdr.rle24 ? value : &v);
      }
      continue;
    }
    switch (value[0]) {
      case 0: flush(); break;
      case 1:
        while (line < height) flush();
        return true;
      case 2: {
        uint8_t dx = in.u8();
        uint8_t dy = in.u8();
        if (!in.ok()) return Refuse(TESS_REFUSE_DAMAGED, "BMP run-length delta cut short");
        uint32_t newX = x + dx;
        for (uint32_t i = 0; i < dy && line < height; ++i) flush();
        x = newX;
        break;
      }
      default: {
        const size_t n = value[0];
        size_t bytes = four ? (n + 1) / 2 : n * pixelBytes;
        tess::ByteCursor lit = in.sub(in.pos(), bytes);
        in.skip((bytes + 1) & ~size_t{1});
        if (!lit.ok()) return Refuse(TESS_REFUSE_DAMAGED, "BMP run-length literal cut short");
        for (size_t i = 0; i < n; ++i) {
          const uint8_t v = four ? nibble(lit.peek8(i / 2), uint32_t(i)) : lit.peek8(i);
          put(hdr.rle24 ? lit.data() + 3 * i : &v);
        }
        break;
      }
    }
  }
  return true;
}

// One 16- or 32-bit file row to blue, green, red, with alpha composed over white.
void MaskedRow(const uint8_t* in, const BmpHeader& hdr, uint32_t width, uint8_t* out) {
  const bool alpha = hdr.masks[3].bits > 0;
  for (uint32_t x = 0; x < width; ++x) {
    uint32_t p = hdr.fileBits == 16
                     ? uint32_t(in[2 * x] | (in[2 * x + 1] << 8))
                     : uint32_t(in[4 * x]) | (uint32_t(in[4 * x + 1]) << 8) |
                           (uint32_t(in[4 * x + 2]) << 16) | (uint32_t(in[4 * x + 3]) << 24);
    uint8_t c[3] = {Widen(p, hdr.masks[0]), Widen(p, hdr.masks[1]), Widen(p, hdr.masks[2])};
    if (alpha) {
      uint32_t a = Widen(p, hdr.masks[3]);
      for (uint8_t& v : c) v = static_cast<uint8_t>((v * a + 255 * (255 - a) + 127) / 255);
    }
    out[3 * x] = c[2];
    out[3 * x + 1] = c[1];
    out[3 * x + 2] = c[0];
  }
}

}  // namespace

int ReadBmpInfoFrom(GraphDataStruct* gd, tess::ByteCursor in) {
  BmpHeader hdr;
  return ReadHeader(gd, in, &hdr) ? 1 : 0;
}

int ReadBmpBitsFrom(GraphDataStruct* gd, tess::ByteCursor in) {
  BmpHeader hdr;
  if (!ReadHeader(gd, in, &hdr)) return 0;
  if (!StoredRowsFit(gd)) return 0;
  if (hdr.embeddedJpeg) {
    // JPEG rows come top first, whatever the sign of the height.
    std::vector<uint8_t> row = RowBuffer(gd->BytesPerRow);
    auto put = [gd, &row](uint32_t y, const uint8_t* bgr) {
      std::memcpy(row.data(), bgr, size_t{gd->Width} * 3);
      PutPictureRow(gd, row.data(), static_cast<int>(y));
    };
    return DecodeJpeg(JpegStream(in, hdr), gd->Width, gd->Height, put) ? 1 : 0;
  }
  in.seek(hdr.pixelOffset);
  if (hdr.compression == kRle8 || hdr.compression == kRle4 || hdr.rle24) {
    return DecodeRle(gd, in, hdr) ? 1 : 0;
  }

  std::vector<uint8_t> row = RowBuffer(std::max<size_t>(gd->BytesPerRow, hdr.rowBytes));
  std::vector<uint8_t> out = RowBuffer(gd->BytesPerRow);
  for (int i = 0; i < gd->Height; ++i) {
    if (!in.read(row.data(), hdr.rowBytes)) {
      TessSetRefusal(TESS_REFUSE_DAMAGED, "BMP file ends at row %d of %d", i, gd->Height);
      return 0;
    }
    const uint8_t* stored = row.data();
    if (hdr.fileBits == 2) {
      PackIndexRow(row.data(), 2, gd->Width, gd->DibBits, out.data());
      stored = out.data();
    } else if (hdr.fileBits == 16 || hdr.fileBits == 32) {
      MaskedRow(row.data(), hdr, gd->Width, out.data());
      stored = out.data();
    }
    // Bottom-up file rows: file row i is stored row i.
    PutPictureRow(gd, stored, hdr.topDown ? i : gd->Height - 1 - i);
  }
  return 1;
}

}  // namespace graph
