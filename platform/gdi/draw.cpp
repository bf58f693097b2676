// Drawing: fills, inversion, pattern and bit-block transfers with every ternary raster
// operation, lines and shapes with every binary raster operation, single pixels.
//
// Pixel rules: rectangles exclude their right and bottom edges; LineTo leaves its last pixel
// out; nothing is antialiased. Each primitive first marks the pixels it covers (brush, pen,
// or the gaps of a styled pen) and then applies its raster operation once per pixel, so XOR
// drawing twice restores the surface exactly. Pens wider than one pixel are centred on the
// outline (PS_INSIDEFRAME keeps them inside), are always solid (a wide PS_DASH pen draws a
// solid line, as the classic display drivers do) and draw lines with round ends and joins.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>

#include "gdi_internal.h"

namespace tess::gdi {

bool ResolveBrush(HBRUSH h, Brush* out) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  if (v > 0 && v <= 32) {
    *out = Brush();
    out->colour = GetSysColor(static_cast<int>(v) - 1);
    return true;
  }
  auto* b = As<Brush>(h, OBJ_BRUSH);
  if (!b) return false;
  out->style = b->style;
  out->colour = b->colour;
  out->hatch = b->hatch;
  out->pattern = b->pattern;
  out->mono = b->mono;
  return true;
}

int PenWidth(DC* dc, const Pen& p) {
  if (p.width <= 1) return 1;
  int w = std::max(1, LogToDevW(dc->st, p.width));
  return w < dc->st.pixelScale ? 1 : w;
}

namespace {
// The six hatch patterns on an 8 x 8 grid.
bool HatchBit(int hatch, int x, int y) {
  x &= 7;
  y &= 7;
  switch (hatch) {
    case 0: return y == 4;                 // horizontal
    case 1: return x == 4;                 // vertical
    case 2: return x == y;                 // forward diagonal
    case 3: return x == 7 - y;             // backward diagonal
    case 4: return x == 4 || y == 4;       // cross
    default: return x == y || x == 7 - y;  // diagonal cross
  }
}
}  // namespace

bool BrushCell(DC* dc, const Brush& b, int x, int y, uint32_t* cell) {
  if (b.style == BS_NULL) return false;
  if ((b.style == BS_PATTERN || b.style == BS_DIBPATTERN) && b.pattern && b.pattern->width > 0 &&
      b.pattern->height > 0) {
    const Surface& t = *b.pattern;
    int k = dc->st.pixelScale;
    int px = ScaleCell(x, dc->origin.x, k) % t.width, py = ScaleCell(y, dc->origin.y, k) % t.height;
    if (px < 0) px += t.width;
    if (py < 0) py += t.height;
    uint32_t v = t.Row(py)[px];
    if (b.mono)
      *cell = DCCell(dc, (v & 1) ? dc->st.bk : dc->st.text);
    else
      *cell = RGBToCell(dc->Depth(), v);
    return true;
  }
  if (b.style == BS_HATCHED) {
    int k = dc->st.pixelScale;
    if (HatchBit(b.hatch, ScaleCell(x, dc->origin.x, k), ScaleCell(y, dc->origin.y, k))) {
      *cell = DCCell(dc, b.colour);
      return true;
    }
    if (dc->st.bkMode != OPAQUE) return false;
    *cell = DCCell(dc, dc->st.bk);
    return true;
  }
  *cell = DCCell(dc, b.colour);
  return true;
}

void FillWithBrush(DC* dc, const RECT& surfRect, Brush* b, int rop2) {
  Surface* s = dc->Target();
  if (!s || b->style == BS_NULL) return;
  uint32_t mask = s->Mask();
  for (const RECT& c : dc->eff.rects) {
    RECT r = Intersect(surfRect, c);
    if (Empty(r)) continue;
    if (b->style == BS_SOLID) {
      FillCells(*s, r, DCCell(dc, b->colour), rop2);
      continue;
    }
    for (int y = r.top; y < r.bottom; ++y) {
      uint32_t* row = s->Row(y);
      for (int x = r.left; x < r.right; ++x) {
        uint32_t cell;
        if (BrushCell(dc, *b, x, y, &cell)) row[x] = Rop2(rop2, cell, row[x]) & mask;
      }
    }
  }
}

