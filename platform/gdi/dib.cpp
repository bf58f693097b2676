// Bitmaps, device-independent bitmaps and palettes.
//
// A DIB is read through its header and colour table only after both are checked: 1, 4, 8, 16,
// 24 or 32 bits, uncompressed, sizes that fit, rows padded to 4 bytes, bottom-up unless
// biHeight is negative. Scan lines are numbered from the bottom of a bottom-up DIB, as the
// classic partial-band calls expect.
//
// The 8-bit display model: the system palette holds the 20 static colours at 0..9 and
// 246..255. RealizePalette of a logical palette in the foreground frees entries 10..245 and
// then, in logical order, maps each entry to an equal colour already in the system palette or,
// failing that, puts it in the next free entry; when none is free it maps to the nearest used
// entry. A background realisation keeps what is there and only fills free entries. Every
// colour drawn afterwards is the nearest used entry (squared RGB distance, lowest index first).
#include <tess/bytes.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "gdi_internal.h"

namespace tess::gdi {
namespace {

// Bound on either side of a picture. It keeps later int arithmetic, such as start + k in
// DibToSurface, far from overflow.
constexpr int kMaxDim = 32768;
// Cap on width times height in cells, 134217728. 32768 x 4096 just fits, while 32768 x 32768
// passes the kMaxDim test and is refused by this one.
constexpr long long kMaxCells = 1LL << 27;

// A checked description of a DIB, filled by ParseDib. It holds no pixel pointer, so the functions
// that read pixels take the bits separately. ParseDib appends to palIndex without clearing it, so
// hand it a fresh Dib.
struct Dib {
  int width = 0, height = 0;
  bool topDown = false;
  int bits = 0;
  size_t stride = 0;
  // Empty above 8 bits. Otherwise it holds 1 << bits colours, however few the header declares, so
  // a pixel's index can't run past the end.
  std::vector<uint32_t> table;  // colours as 0x00RRGGBB
  std::vector<int> palIndex;    // DIB_PAL_COLORS: indices into the DC's palette
};

// Bytes in one stored row, rounded up to a multiple of 4. Five pixels at 24 bits need 120 bits:
// (120 + 31) / 32 = 4, times 4 gives 16 bytes, the last one padding.
size_t Stride(int width, int bits) {
  return ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
}

// Turns a caller's header and colour table into a Dib, or returns false with *out partly filled.
// It has no buffer length to check against, so the memory behind info must really hold the header
// and the table entries read here; CreateDIBPatternBrush runs PackedDibSize first for that reason.
bool ParseDib(const BITMAPINFO* info, UINT usage, DC* dc, Dib* out) {
  if (!info) return false;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const unsigned char* tableBytes = nullptr;
  bool core = false;
  // The core header has 16-bit unsigned sizes, so its height can't be negative and topDown keeps
  // its default of false. Its colour entries take 3 bytes instead of 4.
  if (h.biSize == sizeof(BITMAPCOREHEADER)) {
    auto* c = reinterpret_cast<const BITMAPCOREHEADER*>(info);
    out->width = c->bcWidth;
    out->height = c->bcHeight;
    out->bits = c->bcBitCount;
    core = true;
    tableBytes = reinterpret_cast<const unsigned char*>(info) + sizeof(BITMAPCOREHEADER);
  } else if (h.biSize >= sizeof(BITMAPINFOHEADER) && h.biSize <= 1024) {
    if (h.biCompression != BI_RGB) return false;
    out->width = h.biWidth;
    // INT32_MIN has no positive counterpart in 32 bits, so it must be refused before the negation
    // below.
    if (h.biHeight == INT32_MIN) return false;
    out->height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    out->topDown = h.biHeight < 0;
    out->bits = h.biBitCount;
    // Longer header versions are accepted, so the table is found from biSize and not from the size
    // of BITMAPINFOHEADER.
    tableBytes = reinterpret_cast<const unsigned char*>(info) + h.biSize;
  } else {
    return false;
  }
  int b = out->bits;
  if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) return false;
  if (out->width <= 0 || out->height <= 0 || out->width > kMaxDim || out->height > kMaxDim)
    return false;
  out->stride = Stride(out->width, b);
  if (b <= 8) {
    int n = 1 << b;
    // biClrUsed may shorten the table but never lengthen it; zero means the full count. A 4-bit
    // DIB with biClrUsed 3 reads 3 entries, and slots 3 to 15 of the 16 stay black.
    if (!core && h.biClrUsed > 0) n = static_cast<int>(std::min<DWORD>(h.biClrUsed, n));
    out->table.assign(static_cast<size_t>(1) << b, 0);
    if (usage == DIB_PAL_COLORS) {
      auto* idx = reinterpret_cast<const WORD*>(tableBytes);
      auto* pal = dc ? As<PaletteObj>(dc->st.palette, OBJ_PAL) : nullptr;
      for (int i = 0; i < n; ++i) {
        out->palIndex.push_back(idx[i]);
        // Without a palette, or with an index past its end, the slot stays black, but palIndex has
        // already recorded the index so that both vectors keep the same order.
        if (pal && idx[i] < pal->entries.size()) {
          const PALETTEENTRY& e = pal->entries[idx[i]];
          out->table[static_cast<size_t>(i)] = (e.peRed << 16) | (e.peGreen << 8) | e.peBlue;
        }
      }
    } else {
      for (int i = 0; i < n; ++i) {
        // Table entries are stored blue, green, red; the fourth byte of a 4-byte entry is ignored.
        const unsigned char* q = tableBytes + static_cast<size_t>(i) * (core ? 3 : 4);
        out->table[static_cast<size_t>(i)] = (q[2] << 16) | (q[1] << 8) | q[0];
      }
    }
  }
  return true;
}

// The colour (0x00RRGGBB), or for palette DIBs the table index, of one pixel of a stored row.
inline uint32_t DibIndex(const Dib& d, const unsigned char* row, int x) {
  switch (d.bits) {
    // The leftmost pixel is the highest bit. For x = 10 this reads row[1] and shifts right by 7 -
    // 2 = 5.
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    // Even x is the high nibble of its byte and odd x the low one.
    case 4: return (x & 1) ? (row[x >> 1] & 0xF) : (row[x >> 1] >> 4);
    case 8: return row[x];
    case 16: {
      unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
      // Five bits each of red, green and blue, with the top bit unused. Copying the high bits into
      // the low ones stretches 0..31 over the whole of 0..255: 31 becomes 248 | 7 = 255, and 16
      // becomes 128 | 4 = 132.
      unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
      return ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
    }
    case 24: return (row[3 * x + 2] << 16) | (row[3 * x + 1] << 8) | row[3 * x];
    default: return (row[4 * x + 2] << 16) | (row[4 * x + 1] << 8) | row[4 * x];
  }
}

// Source pixels as destination cells: palette DIBs through a precomputed table.
struct DibToCell {
  // Held by reference, so the Dib must outlive the converter.
  const Dib& d;
  int depth;
  std::vector<uint32_t> cells;
  // One-colour cache for DIBs above 8 bits. The starting value has its top byte set, which
  // DibIndex never returns, so the first pixel can't match it by accident.
  uint32_t lastRGB = 0xFFFFFFFFu, lastCell = 0;
  DibToCell(const Dib& dib, DC* dc) : d(dib), depth(dc ? dc->Depth() : 24) {
    if (d.bits <= 8) {
      auto* pal = dc ? As<PaletteObj>(dc->st.palette, OBJ_PAL) : nullptr;
      for (size_t i = 0; i < d.table.size(); ++i) {
        uint32_t cell = RGBToCell(depth, d.table[i]);
        // On an 8-bit device a DIB_PAL_COLORS pixel goes straight to the system entry recorded for
        // its palette index, normally by RealizePalette, instead of through a nearest-colour
        // search that could pick another entry of similar colour.
        if (depth == 8 && i < d.palIndex.size() && pal &&
            static_cast<size_t>(d.palIndex[i]) < pal->toSystem.size())
          cell = pal->toSystem[static_cast<size_t>(d.palIndex[i])];
        cells.push_back(cell);
      }
    }
  }
  uint32_t operator()(const unsigned char* row, int x) {
    uint32_t v = DibIndex(d, row, x);
    if (d.bits <= 8) return cells[v];
    // At 24 bits a cell is the RGB value itself, so no conversion is needed.
    if (depth == 24) return v;
    if (v != lastRGB) lastRGB = v, lastCell = RGBToCell(depth, v);
    return lastCell;
  }
};

// Gives the pixel's RGB whatever the target depth, for callers that build 24-bit images or average
// colours, where DibToCell would give device cells.
void RGBOfDib(const Dib& d, const unsigned char* row, int x, uint32_t* rgb) {
  uint32_t v = DibIndex(d, row, x);
  *rgb = d.bits <= 8 ? d.table[v] : v;
}

// Allocates and registers a bitmap, or returns null when the size is not positive or is too large.
// The product is taken in long long because two sides of 32768 are worth checking without relying
// on int. Callers return the object's address, cast through HGDIOBJ, as the handle.
BitmapObj* NewBitmap(int w, int h, int depth) {
  if (w <= 0 || h <= 0 || w > kMaxDim || h > kMaxDim || static_cast<long long>(w) * h > kMaxCells)
    return nullptr;
  auto* b = new BitmapObj();
  b->surface = std::make_shared<Surface>(w, h, depth);
  Register(b, OBJ_BITMAP);
  return b;
}

int DepthOf(DC* dc) {
  if (!dc) return Screen().depth;
  return dc->Depth();
}

// The colour table a bitmap of this depth reads back with: black and white, the VGA colours,
// or the system palette.
std::vector<uint32_t> DeviceTable(int bits) {
  // Stays empty for 16, 24 and 32 bits, which have no colour table here.
  std::vector<uint32_t> t;
  if (bits == 1)
    t = {0x000000, 0xFFFFFF};
  else if (bits == 4)
    t.assign(kVga16, kVga16 + 16);
  else if (bits == 8) {
    // Takes the system palette's entries in order, so a position in this table is also the 8-bit
    // cell value.
    for (const PALETTEENTRY& e : SysPal().entries)
      t.push_back((e.peRed << 16) | (e.peGreen << 8) | e.peBlue);
  }
  return t;
}

// Index of the closest colour by squared distance. The strict comparison keeps the lowest index on
// a tie, and an empty table gives 0. With black and white, 0x808080 lies 3 * 128 * 128 = 49152
// from black and 3 * 127 * 127 = 48387 from white, so the answer is 1.
uint32_t NearestIn(const std::vector<uint32_t>& t, uint32_t rgb) {
  int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  uint32_t best = 0;
  // Above the largest possible distance, 3 * 255 * 255 = 195075, so the first entry is always
  // taken.
  int bestD = 1 << 30;
  for (size_t i = 0; i < t.size(); ++i) {
    int dr = static_cast<int>((t[i] >> 16) & 0xFF) - r,
        dg = static_cast<int>((t[i] >> 8) & 0xFF) - g, db = static_cast<int>(t[i] & 0xFF) - b;
    int d = dr * dr + dg * dg + db * db;
    if (d < bestD) bestD = d, best = static_cast<uint32_t>(i);
  }
  return best;
}

// Writes scan lines of a DIB into a bitmap's surface.
int DibToSurface(Surface& s, DC* dc, const Dib& d, const unsigned char* bits, int start,
                 int lines) {
  // bits points at scan line start, not at the DIB's first line, and the result is the number of
  // lines that landed on the surface.
  if (!bits || lines <= 0 || start < 0) return 0;
  DibToCell conv(d, dc);
  // Cells are in the bitmap's own depth.
  conv.depth = s.depth;
  // The constructor built its cells for the DC's depth, which may differ from the bitmap's. They
  // are rebuilt from the colour table, so a bitmap gets the nearest colour and not the DC
  // palette's toSystem entry.
  if (d.bits <= 8) {
    conv.cells.clear();
    for (uint32_t c : d.table) conv.cells.push_back(RGBToCell(s.depth, c));
  }
  int done = 0;
  for (int k = 0; k < lines; ++k) {
    int line = start + k;
    // Lines only grow from here, so nothing after this one can be inside the DIB.
    if (line >= d.height) break;
    int y = d.topDown ? line : s.height - 1 - line;
    // A DIB taller than the bitmap has lines with no row to go to. They are skipped and not
    // counted, but the loop goes on.
    if (y < 0 || y >= s.height) continue;
    // Indexed by k, not by line, because the buffer holds just the band that begins at start.
    const unsigned char* row = bits + static_cast<size_t>(k) * d.stride;
    uint32_t* out = s.Row(y);
    int w = std::min(d.width, s.width);
    for (int x = 0; x < w; ++x) out[x] = conv(row, x) & s.Mask();
    ++done;
  }
  return done;
}

}  // namespace

