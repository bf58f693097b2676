// Curves, polygon sets, regions, flood fills, pattern brushes, turned and spaced text, relative
// mapping, and hatched and XOR drawing on the printer's page.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "gdi_test_util.h"
#include "testenv.h"

namespace {

constexpr DWORD kWhite = 0xFFFFFF, kBlack = 0x000000, kRed = 0xFF0000;

using Curves = ScreenFixture;

TEST_F(Curves, PieChordAndArcCoverTheirParts) {
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  SelectObject(dc, red);
  SelectObject(dc, GetStockObject(NULL_PEN));
  // Box 0..41 centred at 20: the quarter from the radial to the right round to the top.
  Pie(dc, 0, 0, 41, 41, 40, 20, 20, 0);
  EXPECT_EQ(ScreenRGB(28, 12), kRed);    // upper right
  EXPECT_EQ(ScreenRGB(12, 12), kWhite);  // upper left
  EXPECT_EQ(ScreenRGB(28, 28), kWhite);  // lower right
  // A chord over the same arc leaves the triangle at the centre side of its chord empty.
  Chord(dc, 50, 0, 91, 41, 90, 20, 70, 0);
  EXPECT_EQ(ScreenRGB(82, 8), kRed);
  EXPECT_EQ(ScreenRGB(74, 16), kWhite);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  Arc(dc, 100, 0, 141, 41, 140, 20, 120, 0);
  EXPECT_EQ(ScreenRGB(120, 20), kWhite);  // no fill
  int ink = 0;
  for (int y = 0; y < 21; ++y)
    for (int x = 120; x < 141; ++x) ink += ScreenRGB(x, y) == kBlack;
  EXPECT_GT(ink, 25);  // the quarter circle, some 31 pixels long
  for (int y = 22; y < 41; ++y) EXPECT_EQ(ScreenRGB(100, y), kWhite);
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(red);
}

TEST_F(Curves, WidePensHaveRoundEndsAndJoinsAndAreCentredOnEllipses) {
  HPEN wide = CreatePen(PS_SOLID, 9, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(dc, wide);
  // A horizontal line: its ends reach half the width past both end points, round, so the
  // corners of the square a square nib would leave stay white.
  MoveToEx(dc, 20, 20, nullptr);
  LineTo(dc, 60, 20);
  EXPECT_EQ(ScreenRGB(40, 16), kBlack);
  EXPECT_EQ(ScreenRGB(16, 20), kBlack);  // the start's cap
  EXPECT_EQ(ScreenRGB(64, 20), kBlack);  // the end's cap: the end point is drawn
  EXPECT_EQ(ScreenRGB(16, 16), kWhite);
  EXPECT_EQ(ScreenRGB(64, 24), kWhite);
  EXPECT_EQ(ScreenRGB(66, 20), kWhite);
  // Two lines meeting at a right angle: the outer corner of the join is round.
  POINT v[3] = {{100, 60}, {140, 60}, {140, 90}};
  Polyline(dc, v, 3);
  EXPECT_EQ(ScreenRGB(144, 60), kBlack);
  EXPECT_EQ(ScreenRGB(140, 56), kBlack);
  EXPECT_EQ(ScreenRGB(144, 56), kWhite);
  // An ellipse's wide outline straddles the 1-pixel outline: it reaches 4 pixels out of the
  // box and 4 in; an inside-frame pen keeps all 9 inside.
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  Ellipse(dc, 20, 40, 61, 81);
  EXPECT_EQ(ScreenRGB(17, 60), kBlack);
  EXPECT_EQ(ScreenRGB(15, 60), kWhite);
  EXPECT_EQ(ScreenRGB(27, 60), kWhite);
  HPEN inside = CreatePen(PS_INSIDEFRAME, 9, RGB(0, 0, 0));
  SelectObject(dc, inside);
  Ellipse(dc, 150, 10, 191, 51);
  EXPECT_EQ(ScreenRGB(149, 30), kWhite);
  EXPECT_EQ(ScreenRGB(150, 30), kBlack);
  EXPECT_EQ(ScreenRGB(158, 30), kBlack);
  EXPECT_EQ(ScreenRGB(160, 30), kWhite);
  SelectObject(dc, old);
  DeleteObject(wide);
  DeleteObject(inside);
}

TEST_F(Curves, PolyPolygonFillRulesAndRoundedCorners) {
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  SelectObject(dc, GetStockObject(NULL_PEN));
  POINT pts[8] = {{0, 0}, {40, 0}, {40, 40}, {0, 40}, {10, 10}, {30, 10}, {30, 30}, {10, 30}};
  int counts[2] = {4, 4};
  SetPolyFillMode(dc, ALTERNATE);
  PolyPolygon(dc, pts, counts, 2);
  EXPECT_EQ(ScreenRGB(5, 5), kBlack);
  EXPECT_EQ(ScreenRGB(20, 20), kWhite);  // the hole
  for (POINT& p : pts) p.x += 50;
  SetPolyFillMode(dc, WINDING);
  PolyPolygon(dc, pts, counts, 2);
  EXPECT_EQ(ScreenRGB(70, 20), kBlack);  // same direction: filled under winding
  RoundRect(dc, 100, 0, 160, 40, 20, 20);
  EXPECT_EQ(ScreenRGB(101, 1), kWhite);  // the corner is cut
  EXPECT_EQ(ScreenRGB(130, 1), kBlack);
  EXPECT_EQ(ScreenRGB(101, 20), kBlack);
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  SelectObject(dc, GetStockObject(BLACK_PEN));
}

TEST_F(Curves, RegionsCombineClipAndFrame) {
  HRGN a = CreateRectRgn(0, 0, 20, 20), b = CreateRectRgn(10, 10, 30, 30);
  HRGN x = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(CombineRgn(x, a, b, RGN_XOR), COMPLEXREGION);
  EXPECT_TRUE(PtInRegion(x, 5, 5));
  EXPECT_FALSE(PtInRegion(x, 15, 15));
  EXPECT_TRUE(PtInRegion(x, 25, 25));
  EXPECT_EQ(CombineRgn(x, a, b, RGN_AND), SIMPLEREGION);
  RECT box;
  GetRgnBox(x, &box);
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(box.right, 20);
  EXPECT_EQ(CombineRgn(x, a, a, RGN_DIFF), NULLREGION);

  // Clipped to a and b together, a fill of everything lands only there.
  CombineRgn(x, a, b, RGN_OR);
  SelectClipRgn(dc, x);
  OffsetClipRgn(dc, 100, 0);
  RECT all{0, 0, 200, 100};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &all, red);
  EXPECT_EQ(ScreenRGB(105, 5), kRed);
  EXPECT_EQ(ScreenRGB(125, 5), kWhite);
  EXPECT_EQ(ScreenRGB(5, 5), kWhite);
  SelectClipRgn(dc, nullptr);

  FrameRgn(dc, x, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 2, 2);
  EXPECT_EQ(ScreenRGB(1, 1), kBlack);
  EXPECT_EQ(ScreenRGB(5, 5), kWhite);   // inside the frame
  EXPECT_EQ(ScreenRGB(25, 5), kWhite);  // outside the region
  InvertRgn(dc, a);
  EXPECT_EQ(ScreenRGB(1, 1), kWhite);
  EXPECT_EQ(ScreenRGB(5, 5), kBlack);
  for (HRGN r : {a, b, x}) DeleteObject(r);
  DeleteObject(red);
}

TEST_F(Curves, FloodFillStopsAtItsBorder) {
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, 10, 10, 30, 30);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  SelectObject(dc, red);
  EXPECT_TRUE(FloodFill(dc, 20, 20, RGB(0, 0, 0)));
  EXPECT_EQ(ScreenRGB(11, 11), kRed);
  EXPECT_EQ(ScreenRGB(10, 10), kBlack);
  EXPECT_EQ(ScreenRGB(35, 20), kWhite);
  // Over the surface colour: the white outside, stopped by the black frame.
  EXPECT_TRUE(ExtFloodFill(dc, 50, 50, RGB(255, 255, 255), FLOODFILLSURFACE));
  EXPECT_EQ(ScreenRGB(0, 0), kRed);
  EXPECT_EQ(ScreenRGB(10, 10), kBlack);
  EXPECT_FALSE(FloodFill(dc, 10, 10, RGB(0, 0, 0)));  // starts on the border
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(red);
}