namespace {

// Pixels a primitive covers, in surface coordinates within `box`: 1 brush, 2 pen, 3 a gap of
// a styled pen.
struct Cover {
  RECT box{0, 0, 0, 0};
  int w = 0, h = 0;
  std::vector<uint8_t> m;
  explicit Cover(const RECT& b) : box(b) {
    if (Empty(box)) box = RECT{0, 0, 0, 0};
    w = box.right - box.left;
    h = box.bottom - box.top;
    m.assign(static_cast<size_t>(w) * h, 0);
  }
  void Mark(int x, int y, uint8_t v) {
    if (x < box.left || y < box.top || x >= box.right || y >= box.bottom) return;
    uint8_t& c = m[static_cast<size_t>(y - box.top) * w + (x - box.left)];
    if (v >= c || c == 3) c = v;
  }
  void Span(int y, int x0, int x1, uint8_t v) {  // [x0, x1)
    if (y < box.top || y >= box.bottom) return;
    x0 = std::max(x0, box.left);
    x1 = std::min(x1, box.right);
    for (int x = x0; x < x1; ++x) Mark(x, y, v);
  }
};

// The rows of a round nib `size` pixels across: the pixels whose centres lie within the disc
// of that diameter, centred where a square of the same size would be.
std::vector<std::pair<int, int>> NibRows(int size) {
  std::vector<std::pair<int, int>> rows(static_cast<size_t>(std::max(size, 1)));
  double r = size / 2.0;
  for (int j = 0; j < size; ++j) {
    double dy = j + 0.5 - r, q = r * r - dy * dy;
    double h = q > 0 ? std::sqrt(q) : 0;
    int from = static_cast<int>(std::ceil(r - 0.5 - h)),
        to = static_cast<int>(std::floor(r - 0.5 + h)) + 1;
    rows[static_cast<size_t>(j)] = {std::max(from, 0), std::min(std::max(to, from), size)};
  }
  return rows;
}

// The clip box, widened by nothing: primitives mark only what can be seen.
RECT ClipBox(DC* dc) {
  return dc->eff.Bounds();
}

// The dash patterns of width-1 styled pens, in pixels on and off.
const std::vector<int>& DashPattern(int style) {
  static const std::vector<int> dash{18, 6}, dot{3, 3}, dashdot{9, 6, 3, 6},
      dashdotdot{9, 3, 3, 3, 3, 3}, solid{};
  switch (style) {
    case PS_DASH: return dash;
    case PS_DOT: return dot;
    case PS_DASHDOT: return dashdot;
    case PS_DASHDOTDOT: return dashdotdot;
    default: return solid;
  }
}

// Cuts a line down to the part that can reach `box` (Liang-Barsky), so that a line with ends
// far off the surface costs what its visible part costs. Only lines longer than 65536 pixels
// are cut; their pixels may then differ by rounding from the uncut line's.
bool CutLine(const RECT& box, POINT* a, POINT* b) {
  long long len = std::max(std::llabs(static_cast<long long>(b->x) - a->x),
                           std::llabs(static_cast<long long>(b->y) - a->y));
  if (len <= 65536) return true;
  double x0 = a->x, y0 = a->y, dx = b->x - x0, dy = b->y - y0;
  double t0 = 0, t1 = 1;
  double p[4] = {-dx, dx, -dy, dy};
  double q[4] = {x0 - (box.left - 1), (box.right + 1) - x0, y0 - (box.top - 1),
                 (box.bottom + 1) - y0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    double t = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
  }
  if (t0 > t1) return false;
  POINT na{static_cast<int>(std::lround(x0 + t0 * dx)),
           static_cast<int>(std::lround(y0 + t0 * dy))};
  POINT nb{static_cast<int>(std::lround(x0 + t1 * dx)),
           static_cast<int>(std::lround(y0 + t1 * dy))};
  bool endInside = t1 < 1;
  *a = na;
  // The cut end lies outside the box, so drawing up to it (end excluded) loses nothing visible.
  *b = endInside ? POINT{nb.x + (dx > 0) - (dx < 0), nb.y + (dy > 0) - (dy < 0)} : nb;
  return true;
}

// Marks a line from a to b (surface coordinates). A 1-pixel pen leaves the end point out; a
// wide pen is a round nib drawn along the line and at both ends, so its ends are round and
// the lines of a polyline or outline meet in round joins. A styled pen's dashes and gaps are
// `unit` times their length in pixels (the DC's pixel scale).
void MarkLine(Cover& c, POINT a, POINT b, int width, int style, int unit, int* phase) {
  if (!CutLine(c.box, &a, &b)) return;
  std::vector<std::pair<int, int>> nib;
  // A wide pen's nib along a straight line covers one run of each row (the nib is a disc):
  // the runs are gathered over every position and marked once, at the end.
  std::vector<int> runFrom, runTo;
  auto stamp = [&](int cx, int cy) {
    int half = static_cast<int>(nib.size()) / 2;
    for (size_t j = 0; j < nib.size(); ++j) {
      int row = cy - half + static_cast<int>(j) - c.box.top;
      if (row < 0 || row >= c.h || nib[j].first >= nib[j].second) continue;
      runFrom[row] = std::min(runFrom[row], cx - half + nib[j].first);
      runTo[row] = std::max(runTo[row], cx - half + nib[j].second);
    }
  };
  if (width > 1) {
    nib = NibRows(width);
    runFrom.assign(static_cast<size_t>(c.h), INT_MAX);
    runTo.assign(static_cast<size_t>(c.h), INT_MIN);
    stamp(b.x, b.y);
  }
  const std::vector<int>& pat = width == 1 ? DashPattern(style) : DashPattern(PS_SOLID);
  int period = 0;
  for (int v : pat) period += v * unit;
  int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
  int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  int err = dx + dy;
  int x = a.x, y = a.y;
  while (!(x == b.x && y == b.y)) {
    uint8_t v = 2;
    if (period) {
      int p = (*phase) % period, acc = 0;
      for (size_t i = 0; i < pat.size(); ++i) {
        acc += pat[i] * unit;
        if (p < acc) {
          v = (i % 2 == 0) ? 2 : 3;
          break;
        }
      }
      ++*phase;
    }
    if (width == 1)
      c.Mark(x, y, v);
    else
      stamp(x, y);
    int e2 = 2 * err;
    if (e2 >= dy) err += dy, x += sx;
    if (e2 <= dx) err += dx, y += sy;
  }
  for (int row = 0; row < static_cast<int>(runFrom.size()); ++row)
    if (runFrom[row] < runTo[row]) c.Span(c.box.top + row, runFrom[row], runTo[row], 2);
}

RECT LineBox(POINT a, POINT b, int width) {
  int m = width;
  return RECT{std::min(a.x, b.x) - m, std::min(a.y, b.y) - m, std::max(a.x, b.x) + m + 1,
              std::max(a.y, b.y) + m + 1};
}

// The pixels a pen of width `w` can reach around a list of points.
RECT PointsBox(const std::vector<POINT>& sp, int w) {
  RECT box{sp[0].x, sp[0].y, sp[0].x + 1, sp[0].y + 1};
  for (const POINT& p : sp) {
    RECT b = LineBox(p, p, w);
    box = RECT{std::min(box.left, b.left), std::min(box.top, b.top), std::max(box.right, b.right),
               std::max(box.bottom, b.bottom)};
  }
  return box;
}

// The marks of a 1-pixel pen widened to k x k pixels, each pen pixel the top left corner of its
// square (a gap pixel likewise, where no pen pixel reaches), so that the line is as wide as one
// pixel of a picture drawn k times finer than it is shown. The box grows by k - 1 to the right
// and down, within the clip.
Cover WidenPen(DC* dc, const Cover& c, int k) {
  RECT grown{c.box.left, c.box.top, c.box.right + k - 1, c.box.bottom + k - 1};
  Cover out(Empty(c.box) ? c.box : Intersect(grown, ClipBox(dc)));
  // The rank of each mark (2 pen, 1 gap, 0 anything else), spread right and then down.
  auto rank = [](uint8_t m) -> uint8_t { return m == 2 ? 2 : m == 3 ? 1 : 0; };
  auto at = [&c](int x, int y) -> uint8_t {
    if (x < c.box.left || y < c.box.top || x >= c.box.right || y >= c.box.bottom) return 0;
    return c.m[static_cast<size_t>(y - c.box.top) * c.w + (x - c.box.left)];
  };
  std::vector<uint8_t> across(out.m.size());
  for (int y = out.box.top; y < out.box.bottom; ++y)
    for (int x = out.box.left; x < out.box.right; ++x) {
      uint8_t r = 0;
      for (int d = 0; d < k && r < 2; ++d) r = std::max(r, rank(at(x - d, y)));
      across[static_cast<size_t>(y - out.box.top) * out.w + (x - out.box.left)] = r;
    }
  for (int y = out.box.top; y < out.box.bottom; ++y)
    for (int x = out.box.left; x < out.box.right; ++x) {
      uint8_t r = 0;
      for (int d = 0; d < k && r < 2 && y - d >= out.box.top; ++d)
        r = std::max(r,
                     across[static_cast<size_t>(y - d - out.box.top) * out.w + (x - out.box.left)]);
      uint8_t& m = out.m[static_cast<size_t>(y - out.box.top) * out.w + (x - out.box.left)];
      m = r == 2 ? 2 : r == 1 ? 3 : at(x, y);
    }
  return out;
}

void Apply(DC* dc, const Cover& marked, const Pen* pen, const Brush* brush) {
  Surface* s = dc->Target();
  if (!s) return;
  // A thin pen on a DC that draws finer than it is shown is as wide as one pixel shown.
  int k = dc->st.pixelScale;
  std::optional<Cover> widened;
  if (pen && k > 1 && PenWidth(dc, *pen) == 1) widened.emplace(WidenPen(dc, marked, k));
  const Cover& c = widened ? *widened : marked;
  uint32_t mask = s->Mask();
  int rop = dc->st.rop2;
  uint32_t penCell = pen ? DCCell(dc, pen->colour) : 0;
  uint32_t gapCell = DCCell(dc, dc->st.bk);
  bool gaps = dc->st.bkMode == OPAQUE;
  // A solid brush's cell is the same at every pixel: found once.
  bool solid = brush && brush->style == BS_SOLID;
  uint32_t solidCell = solid ? DCCell(dc, brush->colour) : 0;
  for (const RECT& clip : dc->eff.rects) {
    RECT r = Intersect(clip, c.box);
    if (Empty(r)) continue;
    for (int y = r.top; y < r.bottom; ++y) {
      uint32_t* row = s->Row(y);
      const uint8_t* mr = &c.m[static_cast<size_t>(y - c.box.top) * c.w];
      for (int x = r.left; x < r.right; ++x) {
        uint8_t v = mr[x - c.box.left];
        if (!v) continue;
        uint32_t cell;
        if (v == 2)
          cell = penCell;
        else if (v == 3) {
          if (!gaps) continue;
          cell = gapCell;
        } else if (solid) {
          cell = solidCell;
        } else if (!brush || !BrushCell(dc, *brush, x, y, &cell)) {
          continue;
        }
        row[x] = Rop2(rop, cell, row[x]) & mask;
      }
    }
  }
}

POINT ToSurf(DC* dc, int x, int y) {
  POINT p = LogToDev(dc->st, x, y);
  return POINT{p.x + dc->origin.x, p.y + dc->origin.y};
}

Pen* CurrentPen(DC* dc) {
  Pen* p = As<Pen>(dc->st.pen, OBJ_PEN);
  return (p && p->style != PS_NULL) ? p : nullptr;
}

Brush* CurrentBrush(DC* dc) {
  Brush* b = As<Brush>(dc->st.brush, OBJ_BRUSH);
  return (b && b->style != BS_NULL) ? b : nullptr;
}

// Scan-converts polygons at pixel centres into brush pixels (alternate or winding rule over
// all contours together, so a contour inside another makes a hole under the alternate rule).
void MarkContours(Cover& c, const std::vector<std::vector<POINT>>& contours, bool winding) {
  // The edges by their upper end; those that cross the row being filled are kept at hand, so a
  // row costs what its own crossings cost.
  struct Edge {
    double y0, y1;
    POINT a, b;
  };
  std::vector<Edge> edges;
  for (const std::vector<POINT>& pts : contours) {
    size_t n = pts.size();
    if (n < 3) continue;
    for (size_t i = 0; i < n; ++i) {
      POINT a = pts[i], b = pts[(i + 1) % n];
      if (a.y != b.y)
        edges.push_back({double(std::min(a.y, b.y)), double(std::max(a.y, b.y)), a, b});
    }
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& p, const Edge& q) { return p.y0 < q.y0; });
  std::vector<const Edge*> active;
  size_t next = 0;
  std::vector<std::pair<double, int>> xs;
  for (int y = c.box.top; y < c.box.bottom; ++y) {
    double sy = y + 0.5;
    while (next < edges.size() && edges[next].y0 <= sy) active.push_back(&edges[next++]);
    active.erase(
        std::remove_if(active.begin(), active.end(), [sy](const Edge* e) { return sy >= e->y1; }),
        active.end());
    xs.clear();
    for (const Edge* e : active) {
      double t = (sy - e->a.y) / static_cast<double>(e->b.y - e->a.y);
      xs.push_back({e->a.x + t * (e->b.x - e->a.x), e->a.y < e->b.y ? 1 : -1});
    }
    std::sort(xs.begin(), xs.end());
    // Between crossing i and i + 1 the centre is inside by the even-odd count, or by a
    // nonzero winding number.
    int wind = 0;
    for (size_t i = 0; i < xs.size(); ++i) {
      wind += xs[i].second;
      bool inside = winding ? wind != 0 : ((i % 2) == 0);
      if (inside && i + 1 < xs.size()) {
        int x0 = static_cast<int>(std::ceil(xs[i].first - 0.5));
        int x1 = static_cast<int>(std::ceil(xs[i + 1].first - 0.5));
        c.Span(y, x0, x1, 1);
      }
    }
  }
}

