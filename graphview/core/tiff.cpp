// TIFF: the first image of a file, uncompressed or PackBits, in strips.
//
//   offset  header
//        0  byte order: "II" (least significant byte first) or "MM" (most significant first)
//        2  42, not examined
//        4  offset of the first image file directory (32)
//
//   directory: entry count (16), then 12-byte entries:
//        0  tag (16)   2  field type (16)   4  count (32)
//        8  the values themselves when count x type size fits in 4 bytes, else their offset
#include <algorithm>
#include <cstring>

#include "cursor.h"
#include "graph.h"
#include "rows.h"

namespace graph {
namespace {

constexpr WORD kIntelOrder = 0x4949;
constexpr WORD kMotorolaOrder = 0x4D4D;
constexpr uint64_t kDirectoryOffsetAt = 4;
constexpr uint64_t kEntryBytes = 12;
constexpr uint64_t kEntryValueAt = 8;

enum Tag : uint16_t {
  kImageWidth = 256,
  kImageLength = 257,
  kBitsPerSample = 258,
  kCompression = 259,
  kPhotometric = 262,
  kStripOffsets = 273,
  kSamplesPerPixel = 277,
  kRowsPerStrip = 278,
  kPlanarConfiguration = 284,
  kColorMap = 320,
  kTileWidth = 322,
  kTileOffsets = 324,
};

enum FieldType : uint16_t { kByte = 1, kShort = 3, kLong = 4 };

constexpr WORD kNoCompression = 1;
constexpr WORD kPackBits = 32773;
constexpr WORD kWhiteIsZero = 0;
constexpr WORD kPalette = 3;
// Until the directory says otherwise a strip holds every row and a sample is one bit.
constexpr WORD kAllRows = 0xFFFF;

uint32_t TypeSize(uint16_t type) {
  switch (type) {
    case 1:
    case 2:
    case 6:
    case 7: return 1;
    case 3:
    case 8: return 2;
    case 4:
    case 9:
    case 11: return 4;
    case 5:
    case 10:
    case 12: return 8;
    default: return 0;
  }
}

struct Entry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  uint64_t dataAt;  // file offset of the first value
};

bool BigEndian(const GraphDataStruct* gd) {
  return gd->TiffByteOrder == kMotorolaOrder;
}

// Value i of an entry's data, read by its field type; the reading position is restored.
uint32_t EntryValue(GraphDataStruct* gd, Cursor& in, const Entry& e, uint32_t i) {
  uint64_t back = in.tell();
  uint32_t size = TypeSize(e.type);
  uint32_t v = 0;
  if (in.seek(e.dataAt + uint64_t{i} * size)) {
    switch (e.type) {
      case kByte: v = in.u8(); break;
      case kShort: v = in.u16(BigEndian(gd)); break;
      case kLong: v = in.u32(BigEndian(gd)); break;
      default: in.fail(); break;
    }
  }
  in.seek(back);
  return v;
}

// Colour map values are 16-bit intensities, scaled here to 0..255 (rounded down). Some writers
// store 8-bit values instead; a map whose values all stay below 256 is taken as such.
uint8_t ColourMapByte(uint16_t v, bool eightBitMap) {
  if (eightBitMap) return static_cast<uint8_t>(v);
  return static_cast<uint8_t>(uint32_t{v} * 255 / 65535);
}

bool ReadEntry(GraphDataStruct* gd, Cursor& in) {
  uint64_t at = in.tell();
  Entry e;
  e.tag = in.u16(BigEndian(gd));
  e.type = in.u16(BigEndian(gd));
  e.count = in.u32(BigEndian(gd));
  uint32_t field = in.u32(BigEndian(gd));
  if (!in.ok()) return false;
  uint64_t bytes = uint64_t{e.count} * TypeSize(e.type);
  e.dataAt = bytes <= 4 ? at + kEntryValueAt : field;
  // Values outside the file are refused with the file.
  uint64_t end;
  if (!AddOk(e.dataAt, bytes, &end) || end > in.size()) return false;

  auto value = [&]() { return e.count == 0 ? 0u : EntryValue(gd, in, e, 0); };
  switch (e.tag) {
    case kImageWidth:
    case kImageLength: {
      uint32_t v = value();
      if (v > 0xFFFF) return false;
      (e.tag == kImageWidth ? gd->Width : gd->Height) = static_cast<WORD>(v);
      break;
    }
    case kBitsPerSample: gd->TiffBitsPerSample = static_cast<WORD>(value()); break;
    case kCompression: gd->TiffCompression = static_cast<WORD>(value()); break;
    case kPhotometric: gd->TiffPhotometric = static_cast<WORD>(value()); break;
    case kStripOffsets:
      if ((e.type != kShort && e.type != kLong) || e.count == 0 || e.count > 0xFFFF) return false;
      gd->TiffStripOffsetType = e.type;
      gd->TiffStripCount = static_cast<WORD>(e.count);
      // One strip: the value is the strip's offset. Several: where their offsets are.
      gd->TiffStripOffsets = e.count == 1 ? value() : static_cast<DWORD>(e.dataAt);
      break;
    case kSamplesPerPixel: gd->TiffSamples = static_cast<WORD>(value()); break;
    case kRowsPerStrip:
      gd->TiffRowsPerStrip = static_cast<WORD>(std::min<uint32_t>(value(), kAllRows));
      break;
    case kPlanarConfiguration: gd->TiffPlanar = static_cast<WORD>(value()); break;
    case kTileWidth:
    case kTileOffsets: return false;  // tiles, not strips
    case kColorMap: {
      if (e.type != kShort || gd->TiffBitsPerSample < 1 || gd->TiffBitsPerSample > 8) break;
      uint32_t perChannel = 1u << gd->TiffBitsPerSample;
      if (e.count < 3 * perChannel) return false;
      uint16_t map[3 * 256];
      bool eightBit = true;
      for (uint32_t i = 0; i < 3 * perChannel; ++i) {
        map[i] = static_cast<uint16_t>(EntryValue(gd, in, e, i));
        eightBit = eightBit && map[i] <= 0xFF;
      }
      for (uint32_t c = 0; c < 3; ++c) {
        for (uint32_t i = 0; i < perChannel; ++i) {
          gd->Palette[i][c] = ColourMapByte(map[c * perChannel + i], eightBit);
        }
      }
      gd->bTiffColorMap = 1;
      break;
    }
    default: break;
  }
  return in.ok() && in.seek(at + kEntryBytes);
}

bool ReadDirectory(GraphDataStruct* gd, Cursor& in) {
  if (!in.seek(0)) return false;
  WORD order = in.u16le();
  if (!in.ok() || (order != kIntelOrder && order != kMotorolaOrder)) return false;
  gd->TiffByteOrder = order;
  in.u16(BigEndian(gd));  // the version number, not examined
  uint32_t directory = in.u32(BigEndian(gd));
  if (!in.ok() || !in.seek(directory)) return false;

  gd->Width = gd->Height = gd->BitsPerPixel = 0;
  gd->TiffSamples = 1;
  gd->TiffCompression = kNoCompression;
  gd->TiffStripOffsets = 0;
  gd->TiffStripCount = 0;
  gd->TiffStripOffsetType = kLong;
  gd->TiffPhotometric = kWhiteIsZero;
  gd->bTiffColorMap = 0;
  gd->TiffBitsPerSample = 1;
  gd->TiffRowsPerStrip = kAllRows;
  gd->TiffPlanar = 1;

  uint16_t entries = in.u16(BigEndian(gd));
  if (!in.ok()) return false;
  for (uint16_t i = 0; i < entries; ++i) {
    if (!ReadEntry(gd, in)) return false;
  }
  return true;
}

bool ReadHeader(GraphDataStruct* gd, Cursor& in) {
  if (!ReadDirectory(gd, in)) return false;
  if (gd->Width == 0 || gd->Height == 0 || gd->TiffStripOffsets == 0) return false;
  if (gd->TiffCompression != kNoCompression && gd->TiffCompression != kPackBits) return false;
  // Grey, palette and RGB pictures of one plane. Samples kept in separate planes, extra
  // samples (alpha), CMYK and YCbCr are not read rather than read as something else.
  if (gd->TiffPhotometric > kPalette) return false;
  unsigned depth = unsigned{gd->TiffSamples} * gd->TiffBitsPerSample;
  bool grey = gd->TiffSamples == 1 && depth >= 1 && depth <= 8;
  bool rgb = gd->TiffSamples == 3 && gd->TiffBitsPerSample == 8;
  if (!grey && !rgb) return false;
  if (rgb && gd->TiffPlanar != 1) return false;
  if (gd->TiffRowsPerStrip == 0) return false;
  gd->BitsPerPixel = static_cast<WORD>(depth);
  gd->BkIndex = 0;
  if (depth == 1) {
    SetBlackWhitePalette(gd);
  } else if (!gd->bTiffColorMap && depth <= 8) {
    SetGreyRamp(gd, static_cast<int>(depth), gd->TiffPhotometric == kWhiteIsZero);
  }
  return true;
}

// One row of `n` bytes, uncompressed or PackBits.
bool ReadTiffRow(GraphDataStruct* gd, Cursor& in, uint8_t* row, uint32_t n) {
  if (gd->TiffCompression == kNoCompression) return in.read(row, n);
  if (gd->TiffCompression != kPackBits) return false;
  uint32_t done = 0;
  while (done < n) {
    uint8_t c = in.u8();
    if (!in.ok()) return false;
    if (c == 0x80) continue;
    if (c > 0x80) {
      uint32_t count = 257u - c;
      uint8_t v = in.u8();
      if (!in.ok() || count > n - done) return false;
      std::memset(row + done, v, count);
      done += count;
    } else {
      uint32_t count = c + 1u;
      if (count > n - done || !in.read(row + done, count)) return false;
      done += count;
    }
  }
  return true;
}

}  // namespace

