// Device contexts: window, screen, memory and information DCs, their default state, selection,
// attributes, mapping modes, clipping and device capabilities.
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gdi_internal.h"
#include "internal.h"

namespace tess::gdi {

namespace {
// The clipping functions return these kinds, which leaves 0 free to mean failure.
constexpr int kNullRegion = 1, kSimpleRegion = 2, kComplexRegion = 3;
// This is 268435456; several values of this size can be added before a 32-bit int overflows.
constexpr int kHuge = 1 << 28;

BitmapObj* gDefaultBitmap = nullptr;

// The 1 x 1 monochrome bitmap every new memory DC holds until the caller selects its own.
BitmapObj* DefaultBitmap() {
  // Made on first use and then shared by all memory DCs. The stock flag is what lets SelectObject
  // put it into a DC while another one has it.
  if (!gDefaultBitmap) {
    gDefaultBitmap = new BitmapObj();
    gDefaultBitmap->stock = true;
    gDefaultBitmap->surface = std::make_shared<Surface>(1, 1, 1);
    gDefaultBitmap->surface->cells[0] = 1;
    Register(gDefaultBitmap, OBJ_BITMAP);
  }
  return gDefaultBitmap;
}

// Integer scaling with rounding half away from zero, as the mapping of logical units wants.
int MulDivRound(int a, int b, int c) {
  // A zero divisor gives 0 instead of a division fault, so mapping through a zero extent ends at
  // the target origin.
  if (c == 0) return 0;
  // The product of two ints can reach 2^62, and doubling it below would overflow 64 bits.
  __int128 n = static_cast<__int128>(a) * b;
  __int128 cc = c;
  // Numerator and divisor are doubled so that half a divisor can be added in whole numbers before
  // the division truncates: 7 * 1 / 2 becomes (14 + 2) / 4 = 4, and -7 * 1 / 2 becomes (-14 - 2) /
  // 4 = -4.
  __int128 q =
      (2 * n + (((n < 0) != (c < 0)) ? -(cc < 0 ? -cc : cc) : (cc < 0 ? -cc : cc))) / (2 * cc);
  // The limit is applied while the value is still wide; narrowing first could wrap it to an
  // unrelated number.
  if (q > kHuge) q = kHuge;
  if (q < -kHuge) q = -kHuge;
  return static_cast<int>(q);
}

// Works on sizes without signs, so the direction of each axis survives. The shrunk viewport extent
// replaces the one that was set, so a window extent set later works from the reduced value.
void AdjustIsotropic(DCState& s) {
  if (s.mapMode != MM_ISOTROPIC) return;
  int wx = std::abs(s.wExt.cx), wy = std::abs(s.wExt.cy);
  int vx = std::abs(s.vExt.cx), vy = std::abs(s.vExt.cy);
  if (!wx || !wy || !vx || !vy) return;
  // Shrink the viewport extent of the axis that would be scaled more, so one logical unit has
  // the same size on both axes.
  long long lhs = static_cast<long long>(vx) * wy, rhs = static_cast<long long>(vy) * wx;
  // Compares vx / wx with vy / wy by cross multiplication, without losing fractions. Window 100 x
  // 100 and viewport 200 x 300 give 20000 < 30000, so the height becomes 200 * 100 / 100 = 200.
  if (lhs < rhs) {
    int ny = MulDivRound(vx, wy, wx);
    s.vExt.cy = s.vExt.cy < 0 ? -ny : ny;
  } else if (lhs > rhs) {
    int nx = MulDivRound(vy, wx, wy);
    s.vExt.cx = s.vExt.cx < 0 ? -nx : nx;
  }
}
}  // namespace

// Window and screen DCs share the one screen surface, and their regions keep them to their own
// part of it. A memory DC draws into whatever bitmap is selected. Other kinds have no surface, so
// callers must expect nullptr.
Surface* DC::Target() {
  switch (kind) {
    case DCKind::Window:
    case DCKind::Screen: return &Screen();
    case DCKind::Memory: {
      auto* b = As<BitmapObj>(st.bitmap, OBJ_BITMAP);
      return b ? b->surface.get() : nullptr;
    }
    default: return nullptr;
  }
}

int DC::Depth() {
  // A printer DC has no surface to ask, so its depth is fixed here; any other DC without a surface
  // takes the screen's depth.
  if (kind == DCKind::Printer) return 24;
  Surface* s = Target();
  return s ? s->depth : ScreenDepth();
}

DC* GetDCObj(HDC h) {
  GdiObject* o = Lookup(h);
  if (!o || (o->type != OBJ_DC && o->type != OBJ_MEMDC)) return nullptr;
  auto* dc = static_cast<DC*>(o);
  // A DC marked for later deletion still exists, but its handle is treated as invalid from here
  // on, so the public functions refuse it.
  return dc->deleteLater ? nullptr : dc;
}

// Derives the effective region from the base region, which is in surface coordinates, and the user
// clip, which is relative to the DC's origin. It must run after every change to the base, the
// origin or the user clip, or drawing keeps the old limits.
void RecomputeClip(DC* dc) {
  dc->eff = dc->base;
  if (dc->st.userClip) {
    // The shift is made on a copy, as the stored clip must stay relative to the origin. With the
    // origin at (100, 50), a clip of 0..10 on both axes becomes 100..110 by 50..60.
    Region u = dc->st.clip;
    for (RECT& r : u.rects) {
      r.left += dc->origin.x;
      r.right += dc->origin.x;
      r.top += dc->origin.y;
      r.bottom += dc->origin.y;
    }
    dc->eff.IntersectRegion(u);
  }
}

namespace {
// Called once for each state a DC keeps, the current one and each saved one. Every call must be
// matched by one DropState on the same handles, or the objects' selection counts go wrong.
void HoldState(const DCState& s) {
  Select(Lookup(s.pen));
  Select(Lookup(s.brush));
  Select(Lookup(s.font));
  Select(Lookup(s.bitmap));
  Select(Lookup(s.palette));
}
void DropState(const DCState& s) {
  Unselect(Lookup(s.pen));
  Unselect(Lookup(s.brush));
  Unselect(Lookup(s.font));
  Unselect(Lookup(s.bitmap));
  Unselect(Lookup(s.palette));
}
}  // namespace

void SelectDefaults(DC* dc) {
  // Overwrites the state without dropping its holds, so this is for a DC that holds nothing: a new
  // one, or one that went through ReleaseSelections.
  dc->st = DCState{};
  dc->st.pen = static_cast<HPEN>(Stock(BLACK_PEN));
  dc->st.brush = static_cast<HBRUSH>(Stock(WHITE_BRUSH));
  dc->st.font = static_cast<HFONT>(Stock(SYSTEM_FONT));
  dc->st.palette = static_cast<HPALETTE>(Stock(DEFAULT_PALETTE));
  if (dc->kind == DCKind::Memory)
    dc->st.bitmap = static_cast<HBITMAP>(static_cast<HGDIOBJ>(DefaultBitmap()));
  HoldState(dc->st);
}

void ReleaseSelections(DC* dc) {
  // Each saved state has holds of its own from SaveDC, so they are dropped one by one before the
  // current state's.
  for (const DCState& s : dc->saved) DropState(s);
  dc->saved.clear();
  // The back pointer is cleared while the DC still holds the bitmap; left set, it would point to a
  // dead DC and keep the bitmap from being selected elsewhere.
  if (auto* b = As<BitmapObj>(dc->st.bitmap, OBJ_BITMAP)) b->selectedInto = nullptr;
  DropState(dc->st);
  dc->st = DCState{};
}

void DestroyDC(DC* dc) {
  // The selections must go first, as they are read from the DC that Destroy ends.
  ReleaseSelections(dc);
  Destroy(dc);
}

// Device coordinates saturate at +-2^28 pixels, far beyond any surface, so that no sum of
// caller coordinates and origins overflows.
int Sat(long long v) {
  return static_cast<int>(std::clamp<long long>(v, -kHuge, kHuge));
}

// Computes (v - from) * vext / ext + to, with the difference and the sum taken in 64 bits and
// saturated. For v = 50, from = 10, ext = 100, vext = 200 and to = 5 this is 40 * 200 / 100 + 5 =
// 85.
int Map(int v, int from, int ext, int vext, int to) {
  long long d = static_cast<long long>(v) - from;
  return Sat(static_cast<long long>(MulDivRound(Sat(d), vext, ext)) + to);
}

// The result is relative to the DC's origin, not to the surface. MM_TEXT skips the extents and
// only shifts: x = 30 with window origin 10 and viewport origin 5 gives 25.
POINT LogToDev(const DCState& s, int x, int y) {
  if (s.mapMode == MM_TEXT)
    return POINT{Sat(static_cast<long long>(x) - s.wOrg.x + s.vOrg.x),
                 Sat(static_cast<long long>(y) - s.wOrg.y + s.vOrg.y)};
  return POINT{Map(x, s.wOrg.x, s.wExt.cx, s.vExt.cx, s.vOrg.x),
               Map(y, s.wOrg.y, s.wExt.cy, s.vExt.cy, s.vOrg.y)};
}

// Swaps the roles of window and viewport. Rounding means a round trip need not return the same
// value: with extents 100 to 10, logical 14 maps to device 1, which maps back to 10.
POINT DevToLog(const DCState& s, int x, int y) {
  if (s.mapMode == MM_TEXT)
    return POINT{Sat(static_cast<long long>(x) - s.vOrg.x + s.wOrg.x),
                 Sat(static_cast<long long>(y) - s.vOrg.y + s.wOrg.y)};
  return POINT{Map(x, s.vOrg.x, s.vExt.cx, s.wExt.cx, s.wOrg.x),
               Map(y, s.vOrg.y, s.vExt.cy, s.wExt.cy, s.wOrg.y)};
}

// Converts a length, so the origins are left out. In the scaled modes the sign is dropped, in
// MM_TEXT the value passes unchanged. With MM_LOENGLISH at 96 dpi, 50 units give 50 * 96 / 100 =
// 48 pixels.
int LogToDevW(const DCState& s, int w) {
  return s.mapMode == MM_TEXT ? w : std::abs(MulDivRound(w, s.vExt.cx, s.wExt.cx));
}
int LogToDevH(const DCState& s, int h) {
  return s.mapMode == MM_TEXT ? h : std::abs(MulDivRound(h, s.vExt.cy, s.wExt.cy));
}
int DevToLogW(const DCState& s, int w) {
  return s.mapMode == MM_TEXT ? w : std::abs(MulDivRound(w, s.wExt.cx, s.vExt.cx));
}
int DevToLogH(const DCState& s, int h) {
  return s.mapMode == MM_TEXT ? h : std::abs(MulDivRound(h, s.wExt.cy, s.vExt.cy));
}

RECT LogRectToSurface(DC* dc, const RECT& r) {
  POINT a = LogToDev(dc->st, r.left, r.top);
  POINT b = LogToDev(dc->st, r.right, r.bottom);
  // An axis may run backwards, so the mapped corners are put in order. In MM_LOENGLISH at 96 dpi,
  // top 0 and bottom -100 map to 0 and 96, while top 100 and bottom 0 map to -96 and 0.
  RECT o{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  o.left += dc->origin.x;
  o.right += dc->origin.x;
  o.top += dc->origin.y;
  o.bottom += dc->origin.y;
  return o;
}

// Turns a colour into the cell value for this DC's depth. Only a top byte of 1 has a meaning here;
// any other is masked off and the colour taken as plain RGB.
uint32_t DCCell(DC* dc, COLORREF c) {
  int depth = dc->Depth();
  // PALETTEINDEX(i): the entry of the selected logical palette, as realised.
  if ((c >> 24) == 1) {
    auto* pal = As<PaletteObj>(dc->st.palette, OBJ_PAL);
    unsigned i = c & 0xFFFF;
    if (pal && i < pal->entries.size()) {
      // On 8-bit surfaces the realised mapping gives the system palette index directly. An entry
      // not covered by that mapping, or another depth, goes through the entry's colour instead.
      if (depth == 8 && i < pal->toSystem.size()) return pal->toSystem[i];
      const PALETTEENTRY& e = pal->entries[i];
      return RGBToCell(depth, (e.peRed << 16) | (e.peGreen << 8) | e.peBlue);
    }
    // An index beyond the palette, or no palette at all, gives cell 0.
    return 0;
  }
  return RGBToCell(depth, ColorRefToRGB(c & 0xFFFFFF));
}

namespace {
DC* NewDC(DCKind kind) {
  auto* dc = new DC();
  // The kind has to be set before SelectDefaults, which gives only memory DCs a bitmap. The caller
  // still has to set the base region and call RecomputeClip.
  dc->kind = kind;
  Register(dc, kind == DCKind::Memory ? OBJ_MEMDC : OBJ_DC);
  SelectDefaults(dc);
  return dc;
}
}  // namespace

}  // namespace tess::gdi

using namespace tess::gdi;

// ---- The seam -----------------------------------------------------------------------------

namespace tess {

// A handle is returned even when the window has no place on the screen; the base region is then
// not set. The rectangles are in client coordinates, and without them the whole visible part can
// be drawn on.
HDC CreateWindowDC(HWND hwnd, const RECT* clipRects, int count) {
  DC* dc = NewDC(DCKind::Window);
  dc->hwnd = hwnd;
  RECT client{0, 0, 0, 0}, visible{0, 0, 0, 0};
  if (WindowClientOnScreen(hwnd, &client, &visible)) {
    dc->origin = POINT{client.left, client.top};
    // The screen surface is the drawing target, so parts of a window beyond its edges must be cut
    // off here.
    dc->base.SetRect(Intersect(visible, RECT{0, 0, ScreenWidth(), ScreenHeight()}));
    if (clipRects && count > 0) {
      Region update;
      for (int i = 0; i < count; ++i) {
        RECT r = clipRects[i];
        // For a client area at (100, 50), the rectangle 0, 0, 10, 10 becomes 100, 50, 110, 60. The
        // rectangles are joined first and the base is then cut to their union.
        update.AddRect(RECT{r.left + client.left, r.top + client.top, r.right + client.left,
                            r.bottom + client.top});
      }
      dc->base.IntersectRegion(update);
    }
  }
  RecomputeClip(dc);
  return static_cast<HDC>(static_cast<HGDIOBJ>(dc));
}

void DestroyWindowDC(HDC hdc) {
  if (DC* dc = GetDCObj(hdc)) {
    // Memory and printer DCs passed here by mistake are left alone.
    if (dc->kind == DCKind::Window || dc->kind == DCKind::Screen) DestroyDC(dc);
  }
}

}  // namespace tess

namespace {
HDC ScreenDC() {
  // The origin stays at its default, and each call makes a new DC that the caller has to release.
  DC* dc = NewDC(DCKind::Screen);
  dc->base.SetRect(RECT{0, 0, tess::ScreenWidth(), tess::ScreenHeight()});
  RecomputeClip(dc);
  return static_cast<HDC>(static_cast<HGDIOBJ>(dc));
}
}  // namespace

TESS_API HDC GetDC(HWND hwnd) {
  if (!hwnd) return ScreenDC();
  return tess::CreateWindowDC(hwnd, nullptr, 0);
}

TESS_API int ReleaseDC(HWND hwnd, HDC hdc) {
  DC* dc = GetDCObj(hdc);
  // Only the kinds that GetDC makes are accepted; DeleteDC is the way to end a memory or printer
  // DC.
  if (!dc || (dc->kind != DCKind::Window && dc->kind != DCKind::Screen)) return 0;
  DestroyDC(dc);
  return 1;
}

TESS_API HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* init) {
  // The name is compared without regard to case. The other arguments are not used.
  if (driver && strcasecmp(driver, "DISPLAY") == 0) return ScreenDC();
  return nullptr;
}

