// The four reader pairs on small files written here: layouts, palettes, the edge cases of each
// format, and refusals of sizes, offsets and codes that do not hold.
#include <gtest/gtest.h>
#include <tess/hooks.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures.h"

using namespace fixture;

namespace {

const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255},
    kBlack{0, 0, 0};

// ---- Stored picture --------------------------------------------------------------------------

TEST(StoredPicture, LayoutByDepthAndOneRowSpare) {
  struct Case {
    int bits, width, dibBits, rowBytes;
  } cases[] = {
      {1, 1, 1, 4}, {1, 33, 1, 8}, {2, 1, 4, 4},   {4, 9, 4, 8},
      {5, 1, 8, 4}, {8, 5, 8, 8},  {24, 1, 24, 4}, {24, 5, 24, 16},
  };
  for (const Case& c : cases) {
    GraphDataStruct gd{};
    gd.Width = WORD(c.width), gd.Height = 3, gd.BitsPerPixel = WORD(c.bits);
    ASSERT_EQ(AllocPictureRows(&gd), 1) << c.bits;
    EXPECT_EQ(gd.DibBits, c.dibBits) << c.bits;
    EXPECT_EQ(gd.BytesPerRow, c.rowBytes) << c.bits << " " << c.width;
    EXPECT_EQ(gd.NumRows, 3);
    EXPECT_EQ(GlobalSize(gd.hBits), DWORD(c.rowBytes) * 4);
    FreePictureRows(&gd);
  }
}

TEST(StoredPicture, RowsAreBottomUpAndOutOfRangeRowsAreIgnored) {
  GraphDataStruct gd{};
  gd.Width = 4, gd.Height = 3, gd.BitsPerPixel = 8;
  ASSERT_EQ(AllocPictureRows(&gd), 1);
  BYTE row[4] = {1, 2, 3, 4};
  PutPictureRow(&gd, row, 0);  // top row lives last in the block
  PutPictureRow(&gd, row, 3);  // no such row
  PutPictureRow(&gd, row, -1);
  const BYTE* block = static_cast<const BYTE*>(GlobalLock(gd.hBits));
  EXPECT_EQ(block[2 * 4], 1);
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(block[3 * 4], 0);  // the spare row stays untouched
  GlobalUnlock(gd.hBits);
  BYTE back[4] = {};
  GetPictureRow(&gd, back, 0);
  EXPECT_EQ(back[3], 4);
  FreePictureRows(&gd);
}

TEST(StoredPicture, RefusesEmptyOverlongAndOversizedPictures) {
  struct Case {
    int width, height, bits;
  } cases[] = {
      {0, 5, 8},         {5, 0, 8},
      {30000, 1, 24},     // a 90,000-byte row does not fit the 16-bit row length
      {65535, 65535, 8},  // 4 GB: above our picture limit
      {20000, 20000, 8},  // 400 MB: above it too
  };
  for (const Case& c : cases) {
    GraphDataStruct gd{};
    gd.Width = WORD(c.width), gd.Height = WORD(c.height), gd.BitsPerPixel = WORD(c.bits);
    EXPECT_EQ(AllocPictureRows(&gd), 0) << c.width << "x" << c.height;
    EXPECT_EQ(gd.hBits, nullptr);
  }
}

TEST(StoredPicture, ExtensionsAreComparedIgnoringCase) {
  EXPECT_EQ(graph::FindReaderPair("/p/a.bmp"), &graph::kReaderPairs[1]);
  EXPECT_EQ(graph::FindReaderPair("/p/a.BMP"), &graph::kReaderPairs[1]);
  EXPECT_EQ(graph::FindReaderPair("/p/a.Tif"), &graph::kReaderPairs[2]);
  EXPECT_EQ(graph::FindReaderPair("/p/a.gif"), &graph::kReaderPairs[3]);
  EXPECT_EQ(graph::FindReaderPair("/p/a.pcx"), &graph::kReaderPairs[0]);
  EXPECT_EQ(graph::FindReaderPair("/p/a.tiff"), nullptr);
  EXPECT_EQ(graph::FindReaderPair("/p/a.bm"), nullptr);
  EXPECT_EQ(graph::FindReaderPair("/p/A.B/FILE"), nullptr);  // the dot is in a directory
  EXPECT_EQ(graph::FindReaderPair("/p/noext"), nullptr);
}

// ---- BMP -------------------------------------------------------------------------------------

TEST(Bmp, TwoColourPictureIsAlwaysBlackAndWhite) {
  BmpSpec s;
  s.width = 3, s.height = 1, s.bits = 1, s.palette = {kRed, kBlue};
  s.rowsTopDown = {{0xA0}};  // 1 0 1
  Loaded p;
  Load(&p, "bmp", MakeBmp(s));
  ASSERT_EQ(p.bits, 1);
  EXPECT_EQ(PixelAt(&p.gd, 0, 0), kWhite);
  EXPECT_EQ(PixelAt(&p.gd, 1, 0), kBlack);
  EXPECT_EQ(p.gd.BytesPerRow, 4);
}

TEST(Bmp, EightBitTakesAllEntriesAndRowsComeBottomUp) {
  BmpSpec s;
  s.width = 2, s.height = 2, s.bits = 8;
  s.palette.assign(256, kBlack);
  s.palette[7] = kGreen, s.palette[200] = kBlue;
  s.rowsTopDown = {{7, 200}, {200, 7}};
  Loaded p;
  Load(&p, "bmp", MakeBmp(s));
  ASSERT_EQ(p.bits, 1);
  EXPECT_EQ(PixelAt(&p.gd, 0, 0), kGreen);
  EXPECT_EQ(PixelAt(&p.gd, 1, 0), kBlue);
  EXPECT_EQ(PixelAt(&p.gd, 0, 1), kBlue);
}

TEST(Bmp, CoreHeaderReadsThreeByteColourTableAtOffset26) {
  BmpSpec s;
  s.core = true, s.width = 2, s.height = 1, s.bits = 4;
  s.palette = {kBlack, kRed, kGreen, kBlue, kWhite};
  for (int i = 5; i < 16; ++i) s.palette.push_back(kBlack);
  s.rowsTopDown = {{0x34}};
  Bytes f = MakeBmp(s);
  ASSERT_EQ(f[26 + 3 * 1 + 2], 255);  // entry 1, red, is the third byte of its triple
  Loaded p;
  Load(&p, "bmp", f);
  ASSERT_EQ(p.bits, 1);
  EXPECT_EQ(PixelAt(&p.gd, 0, 0), kBlue);
  EXPECT_EQ(PixelAt(&p.gd, 1, 0), kWhite);
}