// Checks that a packed DIB, meaning header, table and pixels in one block, lies wholly within
// avail bytes. The two outputs are set only on success. Everything is read through the cursor, so
// a block shorter than its header fails instead of being overrun.
bool PackedDibSize(const void* p, size_t avail, UINT usage, size_t* bitsOffset, size_t* total) {
  tess::ByteCursor c(p, avail);
  uint32_t hs = c.u32leAt(0);
  if (!c.ok() || (hs != sizeof(BITMAPCOREHEADER) && (hs < sizeof(BITMAPINFOHEADER) || hs > 1024)))
    return false;
  bool core = hs == sizeof(BITMAPCOREHEADER);
  int64_t width, height;
  unsigned bits;
  uint32_t used = 0, compression = BI_RGB;
  if (core) {
    width = c.u16leAt(4);
    height = c.u16le();
    c.u16le();
    bits = c.u16le();
  } else {
    // The later reads carry on from this one: height at 8, planes at 12, bit count at 14 and
    // compression at 16. Dropping a discarded read would shift every field after it.
    width = static_cast<int32_t>(c.u32leAt(4));
    height = c.s32le();
    c.u16le();
    bits = c.u16le();
    compression = c.u32le();
    used = c.u32leAt(32);
  }
  if (!c.ok() || hs > avail || compression != BI_RGB) return false;
  // Held in 64 bits, so even the most negative 32-bit height can be negated; the size limit then
  // refuses it.
  if (height < 0) height = -height;
  if (width <= 0 || height <= 0 || width > kMaxDim || height > kMaxDim) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  // Above 8 bits a table is optional but still takes up room before the pixels, so its declared
  // entries are counted, up to 256.
  uint64_t entries = bits <= 8 ? (used ? std::min<uint64_t>(used, 1u << bits) : (1u << bits))
                               : std::min<uint64_t>(used, 256);
  uint64_t entrySize = usage == DIB_PAL_COLORS ? 2 : core ? 3 : 4;
  // A 10 x 10 DIB at 4 bits with a 40-byte header and no declared count has 16 entries of 4 bytes,
  // so the pixels start at 104. Its rows take 8 bytes, the image 80, and the total is 184.
  uint64_t off = hs + entries * entrySize;
  uint64_t image = Stride(static_cast<int>(width), static_cast<int>(bits)) * height;
  uint64_t all;
  if (!tess::CheckedAdd(off, image, &all) || all > avail) return false;
  *bitsOffset = static_cast<size_t>(off);
  *total = static_cast<size_t>(all);
  return true;
}

