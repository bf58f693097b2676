// Pixel rules of the drawing engine: exclusive edges, LineTo's last pixel, exact inversion,
// raster operations against their boolean functions, default DC state, objects.
#include <cstdio>
#include <cstring>

#include "gdi_test_util.h"

namespace {

constexpr DWORD kWhite = 0xFFFFFF, kBlack = 0x000000;

using PixelRules = ScreenFixture;

TEST_F(PixelRules, FillRectExcludesRightAndBottomEdges) {
  RECT r{10, 20, 15, 23};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &r, red);
  DeleteObject(red);
  EXPECT_EQ(ScreenRGB(10, 20), 0xFF0000u);
  EXPECT_EQ(ScreenRGB(14, 22), 0xFF0000u);
  EXPECT_EQ(ScreenRGB(15, 22), kWhite);
  EXPECT_EQ(ScreenRGB(14, 23), kWhite);
  EXPECT_EQ(ScreenRGB(9, 20), kWhite);
}

TEST_F(PixelRules, LineToLeavesItsLastPixelOut) {
  MoveTo(dc, 5, 5);
  LineTo(dc, 15, 5);
  for (int x = 5; x < 15; ++x) EXPECT_EQ(ScreenRGB(x, 5), kBlack) << x;
  EXPECT_EQ(ScreenRGB(15, 5), kWhite);
  MoveTo(dc, 30, 10);
  LineTo(dc, 30, 20);
  EXPECT_EQ(ScreenRGB(30, 19), kBlack);
  EXPECT_EQ(ScreenRGB(30, 20), kWhite);
}

TEST_F(PixelRules, RectangleOutlineAndHollowBrush) {
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, 10, 10, 20, 16);
  EXPECT_EQ(ScreenRGB(10, 10), kBlack);
  EXPECT_EQ(ScreenRGB(19, 15), kBlack);
  EXPECT_EQ(ScreenRGB(20, 15), kWhite);
  EXPECT_EQ(ScreenRGB(19, 16), kWhite);
  EXPECT_EQ(ScreenRGB(15, 12), kWhite);  // hollow
}

