// Surfaces, the screen, the colour models of each display depth, PNG output and the seam the
// window manager draws through.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "gdi_internal.h"
#include "internal.h"

namespace tess::gdi {

// ---- Rectangles and regions ---------------------------------------------------------------

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (Empty(r)) r = RECT{0, 0, 0, 0};
  return r;
}

void Region::SetRect(const RECT& r) {
  rects.clear();
  if (!Empty(r)) rects.push_back(r);
}

void Region::IntersectRect(const RECT& r) {
  std::vector<RECT> out;
  for (const RECT& a : rects) {
    RECT i = Intersect(a, r);
    if (!Empty(i)) out.push_back(i);
  }
  rects.swap(out);
}

// Cuts `r` out of every rectangle: each splits into at most four bands around the hole.
void Region::SubtractRect(const RECT& r) {
  if (Empty(r)) return;
  std::vector<RECT> out;
  for (const RECT& a : rects) {
    RECT i = Intersect(a, r);
    if (Empty(i)) {
      out.push_back(a);
      continue;
    }
    if (a.top < i.top) out.push_back(RECT{a.left, a.top, a.right, i.top});
    if (i.bottom < a.bottom) out.push_back(RECT{a.left, i.bottom, a.right, a.bottom});
    if (a.left < i.left) out.push_back(RECT{a.left, i.top, i.left, i.bottom});
    if (i.right < a.right) out.push_back(RECT{i.right, i.top, a.right, i.bottom});
  }
  rects.swap(out);
}

void Region::IntersectRegion(const Region& other) {
  std::vector<RECT> out;
  for (const RECT& a : rects)
    for (const RECT& b : other.rects) {
      RECT i = Intersect(a, b);
      if (!Empty(i)) out.push_back(i);
    }
  rects.swap(out);
}

void Region::AddRect(const RECT& r) {
  if (Empty(r)) return;
  Region add;
  add.SetRect(r);
  for (const RECT& a : rects) add.SubtractRect(a);
  rects.insert(rects.end(), add.rects.begin(), add.rects.end());
}

RECT Region::Bounds() const {
  if (rects.empty()) return RECT{0, 0, 0, 0};
  RECT b = rects[0];
  for (const RECT& a : rects) {
    b.left = std::min(b.left, a.left);
    b.top = std::min(b.top, a.top);
    b.right = std::max(b.right, a.right);
    b.bottom = std::max(b.bottom, a.bottom);
  }
  return b;
}

// ---- Surfaces -----------------------------------------------------------------------------

Surface::Surface(int w, int h, int d, uint32_t fill)
    : width(std::max(w, 0)), height(std::max(h, 0)), depth(d) {
  cells.assign(static_cast<size_t>(width) * height, fill);
}

uint32_t Surface::Mask() const {
  switch (depth) {
    case 1: return 1;
    case 4: return 0xF;
    case 8: return 0xFF;
    default: return 0xFFFFFF;
  }
}

namespace {
std::unique_ptr<Surface> gScreen;
// The size the next screen is made at: it is made when something first draws on it or reads
// it, so a process that draws nothing never fills one.
int gScreenWidth = 1024, gScreenHeight = 768, gScreenDepth = 24;

// A white screen of that size and depth, made once: a host that sets the size before anything
// is drawn never pays for the default one.
void MakeScreen(int width, int height, int depth) {
  const uint32_t white = RGBToCell(depth, 0xFFFFFF);
  if (gScreen)
    *gScreen = Surface(width, height, depth, white);
  else
    gScreen = std::make_unique<Surface>(width, height, depth, white);
}
}  // namespace

Surface& Screen() {
  if (!gScreen) {
    MakeScreen(gScreenWidth, gScreenHeight, gScreenDepth);
    DrawAllNonClient();  // what the windows would have drawn had the screen been there
  }
  return *gScreen;
}

int ScreenDepth() {
  return gScreen ? gScreen->depth : gScreenDepth;
}

// ---- Colour models ------------------------------------------------------------------------

// The 16 colours of a 4-plane VGA display, ordered so that inverting the index (XOR 15) gives
// the complementary colour: black and white, light and dark grey, dark red and cyan, ...
const uint32_t kVga16[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                             0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                             0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// The 20 static colours of an 8-bit display: ten at the bottom of the system palette and ten
// at the top, so that XOR 255 maps each to its complement (0 black <-> 255 white, 7 light grey
// <-> 248 dark grey, 1 dark red <-> 254 cyan, ...).
namespace {
const uint32_t kStaticLow[10] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080,
                                 0x800080, 0x008080, 0xC0C0C0, 0xC0DCC0, 0xA6CAF0};
const uint32_t kStaticHigh[10] = {0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000, 0x00FF00,
                                  0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
SystemPalette gSysPal;
bool gSysPalReady = false;

PALETTEENTRY Entry(uint32_t rgb) {
  return PALETTEENTRY{static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8),
                      static_cast<BYTE>(rgb), 0};
}
}  // namespace

