// Seeing what was drawn: PNG files and pixel read-back of the screen, windows, DCs and bitmaps.
#include <algorithm>

#include "gdi_internal.h"
#include "internal.h"

using namespace tess::gdi;

namespace {
// Cells go out as RGB values, rows packed without padding, so `out` needs w * h entries. A
// rectangle that is not wholly inside the surface is refused rather than clipped, and nothing is
// written then.
bool ReadCells(const Surface& s, int x, int y, int w, int h, DWORD* out) {
  // Subtracting from the surface size avoids the overflow that x + w could have: on a surface 100
  // wide with w = 30, x = 70 passes and 71 fails.
  if (!out || w <= 0 || h <= 0 || x < 0 || y < 0 || x > s.width - w || y > s.height - h)
    return false;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      out[static_cast<size_t>(j) * w + i] = CellToRGB(s, s.Row(y + j)[x + i]);
  return true;
}
}  // namespace

TESS_API BOOL TessSaveBitmapPNG(HBITMAP bitmap, LPCSTR path) {
  auto* b = As<BitmapObj>(bitmap, OBJ_BITMAP);
  if (!b) return FALSE;
  const Surface& s = *b->surface;
  return WriteSurfacePNG(s, RECT{0, 0, s.width, s.height}, path) ? TRUE : FALSE;
}

TESS_API BOOL TessSaveDCPNG(HDC hdc, LPCSTR path) {
  DC* dc = GetDCObj(hdc);
  if (!dc) return FALSE;
  Surface* s = dc->Target();
  if (!s) return FALSE;
  // A memory DC saves its whole bitmap, other DCs the bounding box of their base region; the
  // user's clip plays no part.
  RECT part = dc->kind == DCKind::Memory ? RECT{0, 0, s->width, s->height} : dc->base.Bounds();
  return WriteSurfacePNG(*s, part, path) ? TRUE : FALSE;
}

TESS_API BOOL TessReadScreenPixels(int x, int y, int width, int height, DWORD* out) {
  return ReadCells(Screen(), x, y, width, height, out) ? TRUE : FALSE;
}

TESS_API BOOL TessReadWindowPixels(HWND hwnd, int x, int y, int width, int height, DWORD* out) {
  RECT client, visible;
  if (!tess::WindowClientOnScreen(hwnd, &client, &visible)) return FALSE;
  // Only the client area bounds the request, so where another window covers it the screen's pixels
  // are returned.
  if (x < 0 || y < 0 || width > client.right - client.left - x ||
      height > client.bottom - client.top - y)
    return FALSE;
  return ReadCells(Screen(), client.left + x, client.top + y, width, height, out) ? TRUE : FALSE;
}

TESS_API BOOL TessReadBitmapPixels(HBITMAP bitmap, int x, int y, int width, int height,
                                   DWORD* out) {
  auto* b = As<BitmapObj>(bitmap, OBJ_BITMAP);
  if (!b) return FALSE;
  return ReadCells(*b->surface, x, y, width, height, out) ? TRUE : FALSE;
}

// Returns the raw cell, not converted to RGB as in TessReadScreenPixels.
TESS_API DWORD TessGetScreenCell(int x, int y) {
  Surface& s = Screen();
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return 0xFFFFFFFFu;
  return s.Row(y)[x];
}

TESS_API void TessGetSystemPalette(PALETTEENTRY* out256) {
  if (!out256) return;
  std::copy(SysPal().entries, SysPal().entries + 256, out256);
}
