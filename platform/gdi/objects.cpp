// GDI objects: the handle table, stock objects, pens, brushes, fonts, and their deletion.
//
// A handle is the object's address, accepted only while the object is in the live table, so a
// stale or foreign handle is refused rather than followed. Deleting an object that a DC still
// holds is counted (TessGetGdiStats) and postponed until the last DC lets it go.
#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "gdi_internal.h"

namespace tess::gdi {

namespace {
// Allocated once and never freed, so the table stays usable while static destructors run at exit.
std::unordered_set<GdiObject*>& Live() {
  static auto* s = new std::unordered_set<GdiObject*>();
  return *s;
}
// Live objects that are not stock, one slot for each type value from 0 to 15.
int gCounts[16];
int gDeleteWhileSelected = 0;
int gDeleteClipboardOwned = 0;
int gBadHandles = 0;

// A type outside 0 to 15 falls into slot 0. Register and Destroy both go through here, so an
// object's type must not change while it is live, or the two slots drift apart.
int CountSlot(int type) {
  return (type >= 0 && type < 16) ? type : 0;
}
}  // namespace

// The caller sets `stock` before registering: the count is skipped for stock objects here, and
// Destroy returns early for them, so a flag set afterwards would leave the count raised for good.
HGDIOBJ Register(GdiObject* o, int type) {
  o->type = type;
  Live().insert(o);
  if (!o->stock) ++gCounts[CountSlot(type)];
  return static_cast<HGDIOBJ>(o);
}

// The address is only compared with the table's entries and is not followed until it is found
// there. A null handle is refused without being counted as a bad one.
GdiObject* Lookup(HGDIOBJ h) {
  if (!h) return nullptr;
  auto* o = static_cast<GdiObject*>(h);
  if (!Live().count(o)) {
    ++gBadHandles;
    return nullptr;
  }
  return o;
}

// Walks a copy of the table, because fn may register or destroy objects and so invalidate the
// set's iterators. fn may destroy the object it is given, but not another one still to be visited,
// whose pointer stays in the copy.
void ForEachLive(void (*fn)(GdiObject*)) {
  std::vector<GdiObject*> all(Live().begin(), Live().end());
  for (GdiObject* o : all) fn(o);
}

// Frees at once without looking at selectCount; DeleteObject and Unselect check that first. The
// type is read for the count before the delete.
void Destroy(GdiObject* o) {
  if (!o || o->stock) return;
  Live().erase(o);
  --gCounts[CountSlot(o->type)];
  delete o;
}

void Select(GdiObject* o) {
  if (o) ++o->selectCount;
}

// May free the object, so the caller must not use the pointer afterwards. With a pen held by two
// DCs and then deleted, the first call takes selectCount from 2 to 1 and the second to 0, which
// destroys it.
void Unselect(GdiObject* o) {
  if (!o) return;
  if (o->selectCount > 0) --o->selectCount;
  if (o->selectCount == 0 && o->deletePending) Destroy(o);
}

// ---- Stock objects ------------------------------------------------------------------------

namespace {
// Indexed by the stock object constants. A slot that MakeStock does not fill stays null, and Stock
// returns that null.
GdiObject* gStock[20];

void StockFont(int index, const char* face, int height, int width, int weight, BYTE charset,
               BYTE pitch) {
  auto* f = new FontObj();
  f->stock = true;
  f->lf.lfHeight = static_cast<int16_t>(height);
  f->lf.lfWidth = static_cast<int16_t>(width);
  f->lf.lfWeight = static_cast<int16_t>(weight);
  f->lf.lfCharSet = charset;
  f->lf.lfPitchAndFamily = pitch;
  std::strncpy(f->lf.lfFaceName, face, LF_FACESIZE - 1);
  Register(f, OBJ_FONT);
  gStock[index] = f;
}

void StockBrush(int index, int style, COLORREF c) {
  auto* b = new Brush();
  b->stock = true;
  b->style = style;
  b->colour = c;
  Register(b, OBJ_BRUSH);
  gStock[index] = b;
}

void StockPen(int index, int style, COLORREF c) {
  auto* p = new Pen();
  p->stock = true;
  p->style = style;
  p->colour = c;
  Register(p, OBJ_PEN);
  gStock[index] = p;
}

// The stock fonts. Heights are cell heights (positive lfHeight), as the classic raster fonts
// of a VGA display: the system font 16 pixels high and bold, the fixed fonts 16 high and
// 8 wide, the ANSI fonts 12 high.
void MakeStock() {
  // Stock tests this slot to see whether the set has been built, so filling it first keeps a
  // nested Stock call from starting the build again.
  StockBrush(WHITE_BRUSH, BS_SOLID, RGB(255, 255, 255));
  StockBrush(LTGRAY_BRUSH, BS_SOLID, RGB(192, 192, 192));
  StockBrush(GRAY_BRUSH, BS_SOLID, RGB(128, 128, 128));
  StockBrush(DKGRAY_BRUSH, BS_SOLID, RGB(64, 64, 64));
  StockBrush(BLACK_BRUSH, BS_SOLID, RGB(0, 0, 0));
  StockBrush(NULL_BRUSH, BS_NULL, 0);
  StockPen(WHITE_PEN, PS_SOLID, RGB(255, 255, 255));
  StockPen(BLACK_PEN, PS_SOLID, RGB(0, 0, 0));
  StockPen(NULL_PEN, PS_NULL, 0);
  StockFont(OEM_FIXED_FONT, "Terminal", 16, 8, FW_NORMAL, OEM_CHARSET, FIXED_PITCH | FF_MODERN);
  StockFont(ANSI_FIXED_FONT, "Courier", 12, 0, FW_NORMAL, ANSI_CHARSET, FIXED_PITCH | FF_MODERN);
  StockFont(ANSI_VAR_FONT, "Helv", 12, 0, FW_NORMAL, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS);
  StockFont(SYSTEM_FONT, "System", 16, 0, FW_BOLD, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS);
  StockFont(DEVICE_DEFAULT_FONT, "System", 16, 0, FW_BOLD, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS);
  StockFont(SYSTEM_FIXED_FONT, "Fixedsys", 16, 8, FW_NORMAL, ANSI_CHARSET, FIXED_PITCH | FF_MODERN);
  auto* pal = new PaletteObj();
  pal->stock = true;
  SystemPalette& sp = SysPal();
  for (int i = 0; i < 20; ++i) {
    // The twenty entries are the first ten and last ten of the 256 system colours: i = 9 gives 9,
    // i = 10 gives 246 and i = 19 gives 255.
    int idx = i < 10 ? i : 236 + i;
    pal->entries.push_back(sp.entries[idx]);
    pal->toSystem.push_back(static_cast<uint8_t>(idx));
  }
  Register(pal, OBJ_PAL);
  gStock[DEFAULT_PALETTE] = pal;
}
}  // namespace

// The first call builds the whole set, whatever index it asks for.
HGDIOBJ Stock(int index) {
  if (!gStock[WHITE_BRUSH]) MakeStock();
  if (index < 0 || index >= 20) return nullptr;
  return gStock[index];
}

}  // namespace tess::gdi

