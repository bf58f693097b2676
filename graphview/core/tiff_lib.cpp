// TIFF pages decoded through libtiff. The file's bytes are already in memory; libtiff reads them
// through client I/O that copies from that block and never past its end, and its allocations
// are capped at the stored picture's limit.
//
// Two stored forms: grey and palette pages of 1, 2, 4 or 8 bits per sample keep their indexes
// (a fax page stays a 1-bit picture), decoded strip by strip or tile by tile; everything else
// (RGB, RGBA, 16-bit samples, YCbCr, CMYK, separate planes) goes through libtiff's RGBA
// conversion into 24-bit rows, alpha composed over white.
#include "tiff_lib.h"

#include <tess/hooks.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "rows.h"

namespace graph {
namespace {

// The read position libtiff works on. The struct borrows the block and frees nothing, so the
// file's bytes must stay in place for as long as the TIFF handle is open.
struct MemFile {
  const uint8_t* data;
  uint64_t size;
  uint64_t pos;
};

// A read that crosses the end is cut short: with size 100 and pos 90, a request for 20 bytes
// copies 10 and returns 10. Once pos is at or past the end the answer is 0, which also keeps size
// - pos from wrapping.
tmsize_t MemRead(thandle_t h, void* buf, tmsize_t n) {
  auto* f = static_cast<MemFile*>(h);
  if (n <= 0 || f->pos >= f->size) return 0;
  uint64_t take = std::min<uint64_t>(static_cast<uint64_t>(n), f->size - f->pos);
  std::memcpy(buf, f->data + f->pos, static_cast<size_t>(take));
  f->pos += take;
  return static_cast<tmsize_t>(take);
}
tmsize_t MemWrite(thandle_t, void*, tmsize_t) {
  return 0;
}
// A position past the end is accepted here, since MemRead answers 0 from there. A sum that
// overflows 64 bits answers -1 and leaves the position as it was.
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<MemFile*>(h);
  uint64_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->size : 0;
  uint64_t to;
  if (!tess::CheckedAdd<uint64_t>(base, off, &to)) return static_cast<toff_t>(-1);
  f->pos = to;
  return to;
}
// Nothing to release: the bytes belong to the caller.
int MemClose(thandle_t) {
  return 0;
}
toff_t MemSize(thandle_t h) {
  return static_cast<MemFile*>(h)->size;
}
// Zero tells libtiff that the file cannot be mapped, so its data come through MemRead.
int MemMap(thandle_t, void**, toff_t*) {
  return 0;
}
void MemUnmap(thandle_t, void*, toff_t) {}

// libtiff's first complaint, for the refusal reason; warnings are dropped.
int OnError(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
  auto* first = static_cast<std::string*>(user);
  // Later errors are often consequences of the first one, so only an empty string is filled. The
  // text is cut at 255 characters.
  if (first->empty()) {
    char text[256];
    std::vsnprintf(text, sizeof text, fmt, ap);
    *first = text;
  }
  // A non-zero answer marks the message as handled, so libtiff does not pass it on to its global
  // handler.
  return 1;
}
int OnWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

// One open of the page TiffPage.
class Page {
 public:
  // A failure leaves tif_ null instead of throwing, so callers test get() first. A non-null handle
  // is already positioned on the requested page, counted from 0.
  Page(const tess::ByteCursor& file, WORD page) : file_{file.data(), file.size(), 0} {
    opts_ = TIFFOpenOptionsAlloc();
    if (opts_ == nullptr) return;
    // The limit and both handlers have to be in the options before the open, because opening
    // already parses a directory and may allocate or complain.
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts_, static_cast<tmsize_t>(kMaxPictureBytes));
    TIFFOpenOptionsSetErrorHandlerExtR(opts_, OnError, &error_);
    TIFFOpenOptionsSetWarningHandlerExtR(opts_, OnWarning, nullptr);
    // The name is only a label for messages. In the mode, r opens for reading and m turns memory
    // mapping off.
    tif_ = TIFFClientOpenExt("picture", "rm", &file_, MemRead, MemWrite, MemSeek, MemClose, MemSize,
                             MemMap, MemUnmap, opts_);
    if (tif_ != nullptr && !TIFFSetDirectory(tif_, page)) {
      TIFFClose(tif_);
      tif_ = nullptr;
    }
  }
  // The handle is closed in the body, while file_ and error_ still exist, because closing may
  // still use the callbacks that point at them.
  ~Page() {
    if (tif_ != nullptr) TIFFClose(tif_);
    if (opts_ != nullptr) TIFFOpenOptionsFree(opts_);
  }
  // libtiff holds the addresses of file_ and error_, so a copy would share the handle and close it
  // twice.
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  TIFF* get() const { return tif_; }
  // Sets a damaged-file reason with libtiff's words; answers false.
  bool Damaged(const char* what) const {
    TessSetRefusal(TESS_REFUSE_DAMAGED, "TIFF %s: %s", what,
                   error_.empty() ? "libtiff cannot read it" : error_.c_str());
    // The constant false lets a caller set the reason and leave in one return statement.
    return false;
  }