void MarkPolygon(Cover& c, const std::vector<POINT>& pts, bool winding) {
  MarkContours(c, std::vector<std::vector<POINT>>{pts}, winding);
}

bool DoLine(DC* dc, POINT a, POINT b) {
  Pen* pen = CurrentPen(dc);
  if (IsPrinter(dc)) {
    PrinterOutputCall(dc);
    if (pen)
      PrinterLine(dc, POINT{a.x - dc->origin.x, a.y - dc->origin.y},
                  POINT{b.x - dc->origin.x, b.y - dc->origin.y}, pen);
    return true;
  }
  if (!pen) return true;
  int w = PenWidth(dc, *pen);
  RECT box = Intersect(LineBox(a, b, w), ClipBox(dc));
  if (Empty(box)) return true;
  Cover c(box);
  int phase = 0;
  MarkLine(c, a, b, w, pen->style, dc->st.pixelScale, &phase);
  Apply(dc, c, pen, nullptr);
  return true;
}

}  // namespace
}  // namespace tess::gdi

using namespace tess::gdi;

// ---- Fills --------------------------------------------------------------------------------

TESS_API int FillRect(HDC hdc, const RECT* r, HBRUSH brush) {
  DC* dc = GetDCObj(hdc);
  Brush b;
  if (!dc || !r || !ResolveBrush(brush, &b)) return 0;
  RECT s = LogRectToSurface(dc, *r);
  LogFill(dc, TESS_FILL_FILLRECT, *r, s, b.colour);
  if (IsPrinter(dc)) {
    PrinterOutputCall(dc);
    int rop = dc->st.rop2;
    dc->st.rop2 = R2_COPYPEN;  // a fill is a pattern copy whatever the pen's operation
    PrinterFillBrush(dc,
                     RECT{s.left - dc->origin.x, s.top - dc->origin.y, s.right - dc->origin.x,
                          s.bottom - dc->origin.y},
                     &b);
    dc->st.rop2 = rop;
    return 1;
  }
  FillWithBrush(dc, s, &b, R2_COPYPEN);
  return 1;
}

TESS_API int FrameRect(HDC hdc, const RECT* r, HBRUSH brush) {
  DC* dc = GetDCObj(hdc);
  Brush b;
  if (!dc || !r || !ResolveBrush(brush, &b)) return 0;
  RECT s = LogRectToSurface(dc, *r);
  LogFill(dc, TESS_FILL_FRAMERECT, *r, s, b.colour);
  if (Empty(s)) return 1;
  RECT edges[4] = {{s.left, s.top, s.right, s.top + 1},
                   {s.left, s.bottom - 1, s.right, s.bottom},
                   {s.left, s.top + 1, s.left + 1, s.bottom - 1},
                   {s.right - 1, s.top + 1, s.right, s.bottom - 1}};
  for (const RECT& e : edges) {
    if (IsPrinter(dc)) {
      PrinterFillRect(dc,
                      RECT{e.left - dc->origin.x, e.top - dc->origin.y, e.right - dc->origin.x,
                           e.bottom - dc->origin.y},
                      b.colour);
    } else {
      FillWithBrush(dc, e, &b, R2_COPYPEN);
    }
  }
  return 1;
}