// Expands an RLE4 or RLE8 packed DIB into an uncompressed packed DIB in *out, with the same header
// and table. Header faults give false. A stream that is cut short still gives true, with the
// pixels decoded so far.
bool UnpackRleDib(const void* p, size_t avail, UINT usage, std::vector<uint8_t>* out) {
  tess::ByteCursor c(p, avail);
  uint32_t hs = c.u32leAt(0);
  int32_t width = c.s32le(), height = c.s32le();
  c.u16le();
  unsigned bits = c.u16le();
  uint32_t compression = c.u32le(), imageBytes = c.u32le();
  uint32_t used = c.u32leAt(32);
  if (!c.ok() || hs < sizeof(BITMAPINFOHEADER) || hs > 1024 || hs > avail) return false;
  if (!((compression == BI_RLE8 && bits == 8) || (compression == BI_RLE4 && bits == 4)))
    return false;
  // Compressed pictures are stored bottom-up only.
  if (width <= 0 || height <= 0 || width > kMaxDim || height > kMaxDim ||
      static_cast<long long>(width) * height > kMaxCells)
    return false;
  uint64_t entries = used ? std::min<uint64_t>(used, 1u << bits) : (1u << bits);
  uint64_t off = hs + entries * (usage == DIB_PAL_COLORS ? 2 : 4);
  if (off > avail) return false;
  size_t stride = Stride(width, static_cast<int>(bits));
  // Zero filling matters: pixels that the stream jumps over or never reaches keep index 0.
  out->assign(static_cast<size_t>(off) + stride * static_cast<size_t>(height), 0);
  std::memcpy(out->data(), p, static_cast<size_t>(off));
  // The copied header must now describe plain rows, or ParseDib and PackedDibSize would refuse the
  // result. A zero biSizeImage is allowed for BI_RGB.
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(out->data());
  h->biCompression = BI_RGB;
  h->biSizeImage = 0;
  uint8_t* pixels = out->data() + off;
  size_t streamBytes = avail - static_cast<size_t>(off);
  // A declared image size can shorten the stream, but never extend it past the block.
  if (imageBytes > 0) streamBytes = std::min<size_t>(streamBytes, imageBytes);
  tess::ByteCursor in(static_cast<const uint8_t*>(p) + off, streamBytes);
  const bool four = bits == 4;
  long long x = 0, y = 0;  // y counts rows from the bottom, as stored
  // Writes one index and moves right. Pixels beyond the row or the picture are dropped, yet x
  // still advances, so an overlong row can't spill into the next.
  auto put = [&](uint8_t v) {
    if (x < width && y < height) {
      uint8_t* row = pixels + static_cast<size_t>(y) * stride;
      if (four) {
        uint8_t& b = row[x / 2];
        // Replaces one nibble and keeps its neighbour, which may already have been written.
        b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (v & 0x0F))
                    : static_cast<uint8_t>((b & 0x0F) | (v << 4));
      } else {
        row[x] = v;
      }
    }
    ++x;
  };
  while (y < height && in.remaining() >= 2) {
    uint8_t n = in.u8(), v = in.u8();
    if (n > 0) {  // a run of n pixels: one index, or two alternating nibbles
      // In RLE4 the pair 05 12 gives the indices 1 2 1 2 1. The loop stops at the right edge,
      // since the rest of the run would be dropped anyway.
      for (int i = 0; i < n && x < width; ++i) put(four ? ((i & 1) ? v & 0x0F : v >> 4) : v);
      continue;
    }
    if (v == 0) {  // end of the row
      x = 0;
      ++y;
    } else if (v == 1) {  // end of the picture
      break;
    } else if (v == 2) {  // a move right and up
      if (in.remaining() < 2) break;
      // The pixels passed over are not written. If y leaves the picture, the outer loop ends.
      x += in.u8();
      y += in.u8();
    } else {  // v literal pixels, padded to a whole word
      // Five literal pixels in RLE4 take (5 + 1) / 2 = 3 bytes, and the skip below moves 3 + 1 = 4
      // to stay on a word boundary.
      size_t bytes = four ? (v + 1u) / 2 : v;
      tess::ByteCursor lit = in.sub(in.pos(), bytes);
      // A literal block that runs past the stream ends decoding before any of its pixels are
      // written.
      if (lit.size() < bytes) break;
      for (int i = 0; i < v; ++i) {
        uint8_t b = lit.u8At(four ? i / 2 : i);
        put(four ? ((i & 1) ? b & 0x0F : b >> 4) : b);
      }
      in.skip(bytes + (bytes & 1));
    }
  }
  return true;
}

}  // namespace tess::gdi

using namespace tess::gdi;

// ---- Pattern brushes ----------------------------------------------------------------------