TEST(Bmp, TrueColourGetsGreyRampAndOnePixelRowsArePadded) {
  BmpSpec s;
  s.width = 1, s.height = 2, s.bits = 24;
  s.rowsTopDown = {{10, 20, 30}, {1, 2, 3}};  // blue, green, red
  Loaded p;
  Load(&p, "bmp", MakeBmp(s));
  ASSERT_EQ(p.bits, 1);
  EXPECT_EQ(p.gd.BytesPerRow, 4);
  EXPECT_EQ(PixelAt(&p.gd, 0, 0), (Rgb{30, 20, 10}));
  EXPECT_EQ(PixelAt(&p.gd, 0, 1), (Rgb{3, 2, 1}));
  EXPECT_EQ(p.gd.Palette[77][0], 77);
  EXPECT_EQ(p.gd.Palette[77][2], 77);
}

TEST(Bmp, RefusesWhatItDoesNotDecodeAndSaysWhy) {
  auto base = [] {
    BmpSpec s;
    s.width = 2, s.height = 2, s.bits = 8, s.palette.assign(256, kBlack);
    s.rowsTopDown = {{1, 2}, {3, 4}};
    return s;
  };
  BmpSpec jpeg = base();  // rows of indexes where a JPEG stream should be
  jpeg.bits = 0, jpeg.compression = 4;
  BmpSpec png = base();
  png.bits = 0, png.compression = 5;
  BmpSpec os2RleOn8 = base();
  os2RleOn8.headerSize = 64, os2RleOn8.compression = 4;
  BmpSpec rleOn24 = base();
  rleOn24.bits = 24, rleOn24.compression = 1;
  BmpSpec noMasks = base();
  noMasks.bits = 16, noMasks.compression = 3, noMasks.masks = {0, 0, 0};
  BmpSpec depth7 = base();
  depth7.bits = 7;
  BmpSpec wide = base();
  wide.width = 70000;
  Bytes shortRows = MakeBmp(base());
  shortRows.resize(shortRows.size() - 1);
  Bytes notBmp = MakeBmp(base());
  notBmp[1] = 'A';
  Bytes tiny(20, 0);
  tiny[0] = 'B', tiny[1] = 'M';
  Bytes farPixels = MakeBmp(base());
  Put32(farPixels, 10, 0xFFFFFFF0u);
  BmpSpec noTable = base();  // pixels inside the header, and a colour table past the end
  noTable.palette.clear(), noTable.rowsTopDown.clear();
  Bytes insidePixels = MakeBmp(noTable);
  Put32(insidePixels, 10, 2);
  struct Case {
    const char* name;
    Bytes file;
    int info, bits, code;
    const char* says;
  } cases[] = {
      {"embedded JPEG not JPEG", MakeBmp(jpeg), 0, 0, TESS_REFUSE_DAMAGED, "embedded JPEG"},
      {"embedded PNG", MakeBmp(png), 0, 0, TESS_REFUSE_UNSUPPORTED, "compression 5"},
      {"OS/2 run lengths on 8 bits", MakeBmp(os2RleOn8), 0, 0, TESS_REFUSE_DAMAGED, "does not go"},
      {"run lengths on 24 bits", MakeBmp(rleOn24), 0, 0, TESS_REFUSE_DAMAGED, "does not go"},
      {"masks all zero", MakeBmp(noMasks), 0, 0, TESS_REFUSE_DAMAGED, "masks"},
      {"7 bits", MakeBmp(depth7), 0, 0, TESS_REFUSE_UNSUPPORTED, "7 bits"},
      {"width beyond 16 bits", MakeBmp(wide), 0, 0, TESS_REFUSE_TOO_LARGE, "70000 x 2"},
      {"short last row", shortRows, 1, 0, TESS_REFUSE_DAMAGED, "row 1 of 2"},
      {"no signature", notBmp, 0, 0, TESS_REFUSE_NOT_FORMAT, "not a BMP"},
      {"short header", tiny, 0, 0, TESS_REFUSE_DAMAGED, "header"},
      {"pixels beyond the file", farPixels, 0, 0, TESS_REFUSE_DAMAGED, "beyond the end"},
      {"pixels inside the header, no room", insidePixels, 0, 0, TESS_REFUSE_DAMAGED,
       "beyond the end"},
  };
  for (const Case& c : cases) {
    TessClearRefusal();
    Loaded p;
    Load(&p, "bmp", c.file);
    EXPECT_EQ(p.info, c.info) << c.name;
    EXPECT_EQ(p.bits, c.bits) << c.name;
    char text[512];
    EXPECT_EQ(TessGetRefusal(text, sizeof text), c.code) << c.name;
    EXPECT_NE(std::string(text).find(c.says), std::string::npos) << c.name << ": " << text;
  }
}

TEST(Bmp, TopDownRowsAreShownTheRightWayUp) {
  BmpSpec s;
  s.width = 1, s.height = 2, s.bits = 24, s.heightField = -2;
  s.rowsTopDown = {{0, 0, 255}, {255, 0, 0}};  // written bottom-up: the file's first row is blue
  Loaded p;
  Load(&p, "bmp", MakeBmp(s));
  ASSERT_EQ(p.bits, 1);
  EXPECT_EQ(PixelAt(&p.gd, 0, 0), kBlue);
  EXPECT_EQ(PixelAt(&p.gd, 0, 1), kRed);
}

// Run-length rows: runs, literals padded to 16 bits, a delta, early ends of line and of the
// bitmap, and codes that point outside the picture, which write nothing there.
TEST(Bmp, RunLengthRowsDecodeWithinThePicture) {
  struct Case {
    const char* name;
    int bits;
    Bytes codes;
    std::vector<std::vector<int>> want;  // top-down indexes
  } cases[] = {
      {"RLE8 run, literal, end of line",
       8,
       {2, 7, 0, 3, 1, 2, 3, 0, 0, 0, 4, 9, 0, 0},
       {{9, 9, 9, 9, 0}, {7, 7, 1, 2, 3}}},
      {"RLE8 delta and end of bitmap",
       8,
       {0, 2, 1, 1, 1, 5, 0, 1},
       {{0, 5, 0, 0, 0}, {0, 0, 0, 0, 0}}},
      {"RLE8 run past the right edge", 8, {9, 6, 0, 1}, {{0, 0, 0, 0, 0}, {6, 6, 6, 6, 6}}},
      {"RLE8 delta past the top", 8, {0, 2, 0, 9, 3, 3}, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}},
      {"RLE4 alternating nibbles",
       4,
       {5, 0x12, 0, 3, 0xAB, 0xC0, 0, 1},
       {{0, 0, 0, 0, 0}, {1, 2, 1, 2, 1}}},
  };
  for (const Case& c : cases) {
    BmpSpec s;
    s.width = 5, s.height = 2, s.bits = c.bits, s.compression = c.bits == 8 ? 1 : 2;
    s.palette.assign(size_t{1} << c.bits, kBlack);
    s.pixels = c.codes;
    Loaded p;
    Load(&p, "bmp", MakeBmp(s));
    ASSERT_EQ(p.bits, 1) << c.name;
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 5; ++x) EXPECT_EQ(IndexAt(&p.gd, x, y), c.want[y][x]) << c.name;
    }
  }
  // An RLE4 literal of odd length: its bytes are padded to 16 bits, the next code follows.
  BmpSpec s;
  s.width = 4, s.height = 1, s.bits = 4, s.compression = 2, s.palette.assign(16, kBlack);
  s.pixels = {0, 3, 0xAB, 0xC0, 1, 0x50, 0, 1};
  Loaded p;
  Load(&p, "bmp", MakeBmp(s));
  ASSERT_EQ(p.bits, 1);
  EXPECT_EQ(IndexAt(&p.gd, 0, 0), 0xA);
  EXPECT_EQ(IndexAt(&p.gd, 2, 0), 0xC);
  EXPECT_EQ(IndexAt(&p.gd, 3, 0), 0x5);
  // Data that end before the last row fail.
  s.pixels = {2, 0x11};
  Loaded cut;
  Load(&cut, "bmp", MakeBmp(s));
  EXPECT_EQ(cut.bits, 0);
}