 private:
  MemFile file_;
  TIFFOpenOptions* opts_ = nullptr;
  TIFF* tif_ = nullptr;
  std::string error_;
};

// Serves only the refusal text. The caller prints the number beside the name, so a code that falls
// to the default can still be identified.
const char* CompressionName(uint16_t c) {
  switch (c) {
    case COMPRESSION_NONE: return "none";
    case COMPRESSION_CCITTRLE: return "CCITT modified Huffman";
    case COMPRESSION_CCITTFAX3: return "CCITT Group 3";
    case COMPRESSION_CCITTFAX4: return "CCITT Group 4";
    case COMPRESSION_LZW: return "LZW";
    case COMPRESSION_OJPEG: return "old-style JPEG";
    case COMPRESSION_JPEG: return "JPEG";
    case COMPRESSION_ADOBE_DEFLATE: return "Adobe Deflate";
    case COMPRESSION_DEFLATE: return "Deflate";
    case COMPRESSION_PACKBITS: return "PackBits";
    case COMPRESSION_THUNDERSCAN: return "ThunderScan";
    case COMPRESSION_NEXT: return "NeXT";
    case COMPRESSION_SGILOG:
    case COMPRESSION_SGILOG24: return "SGI LogLuv";
    case COMPRESSION_JP2000: return "JPEG 2000";
    case COMPRESSION_LZMA: return "LZMA";
    case COMPRESSION_ZSTD: return "Zstandard";
    case COMPRESSION_WEBP: return "WebP";
    default: return "unknown";
  }
}

// What decides the decoding path and the stored depth. Header and bits readers both fill it
// through ReadLayout, so they reach the same decision for the same page.
struct Layout {
  uint32_t width, height;
  uint16_t bits, samples, photometric, compression;
  bool indexed;  // kept as indexes: one sample of 1, 2, 4 or 8 bits, grey or palette, or a
                 // 16-bit grey sample reduced to 8 bits
  int StoredBits() const { return bits == 16 ? 8 : bits; }
};

// Only a missing width or height fails. The other tags fall back to libtiff's defaults, and the
// zero size and the upper limit are checked by the header reader.
bool ReadLayout(TIFF* tif, Layout* l) {
  uint16_t format = SAMPLEFORMAT_UINT;
  uint16_t extra = 0;
  uint16_t* extraTypes = nullptr;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l->width) ||
      !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l->height)) {
    return false;
  }
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l->bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l->samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &l->compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes);
  // Photometric has no library default, so a missing tag is settled by the sample count: three or
  // more samples are taken as RGB, fewer as grey with zero as white.
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l->photometric)) {
    l->photometric = l->samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE;
  }
  // Extra samples, signed or floating samples and 16-bit palette pages all fail this test and take
  // the RGBA path.
  l->indexed =
      l->samples == 1 && extra == 0 && format == SAMPLEFORMAT_UINT &&
      (((l->bits == 1 || l->bits == 2 || l->bits == 4 || l->bits == 8) &&
        (l->photometric == PHOTOMETRIC_MINISWHITE || l->photometric == PHOTOMETRIC_MINISBLACK ||
         l->photometric == PHOTOMETRIC_PALETTE)) ||
       (l->bits == 16 &&
        (l->photometric == PHOTOMETRIC_MINISWHITE || l->photometric == PHOTOMETRIC_MINISBLACK)));
  return true;
}

