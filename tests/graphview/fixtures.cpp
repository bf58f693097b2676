/*
 * Builds small BMP, JPEG, PCX, TIFF and GIF files in memory from specs, and looks into the
 * pictures that readers store from them. The builders write a fixed header, then tables and pixel
 * data, and hand back the bytes. PcxEncode, and GifEncode followed by PackGifCodes, produce the
 * compressed data that MakePcx and MakeGif take ready-made. Load then runs a reader over the
 * bytes, and IndexAt and PixelAt fetch single pixels of the result.
 */
#include "fixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace fixture {

Bytes MakeBmp(const BmpSpec& s) {
  const size_t header = s.headerSize ? s.headerSize : s.core ? 12 : 40;
  const size_t entry = s.core ? 3 : 4;
  // Masks take room of their own only behind a short header; one of 52 bytes or more already
  // contains them.
  const size_t masksAfter = header < 52 ? s.masks.size() * 4 : 0;
  const size_t table = s.palette.size() * entry;
  const size_t pixelsAt = 14 + header + masksAfter + table;
  // Rows are padded to whole 4-byte units: 9 pixels at 4 bits are 36 bits, (36 + 31) / 32 = 2
  // units, so 8 bytes.
  const size_t padded = ((size_t(s.width) * s.bits + 31) / 32) * 4;
  const size_t pixelBytes = s.pixels.empty() ? padded * s.rowsTopDown.size() : s.pixels.size();
  // At least 54 bytes, so the fixed header fields below have room even when a short header and no
  // pixels would give a smaller file.
  Bytes b(std::max<size_t>(pixelsAt + pixelBytes, 14 + std::max<size_t>(header, 40)), 0);
  b[0] = 'B', b[1] = 'M';
  Put32(b, 2, uint32_t(b.size()));
  Put32(b, 10, uint32_t(pixelsAt));
  Put32(b, 14, uint32_t(header));
  if (s.core) {
    Put16(b, 18, s.width), Put16(b, 20, s.height), Put16(b, 22, 1), Put16(b, 24, s.bits);
  } else {
    Put32(b, 18, uint32_t(s.width));
    // A nonzero heightField replaces the stated height only; the rows below are still laid out
    // bottom-up.
    Put32(b, 22, uint32_t(s.heightField != 0 ? s.heightField : s.height));
    Put16(b, 26, 1), Put16(b, 28, s.bits), Put32(b, 30, s.compression);
  }
  // Offset 54 is 14 + 40: directly behind a 40-byte header, or inside a longer one.
  for (size_t i = 0; i < s.masks.size(); ++i) Put32(b, 54 + 4 * i, s.masks[i]);
  for (size_t i = 0; i < s.palette.size(); ++i) {
    uint8_t* e = &b[14 + header + masksAfter + i * entry];
    e[0] = s.palette[i][2], e[1] = s.palette[i][1], e[2] = s.palette[i][0];
  }
  // Given pixels are copied untouched, which lets a test supply run-length data; rowsTopDown is
  // then ignored.
  if (!s.pixels.empty()) {
    std::memcpy(&b[pixelsAt], s.pixels.data(), s.pixels.size());
  } else {
    // Rows bottom-up.
    for (size_t i = 0; i < s.rowsTopDown.size(); ++i) {
      const Bytes& row = s.rowsTopDown[s.rowsTopDown.size() - 1 - i];
      // A short row leaves zeros up to the padded width, a long one is cut there.
      std::memcpy(&b[pixelsAt + i * padded], row.data(), std::min(row.size(), padded));
    }
  }
  return b;
}

Bytes MakeJpeg(int width, int height, int components, Rgb (*colour)(int x, int y)) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);  // a fault here is the test's own: libjpeg exits
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // libjpeg allocates and grows this buffer itself. The pointer and size are final only after
  // jpeg_finish_compress, and jpeg_destroy_compress does not release the buffer, hence the free
  // below.
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = JDIMENSION(width), c.image_height = JDIMENSION(height);
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> line(size_t(width) * components);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb v = colour(x, y);
      // With one component only the first byte of the colour, its red, is used as the grey level.
      std::memcpy(&line[size_t(x) * components], v.data(), size_t(components));
    }
    JSAMPROW row = line.data();
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes b(out, out + size);
  std::free(out);
  return b;
}