TEST_F(PixelRules, InvertTwiceAndXorTwiceRestore) {
  for (int depth : {24, 8, 4, 1}) {
    Use(64, 32, depth);
    HBRUSH b = CreateSolidBrush(RGB(200, 30, 90));
    RECT all{0, 0, 64, 32}, part{3, 3, 40, 20};
    FillRect(dc, &all, b);
    FillRect(dc, &part, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    DeleteObject(b);
    std::vector<DWORD> before = Grab(0, 0, 64, 32);
    RECT inv{1, 2, 50, 30};
    InvertRect(dc, &inv);
    EXPECT_NE(Grab(0, 0, 64, 32), before) << depth;
    InvertRect(dc, &inv);
    EXPECT_EQ(Grab(0, 0, 64, 32), before) << depth;

    HPEN pen = CreatePen(PS_DASH, 2, RGB(155, 155, 155));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
    SetROP2(dc, R2_XORPEN);
    Rectangle(dc, 5, 4, 45, 28);
    Ellipse(dc, 2, 2, 30, 30);
    Rectangle(dc, 5, 4, 45, 28);
    Ellipse(dc, 2, 2, 30, 30);
    EXPECT_EQ(Grab(0, 0, 64, 32), before) << depth;
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  }
}

// The screen's true colours read back at 24 bits; InvertRect is 255 - v per channel.
TEST_F(PixelRules, InvertIsComplementOnTrueColour) {
  HBRUSH b = CreateSolidBrush(RGB(10, 100, 250));
  RECT r{0, 0, 4, 4};
  FillRect(dc, &r, b);
  DeleteObject(b);
  InvertRect(dc, &r);
  EXPECT_EQ(ScreenRGB(1, 1), static_cast<DWORD>((245 << 16) | (155 << 8) | 5));
}

// Each ternary raster operation applied to all eight (P, S, D) combinations at once, on
// a true-colour surface whose channels carry the bits: the result must be the ROP's index byte.
TEST_F(PixelRules, TernaryRopsFollowTheirTruthTable) {
  const DWORD rops[] = {SRCCOPY,      SRCPAINT,     SRCAND,      SRCINVERT,  SRCERASE,
                        NOTSRCCOPY,   NOTSRCERASE,  MERGECOPY,   MERGEPAINT, PATCOPY,
                        PATPAINT,     PATINVERT,    DSTINVERT,   BLACKNESS,  WHITENESS,
                        0x00E20746UL, 0x00B8074AUL, 0x001D0000UL};
  // Bit i of P, S and D across one 8-bit channel: P = 11110000, S = 11001100, D = 10101010.
  const int P = 0xF0, S = 0xCC, D = 0xAA;
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bm = CreateCompatibleBitmap(dc, 1, 1);
  HGDIOBJ oldBm = SelectObject(mem, bm);
  SetPixel(mem, 0, 0, RGB(S, S, S));
  HBRUSH pat = CreateSolidBrush(RGB(P, P, P));
  HGDIOBJ oldBrush = SelectObject(dc, pat);
  for (DWORD rop : rops) {
    SetPixel(dc, 0, 0, RGB(D, D, D));
    ASSERT_TRUE(BitBlt(dc, 0, 0, 1, 1, mem, 0, 0, rop));
    DWORD want = (rop >> 16) & 0xFF;
    EXPECT_EQ(ScreenRGB(0, 0), (want << 16) | (want << 8) | want) << std::hex << rop;
  }
  SelectObject(dc, oldBrush);
  DeleteObject(pat);
  SelectObject(mem, oldBm);
  DeleteObject(bm);
  DeleteDC(mem);
}

TEST_F(PixelRules, BinaryRopsFollowTheirTruthTable) {
  // Pen P = 1100, destination D = 1010 in the bits of one channel: R2 code r gives r - 1.
  const int P = 0xCC, D = 0xAA;
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(P, P, P));
  HGDIOBJ old = SelectObject(dc, pen);
  for (int r2 = R2_BLACK; r2 <= R2_WHITE; ++r2) {
    SetPixel(dc, 0, 0, RGB(D, D, D));
    SetROP2(dc, r2);
    MoveTo(dc, 0, 0);
    LineTo(dc, 1, 0);
    int idx = r2 - 1;
    int want = 0;
    for (int bit = 0; bit < 8; ++bit) {
      int p = (P >> bit) & 1, d = (D >> bit) & 1;
      want |= ((idx >> (p * 2 + d)) & 1) << bit;
    }
    EXPECT_EQ(ScreenRGB(0, 0), static_cast<DWORD>((want << 16) | (want << 8) | want)) << r2;
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

TEST_F(PixelRules, FreshDcHasTheDefaultState) {
  HDC a = GetDC(nullptr);
  SetTextColor(a, RGB(1, 2, 3));
  SetBkMode(a, TRANSPARENT);
  SetROP2(a, R2_XORPEN);
  SetMapMode(a, MM_ANISOTROPIC);
  ReleaseDC(nullptr, a);
  HDC b = GetDC(nullptr);
  EXPECT_EQ(GetTextColor(b), RGB(0, 0, 0));
  EXPECT_EQ(GetBkColor(b), RGB(255, 255, 255));
  EXPECT_EQ(GetBkMode(b), OPAQUE);
  EXPECT_EQ(GetROP2(b), R2_COPYPEN);
  EXPECT_EQ(GetMapMode(b), MM_TEXT);
  EXPECT_EQ(GetTextAlign(b), static_cast<UINT>(TA_LEFT | TA_TOP));
  EXPECT_EQ(GetStretchBltMode(b), BLACKONWHITE);
  HGDIOBJ font = SelectObject(b, GetStockObject(SYSTEM_FIXED_FONT));
  EXPECT_EQ(font, GetStockObject(SYSTEM_FONT));
  HGDIOBJ pen = SelectObject(b, GetStockObject(WHITE_PEN));
  EXPECT_EQ(pen, GetStockObject(BLACK_PEN));
  HGDIOBJ brush = SelectObject(b, GetStockObject(BLACK_BRUSH));
  EXPECT_EQ(brush, GetStockObject(WHITE_BRUSH));
  ReleaseDC(nullptr, b);
}

TEST_F(PixelRules, ObjectsAreCountedAndDeletionIsSafe) {
  int pens = TessGetGdiObjectCount(OBJ_PEN);
  HPEN p = CreatePen(PS_SOLID, 1, 0);
  EXPECT_EQ(TessGetGdiObjectCount(OBJ_PEN), pens + 1);
  EXPECT_TRUE(DeleteObject(GetStockObject(SYSTEM_FIXED_FONT)));  // stock: harmless
  TessGdiStats s0;
  TessGetGdiStats(&s0);
  HGDIOBJ old = SelectObject(dc, p);
  EXPECT_TRUE(DeleteObject(p));  // still selected: counted, freed when let go
  TessGdiStats s1;
  TessGetGdiStats(&s1);
  EXPECT_EQ(s1.deletedWhileSelected, s0.deletedWhileSelected + 1);
  EXPECT_EQ(TessGetGdiObjectCount(OBJ_PEN), pens + 1);
  SelectObject(dc, old);
  EXPECT_EQ(TessGetGdiObjectCount(OBJ_PEN), pens);
  EXPECT_FALSE(DeleteObject(p));  // gone
}

TEST_F(PixelRules, ClipRectanglesLimitDrawing) {
  IntersectClipRect(dc, 10, 10, 30, 30);
  ExcludeClipRect(dc, 15, 15, 20, 20);
  RECT all{0, 0, 100, 100};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(ScreenRGB(9, 12), kWhite);
  EXPECT_EQ(ScreenRGB(10, 12), kBlack);
  EXPECT_EQ(ScreenRGB(17, 17), kWhite);
  EXPECT_EQ(ScreenRGB(29, 29), kBlack);
  EXPECT_EQ(ScreenRGB(30, 29), kWhite);
  RECT box;
  GetClipBox(dc, &box);
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(box.right, 30);
}

TEST_F(PixelRules, IsotropicMappingKeepsUnitsSquare) {
  SetMapMode(dc, MM_ISOTROPIC);
  SetWindowExt(dc, 100, 100);
  SetViewportExt(dc, 200, 50);
  POINT p{100, 100};
  LPtoDP(dc, &p, 1);
  EXPECT_EQ(p.x, 50);
  EXPECT_EQ(p.y, 50);
  DPtoLP(dc, &p, 1);
  EXPECT_EQ(p.x, 100);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowOrgEx(dc, 10, 0, nullptr);
  SetViewportExtEx(dc, 200, 50, nullptr);
  p = POINT{20, 100};
  LPtoDP(dc, &p, 1);
  EXPECT_EQ(p.x, 20);
  EXPECT_EQ(p.y, 50);
}

TEST_F(PixelRules, BitBltCopiesAndScreenDcReadsTheScreen) {
  RECT r{0, 0, 10, 10};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  HDC display = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  HDC mem = CreateCompatibleDC(display);
  HBITMAP bm = CreateCompatibleBitmap(display, 20, 20);
  HGDIOBJ old = SelectObject(mem, bm);
  BitBlt(mem, 0, 0, 20, 20, display, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(mem, 9, 9), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(mem, 10, 9), RGB(255, 255, 255));
  BitBlt(dc, 50, 50, 20, 20, mem, 0, 0, SRCCOPY);
  EXPECT_EQ(ScreenRGB(59, 59), kBlack);
  EXPECT_EQ(ScreenRGB(60, 59), kWhite);
  // Overlapping copy on the same surface.
  BitBlt(dc, 5, 0, 20, 20, dc, 0, 0, SRCCOPY);
  EXPECT_EQ(ScreenRGB(14, 5), kBlack);
  EXPECT_EQ(ScreenRGB(15, 5), kWhite);
  SelectObject(mem, old);
  DeleteObject(bm);
  DeleteDC(mem);
  DeleteDC(display);
}

}  // namespace

namespace {

using Shapes = ScreenFixture;

// A dashed pen of width 1 leaves gaps; wider, it draws solid.
TEST_F(Shapes, WideDashedPenDrawsSolid) {
  HPEN thin = CreatePen(PS_DASH, 1, RGB(0, 0, 0)), wide = CreatePen(PS_DASH, 2, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ old = SelectObject(dc, thin);
  MoveTo(dc, 0, 10);
  LineTo(dc, 100, 10);
  SelectObject(dc, wide);
  MoveTo(dc, 0, 20);
  LineTo(dc, 100, 20);
  SelectObject(dc, old);
  DeleteObject(thin);
  DeleteObject(wide);
  int thinInk = 0, wideInk = 0;
  for (int x = 0; x < 99; ++x) {
    thinInk += ScreenRGB(x, 10) == 0;
    wideInk += ScreenRGB(x, 20) == 0;
  }
  EXPECT_GT(thinInk, 50);
  EXPECT_LT(thinInk, 99);
  EXPECT_EQ(wideInk, 99);
}

TEST_F(Shapes, PolygonFillsInsideAndPolylineSkipsItsLastPoint) {
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  SelectObject(dc, GetStockObject(NULL_PEN));
  POINT tri[3] = {{10, 10}, {50, 10}, {10, 50}};
  Polygon(dc, tri, 3);
  EXPECT_EQ(ScreenRGB(15, 15), kBlack);
  EXPECT_EQ(ScreenRGB(45, 45), kWhite);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  POINT line[3] = {{60, 10}, {70, 10}, {70, 20}};
  Polyline(dc, line, 3);
  EXPECT_EQ(ScreenRGB(65, 10), kBlack);
  EXPECT_EQ(ScreenRGB(70, 10), kBlack);  // a corner is drawn once, by the next segment
  EXPECT_EQ(ScreenRGB(70, 19), kBlack);
  EXPECT_EQ(ScreenRGB(70, 20), kWhite);
}

TEST_F(Shapes, SaveAndRestoreBringBackAttributesObjectsAndClip) {
  HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  int saved = SaveDC(dc);
  ASSERT_GT(saved, 0);
  SelectObject(dc, red);
  SetTextColor(dc, RGB(1, 2, 3));
  SetMapMode(dc, MM_ANISOTROPIC);
  IntersectClipRect(dc, 0, 0, 5, 5);
  ASSERT_TRUE(RestoreDC(dc, -1));
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
  EXPECT_EQ(GetMapMode(dc), MM_TEXT);
  RECT box;
  GetClipBox(dc, &box);
  EXPECT_EQ(box.right, 200);
  EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_PEN)), GetStockObject(BLACK_PEN));
  EXPECT_TRUE(DeleteObject(red));
  EXPECT_FALSE(RestoreDC(dc, 1));  // nothing saved any more
}