// One row of packed samples to the stored row.
void StoreIndexRow(GraphDataStruct* gd, const Layout& l, const uint8_t* in, uint8_t* tmp,
                   uint8_t* out, uint32_t y) {
  // Rows are padded to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes. For 16-bit
  // samples this is twice the width, so tmp, which has this size, also holds the reduced row.
  const size_t rowBytes = (size_t{l.width} * l.bits + 7) / 8;
  // Only 1-bit pages are inverted here, because they share one fixed black and white palette.
  // Deeper white-is-zero pages keep their samples, and the header reader asks for a reversed grey
  // ramp instead.
  if (l.bits == 1 && l.photometric == PHOTOMETRIC_MINISWHITE) {
    for (size_t i = 0; i < rowBytes; ++i) tmp[i] = static_cast<uint8_t>(~in[i]);
    in = tmp;
  } else if (l.bits == 16) {
    // Samples in the machine's order (libtiff swaps them), scaled to 8 bits by the rule of the
    // grey ramps of the other depths, v * 255 / 65535 (libtiff's own RGBA conversion keeps the
    // high byte, which is 1 high near the top of each step).
    for (uint32_t x = 0; x < l.width; ++x) {
      uint16_t v;
      // The copy avoids reading a 16-bit value through a byte pointer that may not be aligned for
      // it.
      std::memcpy(&v, in + 2 * size_t{x}, 2);
      // 65535 gives 255, 257 gives 1 and 256 gives 0, where the high byte alone would give 1. The
      // largest product, 65535 * 255, fits in 32 bits.
      tmp[x] = static_cast<uint8_t>(uint32_t{v} * 255 / 65535);
    }
    in = tmp;
  }
  // The depth passed is StoredBits, not bits, because a 16-bit row has become one byte per pixel
  // by now.
  PackIndexRow(in, l.StoredBits(), l.width, gd->DibBits, out);
  PutPictureRow(gd, out, static_cast<int>(y));
}

// Rows from `from` to the bottom in the palette's darkest colour.
void FillRowsBlack(GraphDataStruct* gd, uint32_t from, uint8_t* out) {
  // Black is looked up, not assumed to be index 0, since a palette or a reversed ramp may hold it
  // elsewhere. On equal sums the lower index wins.
  const int entries = gd->DibBits >= 8 ? 256 : 1 << gd->DibBits;
  int black = 0;
  for (int i = 1; i < entries; ++i) {
    auto sum = [&](int k) { return gd->Palette[k][0] + gd->Palette[k][1] + gd->Palette[k][2]; };
    if (sum(i) < sum(black)) black = i;
  }
  // The index is repeated to fill a byte: index 1 at 1 bit becomes 0xFF, index 3 at 4 bits becomes
  // 0x33. One filled row then serves for every remaining row.
  uint8_t fill = static_cast<uint8_t>(black);
  if (gd->DibBits == 1) fill = black ? 0xFF : 0x00;
  if (gd->DibBits == 4) fill = static_cast<uint8_t>((black << 4) | black);
  std::memset(out, fill, gd->BytesPerRow);
  for (uint32_t y = from; y < gd->Height; ++y) PutPictureRow(gd, out, static_cast<int>(y));
}

