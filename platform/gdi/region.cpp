// Regions: sets of disjoint rectangles, combined by rectangle arithmetic; clipping to them and
// filling, framing, inverting and painting them.
#include <algorithm>
#include <vector>

#include "gdi_internal.h"

namespace tess::gdi {
namespace {

int Kind(const Region& r) {
  if (r.IsEmpty()) return NULLREGION;
  return r.rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

RECT Normal(int l, int t, int r, int b) {
  return RECT{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

Region Union(const Region& a, const Region& b) {
  Region out = a;
  for (const RECT& r : b.rects) out.AddRect(r);
  return out;
}

Region Minus(const Region& a, const Region& b) {
  Region out = a;
  for (const RECT& r : b.rects) out.SubtractRect(r);
  return out;
}

// The region in surface pixels of a DC, its rectangles taken as logical ones.
Region ToSurface(DC* dc, const Region& logical) {
  Region out;
  for (const RECT& r : logical.rects) {
    RECT s = LogRectToSurface(dc, r);
    if (!Empty(s)) out.AddRect(s);
  }
  return out;
}

RECT ToDevice(DC* dc, const RECT& s) {
  return RECT{s.left - dc->origin.x, s.top - dc->origin.y, s.right - dc->origin.x,
              s.bottom - dc->origin.y};
}

// Fills surface rectangles with a brush through a binary raster operation, on any device.
void FillSurfaceRegion(DC* dc, const Region& surf, Brush* b, int rop2) {
  if (IsPrinter(dc)) {
    PrinterOutputCall(dc);
    int rop = dc->st.rop2;
    dc->st.rop2 = rop2;
    for (const RECT& r : surf.rects) PrinterFillBrush(dc, ToDevice(dc, r), b);
    dc->st.rop2 = rop;
    return;
  }
  for (const RECT& r : surf.rects) FillWithBrush(dc, r, b, rop2);
}

}  // namespace
}  // namespace tess::gdi

using namespace tess::gdi;

TESS_API HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  auto* o = new RegionObj();
  RECT r = Normal(left, top, right, bottom);
  if (!Empty(r)) o->rgn.SetRect(r);
  return static_cast<HRGN>(Register(o, OBJ_REGION));
}

TESS_API HRGN CreateRectRgnIndirect(const RECT* r) {
  if (!r) return nullptr;
  return CreateRectRgn(r->left, r->top, r->right, r->bottom);
}

TESS_API void SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
  auto* o = As<RegionObj>(rgn, OBJ_REGION);
  if (!o) return;
  o->rgn.rects.clear();
  RECT r = Normal(left, top, right, bottom);
  if (!Empty(r)) o->rgn.SetRect(r);
}

TESS_API int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
  auto* d = As<RegionObj>(dest, OBJ_REGION);
  auto* ra = As<RegionObj>(a, OBJ_REGION);
  auto* rb = As<RegionObj>(b, OBJ_REGION);
  if (!d || !ra || (mode != RGN_COPY && !rb)) return RGN_ERROR;
  Region out;
  switch (mode) {
    case RGN_AND:
      out = ra->rgn;
      out.IntersectRegion(rb->rgn);
      break;
    case RGN_OR: out = Union(ra->rgn, rb->rgn); break;
    case RGN_XOR: out = Union(Minus(ra->rgn, rb->rgn), Minus(rb->rgn, ra->rgn)); break;
    case RGN_DIFF: out = Minus(ra->rgn, rb->rgn); break;
    case RGN_COPY: out = ra->rgn; break;
    default: return RGN_ERROR;
  }
  d->rgn = std::move(out);
  return Kind(d->rgn);
}

TESS_API int OffsetRgn(HRGN rgn, int dx, int dy) {
  auto* o = As<RegionObj>(rgn, OBJ_REGION);
  if (!o) return RGN_ERROR;
  for (RECT& r : o->rgn.rects) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  }
  return Kind(o->rgn);
}

TESS_API int GetRgnBox(HRGN rgn, RECT* r) {
  auto* o = As<RegionObj>(rgn, OBJ_REGION);
  if (!o || !r) return RGN_ERROR;
  *r = o->rgn.IsEmpty() ? RECT{0, 0, 0, 0} : o->rgn.Bounds();
  return Kind(o->rgn);
}