TESS_API HDC CreateCompatibleDC(HDC hdc) {
  // The given DC is only checked for being valid; none of its state is copied, and a null handle
  // is accepted.
  if (hdc && !GetDCObj(hdc)) return nullptr;
  DC* dc = NewDC(DCKind::Memory);
  // Matches the 1 x 1 default bitmap; SelectObject widens it when a real bitmap comes in.
  dc->base.SetRect(RECT{0, 0, 1, 1});
  RecomputeClip(dc);
  return static_cast<HDC>(static_cast<HGDIOBJ>(dc));
}

TESS_API BOOL DeleteDC(HDC hdc) {
  // The sweep comes before the lookup, so no DC pointer is held across it.
  SweepPrinterDCs();
  DC* dc = GetDCObj(hdc);
  if (!dc) return FALSE;
  // Printer DCs have a teardown of their own, so they must not reach DestroyDC from here.
  if (dc->kind == DCKind::Printer) {
    PrinterDestroy(dc);
    return TRUE;
  }
  DestroyDC(dc);
  return TRUE;
}

TESS_API int SaveDC(HDC hdc) {
  DC* dc = GetDCObj(hdc);
  if (!dc || dc->saved.size() >= 1024) return 0;
  // The copy needs its own holds, as SelectObject drops the current state's hold on an object when
  // it is replaced.
  HoldState(dc->st);
  dc->saved.push_back(dc->st);
  // The level is the new depth of the stack, so the first save returns 1 and 0 can mean failure.
  return static_cast<int>(dc->saved.size());
}