// Expects gd to hold the header reader's size, depth and palette and its rows to be allocated.
// Tiles are first joined into full-width bands, while strips already hold full rows; both then
// pass row by row through StoreIndexRow.
bool DecodeIndexed(GraphDataStruct* gd, const Page& page, const Layout& l) {
  TIFF* tif = page.get();
  const size_t rowBytes = (size_t{l.width} * l.bits + 7) / 8;
  std::vector<uint8_t> tmp = RowBuffer(rowBytes);
  std::vector<uint8_t> out = RowBuffer(gd->BytesPerRow);
  if (TIFFIsTiled(tif)) {
    uint32_t tw = 0, th = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
    const tmsize_t tileBytes = TIFFTileSize(tif);
    const tmsize_t tileRow = TIFFTileRowSize(tif);
    // A tile width that is not a whole number of bytes would make the next tile start inside a
    // byte, which the byte copies below cannot express.
    if (tw == 0 || th == 0 || tileBytes <= 0 || tileRow <= 0 || (uint64_t{tw} * l.bits) % 8 != 0) {
      return page.Damaged("tile layout");
    }
    std::vector<uint8_t> tile = RowBuffer(static_cast<size_t>(tileBytes));
    std::vector<uint8_t> band = RowBuffer(rowBytes * th);
    for (uint32_t ty = 0; ty < l.height; ty += th) {
      std::fill(band.begin(), band.end(), 0);
      // The last band may be shorter: height 100 with tiles of 64 rows leaves 36. The tile is
      // still decoded whole and its padding rows are ignored.
      const uint32_t rows = std::min(th, l.height - ty);
      for (uint32_t tx = 0; tx < l.width; tx += tw) {
        // Unlike a short strip further down the page, a tile that fails refuses the page even when
        // earlier bands are already stored.
        if (TIFFReadTile(tif, tile.data(), tx, ty, 0, 0) < 0) return page.Damaged("tile data");
        const size_t at = size_t{tx} * l.bits / 8;
        // Cuts the padding of the rightmost tile. For 100 pixels of 4 bits a row has 50 bytes; the
        // tile at column 64 starts at byte 32, so 18 of its 32 bytes are copied and the next band
        // row is not overwritten.
        const size_t take = std::min<size_t>(static_cast<size_t>(tileRow), rowBytes - at);
        for (uint32_t r = 0; r < rows; ++r) {
          std::memcpy(band.data() + r * rowBytes + at, tile.data() + r * size_t(tileRow), take);
        }
      }
      for (uint32_t r = 0; r < rows; ++r) {
        StoreIndexRow(gd, l, band.data() + r * rowBytes, tmp.data(), out.data(), ty + r);
      }
    }
    return true;
  }
  uint32_t rowsPerStrip = l.height;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  // A missing tag defaults to a huge value, meaning one strip for the page, and the clamp brings
  // it down to the height. The lower bound of 1 keeps the loop below advancing. The clamp needs a
  // height of at least 1, which the header reader has ensured.
  rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, l.height);
  const tmsize_t stripBytes = TIFFStripSize(tif);
  const tmsize_t scan = TIFFScanlineSize(tif);
  // StoreIndexRow reads rowBytes from each row, so a shorter scan line would make it read beyond
  // the row.
  if (stripBytes <= 0 || scan <= 0 || static_cast<size_t>(scan) < rowBytes) {
    return page.Damaged("strip layout");
  }
  std::vector<uint8_t> strip = RowBuffer(static_cast<size_t>(stripBytes));
  uint32_t y = 0;
  for (uint32_t s = 0; y < l.height; ++s) {
    tmsize_t got = TIFFReadEncodedStrip(tif, s, strip.data(), stripBytes);
    const uint32_t rows = std::min(rowsPerStrip, l.height - y);
    // The last strip needs only its remaining rows: height 100 with 32 rows per strip asks for 4
    // scan lines from strip 3. Since y has not moved yet, a strip that falls short is blackened
    // from its first row.
    if (got < 0 || static_cast<uint64_t>(got) < uint64_t{rows} * static_cast<uint64_t>(scan)) {
      // A page whose data stop short (a cut file, a strip its coder cannot finish) shows what
      // was read, the rows after it black, as the common readers show it; a page with no
      // readable strip at all is refused.
      if (y == 0) return page.Damaged("strip data");
      FillRowsBlack(gd, y, out.data());
      return true;
    }
    for (uint32_t r = 0; r < rows; ++r, ++y) {
      StoreIndexRow(gd, l, strip.data() + r * size_t(scan), tmp.data(), out.data(), y);
    }
  }
  return true;
}