// 16 and 32 bits become 24-bit colour: the standard layouts, masks of any width (the field's
// largest value is full intensity), alpha over white.
TEST(Bmp, SixteenAndThirtyTwoBitPixelsBecomeTrueColour) {
  auto le = [](uint32_t v, int bytes) {
    Bytes b;
    for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
    return b;
  };
  struct Case {
    const char* name;
    int bits;
    uint32_t compression, headerSize;
    std::vector<uint32_t> masks;
    uint32_t pixel;
    Rgb want;
  } cases[] = {
      {"5-5-5", 16, 0, 40, {}, 0x7C00 | 0x10, Rgb{255, 0, 132}},
      {"5-6-5 after the header", 16, 3, 40, {0xF800, 0x07E0, 0x001F}, 0x07E0, kGreen},
      {"2-3-1 in a 52-byte header", 16, 3, 52, {0x30, 0x0E, 0x01}, 0x31, Rgb{255, 0, 255}},
      {"32 bits standard", 32, 0, 40, {}, 0x00102030, Rgb{0x10, 0x20, 0x30}},
      {"32 bits ignores the fourth byte", 32, 0, 40, {}, 0x7F102030, Rgb{0x10, 0x20, 0x30}},
      {"alpha 0 over white", 32, 3, 56, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0x00FF0000, kWhite},
      {"half alpha over white",
       32,
       3,
       124,
       {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
       0x80000000,
       Rgb{127, 127, 127}},
  };
  for (const Case& c : cases) {
    BmpSpec s;
    s.width = 1, s.height = 1, s.bits = c.bits, s.compression = c.compression;
    s.headerSize = c.headerSize, s.masks = c.masks;
    s.rowsTopDown = {le(c.pixel, c.bits / 8)};
    Loaded p;
    Load(&p, "bmp", MakeBmp(s));
    ASSERT_EQ(p.bits, 1) << c.name;
    EXPECT_EQ(p.gd.BitsPerPixel, 24) << c.name;
    EXPECT_EQ(PixelAt(&p.gd, 0, 0), c.want) << c.name;
  }
}

TEST(Bmp, TwoBitPicturesBecomeFourBitIndexesAndShortColourTablesEndInBlack) {
  BmpSpec s;
  s.width = 4, s.height = 1, s.bits = 2;
  s.palette = {kRed, kGreen, kBlue};  // one entry short of four
  s.rowsTopDown = {{0x1B}};           // indexes 0, 1, 2, 3
  Loaded p;
  Load(&p, "bmp", MakeBmp(s));
  ASSERT_EQ(p.bits, 1);
  EXPECT_EQ(p.gd.DibBits, 4);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(IndexAt(&p.gd, x, 0), x);
  EXPECT_EQ(PixelAt(&p.gd, 2, 0), kBlue);
  EXPECT_EQ(PixelAt(&p.gd, 3, 0), kBlack);  // beyond the table, not the pixel bytes
}

TEST(Bmp, Os2HeadersOfSixteenAndSixtyFourBytesRead) {
  for (uint32_t size : {16u, 64u}) {
    BmpSpec s;
    s.width = 2, s.height = 1, s.bits = 8, s.headerSize = size;
    s.palette.assign(256, kBlack);
    s.palette[1] = kGreen;
    s.rowsTopDown = {{1, 0}};
    Loaded p;
    Load(&p, "bmp", MakeBmp(s));
    ASSERT_EQ(p.bits, 1) << size;
    EXPECT_EQ(PixelAt(&p.gd, 0, 0), kGreen) << size;
    EXPECT_EQ(PixelAt(&p.gd, 1, 0), kBlack) << size;
  }
  // Compression 3 of an OS/2 header is Huffman coding, not bit fields.
  BmpSpec huffman;
  huffman.width = 2, huffman.height = 1, huffman.bits = 1, huffman.headerSize = 64;
  huffman.compression = 3, huffman.rowsTopDown = {{0}};
  TessClearRefusal();
  Loaded p;
  Load(&p, "bmp", MakeBmp(huffman));
  EXPECT_EQ(p.info, 0);
  char text[512];
  EXPECT_EQ(TessGetRefusal(text, sizeof text), TESS_REFUSE_UNSUPPORTED);
  EXPECT_NE(std::string(text).find("Huffman"), std::string::npos) << text;
}

// OS/2 24-bit run lengths: a count and one blue, green, red triple, or the RLE escapes with
// literal triples padded to 16 bits.
TEST(Bmp, Os2RunLengthsOfTwentyFourBits) {
  BmpSpec s;
  s.width = 4, s.height = 3, s.bits = 24, s.headerSize = 64, s.compression = 4;
  s.pixels = {
      2, 0,   0,   255,                              // two red (the bottom row)
      0, 0,                                          // end of line
      0, 3,   255, 0,   0, 0, 255, 0, 0, 0, 255, 0,  // blue, green, red; one pad byte
      1, 255, 255, 255,                              // one white
      0, 2,   1,   0,                                // delta: right 1 (past the edge), no row
      0, 0,                                          // end of line: the middle row ends
      5, 0,   255, 0,                                // five green past the right edge
      0, 1,                                          // end of bitmap
  };
  Loaded p;
  Load(&p, "bmp", MakeBmp(s));
  ASSERT_EQ(p.bits, 1);
  EXPECT_EQ(p.gd.DibBits, 24);
  const std::vector<std::vector<Rgb>> want = {
      {kGreen, kGreen, kGreen, kGreen},
      {kBlue, kGreen, kRed, kWhite},
      {kRed, kRed, kBlack, kBlack},
  };
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(&p.gd, x, y), want[y][x]) << x << "," << y;
  }
}