TESS_API BOOL RestoreDC(HDC hdc, int saved) {
  DC* dc = GetDCObj(hdc);
  if (!dc) return FALSE;
  int n = static_cast<int>(dc->saved.size());
  // Negative levels count back from the newest: with three saved states, -1 means 3 and -3 means
  // 1, while -4 becomes 0 and is refused.
  if (saved < 0) saved = n + 1 + saved;
  if (saved < 1 || saved > n) return FALSE;
  HBITMAP before = dc->st.bitmap;
  // States above the wanted one are discarded with their holds. The wanted one is popped below as
  // well, so a level can be restored once.
  while (static_cast<int>(dc->saved.size()) > saved) {
    DropState(dc->saved.back());
    dc->saved.pop_back();
  }
  DropState(dc->st);
  dc->st = dc->saved.back();
  dc->saved.pop_back();  // the saved copy's hold passes to the current state
  // When the restore brings back another bitmap, the back pointers and the base region have to
  // follow it, or the DC would be limited to the old bitmap's size.
  if (dc->kind == DCKind::Memory && dc->st.bitmap != before) {
    if (auto* b = As<BitmapObj>(before, OBJ_BITMAP)) b->selectedInto = nullptr;
    if (auto* b = As<BitmapObj>(dc->st.bitmap, OBJ_BITMAP)) {
      b->selectedInto = dc;
      dc->base.SetRect(RECT{0, 0, b->surface->width, b->surface->height});
    }
  }
  RecomputeClip(dc);
  return TRUE;
}