// Needs 24-bit stored rows. The image object must be ended on every way out after a successful
// begin, including an exception from the buffers.
bool DecodeRgba(GraphDataStruct* gd, const Page& page, const Layout& l) {
  TIFF* tif = page.get();
  char message[1024] = "";
  TIFFRGBAImage img;
  // The 0 asks libtiff to carry on past a damaged strip or tile where it can, instead of stopping
  // at the first error.
  if (!TIFFRGBAImageBegin(&img, tif, 0, message)) {
    TessSetRefusal(TESS_REFUSE_UNSUPPORTED, "TIFF page is not supported: %s", message);
    return false;
  }
  // libtiff's default puts the bottom row first. With the top row first, raster row r is picture
  // row y0 + r.
  img.req_orientation = ORIENTATION_TOPLEFT;
  // Bands of whole strips or tiles, so that each is decoded once.
  uint32_t unit = l.height;
  if (TIFFIsTiled(tif)) {
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &unit);
  } else {
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &unit);
  }
  unit = std::clamp<uint32_t>(unit, 1, l.height);
  // Rounds 64 rows up to whole units: a unit of 16 gives 64, 50 gives 100 and 100 stays 100. The
  // raster thus stays small beside a tall page.
  const uint32_t bandRows = std::min(l.height, unit * ((64 + unit - 1) / unit));
  bool ok = true;
  try {
    std::vector<uint32_t> raster(size_t{l.width} * bandRows);
    std::vector<uint8_t> out = RowBuffer(gd->BytesPerRow);
    for (uint32_t y0 = 0; ok && y0 < l.height; y0 += bandRows) {
      const uint32_t rows = std::min(bandRows, l.height - y0);
      // The offset is a multiple of bandRows, so each band begins at a strip or tile boundary.
      img.row_offset = static_cast<int>(y0);
      img.col_offset = 0;
      if (!TIFFRGBAImageGet(&img, raster.data(), l.width, rows)) {
        ok = page.Damaged("page data");
        break;
      }
      for (uint32_t r = 0; r < rows; ++r) {
        const uint32_t* px = raster.data() + size_t{r} * l.width;
        for (uint32_t x = 0; x < l.width; ++x) {
          // Premultiplied colour over white: c + (255 - a).
          const uint32_t back = 255 - TIFFGetA(px[x]);
          // Stored rows are in blue, green, red order. An opaque pixel has back 0 and keeps its
          // colour; with alpha 128, a component of 128 becomes 128 + 127 = 255. The minimum guards
          // against components larger than their alpha, which would wrap in a byte.
          out[3 * x] = static_cast<uint8_t>(std::min<uint32_t>(255, TIFFGetB(px[x]) + back));
          out[3 * x + 1] = static_cast<uint8_t>(std::min<uint32_t>(255, TIFFGetG(px[x]) + back));
          out[3 * x + 2] = static_cast<uint8_t>(std::min<uint32_t>(255, TIFFGetR(px[x]) + back));
        }
        PutPictureRow(gd, out.data(), static_cast<int>(y0 + r));
      }
    }
  } catch (...) {
    TIFFRGBAImageEnd(&img);
    throw;
  }
  TIFFRGBAImageEnd(&img);
  return ok;
}

}  // namespace

