// Text: metrics, measurement, output (TextOut, ExtTextOut, TabbedTextOut, DrawText) and the
// log of text runs a host reads back.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>

#include "gdi_internal.h"

namespace tess::gdi {

namespace {
// Bounds each of a window's two logs separately: when text runs or fills pass 4096 entries, the
// oldest go first, so the index of a given record moves down as new ones arrive.
constexpr size_t kLogLimit = 4096;
constexpr int kMaxText = 1 << 20;  // longest string drawn or measured in one call

// Deques let old entries leave at the front while the others stay where they are in memory.
// Pointers handed out by FillTextRun into a surviving record therefore stay good when a neighbour
// is added or dropped.
struct Logs {
  std::deque<TextRunRec> text;
  std::deque<FillRec> fills;
};
// The map is made on first use and not destroyed, so it can still be used while other static
// objects are being torn down at exit.
std::map<HWND, Logs>& AllLogs() {
  static auto* m = new std::map<HWND, Logs>();
  return *m;
}

// The font selected in the DC, realised at the DC's device scale.
RealFont* DCFont(DC* dc, const LOGFONT** logical = nullptr) {
  // A handle that does not resolve to a font falls back to the stock system font, so fo can be
  // used below. The pointer given back through `logical` points into that font object and is not a
  // copy.
  auto* fo = As<FontObj>(dc->st.font, OBJ_FONT);
  if (!fo) fo = As<FontObj>(Stock(SYSTEM_FONT), OBJ_FONT);
  if (logical) *logical = &fo->lf;
  // Measuring asks for the font once per character: keep the MM_TEXT realisation at hand.
  bool plain = dc->st.mapMode == MM_TEXT && dc->st.pixelScale == 1;
  // The cached realisation sits on the font object, not on the DC, so it may hold only a result
  // that depends on no DC's mapping or scale. Caching a scaled font here would give wrong sizes to
  // another DC that selects the same font.
  if (plain && fo->realisedText != nullptr) return fo->realisedText;
  LOGFONT lf = fo->lf;
  if (dc->st.mapMode != MM_TEXT) {
    int h = LogToDevH(dc->st, std::abs(lf.lfHeight));
    // The magnitude is scaled and the sign put back, because a negative height asks for a
    // character height and a positive one for a cell height. With a mapping that doubles sizes,
    // -12 becomes -24. The clamp keeps the result within the 16-bit field.
    lf.lfHeight = static_cast<int16_t>(std::clamp(lf.lfHeight < 0 ? -h : h, -32768, 32767));
    lf.lfWidth = static_cast<int16_t>(std::clamp(LogToDevW(dc->st, lf.lfWidth), 0, 32767));
  }
  RealFont* f = Realise(lf, dc->st.pixelScale);
  if (!f) f = Realise(As<FontObj>(Stock(SYSTEM_FONT), OBJ_FONT)->lf);
  if (plain) fo->realisedText = f;
  return f;
}

// Packs the width in the low word and the height in the high word. Each is clamped first, so a
// width of 70000 answers 65535 instead of wrapping to a small number.
DWORD Pack(int w, int h) {
  return static_cast<DWORD>(MAKELONG(std::clamp(w, 0, 0xFFFF), std::clamp(h, 0, 0xFFFF)));
}

// Tab expansion shared by drawing and measuring: the advances of each byte in device pixels,
// starting at device x `x0` with tabs measured from device x `origin`. With no stops, tabs go
// to multiples of eight average character widths from the origin; one stop gives the spacing;
// several are used left to right (a stop at or before the current x is passed over), and past
// the last one the default spacing applies again.
void Advances(RealFont* f, const unsigned char* s, const std::vector<TextUnit>& units, bool tabbed,
              int x0, int origin, const std::vector<int>& stops, std::vector<int>& adv) {
  int n = static_cast<int>(units.size());
  adv.resize(units.size());
  int x = x0;
  // Eight average widths, with the average taken as at least 1 so that the spacing cannot be zero
  // in the divisions below. A single stop replaces it only when positive; a single stop of 0
  // leaves the default.
  int spacing = 8 * std::max(1, f->aveWidth);
  bool several = stops.size() > 1;
  if (stops.size() == 1 && stops[0] > 0) spacing = stops[0];
  for (int i = 0; i < n; ++i) {
    const TextUnit& u = units[static_cast<size_t>(i)];
    int a = u.advance;
    if (tabbed && u.len == 1 && s[u.at] == '\t') {
      int next = 0;
      bool found = false;
      if (several) {
        for (int st : stops) {
          if (origin + st > x) {
            next = origin + st;
            found = true;
            break;
          }
        }
      }
      if (!found) {
        // Finds the first multiple of the spacing strictly past x. With origin 0 and spacing 64, x
        // = 64 gives k = 2 and the tab ends at 128; x = -10 gives k = 0 and it ends at 0.
        long long rel = static_cast<long long>(x) - origin;
        long long k = rel >= 0 ? rel / spacing + 1 : -((-rel) / spacing);
        // Division truncates toward zero, so an x exactly on a multiple left of the origin finds
        // itself: x = -64 gives k = -1. The extra step moves on to 0, so a tab has a positive
        // width.
        if (origin + k * spacing <= x) ++k;
        next = static_cast<int>(origin + k * spacing);
      }
      a = next - x;
    }
    adv[static_cast<size_t>(i)] = a;
    x += a;
  }
}

// Adds in 64 bits and clamps to 2^28 either way, which leaves room in an int for the callers to
// add the result to a position.
int Sum(const std::vector<int>& v) {
  long long t = 0;
  for (int a : v) t += a;
  return static_cast<int>(std::clamp<long long>(t, -(1LL << 28), 1LL << 28));
}

// Draws a glyph mask in `colour` through the clip rectangles.
void BlitGlyph(Surface& surf, const Region& clip, const Glyph& g, int px, int py, uint32_t cell) {
  // A glyph without width, such as one with no ink, has no mask to read; the caller still moves
  // the pen by its advance.
  if (g.w == 0) return;
  // px and py are the pen position on the baseline in surface pixels, and the glyph's own offsets
  // lead from there to the mask's corner. Rows and columns are not checked against the surface
  // here, so the clip rectangles must lie inside it.
  RECT gr{px + g.left, py + g.top, px + g.left + g.w, py + g.top + g.h};
  for (const RECT& c : clip.rects) {
    RECT r = Intersect(gr, c);
    if (Empty(r)) continue;
    for (int y = r.top; y < r.bottom; ++y) {
      // The mask is one byte a pixel in rows of g.w bytes, indexed from the unclipped top: if
      // clipping removes three rows, reading starts at byte 3 * g.w. Zero bytes leave the surface
      // pixel as it was.
      const uint8_t* m = &g.mask[static_cast<size_t>(y - gr.top) * g.w];
      uint32_t* row = surf.Row(y);
      for (int x = r.left; x < r.right; ++x)
        if (m[x - gr.left]) row[x] = cell;
    }
  }
}

void FillRegionRect(Surface& surf, const Region& clip, const RECT& r, uint32_t cell) {
  for (const RECT& c : clip.rects) {
    RECT i = Intersect(r, c);
    if (!Empty(i)) FillCells(surf, i, cell, R2_COPYPEN);
  }
}

// Text turned by `angle` about `pivot` (surface pixels): the run is laid out unturned in a
// buffer (cells 1 background, 2 ink) whose origin is the pivot, then every surface pixel of the
// turned buffer's box takes the buffer cell its centre turns back to.
void DrawTurnedText(Surface& surf, const Region& clip, RealFont* f, const LOGFONT& lf,
                    const unsigned char* s, const std::vector<TextUnit>& units,
                    const std::vector<int>& adv, bool tabbed, int left, int top, int width,
                    POINT pivot, double angle, uint32_t bkCell, bool opaque, uint32_t inkCell) {
  int height = f->Height();
  // The margin gives room for ink that reaches outside the run's box, such as a slanted glyph's
  // overhang at either end; without it that ink would be cut off.
  int pad = height + 2;
  int bx0 = left - pad, by0 = top - pad;
  // The size is worked out in 64 bits before anything is allocated, and a buffer of more than 2^26
  // cells is refused, in which case nothing is drawn.
  long long bwl = static_cast<long long>(width) + 2 * pad, bhl = height + 2 * pad;
  if (bwl <= 0 || bhl <= 0 || bwl * bhl > (1LL << 26) || clip.IsEmpty()) return;
  int bw = static_cast<int>(bwl), bh = static_cast<int>(bhl);
  std::vector<uint8_t> buf(static_cast<size_t>(bw) * bh, 0);
  // Takes coordinates relative to the pivot and shifts them to the buffer's corner. Points outside
  // the buffer are dropped, so the loops below need no bounds checks of their own.
  auto mark = [&](int u, int v, uint8_t val) {
    int x = u - bx0, y = v - by0;
    if (x >= 0 && y >= 0 && x < bw && y < bh) buf[static_cast<size_t>(y) * bw + x] = val;
  };
  // The background goes in first because the ink marks overwrite it. Without it the cells stay 0,
  // which the last loop leaves undrawn.
  if (opaque)
    for (int v = top; v < top + height; ++v)
      for (int u = left; u < left + width; ++u) mark(u, v, 1);
  int pu = left, base = top + f->ascent;
  for (size_t i = 0; i < units.size(); ++i) {
    if (!(tabbed && units[i].len == 1 && s[units[i].at] == '\t')) {
      const Glyph& g = GlyphFor(units[i]);
      for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x)
          if (g.mask[static_cast<size_t>(y) * g.w + x]) mark(pu + g.left + x, base + g.top + y, 2);
    }
    pu += adv[i];
  }
  int thick = std::max(1, height / 16);
  if (lf.lfUnderline) {
    int uy = base + std::max(1, f->descent / 2);
    for (int v = uy; v < uy + thick; ++v)
      for (int u = left; u < left + width; ++u) mark(u, v, 2);
  }
  if (lf.lfStrikeOut) {
    int sy = base - f->ascent / 3;
    for (int v = sy; v < sy + thick; ++v)
      for (int u = left; u < left + width; ++u) mark(u, v, 2);
  }
  double c = std::cos(angle), sn = std::sin(angle);
  // Buffer (u, v) lands at x = u c + v s, y = -u s + v c from the pivot.
  double xs[4], ys[4];
  // Turns the buffer's four corners forwards; their smallest and largest coordinates bound the
  // pixels that need visiting. At a quarter turn (c = 0, sn = 1) the point u = 10, v = 0 lands at
  // x = 0, y = -10, so the text runs upwards.
  int k = 0;
  for (int u : {bx0, bx0 + bw})
    for (int v : {by0, by0 + bh}) {
      xs[k] = u * c + v * sn;
      ys[k] = -u * sn + v * c;
      ++k;
    }
  RECT box{pivot.x + static_cast<int>(std::floor(*std::min_element(xs, xs + 4))),
           pivot.y + static_cast<int>(std::floor(*std::min_element(ys, ys + 4))),
           pivot.x + static_cast<int>(std::ceil(*std::max_element(xs, xs + 4))) + 1,
           pivot.y + static_cast<int>(std::ceil(*std::max_element(ys, ys + 4))) + 1};
  // Works backwards from each destination pixel to a buffer cell. Turning the buffer cells
  // forwards instead would leave holes where rounding sends two cells to the same pixel.
  for (const RECT& cr : clip.rects) {
    RECT r = Intersect(box, cr);
    if (Empty(r)) continue;
    for (int y = r.top; y < r.bottom; ++y) {
      uint32_t* row = surf.Row(y);
      double dy = y + 0.5 - pivot.y;
      for (int x = r.left; x < r.right; ++x) {
        double dx = x + 0.5 - pivot.x;
        // The inverse of the rotation above. It uses floor because a cast alone truncates toward
        // zero, which would put -0.5 and 0.5 in the same cell and double the row or column beside
        // the pivot.
        int u = static_cast<int>(std::floor(dx * c - dy * sn)) - bx0;
        int v = static_cast<int>(std::floor(dx * sn + dy * c)) - by0;
        // The upright box is larger than the turned buffer inside it, so pixels near its corners
        // can turn back to places outside the buffer.
        if (u < 0 || v < 0 || u >= bw || v >= bh) continue;
        uint8_t val = buf[static_cast<size_t>(v) * bw + u];
        if (val == 2)
          row[x] = inkCell & surf.Mask();
        else if (val == 1)
          row[x] = bkCell & surf.Mask();
      }
    }
  }
}

// What sets one output call apart from another; the defaults describe a plain TextOut. `rect` and
// `dx` are borrowed from the caller and need to last only for the Emit call, while the stops are
// held by value.
struct Output {
  int call = TESS_TEXT_TEXTOUT;
  UINT options = 0;
  const RECT* rect = nullptr;
  const int* dx = nullptr;
  bool tabbed = false;
  std::vector<int> stops;  // logical
  int tabOrigin = 0;
};

// The one text output path: places the string by the alignment, fills the opaque rectangle
// and the character cells, draws the glyphs, and logs the run. Answers the extent in logical
// units.
SIZE Emit(DC* dc, int x, int y, const unsigned char* s, int n, const Output& o) {
  const LOGFONT* logical = nullptr;
  RealFont* f = DCFont(dc, &logical);
  if (!f) return SIZE{0, 0};
  DCState& st = dc->st;
  bool updateCP = (st.align & TA_UPDATECP) != 0;
  // With TA_UPDATECP the caller's x and y are ignored in favour of the current position. The log
  // records the position used here, before it moves on.
  if (updateCP) x = st.cur.x, y = st.cur.y;
  POINT p = LogToDev(st, x, y);

  std::vector<TextUnit> units;
  SplitText(f, s, n, units);
  const int count = static_cast<int>(units.size());
  std::vector<int> adv;
  std::vector<int> stopsDev;
  // Stops are distances and go through the width conversion with their sign dropped. The tab
  // origin is a position, so it goes through the full point mapping instead.
  for (int v : o.stops) stopsDev.push_back(LogToDevW(st, std::abs(v)));
  int originDev = LogToDev(st, o.tabOrigin, y).x;
  Advances(f, s, units, o.tabbed, p.x, originDev, stopsDev, adv);
  if (o.dx) {
    // The widths are one a byte: a character of two bytes advances by both.
    for (int i = 0; i < count; ++i) {
      const TextUnit& u = units[static_cast<size_t>(i)];
      int w = 0;
      for (int k = 0; k < u.len; ++k) w += o.dx[u.at + k];
      adv[static_cast<size_t>(i)] = LogToDevW(st, w);
    }
  } else {
    // Character extra after every character; the justification's extra spread over the
    // spaces, the first ones taking one pixel more where it does not divide evenly.
    int extra =
        st.charExtra ? LogToDevW(st, std::abs(st.charExtra)) * (st.charExtra < 0 ? -1 : 1) : 0;
    auto isBreak = [&](const TextUnit& u) { return u.len == 1 && s[u.at] == ' '; };
    int breaks = 0;
    if (st.justBreaks > 0)
      for (const TextUnit& u : units) breaks += isBreak(u);
    int seen = 0;
    for (int i = 0; i < count; ++i) {
      adv[static_cast<size_t>(i)] += extra;
      if (breaks > 0 && isBreak(units[static_cast<size_t>(i)])) {
        // With 10 extra pixels over 3 spaces, share is 3 and rest is 1, giving 4, 3 and 3. With
        // -10 it gives -4, -3 and -3. The spaces found in this string are the divisor, not the
        // count kept in the DC.
        int share = st.justExtra / breaks, rest = std::abs(st.justExtra % breaks);
        adv[static_cast<size_t>(i)] += share + (seen < rest ? (st.justExtra < 0 ? -1 : 1) : 0);
        ++seen;
      }
    }
  }
  int width = Sum(adv);
  int height = f->Height();

  int left = p.x, top = p.y;
  // The fields are compared whole rather than bit by bit, because TA_CENTER contains TA_RIGHT's
  // bit and TA_BASELINE contains TA_BOTTOM's.
  UINT h = st.align & 6, v = st.align & 24;
  if (h == TA_CENTER)
    left -= width / 2;
  else if (h == TA_RIGHT)
    left -= width;
  if (v == TA_BASELINE)
    top -= f->ascent;
  else if (v == TA_BOTTOM)
    top -= height;
  if (updateCP) {
    // Right-aligned text leaves the current position at its left edge, other text at its right
    // edge. The vertical position does not change.
    POINT end = DevToLog(st, h == TA_RIGHT ? left : left + width, p.y);
    st.cur.x = end.x;
  }

  RECT optDev{0, 0, 0, 0};
  if (o.rect) {
    POINT a = LogToDev(st, o.rect->left, o.rect->top);
    POINT b = LogToDev(st, o.rect->right, o.rect->bottom);
    // A mapping can flip an axis, so the corners are sorted again on the device; otherwise an
    // upward y axis would give a rectangle that counts as empty.
    optDev = RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  }
  RECT cells{left, top, left + width, top + height};

  TextRunRec rec{};
  rec.hwnd = dc->hwnd;
  rec.hdc = static_cast<HDC>(static_cast<HGDIOBJ>(dc));
  rec.call = o.call;
  rec.x = x;
  rec.y = y;
  // The logged bounds are the unturned cell box in device coordinates, even for text drawn at an
  // angle.
  rec.bounds = cells;
  rec.bytes.assign(reinterpret_cast<const char*>(s), static_cast<size_t>(n));
  for (const TextUnit& u : units) AppendUTF8(rec.utf8, u.cp);
  rec.text = st.text;
  rec.bk = st.bk;
  rec.bkMode = st.bkMode;
  rec.align = st.align;
  rec.options = o.options;
  rec.hasRect = o.rect != nullptr;
  if (o.rect) rec.optRect = *o.rect;
  rec.lf = *logical;
  rec.tabs = o.stops;
  rec.tabOrigin = o.tabOrigin;
  rec.width = DevToLogW(st, width);
  rec.height = DevToLogH(st, height);

  // Escapement turns the baseline and the characters with it, counter-clockwise in tenths of
  // a degree; a font with none but an orientation turns by that.
  int tenths = logical->lfEscapement ? logical->lfEscapement : logical->lfOrientation;
  // Turns tenths of a degree into radians: 900 gives pi / 2. The remainder brings a full turn of
  // 3600 back to 0, so such text takes the ordinary unturned path.
  double angle = (tenths % 3600) * M_PI / 1800.0;

  if (IsPrinter(dc)) {
    PrinterOutputCall(dc);
    if ((o.options & ETO_OPAQUE) && o.rect) PrinterFillRect(dc, optDev, st.bk);
    // This rectangle is upright, so it can serve as the background only for unturned text. Printer
    // output works in device coordinates, without the surface origin added on the other paths.
    if (st.bkMode == OPAQUE && angle == 0) PrinterFillRect(dc, cells, st.bk);
    PrinterText(dc, units, s, left, top + f->ascent, adv.data(), rec,
                (o.options & ETO_CLIPPED) && o.rect ? &optDev : nullptr, angle, p);
    return SIZE{rec.width, rec.height};
  }

  // Without a surface or a visible area nothing is drawn, but the current position has already
  // moved, the run is still logged and the extent is still answered.
  Surface* surf = dc->Target();
  if (surf && !dc->eff.IsEmpty() && angle != 0) {
    Region clip = dc->eff;
    auto toSurf = [&](RECT r) {
      return RECT{r.left + dc->origin.x, r.top + dc->origin.y, r.right + dc->origin.x,
                  r.bottom + dc->origin.y};
    };
    if ((o.options & ETO_OPAQUE) && o.rect)
      FillRegionRect(*surf, clip, toSurf(optDev), DCCell(dc, st.bk));
    // Narrows a copy of the clip, so the DC's own visible region is unchanged for the next call.
    // The opaque rectangle has been filled by then.
    if ((o.options & ETO_CLIPPED) && o.rect) clip.IntersectRect(toSurf(optDev));
    // Positions are passed relative to the reference point, since the text turns about that point
    // and not about its own corner.
    DrawTurnedText(*surf, clip, f, *logical, s, units, adv, o.tabbed, left - p.x, top - p.y, width,
                   POINT{p.x + dc->origin.x, p.y + dc->origin.y}, angle,
                   st.bkMode == OPAQUE ? DCCell(dc, st.bk) : 0, st.bkMode == OPAQUE,
                   DCCell(dc, st.text));
  } else if (surf && !dc->eff.IsEmpty()) {
    auto toSurf = [&](RECT r) {
      return RECT{r.left + dc->origin.x, r.top + dc->origin.y, r.right + dc->origin.x,
                  r.bottom + dc->origin.y};
    };
    Region clip = dc->eff;
    if ((o.options & ETO_OPAQUE) && o.rect)
      FillRegionRect(*surf, clip, toSurf(optDev), DCCell(dc, st.bk));
    if ((o.options & ETO_CLIPPED) && o.rect) clip.IntersectRect(toSurf(optDev));
    // The background of the whole run is laid down before the first glyph. Filling it cell by cell
    // would wipe out ink that hangs over from the previous character.
    if (st.bkMode == OPAQUE) FillRegionRect(*surf, clip, toSurf(cells), DCCell(dc, st.bk));
    uint32_t fg = DCCell(dc, st.text);
    int px = left + dc->origin.x, base = top + f->ascent + dc->origin.y;
    for (int i = 0; i < count; ++i) {
      const TextUnit& u = units[static_cast<size_t>(i)];
      if (!(o.tabbed && u.len == 1 && s[u.at] == '\t'))
        BlitGlyph(*surf, clip, GlyphFor(u), px, base, fg);
      px += adv[static_cast<size_t>(i)];
    }
    // Underline two pixels below the baseline, strike-out at a third of the ascent; both one
    // pixel thick per 16 pixels of height.
    int thick = std::max(1, height / 16);
    if (logical->lfUnderline) {
      // The line sits half the descent below the baseline, at least one pixel: a descent of 6 puts
      // it 3 down. It spans the full run width, tabs and justified spaces included.
      int uy = base + std::max(1, f->descent / 2);
      FillRegionRect(*surf, clip,
                     RECT{left + dc->origin.x, uy, left + dc->origin.x + width, uy + thick}, fg);
    }
    if (logical->lfStrikeOut) {
      int sy = base - f->ascent / 3;
      FillRegionRect(*surf, clip,
                     RECT{left + dc->origin.x, sy, left + dc->origin.x + width, sy + thick}, fg);
    }
  }
  LogTextRun(dc, std::move(rec));
  return SIZE{DevToLogW(st, width), DevToLogH(st, height)};
}

// A negative count means the string ends at its terminator, and the search for that stops at
// kMaxText. A null string counts as empty whatever n says.
int Length(LPCSTR s, int n) {
  if (!s) return 0;
  if (n < 0) n = static_cast<int>(strnlen(s, kMaxText));
  return std::min(n, kMaxText);
}
}  // namespace