TESS_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  DC* dc = GetDCObj(hdc);
  GdiObject* o = Lookup(object);
  // An object waiting to be deleted cannot be selected again, and an invalid handle on either side
  // changes nothing.
  if (!dc || !o || o->deletePending) return nullptr;
  HGDIOBJ* slot = nullptr;
  switch (o->type) {
    case OBJ_PEN: slot = reinterpret_cast<HGDIOBJ*>(&dc->st.pen); break;
    case OBJ_BRUSH: slot = reinterpret_cast<HGDIOBJ*>(&dc->st.brush); break;
    case OBJ_FONT: slot = reinterpret_cast<HGDIOBJ*>(&dc->st.font); break;
    case OBJ_BITMAP: {
      if (dc->kind != DCKind::Memory) return nullptr;
      auto* b = static_cast<BitmapObj*>(o);
      // A bitmap can be in one memory DC at a time; the shared stock bitmap is the exception.
      if (b->selectedInto && b->selectedInto != dc && !b->stock) return nullptr;
      // The old back pointer is cleared before the new one is set, so selecting the same bitmap
      // again leaves it pointing to this DC.
      if (auto* old = As<BitmapObj>(dc->st.bitmap, OBJ_BITMAP)) old->selectedInto = nullptr;
      b->selectedInto = dc;
      dc->base.SetRect(RECT{0, 0, b->surface->width, b->surface->height});
      slot = reinterpret_cast<HGDIOBJ*>(&dc->st.bitmap);
      break;
    }
    default: return nullptr;
  }
  HGDIOBJ previous = *slot;
  // Selecting what is already selected must not take a second hold, since the slot has only one to
  // give back.
  if (previous == object) return previous;
  Select(o);
  *slot = object;
  Unselect(Lookup(previous));
  // Only a bitmap changes the base region, so other objects need no new clip.
  if (o->type == OBJ_BITMAP) RecomputeClip(dc);
  return previous;
}