// An embedded JPEG stream is the picture, top row first whatever the height's sign; a grey
// stream shows grey; a stream of another size than the header's, or one cut in its own header,
// is refused with the reason.
TEST(Bmp, EmbeddedJpegIsThePictureTopRowFirst) {
  auto halves = [](int, int y) { return y < 8 ? Rgb{255, 0, 0} : Rgb{0, 0, 255}; };
  auto grey = [](int, int) { return Rgb{100, 0, 0}; };
  auto near = [](Rgb a, Rgb b) {
    for (int k = 0; k < 3; ++k) {
      if (std::abs(a[k] - b[k]) > 6) return false;
    }
    return true;
  };
  auto bmp = [](const Bytes& jpeg, int width, int height) {
    BmpSpec s;
    s.width = width, s.height = height, s.bits = 0, s.compression = 4, s.pixels = jpeg;
    return MakeBmp(s);
  };
  for (int heightSign : {1, -1}) {
    Bytes file = bmp(MakeJpeg(16, 16, 3, halves), 16, 16);
    Put32(file, 22, uint32_t(16 * heightSign));
    Loaded p;
    Load(&p, "bmp", file);
    ASSERT_EQ(p.bits, 1) << heightSign;
    EXPECT_EQ(p.gd.BitsPerPixel, 24);
    EXPECT_TRUE(near(PixelAt(&p.gd, 3, 0), kRed)) << heightSign;
    EXPECT_TRUE(near(PixelAt(&p.gd, 15, 15), kBlue)) << heightSign;
  }
  Loaded g;
  Load(&g, "bmp", bmp(MakeJpeg(5, 3, 1, grey), 5, 3));
  ASSERT_EQ(g.bits, 1);
  EXPECT_TRUE(near(PixelAt(&g.gd, 4, 2), (Rgb{100, 100, 100})));

  Bytes cut = MakeJpeg(16, 16, 3, halves);
  cut.resize(40);
  struct Case {
    Bytes file;
    const char* says;
  } cases[] = {
      {bmp(MakeJpeg(16, 16, 3, halves), 17, 16), "JPEG is 16 x 16 pixels, the header says 17 x 16"},
      {bmp(cut, 16, 16), "embedded JPEG cannot be decoded"},
  };
  for (const Case& c : cases) {
    TessClearRefusal();
    Loaded p;
    Load(&p, "bmp", c.file);
    EXPECT_EQ(p.info, 0) << c.says;
    char text[512];
    EXPECT_EQ(TessGetRefusal(text, sizeof text), TESS_REFUSE_DAMAGED) << c.says;
    EXPECT_NE(std::string(text).find(c.says), std::string::npos) << text;
  }
}

// A pixel data offset inside the headers is read as the pixels right after the colour table,
// whose length the colours used give (else the depth).
TEST(Bmp, PixelOffsetInsideTheHeaderMeansAfterTheColourTable) {
  struct Case {
    int bits;
    size_t entries;
    uint32_t coloursUsed;
  } cases[] = {{1, 2, 2}, {8, 3, 3}, {8, 256, 0}, {24, 0, 0}};
  for (const Case& c : cases) {
    BmpSpec s;
    s.width = 8, s.height = 2, s.bits = c.bits;
    s.palette.assign(c.entries, kGreen);
    const Bytes bytes = c.bits == 1 ? Bytes{0x81} : Bytes(size_t(8) * c.bits / 8, 1);
    s.rowsTopDown = {bytes, Bytes(bytes.size(), 0)};
    Bytes file = MakeBmp(s);
    Put32(file, 46, c.coloursUsed);
    for (uint32_t offset : {0u, 2u, 53u}) {
      Put32(file, 10, offset);
      Loaded p;
      Load(&p, "bmp", file);
      ASSERT_EQ(p.bits, 1) << c.bits << " " << offset;
      if (c.bits == 24) {
        EXPECT_EQ(PixelAt(&p.gd, 0, 0), (Rgb{1, 1, 1}));
        EXPECT_EQ(PixelAt(&p.gd, 0, 1), kBlack);
      } else {
        EXPECT_EQ(IndexAt(&p.gd, 0, 0), 1) << c.bits << " " << offset;
        EXPECT_EQ(IndexAt(&p.gd, 1, 0), c.bits == 1 ? 0 : 1) << c.bits << " " << offset;
        EXPECT_EQ(IndexAt(&p.gd, 7, 1), 0) << c.bits << " " << offset;
      }
    }
  }
}

// ---- PCX -------------------------------------------------------------------------------------

TEST(Pcx, RunCountZeroConsumesItsByteAndWritesNothing) {
  PcxSpec s;
  s.width = 2, s.bytesPerLine = 2, s.version = 5;
  s.encoded = {0xC0, 0x55, 0x09, 0xC1, 0x0A};  // nothing, 9, 10
  s.vgaPalette.assign(256, kBlack);
  s.vgaPalette[9] = kRed, s.vgaPalette[10] = kGreen;
  Loaded p;
  Load(&p, "pcx", MakePcx(s));
  ASSERT_EQ(p.bits, 1);
  EXPECT_EQ(PixelAt(&p.gd, 0, 0), kRed);
  EXPECT_EQ(PixelAt(&p.gd, 1, 0), kGreen);
}

TEST(Pcx, SixteenColourPlanesCombineWithPlaneZeroLowest) {
  PcxSpec s;
  s.version = 5, s.bits = 1, s.planes = 4, s.width = 8, s.bytesPerLine = 1;
  for (int i = 0; i < 16; ++i) s.headerPalette.push_back(Rgb{uint8_t(i * 16), 0, 0});
  // Planes 0..3 of one scan line: pixel x's index has bit k from plane k.
  s.encoded = PcxEncode({0x80, 0x40, 0x20, 0x11});
  Loaded p;
  Load(&p, "pcx", MakePcx(s));
  ASSERT_EQ(p.bits, 1);
  EXPECT_EQ(p.gd.BitsPerPixel, 4);
  EXPECT_EQ(p.gd.DibBits, 4);
  int expect[8] = {1, 2, 4, 8, 0, 0, 0, 8};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(IndexAt(&p.gd, x, 0), expect[x]) << x;
  EXPECT_EQ(PixelAt(&p.gd, 3, 0), (Rgb{128, 0, 0}));
}