namespace {
// The logs of one window; when many windows have come and gone, the logs of windows that no
// longer exist are dropped, so the table stays bounded too.
Logs& LogsFor(HWND hwnd) {
  auto& all = AllLogs();
  // The sweep runs only when a new window is about to be added to a table of more than 256, so
  // ordinary logging does not pay for it. Windows that still exist keep their logs, even past that
  // number.
  if (all.size() > 256 && !all.count(hwnd)) {
    for (auto it = all.begin(); it != all.end();) {
      // The null key holds the logs of DCs with no window and is kept, as there is no window whose
      // end could retire it.
      if (it->first && !IsWindow(it->first))
        it = all.erase(it);
      else
        ++it;
    }
  }
  return all[hwnd];
}
}  // namespace

void LogTextRun(DC* dc, TextRunRec&& rec) {
  Logs& l = LogsFor(dc->hwnd);
  l.text.push_back(std::move(rec));
  while (l.text.size() > kLogLimit) l.text.pop_front();
}

void LogFill(DC* dc, int kind, const RECT& logical, const RECT& surf, COLORREF colour) {
  // Fills on a printer are not logged. For other DCs the surface rectangle is moved back by the
  // DC's origin, so the record holds device coordinates beside the logical ones.
  if (IsPrinter(dc)) return;
  Logs& l = LogsFor(dc->hwnd);
  RECT dev{surf.left - dc->origin.x, surf.top - dc->origin.y, surf.right - dc->origin.x,
           surf.bottom - dc->origin.y};
  l.fills.push_back(
      FillRec{dc->hwnd, static_cast<HDC>(static_cast<HGDIOBJ>(dc)), kind, logical, dev, colour});
  while (l.fills.size() > kLogLimit) l.fills.pop_front();
}

