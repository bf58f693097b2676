// PCX: a 128-byte header, then run-length coded scan lines, top-down. A scan line holds the
// picture's planes one after the other, each `bytes per line` long.
//
//   offset  field
//        0  manufacturer, always 0x0A
//        1  version (5 may carry a 256-colour palette at the end of the file)
//        3  bits per pixel per plane
//    4..10  xmin, ymin, xmax, ymax (16 bits each)
//       16  16-colour palette, 48 bytes of red, green, blue
//       65  number of planes
//       66  bytes per line per plane (16 bits)
//
// A 256-colour file ends with the byte 0x0C and 768 bytes of red, green, blue.
#include <tess/hooks.h>

#include <algorithm>
#include <cstring>

#include "graph.h"
#include "rows.h"

namespace graph {
namespace {

constexpr size_t kHeaderBytes = 128;
constexpr uint8_t kManufacturer = 0x0A;
constexpr size_t kVersionAt = 1;
constexpr size_t kBitsAt = 3;
constexpr size_t kXMinAt = 4;
constexpr size_t kYMinAt = 6;
constexpr size_t kXMaxAt = 8;
constexpr size_t kYMaxAt = 10;
constexpr size_t kPaletteAt = 16;
constexpr size_t kPlanesAt = 65;
constexpr size_t kBytesPerLineAt = 66;
constexpr uint64_t kVgaPaletteBack = 769;  // marker byte plus 768 palette bytes
constexpr uint8_t kVgaPaletteMarker = 0x0C;
constexpr uint8_t kRunFlag = 0xC0;

// The colours of version 3 files, which carry no palette of their own: the 16 colours of the
// standard colour display (black, the dark colours, grey, then their bright forms).
constexpr uint8_t kVersion3Palette[16][3] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

enum class Layout {
  Bits1,    // one plane of 1 bit
  Planar,   // 2 to 4 planes of 1 bit: a 4-bit index gathered from the planes
  Packed2,  // one plane of 2 bits, four pixels per byte
  Packed4,  // one plane of 4 bits, two pixels per byte
  Bits8,    // one plane of 8 bits
  Rgb24,    // three planes of 8 bits: red, green, blue
};

struct PcxHeader {
  Layout layout;
  unsigned planes;
  unsigned bytesPerLine;
  uint32_t scanBytes;  // decoded bytes per scan line, T
};

bool ReadHeader(GraphDataStruct* gd, tess::ByteCursor& in, PcxHeader* hdr) {
  tess::ByteCursor h = in.sub(0, kHeaderBytes);
  if (!h.ok()) {
    TessSetRefusal(TESS_REFUSE_NOT_FORMAT, "PCX file shorter than its 128-byte header");
    return false;
  }
  if (h.peek8(0) != kManufacturer) {
    TessSetRefusal(TESS_REFUSE_NOT_FORMAT, "not a PCX file (first byte is not 0x0A)");
    return false;
  }

  int version = h.peek8(kVersionAt);
  unsigned bits = h.peek8(kBitsAt);
  unsigned planes = h.peek8(kPlanesAt);
  unsigned bytesPerLine = h.u16leAt(kBytesPerLineAt);
  int xmin = h.u16leAt(kXMinAt), ymin = h.u16leAt(kYMinAt);
  int xmax = h.u16leAt(kXMaxAt), ymax = h.u16leAt(kYMaxAt);
  if (xmax < xmin || ymax < ymin) {
    TessSetRefusal(TESS_REFUSE_DAMAGED, "PCX window %d..%d x %d..%d is empty", xmin, xmax, ymin,
                   ymax);
    return false;
  }
  int width = xmax - xmin + 1;
  int height = ymax - ymin + 1;
  if (width > 0xFFFF || height > 0xFFFF) {
    TessSetRefusal(TESS_REFUSE_TOO_LARGE, "PCX header claims %d x %d pixels, more than 65535",
                   width, height);
    return false;
  }
  const uint8_t* headerPalette = in.data() + kPaletteAt;

  // The depths the format defines; any other mix of bits and planes is refused rather than
  // decoded into the wrong layout.
  int depth;
  if (bits == 1 && planes == 1) {
    hdr->layout = Layout::Bits1, depth = 1;
  } else if (bits == 1 && planes >= 2 && planes <= 4) {
    hdr->layout = Layout::Planar, depth = static_cast<int>(planes);
  } else if (bits == 2 && planes == 1) {
    hdr->layout = Layout::Packed2, depth = 2;
  } else if (bits == 4 && planes == 1) {
    hdr->layout = Layout::Packed4, depth = 4;
  } else if (bits == 8 && planes == 1) {
    hdr->layout = Layout::Bits8, depth = 8;
  } else if (bits == 8 && planes == 3) {
    hdr->layout = Layout::Rgb24, depth = 24;
  } else {
    TessSetRefusal(TESS_REFUSE_UNSUPPORTED,
                   "PCX with %u bits per pixel in %u planes is not supported", bits, planes);
    return false;
  }
  // Each plane's line must hold the picture's width.
  if (uint64_t{bytesPerLine} * 8 < uint64_t{bits} * static_cast<uint64_t>(width)) {
    TessSetRefusal(TESS_REFUSE_DAMAGED, "PCX lines of %u bytes are too short for %d pixels",
                   bytesPerLine, width);
    return false;
  }

  hdr->planes = planes;
  hdr->bytesPerLine = bytesPerLine;
  hdr->scanBytes = planes * bytesPerLine;
  gd->Width = static_cast<WORD>(width);
  gd->Height = static_cast<WORD>(height);
  gd->BitsPerPixel = static_cast<WORD>(depth);
  gd->BkIndex = 0;

  if (depth == 1) {
    SetBlackWhitePalette(gd);
  } else if (depth == 8 && version >= 5) {
    uint64_t size = in.size();
    bool vga = false;
    if (size >= kHeaderBytes + kVgaPaletteBack) {
      vga = in.peek8(size - kVgaPaletteBack) == kVgaPaletteMarker;
    }
    if (vga) {
      std::memcpy(gd->Palette, in.data() + size - kVgaPaletteBack + 1, 768);
    } else {
      std::memcpy(gd->Palette, headerPalette, 48);
    }
  } else if (version == 3) {
    std::memcpy(gd->Palette, kVersion3Palette, sizeof kVersion3Palette);
  } else {
    std::memcpy(gd->Palette, headerPalette, 48);
  }
  return true;
}

// Decodes one scan line of exactly `n` bytes. A run crossing the end of the line, or the file
// ending before the line is complete, fails.
bool DecodeScanLine(tess::ByteCursor& in, uint8_t* line, uint32_t n) {
  uint32_t done = 0;
  while (done < n) {
    uint8_t b = in.u8();
    if (!in.ok()) return false;
    if ((b & kRunFlag) == kRunFlag) {
      uint32_t count = b & 0x3Fu;
      uint8_t value = in.u8();
      if (!in.ok() || count > n - done) return false;
      std::memset(line + done, value, count);
      done += count;
    } else {
      line[done++] = b;
    }
  }
  return true;
}

}  // namespace

int ReadPcxInfoFrom(GraphDataStruct* gd, tess::ByteCursor in) {
  PcxHeader hdr;
  return ReadHeader(gd, in, &hdr) ? 1 : 0;
}

int ReadPcxBitsFrom(GraphDataStruct* gd, tess::ByteCursor in) {
  PcxHeader hdr;
  if (!ReadHeader(gd, in, &hdr)) return 0;
  if (!StoredRowsFit(gd)) return 0;
  const uint32_t width = gd->Width;
  const uint32_t bpl = hdr.bytesPerLine;
  std::vector<uint8_t> line = RowBuffer(std::max<size_t>(hdr.scanBytes, gd->BytesPerRow));
  std::vector<uint8_t> row = RowBuffer(gd->BytesPerRow);
  in.seek(kHeaderBytes);
  for (int y = 0; y < gd->Height; ++y) {
    if (!DecodeScanLine(in, line.data(), hdr.scanBytes)) {
      TessSetRefusal(TESS_REFUSE_DAMAGED, "PCX scan line %d is cut short or its runs overrun it",
                     y);
      return 0;
    }
    const uint8_t* out = row.data();
    switch (hdr.layout) {
      case Layout::Bits1:
      case Layout::Bits8:
        // Bytes beyond the picture's width are padding; the stored row keeps only its own.
        std::memcpy(row.data(), line.data(), std::min<size_t>(bpl, gd->BytesPerRow));
        break;
      case Layout::Packed4:
        std::memcpy(row.data(), line.data(), std::min<size_t>((width + 1) / 2, gd->BytesPerRow));
        break;
      case Layout::Packed2: PackIndexRow(line.data(), 2, width, 4, row.data()); break;
      case Layout::Planar:
        // Bit k of pixel x's index comes from plane k, bit 7 - x mod 8 of byte x / 8.
        for (uint32_t x = 0; x < width; ++x) {
          unsigned index = 0;
          for (unsigned k = 0; k < hdr.planes; ++k) {
            unsigned bit = (line[k * bpl + x / 8] >> (7 - x % 8)) & 1u;
            index |= bit << k;
          }
          if (x % 2 == 0) {
            row[x / 2] = static_cast<uint8_t>(index << 4);
          } else {
            row[x / 2] = static_cast<uint8_t>(row[x / 2] | index);
          }
        }
        break;
      case Layout::Rgb24:
        for (uint32_t x = 0; x < width; ++x) {
          row[3 * x] = line[2 * bpl + x];
          row[3 * x + 1] = line[bpl + x];
          row[3 * x + 2] = line[x];
        }
        break;
    }
    PutPictureRow(gd, out, y);
  }
  return 1;
}

}  // namespace graph