Bytes MakePcx(const PcxSpec& s) {
  Bytes b(128, 0);
  b[0] = 0x0A, b[1] = uint8_t(s.version), b[2] = 1, b[3] = uint8_t(s.bits);
  // The window's bounds are inclusive: a width of 9 is stored as 8.
  Put16(b, 4, 0), Put16(b, 6, 0), Put16(b, 8, s.width - 1), Put16(b, 10, s.height - 1);
  for (size_t i = 0; i < s.headerPalette.size() && i < 16; ++i) {
    std::memcpy(&b[16 + 3 * i], s.headerPalette[i].data(), 3);
  }
  b[65] = uint8_t(s.planes);
  Put16(b, 66, s.bytesPerLine);
  Append(b, s.encoded);
  if (!s.vgaPalette.empty()) {
    // The marker and 256 entries make up the last 769 bytes of the file; missing colours are
    // filled with black.
    b.push_back(0x0C);
    for (int i = 0; i < 256; ++i) {
      Rgb c = i < int(s.vgaPalette.size()) ? s.vgaPalette[i] : Rgb{0, 0, 0};
      b.insert(b.end(), c.begin(), c.end());
    }
  }
  return b;
}

// Treats the input as one stream, so a run may cross from one scan line into the next. The count
// has six bits, hence at most 63. A single byte with both top bits set would read as a count, so
// it becomes a run of one: C5 is written C1 C5, while a lone 05 stays 05.
Bytes PcxEncode(const Bytes& raw) {
  Bytes out;
  for (size_t i = 0; i < raw.size();) {
    size_t run = 1;
    while (i + run < raw.size() && raw[i + run] == raw[i] && run < 63) ++run;
    if (run > 1 || (raw[i] & 0xC0) == 0xC0) {
      out.push_back(uint8_t(0xC0 | run));
      out.push_back(raw[i]);
    } else {
      out.push_back(raw[i]);
    }
    i += run;
  }
  return out;
}

namespace {
uint32_t TiffTypeSize(uint16_t type) {
  return type == 1 ? 1 : type == 3 ? 2 : 4;
}
void PutTiffValue(Bytes& b, size_t at, uint16_t type, uint32_t v, bool big) {
  if (type == 1) {
    if (b.size() < at + 1) b.resize(at + 1);
    b[at] = uint8_t(v);
  } else if (type == 3) {
    Put16(b, at, v, big);
  } else {
    Put32(b, at, v, big);
  }
}
}  // namespace

// Blobs land at the offsets the caller chose, so entries can refer to them by number. Entries keep
// the caller's order; nothing sorts them by tag.
Bytes MakeTiff(bool big, uint32_t dirAt, const std::vector<TiffEntry>& entries,
               const std::vector<std::pair<uint32_t, Bytes>>& blobs) {
  Bytes b(8, 0);
  b[0] = b[1] = big ? 'M' : 'I';
  Put16(b, 2, 42, big);
  Put32(b, 4, dirAt, big);
  for (const auto& [at, data] : blobs) {
    if (b.size() < at + data.size()) b.resize(at + data.size());
    std::memcpy(&b[at], data.data(), data.size());
  }
  // A 2-byte count, 12 bytes for each entry and the 4-byte offset of the next directory.
  const size_t dirBytes = 2 + 12 * entries.size() + 4;
  if (b.size() < dirAt + dirBytes) b.resize(dirAt + dirBytes);
  Put16(b, dirAt, uint16_t(entries.size()), big);
  for (size_t i = 0; i < entries.size(); ++i) {
    const TiffEntry& e = entries[i];
    size_t at = dirAt + 2 + 12 * i;
    Put16(b, at, e.tag, big);
    Put16(b, at + 2, e.type, big);
    Put32(b, at + 4, uint32_t(e.values.size()), big);
    uint32_t size = TiffTypeSize(e.type) * uint32_t(e.values.size());
    size_t dataAt = at + 8;
    // Up to four bytes of values sit in the entry itself: two of type 3 fit, three take 6 bytes
    // and go to the end of the file, with their offset in the entry.
    if (size > 4) {
      dataAt = b.size();
      Put32(b, at + 8, uint32_t(dataAt), big);
      b.resize(b.size() + size);
    }
    for (size_t k = 0; k < e.values.size(); ++k) {
      PutTiffValue(b, dataAt + k * TiffTypeSize(e.type), e.type, e.values[k], big);
    }
  }
  return b;
}

// Packs codes lowest bit first: 4 and then 1, both 3 bits wide, give 4 | 1 << 3 = 12. The block
// size must be 1 to 255, since a length is one byte and 0 would never advance the loop.
Bytes PackGifCodes(const GifCodes& c, size_t blockSize) {
  Bytes stream;
  uint32_t acc = 0;
  int n = 0;
  for (auto [code, width] : c.codes) {
    acc |= uint32_t(code) << n;
    n += width;
    while (n >= 8) {
      stream.push_back(uint8_t(acc));
      acc >>= 8;
      n -= 8;
    }
  }
  if (n > 0) stream.push_back(uint8_t(acc));
  Bytes out;
  for (size_t i = 0; i < stream.size(); i += blockSize) {
    size_t len = std::min(blockSize, stream.size() - i);
    out.push_back(uint8_t(len));
    out.insert(out.end(), stream.begin() + long(i), stream.begin() + long(i + len));
  }
  // An empty block ends the data, even when there are no codes.
  out.push_back(0);
  return out;
}