void FillTextRun(const TextRunRec& r, TessTextRun* out) {
  out->hwnd = r.hwnd;
  out->hdc = r.hdc;
  out->call = r.call;
  out->x = r.x;
  out->y = r.y;
  out->bounds = r.bounds;
  // The strings and the tab array are not copied: the pointers lead into the record and hold only
  // until it is dropped or cleared. The bytes may include zeros, so readers should go by `length`.
  out->bytes = r.bytes.c_str();
  out->length = static_cast<int>(r.bytes.size());
  out->utf8 = r.utf8.c_str();
  out->textColour = r.text;
  out->bkColour = r.bk;
  out->bkMode = r.bkMode;
  out->align = r.align;
  out->options = r.options;
  out->optionRect = r.optRect;
  out->hasRect = r.hasRect ? TRUE : FALSE;
  out->font = r.lf;
  out->tabCount = static_cast<int>(r.tabs.size());
  out->tabs = r.tabs.empty() ? nullptr : r.tabs.data();
  out->tabOrigin = r.tabOrigin;
  out->width = r.width;
  out->height = r.height;
}

}  // namespace tess::gdi

using namespace tess::gdi;

// ---- Metrics and measurement --------------------------------------------------------------

TESS_API BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* tm) {
  DC* dc = GetDCObj(hdc);
  if (!dc || !tm) return FALSE;
  const LOGFONT* lf = nullptr;
  RealFont* f = DCFont(dc, &lf);
  if (!f) return FALSE;
  const DCState& s = dc->st;
  *tm = TEXTMETRIC{};
  tm->tmAscent = DevToLogH(s, f->ascent);
  tm->tmDescent = DevToLogH(s, f->descent);
  // Each measure is converted to logical units by itself, so after rounding the height need not
  // equal the converted ascent plus descent.
  tm->tmHeight = DevToLogH(s, f->Height());
  tm->tmInternalLeading = DevToLogH(s, f->internalLeading);
  tm->tmExternalLeading = DevToLogH(s, f->externalLeading);
  tm->tmAveCharWidth = DevToLogW(s, f->aveWidth);
  tm->tmMaxCharWidth = DevToLogW(s, f->maxWidth);
  tm->tmWeight = f->weight;
  // Italic, underline and strike-out repeat what the logical font asked for, while the weight
  // above comes from the realised font.
  tm->tmItalic = lf->lfItalic ? 1 : 0;
  tm->tmUnderlined = lf->lfUnderline ? 1 : 0;
  tm->tmStruckOut = lf->lfStrikeOut ? 1 : 0;
  tm->tmFirstChar = f->oem ? 0 : 0x1F;
  tm->tmLastChar = 0xFF;
  tm->tmDefaultChar = f->oem ? 0xFF : 0x1F;
  tm->tmBreakChar = 0x20;
  // As the classic interface has it, the low bit set means a variable-pitch font.
  tm->tmPitchAndFamily =
      static_cast<BYTE>((lf->lfPitchAndFamily & 0xF0) | (f->fixedPitch ? 0 : 1) | 4);
  tm->tmCharSet =
      f->oem ? OEM_CHARSET : (lf->lfCharSet == OEM_CHARSET ? OEM_CHARSET : lf->lfCharSet);
  tm->tmOverhang = 0;
  tm->tmDigitizedAspectX = 96;
  tm->tmDigitizedAspectY = 96;
  return TRUE;
}