TESS_API HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  // The bitmap is copied into a tile of its own, so later drawing into it does not change the
  // brush.
  auto* bm = As<BitmapObj>(bitmap, OBJ_BITMAP);
  if (!bm || !bm->surface) return nullptr;
  const Surface& src = *bm->surface;
  auto tile = std::make_shared<Surface>(src.width, src.height, 24);
  // A monochrome tile keeps raw 0 and 1 cells although its surface is 24-bit; otherwise the cells
  // are RGB. The brush's mono flag tells the two apart and must be set to match.
  bool mono = src.depth == 1;
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x)
      tile->Row(y)[x] = mono ? (src.Row(y)[x] & 1) : CellToRGB(src, src.Row(y)[x]);
  auto* b = new Brush();
  b->style = BS_PATTERN;
  b->pattern = tile;
  b->mono = mono;
  return static_cast<HBRUSH>(Register(b, OBJ_BRUSH));
}

TESS_API HBRUSH CreateDIBPatternBrush(HGLOBAL packedDib, UINT usage) {
  const void* p = packedDib ? GlobalLock(packedDib) : nullptr;
  if (!p) return nullptr;
  size_t off = 0, total = 0;
  Dib d;
  HBRUSH result = nullptr;
  // Order matters: PackedDibSize proves that the table and rows lie inside the block before
  // ParseDib reads them without a length. The last test limits the tile to 4194304 pixels, such as
  // 2048 x 2048.
  if (PackedDibSize(p, GlobalSize(packedDib), usage, &off, &total) &&
      ParseDib(static_cast<const BITMAPINFO*>(p), usage, nullptr, &d) &&
      static_cast<long long>(d.width) * d.height <= (1 << 22)) {
    auto tile = std::make_shared<Surface>(d.width, d.height, 24);
    const unsigned char* bits = static_cast<const unsigned char*>(p) + off;
    for (int y = 0; y < d.height; ++y) {
      // The tile runs from the top down, so a bottom-up DIB is read from its last stored row.
      int stored = d.topDown ? y : d.height - 1 - y;
      const unsigned char* row = bits + static_cast<size_t>(stored) * d.stride;
      for (int x = 0; x < d.width; ++x) RGBOfDib(d, row, x, &tile->Row(y)[x]);
    }
    auto* b = new Brush();
    b->style = BS_DIBPATTERN;
    b->pattern = tile;
    result = static_cast<HBRUSH>(Register(b, OBJ_BRUSH));
  }
  // Reached on success and failure alike once the lock is held. The tile is a copy, so the brush
  // no longer needs the block.
  GlobalUnlock(packedDib);
  return result;
}

// ---- Bitmaps ------------------------------------------------------------------------------

TESS_API HBITMAP CreateCompatibleBitmap(HDC hdc, int w, int h) {
  DC* dc = GetDCObj(hdc);
  if (!dc) return nullptr;
  // A zero in either dimension gives a 1 x 1 bitmap instead of a failure.
  if (w == 0 || h == 0) w = h = 1;
  BitmapObj* b = NewBitmap(std::abs(w), std::abs(h), DepthOf(dc));
  return static_cast<HBITMAP>(static_cast<HGDIOBJ>(b));
}

TESS_API HBITMAP CreateBitmap(int w, int h, UINT planes, UINT bitsPerPixel, const void* bits) {
  UINT total = planes * bitsPerPixel;
  // Supported depths are 1, 4, 8 and 24; 32-bit input is stored as 24, dropping the fourth byte.
  // Other totals, including 16, give 0 and are refused below.
  int depth = total == 1                     ? 1
              : total == 4                   ? 4
              : total == 8                   ? 8
              : (total == 24 || total == 32) ? 24
                                             : 0;
  // The limits on both factors also catch a product that wrapped round to a supported total.
  if (!depth || planes > 32 || bitsPerPixel > 32) return nullptr;
  BitmapObj* b = NewBitmap(w, h, depth);
  if (!b) return nullptr;
  // NewBitmap has already refused sizes of zero or less, so w and h can be used as unsigned here.
  // Three pixels at 24 bits take 72 bits: (72 + 15) / 16 = 5 words, or 10 bytes a row.
  if (bits) {
    // Device-dependent rows, top-down, padded to 16 bits.
    size_t stride = ((static_cast<size_t>(w) * total + 15) / 16) * 2;
    auto* p = static_cast<const unsigned char*>(bits);
    Surface& s = *b->surface;
    for (int y = 0; y < h; ++y) {
      const unsigned char* row = p + y * stride;
      for (int x = 0; x < w; ++x) {
        uint32_t v;
        switch (total) {
          case 1: v = (row[x >> 3] >> (7 - (x & 7))) & 1; break;
          case 4: v = (x & 1) ? (row[x >> 1] & 0xF) : (row[x >> 1] >> 4); break;
          case 8: v = row[x]; break;
          case 24: v = (row[3 * x + 2] << 16) | (row[3 * x + 1] << 8) | row[3 * x]; break;
          default: v = (row[4 * x + 2] << 16) | (row[4 * x + 1] << 8) | row[4 * x]; break;
        }
        s.Row(y)[x] = v;
      }
    }
  }
  return static_cast<HBITMAP>(static_cast<HGDIOBJ>(b));
}

TESS_API HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init,
                                const void* bits, const BITMAPINFO* info, UINT usage) {
  if (!header || header->biWidth <= 0 || header->biHeight == 0 || header->biHeight == INT32_MIN)
    return nullptr;
  DC* dc = hdc ? GetDCObj(hdc) : nullptr;
  // A memory DC does not pass on its own depth here; the bitmap gets the screen's.
  int depth = dc && dc->kind != DCKind::Memory ? dc->Depth() : Screen().depth;
  int h = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  BitmapObj* b = NewBitmap(header->biWidth, h, depth);
  if (!b) return nullptr;
  // The bitmap's size comes from header and the pixels from info. The two may differ, and
  // DibToSurface clips. If info can't be parsed, the bitmap is still returned without those
  // pixels.
  if ((init & CBM_INIT) && bits && info) {
    Dib d;
    if (ParseDib(info, usage, dc, &d))
      DibToSurface(*b->surface, dc, d, static_cast<const unsigned char*>(bits), 0, d.height);
  }
  return static_cast<HBITMAP>(static_cast<HGDIOBJ>(b));
}

TESS_API int SetDIBits(HDC hdc, HBITMAP bm, UINT startScan, UINT scanLines, const void* bits,
                       const BITMAPINFO* info, UINT usage) {
  auto* b = As<BitmapObj>(bm, OBJ_BITMAP);
  DC* dc = hdc ? GetDCObj(hdc) : nullptr;
  Dib d;
  if (!b || !bits || !ParseDib(info, usage, dc, &d)) return 0;
  // Tested while still unsigned, so the casts to int below can't turn negative.
  if (startScan > static_cast<UINT>(kMaxDim) || scanLines > static_cast<UINT>(kMaxDim)) return 0;
  return DibToSurface(*b->surface, dc, d, static_cast<const unsigned char*>(bits),
                      static_cast<int>(startScan), static_cast<int>(scanLines));
}