TEST(Pcx, PalettesByVersionAndMarker) {
  PcxSpec s;
  s.width = 1, s.bytesPerLine = 1, s.encoded = {3};
  s.headerPalette = {kBlack, kBlack, kBlack, kBlue};
  s.version = 5;
  Bytes noMarker = MakePcx(s);
  noMarker.resize(128 + 1 + 769, 0x11);  // long enough, but no 0x0C at end - 769
  Loaded header16;
  Load(&header16, "pcx", noMarker);
  ASSERT_EQ(header16.bits, 1);
  EXPECT_EQ(PixelAt(&header16.gd, 0, 0), kBlue);

  s.vgaPalette.assign(256, kBlack);
  s.vgaPalette[3] = kGreen;
  Loaded vga;
  Load(&vga, "pcx", MakePcx(s));
  EXPECT_EQ(PixelAt(&vga.gd, 0, 0), kGreen);

  PcxSpec v3;
  v3.version = 3, v3.bits = 4, v3.width = 2, v3.bytesPerLine = 1, v3.encoded = {0x0F};
  v3.headerPalette = {kRed};
  Loaded builtIn;
  Load(&builtIn, "pcx", MakePcx(v3));
  ASSERT_EQ(builtIn.bits, 1);
  EXPECT_EQ(PixelAt(&builtIn.gd, 0, 0), kBlack);  // built-in entry 0
  EXPECT_EQ(PixelAt(&builtIn.gd, 1, 0), kWhite);  // built-in entry 15
}

TEST(Pcx, TrueColourPlanesAndOneBitLines) {
  PcxSpec s;
  s.version = 5, s.planes = 3, s.width = 2, s.bytesPerLine = 2;
  s.encoded = PcxEncode({10, 11, 20, 21, 30, 31});  // red plane, green plane, blue plane
  Loaded p;
  Load(&p, "pcx", MakePcx(s));
  ASSERT_EQ(p.bits, 1);
  EXPECT_EQ(p.gd.BitsPerPixel, 24);
  EXPECT_EQ(PixelAt(&p.gd, 1, 0), (Rgb{11, 21, 31}));

  PcxSpec mono;
  mono.bits = 1, mono.width = 9, mono.height = 2, mono.bytesPerLine = 2;
  mono.headerPalette = {kRed, kGreen};
  mono.encoded = PcxEncode({0x80, 0x80, 0x00, 0x00});
  Loaded m;
  Load(&m, "pcx", MakePcx(mono));
  ASSERT_EQ(m.bits, 1);
  EXPECT_EQ(PixelAt(&m.gd, 0, 0), kWhite);
  EXPECT_EQ(PixelAt(&m.gd, 8, 0), kWhite);
  EXPECT_EQ(PixelAt(&m.gd, 1, 0), kBlack);
  EXPECT_EQ(PixelAt(&m.gd, 0, 1), kBlack);
}

TEST(Pcx, EarlyEndAndRunsAcrossTheLineFail) {
  PcxSpec s;
  s.width = 4, s.height = 2, s.bytesPerLine = 4, s.version = 2;
  s.encoded = {0xC4, 1};  // the first line only
  Loaded early;
  Load(&early, "pcx", MakePcx(s));
  EXPECT_EQ(early.info, 1);
  EXPECT_EQ(early.bits, 0);

  s.encoded = {0xC5, 1, 0xC3, 1};  // five bytes into a four-byte line
  Loaded across;
  Load(&across, "pcx", MakePcx(s));
  EXPECT_EQ(across.bits, 0);

  s.encoded = {0xC4, 1, 0xC4, 2};
  Loaded exact;
  Load(&exact, "pcx", MakePcx(s));
  EXPECT_EQ(exact.bits, 1);
}

TEST(Pcx, RefusesInconsistentHeaders) {
  auto make = [](int bits, int planes, int width, int bpl, int xmaxDelta = 0) {
    PcxSpec s;
    s.bits = bits, s.planes = planes, s.width = width, s.bytesPerLine = bpl;
    Bytes f = MakePcx(s);
    if (xmaxDelta) Put16(f, 8, 2), Put16(f, 4, 5);
    return f;
  };
  struct Case {
    const char* name;
    Bytes file;
  } cases[] = {
      {"8 bits in 4 planes", make(8, 4, 4, 4)},
      {"2 bits in 2 planes", make(2, 2, 4, 4)},
      {"lines shorter than the width", make(8, 1, 10, 4)},
      {"xmax below xmin", make(8, 1, 4, 4, 1)},
      {"no signature", Bytes(128, 0)},
      {"short header", Bytes{0x0A, 5, 1, 8}},
  };
  for (const Case& c : cases) {
    Loaded p;
    Load(&p, "pcx", c.file);
    EXPECT_EQ(p.info, 0) << c.name;
  }
}

// ---- TIFF ------------------------------------------------------------------------------------

std::vector<TiffEntry> GreyEntries(uint32_t w, uint32_t h, uint32_t bps, uint32_t photometric,
                                   uint32_t stripAt, uint32_t compression = 1) {
  return {{256, 3, {w}},           {257, 3, {h}},       {258, 3, {bps}}, {259, 3, {compression}},
          {262, 3, {photometric}}, {273, 4, {stripAt}}, {277, 3, {1}},   {278, 3, {h}}};
}

// FillOrder 2 keeps the first pixel in a byte's least significant bit: the bytes of the strip,
// PackBits control bytes included, are reversed before use, not shown scrambled.
TEST(Tiff, FillOrderTwoReversesTheBitsOfEveryByte) {
  struct Case {
    const char* name;
    uint32_t compression;
    Bytes strip;
  } cases[] = {
      {"uncompressed", 1, {0x01, 0x03}},
      {"PackBits", 32773, {0x80, 0x01, 0x03}},  // 0x80 reversed: literal of 2 bytes
  };
  for (const Case& c : cases) {
    std::vector<TiffEntry> e = GreyEntries(16, 1, 1, 1, 300, c.compression);
    e.insert(e.begin() + 5, TiffEntry{266, 3, {2}});
    Loaded p;
    Load(&p, "tif", MakeTiff(false, 8, e, {{300, c.strip}}));
    ASSERT_EQ(p.bits, 1) << c.name;
    std::string got;
    for (int x = 0; x < 16; ++x) got += char('0' + IndexAt(&p.gd, x, 0));
    EXPECT_EQ(got, "1000000011000000") << c.name;
  }
}

TEST(Tiff, BothByteOrdersAndStripsBeyond64K) {
  // Two strips of one row each, far into the file, in both byte orders.
  for (bool big : {false, true}) {
    const uint32_t s0 = 70000, s1 = 80000;
    Bytes offsets;
    Put32(offsets, 0, s0, big), Put32(offsets, 4, s1, big);
    std::vector<TiffEntry> e = {{256, 3, {2}}, {257, 4, {2}},      {258, 3, {8}},
                                {262, 3, {1}}, {273, 4, {s0, s1}}, {278, 3, {1}}};
    Bytes f = MakeTiff(big, 8, e, {{s0, {0, 255}}, {s1, {128, 64}}});
    Loaded p;
    Load(&p, "tif", f);
    ASSERT_EQ(p.bits, 1) << big;
    EXPECT_EQ(p.gd.TiffStripCount, 2);
    EXPECT_EQ(PixelAt(&p.gd, 0, 0), kBlack);
    EXPECT_EQ(PixelAt(&p.gd, 1, 0), kWhite);
    EXPECT_EQ(PixelAt(&p.gd, 0, 1), (Rgb{128, 128, 128}));
    EXPECT_EQ(PixelAt(&p.gd, 1, 1), (Rgb{64, 64, 64}));
  }
}