using namespace tess::gdi;

TESS_API HGDIOBJ GetStockObject(int index) {
  return Stock(index);
}

// Bad arguments are corrected rather than refused: an unknown style becomes solid, and a width of
// -3 becomes 0.
TESS_API HPEN CreatePen(int style, int width, COLORREF colour) {
  if (style < PS_SOLID || style > PS_INSIDEFRAME) style = PS_SOLID;
  auto* p = new Pen();
  p->style = style;
  p->width = std::clamp(width, 0, 4096);
  p->colour = colour;
  return static_cast<HPEN>(Register(p, OBJ_PEN));
}

TESS_API HPEN CreatePenIndirect(const LOGPEN* lp) {
  if (!lp) return nullptr;
  return CreatePen(static_cast<int>(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor);
}

TESS_API HBRUSH CreateSolidBrush(COLORREF colour) {
  auto* b = new Brush();
  b->colour = colour;
  return static_cast<HBRUSH>(Register(b, OBJ_BRUSH));
}

// Styles other than null and hatched become solid, so no pattern brush comes from here. The hatch
// is held to 0 to 5, so 9 is stored as 5.
TESS_API HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return nullptr;
  auto* b = new Brush();
  b->style = (lb->lbStyle == BS_NULL || lb->lbStyle == BS_HATCHED) ? static_cast<int>(lb->lbStyle)
                                                                   : BS_SOLID;
  b->colour = lb->lbColor;
  b->hatch = std::clamp(lb->lbHatch, 0, 5);
  return static_cast<HBRUSH>(Register(b, OBJ_BRUSH));
}

namespace {
// How many of the next font creations are to fail. CreateFont ends in CreateFontIndirect, so it
// uses up the same count.
int gFailFonts = 0;
}

TESS_API HFONT CreateFontIndirect(const LOGFONT* lf) {
  if (!lf) return nullptr;
  if (gFailFonts > 0) {
    --gFailFonts;
    return nullptr;
  }
  auto* f = new FontObj();
  f->lf = *lf;
  // The caller's face name may fill the whole array without a terminator.
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return static_cast<HFONT>(Register(f, OBJ_FONT));
}

TESS_API HFONT CreateFont(int height, int width, int escapement, int orientation, int weight,
                          BYTE italic, BYTE underline, BYTE strikeOut, BYTE charSet,
                          BYTE outPrecision, BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily,
                          LPCSTR face) {
  LOGFONT lf{};
  // Clamped before narrowing to 16 bits: a height of 40000 becomes 32767, where a bare cast would
  // wrap to -25536 and turn a cell height into a character height.
  lf.lfHeight = static_cast<int16_t>(std::clamp(height, -32768, 32767));
  lf.lfWidth = static_cast<int16_t>(std::clamp(width, -32768, 32767));
  lf.lfEscapement = static_cast<int16_t>(escapement);
  lf.lfOrientation = static_cast<int16_t>(orientation);
  lf.lfWeight = static_cast<int16_t>(weight);
  lf.lfItalic = italic;
  lf.lfUnderline = underline;
  lf.lfStrikeOut = strikeOut;
  lf.lfCharSet = charSet;
  lf.lfOutPrecision = outPrecision;
  lf.lfClipPrecision = clipPrecision;
  lf.lfQuality = quality;
  lf.lfPitchAndFamily = pitchAndFamily;
  // The structure starts zeroed and the last byte is not written, so a long name is cut but still
  // terminated.
  if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirect(&lf);
}