TESS_API BOOL GetCharWidth(HDC hdc, UINT first, UINT last, int* widths) {
  DC* dc = GetDCObj(hdc);
  // The caller's array must hold last - first + 1 widths, and a span of more than 65536 characters
  // is refused.
  if (!dc || !widths || last < first || last - first > 0xFFFF) return FALSE;
  RealFont* f = DCFont(dc);
  if (!f) return FALSE;
  for (UINT c = first; c <= last; ++c) {
    // Codes above 255 take the width of the default character that GetTextMetrics reports for the
    // same font.
    int a = c <= 255 ? f->advance[c] : f->advance[f->oem ? 0xFF : 0x1F];
    widths[c - first] = DevToLogW(dc->st, a);
  }
  return TRUE;
}

namespace {
// Splits the string and works out its advances with the same helpers as Emit, so tabs follow the
// same rules. They are measured from the start of the string, as both x and the tab origin are 0.
SIZE Measure(DC* dc, LPCSTR s, int n, bool tabbed, int nTabs, const int* tabs) {
  RealFont* f = DCFont(dc);
  if (!f) return SIZE{0, 0};
  n = std::max(0, std::min(n, kMaxText));
  std::vector<int> stops;
  if (tabbed && tabs && nTabs > 0)
    for (int i = 0; i < std::min(nTabs, 1024); ++i)
      stops.push_back(LogToDevW(dc->st, std::abs(tabs[i])));
  std::vector<TextUnit> units;
  const auto* bytes = reinterpret_cast<const unsigned char*>(s);
  SplitText(f, bytes, n, units);
  std::vector<int> adv;
  Advances(f, bytes, units, tabbed, 0, 0, stops, adv);
  return SIZE{DevToLogW(dc->st, Sum(adv)), DevToLogH(dc->st, f->Height())};
}
}  // namespace