// ---- Attributes ---------------------------------------------------------------------------

#define TESS_ATTR(Set, Get, field, T, Default)          \
  TESS_API T Set(HDC hdc, T v) {                        \
    DC* dc = GetDCObj(hdc);                             \
    if (!dc) return Default;                            \
    T old = static_cast<T>(dc->st.field);               \
    dc->st.field = v;                                   \
    return old;                                         \
  }                                                     \
  TESS_API T Get(HDC hdc) {                             \
    DC* dc = GetDCObj(hdc);                             \
    return dc ? static_cast<T>(dc->st.field) : Default; \
  }

// These setters store any value as it comes. A palette index colour stays an index until DCCell
// looks it up, so it follows the palette selected at that time.
TESS_ATTR(SetTextColor, GetTextColor, text, COLORREF, 0xFFFFFFFFu)
TESS_ATTR(SetBkColor, GetBkColor, bk, COLORREF, 0xFFFFFFFFu)
TESS_ATTR(SetTextAlign, GetTextAlign, align, UINT, 0u)
#undef TESS_ATTR

TESS_API int SetBkMode(HDC hdc, int mode) {
  DC* dc = GetDCObj(hdc);
  // A refused mode leaves the state alone; 0 is not an accepted mode, so it can stand for failure.
  if (!dc || (mode != OPAQUE && mode != TRANSPARENT)) return 0;
  int old = dc->st.bkMode;
  dc->st.bkMode = mode;
  return old;
}
TESS_API int GetBkMode(HDC hdc) {
  DC* dc = GetDCObj(hdc);
  return dc ? dc->st.bkMode : 0;
}
TESS_API int SetROP2(HDC hdc, int rop) {
  DC* dc = GetDCObj(hdc);
  if (!dc || rop < R2_BLACK || rop > R2_WHITE) return 0;
  int old = dc->st.rop2;
  dc->st.rop2 = rop;
  return old;
}
TESS_API int GetROP2(HDC hdc) {
  DC* dc = GetDCObj(hdc);
  return dc ? dc->st.rop2 : 0;
}
TESS_API int SetStretchBltMode(HDC hdc, int mode) {
  DC* dc = GetDCObj(hdc);
  if (!dc || mode < 1 || mode > 4) return 0;
  int old = dc->st.stretchMode;
  dc->st.stretchMode = mode;
  return old;
}
TESS_API int GetStretchBltMode(HDC hdc) {
  DC* dc = GetDCObj(hdc);
  return dc ? dc->st.stretchMode : 0;
}
TESS_API int TessSetPixelScale(HDC hdc, int scale) {
  DC* dc = GetDCObj(hdc);
  // The scale applies to memory DCs only and is limited to 1 to 16, so 0 as a result means it was
  // refused.
  if (!dc || dc->kind != DCKind::Memory || scale < 1 || scale > 16) return 0;
  int old = dc->st.pixelScale;
  dc->st.pixelScale = scale;
  return old;
}
TESS_API int TessGetPixelScale(HDC hdc) {
  DC* dc = GetDCObj(hdc);
  return dc ? dc->st.pixelScale : 0;
}
TESS_API int SetPolyFillMode(HDC hdc, int mode) {
  DC* dc = GetDCObj(hdc);
  if (!dc || (mode != 1 && mode != 2)) return 0;
  int old = dc->st.polyFillMode;
  dc->st.polyFillMode = mode;
  return old;
}