GifCodes GifEncode(const Bytes& pixels, int minCodeSize, bool clearWhenFull) {
  GifCodes out;
  const int clear = 1 << minCodeSize, end = clear + 1;
  // The decoder's state decides each code's width.
  int decNext = clear + 2, decWidth = minCodeSize + 1;
  bool decPrev = false;
  auto emit = [&](int code) {
    // Recorded before the state changes, so a clear code still has the old width.
    out.codes.push_back({code, decWidth});
    if (code == clear) {
      decNext = clear + 2, decWidth = minCodeSize + 1, decPrev = false;
      return;
    }
    // The first code after a clear adds no decoder entry. With minCodeSize 2, decNext starts at 6
    // and the third code brings it to 8, so the fourth is 4 bits wide. Widths stop at 12.
    if (decPrev && decNext < 4096) {
      if (++decNext == (1 << decWidth) && decWidth < 12) ++decWidth;
    }
    decPrev = true;
  };
  std::map<std::pair<int, int>, int> dict;
  int encNext = clear + 2;
  emit(clear);
  if (pixels.empty()) {
    emit(end);
    return out;
  }
  int prefix = pixels[0];
  for (size_t i = 1; i < pixels.size(); ++i) {
    int p = pixels[i];
    auto it = dict.find({prefix, p});
    if (it != dict.end()) {
      prefix = it->second;
      continue;
    }
    emit(prefix);
    if (encNext < 4096) dict[{prefix, p}] = encNext++;
    // Without clearWhenFull the full dictionary stays in use and gains no more entries.
    if (encNext == 4096 && clearWhenFull) {
      emit(clear);
      dict.clear();
      encNext = clear + 2;
    }
    prefix = p;
  }
  emit(prefix);
  emit(end);
  return out;
}

Bytes MakeGif(const GifSpec& s) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(b, 6, s.width), Put16(b, 8, s.height);
  // The size field holds the bit count less one: 8 bits give 0x87.
  b.push_back(s.globalBits ? uint8_t(0x80 | (s.globalBits - 1)) : 0);
  b.push_back(0), b.push_back(0);
  auto table = [&](int bits, const std::vector<Rgb>& colours) {
    for (int i = 0; i < (1 << bits); ++i) {
      Rgb c = i < int(colours.size()) ? colours[i] : Rgb{0, 0, 0};
      b.insert(b.end(), c.begin(), c.end());
    }
  };
  if (s.globalBits) table(s.globalBits, s.global);
  Append(b, s.before);
  b.push_back(0x2C);
  size_t at = b.size();
  b.resize(at + 9, 0);
  Put16(b, at + 4, s.width), Put16(b, at + 6, s.height);
  b[at + 8] = uint8_t((s.localBits ? 0x80 | (s.localBits - 1) : 0) | (s.interlaced ? 0x40 : 0));
  if (s.localBits) table(s.localBits, s.local);
  b.push_back(uint8_t(s.minCodeSize));
  Append(b, s.data);
  b.push_back(0x3B);
  return b;
}

// Each step needs the one before it: the rows are allocated from the sizes that readInfoFrom
// stores. After an early return, out->bits is left as it was.
void Load(Loaded* out, const char* ext, const Bytes& file) {
  std::string path = std::string("picture.") + ext;
  const graph::ReaderPair* pair = graph::FindReaderPair(path.c_str());
  if (pair == nullptr) return;
  tess::ByteCursor src(file.data(), file.size());
  out->info = pair->readInfoFrom(&out->gd, src);
  if (!out->info || !AllocPictureRows(&out->gd)) return;
  out->bits = pair->readBitsFrom(&out->gd, src);
}

int IndexAt(GraphDataStruct* gd, int x, int y) {
  std::vector<uint8_t> row(gd->BytesPerRow);
  GetPictureRow(gd, row.data(), y);
  // DibBits is the stored depth and can differ from BitsPerPixel, as in a dithered picture (4
  // against 3). The leftmost pixel is in the highest bits: 0x3C holds 3, then 12.
  switch (gd->DibBits) {
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4: return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15;
    case 8: return row[x];
    default: return 0;
  }
}

Rgb PixelAt(GraphDataStruct* gd, int x, int y) {
  if (gd->DibBits == 24) {
    std::vector<uint8_t> row(gd->BytesPerRow);
    GetPictureRow(gd, row.data(), y);
    // Stored rows run blue, green, red, whereas palette entries run red, green, blue.
    return Rgb{row[3 * x + 2], row[3 * x + 1], row[3 * x]};
  }
  const BYTE* c = gd->Palette[IndexAt(gd, x, y)];
  return Rgb{c[0], c[1], c[2]};
}

}  // namespace fixture