TEST_F(Shapes, FillsAndInversionsAreLogged) {
  TessClearFills(nullptr);
  RECT r{1, 2, 3, 4};
  HBRUSH b = CreateSolidBrush(RGB(9, 8, 7));
  FillRect(dc, &r, b);
  DeleteObject(b);
  InvertRect(dc, &r);
  ASSERT_EQ(TessGetFillCount(nullptr), 2);
  TessFillRecord f;
  ASSERT_TRUE(TessGetFill(nullptr, 0, &f));
  EXPECT_EQ(f.kind, TESS_FILL_FILLRECT);
  EXPECT_EQ(f.colour, RGB(9, 8, 7));
  ASSERT_TRUE(TessGetFill(nullptr, 1, &f));
  EXPECT_EQ(f.kind, TESS_FILL_INVERTRECT);
  EXPECT_EQ(f.rect.right, 3);
  TessClearFills(nullptr);
  EXPECT_EQ(TessGetFillCount(nullptr), 0);
}

TEST_F(Shapes, StretchBltMagnifiesByWholePixels) {
  SetPixel(dc, 0, 0, RGB(255, 0, 0));
  SetPixel(dc, 1, 0, RGB(0, 0, 255));
  StretchBlt(dc, 10, 10, 6, 3, dc, 0, 0, 2, 1, SRCCOPY);
  for (int x = 10; x < 13; ++x) EXPECT_EQ(ScreenRGB(x, 12), 0xFF0000u);
  for (int x = 13; x < 16; ++x) EXPECT_EQ(ScreenRGB(x, 10), 0x0000FFu);
  EXPECT_EQ(ScreenRGB(16, 10), kWhite);
}

