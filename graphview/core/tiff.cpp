// TIFF: one page (image file directory) of a file. This reader walks the directories and
// decodes uncompressed and PackBits strips of grey, palette and RGB pictures itself; every
// other encoding (LZW, Deflate, CCITT fax, JPEG, tiles, separate planes, 16-bit samples,
// alpha, YCbCr, ...) goes to libtiff (tiff_lib.cpp), which reads the same bytes in memory.
//
//   offset  header
//        0  byte order: "II" (least significant byte first) or "MM" (most significant first)
//        2  42, not examined
//        4  offset of the first image file directory (32)
//
//   directory: entry count (16), then 12-byte entries:
//        0  tag (16)   2  field type (16)   4  count (32)
//        8  the values themselves when count x type size fits in 4 bytes, else their offset
#include <tess/hooks.h>

#include <algorithm>
#include <cstring>

#include "graph.h"
#include "rows.h"
#include "tiff_lib.h"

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
  kFillOrder = 266,
  kPlanarConfiguration = 284,
  kColorMap = 320,
  kTileWidth = 322,
  kTileOffsets = 324,
  kExtraSamples = 338,
  kSampleFormat = 339,
};

enum FieldType : uint16_t { kByte = 1, kShort = 3, kLong = 4 };

constexpr WORD kNoCompression = 1;
constexpr WORD kPackBits = 32773;
constexpr WORD kWhiteIsZero = 0;
constexpr WORD kPalette = 3;
// Until the directory says otherwise a strip holds every row and a sample is one bit.
constexpr WORD kAllRows = 0xFFFF;
constexpr size_t kMaxPages = 0xFFFF;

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
uint32_t EntryValue(GraphDataStruct* gd, tess::ByteCursor& in, const Entry& e, uint32_t i) {
  size_t back = in.pos();
  uint32_t size = TypeSize(e.type);
  uint32_t v = 0;
  in.seek(e.dataAt + uint64_t{i} * size);
  if (in.ok()) {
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

bool ReadEntry(GraphDataStruct* gd, tess::ByteCursor& in) {
  size_t at = in.pos();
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
  if (!tess::CheckedAdd<uint64_t>(e.dataAt, bytes, &end) || end > in.size()) {
    TessSetRefusal(TESS_REFUSE_DAMAGED, "TIFF tag %u has values outside the file", e.tag);
    return false;
  }

  auto value = [&]() { return e.count == 0 ? 0u : EntryValue(gd, in, e, 0); };
  switch (e.tag) {
    case kImageWidth:
    case kImageLength: {
      uint32_t v = value();
      if (v > 0xFFFF) {
        TessSetRefusal(TESS_REFUSE_TOO_LARGE, "TIFF picture %s %u is more than 65535",
                       e.tag == kImageWidth ? "width" : "height", v);
        return false;
      }
      (e.tag == kImageWidth ? gd->Width : gd->Height) = static_cast<WORD>(v);
      break;
    }
    case kBitsPerSample: gd->TiffBitsPerSample = static_cast<WORD>(value()); break;
    case kCompression: gd->TiffCompression = static_cast<WORD>(value()); break;
    case kPhotometric: gd->TiffPhotometric = static_cast<WORD>(value()); break;
    case kStripOffsets:
      if ((e.type != kShort && e.type != kLong) || e.count == 0 || e.count > 0xFFFF) {
        TessSetRefusal(TESS_REFUSE_DAMAGED, "TIFF strip offsets (%u of type %u) are not readable",
                       e.count, e.type);
        return false;
      }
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
    case kFillOrder: gd->TiffFillOrder = static_cast<WORD>(value()); break;
    case kTileWidth:
    case kTileOffsets: gd->bTiffTiled = 1; break;
    case kExtraSamples: gd->TiffExtraSamples = static_cast<WORD>(e.count); break;
    case kSampleFormat: gd->TiffSampleFormat = static_cast<WORD>(value()); break;
    case kColorMap: {
      if (e.type != kShort || gd->TiffBitsPerSample < 1 || gd->TiffBitsPerSample > 8) break;
      uint32_t perChannel = 1u << gd->TiffBitsPerSample;
      if (e.count < 3 * perChannel) {
        TessSetRefusal(TESS_REFUSE_DAMAGED, "TIFF colour map of %u values is short of %u", e.count,
                       3 * perChannel);
        return false;
      }
      uint16_t map[3 * 256];
      bool eightBit = true;
      for (uint32_t i = 0; i < 3 * perChannel; ++i) {
        map[i] = static_cast<uint16_t>(EntryValue(gd, in, e, i));
        eightBit = eightBit && map[i] <= 0xFF;
      }
      for (uint32_t c = 0; c < 3; ++c) {
        for (uint32_t i = 0; i < perChannel; ++i) {
          gd->Palette[i][c] = TiffColourMapByte(map[c * perChannel + i], eightBit);
        }
      }
      gd->bTiffColorMap = 1;
      break;
    }
    default: break;
  }
  in.seek(at + kEntryBytes);
  return in.ok();
}

// Walks the chain of directories: counts them into TiffPageCount and leaves the cursor at the
// one of TiffPage. A chain that loops or leaves the file ends where it goes wrong.
bool FindPage(GraphDataStruct* gd, tess::ByteCursor& in, uint32_t first) {
  std::vector<uint32_t> seen;
  uint32_t at = first;
  uint32_t pageAt = 0;
  bool found = false;
  while (at != 0 && seen.size() < kMaxPages) {
    if (std::find(seen.begin(), seen.end(), at) != seen.end()) break;
    tess::ByteCursor d = in;
    d.seek(at);
    uint16_t entries = d.u16(BigEndian(gd));
    if (!d.ok()) break;
    d.skip(size_t{entries} * kEntryBytes);
    uint32_t next = d.u32(BigEndian(gd));
    if (seen.size() == gd->TiffPage) {
      pageAt = at;
      found = true;
    }
    seen.push_back(at);
    if (!d.ok()) break;  // a directory cut short at its next offset is the last
    at = next;
  }
  gd->TiffPageCount = static_cast<WORD>(seen.size());
  if (!found) {
    if (seen.empty()) {
      TessSetRefusal(TESS_REFUSE_DAMAGED, "TIFF directory offset %u lies outside the file", first);
    } else {
      TessSetRefusal(TESS_REFUSE_NOT_FORMAT, "TIFF file has %zu pages, no page %u", seen.size(),
                     gd->TiffPage + 1u);
    }
    return false;
  }
  gd->TiffDirectory = pageAt;
  in.seek(pageAt);
  return in.ok();
}

bool ReadDirectory(GraphDataStruct* gd, tess::ByteCursor& in) {
  in.seek(0);
  WORD order = in.u16le();
  if (!in.ok() || (order != kIntelOrder && order != kMotorolaOrder)) {
    TessSetRefusal(TESS_REFUSE_NOT_FORMAT, "not a TIFF file (no II or MM byte order mark)");
    return false;
  }
  gd->TiffByteOrder = order;
  uint16_t version = in.u16(BigEndian(gd));
  if (version == 43) {
    TessSetRefusal(TESS_REFUSE_UNSUPPORTED, "BigTIFF files are not supported");
    return false;
  }
  uint32_t directory = in.u32(BigEndian(gd));
  if (!in.ok() || !FindPage(gd, in, directory)) return false;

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
  gd->TiffFillOrder = 1;
  gd->bTiffTiled = 0;
  gd->TiffExtraSamples = 0;
  gd->TiffSampleFormat = 1;
  gd->bTiffLibrary = 0;

  uint16_t entries = in.u16(BigEndian(gd));
  if (!in.ok()) return false;
  for (uint16_t i = 0; i < entries; ++i) {
    if (!ReadEntry(gd, in)) {
      TessSetRefusal(TESS_REFUSE_DAMAGED, "TIFF directory entry %u of %u is damaged", i + 1u,
                     entries);
      return false;
    }
  }
  return true;
}

// What this reader decodes itself: uncompressed or PackBits strips, one plane, grey or palette
// samples of 1 to 8 bits or RGB of 8 bits each, no extra samples.
bool DecodedHere(const GraphDataStruct* gd) {
  if (gd->TiffCompression != kNoCompression && gd->TiffCompression != kPackBits) return false;
  if (gd->bTiffTiled || gd->TiffExtraSamples != 0 || gd->TiffSampleFormat != 1) return false;
  if (gd->TiffPhotometric > kPalette || gd->TiffStripOffsets == 0) return false;
  if (gd->TiffRowsPerStrip == 0) return false;
  unsigned depth = unsigned{gd->TiffSamples} * gd->TiffBitsPerSample;
  bool grey = gd->TiffSamples == 1 && depth >= 1 && depth <= 8;
  bool rgb = gd->TiffSamples == 3 && gd->TiffBitsPerSample == 8 && gd->TiffPlanar == 1;
  return grey || rgb;
}

bool ReadHeader(GraphDataStruct* gd, tess::ByteCursor& in) {
  if (!ReadDirectory(gd, in)) return false;
  if (gd->Width == 0 || gd->Height == 0) {
    TessSetRefusal(TESS_REFUSE_EMPTY, "TIFF page of %u x %u pixels: no picture", gd->Width,
                   gd->Height);
    return false;
  }
  if (!gd->bTiffTiled && gd->TiffStripOffsets == 0) {
    TessSetRefusal(TESS_REFUSE_DAMAGED, "TIFF page has no strip offsets");
    return false;
  }
  if (!DecodedHere(gd)) {
    gd->bTiffLibrary = 1;
    return ReadTiffHeaderWithLibrary(gd, in);
  }
  unsigned depth = unsigned{gd->TiffSamples} * gd->TiffBitsPerSample;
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
// With FillOrder 2 the file's bytes hold their bits least significant first: every byte read
// from the strip (PackBits control bytes included) is reversed before it is used.
bool ReadTiffRow(GraphDataStruct* gd, tess::ByteCursor& in, uint8_t* row, uint32_t n) {
  const bool reversed = gd->TiffFillOrder == 2;
  auto next = [&] { return reversed ? ReverseBits(in.u8()) : in.u8(); };
  if (gd->TiffCompression == kNoCompression) {
    if (!in.read(row, n)) return false;
    if (reversed) ReverseBitsInPlace(row, n);
    return true;
  }
  if (gd->TiffCompression != kPackBits) return false;
  uint32_t done = 0;
  while (done < n) {
    uint8_t c = next();
    if (!in.ok()) return false;
    if (c == 0x80) continue;
    if (c > 0x80) {
      uint32_t count = 257u - c;
      uint8_t v = next();
      if (!in.ok() || count > n - done) return false;
      std::memset(row + done, v, count);
      done += count;
    } else {
      uint32_t count = c + 1u;
      if (count > n - done || !in.read(row + done, count)) return false;
      if (reversed) ReverseBitsInPlace(row + done, count);
      done += count;
    }
  }
  return true;
}

}  // namespace

int ReadTiffInfoFrom(GraphDataStruct* gd, tess::ByteCursor in) {
  return ReadHeader(gd, in) ? 1 : 0;
}

int ReadTiffBitsFrom(GraphDataStruct* gd, tess::ByteCursor in) {
  if (!ReadHeader(gd, in)) return 0;
  if (!StoredRowsFit(gd)) return 0;
  if (gd->bTiffLibrary) return ReadTiffBitsWithLibrary(gd, in) ? 1 : 0;
  auto damaged = [gd](uint32_t y) {
    TessSetRefusal(TESS_REFUSE_DAMAGED, "TIFF strip data end or overrun at row %u of %u", y,
                   gd->Height);
    return 0;
  };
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
    in.seek(gd->TiffStripOffsets);
    for (int y = 0; y < gd->Height; ++y) {
      if (!storeRow(y)) return damaged(uint32_t(y));
    }
    return 1;
  }
  const uint32_t entrySize = gd->TiffStripOffsetType == kShort ? 2 : 4;
  uint32_t y = 0;
  for (uint32_t s = 0; s < gd->TiffStripCount && y < gd->Height; ++s) {
    in.seek(uint64_t{gd->TiffStripOffsets} + uint64_t{entrySize} * s);
    uint32_t offset = entrySize == 2 ? in.u16(BigEndian(gd)) : in.u32(BigEndian(gd));
    in.seek(offset);
    if (!in.ok()) return damaged(y);
    for (uint32_t r = 0; r < gd->TiffRowsPerStrip && y < gd->Height; ++r, ++y) {
      if (!storeRow(static_cast<int>(y))) return damaged(y);
    }
  }
  // Strips that do not reach the last row leave the picture incomplete.
  return y == gd->Height ? 1 : damaged(y);
}

}  // namespace graph