TESS_API int GetDIBits(HDC hdc, HBITMAP bm, UINT startScan, UINT scanLines, void* bits,
                       BITMAPINFO* info, UINT usage) {
  auto* b = As<BitmapObj>(bm, OBJ_BITMAP);
  if (!b || !info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return 0;
  const Surface& s = *b->surface;
  BITMAPINFOHEADER& h = info->bmiHeader;
  // Query form: with biBitCount 0 just the header is filled from the bitmap, with no table or
  // pixels, and the result is 1.
  if (h.biBitCount == 0) {
    h.biWidth = s.width;
    h.biHeight = s.height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(s.depth);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(Stride(s.width, s.depth) * s.height);
    return 1;
  }
  int bitsOut = h.biBitCount;
  if (bitsOut != 1 && bitsOut != 4 && bitsOut != 8 && bitsOut != 16 && bitsOut != 24 &&
      bitsOut != 32)
    return 0;
  if (h.biCompression != BI_RGB) return 0;
  // The caller's dimensions are replaced by the bitmap's; the sign of biHeight is all that is
  // kept, as the choice of row order.
  h.biWidth = s.width;
  bool topDown = h.biHeight < 0;
  h.biHeight = topDown ? -s.height : s.height;
  h.biPlanes = 1;
  size_t stride = Stride(s.width, bitsOut);
  h.biSizeImage = static_cast<DWORD>(stride * s.height);
  std::vector<uint32_t> table = DeviceTable(bitsOut);
  if (bitsOut <= 8) {
    // Zero means a full table, so the caller needs room after the header for 1 << biBitCount
    // entries, whether or not pixels are asked for.
    h.biClrUsed = 0;
    unsigned char* tab = reinterpret_cast<unsigned char*>(info) + h.biSize;
    for (size_t i = 0; i < table.size(); ++i) {
      if (usage == DIB_PAL_COLORS) {
        // Each index is its own position, not a lookup in the DC's palette.
        reinterpret_cast<WORD*>(tab)[i] = static_cast<WORD>(i);
      } else {
        RGBQUAD q{static_cast<BYTE>(table[i]), static_cast<BYTE>(table[i] >> 8),
                  static_cast<BYTE>(table[i] >> 16), 0};
        std::memcpy(tab + i * sizeof(RGBQUAD), &q, sizeof q);
      }
    }
  }
  int lines = static_cast<int>(std::min<UINT>(scanLines, static_cast<UINT>(kMaxDim)));
  int start = static_cast<int>(std::min<UINT>(startScan, static_cast<UINT>(kMaxDim)));
  if (start >= s.height) return 0;
  lines = std::min(lines, s.height - start);
  // With no pixel buffer the header and table have been filled by now, and the result is the
  // number of lines that would be copied.
  if (!bits) return lines;
  auto* out = static_cast<unsigned char*>(bits);
  // At equal depth the cell is already the index. Searching by colour instead could change it,
  // since NearestIn returns the lowest of several equal entries.
  bool sameIndex = bitsOut == s.depth && bitsOut <= 8;
  for (int k = 0; k < lines; ++k) {
    int line = start + k;
    int y = topDown ? line : s.height - 1 - line;
    unsigned char* row = out + static_cast<size_t>(k) * stride;
    // The 1-bit and 4-bit cases OR their pixels in, so the row must start at zero. This also
    // clears the row padding and the fourth byte of 32-bit pixels.
    std::memset(row, 0, stride);
    const uint32_t* in = s.Row(y);
    // Remembers the last colour searched, so a run of equal pixels costs one NearestIn call.
    uint32_t lastRGB = 0xFFFFFFFFu, lastIdx = 0;
    for (int x = 0; x < s.width; ++x) {
      uint32_t rgb = CellToRGB(s, in[x]);
      uint32_t idx = 0;
      if (bitsOut <= 8) {
        if (sameIndex)
          idx = in[x];
        else if (rgb == lastRGB)
          idx = lastIdx;
        else
          idx = NearestIn(table, rgb), lastRGB = rgb, lastIdx = idx;
      }
      switch (bitsOut) {
        case 1: row[x >> 3] |= static_cast<unsigned char>((idx & 1) << (7 - (x & 7))); break;
        case 4:
          row[x >> 1] |= static_cast<unsigned char>((x & 1) ? (idx & 0xF) : ((idx & 0xF) << 4));
          break;
        case 8: row[x] = static_cast<unsigned char>(idx); break;
        case 16: {
          // Keeps the top five bits of each channel. 0xFF8000 gives 31, 16 and 0, packed as
          // 0x7E00.
          unsigned v = (((rgb >> 19) & 31) << 10) | (((rgb >> 11) & 31) << 5) | ((rgb >> 3) & 31);
          row[2 * x] = static_cast<unsigned char>(v);
          row[2 * x + 1] = static_cast<unsigned char>(v >> 8);
          break;
        }
        case 24:
          row[3 * x] = static_cast<unsigned char>(rgb);
          row[3 * x + 1] = static_cast<unsigned char>(rgb >> 8);
          row[3 * x + 2] = static_cast<unsigned char>(rgb >> 16);
          break;
        default:
          row[4 * x] = static_cast<unsigned char>(rgb);
          row[4 * x + 1] = static_cast<unsigned char>(rgb >> 8);
          row[4 * x + 2] = static_cast<unsigned char>(rgb >> 16);
          break;
      }
    }
  }
  return lines;
}

// ---- DIBs to devices ----------------------------------------------------------------------

namespace {
// Copies a rectangle of DIB pixels to the device, scaling by nearest neighbour. `srcTop` is the
// DIB row (stored order) shown at the top of the destination, `rowStep` -1 for bottom-up
// storage; rows outside [rowLo, rowHi) of storage are not available and are left untouched.
struct DibBlit {
  // Borrowed, like bits; both must stay valid for the length of the blit.
  const Dib* d;
  // Readers use bits + (stored - rowLo) * stride, so this is the address of stored row rowLo,
  // which is row 0 only when rowLo is 0.
  const unsigned char* bits;  // stored row 0
  int rowLo, rowHi;
};

// dst is the normalised device rectangle, while the signs of dw and dh carry mirroring. topLine is
// numbered from the bottom even for a top-down DIB, whose stored row is worked out as height - 1 -
// line. ws and hs are source extents.
void BlitDib(DC* dc, RECT dst, int dw, int dh, const DibBlit& b, int xs, int ws, int topLine,
             int hs, DWORD rop) {
  const Dib& d = *b.d;
  Surface* s = dc->Target();
  if (!s) return;
  uint8_t r3 = static_cast<uint8_t>((rop >> 16) & 0xFF);
  DibToCell conv(d, dc);
  uint32_t mask = s->Mask();
  Brush brush;
  // The two nibbles of the operation code are its results with the pattern bit set and clear.
  // Equal nibbles, as in 0xCC, mean the brush has no effect; 0xF0 differs and needs it.
  bool usesP = ((r3 >> 4) & 0x0F) != (r3 & 0x0F);
  if (usesP && !ResolveBrush(dc->st.brush, &brush)) brush.colour = 0;
  int adw = std::abs(dw), adh = std::abs(dh);
  // A picture shrunk in HALFTONE mode: each destination pixel the average of the source
  // pixels it stands for, where the other modes keep one of them.
  bool average = dc->st.stretchMode == HALFTONE && s->depth == 24 && (adw < ws || adh < hs);
  auto averaged = [&](int i, int j) {
    // The source span for one destination column. Shrinking 10 columns to 4, column 1 covers 1 *
    // 10 / 4 = 2 up to 2 * 10 / 4 = 5, so 2, 3 and 4. The max below keeps at least one column
    // where this axis is not shrunk.
    int x0 = xs + static_cast<int>(static_cast<long long>(i) * ws / adw);
    int x1 = std::max(x0 + 1, xs + static_cast<int>(static_cast<long long>(i + 1) * ws / adw));
    int l0 = topLine - static_cast<int>(static_cast<long long>(j) * hs / adh);
    // Lines are numbered upwards, so the span runs down from l0 to just above l1 and holds at
    // least one line.
    int l1 = std::min(l0 - 1, topLine - static_cast<int>(static_cast<long long>(j + 1) * hs / adh));
    uint64_t sum[3] = {0, 0, 0}, n = 0;
    for (int line = l0; line > l1; --line) {
      if (line < 0 || line >= d.height) continue;
      int stored = d.topDown ? (d.height - 1 - line) : line;
      if (stored < b.rowLo || stored >= b.rowHi) continue;
      const unsigned char* row =
          b.bits + static_cast<ptrdiff_t>(stored - b.rowLo) * static_cast<ptrdiff_t>(d.stride);
      for (int sx = std::max(x0, 0); sx < std::min(x1, d.width); ++sx) {
        uint32_t rgb;
        RGBOfDib(d, row, sx, &rgb);
        sum[0] += rgb >> 16 & 0xFF, sum[1] += rgb >> 8 & 0xFF, sum[2] += rgb & 0xFF, ++n;
      }
    }
    // No source pixel was available, so the caller leaves the destination pixel alone rather than
    // painting it black.
    if (!n) return std::optional<uint32_t>();
    // Adding half the count rounds to nearest: a sum of 5 over 2 pixels gives (5 + 1) / 2 = 3.
    auto c = [&](int k) { return static_cast<uint32_t>((sum[k] + n / 2) / n); };
    return std::optional<uint32_t>(c(0) << 16 | c(1) << 8 | c(2));
  };
  // On a DC that draws finer than it is shown, every cell of its pixel scale takes the one DIB
  // pixel under its centre, so that shrinking the cell to one pixel keeps the DIB's pixels
  // sharp instead of blending neighbours.
  int k = dc->st.pixelScale;
  auto sample = [k](int v, int origin, int lo, int hi) {
    if (k <= 1) return v;
    // With k = 4, cell 2 is sampled at origin + 2 * 4 + 2 = origin + 10. The clamp matters for
    // cells cut by the edge of dst, whose centre may lie outside it.
    return std::clamp(origin + ScaleCell(v, origin, k) * k + k / 2, lo, hi - 1);
  };
  for (const RECT& c : dc->eff.rects) {
    RECT r = Intersect(dst, c);
    if (Empty(r)) continue;
    for (int y = r.top; y < r.bottom; ++y) {
      // Averaging already covers the source area of each pixel, so it uses the true row and not a
      // cell centre.
      int ys = average ? y : sample(y, dc->origin.y, dst.top, dst.bottom);
      // A negative height counts from the bottom edge, which flips the picture: in a dst of rows 0
      // to 9, row 0 gives j = 9.
      int j = dh > 0 ? ys - dst.top : dst.bottom - 1 - ys;
      if (average) {
        uint32_t* out = s->Row(y);
        for (int x = r.left; x < r.right; ++x) {
          std::optional<uint32_t> sc = averaged(dw > 0 ? x - dst.left : dst.right - 1 - x, j);
          if (!sc) continue;
          if (r3 == 0xCC) {
            out[x] = *sc & mask;
          } else {
            uint32_t p = 0;
            // If the brush gives no cell at this point, the destination's own value stands in for
            // the pattern.
            if (usesP && !BrushCell(dc, brush, x, y, &p)) p = out[x];
            out[x] = Rop3(r3, p, *sc, out[x]) & mask;
          }
        }
        continue;
      }
      int line =
          topLine - static_cast<int>(static_cast<long long>(j) * hs / adh);  // bottom-up numbering
      if (line < 0 || line >= d.height) continue;
      int stored = d.topDown ? (d.height - 1 - line) : line;
      if (stored < b.rowLo || stored >= b.rowHi) continue;
      const unsigned char* row =
          b.bits + static_cast<ptrdiff_t>(stored - b.rowLo) * static_cast<ptrdiff_t>(d.stride);
      uint32_t* out = s->Row(y);
      for (int x = r.left; x < r.right; ++x) {
        int xc = sample(x, dc->origin.x, dst.left, dst.right);
        int i = dw > 0 ? xc - dst.left : dst.right - 1 - xc;
        int sx = xs + static_cast<int>(static_cast<long long>(i) * ws / adw);
        // Source columns outside the DIB leave the destination as it is, just as missing rows do.
        if (sx < 0 || sx >= d.width) continue;
        uint32_t sc = conv(row, sx);
        if (r3 == 0xCC) {
          out[x] = sc & mask;
        } else {
          uint32_t p = 0;
          if (usesP && !BrushCell(dc, brush, x, y, &p)) p = out[x];
          out[x] = Rop3(r3, p, sc, out[x]) & mask;
        }
      }
    }
  }
}

// A 24-bit image of DIB pixels for the printer: `lines` scan lines from `topLine` down.
void DibImage(const Dib& d, const DibBlit& b, int xs, int ws, int topLine, int hs, Surface* img) {
  *img = Surface(std::max(ws, 0), std::max(hs, 0), 24);
  // One image row per source line, without scaling; the target rectangle goes to PrinterImage
  // separately. Lines outside the DIB or the stored band are left as the new surface had them.
  for (int j = 0; j < hs; ++j) {
    int line = topLine - j;
    if (line < 0 || line >= d.height) continue;
    int stored = d.topDown ? (d.height - 1 - line) : line;
    if (stored < b.rowLo || stored >= b.rowHi) continue;
    const unsigned char* row =
        b.bits + static_cast<ptrdiff_t>(stored - b.rowLo) * static_cast<ptrdiff_t>(d.stride);
    for (int i = 0; i < ws; ++i) {
      int sx = xs + i;
      if (sx < 0 || sx >= d.width) continue;
      uint32_t rgb;
      RGBOfDib(d, row, sx, &rgb);
      img->Row(j)[i] = rgb;
    }
  }
}
}  // namespace

TESS_API int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc,
                               UINT startScan, UINT scanLines, const void* bits,
                               const BITMAPINFO* info, UINT usage) {
  // Only the destination corner goes through the logical mapping; w and h are device pixels, so
  // the copy is one to one. On success the result is scanLines, even when clipping hides some or
  // all of them.
  DC* dc = GetDCObj(hdc);
  Dib d;
  if (!dc || !bits || !ParseDib(info, usage, dc, &d)) return 0;
  if (w > static_cast<DWORD>(kMaxDim) || h > static_cast<DWORD>(kMaxDim) ||
      startScan > static_cast<UINT>(kMaxDim) || scanLines > static_cast<UINT>(kMaxDim) ||
      std::abs(xSrc) > kMaxDim || std::abs(ySrc) > kMaxDim)
    return 0;
  int W = static_cast<int>(w), H = static_cast<int>(h);
  // Scan line s (from the bottom) lies at bits + (s - startScan) * stride; destination row
  // yDest + (ySrc + h - 1 - s) receives it.
  DibBlit b{&d, static_cast<const unsigned char*>(bits), static_cast<int>(startScan),
            static_cast<int>(startScan + scanLines)};
  POINT p = LogToDev(dc->st, xDest, yDest);
  RECT dst{p.x + dc->origin.x, p.y + dc->origin.y, p.x + dc->origin.x + W, p.y + dc->origin.y + H};
  int topLine = d.topDown ? ySrc : ySrc + H - 1;
  if (IsPrinter(dc)) {
    PrinterOutputCall(dc);
    Surface img(1, 1, 24);
    DibImage(*b.d, b, xSrc, W, topLine, H, &img);
    // Printer calls take coordinates without the DC origin, so it is taken off again.
    RECT dd{dst.left - dc->origin.x, dst.top - dc->origin.y, dst.right - dc->origin.x,
            dst.bottom - dc->origin.y};
    PrinterImage(dc, dd, img);
    PrinterRecordBlit(dc, 2, dd, RECT{xSrc, ySrc, xSrc + W, ySrc + H}, &info->bmiHeader);
    return static_cast<int>(scanLines);
  }
  if (d.topDown) {
    // A top-down DIB numbers its scan lines from the top: stored row k is line k, and
    // destination row yDest + (k - ySrc) receives it.
    DibBlit fb{&d, static_cast<const unsigned char*>(bits), static_cast<int>(startScan),
               static_cast<int>(startScan + scanLines)};
    Surface* s = dc->Target();
    if (!s) return 0;
    DibToCell conv(d, dc);
    for (const RECT& c : dc->eff.rects) {
      RECT r = Intersect(dst, c);
      for (int y = r.top; y < r.bottom; ++y) {
        int k = ySrc + (y - dst.top);
        // Rows outside the supplied band are skipped, which lets a caller send a picture in
        // several calls with different startScan values.
        if (k < fb.rowLo || k >= fb.rowHi || k >= d.height) continue;
        const unsigned char* row = fb.bits + static_cast<size_t>(k - fb.rowLo) * d.stride;
        for (int x = r.left; x < r.right; ++x) {
          int sx = xSrc + (x - dst.left);
          if (sx >= 0 && sx < d.width) s->Row(y)[x] = conv(row, sx) & s->Mask();
        }
      }
    }
    return static_cast<int>(scanLines);
  }
  BlitDib(dc, dst, W, H, b, xSrc, W, topLine, H, SRCCOPY);
  return static_cast<int>(scanLines);
}