// A picture drawn k times finer on a memory DC and shrunk in HALFTONE mode: the shrinking
// averages, and the DC's pixel scale keeps thin pens, their dashes and DIB pixels to whole
// pixels of the shrunk picture.
struct FinerDrawing : ScreenFixture {
  HDC mem = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  // A white memory bitmap of w x h with the given pixel scale.
  void Make(int w, int h, int scale) {
    mem = CreateCompatibleDC(dc);
    bitmap = CreateCompatibleBitmap(dc, w, h);
    old = SelectObject(mem, bitmap);
    PatBlt(mem, 0, 0, w, h, WHITENESS);
    ASSERT_EQ(TessSetPixelScale(mem, scale), 1);
  }
  // The memory bitmap shrunk by k onto the screen at (0, 0), averaging.
  void Shrink(int w, int h, int k) {
    SetStretchBltMode(dc, HALFTONE);
    ASSERT_TRUE(StretchBlt(dc, 0, 0, w / k, h / k, mem, 0, 0, w, h, SRCCOPY));
  }
  void TearDown() override {
    if (mem) {
      SelectObject(mem, old);
      DeleteDC(mem);
      DeleteObject(bitmap);
    }
    ScreenFixture::TearDown();
  }
};

TEST_F(FinerDrawing, HalftoneShrinkingAveragesAndOtherModesKeepOnePixel) {
  Make(4, 2, 1);
  // Left 2 x 2 cell: one black pixel of four; right cell: two red, two blue.
  SetPixel(mem, 0, 0, RGB(0, 0, 0));
  for (int y = 0; y < 2; ++y) {
    SetPixel(mem, 2, y, RGB(255, 0, 0));
    SetPixel(mem, 3, y, RGB(0, 0, 255));
  }
  Shrink(4, 2, 2);
  EXPECT_EQ(ScreenRGB(0, 0), 0xBFBFBFu);  // (3 x 255 + 0) / 4, rounded
  EXPECT_EQ(ScreenRGB(1, 0), 0x800080u);
  EXPECT_EQ(ScreenRGB(2, 0), kWhite);  // nothing past the destination
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchBlt(dc, 0, 1, 2, 1, mem, 0, 0, 4, 2, SRCCOPY);
  EXPECT_EQ(ScreenRGB(0, 1), 0x000000u);
  EXPECT_EQ(ScreenRGB(1, 1), 0xFF0000u);
  // The scale is kept for memory DCs only and within its bounds.
  EXPECT_EQ(TessSetPixelScale(dc, 3), 0);
  EXPECT_EQ(TessSetPixelScale(mem, 0), 0);
  EXPECT_EQ(TessSetPixelScale(mem, 17), 0);
  EXPECT_EQ(TessGetPixelScale(mem), 1);
}

