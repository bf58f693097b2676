// Bitmaps, DIBs and palettes: round trips at every depth, the partial-band scan-line rule,
// stretching with a negative destination, colours on 8-, 4- and 1-bit displays, capabilities.
#include <climits>
#include <cstring>
#include <vector>

#include "gdi_test_util.h"

namespace {

struct DibBuf {
  std::vector<unsigned char> info;  // header + 256 colours
  std::vector<unsigned char> bits;
  BITMAPINFO* bi() { return reinterpret_cast<BITMAPINFO*>(info.data()); }
  DibBuf(int w, int h, int bpp) : info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD)) {
    bi()->bmiHeader = BITMAPINFOHEADER{40, w, h, 1, static_cast<WORD>(bpp), BI_RGB, 0, 0, 0, 0, 0};
    bits.assign(
        ((static_cast<size_t>(w) * bpp + 31) / 32) * 4 * static_cast<size_t>(h < 0 ? -h : h), 0);
  }
  size_t Stride() const {
    auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(info.data());
    return ((static_cast<size_t>(h->biWidth) * h->biBitCount + 31) / 32) * 4;
  }
};

using Dibs = ScreenFixture;

// A DIB of each depth with the colour table the display reads back with: it survives
// CreateDIBitmap and GetDIBits byte for byte, padding included.
TEST_F(Dibs, RoundTripAtEveryDepth) {
  for (int bpp : {1, 4, 8, 24}) {
    int screenDepth = bpp == 24 ? 24 : bpp;
    Use(64, 64, screenDepth);
    const int w = 13, h = 7;
    HBITMAP probe = CreateCompatibleBitmap(dc, w, h);
    DibBuf in(w, h, bpp);
    ASSERT_EQ(GetDIBits(dc, probe, 0, h, nullptr, in.bi(), DIB_RGB_COLORS), h) << bpp;
    EXPECT_EQ(in.bi()->bmiHeader.biSizeImage, in.bits.size());
    DeleteObject(probe);
    unsigned seed = 7;
    for (size_t r = 0; r < static_cast<size_t>(h); ++r)
      for (size_t i = 0; i < (static_cast<size_t>(w) * bpp + 7) / 8; ++i) {
        seed = seed * 1103515245u + 12345u;
        unsigned char v = static_cast<unsigned char>(seed >> 16);
        // At 8 bits only the 20 static entries of the system palette are in use.
        if (bpp == 8) v = static_cast<unsigned char>(v % 20 < 10 ? v % 20 : 236 + v % 20);
        in.bits[r * in.Stride() + i] = v;
      }
    // Clear the bits past the row's last pixel, which a DIB leaves undefined.
    int used = w * bpp;
    for (size_t r = 0; r < static_cast<size_t>(h); ++r) {
      if (used % 8)
        in.bits[r * in.Stride() + used / 8] &= static_cast<unsigned char>(0xFF << (8 - used % 8));
      for (size_t i = (used + 7) / 8; i < in.Stride(); ++i) in.bits[r * in.Stride() + i] = 0;
    }
    HBITMAP bm =
        CreateDIBitmap(dc, &in.bi()->bmiHeader, CBM_INIT, in.bits.data(), in.bi(), DIB_RGB_COLORS);
    ASSERT_NE(bm, nullptr);
    BITMAP info;
    ASSERT_EQ(GetObject(bm, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, w);
    EXPECT_EQ(info.bmPlanes * info.bmBitsPixel, screenDepth);
    DibBuf out(w, h, bpp);
    ASSERT_EQ(GetDIBits(dc, bm, 0, h, out.bits.data(), out.bi(), DIB_RGB_COLORS), h);
    EXPECT_EQ(out.bits, in.bits) << bpp;
    // Top-down: the same rows, in the other order.
    DibBuf td(w, -h, bpp);
    std::memcpy(td.info.data() + 40, in.info.data() + 40, 256 * 4);
    for (int r = 0; r < h; ++r)
      std::memcpy(&td.bits[r * in.Stride()], &in.bits[(h - 1 - r) * in.Stride()], in.Stride());
    ASSERT_EQ(SetDIBits(dc, bm, 0, h, td.bits.data(), td.bi(), DIB_RGB_COLORS), h);
    ASSERT_EQ(GetDIBits(dc, bm, 0, h, out.bits.data(), out.bi(), DIB_RGB_COLORS), h);
    EXPECT_EQ(out.bits, in.bits) << bpp << " top-down";
    DeleteObject(bm);
  }
}

DibBuf Ramp(int w, int h) {
  // Stored row r (bottom-up) is red r * 10, column c green c * 20.
  DibBuf d(w, h, 24);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      unsigned char* p = &d.bits[r * d.Stride() + c * 3];
      p[0] = 0, p[1] = static_cast<unsigned char>(c * 20),
      p[2] = static_cast<unsigned char>(r * 10);
    }
  return d;
}
DWORD RampAt(int storedRow, int col) {
  return static_cast<DWORD>((storedRow * 10) << 16 | (col * 20) << 8);
}