TESS_API void InvertRect(HDC hdc, const RECT* r) {
  DC* dc = GetDCObj(hdc);
  if (!dc || !r) return;
  RECT s = LogRectToSurface(dc, *r);
  LogFill(dc, TESS_FILL_INVERTRECT, *r, s, 0);
  Surface* surf = dc->Target();
  if (!surf) return;
  for (const RECT& c : dc->eff.rects) {
    RECT i = Intersect(s, c);
    if (!Empty(i)) FillCells(*surf, i, 0, R2_NOT);
  }
}

TESS_API void TessHighlightRect(HDC hdc, const RECT* r, COLORREF paper, COLORREF highlight,
                                COLORREF highlightText) {
  DC* dc = GetDCObj(hdc);
  if (!dc || !r) return;
  RECT s = LogRectToSurface(dc, *r);
  LogFill(dc, TESS_FILL_HIGHLIGHT, *r, s, highlight);
  Surface* surf = dc->Target();
  if (!surf) return;
  const uint32_t from = ColorRefToRGB(paper);
  const uint32_t back = RGBToCell(surf->depth, ColorRefToRGB(highlight));
  const uint32_t ink = RGBToCell(surf->depth, ColorRefToRGB(highlightText));
  for (const RECT& c : dc->eff.rects) {
    RECT i = Intersect(s, c);
    for (int y = i.top; y < i.bottom; ++y) {
      uint32_t* row = surf->Row(y);
      for (int x = i.left; x < i.right; ++x) row[x] = CellToRGB(*surf, row[x]) == from ? back : ink;
    }
  }
}

// ---- Bit-block transfers ------------------------------------------------------------------