TESS_API int StretchDIBits(HDC hdc, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc,
                           int wSrc, int hSrc, const void* bits, const BITMAPINFO* info, UINT usage,
                           DWORD rop) {
  DC* dc = GetDCObj(hdc);
  Dib d;
  if (!dc || !bits || !ParseDib(info, usage, dc, &d)) return 0;
  if (wSrc <= 0 || hSrc <= 0 || wSrc > kMaxDim || hSrc > kMaxDim || std::abs(xSrc) > kMaxDim ||
      std::abs(ySrc) > kMaxDim)
    return 0;
  // Both corners are mapped, so a mirrored mapping or a negative extent shows up as a negative dw
  // or dh.
  POINT a = LogToDev(dc->st, xDest, yDest), c = LogToDev(dc->st, xDest + wDest, yDest + hDest);
  int dw = c.x - a.x, dh = c.y - a.y;
  if (dw == 0 || dh == 0) return 0;
  // Normalised for clipping; BlitDib still gets the signed dw and dh for mirroring.
  RECT dst{std::min(a.x, c.x) + dc->origin.x, std::min(a.y, c.y) + dc->origin.y,
           std::max(a.x, c.x) + dc->origin.x, std::max(a.y, c.y) + dc->origin.y};
  // The whole DIB is at `bits`; source rows ySrc .. ySrc + hSrc - 1 count from the bottom (from
  // the top for a top-down DIB), and the destination's top shows the highest of them.
  DibBlit b{&d, static_cast<const unsigned char*>(bits), 0, d.height};
  // Despite its name, the copy stays marked top-down when the DIB is. The line numbers are what
  // get converted, through topLine.
  Dib bottomUp = d;
  int topLine = ySrc + hSrc - 1;
  if (d.topDown) {
    // Stored row k from the top; as bottom-up numbering, line = height - 1 - k.
    bottomUp.topDown = true;
    topLine = d.height - 1 - ySrc;
  }
  if (IsPrinter(dc)) {
    PrinterOutputCall(dc);
    Surface img(1, 1, 24);
    DibImage(bottomUp, b, xSrc, wSrc, topLine, hSrc, &img);
    RECT dd{dst.left - dc->origin.x, dst.top - dc->origin.y, dst.right - dc->origin.x,
            dst.bottom - dc->origin.y};
    PrinterImage(dc, dd, img);
    PrinterRecordBlit(dc, 1, dd, RECT{xSrc, ySrc, xSrc + wSrc, ySrc + hSrc}, &info->bmiHeader);
    return hSrc;
  }
  BlitDib(dc, dst, dw, dh, DibBlit{&bottomUp, b.bits, 0, d.height}, xSrc, wSrc, topLine, hSrc, rop);
  return hSrc;
}