// The partial band: the header says 10 rows, three scan lines are passed from a pointer into the
// middle of the block; destination row yDest + (ySrc + h - 1 - s) gets scan line s, so the rows
// shown top-down are picture rows 4, 5, 6.
TEST_F(Dibs, SetDIBitsToDeviceShowsAPartialBand) {
  const int H = 10, L = 3, Y = 4, X = 1;
  DibBuf d = Ramp(5, H);
  const unsigned char* start = d.bits.data() + (H - L - Y) * d.Stride();
  EXPECT_EQ(SetDIBitsToDevice(dc, 1, 0, 4, L, X, 0, 0, L, start, d.bi(), DIB_RGB_COLORS), L);
  for (int j = 0; j < L; ++j) {
    int pictureRow = Y + j, stored = H - 1 - pictureRow;
    EXPECT_EQ(ScreenRGB(1, j), RampAt(stored, X)) << j;
    EXPECT_EQ(ScreenRGB(4, j), RampAt(stored, X + 3)) << j;
  }
  EXPECT_EQ(ScreenRGB(0, 0), 0xFFFFFFu);  // drawn one pixel from the left edge
  EXPECT_EQ(ScreenRGB(1, L), 0xFFFFFFu);
}

TEST_F(Dibs, StretchDIBitsMagnifiesAndClipsANegativeDestination) {
  const int H = 6, z = 3, Y = 2;
  DibBuf d = Ramp(4, H);
  EXPECT_EQ(StretchDIBits(dc, 0, -Y * z, 4 * z, H * z, 0, 0, 4, H, d.bits.data(), d.bi(),
                          DIB_RGB_COLORS, SRCCOPY),
            H);
  for (int y = 0; y < (H - Y) * z; ++y) {
    int pictureRow = (y + Y * z) / z;
    EXPECT_EQ(ScreenRGB(z * 2 + 1, y), RampAt(H - 1 - pictureRow, 2)) << y;
  }
  EXPECT_EQ(ScreenRGB(0, (H - Y) * z), 0xFFFFFFu);
}

TEST_F(Dibs, ShrinkingAveragesInHalftoneModeAndDropsInTheOthers) {
  // Columns black, white, black, white over two rows, shrunk to 2 x 1: halftone greys each
  // pair, the other modes keep one column of each pair.
  DibBuf d(4, 2, 24);
  for (size_t row = 0; row < 2; ++row)
    for (int x = 1; x < 4; x += 2) std::memset(&d.bits[row * d.Stride() + 3 * x], 0xFF, 3);
  struct Case {
    int mode;
    DWORD left, right;
  };
  for (Case c : {Case{HALFTONE, 0x808080, 0x808080}, Case{COLORONCOLOR, 0, 0}}) {
    SCOPED_TRACE(c.mode);
    SetStretchBltMode(dc, c.mode);
    EXPECT_EQ(
        StretchDIBits(dc, 10, 10, 2, 1, 0, 0, 4, 2, d.bits.data(), d.bi(), DIB_RGB_COLORS, SRCCOPY),
        2);
    EXPECT_EQ(ScreenRGB(10, 10), c.left);
    EXPECT_EQ(ScreenRGB(11, 10), c.right);
    EXPECT_EQ(ScreenRGB(12, 10), 0xFFFFFFu);
  }
  // Enlarged, halftone copies pixels as the other modes do.
  SetStretchBltMode(dc, HALFTONE);
  StretchDIBits(dc, 20, 10, 8, 2, 0, 0, 4, 2, d.bits.data(), d.bi(), DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(ScreenRGB(20, 10), 0u);
  EXPECT_EQ(ScreenRGB(22, 11), 0xFFFFFFu);
  SetStretchBltMode(dc, BLACKONWHITE);
}

TEST_F(Dibs, MalformedHeadersAreRefused) {
  DibBuf d(4, 4, 24);
  struct Case {
    const char* what;
    void (*mutate)(BITMAPINFOHEADER&);
  } cases[] = {
      {"bit count 3", [](BITMAPINFOHEADER& h) { h.biBitCount = 3; }},
      {"negative width", [](BITMAPINFOHEADER& h) { h.biWidth = -4; }},
      {"most negative height", [](BITMAPINFOHEADER& h) { h.biHeight = INT_MIN; }},
      {"header size 0", [](BITMAPINFOHEADER& h) { h.biSize = 0; }},
      {"compressed", [](BITMAPINFOHEADER& h) { h.biCompression = BI_RLE8; }},
      {"huge width", [](BITMAPINFOHEADER& h) { h.biWidth = 1 << 30; }},
  };
  for (const Case& c : cases) {
    DibBuf bad = d;
    c.mutate(bad.bi()->bmiHeader);
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 4, 0, 0, 4, 4, bad.bits.data(), bad.bi(), DIB_RGB_COLORS,
                            SRCCOPY),
              0)
        << c.what;
    EXPECT_EQ(
        SetDIBitsToDevice(dc, 0, 0, 4, 4, 0, 0, 0, 4, bad.bits.data(), bad.bi(), DIB_RGB_COLORS), 0)
        << c.what;
  }
}