TEST(Tiff, ShortStripOffsetTableIsReadAsShorts) {
  std::vector<TiffEntry> e = {
      {256, 3, {1}}, {257, 3, {3}}, {258, 3, {8}}, {262, 3, {1}}, {273, 3, {200, 201, 202}},
      {278, 3, {1}}};
  Loaded p;
  Load(&p, "tif", MakeTiff(false, 8, e, {{200, {10, 20, 30}}}));
  ASSERT_EQ(p.bits, 1);
  EXPECT_EQ(IndexAt(&p.gd, 0, 2), 30);
}

TEST(Tiff, RgbTakesFirstBitsPerSampleAndSwapsToStoredOrder) {
  std::vector<TiffEntry> e = {{256, 3, {2}}, {257, 3, {1}},   {258, 3, {8, 8, 8}},
                              {262, 3, {2}}, {273, 4, {300}}, {277, 3, {3}}};
  Loaded p;
  Load(&p, "tif", MakeTiff(true, 8, e, {{300, {1, 2, 3, 4, 5, 6}}}));
  ASSERT_EQ(p.bits, 1);
  EXPECT_EQ(p.gd.BitsPerPixel, 24);
  EXPECT_EQ(PixelAt(&p.gd, 0, 0), (Rgb{1, 2, 3}));
  EXPECT_EQ(PixelAt(&p.gd, 1, 0), (Rgb{4, 5, 6}));
}

TEST(Tiff, OneBitWhiteIsZeroIsInverted) {
  for (uint32_t photometric : {0u, 1u}) {
    Loaded p;
    Load(&p, "tif", MakeTiff(false, 8, GreyEntries(3, 1, 1, photometric, 300), {{300, {0x40}}}));
    ASSERT_EQ(p.bits, 1);
    Rgb first = photometric == 0 ? kWhite : kBlack;
    Rgb second = photometric == 0 ? kBlack : kWhite;
    EXPECT_EQ(PixelAt(&p.gd, 0, 0), first) << photometric;
    EXPECT_EQ(PixelAt(&p.gd, 1, 0), second) << photometric;
  }
}

TEST(Tiff, GreyRampsSpanBlackToWhiteAndFollowPhotometric) {
  // 4 bits, two pixels: 0 and 15; 2 bits, four pixels: 0 1 2 3.
  Loaded four;
  Load(&four, "tif", MakeTiff(false, 8, GreyEntries(2, 1, 4, 1, 300), {{300, {0x0F}}}));
  ASSERT_EQ(four.bits, 1);
  EXPECT_EQ(PixelAt(&four.gd, 0, 0), kBlack);
  EXPECT_EQ(PixelAt(&four.gd, 1, 0), kWhite);
  Loaded two;
  Load(&two, "tif", MakeTiff(false, 8, GreyEntries(4, 1, 2, 0, 300), {{300, {0x1B}}}));
  ASSERT_EQ(two.bits, 1);
  EXPECT_EQ(two.gd.DibBits, 4);               // unpacked to one index per nibble
  EXPECT_EQ(PixelAt(&two.gd, 0, 0), kWhite);  // white is zero
  EXPECT_EQ(PixelAt(&two.gd, 1, 0), (Rgb{170, 170, 170}));
  EXPECT_EQ(PixelAt(&two.gd, 3, 0), kBlack);
}

TEST(Tiff, ColorMapScalesSixteenBitValuesAndKeepsEightBitMaps) {
  auto load = [](std::vector<uint32_t> map, Loaded* p) {
    std::vector<TiffEntry> e = GreyEntries(1, 1, 8, 3, 300);
    e.push_back({320, 3, map});
    Load(p, "tif", MakeTiff(true, 8, e, {{300, {1}}}));
  };
  std::vector<uint32_t> wide(3 * 256, 0);
  wide[1] = 0xFFFF, wide[2] = 0x8000, wide[3] = 0x1234, wide[256 + 1] = 0xFF00;
  Loaded p;
  load(wide, &p);
  ASSERT_EQ(p.bits, 1);
  EXPECT_EQ(p.gd.bTiffColorMap, 1);
  EXPECT_EQ(p.gd.Palette[1][0], 255);
  EXPECT_EQ(p.gd.Palette[2][0], 127);
  EXPECT_EQ(p.gd.Palette[3][0], 18);
  EXPECT_EQ(p.gd.Palette[1][1], 254);  // green of entry 1
  // Every value below 256: a map of 8-bit values, taken as they are.
  std::vector<uint32_t> narrow(3 * 256, 0);
  narrow[1] = 0xFF, narrow[2] = 0x80;
  Loaded q;
  load(narrow, &q);
  ASSERT_EQ(q.bits, 1);
  EXPECT_EQ(q.gd.Palette[1][0], 255);
  EXPECT_EQ(q.gd.Palette[2][0], 128);
}

TEST(Tiff, PackBitsRunsCopiesAndNoOps) {
  // 0x80 does nothing; 0xFE repeats the next byte 3 times; 0x01 copies two bytes.
  Loaded p;
  Load(&p, "tif",
       MakeTiff(false, 8, GreyEntries(5, 1, 8, 1, 300, 32773),
                {{300, {0x80, 0xFE, 7, 0x01, 8, 9}}}));
  ASSERT_EQ(p.bits, 1);
  int expect[5] = {7, 7, 7, 8, 9};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(IndexAt(&p.gd, x, 0), expect[x]);

  Loaded over;  // a run of 3 into a row of 2
  Load(&over, "tif", MakeTiff(false, 8, GreyEntries(2, 1, 8, 1, 300, 32773), {{300, {0xFE, 7}}}));
  EXPECT_EQ(over.bits, 0);
}