namespace {
bool UsesSource(uint8_t rop3) {
  return ((rop3 >> 2) & 0x33) != (rop3 & 0x33);
}
bool UsesPattern(uint8_t rop3) {
  return ((rop3 >> 4) & 0x0F) != (rop3 & 0x0F);
}

// A source cell as a destination cell: same depth unchanged; monochrome to colour by the
// destination's text (0) and background (1) colours; colour to monochrome by the source's
// background colour (that colour white, everything else black); otherwise by colour.
struct Converter {
  int sd, dd;
  uint32_t fg, bg, srcBk;
  const Surface* src;
  uint32_t lastIn = 0xFFFFFFFFu, lastOut = 0;
  uint32_t operator()(uint32_t c) {
    if (sd == dd) return c;
    if (c == lastIn) return lastOut;
    uint32_t out;
    if (sd == 1)
      out = (c & 1) ? bg : fg;
    else if (dd == 1)
      out = (c == srcBk) ? 1u : 0u;
    else
      out = RGBToCell(dd, CellToRGB(*src, c));
    lastIn = c;
    lastOut = out;
    return out;
  }
};

bool Stretch(DC* dst, int x, int y, int w, int h, DC* src, int xs, int ys, int ws, int hs,
             DWORD rop) {
  uint8_t r3 = static_cast<uint8_t>((rop >> 16) & 0xFF);
  bool needS = UsesSource(r3), needP = UsesPattern(r3);
  if (needS && !src) return false;
  // Destination and source rectangles in surface pixels; a negative extent mirrors.
  POINT d0 = ToSurf(dst, x, y), d1 = ToSurf(dst, x + w, y + h);
  int dw = d1.x - d0.x, dh = d1.y - d0.y;
  if (dw == 0 || dh == 0) return true;
  POINT s0{0, 0};
  int sw = 0, sh = 0;
  if (needS) {
    s0 = ToSurf(src, xs, ys);
    POINT s1 = ToSurf(src, xs + ws, ys + hs);
    sw = s1.x - s0.x;
    sh = s1.y - s0.y;
    if (sw == 0 || sh == 0) return true;
  }
  if (IsPrinter(dst)) {
    PrinterOutputCall(dst);
    RECT dr{std::min(d0.x, d1.x), std::min(d0.y, d1.y), std::max(d0.x, d1.x), std::max(d0.y, d1.y)};
    dr = RECT{dr.left - dst->origin.x, dr.top - dst->origin.y, dr.right - dst->origin.x,
              dr.bottom - dst->origin.y};
    if (needS && src->Target()) {
      Surface* ss = src->Target();
      RECT sr{std::min(s0.x, s0.x + sw), std::min(s0.y, s0.y + sh), std::max(s0.x, s0.x + sw),
              std::max(s0.y, s0.y + sh)};
      sr = Intersect(sr, RECT{0, 0, ss->width, ss->height});
      Surface img(sr.right - sr.left, sr.bottom - sr.top, 24);
      for (int yy = 0; yy < img.height; ++yy)
        for (int xx = 0; xx < img.width; ++xx)
          img.Row(yy)[xx] = CellToRGB(*ss, ss->Row(sr.top + yy)[sr.left + xx]);
      PrinterImage(dst, dr, img);
      PrinterRecordBlit(dst, 3, dr, sr, nullptr);
    } else if (r3 == 0x00 || r3 == 0xFF || r3 == 0xF0) {
      Brush b;
      COLORREF c = r3 == 0x00 ? 0 : r3 == 0xFF ? RGB(255, 255, 255) : 0;
      if (r3 == 0xF0 && ResolveBrush(dst->st.brush, &b)) c = b.colour;
      PrinterFillRect(dst, dr, c);
    }
    return true;
  }
  Surface* ds = dst->Target();
  if (!ds) return false;
  Surface* ss = needS ? src->Target() : nullptr;
  if (needS && !ss) return false;
  RECT dr{std::min(d0.x, d1.x), std::min(d0.y, d1.y), std::max(d0.x, d1.x), std::max(d0.y, d1.y)};
  int adw = std::abs(dw), adh = std::abs(dh);
  uint32_t mask = ds->Mask();
  Converter conv{ss ? ss->depth : ds->depth, ds->depth, DCCell(dst, dst->st.text),
                 DCCell(dst, dst->st.bk),    0,         ss};
  if (ss && src) conv.srcBk = DCCell(src, src->st.bk);
  Brush brush;
  bool haveBrush = needP && ResolveBrush(dst->st.brush, &brush);
  if (needP && !haveBrush) brush.style = BS_SOLID, brush.colour = 0;
  bool solidP = brush.style == BS_SOLID;
  uint32_t solidCell = DCCell(dst, brush.colour);
  // Blackness, whiteness and a solid pattern copy fill the rectangle with one cell.
  if (!needS && (r3 == 0x00 || r3 == 0xFF || (r3 == 0xF0 && solidP))) {
    uint32_t cell = r3 == 0x00 ? 0u : r3 == 0xFF ? ~0u : solidCell;
    for (const RECT& c : dst->eff.rects) {
      RECT r = Intersect(dr, c);
      if (!Empty(r)) FillCells(*ds, r, cell, R2_COPYPEN);
    }
    return true;
  }
  bool oneToOne = needS && ss->depth == ds->depth && sw == dw && sh == dh && dw > 0 && dh > 0;
  // The source may overlap the destination on the same surface: read it before writing.
  std::vector<uint32_t> tmp;
  RECT srcBox{0, 0, 0, 0};
  if (needS) {
    srcBox = RECT{std::min(s0.x, s0.x + sw), std::min(s0.y, s0.y + sh), std::max(s0.x, s0.x + sw),
                  std::max(s0.y, s0.y + sh)};
    srcBox = Intersect(srcBox, RECT{0, 0, ss->width, ss->height});
    if (ss == ds && !Empty(srcBox)) {
      int bw = srcBox.right - srcBox.left;
      tmp.resize(static_cast<size_t>(bw) * (srcBox.bottom - srcBox.top));
      for (int yy = srcBox.top; yy < srcBox.bottom; ++yy)
        std::memcpy(&tmp[static_cast<size_t>(yy - srcBox.top) * bw], ss->Row(yy) + srcBox.left,
                    sizeof(uint32_t) * bw);
    }
  }
  auto srcCell = [&](int sx, int sy, uint32_t* out) {
    if (sx < srcBox.left || sy < srcBox.top || sx >= srcBox.right || sy >= srcBox.bottom)
      return false;
    if (!tmp.empty())
      *out = tmp[static_cast<size_t>(sy - srcBox.top) * (srcBox.right - srcBox.left) +
                 (sx - srcBox.left)];
    else
      *out = ss->Row(sy)[sx];
    return true;
  };
  // Shrunk in HALFTONE mode onto a true-colour surface: each destination pixel is the average
  // of the source pixels it stands for.
  if (needS && dst->st.stretchMode == HALFTONE && ds->depth == 24 && dw > 0 && dh > 0 && sw > 0 &&
      sh > 0 && (dw < sw || dh < sh)) {
    std::vector<int> colFrom(static_cast<size_t>(dw) + 1);
    for (int i = 0; i <= dw; ++i)
      colFrom[static_cast<size_t>(i)] =
          s0.x + static_cast<int>(static_cast<long long>(i) * sw / dw);
    auto colTo = [&](int i) { return std::max(colFrom[i] + 1, colFrom[i + 1]); };
    std::vector<uint32_t> acc(4 * static_cast<size_t>(sw));  // per source column: r, g, b, count
    for (const RECT& c : dst->eff.rects) {
      RECT r = Intersect(dr, c);
      if (Empty(r)) continue;
      int cx0 = colFrom[r.left - d0.x], cx1 = colTo(r.right - 1 - d0.x);
      for (int yy = r.top; yy < r.bottom; ++yy) {
        int j = yy - d0.y;
        int y0 = s0.y + static_cast<int>(static_cast<long long>(j) * sh / dh);
        int y1 = std::max(y0 + 1, s0.y + static_cast<int>(static_cast<long long>(j + 1) * sh / dh));
        std::fill(acc.begin() + 4 * (cx0 - s0.x), acc.begin() + 4 * (cx1 - s0.x), 0u);
        int from = std::max<int>(cx0, srcBox.left), to = std::min<int>(cx1, srcBox.right);
        for (int sy = std::max<int>(y0, srcBox.top);
             from < to && sy < std::min<int>(y1, srcBox.bottom); ++sy) {
          // The source row from `from` on (its copy where the source is the destination too).
          const uint32_t* srow =
              tmp.empty()
                  ? ss->Row(sy) + from
                  : &tmp[static_cast<size_t>(sy - srcBox.top) * (srcBox.right - srcBox.left) +
                         (from - srcBox.left)];
          uint32_t* a = acc.data() + 4 * static_cast<size_t>(from - s0.x);
          for (int sx = from; sx < to; ++sx, ++srow, a += 4) {
            uint32_t rgb = ss->depth == 24 ? *srow : CellToRGB(*ss, *srow);
            a[0] += rgb >> 16 & 0xFF, a[1] += rgb >> 8 & 0xFF, a[2] += rgb & 0xFF, ++a[3];
          }
        }
        uint32_t* row = ds->Row(yy);
        for (int xx = r.left; xx < r.right; ++xx) {
          int i = xx - d0.x;
          uint64_t sum[4] = {0, 0, 0, 0};
          for (int sx = colFrom[i]; sx < colTo(i); ++sx)
            for (int ch = 0; ch < 4; ++ch) sum[ch] += acc[4 * static_cast<size_t>(sx - s0.x) + ch];
          uint64_t n = sum[3];
          if (!n) continue;
          auto mean = [&](int ch) { return static_cast<uint32_t>((sum[ch] + n / 2) / n); };
          uint32_t src = mean(0) << 16 | mean(1) << 8 | mean(2), p = 0;
          if (needP) {
            if (solidP)
              p = solidCell;
            else if (!BrushCell(dst, brush, xx, yy, &p))
              p = row[xx];
          }
          row[xx] = (r3 == 0xCC ? src : Rop3(r3, p, src, row[xx])) & mask;
        }
      }
    }
    return true;
  }
  for (const RECT& c : dst->eff.rects) {
    RECT r = Intersect(dr, c);
    if (Empty(r)) continue;
    for (int yy = r.top; yy < r.bottom; ++yy) {
      uint32_t* row = ds->Row(yy);
      int j = dh > 0 ? yy - d0.y : (d0.y - 1 - yy);  // destination row index from the start
      int sy = 0;
      if (needS) {
        long long jj = static_cast<long long>(j) * std::abs(sh) / adh;
        sy = sh > 0 ? s0.y + static_cast<int>(jj) : s0.y - 1 - static_cast<int>(jj);
      }
      if (oneToOne) {
        // Unscaled, same depth: whole rows at a time, the common operations without the
        // general truth-table evaluation.
        int sx0 = s0.x + (r.left - d0.x);
        int from = std::max(r.left, r.left + (srcBox.left - sx0));
        int to = std::min(r.right, r.right - (sx0 + (r.right - r.left) - srcBox.right));
        if (sy < srcBox.top || sy >= srcBox.bottom || from >= to) continue;
        const uint32_t* srow =
            tmp.empty() ? ss->Row(sy) + s0.x + (from - d0.x)
                        : &tmp[static_cast<size_t>(sy - srcBox.top) * (srcBox.right - srcBox.left) +
                               (s0.x + (from - d0.x) - srcBox.left)];
        uint32_t* drow = row + from;
        int n = to - from;
        switch (r3) {
          case 0xCC: std::memcpy(drow, srow, sizeof(uint32_t) * n); break;
          case 0x66:
            for (int k = 0; k < n; ++k) drow[k] ^= srow[k];
            break;
          case 0x88:
            for (int k = 0; k < n; ++k) drow[k] &= srow[k];
            break;
          case 0xEE:
            for (int k = 0; k < n; ++k) drow[k] |= srow[k];
            break;
          case 0x33:
            for (int k = 0; k < n; ++k) drow[k] = ~srow[k] & mask;
            break;
          default:
            for (int k = 0; k < n; ++k) {
              uint32_t p = 0;
              if (needP) {
                if (solidP)
                  p = solidCell;
                else if (!BrushCell(dst, brush, from + k, yy, &p))
                  p = drow[k];
              }
              drow[k] = Rop3(r3, p, srow[k], drow[k]) & mask;
            }
            break;
        }
        continue;
      }
      for (int xx = r.left; xx < r.right; ++xx) {
        uint32_t s = 0, p = 0;
        if (needS) {
          int i = dw > 0 ? xx - d0.x : (d0.x - 1 - xx);
          long long ii = static_cast<long long>(i) * std::abs(sw) / adw;
          int sx = sw > 0 ? s0.x + static_cast<int>(ii) : s0.x - 1 - static_cast<int>(ii);
          if (!srcCell(sx, sy, &s)) continue;
          s = conv(s);
        }
        if (needP) {
          if (solidP)
            p = solidCell;
          else if (!BrushCell(dst, brush, xx, yy, &p))
            p = row[xx];
        }
        row[xx] = Rop3(r3, p, s, row[xx]) & mask;
      }
    }
  }
  return true;
}
}  // namespace

