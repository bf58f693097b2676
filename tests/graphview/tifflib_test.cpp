// TIFF pages the viewer's own reader leaves to libtiff, written by libtiff itself: each
// encoding and layout decodes to the pixels written, in the stored form the viewer keeps.
#include <gtest/gtest.h>
#include <tess/hooks.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fixtures.h"

using namespace fixture;

namespace {

// Checks TIFF decoding by a round trip for a table of layouts. For each one, libtiff writes a
// small page filled from a formula into a temporary file, whose bytes are then loaded through the
// fixture. Nothing is stored as reference data: the writer and the expected colours both call
// Sample, so a change to the formula moves both sides together. Two-colour pages are compared by
// palette index, the others by colour.
constexpr uint32_t kW = 37, kH = 21;  // odd sizes: partial tiles, strips and bytes

// Sample `s` of pixel (x, y) as written: a pattern with every value of a byte in play.
uint32_t Sample(uint32_t x, uint32_t y, int s, int bits) {
  uint32_t v = (x * 7 + y * 13 + uint32_t(s) * 91) & 0xFFFF;
  // At 16 bits the factor spreads the small sums over the range and wraps: x 36, y 20, s 2 gives
  // 694, then 67318, stored as 1782. Fewer bits keep just the low ones, so 694 at 8 bits is 182.
  return bits >= 16 ? v * 97 % 65536 : v % (1u << bits);
}

// The test's table fills this by position, so reordering fields changes what its rows mean.
// Members a row leaves out take the defaults here.
struct Layout {
  const char* name;
  uint16_t compression, photometric, bits, samples;
  uint16_t planar = PLANARCONFIG_CONTIG;
  bool tiled = false;
  uint16_t predictor = 0;
  uint16_t fillOrder = FILLORDER_MSB2LSB;
  bool alpha = false;  // the last sample is unassociated alpha
};

// Writes one page with libtiff and answers the file's bytes.
Bytes Write(const Layout& l) {
  // The process id keeps test processes running at once from sharing the file; layouts within one
  // process reuse the name in turn.
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("tess_tifflib_" + std::to_string(getpid()) + ".tif"))
                               .string();
  TIFF* t = TIFFOpen(path.c_str(), "w");
  EXPECT_NE(t, nullptr);
  if (t == nullptr) return {};
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kW);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, kH);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, l.bits);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, l.samples);
  TIFFSetField(t, TIFFTAG_COMPRESSION, l.compression);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, l.photometric);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, l.planar);
  TIFFSetField(t, TIFFTAG_FILLORDER, l.fillOrder);
  // The predictor tag belongs to the codec, so libtiff accepts it only after the compression has
  // been set.
  if (l.predictor) TIFFSetField(t, TIFFTAG_PREDICTOR, l.predictor);
  if (l.alpha) {
    uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  // Multiplying by 257 repeats a byte in both halves of the 16-bit entry (255 becomes 65535), so
  // the high byte gives back the 8-bit level that Expected uses.
  if (l.photometric == PHOTOMETRIC_PALETTE) {
    static uint16_t r[256], g[256], b[256];
    for (int i = 0; i < 256; ++i)
      r[i] = uint16_t(i * 257), g[i] = uint16_t((255 - i) * 257), b[i] = 0x8080;
    TIFFSetField(t, TIFFTAG_COLORMAP, r, g, b);
  }
  // Separate planes hold one sample per pixel each, a contiguous page holds them all in one plane;
  // either way plane + k in pack is the sample number.
  const int planes = l.planar == PLANARCONFIG_SEPARATE ? l.samples : 1;
  const int perPixel = l.planar == PLANARCONFIG_SEPARATE ? 1 : l.samples;
  auto pack = [&](uint32_t x0, uint32_t y, uint32_t count, int plane, uint8_t* out) {
    size_t bit = 0;
    for (uint32_t x = x0; x < x0 + count; ++x) {
      for (int k = 0; k < perPixel; ++k) {
        // Tiles reach past the right and bottom edges; their padding is written as 0.
        uint32_t v = x < kW && y < kH ? Sample(x, y, plane + k, l.bits) : 0;
        if (l.bits == 16) {
          std::memcpy(out + bit / 8, &v, 2);  // native order, as libtiff takes it
        } else {
          // Samples go in from the highest bit down, with no padding between them: a 4-bit 5
          // starting at bit 4 sets 0x04 and 0x01. Bits are only ORed in, so the caller must clear
          // the buffer first.
          for (int b = l.bits - 1; b >= 0; --b, ++bit) {
            if ((v >> b) & 1) out[bit / 8] |= uint8_t(0x80 >> (bit % 8));
          }
          continue;
        }
        bit += 16;
      }
    }
  };
  if (l.tiled) {
    TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
    // The size follows from the tile, sample and plane tags, so all of them must be set by now.
    std::vector<uint8_t> tile(TIFFTileSize(t));
    const size_t rowBytes = TIFFTileRowSize(t);
    for (int p = 0; p < planes; ++p)
      for (uint32_t ty = 0; ty < kH; ty += 16)
        for (uint32_t tx = 0; tx < kW; tx += 16) {
          std::fill(tile.begin(), tile.end(), 0);
          for (uint32_t r = 0; r < 16; ++r) pack(tx, ty + r, 16, p, tile.data() + r * rowBytes);
          TIFFWriteTile(t, tile.data(), tx, ty, 0, uint16_t(p));
        }
  } else {
    // 21 rows make five full strips and a last one of a single row.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 4);
    std::vector<uint8_t> row(TIFFScanlineSize(t) + 8);
    // Planes are the outer loop so that the rows of each strip reach the encoder in sequence.
    for (int p = 0; p < planes; ++p)
      for (uint32_t y = 0; y < kH; ++y) {
        std::fill(row.begin(), row.end(), 0);
        pack(0, y, kW, p, row.data());
        TIFFWriteScanline(t, row.data(), y, uint16_t(p));
      }
  }
  // Closing flushes the last data and writes the directory, so the file can be read only after
  // this.
  TIFFClose(t);
  std::ifstream in(path, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return bytes;
}

// The colour the viewer must show for pixel (x, y) of a layout.
Rgb Expected(const Layout& l, uint32_t x, uint32_t y) {
  auto eight = [&](int s) {
    uint32_t v = Sample(x, y, s, l.bits);
    // 16-bit grey is scaled by the viewer (v * 255 / 65535, exactly); 16-bit colour by libtiff's
    // conversion, within 1 of the nearest level.
    return uint8_t(l.bits == 16 && l.samples > 1 ? (v * 255 + 32767) / 65535
                                                 : v * 255 / ((1u << l.bits) - 1));
  };
  if (l.photometric == PHOTOMETRIC_PALETTE) {
    uint32_t i = Sample(x, y, 0, l.bits);
    return Rgb{uint8_t(i), uint8_t(255 - i), 0x80};
  }
  if (l.samples == 1) {
    uint8_t v = eight(0);
    // Inverted after scaling: a 16-bit 65535 becomes 255, then 0.
    if (l.photometric == PHOTOMETRIC_MINISWHITE) v = uint8_t(255 - v);
    return Rgb{v, v, v};
  }
  Rgb c{eight(0), eight(1), eight(2)};
  if (l.alpha) {
    uint32_t a = eight(3);
    // Blends over white with rounding: level 100 at alpha 128 gives 50 + 127 = 177.
    for (uint8_t& v : c) v = uint8_t((v * a + 127) / 255 + 255 - a);
  }
  return c;
}

TEST(TiffLibrary, EveryEncodingAndLayoutDecodesToThePixelsWritten) {
  const Layout layouts[] = {
      {"LZW, horizontal predictor, RGB", COMPRESSION_LZW, PHOTOMETRIC_RGB, 8, 3,
       PLANARCONFIG_CONTIG, false, PREDICTOR_HORIZONTAL},
      {"Adobe Deflate, grey, white is zero", COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_MINISWHITE, 8,
       1},
      {"old Deflate, 4-bit grey", COMPRESSION_DEFLATE, PHOTOMETRIC_MINISBLACK, 4, 1},
      {"CCITT Group 4, white is zero", COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 1, 1},
      {"CCITT Group 3, fill order 2", COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE, 1, 1,
       PLANARCONFIG_CONTIG, false, 0, FILLORDER_LSB2MSB},
      {"LZW tiles, palette", COMPRESSION_LZW, PHOTOMETRIC_PALETTE, 8, 1, PLANARCONFIG_CONTIG, true},
      {"PackBits tiles, 2-bit grey", COMPRESSION_PACKBITS, PHOTOMETRIC_MINISBLACK, 2, 1,
       PLANARCONFIG_CONTIG, true},
      {"separate planes, RGB", COMPRESSION_LZW, PHOTOMETRIC_RGB, 8, 3, PLANARCONFIG_SEPARATE},
      {"separate planes in tiles", COMPRESSION_LZW, PHOTOMETRIC_RGB, 8, 3, PLANARCONFIG_SEPARATE,
       true},
      {"16-bit RGB", COMPRESSION_LZW, PHOTOMETRIC_RGB, 16, 3},
      {"16-bit grey, white is zero", COMPRESSION_LZW, PHOTOMETRIC_MINISWHITE, 16, 1},
      {"RGBA, alpha over white", COMPRESSION_LZW, PHOTOMETRIC_RGB, 8, 4, PLANARCONFIG_CONTIG, false,
       0, FILLORDER_MSB2LSB, true},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    Bytes file = Write(l);
    ASSERT_FALSE(file.empty());
    // Cleared for each layout, so that the reason printed below cannot come from an earlier load.
    TessClearRefusal();
    Loaded p;
    Load(&p, "tif", file);
    char why[512] = "";
    TessGetRefusal(why, sizeof why);
    ASSERT_EQ(p.bits, 1) << why;
    // Mismatches are counted, so a broken layout reports one failure rather than one per pixel,
    // and the loop goes on to the next layout.
    long bad = 0;
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) {
        if (l.bits == 1) {
          // Two colours: index 1 where the written sample says white.
          int white = (Sample(x, y, 0, 1) == 1) != (l.photometric == PHOTOMETRIC_MINISWHITE);
          bad += IndexAt(&p.gd, int(x), int(y)) != white;
        } else {
          Rgb got = PixelAt(&p.gd, int(x), int(y)), want = Expected(l, x, y);
          for (int k = 0; k < 3; ++k)
            bad += std::abs(got[k] - want[k]) > (l.bits == 16 && l.samples > 1 ? 1 : 0);
        }
      }
    EXPECT_EQ(bad, 0);
  }
}

}  // namespace