TESS_API BOOL GetTextExtentPoint(HDC hdc, LPCSTR s, int n, SIZE* size) {
  DC* dc = GetDCObj(hdc);
  // A null string is accepted when n is 0; the answer is then zero width and the font's full
  // height.
  if (!dc || !size || n < 0 || (!s && n > 0)) return FALSE;
  *size = Measure(dc, s, n, false, 0, nullptr);
  return TRUE;
}

TESS_API DWORD GetTextExtent(HDC hdc, LPCSTR s, int n) {
  SIZE sz{0, 0};
  if (!GetTextExtentPoint(hdc, s, n, &sz)) return 0;
  return Pack(sz.cx, sz.cy);
}

TESS_API DWORD GetTabbedTextExtent(HDC hdc, LPCSTR s, int n, int nTabs, const int* tabs) {
  DC* dc = GetDCObj(hdc);
  if (!dc || n < 0 || (!s && n > 0)) return 0;
  SIZE sz = Measure(dc, s, n, true, nTabs, tabs);
  return Pack(sz.cx, sz.cy);
}

TESS_API int GetTextFace(HDC hdc, int size, LPSTR face) {
  DC* dc = GetDCObj(hdc);
  if (!dc) return 0;
  const LOGFONT* lf = nullptr;
  RealFont* f = DCFont(dc, &lf);
  if (!f) return 0;
  // A face that stands in for the one asked for answers with the name asked for, as the
  // metric-compatible substitute is that face to the caller.
  std::string name = f->family;
  if (lf->lfFaceName[0] && FaceIsSubstituted(*lf))
    name = std::string(lf->lfFaceName, strnlen(lf->lfFaceName, LF_FACESIZE));
  // With no buffer the answer is the size needed, terminator included; with one it is the number
  // of characters copied, terminator excluded. A size of 5 for "Courier" copies "Cour" and answers
  // 4.
  if (!face) return static_cast<int>(name.size()) + 1;
  if (size <= 0) return 0;
  int k = std::min<int>(static_cast<int>(name.size()), size - 1);
  std::memcpy(face, name.data(), static_cast<size_t>(k));
  face[k] = 0;
  return k;
}