TESS_API BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  DC* dc = GetDCObj(hdc);
  if (!dc) return FALSE;
  uint8_t r3 = static_cast<uint8_t>((rop >> 16) & 0xFF);
  if (UsesSource(r3)) return FALSE;
  RECT logical{x, y, x + w, y + h};
  LogFill(dc, TESS_FILL_PATBLT, logical, LogRectToSurface(dc, logical), rop);
  return Stretch(dc, x, y, w, h, nullptr, 0, 0, 0, 0, rop) ? TRUE : FALSE;
}

TESS_API BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, DWORD rop) {
  DC* d = GetDCObj(dst);
  DC* s = src ? GetDCObj(src) : nullptr;
  if (!d || (src && !s)) return FALSE;
  // The source extent is the destination's, in the source's own logical units.
  int ws = w, hs = h;
  if (s && (s->st.mapMode != MM_TEXT || d->st.mapMode != MM_TEXT)) {
    int dw = LogToDevW(d->st, std::abs(w)), dh = LogToDevH(d->st, std::abs(h));
    ws = DevToLogW(s->st, dw) * (w < 0 ? -1 : 1);
    hs = DevToLogH(s->st, dh) * (h < 0 ? -1 : 1);
  }
  return Stretch(d, x, y, w, h, s, xs, ys, ws, hs, rop) ? TRUE : FALSE;
}

TESS_API BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, int ws,
                         int hs, DWORD rop) {
  DC* d = GetDCObj(dst);
  DC* s = src ? GetDCObj(src) : nullptr;
  if (!d || (src && !s)) return FALSE;
  return Stretch(d, x, y, w, h, s, xs, ys, ws, hs, rop) ? TRUE : FALSE;
}

// ---- Pixels -------------------------------------------------------------------------------

namespace {
bool InClip(DC* dc, POINT p) {
  for (const RECT& r : dc->eff.rects)
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return true;
  return false;
}
}  // namespace

TESS_API COLORREF SetPixel(HDC hdc, int x, int y, COLORREF c) {
  DC* dc = GetDCObj(hdc);
  if (!dc) return 0xFFFFFFFFu;
  Surface* s = dc->Target();
  POINT p = ToSurf(dc, x, y);
  if (!s || !InClip(dc, p)) return 0xFFFFFFFFu;
  uint32_t cell = DCCell(dc, c) & s->Mask();
  int k = dc->st.pixelScale;
  if (k > 1) {
    // The whole cell the pixel lies in.
    RECT whole{dc->origin.x + ScaleCell(p.x, dc->origin.x, k) * k,
               dc->origin.y + ScaleCell(p.y, dc->origin.y, k) * k, 0, 0};
    whole.right = whole.left + k;
    whole.bottom = whole.top + k;
    for (const RECT& r : dc->eff.rects) {
      RECT part = Intersect(whole, r);
      if (!Empty(part)) FillCells(*s, part, cell, R2_COPYPEN);
    }
  } else {
    s->Row(p.y)[p.x] = cell;
  }
  return RGBToColorRef(CellToRGB(*s, cell));
}

TESS_API COLORREF GetPixel(HDC hdc, int x, int y) {
  DC* dc = GetDCObj(hdc);
  if (!dc) return 0xFFFFFFFFu;
  Surface* s = dc->Target();
  POINT p = ToSurf(dc, x, y);
  if (!s || !InClip(dc, p)) return 0xFFFFFFFFu;
  return RGBToColorRef(CellToRGB(*s, s->Row(p.y)[p.x]));
}

// ---- Lines and shapes ---------------------------------------------------------------------

TESS_API BOOL MoveToEx(HDC hdc, int x, int y, POINT* old) {
  DC* dc = GetDCObj(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->st.cur;
  dc->st.cur = POINT{x, y};
  return TRUE;
}

TESS_API DWORD MoveTo(HDC hdc, int x, int y) {
  POINT old{0, 0};
  if (!MoveToEx(hdc, x, y, &old)) return 0;
  return static_cast<DWORD>(MAKELONG(old.x, old.y));
}

TESS_API BOOL LineTo(HDC hdc, int x, int y) {
  DC* dc = GetDCObj(hdc);
  if (!dc) return FALSE;
  POINT a = ToSurf(dc, dc->st.cur.x, dc->st.cur.y), b = ToSurf(dc, x, y);
  dc->st.cur = POINT{x, y};
  return DoLine(dc, a, b) ? TRUE : FALSE;
}

TESS_API BOOL Polyline(HDC hdc, const POINT* pts, int count) {
  DC* dc = GetDCObj(hdc);
  if (!dc || !pts || count < 2) return FALSE;
  Pen* pen = CurrentPen(dc);
  std::vector<POINT> sp;
  for (int i = 0; i < count; ++i) sp.push_back(ToSurf(dc, pts[i].x, pts[i].y));
  if (IsPrinter(dc)) {
    for (int i = 0; i + 1 < count; ++i) DoLine(dc, sp[i], sp[i + 1]);
    return TRUE;
  }
  if (!pen) return TRUE;
  int w = PenWidth(dc, *pen);
  RECT box = Intersect(PointsBox(sp, w), ClipBox(dc));
  if (Empty(box)) return TRUE;
  Cover c(box);
  int phase = 0;
  for (int i = 0; i + 1 < count; ++i)
    MarkLine(c, sp[i], sp[i + 1], w, pen->style, dc->st.pixelScale, &phase);
  Apply(dc, c, pen, nullptr);
  return TRUE;
}

TESS_API BOOL Polygon(HDC hdc, const POINT* pts, int count) {
  DC* dc = GetDCObj(hdc);
  if (!dc || !pts || count < 2) return FALSE;
  Pen* pen = CurrentPen(dc);
  Brush* brush = CurrentBrush(dc);
  std::vector<POINT> sp;
  for (int i = 0; i < count; ++i) sp.push_back(ToSurf(dc, pts[i].x, pts[i].y));
  if (IsPrinter(dc)) {
    PrinterOutputCall(dc);
    PrinterPolygon(dc, sp, brush, pen);
    return TRUE;
  }
  int w = pen ? PenWidth(dc, *pen) : 1;
  RECT box = Intersect(PointsBox(sp, w), ClipBox(dc));
  if (Empty(box)) return TRUE;
  Cover c(box);
  if (brush) MarkPolygon(c, sp, dc->st.polyFillMode == 2);
  if (pen) {
    int phase = 0;
    for (int i = 0; i < count; ++i)
      MarkLine(c, sp[i], sp[(i + 1) % count], w, pen->style, dc->st.pixelScale, &phase);
  }
  Apply(dc, c, pen, brush);
  return TRUE;
}

TESS_API BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  DC* dc = GetDCObj(hdc);
  if (!dc) return FALSE;
  RECT s = LogRectToSurface(dc, RECT{left, top, right, bottom});
  Pen* pen = CurrentPen(dc);
  Brush* brush = CurrentBrush(dc);
  if (IsPrinter(dc)) {
    PrinterOutputCall(dc);
    RECT d{s.left - dc->origin.x, s.top - dc->origin.y, s.right - dc->origin.x,
           s.bottom - dc->origin.y};
    if (brush) PrinterFillBrush(dc, d, brush);
    if (pen) {
      PrinterLine(dc, POINT{d.left, d.top}, POINT{d.right - 1, d.top}, pen);
      PrinterLine(dc, POINT{d.right - 1, d.top}, POINT{d.right - 1, d.bottom - 1}, pen);
      PrinterLine(dc, POINT{d.right - 1, d.bottom - 1}, POINT{d.left, d.bottom - 1}, pen);
      PrinterLine(dc, POINT{d.left, d.bottom - 1}, POINT{d.left, d.top}, pen);
    }
    return TRUE;
  }
  if (s.right - s.left < 1 || s.bottom - s.top < 1) return TRUE;
  int w = pen ? PenWidth(dc, *pen) : 0;
  bool inside = pen && pen->style == PS_INSIDEFRAME;
  // The outline's outer edge and the interior, by pen width: a centred pen reaches w / 2
  // pixels outside the 1-pixel outline; an inside-frame pen stays within the rectangle.
  int a = inside ? 0 : w / 2;
  RECT outer = pen ? RECT{s.left - a, s.top - a, s.right - a + w - 1, s.bottom - a + w - 1}
                   : RECT{s.left, s.top, s.right - 1, s.bottom - 1};
  RECT inner = pen ? RECT{outer.left + w, outer.top + w, outer.right - w, outer.bottom - w} : outer;
  RECT box = Intersect(outer, ClipBox(dc));
  if (Empty(box)) return TRUE;
  Cover c(box);
  for (int y = box.top; y < box.bottom; ++y) {
    bool inRows = y >= inner.top && y < inner.bottom;
    if (pen) {
      if (!inRows)
        c.Span(y, outer.left, outer.right, 2);
      else {
        c.Span(y, outer.left, std::min(inner.left, outer.right), 2);
        c.Span(y, std::max(inner.right, outer.left), outer.right, 2);
      }
    }
    if (brush && inRows) c.Span(y, inner.left, inner.right, 1);
  }
  // A styled width-1 pen: redo the outline as lines so the dashes follow it.
  if (pen && w == 1 && pen->style != PS_SOLID && pen->style != PS_INSIDEFRAME) {
    for (uint8_t& v : c.m)
      if (v == 2) v = 0;
    int phase = 0;
    POINT p[5] = {{s.left, s.top},
                  {s.right - 1, s.top},
                  {s.right - 1, s.bottom - 1},
                  {s.left, s.bottom - 1},
                  {s.left, s.top}};
    for (int i = 0; i < 4; ++i)
      MarkLine(c, p[i], p[i + 1], 1, pen->style, dc->st.pixelScale, &phase);
  }
  Apply(dc, c, pen, brush);
  return TRUE;
}