TESS_API BOOL PtInRegion(HRGN rgn, int x, int y) {
  auto* o = As<RegionObj>(rgn, OBJ_REGION);
  if (!o) return FALSE;
  for (const RECT& r : o->rgn.rects)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return TRUE;
  return FALSE;
}

TESS_API int SelectClipRgn(HDC hdc, HRGN rgn) {
  DC* dc = GetDCObj(hdc);
  if (!dc) return RGN_ERROR;
  if (!rgn) {
    dc->st.userClip = false;
    dc->st.clip = Region();
  } else {
    auto* o = As<RegionObj>(rgn, OBJ_REGION);
    if (!o) return RGN_ERROR;
    dc->st.userClip = true;
    dc->st.clip = o->rgn;
  }
  RecomputeClip(dc);
  return Kind(dc->eff);
}

TESS_API int OffsetClipRgn(HDC hdc, int dx, int dy) {
  DC* dc = GetDCObj(hdc);
  if (!dc) return RGN_ERROR;
  if (dc->st.userClip) {
    int ddx = LogToDevW(dc->st, dx) * (dx < 0 ? -1 : 1);
    int ddy = LogToDevH(dc->st, dy) * (dy < 0 ? -1 : 1);
    if (dc->st.mapMode != MM_TEXT) {
      // The sign of the mapping decides the direction on the device.
      if ((dc->st.vExt.cx < 0) != (dc->st.wExt.cx < 0)) ddx = -ddx;
      if ((dc->st.vExt.cy < 0) != (dc->st.wExt.cy < 0)) ddy = -ddy;
    }
    for (RECT& r : dc->st.clip.rects) {
      r.left += ddx;
      r.right += ddx;
      r.top += ddy;
      r.bottom += ddy;
    }
    RecomputeClip(dc);
  }
  return Kind(dc->eff);
}

TESS_API BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush) {
  DC* dc = GetDCObj(hdc);
  auto* o = As<RegionObj>(rgn, OBJ_REGION);
  Brush b;
  if (!dc || !o || !ResolveBrush(brush, &b)) return FALSE;
  FillSurfaceRegion(dc, ToSurface(dc, o->rgn), &b, R2_COPYPEN);
  return TRUE;
}

TESS_API BOOL PaintRgn(HDC hdc, HRGN rgn) {
  DC* dc = GetDCObj(hdc);
  if (!dc) return FALSE;
  return FillRgn(hdc, rgn, dc->st.brush);
}

TESS_API BOOL InvertRgn(HDC hdc, HRGN rgn) {
  DC* dc = GetDCObj(hdc);
  auto* o = As<RegionObj>(rgn, OBJ_REGION);
  if (!dc || !o) return FALSE;
  Brush black;
  black.colour = RGB(0, 0, 0);
  FillSurfaceRegion(dc, ToSurface(dc, o->rgn), &black, R2_NOT);
  return TRUE;
}

// The frame is the part of the region within `width` device pixels of its left or right edge
// or `height` of its top or bottom: the region less the region shrunk by those amounts.
TESS_API BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int width, int height) {
  DC* dc = GetDCObj(hdc);
  auto* o = As<RegionObj>(rgn, OBJ_REGION);
  Brush b;
  if (!dc || !o || !ResolveBrush(brush, &b)) return FALSE;
  Region surf = ToSurface(dc, o->rgn);
  if (surf.IsEmpty()) return TRUE;
  int w = std::max(1, LogToDevW(dc->st, std::abs(width)));
  int h = std::max(1, LogToDevH(dc->st, std::abs(height)));
  // A pixel stays in the shrunk region when the pixels w to either side and h above and
  // below are in the region too: the intersection of four shifted copies.
  auto shifted = [&](int dx, int dy) {
    Region r = surf;
    for (RECT& q : r.rects) {
      q.left += dx;
      q.right += dx;
      q.top += dy;
      q.bottom += dy;
    }
    return r;
  };
  Region inner = shifted(w, 0);
  inner.IntersectRegion(shifted(-w, 0));
  inner.IntersectRegion(shifted(0, h));
  inner.IntersectRegion(shifted(0, -h));
  inner.IntersectRegion(surf);
  FillSurfaceRegion(dc, Minus(surf, inner), &b, R2_COPYPEN);
  return TRUE;
}