// ---- Output -------------------------------------------------------------------------------

TESS_API BOOL TextOut(HDC hdc, int x, int y, LPCSTR s, int n) {
  DC* dc = GetDCObj(hdc);
  if (!dc || n < 0 || (!s && n > 0)) return FALSE;
  Output o;
  Emit(dc, x, y, reinterpret_cast<const unsigned char*>(s), Length(s, n), o);
  return TRUE;
}

TESS_API BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR s, UINT n,
                         const int* dx) {
  DC* dc = GetDCObj(hdc);
  // A null string with a count of 0 is allowed, which lets a caller use ETO_OPAQUE merely to fill
  // the rectangle.
  if (!dc || (!s && n > 0)) return FALSE;
  Output o;
  o.call = TESS_TEXT_EXTTEXTOUT;
  o.options = options;
  o.rect = rect;
  o.dx = dx;
  // The count is capped while still unsigned. Cast first, a huge one could turn negative, and
  // Length would take that as a request to look for the terminator.
  Emit(dc, x, y, reinterpret_cast<const unsigned char*>(s),
       Length(s, static_cast<int>(std::min<UINT>(n, kMaxText))), o);
  return TRUE;
}

TESS_API LONG TabbedTextOut(HDC hdc, int x, int y, LPCSTR s, int n, int nTabs, const int* tabs,
                            int tabOrigin) {
  DC* dc = GetDCObj(hdc);
  if (!dc || n < 0 || (!s && n > 0)) return 0;
  Output o;
  o.call = TESS_TEXT_TABBED;
  o.tabbed = true;
  o.tabOrigin = tabOrigin;
  if (tabs && nTabs > 0) o.stops.assign(tabs, tabs + std::min(nTabs, 1024));
  // The stops stay logical up to here because Emit converts them itself; converting them earlier
  // would scale them twice.
  SIZE sz = Emit(dc, x, y, reinterpret_cast<const unsigned char*>(s), Length(s, n), o);
  return static_cast<LONG>(Pack(sz.cx, sz.cy));
}