// ---- Palettes -----------------------------------------------------------------------------

TESS_API HPALETTE CreatePalette(const LOGPALETTE* lp) {
  if (!lp || lp->palNumEntries == 0 || lp->palNumEntries > 1024) return nullptr;
  auto* p = new PaletteObj();
  p->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
  // toSystem runs parallel to entries and must keep the same length. Filling it here gives the
  // palette usable system entries before it is first realised.
  for (const PALETTEENTRY& e : p->entries)
    p->toSystem.push_back(
        static_cast<uint8_t>(RGBToCell(8, (e.peRed << 16) | (e.peGreen << 8) | e.peBlue)));
  return static_cast<HPALETTE>(Register(p, OBJ_PAL));
}

TESS_API HPALETTE SelectPalette(HDC hdc, HPALETTE pal, BOOL forceBackground) {
  DC* dc = GetDCObj(hdc);
  auto* p = As<PaletteObj>(pal, OBJ_PAL);
  if (!dc || !p || p->deletePending) return nullptr;
  HPALETTE previous = dc->st.palette;
  // Selecting the current palette again returns before the bookkeeping below, and palBackground
  // keeps its value.
  if (previous == pal) return previous;
  Select(p);
  dc->st.palette = pal;
  Unselect(Lookup(previous));
  dc->palBackground = forceBackground != FALSE;
  return previous;
}