int ReadTiffInfoFrom(GraphDataStruct* gd, ByteSource& src) {
  Cursor in(src);
  return ReadHeader(gd, in) ? 1 : 0;
}

int ReadTiffBitsFrom(GraphDataStruct* gd, ByteSource& src) {
  Cursor in(src);
  if (!ReadHeader(gd, in)) return 0;
  if (!StoredRowsFit(gd)) return 0;
  const unsigned depth = gd->BitsPerPixel;
  const uint32_t rowLen = (uint32_t{gd->Width} * depth + 7) / 8;
  std::vector<uint8_t> raw = RowBuffer(std::max<size_t>(rowLen, gd->BytesPerRow));
  std::vector<uint8_t> packed = RowBuffer(gd->BytesPerRow);
  // Depths with no stored layout of their own (2, 3, 5, 6, 7 bits) are unpacked to one index
  // per nibble or byte.
  const bool repack = depth != 1 && depth != 4 && depth != 8 && depth != 24;

  auto storeRow = [&](int y) -> bool {
    std::fill(raw.begin(), raw.end(), 0);
    if (!ReadTiffRow(gd, in, raw.data(), rowLen)) return false;
    if (depth == 1 && gd->TiffPhotometric == kWhiteIsZero) {
      for (size_t i = 0; i < gd->BytesPerRow; ++i) raw[i] = static_cast<uint8_t>(~raw[i]);
    } else if (depth > 8) {
      for (uint32_t x = 0; x < gd->Width; ++x) std::swap(raw[3 * x], raw[3 * x + 2]);
    }
    if (repack) {
      PackIndexRow(raw.data(), static_cast<int>(depth), gd->Width, gd->DibBits, packed.data());
      PutPictureRow(gd, packed.data(), y);
    } else {
      PutPictureRow(gd, raw.data(), y);
    }
    return true;
  };

  if (gd->TiffStripCount == 1) {
    if (!in.seek(gd->TiffStripOffsets)) return 0;
    for (int y = 0; y < gd->Height; ++y) {
      if (!storeRow(y)) return 0;
    }
    return 1;
  }
  const uint32_t entrySize = gd->TiffStripOffsetType == kShort ? 2 : 4;
  uint32_t y = 0;
  for (uint32_t s = 0; s < gd->TiffStripCount && y < gd->Height; ++s) {
    if (!in.seek(uint64_t{gd->TiffStripOffsets} + uint64_t{entrySize} * s)) return 0;
    uint32_t offset = entrySize == 2 ? in.u16(BigEndian(gd)) : in.u32(BigEndian(gd));
    if (!in.ok() || !in.seek(offset)) return 0;
    for (uint32_t r = 0; r < gd->TiffRowsPerStrip && y < gd->Height; ++r, ++y) {
      if (!storeRow(static_cast<int>(y))) return 0;
    }
  }
  // Strips that do not reach the last row leave the picture incomplete.
  return y == gd->Height ? 1 : 0;
}

}  // namespace graph