// Fills the size, depth and palette that the row allocation and the later bits reader depend on.
// The file is opened only for this call.
bool ReadTiffHeaderWithLibrary(GraphDataStruct* gd, const tess::ByteCursor& file) {
  Page page(file, gd->TiffPage);
  TIFF* tif = page.get();
  if (tif == nullptr) return page.Damaged("directory");
  Layout l;
  if (!ReadLayout(tif, &l)) return page.Damaged("directory has no picture size");
  // Checked before anything is decoded, so that a codec left out of the libtiff build is refused
  // by name.
  if (!TIFFIsCODECConfigured(l.compression)) {
    TessSetRefusal(TESS_REFUSE_UNSUPPORTED, "TIFF compression %u (%s) is not supported",
                   l.compression, CompressionName(l.compression));
    return false;
  }
  // The record keeps both sides as WORD, where 65536 would turn into 0. An empty page gets the
  // same refusal.
  if (l.width == 0 || l.height == 0 || l.width > 0xFFFF || l.height > 0xFFFF) {
    TessSetRefusal(TESS_REFUSE_TOO_LARGE, "TIFF page claims %u x %u pixels", l.width, l.height);
    return false;
  }
  gd->Width = static_cast<WORD>(l.width);
  gd->Height = static_cast<WORD>(l.height);
  gd->BkIndex = 0;
  if (!l.indexed) {
    char message[1024] = "";
    // Asking now refuses an unconvertible page before the viewer allocates its rows.
    if (!TIFFRGBAImageOK(tif, message)) {
      TessSetRefusal(TESS_REFUSE_UNSUPPORTED, "TIFF page is not supported: %s", message);
      return false;
    }
    gd->BitsPerPixel = 24;
    return true;
  }
  gd->BitsPerPixel = static_cast<WORD>(l.StoredBits());
  if (l.bits == 1) {
    SetBlackWhitePalette(gd);
  } else if (l.photometric == PHOTOMETRIC_PALETTE) {
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    // The three arrays belong to libtiff and stay valid only while the page is open, so their
    // values are copied into the record.
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) return page.Damaged("colour map");
    const uint32_t n = 1u << l.bits;
    // Map entries are 16 bits wide, but some files store 8-bit values in them. The whole map is
    // judged before any entry is converted: a single value above 0xFF makes it a 16-bit map.
    bool eightBit = true;
    for (uint32_t i = 0; i < n; ++i)
      eightBit = eightBit && r[i] <= 0xFF && g[i] <= 0xFF && b[i] <= 0xFF;
    for (uint32_t i = 0; i < n; ++i) {
      gd->Palette[i][0] = TiffColourMapByte(r[i], eightBit);
      gd->Palette[i][1] = TiffColourMapByte(g[i], eightBit);
      gd->Palette[i][2] = TiffColourMapByte(b[i], eightBit);
    }
  } else {
    SetGreyRamp(gd, l.StoredBits(), l.photometric == PHOTOMETRIC_MINISWHITE);
  }
  return true;
}

// Opens the page afresh, so it relies on nothing but the record from the header step.
bool ReadTiffBitsWithLibrary(GraphDataStruct* gd, const tess::ByteCursor& file) {
  Page page(file, gd->TiffPage);
  TIFF* tif = page.get();
  if (tif == nullptr) return page.Damaged("directory");
  Layout l;
  if (!ReadLayout(tif, &l)) return page.Damaged("directory has no picture size");
  // The rows were allocated from the header's size and depth, and decoding with other values would
  // not fit them. A 16-bit grey page matches with a depth of 8, a page on the RGBA path with 24.
  if (l.width != gd->Width || l.height != gd->Height ||
      gd->BitsPerPixel != (l.indexed ? l.StoredBits() : 24)) {
    return page.Damaged("page changed while it was read");
  }
  return l.indexed ? DecodeIndexed(gd, page, l) : DecodeRgba(gd, page, l);
}

}  // namespace graph
