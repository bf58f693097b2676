// BMP: device-independent bitmaps with a core (12-byte) or information (40-byte and later)
// header; uncompressed rows of 1, 4, 8 or 24 bits, stored bottom-up in the file.
//
//   offset  file header            information header         core header
//        0  "BM"
//       10  pixel data offset (32)
//       14  header size (32)       header size                header size = 12
//       18                         width (32, signed)         width (16)
//       20                                                    height (16)
//       22                         height (32, signed)
//       24                                                    bits per pixel (16)
//       28                         bits per pixel (16)
//       30                         compression (32)
//  14+size  colour table: blue, green, red (+ reserved byte after an information header)
#include <cstring>

#include "cursor.h"
#include "graph.h"
#include "rows.h"

namespace graph {
namespace {

constexpr size_t kMinHeader = 54;
constexpr uint64_t kPixelOffsetAt = 10;
constexpr uint64_t kHeaderSizeAt = 14;
constexpr uint64_t kWidthAt = 18;
constexpr uint64_t kCoreHeightAt = 20;
constexpr uint64_t kInfoHeightAt = 22;
constexpr uint64_t kCoreBitsAt = 24;
constexpr uint64_t kInfoBitsAt = 28;
constexpr uint64_t kCompressionAt = 30;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kMinInfoHeaderSize = 16;  // OS/2 2.x headers may stop after bits per pixel
constexpr size_t kColourTableBytes = 1200;   // read at most this much of the colour table

struct BmpHeader {
  uint32_t pixelOffset;
  uint32_t rowBytes;  // file row length, a multiple of 4
};

uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Le32(const uint8_t* p) {
  return Le16(p) | (static_cast<uint32_t>(Le16(p + 2)) << 16);
}

// Reads and checks the header, fills the record's size, depth and palette. Both readers run it.
bool ReadHeader(GraphDataStruct* gd, Cursor& in, BmpHeader* hdr) {
  SetBlackWhitePalette(gd);
  uint8_t h[kMinHeader];
  if (!in.seek(0) || !in.read(h, sizeof h)) return false;
  if (h[0] != 'B' || h[1] != 'M') return false;

  uint32_t headerSize = Le32(h + kHeaderSizeAt);
  int64_t width;
  int64_t height;
  uint32_t bits;
  uint32_t compression = 0;
  uint32_t entrySize;
  if (headerSize == kCoreHeaderSize) {
    width = Le16(h + kWidthAt);
    height = Le16(h + kCoreHeightAt);
    bits = Le16(h + kCoreBitsAt);
    entrySize = 3;
  } else if (headerSize >= kMinInfoHeaderSize) {
    width = static_cast<int32_t>(Le32(h + kWidthAt));
    height = static_cast<int32_t>(Le32(h + kInfoHeightAt));
    bits = Le16(h + kInfoBitsAt);
    if (headerSize >= kCompressionAt + 4 - kHeaderSizeAt) compression = Le32(h + kCompressionAt);
    entrySize = 4;
  } else {
    return false;
  }
  // Compressed rows (run lengths, bit fields, embedded JPEG or PNG) are not decoded; a
  // top-down picture (negative height) and sizes beyond 16 bits are not ours to show either.
  if (compression != 0) return false;
  if (width <= 0 || width > 0xFFFF || height <= 0 || height > 0xFFFF) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return false;

  gd->Width = static_cast<WORD>(width);
  gd->Height = static_cast<WORD>(height);
  gd->BitsPerPixel = static_cast<WORD>(bits);
  gd->BkIndex = 0;

  if (bits == 24) {
    for (int i = 0; i < 256; ++i) std::memset(gd->Palette[i], i, 3);
  } else if (bits > 1) {
    // 2^bits entries from the bytes after the header, whatever number of colours the header
    // says is used; entries the file is too short to hold keep their values.
    uint8_t table[kColourTableBytes];
    if (!in.seek(kHeaderSizeAt + headerSize)) return false;
    size_t got = in.readSome(table, sizeof table);
    size_t entries = size_t{1} << bits;
    for (size_t i = 0; i < entries && (i + 1) * entrySize <= got; ++i) {
      const uint8_t* e = table + i * entrySize;
      gd->Palette[i][0] = e[2];
      gd->Palette[i][1] = e[1];
      gd->Palette[i][2] = e[0];
    }
  }

  uint64_t rowBytes;
  switch (bits) {
    case 1: rowBytes = (uint64_t{gd->Width} + 7) / 8; break;
    case 4: rowBytes = ((uint64_t{gd->Width} + 7) / 8) * 4; break;
    case 8: rowBytes = gd->Width; break;
    default: rowBytes = uint64_t{gd->Width} * 3; break;
  }
  hdr->rowBytes = static_cast<uint32_t>((rowBytes + 3) & ~uint64_t{3});
  hdr->pixelOffset = Le32(h + kPixelOffsetAt);
  // Pixels that would start inside the headers are not where the file says.
  if (hdr->pixelOffset < kHeaderSizeAt + headerSize) return false;
  return true;
}

}  // namespace

int ReadBmpInfoFrom(GraphDataStruct* gd, ByteSource& src) {
  Cursor in(src);
  BmpHeader hdr;
  return ReadHeader(gd, in, &hdr) ? 1 : 0;
}

int ReadBmpBitsFrom(GraphDataStruct* gd, ByteSource& src) {
  Cursor in(src);
  BmpHeader hdr;
  if (!ReadHeader(gd, in, &hdr)) return 0;
  if (!StoredRowsFit(gd) || gd->BytesPerRow < hdr.rowBytes) return 0;
  if (!in.seek(hdr.pixelOffset)) return 0;
  // The file's rows are bottom-up like the stored ones: file row i is stored row i.
  std::vector<uint8_t> row = RowBuffer(gd->BytesPerRow);
  for (int i = 0; i < gd->Height; ++i) {
    if (!in.read(row.data(), hdr.rowBytes)) return 0;
    PutPictureRow(gd, row.data(), gd->Height - 1 - i);
  }
  return 1;
}

}  // namespace graph