TEST_F(FinerDrawing, HairlinesAndTheirDashesStayOneShownPixelWide) {
  constexpr int k = 3, W = 60 * k, H = 12 * k;
  for (int scale : {k, 1}) {
    SCOPED_TRACE(scale);
    Make(W, H, scale);
    // A width-0 solid line on shown row 2, a width-1 dashed line on shown row 6, both across
    // the whole width, and a width-0 vertical line on shown column 50.
    HPEN solid = CreatePen(PS_SOLID, 0, RGB(0, 0, 0));
    HPEN dashed = CreatePen(PS_DASH, 1, RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(mem, solid);
    MoveToEx(mem, 0, 2 * k, nullptr);
    LineTo(mem, W, 2 * k);
    MoveToEx(mem, 50 * k, 0, nullptr);
    LineTo(mem, 50 * k, H);
    SelectObject(mem, dashed);
    SetBkMode(mem, TRANSPARENT);
    MoveToEx(mem, 0, 6 * k, nullptr);
    LineTo(mem, W, 6 * k);
    SelectObject(mem, oldPen);
    DeleteObject(solid);
    DeleteObject(dashed);
    Shrink(W, H, k);
    if (scale == 1) {
      // Without the scale a hairline is a third of a shown pixel: a light grey.
      EXPECT_EQ(ScreenRGB(10, 2), 0xAAAAAAu);
    } else {
      for (int x : {0, 10, 49, 51, 59}) EXPECT_EQ(ScreenRGB(x, 2), 0u) << x;
      for (int y : {0, 4, 8, 11}) EXPECT_EQ(ScreenRGB(50, y), 0u) << y;
      for (int y : {1, 3}) EXPECT_EQ(ScreenRGB(10, y), kWhite) << y;
      for (int x : {49, 51}) EXPECT_EQ(ScreenRGB(x, 9), kWhite) << x;
      // The dashes are 18 shown pixels on and 6 off, as at the shown size.
      for (int x : {0, 9, 16, 24, 40}) EXPECT_EQ(ScreenRGB(x, 6), 0u) << x;
      for (int x : {19, 22, 43, 46}) EXPECT_EQ(ScreenRGB(x, 6), kWhite) << x;
    }
    TearDown();
    mem = nullptr;
    Use(200, 100, 24);
  }
}

// Fonts stop at 1024 pixels to the em, but a DC that draws k times finer may have them k times
// as large: a headline shown at 900 pixels keeps its size when drawn three times finer.
TEST_F(FinerDrawing, LargeTextKeepsItsSizeWhenDrawnFiner) {
  Make(16, 16, 3);
  LOGFONT lf{};
  lf.lfHeight = -2700;
  std::strcpy(lf.lfFaceName, "Arial");
  HFONT font = CreateFontIndirect(&lf);
  TEXTMETRIC fine{}, plain{};
  HGDIOBJ oldFont = SelectObject(mem, font);
  GetTextMetrics(mem, &fine);
  TessSetPixelScale(mem, 1);
  GetTextMetrics(mem, &plain);
  SelectObject(mem, oldFont);
  DeleteObject(font);
  EXPECT_GT(fine.tmHeight - fine.tmInternalLeading, 2650);
  EXPECT_LT(plain.tmHeight, 2048);
}

TEST_F(FinerDrawing, DibPixelsAndHatchesKeepToWholeShownPixels) {
  constexpr int k = 3, W = 30 * k, H = 10 * k;
  Make(W, H, k);
  // A 2 x 1 DIB, black then white, stretched over 5 shown pixels: each shown pixel takes one
  // of its pixels, none a blend of both.
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = 2;
  bi.bmiHeader.biHeight = 1;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  const uint8_t bits[8] = {0, 0, 0, 255, 255, 255, 0, 0};
  StretchDIBits(mem, 0, 0, 5 * k, 2 * k, 0, 0, 2, 1, bits, &bi, DIB_RGB_COLORS, SRCCOPY);
  // A horizontal hatch over shown pixels 10..26: its lines every 8 shown rows, one row thick.
  LOGBRUSH lb{BS_HATCHED, RGB(0, 0, 0), HS_HORIZONTAL};
  HBRUSH hatch = CreateBrushIndirect(&lb);
  RECT r{10 * k, 0, 26 * k, H};
  FillRect(mem, &r, hatch);
  DeleteObject(hatch);
  Shrink(W, H, k);
  for (int x = 0; x < 5; ++x) {
    DWORD v = ScreenRGB(x, 1);
    EXPECT_TRUE(v == 0u || v == kWhite) << x << " " << std::hex << v;
  }
  EXPECT_EQ(ScreenRGB(0, 0), 0u);
  EXPECT_EQ(ScreenRGB(4, 0), kWhite);
  for (int y = 0; y < 10; ++y) EXPECT_EQ(ScreenRGB(15, y), y == 4 ? 0u : kWhite) << y;
}

}  // namespace