TEST_F(Curves, PatternBrushesTileFromTheOrigin) {
  // A 2 x 2 checker: 0 bits take the text colour, 1 bits the background.
  const unsigned char rows[4] = {0x40, 0, 0x80, 0};
  HBITMAP bm = CreateBitmap(2, 2, 1, 1, rows);
  HBRUSH br = CreatePatternBrush(bm);
  SetTextColor(dc, RGB(255, 0, 0));
  SetBkColor(dc, RGB(0, 0, 255));
  RECT r{0, 0, 8, 8};
  FillRect(dc, &r, br);
  EXPECT_EQ(ScreenRGB(0, 0), kRed);
  EXPECT_EQ(ScreenRGB(1, 0), 0x0000FFu);
  EXPECT_EQ(ScreenRGB(0, 1), 0x0000FFu);
  EXPECT_EQ(ScreenRGB(7, 7), kRed);
  DeleteObject(br);
  DeleteObject(bm);

  // A packed 1 x 1 DIB of green as a DIB pattern.
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40 + 4);
  auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(g));
  *h = BITMAPINFOHEADER{40, 1, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  reinterpret_cast<unsigned char*>(h)[41] = 0xFF;
  GlobalUnlock(g);
  HBRUSH dib = CreateDIBPatternBrush(g, DIB_RGB_COLORS);
  ASSERT_NE(dib, nullptr);
  FillRect(dc, &r, dib);
  EXPECT_EQ(ScreenRGB(3, 3), 0x00FF00u);
  DeleteObject(dib);
  GlobalFree(g);
  // A DIB whose bits run past its block makes no brush.
  HGLOBAL shortBlock = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40);
  *static_cast<BITMAPINFOHEADER*>(GlobalLock(shortBlock)) =
      BITMAPINFOHEADER{40, 64, 64, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  GlobalUnlock(shortBlock);
  EXPECT_EQ(CreateDIBPatternBrush(shortBlock, DIB_RGB_COLORS), nullptr);
  GlobalFree(shortBlock);
}