// ---- Mapping ------------------------------------------------------------------------------

TESS_API int SetMapMode(HDC hdc, int mode) {
  DC* dc = GetDCObj(hdc);
  if (!dc || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
  DCState& s = dc->st;
  int old = s.mapMode;
  s.mapMode = mode;
  // The resolution comes from the DC's own device, so a printer DC gets extents that fit the
  // printer.
  int dpi = GetDeviceCaps(hdc, LOGPIXELSX);
  if (dpi <= 0) dpi = 96;
  // The metric modes: so many logical units per inch, y growing upwards.
  int perInch = 0;
  // The isotropic and anisotropic modes set no extents here; they start from those of the mode
  // before.
  switch (mode) {
    case MM_TEXT:
      s.wExt = SIZE{1, 1};
      s.vExt = SIZE{1, 1};
      break;
    case MM_LOMETRIC: perInch = 254; break;
    case MM_HIMETRIC: perInch = 2540; break;
    case MM_LOENGLISH: perInch = 100; break;
    case MM_HIENGLISH: perInch = 1000; break;
    case MM_TWIPS: perInch = 1440; break;
    default: break;
  }
  if (perInch) {
    s.wExt = SIZE{perInch, perInch};
    // The negative height makes y grow upwards. In MM_TWIPS at 96 dpi, 1440 units make 96 pixels,
    // so 15 units are one pixel and y = 15 maps to -1.
    s.vExt = SIZE{dpi, -dpi};
  }
  AdjustIsotropic(s);
  return old;
}

TESS_API int GetMapMode(HDC hdc) {
  DC* dc = GetDCObj(hdc);
  return dc ? dc->st.mapMode : 0;
}

namespace {
BOOL SetOrg(HDC hdc, POINT DCState::*field, int x, int y, POINT* old) {
  DC* dc = GetDCObj(hdc);
  if (!dc) return FALSE;
  // The old value is copied out before the field is overwritten; the member pointer lets one body
  // serve both origins.
  if (old) *old = dc->st.*field;
  dc->st.*field = POINT{x, y};
  return TRUE;
}

// Extents change only in the scalable modes; a zero extent is refused.
BOOL SetExt(HDC hdc, SIZE DCState::*field, int x, int y, SIZE* old) {
  DC* dc = GetDCObj(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->st.*field;
  // In the fixed modes the call succeeds without changing the extent, and `old` has been filled in
  // already.
  if (dc->st.mapMode != MM_ISOTROPIC && dc->st.mapMode != MM_ANISOTROPIC) return TRUE;
  if (x == 0 || y == 0) return FALSE;
  dc->st.*field = SIZE{x, y};
  // Either extent can upset the equal scale of MM_ISOTROPIC, so the viewport is fitted again after
  // each change.
  AdjustIsotropic(dc->st);
  return TRUE;
}
}  // namespace

TESS_API BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old) {
  return SetOrg(hdc, &DCState::wOrg, x, y, old);
}
TESS_API BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old) {
  return SetOrg(hdc, &DCState::vOrg, x, y, old);
}
TESS_API BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* old) {
  return SetExt(hdc, &DCState::wExt, x, y, old);
}
TESS_API BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* old) {
  return SetExt(hdc, &DCState::vExt, x, y, old);
}

namespace {
// Only the low 16 bits of each value survive, x in the low word: 70000 comes back as 4464. Callers
// with large coordinates need the Ex functions.
DWORD PackPoint(int x, int y) {
  return static_cast<DWORD>(MAKELONG(x, y));
}
}  // namespace

TESS_API DWORD SetWindowOrg(HDC hdc, int x, int y) {
  POINT o{0, 0};
  // A result of 0 can mean failure or a previous origin of (0, 0); SetWindowOrgEx tells them
  // apart.
  return SetWindowOrgEx(hdc, x, y, &o) ? PackPoint(o.x, o.y) : 0;
}
TESS_API DWORD SetViewportOrg(HDC hdc, int x, int y) {
  POINT o{0, 0};
  return SetViewportOrgEx(hdc, x, y, &o) ? PackPoint(o.x, o.y) : 0;
}
TESS_API DWORD SetWindowExt(HDC hdc, int x, int y) {
  SIZE o{0, 0};
  return SetWindowExtEx(hdc, x, y, &o) ? PackPoint(o.cx, o.cy) : 0;
}
TESS_API DWORD SetViewportExt(HDC hdc, int x, int y) {
  SIZE o{0, 0};
  return SetViewportExtEx(hdc, x, y, &o) ? PackPoint(o.cx, o.cy) : 0;
}