TEST(Tiff, RefusesWhatItCannotReadAndSaysWhy) {
  auto with = [](std::vector<TiffEntry> e, uint16_t tag, uint32_t v) {
    for (TiffEntry& x : e)
      if (x.tag == tag) x.values = {v};
    return MakeTiff(false, 8, e, {{300, {1, 2, 3, 4}}});
  };
  std::vector<TiffEntry> grey = GreyEntries(2, 2, 8, 1, 300);
  Bytes badOrder = MakeTiff(false, 8, grey, {{300, {1, 2, 3, 4}}});
  badOrder[0] = 'X';
  Bytes farDirectory = MakeTiff(false, 8, grey, {{300, {1, 2, 3, 4}}});
  Put32(farDirectory, 4, 0x7FFFFFFF);
  struct Case {
    const char* name;
    Bytes file;
    int info, bits, code;
    const char* says;
  } cases[] = {
      {"unknown compression", with(grey, 259, 12345), 0, 0, TESS_REFUSE_UNSUPPORTED,
       "compression 12345"},
      {"LZW codes that are not LZW", with(grey, 259, 5), 1, 0, TESS_REFUSE_DAMAGED, "TIFF"},
      {"no strips", with(grey, 273, 0), 0, 0, TESS_REFUSE_DAMAGED, "TIFF"},
      {"byte order", badOrder, 0, 0, TESS_REFUSE_NOT_FORMAT, "not a TIFF"},
      {"strip beyond the file", with(grey, 273, 5000), 1, 0, TESS_REFUSE_DAMAGED, "row 0"},
      {"directory beyond the file", farDirectory, 0, 0, TESS_REFUSE_DAMAGED, "outside"},
  };
  for (const Case& c : cases) {
    TessClearRefusal();
    Loaded p;
    Load(&p, "tif", c.file);
    EXPECT_EQ(p.info, c.info) << c.name;
    EXPECT_EQ(p.bits, c.bits) << c.name;
    char text[512];
    EXPECT_EQ(TessGetRefusal(text, sizeof text), c.code) << c.name << ": " << text;
    EXPECT_NE(std::string(text).find(c.says), std::string::npos) << c.name << ": " << text;
  }
}

TEST(Tiff, ColourMapAndStripTablesOutsideTheFileAreRefused) {
  std::vector<TiffEntry> e = GreyEntries(1, 1, 8, 3, 300);
  e.push_back({320, 3, std::vector<uint32_t>(768, 0)});
  Bytes f = MakeTiff(false, 8, e, {{300, {1}}});
  // Point the colour map's offset far away.
  size_t entry = 8 + 2 + 12 * 8;
  Put32(f, entry + 8, 0x00FFFFFF);
  Loaded p;
  Load(&p, "tif", f);
  EXPECT_EQ(p.info, 0);
}

// ---- GIF -------------------------------------------------------------------------------------

GifSpec Gif(int w, int h, const Bytes& pixels, int minCode = 2) {
  GifSpec s;
  s.width = w, s.height = h, s.minCodeSize = minCode;
  s.globalBits = 2, s.global = {kBlack, kRed, kGreen, kBlue};
  s.data = PackGifCodes(GifEncode(pixels, minCode));
  return s;
}

TEST(Gif, DecodesThroughExtensionsAndLocalTableWins) {
  GifSpec s = Gif(3, 2, {1, 2, 3, 3, 2, 1});
  // A comment and a graphic control extension before the image.
  s.before = {0x21, 0xFE, 3, 'a', 'b', 'c', 0, 0x21, 0xF9, 4, 0, 0, 0, 0, 0};
  Loaded global;
  Load(&global, "gif", MakeGif(s));
  ASSERT_EQ(global.bits, 1);
  EXPECT_EQ(global.gd.BitsPerPixel, 2);
  EXPECT_EQ(PixelAt(&global.gd, 0, 0), kRed);
  EXPECT_EQ(PixelAt(&global.gd, 2, 1), kRed);
  EXPECT_EQ(PixelAt(&global.gd, 2, 0), kBlue);

  s.localBits = 3, s.local = {kWhite, kBlue, kGreen, kRed};
  Loaded local;
  Load(&local, "gif", MakeGif(s));
  ASSERT_EQ(local.bits, 1);
  EXPECT_EQ(local.gd.BitsPerPixel, 3);
  EXPECT_EQ(PixelAt(&local.gd, 0, 0), kBlue);
  EXPECT_EQ(PixelAt(&local.gd, 2, 0), kRed);
}

TEST(Gif, TwoColourPictureIsBlackAndWhite) {
  GifSpec s = Gif(9, 1, {0, 1, 0, 0, 0, 0, 0, 0, 1});
  s.globalBits = 1, s.global = {kRed, kGreen};
  Loaded p;
  Load(&p, "gif", MakeGif(s));
  ASSERT_EQ(p.bits, 1);
  EXPECT_EQ(p.gd.DibBits, 1);
  EXPECT_EQ(PixelAt(&p.gd, 0, 0), kBlack);
  EXPECT_EQ(PixelAt(&p.gd, 1, 0), kWhite);
  EXPECT_EQ(PixelAt(&p.gd, 8, 0), kWhite);
}

TEST(Gif, InterlacedRowsArriveInFourPasses) {
  // Row r of the file carries value r; ten rows arrive in the order 0 8 4 2 6 1 3 5 7 9.
  const int order[10] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
  Bytes pixels;
  for (int r = 0; r < 10; ++r) pixels.push_back(uint8_t(order[r]));
  GifSpec s = Gif(1, 10, pixels, 4);
  s.globalBits = 4;
  s.interlaced = true;
  Loaded p;
  Load(&p, "gif", MakeGif(s));
  ASSERT_EQ(p.bits, 1);
  for (int y = 0; y < 10; ++y) EXPECT_EQ(IndexAt(&p.gd, 0, y), y) << y;
}

TEST(Gif, CodeWidthGrowsAndAFullTableKeepsDecoding) {
  // 128 x 128 pixels of 8-bit noise fill the table several times over; the stream
  // with clear codes and the one that stays at 12 bits once full decode alike.
  const int n = 128;
  Bytes pixels(n * n);
  uint32_t v = 12345;
  for (auto& p : pixels) {
    v = v * 1103515245u + 12345u;
    p = uint8_t(v >> 24);
  }
  for (bool clearWhenFull : {true, false}) {
    GifSpec s;
    s.width = n, s.height = n, s.minCodeSize = 8, s.globalBits = 8;
    GifCodes codes = GifEncode(pixels, 8, clearWhenFull);
    int widest = 0;
    for (auto [c, w] : codes.codes) widest = std::max(widest, w);
    ASSERT_EQ(widest, 12);
    s.data = PackGifCodes(codes, 200);
    Loaded p;
    Load(&p, "gif", MakeGif(s));
    ASSERT_EQ(p.bits, 1) << clearWhenFull;
    int wrong = 0;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) wrong += IndexAt(&p.gd, x, y) != pixels[y * n + x];
    EXPECT_EQ(wrong, 0) << clearWhenFull;
  }
}