void ResetSystemPalette() {
  for (int i = 0; i < 256; ++i) {
    gSysPal.entries[i] = PALETTEENTRY{0, 0, 0, 0};
    gSysPal.used[i] = false;
  }
  for (int i = 0; i < 10; ++i) {
    gSysPal.entries[i] = Entry(kStaticLow[i]);
    gSysPal.used[i] = true;
    gSysPal.entries[246 + i] = Entry(kStaticHigh[i]);
    gSysPal.used[246 + i] = true;
  }
  ++gSysPal.generation;
  gSysPalReady = true;
}

SystemPalette& SysPal() {
  if (!gSysPalReady) ResetSystemPalette();
  return gSysPal;
}

namespace {
inline int Dist(uint32_t a, int r, int g, int b) {
  int dr = static_cast<int>((a >> 16) & 0xFF) - r;
  int dg = static_cast<int>((a >> 8) & 0xFF) - g;
  int db = static_cast<int>(a & 0xFF) - b;
  return dr * dr + dg * dg + db * db;
}

// Nearest used entry of the system palette (squared RGB distance, the lowest index on a tie),
// cached per palette generation.
struct NearestCache {
  uint32_t key[4096];
  uint8_t value[4096];
  uint32_t generation = ~0u;
};
NearestCache gNearest;

uint32_t Nearest8(uint32_t rgb) {
  SystemPalette& sp = SysPal();
  if (gNearest.generation != sp.generation) {
    std::fill(std::begin(gNearest.key), std::end(gNearest.key), 0xFFFFFFFFu);
    gNearest.generation = sp.generation;
  }
  uint32_t slot = (rgb ^ (rgb >> 12)) & 4095;
  if (gNearest.key[slot] == rgb) return gNearest.value[slot];
  int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  int best = 0, bestD = 1 << 30;
  for (int i = 0; i < 256; ++i) {
    if (!sp.used[i]) continue;
    const PALETTEENTRY& e = sp.entries[i];
    uint32_t c = (e.peRed << 16) | (e.peGreen << 8) | e.peBlue;
    int d = Dist(c, r, g, b);
    if (d < bestD) {
      bestD = d;
      best = i;
      if (d == 0) break;
    }
  }
  gNearest.key[slot] = rgb;
  gNearest.value[slot] = static_cast<uint8_t>(best);
  return static_cast<uint32_t>(best);
}
}  // namespace

uint32_t RGBToCell(int depth, uint32_t rgb) {
  rgb &= 0xFFFFFF;
  switch (depth) {
    case 24: return rgb;
    case 8: return Nearest8(rgb);
    case 4: {
      int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
      int best = 0, bestD = 1 << 30;
      for (int i = 0; i < 16; ++i) {
        int d = Dist(kVga16[i], r, g, b);
        if (d < bestD) bestD = d, best = i;
      }
      return static_cast<uint32_t>(best);
    }
    default: {
      // Luminance threshold: white when (30 R + 59 G + 11 B) / 100 >= 128.
      int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
      return (r * 30 + g * 59 + b * 11) >= 12800 ? 1u : 0u;
    }
  }
}

uint32_t CellToRGB(const Surface& s, uint32_t cell) {
  switch (s.depth) {
    case 24: return cell & 0xFFFFFF;
    case 8: {
      const PALETTEENTRY& e = SysPal().entries[cell & 0xFF];
      return (e.peRed << 16) | (e.peGreen << 8) | e.peBlue;
    }
    case 4: return kVga16[cell & 0xF];
    default: return (cell & 1) ? 0xFFFFFF : 0x000000;
  }
}

// A PNG written for a person to look at once is written for speed (draw/module.h). The rows
// are converted and encoded a block at a time, so a large picture needs no second full-size
// copy.
bool WriteSurfacePNG(const Surface& s, const RECT& partIn, const char* path) {
  if (!path) return false;
  RECT part = Intersect(partIn, RECT{0, 0, s.width, s.height});
  int w = part.right - part.left, h = part.bottom - part.top;
  if (w <= 0 || h <= 0) return false;
  const TessDrawModule* e = Engine();
  TessDrawPng* png =
      e ? e->pngCreate(path, static_cast<uint32_t>(w), static_cast<uint32_t>(h)) : nullptr;
  if (!png) return false;
  bool ok = true;
  std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
  for (int y = 0; ok && y < h; ++y) {
    const uint32_t* in = s.Row(part.top + y) + part.left;
    unsigned char* out = row.data();
    for (int x = 0; x < w; ++x, out += 3) {
      uint32_t rgb = CellToRGB(s, in[x]);
      out[0] = static_cast<unsigned char>(rgb >> 16);
      out[1] = static_cast<unsigned char>(rgb >> 8);
      out[2] = static_cast<unsigned char>(rgb);
    }
    ok = e->pngRow(png, row.data(), row.size(), y == h - 1);
  }
  return e->pngFinish(png, ok);
}