TESS_API DWORD GetObjectType(HGDIOBJ object) {
  GdiObject* o = Lookup(object);
  return o ? static_cast<DWORD>(o->type) : 0;
}

// The order of the checks decides the answer: a stock object reports success and stays, while a DC
// or an object owned by the clipboard is refused before its selection is considered.
TESS_API BOOL DeleteObject(HGDIOBJ object) {
  GdiObject* o = Lookup(object);
  if (!o) return FALSE;
  if (o->stock) return TRUE;
  if (o->type == OBJ_DC || o->type == OBJ_MEMDC) return FALSE;
  if (o->clipboardOwned) {
    ++gDeleteClipboardOwned;
    return FALSE;
  }
  if (o->selectCount > 0) {
    ++gDeleteWhileSelected;
    // The handle stays in the live table and still works until the last Unselect frees the object.
    o->deletePending = true;
    return TRUE;
  }
  Destroy(o);
  return TRUE;
}

TESS_API int GetObject(HGDIOBJ object, int size, LPVOID out) {
  GdiObject* o = Lookup(object);
  if (!o) return 0;
  // Without a buffer, answers the size needed. Otherwise copies the smaller of the two sizes and
  // returns that number, so a short buffer gets the front of the structure.
  auto give = [&](const void* data, int n) {
    if (!out) return n;
    int k = std::min(size, n);
    if (k <= 0) return 0;
    std::memcpy(out, data, static_cast<size_t>(k));
    return k;
  };
  switch (o->type) {
    case OBJ_PEN: {
      auto* p = static_cast<Pen*>(o);
      LOGPEN lp{static_cast<UINT>(p->style), POINT{p->width, 0}, p->colour};
      return give(&lp, sizeof lp);
    }
    case OBJ_BRUSH: {
      auto* b = static_cast<Brush*>(o);
      LOGBRUSH lb{static_cast<UINT>(b->style), b->colour, b->hatch};
      return give(&lb, sizeof lb);
    }
    case OBJ_FONT: return give(&static_cast<FontObj*>(o)->lf, sizeof(LOGFONT));
    case OBJ_PAL: {
      // For a palette the result is its number of entries, not the colours.
      WORD n = static_cast<WORD>(static_cast<PaletteObj*>(o)->entries.size());
      return give(&n, sizeof n);
    }
    case OBJ_BITMAP: {
      auto* b = static_cast<BitmapObj*>(o);
      const Surface& s = *b->surface;
      BITMAP bm{};
      bm.bmWidth = s.width;
      bm.bmHeight = s.height;
      // A 4-bit display's bitmaps are 4 planes of 1 bit, as the display itself.
      bm.bmPlanes = static_cast<BYTE>(s.depth == 4 ? 4 : 1);
      bm.bmBitsPixel = static_cast<BYTE>(s.depth == 4 ? 1 : s.depth);
      // Rows are padded to 16-bit words: 17 pixels at 1 bit give (17 + 15) / 16 * 2 = 4 bytes. On
      // a 4-bit surface this is the width of one plane.
      bm.bmWidthBytes = ((s.width * bm.bmBitsPixel + 15) / 16) * 2;
      return give(&bm, sizeof bm);
    }
    default: return 0;
  }
}

// ---- Hooks --------------------------------------------------------------------------------

TESS_API int TessGetGdiObjectCount(int objType) {
  if (objType == 0) {
    int total = 0;
    for (int c : gCounts) total += c;
    return total;
  }
  if (objType < 0 || objType >= 16) return 0;
  // OBJ_DC covers memory DCs as well; asking for OBJ_MEMDC gives those alone.
  if (objType == OBJ_DC) return gCounts[OBJ_DC] + gCounts[OBJ_MEMDC];
  return gCounts[objType];
}

TESS_API void TessGetGdiStats(TessGdiStats* out) {
  if (!out) return;
  *out = TessGdiStats{};
  // An object whose deletion is postponed is still included here until it is really freed.
  out->pens = gCounts[OBJ_PEN];
  out->brushes = gCounts[OBJ_BRUSH];
  out->fonts = gCounts[OBJ_FONT];
  out->bitmaps = gCounts[OBJ_BITMAP];
  out->palettes = gCounts[OBJ_PAL];
  out->dcs = gCounts[OBJ_DC] + gCounts[OBJ_MEMDC];
  out->deletedWhileSelected = gDeleteWhileSelected;
  out->deletedClipboardOwned = gDeleteClipboardOwned;
  out->badHandles = gBadHandles;
}

TESS_API void TessFailFontCreation(int count) {
  // Replaces any failures still outstanding rather than adding to them; zero or less turns them
  // off.
  gFailFonts = count > 0 ? count : 0;
}