namespace {

using Limits = ScreenFixture;

// Coordinates far off the surface are clipped, not walked: these finish at once and draw the
// visible parts.
TEST_F(Limits, HugeCoordinatesAreClipped) {
  MoveTo(dc, -30000000, 10);
  LineTo(dc, 30000000, 10);
  EXPECT_EQ(ScreenRGB(100, 10), 0x000000u);
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  Ellipse(dc, -20000000, -20000000, 20000000, 20000000);
  EXPECT_EQ(ScreenRGB(100, 50), 0x000000u);
  RECT r{-100000000, -100000000, 100000000, 100000000};
  InvertRect(dc, &r);
  EXPECT_EQ(ScreenRGB(100, 50), 0xFFFFFFu);
  LOGFONT lf{};
  lf.lfHeight = -32768;
  HFONT big = CreateFontIndirect(&lf);
  HGDIOBJ old = SelectObject(dc, big);
  TextOut(dc, 0, 0, "W", 1);
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  EXPECT_LE(tm.tmHeight, 2048);
  SelectObject(dc, old);
  DeleteObject(big);
}

}  // namespace

namespace {

using LimitsMapping = ScreenFixture;

TEST_F(LimitsMapping, ExtremeMappingValuesDoNotOverflow) {
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 1, 1, nullptr);
  SetViewportExtEx(dc, 2147483647, -2147483647, nullptr);
  SetViewportOrgEx(dc, 2147483647, -2147483647, nullptr);
  POINT p{2147483647, -2147483647};
  EXPECT_TRUE(LPtoDP(dc, &p, 1));
  RECT r{-2147483647, -2147483647, 2147483647, 2147483647};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  MoveTo(dc, -2147483647, 0);
  LineTo(dc, 2147483647, 5);
  TextOut(dc, 2147483647, 2147483647, "x", 1);
  SetMapMode(dc, MM_TEXT);
  SetViewportOrgEx(dc, 2147483647, 2147483647, nullptr);
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  LineTo(dc, 2147483647, 2147483647);
}

}  // namespace