TESS_API BOOL LPtoDP(HDC hdc, POINT* pts, int count) {
  DC* dc = GetDCObj(hdc);
  if (!dc || (!pts && count > 0) || count < 0) return FALSE;
  // Points are converted in place. An empty array succeeds, even with a null pointer.
  for (int i = 0; i < count; ++i) pts[i] = LogToDev(dc->st, pts[i].x, pts[i].y);
  return TRUE;
}
TESS_API BOOL DPtoLP(HDC hdc, POINT* pts, int count) {
  DC* dc = GetDCObj(hdc);
  if (!dc || (!pts && count > 0) || count < 0) return FALSE;
  for (int i = 0; i < count; ++i) pts[i] = DevToLog(dc->st, pts[i].x, pts[i].y);
  return TRUE;
}

// ---- Clipping -----------------------------------------------------------------------------

namespace {
int RegionKind(const Region& r) {
  if (r.IsEmpty()) return kNullRegion;
  return r.rects.size() == 1 ? kSimpleRegion : kComplexRegion;
}
RECT DeviceRect(DC* dc, int l, int t, int r, int b) {
  RECT s = LogRectToSurface(dc, RECT{l, t, r, b});
  // Takes off the origin that LogRectToSurface added, because the user clip is kept relative to
  // it; what remains useful is the ordering of the corners.
  return RECT{s.left - dc->origin.x, s.top - dc->origin.y, s.right - dc->origin.x,
              s.bottom - dc->origin.y};
}
void EnsureUserClip(DC* dc) {
  if (!dc->st.userClip) {
    dc->st.userClip = true;
    // Starts from a practically unlimited region and not from the current base, so that a larger
    // bitmap selected later is not cut to the size of the earlier one.
    dc->st.clip.SetRect(RECT{-kHuge, -kHuge, kHuge, kHuge});
  }
}
}  // namespace

TESS_API int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  DC* dc = GetDCObj(hdc);
  if (!dc) return 0;
  EnsureUserClip(dc);
  // The rectangle is converted with the mapping in force now; later mapping changes do not move
  // the clip.
  dc->st.clip.IntersectRect(DeviceRect(dc, left, top, right, bottom));
  RecomputeClip(dc);
  return RegionKind(dc->eff);
}

TESS_API int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  DC* dc = GetDCObj(hdc);
  if (!dc) return 0;
  EnsureUserClip(dc);
  // Subtracting needs a region to subtract from, which is why EnsureUserClip has to come first.
  dc->st.clip.SubtractRect(DeviceRect(dc, left, top, right, bottom));
  RecomputeClip(dc);
  return RegionKind(dc->eff);
}