TESS_API UINT RealizePalette(HDC hdc) {
  DC* dc = GetDCObj(hdc);
  if (!dc) return 0;
  auto* p = As<PaletteObj>(dc->st.palette, OBJ_PAL);
  // Realising matters only for a non-stock palette on an 8-bit screen. Otherwise nothing changes
  // and the result is 0.
  if (!p || p->stock || IsPrinter(dc) || Screen().depth != 8) return 0;
  SystemPalette& sp = SysPal();
  if (!dc->palBackground) {
    for (int i = 10; i < 246; ++i) sp.used[i] = false, sp.entries[i] = PALETTEENTRY{0, 0, 0, 0};
  }
  UINT placed = 0;
  // Moves only forwards, as entries are not freed again during the loop.
  int next = 10;
  p->toSystem.assign(p->entries.size(), 0);
  for (size_t i = 0; i < p->entries.size(); ++i) {
    const PALETTEENTRY& e = p->entries[i];
    int found = -1;
    // The exact match also sees entries placed earlier in this loop, so duplicate colours share
    // one system entry.
    for (int k = 0; k < 256 && found < 0; ++k)
      if (sp.used[k] && sp.entries[k].peRed == e.peRed && sp.entries[k].peGreen == e.peGreen &&
          sp.entries[k].peBlue == e.peBlue)
        found = k;
    if (found < 0) {
      while (next < 246 && sp.used[next]) ++next;
      if (next < 246) {
        sp.entries[next] = PALETTEENTRY{e.peRed, e.peGreen, e.peBlue, 0};
        sp.used[next] = true;
        found = next;
        // Counts new placements only. A foreground palette of 240 distinct colours, none of them
        // static, places 236 in entries 10 to 245, maps the last 4 to near colours and returns
        // 236.
        ++placed;
      }
    }
    if (found < 0) {
      // Entries may have been placed since the last change of generation, so it moves on before
      // RGBToCell is asked, and again at the end.
      ++sp.generation;
      found = static_cast<int>(RGBToCell(8, (e.peRed << 16) | (e.peGreen << 8) | e.peBlue));
    }
    p->toSystem[i] = static_cast<uint8_t>(found);
  }
  ++sp.generation;
  return placed;
}

TESS_API UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, PALETTEENTRY* out) {
  auto* p = As<PaletteObj>(pal, OBJ_PAL);
  if (!p) return 0;
  UINT n = static_cast<UINT>(p->entries.size());
  // A null buffer asks for the number of entries, whatever start and count are.
  if (!out) return n;
  if (start >= n) return 0;
  // Comparing with n - start avoids the overflow that start + count could have. With 16 entries,
  // start 10 and count 100 copy 6.
  UINT k = std::min(count, n - start);
  std::copy(p->entries.begin() + start, p->entries.begin() + start + k, out);
  return k;
}

TESS_API UINT GetNearestPaletteIndex(HPALETTE pal, COLORREF c) {
  auto* p = As<PaletteObj>(pal, OBJ_PAL);
  if (!p || p->entries.empty()) return 0xFFFFFFFFu;
  std::vector<uint32_t> t;
  for (const PALETTEENTRY& e : p->entries)
    t.push_back((e.peRed << 16) | (e.peGreen << 8) | e.peBlue);
  // Searches the logical palette's own colours, not the system palette. The COLORREF is converted
  // first because it keeps red in its low byte.
  return NearestIn(t, ColorRefToRGB(c));
}

TESS_API UINT SetPaletteEntries(HPALETTE pal, UINT start, UINT count, const PALETTEENTRY* in) {
  auto* p = As<PaletteObj>(pal, OBJ_PAL);
  if (!p || p->stock || !in || start >= p->entries.size()) return 0;
  UINT n = std::min<UINT>(count, static_cast<UINT>(p->entries.size()) - start);
  for (UINT i = 0; i < n; ++i) {
    p->entries[start + i] = in[i];
    const PALETTEENTRY& e = in[i];
    // Keeps the mapping in step with the new colour, as the nearest system entry, until the
    // palette is next realised. No system entry changes here.
    p->toSystem[start + i] =
        static_cast<uint8_t>(RGBToCell(8, (e.peRed << 16) | (e.peGreen << 8) | e.peBlue));
  }
  return n;
}

// Only entries made PC_RESERVED change; the new colours show in what is drawn from now on.
TESS_API void AnimatePalette(HPALETTE pal, UINT start, UINT count, const PALETTEENTRY* in) {
  auto* p = As<PaletteObj>(pal, OBJ_PAL);
  if (!p || p->stock || !in || start >= p->entries.size()) return;
  UINT n = std::min<UINT>(count, static_cast<UINT>(p->entries.size()) - start);
  // Passed on one at a time so that unreserved entries within the range are stepped over, while
  // in[i] stays lined up with start + i.
  for (UINT i = 0; i < n; ++i)
    if (p->entries[start + i].peFlags & PC_RESERVED) SetPaletteEntries(pal, start + i, 1, &in[i]);
}

TESS_API BOOL ResizePalette(HPALETTE pal, UINT count) {
  auto* p = As<PaletteObj>(pal, OBJ_PAL);
  if (!p || p->stock || count == 0 || count > 1024) return FALSE;
  // Both vectors are resized together. Added entries are black and map to system entry 0 until
  // they are set or the palette is realised; shrinking drops the tail.
  p->entries.resize(count, PALETTEENTRY{0, 0, 0, 0});
  p->toSystem.resize(count, 0);
  return TRUE;
}