// Lines of text in a rectangle: single or several lines (CR LF or LF), word breaks, tab
// expansion, '&' prefixes, horizontal and vertical placement; DT_CALCRECT only measures.
TESS_API int DrawText(HDC hdc, LPCSTR sIn, int n, RECT* rect, UINT format) {
  DC* dc = GetDCObj(hdc);
  if (!dc || !rect || (!sIn && n != 0)) return 0;
  int len = Length(sIn, n);
  std::string text;
  for (int i = 0; i < len; ++i) {
    char c = sIn[i];
    // A single '&' is dropped and the character after it kept, while a doubled one leaves one:
    // "Sa&ve && go" becomes "Save & go". All measuring and wrapping below works on the stripped
    // text.
    if (c == '&' && !(format & DT_NOPREFIX)) {
      if (i + 1 < len && sIn[i + 1] == '&') text += '&', ++i;
      continue;
    }
    text += c;
  }
  TEXTMETRIC tm;
  GetTextMetrics(hdc, &tm);
  int lineH = tm.tmHeight;
  bool tabs = (format & DT_EXPANDTABS) != 0;
  auto width = [&](const std::string& t) {
    SIZE sz = Measure(dc, t.data(), static_cast<int>(t.size()), tabs, 0, nullptr);
    return sz.cx;
  };
  std::vector<std::string> lines;
  if (format & DT_SINGLELINE) {
    std::string t;
    // Line ends are removed, not replaced by spaces, so "a", CR LF, "b" is drawn as "ab".
    for (char c : text)
      if (c != '\r' && c != '\n') t += c;
    lines.push_back(t);
  } else {
    std::string cur;
    // Runs one step past the end so that the last line is stored without needing a line feed.
    // Empty text therefore still makes one line, and text ending in a line feed makes an empty
    // last one.
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i == text.size() || text[i] == '\n') {
        if (!cur.empty() && cur.back() == '\r') cur.pop_back();
        lines.push_back(cur);
        cur.clear();
      } else {
        cur += text[i];
      }
    }
    if (format & DT_WORDBREAK) {
      int maxW = rect->right - rect->left;
      std::vector<std::string> wrapped;
      for (const std::string& l : lines) {
        std::string rest = l;
        while (!rest.empty() && width(rest) > maxW) {
          size_t cut = rest.size();
          // Moves the cut back one space at a time until the piece fits. If eight characters fit,
          // "one two three" is cut at 7, giving "one two" and then "three".
          while (cut > 0 && width(rest.substr(0, cut)) > maxW) {
            size_t sp = rest.rfind(' ', cut - 1);
            // No earlier space is left, or only a leading one that would produce an empty line, so
            // the first word stays whole even when it is too wide.
            if (sp == std::string::npos || sp == 0) break;
            cut = sp;
          }
          if (cut == 0 || cut == rest.size()) break;
          wrapped.push_back(rest.substr(0, cut));
          // The spaces at the break are skipped so the next line starts with a word. As the cut is
          // above 0, the remainder gets shorter on each pass and the loop ends.
          size_t next = rest.find_first_not_of(' ', cut);
          rest = next == std::string::npos ? std::string() : rest.substr(next);
        }
        // Also stores a source line that was empty to begin with, which keeps blank lines between
        // paragraphs.
        wrapped.push_back(rest);
      }
      lines.swap(wrapped);
    }
  }
  int total = lineH * static_cast<int>(lines.size());
  if (format & DT_CALCRECT) {
    int maxW = 0;
    for (const std::string& l : lines) maxW = std::max(maxW, width(l));
    // Left and top stay as given. Wrapping has already used the incoming width, so the rectangle
    // may come back narrower, or wider where a single word did not fit.
    rect->right = rect->left + maxW;
    rect->bottom = rect->top + total;
    return total;
  }
  int y = rect->top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER)
      y = rect->top + (rect->bottom - rect->top - lineH) / 2;
    else if (format & DT_BOTTOM)
      y = rect->bottom - lineH;
  }
  UINT savedAlign = dc->st.align;
  // Emit reads the alignment from the DC, so it is set for the top-left placement worked out here.
  // This also switches off TA_UPDATECP, which would make Emit ignore x and y. The caller's value
  // must be put back after the loop.
  dc->st.align = TA_LEFT | TA_TOP;
  for (const std::string& l : lines) {
    int w = width(l);
    int x = rect->left;
    if (format & DT_CENTER)
      x = rect->left + (rect->right - rect->left - w) / 2;
    else if (format & DT_RIGHT)
      x = rect->right - w;
    Output o;
    o.call = TESS_TEXT_DRAWTEXT;
    o.tabbed = tabs;
    // Tabs count from the line's own start, as they do in Measure; any other origin would make the
    // drawn width differ from the one used for centring and wrapping.
    o.tabOrigin = x;
    if (!(format & DT_NOCLIP)) {
      o.options = ETO_CLIPPED;
      o.rect = rect;
    }
    Emit(dc, x, y, reinterpret_cast<const unsigned char*>(l.data()), static_cast<int>(l.size()), o);
    y += lineH;
  }
  dc->st.align = savedAlign;
  return total;
}