void FillCells(Surface& s, const RECT& r, uint32_t cell, int rop2) {
  uint32_t mask = s.Mask();
  cell &= mask;
  for (int y = r.top; y < r.bottom; ++y) {
    uint32_t* row = s.Row(y) + r.left;
    int n = r.right - r.left;
    switch (rop2) {
      case R2_COPYPEN: std::fill(row, row + n, cell); break;
      case R2_NOT:
        for (int x = 0; x < n; ++x) row[x] = ~row[x] & mask;
        break;
      case R2_XORPEN:
        for (int x = 0; x < n; ++x) row[x] ^= cell;
        break;
      case R2_NOP: break;
      default:
        for (int x = 0; x < n; ++x) row[x] = Rop2(rop2, cell, row[x]) & mask;
        break;
    }
  }
}

}  // namespace tess::gdi

using namespace tess::gdi;

// ---- The seam -----------------------------------------------------------------------------

namespace tess {

// The size alone does not make the screen: a process that only lays windows out never fills one.
int ScreenWidth() {
  return gdi::gScreen ? gdi::gScreen->width : gdi::gScreenWidth;
}
int ScreenHeight() {
  return gdi::gScreen ? gdi::gScreen->height : gdi::gScreenHeight;
}

void FillScreenRect(const RECT& rectOnScreen, COLORREF colour) {
  if (!gdi::gScreen) return;  // drawn when the screen is made
  Surface& s = *gdi::gScreen;
  RECT r = Intersect(rectOnScreen, RECT{0, 0, s.width, s.height});
  if (Empty(r)) return;
  FillCells(s, r, RGBToCell(s.depth, ColorRefToRGB(colour)), R2_COPYPEN);
}

// Moves the pixels of the rectangle by (dx, dy); only pixels that land inside the clip
// rectangle change, and they are copied from their source whether or not it lies in the clip.
void ScrollScreenPixels(const RECT& rectOnScreen, const RECT& clipOnScreen, int dx, int dy) {
  Surface& s = gdi::Screen();
  RECT screen{0, 0, s.width, s.height};
  RECT src = Intersect(rectOnScreen, screen);
  if (Empty(src)) return;
  RECT dst{src.left + dx, src.top + dy, src.right + dx, src.bottom + dy};
  dst = Intersect(dst, Intersect(clipOnScreen, screen));
  if (Empty(dst)) return;
  int w = dst.right - dst.left;
  std::vector<uint32_t> tmp(static_cast<size_t>(w) * (dst.bottom - dst.top));
  for (int y = dst.top; y < dst.bottom; ++y)
    std::memcpy(&tmp[static_cast<size_t>(y - dst.top) * w], s.Row(y - dy) + dst.left - dx,
                sizeof(uint32_t) * w);
  for (int y = dst.top; y < dst.bottom; ++y)
    std::memcpy(s.Row(y) + dst.left, &tmp[static_cast<size_t>(y - dst.top) * w],
                sizeof(uint32_t) * w);
}

}  // namespace tess

// ---- Hooks --------------------------------------------------------------------------------

TESS_API void TessSetScreen(int width, int height, int depth) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return;
  if (depth != 1 && depth != 4 && depth != 8) depth = 24;
  ResetSystemPalette();
  gScreenWidth = width;
  gScreenHeight = height;
  gScreenDepth = depth;
  if (!gScreen) return;  // made at this size when it is first used
  MakeScreen(width, height, depth);
  // DCs on the screen made before the change keep drawing only within the new surface.
  ForEachLive([](GdiObject* o) {
    if (o->type != OBJ_DC) return;
    auto* dc = static_cast<DC*>(o);
    if (dc->kind != DCKind::Window && dc->kind != DCKind::Screen) return;
    dc->base.IntersectRect(RECT{0, 0, Screen().width, Screen().height});
    RecomputeClip(dc);
  });
}

TESS_API BOOL TessSaveScreenPNG(LPCSTR path) {
  Surface& s = Screen();
  return WriteSurfacePNG(s, RECT{0, 0, s.width, s.height}, path) ? TRUE : FALSE;
}

TESS_API BOOL TessSaveWindowPNG(HWND hwnd, LPCSTR path) {
  RECT client, visible;
  if (!tess::WindowClientOnScreen(hwnd, &client, &visible)) return FALSE;
  return WriteSurfacePNG(Screen(), client, path) ? TRUE : FALSE;
}

TESS_API int TessGetScreenDepth() {
  return ScreenDepth();
}