TESS_API BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  DC* dc = GetDCObj(hdc);
  if (!dc) return FALSE;
  RECT s = LogRectToSurface(dc, RECT{left, top, right, bottom});
  Pen* pen = CurrentPen(dc);
  Brush* brush = CurrentBrush(dc);
  if (IsPrinter(dc)) {
    PrinterOutputCall(dc);
    PrinterEllipse(dc, s, brush, pen);
    return TRUE;
  }
  int w = pen ? PenWidth(dc, *pen) : 0;
  // A wide pen is centred on the outline a 1-pixel pen draws (PS_INSIDEFRAME keeps it inside
  // the box): it reaches (w - 1) / 2 pixels beyond the box.
  double out = pen && pen->style != PS_INSIDEFRAME ? (w - 1) / 2.0 : 0;
  int grow = static_cast<int>(std::ceil(out));
  RECT box =
      Intersect(RECT{s.left - grow, s.top - grow, s.right + grow, s.bottom + grow}, ClipBox(dc));
  if (Empty(box)) return TRUE;
  double cx = (s.left + s.right) / 2.0, cy = (s.top + s.bottom) / 2.0;
  double rx = (s.right - s.left) / 2.0 + out, ry = (s.bottom - s.top) / 2.0 + out;
  double irx = rx - w, iry = ry - w;
  Cover c(box);
  for (int y = box.top; y < box.bottom; ++y) {
    double dy = y + 0.5 - cy;
    for (int x = box.left; x < box.right; ++x) {
      double dx = x + 0.5 - cx;
      if ((dx * dx) / (rx * rx) + (dy * dy) / (ry * ry) > 1.0) continue;
      bool inner = irx > 0 && iry > 0 && (dx * dx) / (irx * irx) + (dy * dy) / (iry * iry) <= 1.0;
      if (!inner && pen)
        c.Mark(x, y, 2);
      else if (brush)
        c.Mark(x, y, 1);
    }
  }
  Apply(dc, c, pen, brush);
  return TRUE;
}

// ---- Curves, compound shapes and flood fills ----------------------------------------------

namespace {

constexpr int kMaxCurvePoints = 4096;

// The points of an elliptical arc in the box of surface pixels `s` (right and bottom edges
// excluded), from parameter t0 to t1 (radians, counter-clockwise as seen on the device).
void ArcPoints(const RECT& s, double t0, double t1, std::vector<POINT>* out) {
  double cx = (s.left + s.right - 1) / 2.0, cy = (s.top + s.bottom - 1) / 2.0;
  double rx = (s.right - s.left - 1) / 2.0, ry = (s.bottom - s.top - 1) / 2.0;
  double span = t1 - t0;
  int n = static_cast<int>(std::ceil((std::fabs(rx) + std::fabs(ry)) * std::fabs(span) / 3.0));
  n = std::clamp(n, 4, kMaxCurvePoints);
  for (int i = 0; i <= n; ++i) {
    double t = t0 + span * i / n;
    out->push_back(POINT{static_cast<int>(std::lround(cx + rx * std::cos(t))),
                         static_cast<int>(std::lround(cy - ry * std::sin(t)))});
  }
}

// The parameter of the ellipse point on the radial through surface point p.
double RadialParam(const RECT& s, POINT p) {
  double cx = (s.left + s.right - 1) / 2.0, cy = (s.top + s.bottom - 1) / 2.0;
  double rx = std::max(0.5, (s.right - s.left - 1) / 2.0);
  double ry = std::max(0.5, (s.bottom - s.top - 1) / 2.0);
  double dx = p.x - cx, dy = p.y - cy;
  if (dx == 0 && dy == 0) return 0;
  return std::atan2(-dy * rx, dx * ry);
}

// Draws contours given in surface coordinates: the pen along each (closed or open), the brush
// inside closed ones.
BOOL DrawContours(DC* dc, const std::vector<std::vector<POINT>>& cs, bool closed, bool fill) {
  Pen* pen = CurrentPen(dc);
  Brush* brush = fill ? CurrentBrush(dc) : nullptr;
  if (IsPrinter(dc)) {
    PrinterOutputCall(dc);
    std::vector<std::vector<POINT>> dev = cs;
    for (auto& c : dev)
      for (POINT& p : c) p = POINT{p.x - dc->origin.x, p.y - dc->origin.y};
    PrinterPath(dc, dev, closed, brush, pen, dc->st.polyFillMode == WINDING);
    return TRUE;
  }
  if (!pen && !brush) return TRUE;
  int w = pen ? PenWidth(dc, *pen) : 1;
  RECT box{0, 0, 0, 0};
  bool any = false;
  for (const auto& c : cs) {
    if (c.empty()) continue;
    RECT b = PointsBox(c, w);
    box = any ? RECT{std::min(box.left, b.left), std::min(box.top, b.top),
                     std::max(box.right, b.right), std::max(box.bottom, b.bottom)}
              : b;
    any = true;
  }
  if (!any) return TRUE;
  box = Intersect(box, ClipBox(dc));
  if (Empty(box)) return TRUE;
  Cover cover(box);
  if (brush) MarkContours(cover, cs, dc->st.polyFillMode == WINDING);
  if (pen) {
    for (const auto& c : cs) {
      int phase = 0;
      size_t n = c.size();
      for (size_t i = 0; i + 1 < n; ++i)
        MarkLine(cover, c[i], c[i + 1], w, pen->style, dc->st.pixelScale, &phase);
      if (closed && n > 2)
        MarkLine(cover, c[n - 1], c[0], w, pen->style, dc->st.pixelScale, &phase);
    }
  }
  Apply(dc, cover, pen, brush);
  return TRUE;
}

enum class ArcKind { Arc, Pie, Chord };

BOOL DoArc(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye, ArcKind kind) {
  DC* dc = GetDCObj(hdc);
  if (!dc) return FALSE;
  RECT s = LogRectToSurface(dc, RECT{l, t, r, b});
  if (s.right - s.left < 2 || s.bottom - s.top < 2) return TRUE;
  double t0 = RadialParam(s, ToSurf(dc, xs, ys)), t1 = RadialParam(s, ToSurf(dc, xe, ye));
  if (t1 <= t0) t1 += 2 * M_PI;
  std::vector<POINT> pts;
  if (kind == ArcKind::Pie)
    pts.push_back(POINT{(s.left + s.right - 1) / 2, (s.top + s.bottom - 1) / 2});
  ArcPoints(s, t0, t1, &pts);
  return DrawContours(dc, {pts}, kind != ArcKind::Arc, kind != ArcKind::Arc);
}

}  // namespace