// ---- Logs ---------------------------------------------------------------------------------

TESS_API int TessGetTextRunCount(HWND hwnd) {
  // Looks the window up without inserting, so asking about a window that has drawn nothing does
  // not add an entry to the table.
  auto it = AllLogs().find(hwnd);
  return it == AllLogs().end() ? 0 : static_cast<int>(it->second.text.size());
}

TESS_API BOOL TessGetTextRun(HWND hwnd, int index, TessTextRun* out) {
  auto it = AllLogs().find(hwnd);
  if (it == AllLogs().end() || !out || index < 0 ||
      index >= static_cast<int>(it->second.text.size()))
    return FALSE;
  // Index 0 is the oldest run still held. Copy the strings out before drawing more or clearing,
  // since the result points into the log.
  FillTextRun(it->second.text[static_cast<size_t>(index)], out);
  return TRUE;
}

TESS_API void TessClearTextRuns(HWND hwnd) {
  auto it = AllLogs().find(hwnd);
  // Empties the text runs but leaves the window's entry and its fills in place; pointers from
  // earlier TessGetTextRun calls for this window are no longer valid.
  if (it != AllLogs().end()) it->second.text.clear();
}

TESS_API int TessGetFillCount(HWND hwnd) {
  auto it = AllLogs().find(hwnd);
  return it == AllLogs().end() ? 0 : static_cast<int>(it->second.fills.size());
}

TESS_API BOOL TessGetFill(HWND hwnd, int index, TessFillRecord* out) {
  auto it = AllLogs().find(hwnd);
  if (it == AllLogs().end() || !out || index < 0 ||
      index >= static_cast<int>(it->second.fills.size()))
    return FALSE;
  // Unlike a text run, the answer is a full copy, so it stays usable after the log changes.
  const FillRec& f = it->second.fills[static_cast<size_t>(index)];
  *out = TessFillRecord{f.hwnd, f.hdc, f.kind, f.rect, f.deviceRect, f.colour};
  return TRUE;
}

TESS_API void TessClearFills(HWND hwnd) {
  auto it = AllLogs().find(hwnd);
  if (it != AllLogs().end()) it->second.fills.clear();
}