TESS_API int GetClipBox(HDC hdc, RECT* r) {
  DC* dc = GetDCObj(hdc);
  if (!dc || !r) return 0;
  RECT b = dc->eff.Bounds();
  if (dc->eff.IsEmpty()) {
    *r = RECT{0, 0, 0, 0};
    return kNullRegion;
  }
  // The box goes from surface to device to logical coordinates, and the corners are ordered again,
  // as a flipped axis swaps them.
  POINT a = DevToLog(dc->st, b.left - dc->origin.x, b.top - dc->origin.y);
  POINT c = DevToLog(dc->st, b.right - dc->origin.x, b.bottom - dc->origin.y);
  *r = RECT{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
  return RegionKind(dc->eff);
}

// ---- Capabilities -------------------------------------------------------------------------

TESS_API int GetDeviceCaps(HDC hdc, int index) {
  DC* dc = GetDCObj(hdc);
  if (!dc) return 0;
  if (dc->kind == DCKind::Printer) return PrinterCaps(dc, index);
  // Memory DCs are answered with the screen's figures too, whatever bitmap they hold.
  Surface& scr = Screen();
  int depth = scr.depth;
  switch (index) {
    case DRIVERVERSION: return 0x030A;
    case TECHNOLOGY: return DT_RASDISPLAY;
    // Millimetres at 96 dpi, 25.4 / 96 in whole numbers: a width of 1024 gives 260096 / 960 = 270,
    // rounded down.
    case HORZSIZE: return scr.width * 254 / 960;
    case VERTSIZE: return scr.height * 254 / 960;
    case HORZRES: return scr.width;
    case VERTRES: return scr.height;
    // A 4-bit display is four planes of one bit, as a VGA's.
    case BITSPIXEL: return depth == 4 ? 1 : depth;
    case PLANES: return depth == 4 ? 4 : 1;
    case NUMBRUSHES: return depth >= 8 ? -1 : (1 << depth);
    case NUMPENS: return depth >= 8 ? -1 : (1 << depth);
    case NUMFONTS: return 8;
    case NUMCOLORS: return depth == 24 ? -1 : depth == 8 ? 20 : (1 << depth);
    case ASPECTX: return 36;
    case ASPECTY: return 36;
    // The diagonal of the two aspects above: the root of 36 * 36 + 36 * 36 is about 50.9.
    case ASPECTXY: return 51;
    case LOGPIXELSX: return 96;
    case LOGPIXELSY: return 96;
    case SIZEPALETTE: return depth == 8 ? 256 : 0;
    case NUMRESERVED: return depth == 8 ? 20 : 0;
    case COLORRES: return depth == 8 ? 18 : depth == 24 ? 24 : 0;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB |
             (depth == 8 ? RC_PALETTE : 0);
    default: return 0;
  }
}

// ---- Relative mapping changes, spacing and kept flags --------------------------------------

TESS_API DWORD OffsetWindowOrg(HDC hdc, int dx, int dy) {
  DC* dc = GetDCObj(hdc);
  if (!dc) return 0;
  POINT o = dc->st.wOrg;
  // Added in 64 bits and saturated, so repeated offsets stop at the limit instead of wrapping.
  dc->st.wOrg = POINT{Sat(static_cast<long long>(o.x) + dx), Sat(static_cast<long long>(o.y) + dy)};
  return PackPoint(o.x, o.y);
}

TESS_API DWORD OffsetViewportOrg(HDC hdc, int dx, int dy) {
  DC* dc = GetDCObj(hdc);
  if (!dc) return 0;
  POINT o = dc->st.vOrg;
  dc->st.vOrg = POINT{Sat(static_cast<long long>(o.x) + dx), Sat(static_cast<long long>(o.y) + dy)};
  return PackPoint(o.x, o.y);
}

namespace {
// Scales an extent by xNum / xDenom and yNum / yDenom; a zero denominator or a result of zero
// leaves it as it is.
DWORD ScaleExt(HDC hdc, SIZE DCState::*field, int xNum, int xDenom, int yNum, int yDenom) {
  DC* dc = GetDCObj(hdc);
  if (!dc) return 0;
  SIZE o = dc->st.*field;
  if (dc->st.mapMode != MM_ISOTROPIC && dc->st.mapMode != MM_ANISOTROPIC)
    return PackPoint(o.cx, o.cy);
  if (xDenom == 0 || yDenom == 0) return 0;
  // Both results are computed before anything is stored, so a zero on one axis leaves the other
  // unchanged too. An extent of 100 scaled by 3 / 2 becomes 150.
  int cx = MulDivRound(o.cx, xNum, xDenom), cy = MulDivRound(o.cy, yNum, yDenom);
  if (cx == 0 || cy == 0) return 0;
  dc->st.*field = SIZE{cx, cy};
  AdjustIsotropic(dc->st);
  return PackPoint(o.cx, o.cy);
}
}  // namespace

TESS_API DWORD ScaleWindowExt(HDC hdc, int xNum, int xDenom, int yNum, int yDenom) {
  return ScaleExt(hdc, &DCState::wExt, xNum, xDenom, yNum, yDenom);
}

TESS_API DWORD ScaleViewportExt(HDC hdc, int xNum, int xDenom, int yNum, int yDenom) {
  return ScaleExt(hdc, &DCState::vExt, xNum, xDenom, yNum, yDenom);
}

TESS_API int SetTextJustification(HDC hdc, int extra, int breaks) {
  DC* dc = GetDCObj(hdc);
  if (!dc) return 0;
  dc->st.justExtra = breaks > 0 ? LogToDevW(dc->st, extra) * (extra < 0 ? -1 : 1) : 0;
  // Without breaks both fields become 0, so no extra from an earlier call stays behind.
  dc->st.justBreaks = breaks > 0 ? breaks : 0;
  return 1;
}

TESS_API int SetTextCharacterExtra(HDC hdc, int extra) {
  DC* dc = GetDCObj(hdc);
  // This failure value lies outside the clamped range, so it cannot be mistaken for a stored
  // spacing.
  if (!dc) return 0x80000000;
  int old = dc->st.charExtra;
  dc->st.charExtra = std::clamp(extra, -32768, 32767);
  return old;
}

TESS_API int GetTextCharacterExtra(HDC hdc) {
  DC* dc = GetDCObj(hdc);
  return dc ? dc->st.charExtra : 0x80000000;
}

TESS_API DWORD SetMapperFlags(HDC hdc, DWORD flags) {
  DC* dc = GetDCObj(hdc);
  if (!dc) return 0xFFFFFFFFu;
  DWORD old = dc->st.mapperFlags;
  dc->st.mapperFlags = flags;
  return old;
}

TESS_API int SetRelAbs(HDC hdc, int mode) {
  DC* dc = GetDCObj(hdc);
  if (!dc || (mode != ABSOLUTE && mode != RELATIVE)) return 0;
  int old = dc->st.relAbs;
  dc->st.relAbs = mode;
  return old;
}