TESS_API BOOL Arc(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart,
                  int xEnd, int yEnd) {
  return DoArc(hdc, left, top, right, bottom, xStart, yStart, xEnd, yEnd, ArcKind::Arc);
}

TESS_API BOOL Pie(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart,
                  int xEnd, int yEnd) {
  return DoArc(hdc, left, top, right, bottom, xStart, yStart, xEnd, yEnd, ArcKind::Pie);
}

TESS_API BOOL Chord(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart,
                    int xEnd, int yEnd) {
  return DoArc(hdc, left, top, right, bottom, xStart, yStart, xEnd, yEnd, ArcKind::Chord);
}

TESS_API BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
  DC* dc = GetDCObj(hdc);
  if (!dc) return FALSE;
  RECT s = LogRectToSurface(dc, RECT{left, top, right, bottom});
  int ew = std::min<int>(LogToDevW(dc->st, std::abs(width)), s.right - s.left);
  int eh = std::min<int>(LogToDevH(dc->st, std::abs(height)), s.bottom - s.top);
  if (ew < 2 || eh < 2) return Rectangle(hdc, left, top, right, bottom);
  std::vector<POINT> pts;
  // Quarter ellipses in the four corner boxes, counter-clockwise from the top right.
  ArcPoints(RECT{s.right - ew, s.top, s.right, s.top + eh}, 0, M_PI / 2, &pts);
  ArcPoints(RECT{s.left, s.top, s.left + ew, s.top + eh}, M_PI / 2, M_PI, &pts);
  ArcPoints(RECT{s.left, s.bottom - eh, s.left + ew, s.bottom}, M_PI, 1.5 * M_PI, &pts);
  ArcPoints(RECT{s.right - ew, s.bottom - eh, s.right, s.bottom}, 1.5 * M_PI, 2 * M_PI, &pts);
  return DrawContours(dc, {pts}, true, true);
}

TESS_API BOOL PolyPolygon(HDC hdc, const POINT* pts, const int* counts, int polygons) {
  DC* dc = GetDCObj(hdc);
  if (!dc || !pts || !counts || polygons <= 0) return FALSE;
  std::vector<std::vector<POINT>> cs;
  const POINT* p = pts;
  for (int i = 0; i < polygons; ++i) {
    if (counts[i] < 0) return FALSE;
    std::vector<POINT> c;
    for (int k = 0; k < counts[i]; ++k) c.push_back(ToSurf(dc, p[k].x, p[k].y));
    p += counts[i];
    cs.push_back(std::move(c));
  }
  return DrawContours(dc, cs, true, true);
}

TESS_API BOOL ExtFloodFill(HDC hdc, int x, int y, COLORREF colour, UINT type) {
  DC* dc = GetDCObj(hdc);
  if (!dc || IsPrinter(dc)) return FALSE;
  Surface* s = dc->Target();
  POINT start = ToSurf(dc, x, y);
  if (!s || !InClip(dc, start)) return FALSE;
  Brush* brush = CurrentBrush(dc);
  uint32_t target = DCCell(dc, colour) & s->Mask();
  auto fillable = [&](int px, int py) {
    uint32_t v = s->Row(py)[px];
    return type == FLOODFILLSURFACE ? v == target : v != target;
  };
  if (!fillable(start.x, start.y)) return FALSE;
  RECT box = ClipBox(dc);
  Cover cover(box);
  std::vector<POINT> stack{start};
  // Spans to the left and right of each seed, seeds above and below them.
  while (!stack.empty()) {
    POINT p = stack.back();
    stack.pop_back();
    auto seen = [&](int px, int py) {
      return cover.m[static_cast<size_t>(py - box.top) * cover.w + (px - box.left)] != 0;
    };
    if (seen(p.x, p.y) || !fillable(p.x, p.y)) continue;
    int x0 = p.x, x1 = p.x;
    while (x0 - 1 >= box.left && InClip(dc, POINT{x0 - 1, p.y}) && !seen(x0 - 1, p.y) &&
           fillable(x0 - 1, p.y))
      --x0;
    while (x1 + 1 < box.right && InClip(dc, POINT{x1 + 1, p.y}) && !seen(x1 + 1, p.y) &&
           fillable(x1 + 1, p.y))
      ++x1;
    cover.Span(p.y, x0, x1 + 1, 1);
    for (int ny : {p.y - 1, p.y + 1}) {
      if (ny < box.top || ny >= box.bottom) continue;
      for (int nx = x0; nx <= x1; ++nx)
        if (InClip(dc, POINT{nx, ny}) && !seen(nx, ny) && fillable(nx, ny))
          stack.push_back(POINT{nx, ny});
    }
  }
  if (brush) {
    int rop = dc->st.rop2;
    dc->st.rop2 = R2_COPYPEN;
    Apply(dc, cover, nullptr, brush);
    dc->st.rop2 = rop;
  }
  return TRUE;
}

TESS_API BOOL FloodFill(HDC hdc, int x, int y, COLORREF colour) {
  return ExtFloodFill(hdc, x, y, colour, FLOODFILLBORDER);
}