// The box of non-white pixels.
RECT InkBox(ScreenFixture& f, int w, int h) {
  RECT b{w, h, -1, -1};
  std::vector<DWORD> px = f.Grab(0, 0, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (px[static_cast<size_t>(y) * w + x] != kWhite) {
        b.left = std::min<int>(b.left, x);
        b.top = std::min<int>(b.top, y);
        b.right = std::max<int>(b.right, x + 1);
        b.bottom = std::max<int>(b.bottom, y + 1);
      }
  return b;
}

TEST_F(Curves, TextTurnsWithEscapementAndTakesItsExtraSpace) {
  Use(200, 200, 24);
  HFONT up = CreateFont(-20, 0, 900, 900, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  HGDIOBJ old = SelectObject(dc, up);
  SetBkMode(dc, TRANSPARENT);
  TextOut(dc, 100, 150, "Turned", 6);
  RECT turned = InkBox(*this, 200, 200);
  // Running upwards from the reference point: tall and narrow, above y 150, right of x 100.
  EXPECT_GT(turned.bottom - turned.top, 2 * (turned.right - turned.left));
  EXPECT_LE(turned.bottom, 151);
  EXPECT_GE(turned.left, 100);
  SelectObject(dc, old);
  DeleteObject(up);

  Use(200, 200, 24);
  SetBkMode(dc, TRANSPARENT);
  TextOut(dc, 0, 0, "iiii", 4);
  RECT plain = InkBox(*this, 200, 200);
  Use(200, 200, 24);
  SetBkMode(dc, TRANSPARENT);
  SetTextCharacterExtra(dc, 10);
  TextOut(dc, 0, 0, "iiii", 4);
  RECT spaced = InkBox(*this, 200, 200);
  EXPECT_EQ(spaced.right - spaced.left, plain.right - plain.left + 30);
  SetTextCharacterExtra(dc, 0);
  Use(200, 200, 24);
  SetBkMode(dc, TRANSPARENT);
  SetTextJustification(dc, 40, 1);
  TextOut(dc, 0, 0, "i i", 3);
  RECT justified = InkBox(*this, 200, 200);
  SetTextJustification(dc, 0, 0);
  Use(200, 200, 24);
  SetBkMode(dc, TRANSPARENT);
  TextOut(dc, 0, 0, "i i", 3);
  RECT unjustified = InkBox(*this, 200, 200);
  EXPECT_EQ(justified.right - justified.left, unjustified.right - unjustified.left + 40);
}

TEST_F(Curves, CharacterSetsAndTheSymbolFaceDecodeTheirOwnBytes) {
  struct Case {
    BYTE charSet;
    const char* face;
    const char* bytes;
    const char* utf8;
  };
  const Case cases[] = {
      {161, "Times New Roman", "\xE1\xE2", "\u03B1\u03B2"},  // Greek
      {204, "Arial", "\xC4\xE0", "\u0414\u0430"},            // Russian
      {238, "Arial", "\x8A\xB9", "\u0160\u0105"},            // East European
      {SYMBOL_CHARSET, "Symbol", "ap\xA5", "\u03B1\u03C0\u221E"},
      {ANSI_CHARSET, "Arial", "\xE1\x80", "\u00E1\u20AC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    HFONT f = CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, c.charSet, 0, 0, 0, 0, c.face);
    HGDIOBJ old = SelectObject(dc, f);
    TessClearTextRuns(nullptr);
    TextOut(dc, 0, 0, c.bytes, static_cast<int>(std::strlen(c.bytes)));
    TessTextRun run{};
    ASSERT_TRUE(TessGetTextRun(nullptr, TessGetTextRunCount(nullptr) - 1, &run));
    EXPECT_STREQ(run.utf8, c.utf8);
    SelectObject(dc, old);
    DeleteObject(f);
  }
}

TEST_F(Curves, RelativeMappingChanges) {
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExt(dc, 100, 100);
  SetViewportExt(dc, 100, 100);
  EXPECT_EQ(ScaleWindowExt(dc, 1, 2, 1, 4), static_cast<DWORD>(MAKELONG(100, 100)));
  EXPECT_EQ(OffsetWindowOrg(dc, 5, 6), 0u);
  EXPECT_EQ(OffsetViewportOrg(dc, 10, 20), 0u);
  POINT p{15, 16};
  LPtoDP(dc, &p, 1);
  EXPECT_EQ(p.x, 10 + 2 * 10);  // (15 - 5) * 100 / 50 + 10
  EXPECT_EQ(p.y, 20 + 4 * 10);
  EXPECT_EQ(ScaleViewportExt(dc, 1, 0, 1, 1), 0u);  // a zero denominator changes nothing
}

// A one-page print job at 72 dpi whose page is read back as 300 x 70 grey pixels.
struct PdfPage {
  std::string stem, pdfPath;
  HDC dc = nullptr;
  explicit PdfPage(const char* tag)
      : stem(std::string(::testing::TempDir()) + "/" + tag + std::to_string(getpid())),
        pdfPath(stem + ".pdf") {
    TessPrinterSetup setup{};
    setup.pdfPath = pdfPath.c_str();
    setup.dpi = 72;
    dc = TessCreatePrinterDC(&setup);
    if (dc && Escape(dc, STARTDOC, 1, tag, nullptr) <= 0) {
      DeleteDC(dc);
      dc = nullptr;
    }
  }
  // Ends the job and rasterises its page (empty when that failed).
  std::string Grey() {
    Escape(dc, NEWFRAME, 0, nullptr, nullptr);
    Escape(dc, ENDDOC, 0, nullptr, nullptr);
    DeleteDC(dc);
    dc = nullptr;
    Shell("pdftoppm -r 72 -gray -singlefile -x 0 -y 0 -W 300 -H 70 '" + pdfPath + "' '" + stem +
          "'");
    std::string ppm = Shell("tail -c 21000 '" + stem + ".pgm'");
    std::remove((stem + ".pgm").c_str());
    std::remove(pdfPath.c_str());
    return ppm;
  }
};

TEST(PrinterShapes, ClipRegionsHoldOnThePage) {
  TESS_REQUIRE_TOOL("pdftoppm", "poppler-utils");
  PdfPage page("clip");
  HDC dc = page.dc;
  ASSERT_NE(dc, nullptr);
  // A region of two squares: a fill across both keeps inside them.
  HRGN a = CreateRectRgn(0, 0, 40, 40), b = CreateRectRgn(80, 0, 120, 40);
  CombineRgn(a, a, b, RGN_OR);
  SelectClipRgn(dc, a);
  RECT r{0, 0, 160, 60};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  SelectClipRgn(dc, nullptr);
  // A clip rectangle and a rectangle drawn past it.
  IntersectClipRect(dc, 200, 0, 230, 30);
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  Rectangle(dc, 200, 0, 260, 60);
  std::string ppm = page.Grey();
  DeleteObject(a);
  DeleteObject(b);
  ASSERT_EQ(ppm.size(), 21000u);
  auto at = [&](int x, int y) { return static_cast<unsigned char>(ppm[y * 300 + x]); };
  struct Probe {
    int x, y;
    bool dark;
  };
  for (Probe p : {Probe{20, 20, true}, Probe{100, 20, true}, Probe{60, 20, false},
                  Probe{20, 50, false}, Probe{140, 20, false}, Probe{215, 15, true},
                  Probe{245, 15, false}, Probe{215, 45, false}}) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    EXPECT_EQ(at(p.x, p.y) < 128, p.dark);
  }
}

TEST(PrinterShapes, HatchedAndXorDrawingPrintAsOnScreen) {
  TESS_REQUIRE_TOOL("pdftoppm", "poppler-utils");
  PdfPage page("hatch");
  HDC dc = page.dc;
  ASSERT_NE(dc, nullptr);
  LOGBRUSH lb{BS_HATCHED, RGB(0, 0, 0), HS_CROSS};
  HBRUSH hatch = CreateBrushIndirect(&lb);
  SetBkMode(dc, TRANSPARENT);
  RECT r{0, 0, 64, 64};
  FillRect(dc, &r, hatch);
  // XOR with white turns white paper black; XOR with black leaves it as it is.
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  SelectObject(dc, GetStockObject(NULL_PEN));
  SetROP2(dc, R2_XORPEN);
  Rectangle(dc, 100, 0, 164, 64);
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  Rectangle(dc, 200, 0, 264, 64);
  std::string ppm = page.Grey();
  DeleteObject(hatch);
  ASSERT_EQ(ppm.size(), 21000u);
  auto at = [&](int x, int y) { return static_cast<unsigned char>(ppm[y * 300 + x]); };
  int dark = 0, light = 0;
  for (int y = 4; y < 60; ++y)
    for (int x = 4; x < 60; ++x) (at(x, y) < 128 ? dark : light)++;
  EXPECT_GT(dark, 100);  // hatch lines, not a solid fill
  EXPECT_GT(light, 1000);
  EXPECT_LT(at(130, 30), 60);
  EXPECT_GT(at(230, 30), 200);
}

}  // namespace