// Colours by display depth: exact at 24 bits, the 16 VGA colours at 4, a threshold at 1, the
// realised palette (with the 20 static colours) at 8.
TEST_F(Dibs, ColoursFollowTheDisplayDepth) {
  struct Case {
    int depth;
    COLORREF in;
    DWORD shown;
  } cases[] = {
      {24, RGB(1, 2, 3), 0x010203},      {4, RGB(250, 5, 5), 0xFF0000},
      {4, RGB(100, 100, 100), 0x808080}, {4, RGB(200, 190, 180), 0xC0C0C0},
      {1, RGB(200, 200, 200), 0xFFFFFF}, {1, RGB(90, 90, 90), 0x000000},
      {8, RGB(250, 250, 250), 0xFFFFFF}, {8, RGB(10, 20, 140), 0x000080},
  };
  for (const Case& c : cases) {
    Use(8, 8, c.depth);
    SetPixel(dc, 1, 1, c.in);
    EXPECT_EQ(ScreenRGB(1, 1), c.shown) << c.depth << " " << std::hex << c.in;
  }
  Use(8, 8, 4);
  EXPECT_EQ(GetDeviceCaps(dc, PLANES), 4);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 1);
  EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), 16);
  Use(8, 8, 8);
  EXPECT_EQ(GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL), 8);
  EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), 256);
  EXPECT_NE(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE, 0);
}

TEST_F(Dibs, RealisedPaletteDecidesEightBitColours) {
  Use(16, 16, 8);
  std::vector<unsigned char> buf(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 256;
  for (int i = 0; i < 256; ++i) lp->palPalEntry[i] = PALETTEENTRY{static_cast<BYTE>(i), 17, 99, 0};
  lp->palPalEntry[0] = PALETTEENTRY{0, 0, 0, 0};  // already a static colour
  HPALETTE pal = CreatePalette(lp);
  ASSERT_NE(pal, nullptr);
  PALETTEENTRY e[2];
  EXPECT_EQ(GetPaletteEntries(pal, 5, 2, e), 2u);
  EXPECT_EQ(e[1].peRed, 6);
  EXPECT_EQ(GetNearestPaletteIndex(pal, RGB(40, 17, 99)), 40u);
  HPALETTE old = SelectPalette(dc, pal, FALSE);
  EXPECT_EQ(old, GetStockObject(DEFAULT_PALETTE));
  EXPECT_EQ(RealizePalette(dc), 236u);  // 255 new colours, 236 free entries
  SetPixel(dc, 0, 0, RGB(30, 17, 99));
  EXPECT_EQ(ScreenRGB(0, 0), static_cast<DWORD>((30 << 16) | (17 << 8) | 99));
  EXPECT_EQ(TessGetScreenCell(0, 0), 10u + 29u);  // realised in logical order from entry 10
  // Inverting flips the index: white (255) and black (0) swap, light grey (7) and dark grey (248).
  SetPixel(dc, 1, 0, RGB(192, 192, 192));
  RECT r{1, 0, 2, 1};
  InvertRect(dc, &r);
  EXPECT_EQ(ScreenRGB(1, 0), 0x808080u);
  SelectPalette(dc, old, FALSE);
  EXPECT_TRUE(DeleteObject(pal));
}

TEST_F(Dibs, MonochromeBitmapsUseTextAndBackgroundColours) {
  const unsigned char bits[] = {0xA0, 0x00};  // 1 0 1 0 ...
  HBITMAP mono = CreateBitmap(4, 1, 1, 1, bits);
  ASSERT_NE(mono, nullptr);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, mono);
  SetTextColor(dc, RGB(255, 0, 0));
  SetBkColor(dc, RGB(0, 0, 255));
  BitBlt(dc, 0, 0, 4, 1, mem, 0, 0, SRCCOPY);
  EXPECT_EQ(ScreenRGB(0, 0), 0x0000FFu);  // set bits: background colour
  EXPECT_EQ(ScreenRGB(1, 0), 0xFF0000u);  // clear bits: text colour
  SelectObject(mem, old);
  DeleteObject(mono);
  DeleteDC(mem);
}

}  // namespace