TEST(Gif, BadCodesAndMissingEndFail) {
  struct Case {
    const char* name;
    GifCodes codes;
  } cases[] = {
      // After clear, next free is 6: code 7 is beyond the table.
      {"code beyond the table", {{{4, 3}, {1, 3}, {7, 3}, {5, 3}}}},
      // The code being defined needs a previous code.
      {"next free code first", {{{4, 3}, {6, 3}, {5, 3}}}},
      {"no end code", {{{4, 3}, {1, 3}, {2, 3}}}},
  };
  for (const Case& c : cases) {
    GifSpec s = Gif(2, 1, {});
    s.data = PackGifCodes(c.codes);
    Loaded p;
    Load(&p, "gif", MakeGif(s));
    EXPECT_EQ(p.info, 1) << c.name;
    EXPECT_EQ(p.bits, 0) << c.name;
  }
  // An empty sub-block ends the image data: the end code in the block after it is not read.
  Bytes packed = PackGifCodes({{{4, 3}, {1, 3}, {2, 3}, {5, 3}}});
  ASSERT_EQ(packed.size(), 4u);  // 12 bits: one block of two bytes
  GifSpec s = Gif(2, 1, {});
  s.data = {1, packed[1], 0, 1, packed[2], 0};
  Loaded p;
  Load(&p, "gif", MakeGif(s));
  EXPECT_EQ(p.bits, 0);
  s.data = {1, packed[1], 1, packed[2], 0};
  Loaded split;
  Load(&split, "gif", MakeGif(s));
  EXPECT_EQ(split.bits, 1);  // codes cross sub-blocks
}

TEST(Gif, CodeAfterClearAddsNoEntry) {
  // clear, 1, clear, 2, 6: had "2" after the second clear added an entry (1,2) at 6, code 6
  // would decode as 1 2; with no entry, 6 is the code being defined: 2 2.
  GifSpec s = Gif(4, 1, {});
  s.data = PackGifCodes({{{4, 3}, {1, 3}, {4, 3}, {2, 3}, {6, 3}, {5, 3}}});
  Loaded p;
  Load(&p, "gif", MakeGif(s));
  ASSERT_EQ(p.bits, 1);
  int expect[4] = {1, 2, 2, 2};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(IndexAt(&p.gd, x, 0), expect[x]) << x;
}

TEST(Gif, RefusesFilesWithoutImageOrWithBadSizes) {
  GifSpec ok = Gif(2, 2, {0, 1, 2, 3});
  Bytes noImage = MakeGif(ok);
  noImage.resize(13 + 12);  // screen and global table only
  Bytes zeroWidth = MakeGif(Gif(0, 2, {}));
  Bytes badCodeSize = MakeGif(ok);
  badCodeSize[13 + 12 + 10] = 12;  // the minimum code size byte after the descriptor
  Loaded a, b, c;
  Load(&a, "gif", noImage);
  Load(&b, "gif", zeroWidth);
  Load(&c, "gif", badCodeSize);
  EXPECT_EQ(a.info, 0);
  EXPECT_EQ(b.info, 0);
  EXPECT_EQ(c.info, 1);
  EXPECT_EQ(c.bits, 0);
}

}  // namespace

namespace {

// A header claiming 65535 x 65535 pixels passes the header reader but gets no block: nothing is
// allocated and no row is read.
TEST(Limits, HugeDimensionsGetNoBlockInAnyFormat) {
  BmpSpec bmp;
  bmp.width = 65535, bmp.height = 65535, bmp.bits = 24;
  Bytes bmpFile = MakeBmp(bmp);
  PcxSpec pcx;
  pcx.width = 65535, pcx.height = 65535, pcx.bytesPerLine = 65535, pcx.version = 2;
  Bytes tiff = MakeTiff(false, 8, GreyEntries(65535, 65535, 8, 1, 300), {{300, {1}}});
  GifSpec gif = Gif(65535, 65535, {});
  struct Case {
    const char* ext;
    Bytes file;
  } cases[] = {{"bmp", bmpFile}, {"pcx", MakePcx(pcx)}, {"tif", tiff}, {"gif", MakeGif(gif)}};
  for (const Case& c : cases) {
    Loaded p;
    Load(&p, c.ext, c.file);
    EXPECT_EQ(p.info, 1) << c.ext;
    EXPECT_EQ(p.gd.hBits, nullptr) << c.ext;
    EXPECT_EQ(p.bits, 0) << c.ext;
  }
}

}  // namespace

namespace {

// The pixel reader reads the header again: when the file has changed since the header reader
// ran (a wider picture of the same height and depth), the block made for the old header is
// too short for its rows, and the read fails instead of writing past them.
TEST(Limits, PixelsOfAWiderFileThanTheBlockWasMadeForAreRefused) {
  auto pcx = [](int width) {
    PcxSpec s;
    s.version = 5, s.planes = 3, s.width = width, s.bytesPerLine = width;
    s.encoded = PcxEncode(Bytes(3 * static_cast<size_t>(width), 7));
    return MakePcx(s);
  };
  auto tiff = [](uint32_t width) {  // 2-bit grey, repacked to one index per nibble
    return MakeTiff(false, 8, GreyEntries(width, 1, 2, 1, 300),
                    {{300, Bytes((width * 2 + 7) / 8, 0x55)}});
  };
  auto gif = [](int width) { return MakeGif(Gif(width, 1, Bytes(width, 1))); };
  BmpSpec narrowBmp, wideBmp;
  narrowBmp.bits = wideBmp.bits = 24, narrowBmp.width = 2, wideBmp.width = 400;
  narrowBmp.rowsTopDown = {Bytes(6, 1)};
  wideBmp.rowsTopDown = {Bytes(1200, 1)};
  struct Case {
    const char* ext;
    Bytes narrow, wide;
  } cases[] = {
      {"pcx", pcx(2), pcx(400)},
      {"tif", tiff(2), tiff(400)},
      {"gif", gif(2), gif(400)},
      {"bmp", MakeBmp(narrowBmp), MakeBmp(wideBmp)},
  };
  for (const Case& c : cases) {
    std::string path = std::string("picture.") + c.ext;
    const graph::ReaderPair* pair = graph::FindReaderPair(path.c_str());
    ASSERT_NE(pair, nullptr) << c.ext;
    Loaded p;
    tess::ByteCursor narrow(c.narrow.data(), c.narrow.size());
    ASSERT_EQ(pair->readInfoFrom(&p.gd, narrow), 1) << c.ext;
    ASSERT_EQ(AllocPictureRows(&p.gd), 1) << c.ext;
    tess::ByteCursor wide(c.wide.data(), c.wide.size());
    EXPECT_EQ(pair->readBitsFrom(&p.gd, wide), 0) << c.ext;
    // The unchanged file still reads.
    ASSERT_EQ(pair->readInfoFrom(&p.gd, narrow), 1) << c.ext;
    EXPECT_EQ(pair->readBitsFrom(&p.gd, narrow), 1) << c.ext;
  }
}

}  // namespace
