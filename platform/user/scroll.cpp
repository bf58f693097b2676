// A window's standard scroll bars: ranges and positions (32-bit), visibility and its effect on
// the client size, drawing on the screen, and the geometry the input side hit-tests.
#include <algorithm>

#include "wm.h"

namespace tess::user {

namespace {

std::vector<TessScrollCall>& Calls() {
  static std::vector<TessScrollCall> calls;
  return calls;
}

// Enough history for any test; later calls are not kept.
constexpr size_t kMaxCalls = 1 << 18;

void Record(const TessScrollCall& c) {
  // Once the log is full, new calls are dropped and the oldest stay, until TessClearScrollCalls
  // empties it.
  if (Calls().size() < kMaxCalls) Calls().push_back(c);
}

// Gives null for an unknown window and for any bar other than SB_HORZ or SB_VERT, SB_BOTH
// included, so the index into bars stays valid. The pointer leads into the Window and must not be
// used after a message that could destroy it.
ScrollBar* BarOf(HWND hwnd, int bar) {
  Window* w = Find(hwnd);
  if (!w || (bar != SB_HORZ && bar != SB_VERT)) return nullptr;
  return &w->bars[bar];
}

// The limits are stored as the caller gave them, and min may be the larger: for the range 100..0,
// Lo gives 0 and Hi gives 100. std::clamp needs them in this order.
int Lo(const ScrollBar& b) {
  return std::min(b.min, b.max);
}
int Hi(const ScrollBar& b) {
  return std::max(b.min, b.max);
}

const COLORREF kTrack = RGB(224, 224, 224);
const COLORREF kFace = RGB(192, 192, 192);
const COLORREF kFrame = RGB(0, 0, 0);
const COLORREF kMark = RGB(0, 0, 0);

RECT Offset(RECT r, POINT o) {
  OffsetRect(&r, o.x, o.y);
  return r;
}

void Box(const RECT& r, COLORREF fill) {
  // The frame colour goes over the whole box first and the fill over all but its outer pixel,
  // which leaves a one-pixel frame. A box at most two pixels thick stays all frame.
  tess::FillScreenRect(r, kFrame);
  RECT in = r;
  InflateRect(&in, -1, -1);
  if (!EmptyRect(in)) tess::FillScreenRect(in, fill);
}

// An arrow box with a small mark in the middle pointing the arrow's way.
void Arrow(const RECT& r, bool vertical, bool towardsStart) {
  Box(r, kFace);
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  for (int i = 0; i < 4; ++i) {
    // Each line is 2 * half + 2 pixels long, so the four lines measure 2, 4, 6, 8 when pointing to
    // the start and 8, 6, 4, 2 when pointing to the end.
    int half = towardsStart ? i : 3 - i;
    RECT line = vertical ? RECT{cx - half - 1, cy - 2 + i, cx + half + 1, cy - 1 + i}
                         : RECT{cx - 2 + i, cy - half - 1, cx - 1 + i, cy + half + 1};
    tess::FillScreenRect(line, kMark);
  }
}

void DrawBar(const Window& w, int bar, POINT origin) {
  RECT r = BarRect(w, bar);
  if (EmptyRect(r)) return;
  bool vertical = bar == SB_VERT;
  int length = vertical ? r.bottom - r.top : r.right - r.left;
  RECT onScreen = Offset(r, origin);
  tess::FillScreenRect(onScreen, kTrack);
  // There is no room for two arrows without overlap, so the bar is drawn as one plain box.
  if (length < 2 * kBarSize) {
    Box(onScreen, kFace);
    return;
  }
  RECT first = vertical ? RECT{r.left, r.top, r.right, r.top + kBarSize}
                        : RECT{r.left, r.top, r.left + kBarSize, r.bottom};
  RECT last = vertical ? RECT{r.left, r.bottom - kBarSize, r.right, r.bottom}
                       : RECT{r.right - kBarSize, r.top, r.right, r.bottom};
  Arrow(Offset(first, origin), vertical, true);
  Arrow(Offset(last, origin), vertical, false);
  const ScrollBar& b = w.bars[bar];
  // The thumb needs a range to stand for and a track with room for two arrows and itself.
  if (Hi(b) > Lo(b) && length >= 3 * kBarSize) {
    int t = ThumbStart(w, bar);
    RECT thumb =
        vertical ? RECT{r.left, t, r.right, t + kBarSize} : RECT{t, r.top, t + kBarSize, r.bottom};
    Box(Offset(thumb, origin), kFace);
  }
}

}  // namespace

// The bar lies in window coordinates just outside the client edge, in the strip that
// ClientInWindow gave up for it. A hidden bar yields an empty rectangle, which drawing and
// hit-testing use as their test. When both bars show, neither covers the corner between them.
RECT BarRect(const Window& w, int bar) {
  if (bar != SB_HORZ && bar != SB_VERT) return RECT{0, 0, 0, 0};
  if (!w.bars[bar].shown) return RECT{0, 0, 0, 0};
  RECT c = ClientInWindow(w);
  if (bar == SB_VERT) return RECT{c.right, c.top, c.right + kBarSize, c.bottom};
  return RECT{c.left, c.bottom, c.right, c.bottom + kBarSize};
}

int ThumbStart(const Window& w, int bar) {
  RECT r = BarRect(w, bar);
  bool vertical = bar == SB_VERT;
  int start = (vertical ? r.top : r.left) + kBarSize;
  // The thumb's travel is the bar's length less two arrows and the thumb itself.
  int span = (vertical ? r.bottom - r.top : r.right - r.left) - 3 * kBarSize;
  const ScrollBar& b = w.bars[bar];
  // The limits may lie anywhere in the int range, so their difference, and its product with span,
  // need 64 bits.
  int64_t range = static_cast<int64_t>(Hi(b)) - Lo(b);
  if (span <= 0 || range <= 0) return start;
  // With the range 0..50, position 25 and a span of 100, the offset is 25 * 100 / 50 = 50 pixels
  // past the first arrow.
  int64_t off = (static_cast<int64_t>(b.pos) - Lo(b)) * span / range;
  return start + static_cast<int>(off);
}

// The reverse of ThumbStart, for dragging: `along` is a window coordinate along the bar and `grab`
// is how far into the thumb it was caught, so the thumb does not jump when the drag starts.
int BarPositionAt(const Window& w, int bar, int along, int grab) {
  RECT r = BarRect(w, bar);
  bool vertical = bar == SB_VERT;
  int start = (vertical ? r.top : r.left) + kBarSize;
  int span = (vertical ? r.bottom - r.top : r.right - r.left) - 3 * kBarSize;
  const ScrollBar& b = w.bars[bar];
  int64_t range = static_cast<int64_t>(Hi(b)) - Lo(b);
  if (span <= 0 || range <= 0) return Lo(b);
  // Dragging beyond either end of the track stops at that limit.
  int64_t off = std::clamp<int64_t>(along - grab - start, 0, span);
  // Adding span / 2 rounds to the nearest position and undoes the truncation in ThumbStart. With
  // range 0..3 and span 100, position 1 sits at offset 33; (33 * 3 + 50) / 100 gives 1 again,
  // where plain division would give 0.
  return static_cast<int>(Lo(b) + (off * range + span / 2) / span);
}

// Takes a point in window coordinates and returns the bar, or -1 when it hits neither. The Up
// names mean towards the start and the Down names towards the end, so on a horizontal bar they are
// left and right.
int BarUnderPoint(const Window& w, POINT p, BarPart* part) {
  for (int bar : {SB_VERT, SB_HORZ}) {
    RECT r = BarRect(w, bar);
    if (EmptyRect(r) || !PtInRect(&r, p)) continue;
    bool vertical = bar == SB_VERT;
    int at = vertical ? p.y : p.x;
    int start = vertical ? r.top : r.left;
    int end = vertical ? r.bottom : r.right;
    const ScrollBar& b = w.bars[bar];
    BarPart k;
    if (at < start + kBarSize)
      k = kArrowUp;
    else if (at >= end - kBarSize)
      k = kArrowDown;
    else if (Hi(b) <= Lo(b))
      k = kPageDown;
    else {
      // The same ThumbStart that places the drawn thumb splits the track here, so clicks agree
      // with the picture: before the thumb pages back, past it pages on.
      int t = ThumbStart(w, bar);
      k = at < t ? kPageUp : at < t + kBarSize ? kThumb : kPageDown;
    }
    if (part) *part = k;
    return bar;
  }
  return -1;
}

// Paints straight onto the screen without testing visibility; callers must check Shown first.
void DrawNonClient(const Window& w) {
  POINT o = WindowOriginOnScreen(w);
  int width = w.rect.right - w.rect.left, height = w.rect.bottom - w.rect.top;
  if (w.style & WS_BORDER) {
    RECT outer{o.x, o.y, o.x + width, o.y + height};
    tess::FillScreenRect(RECT{outer.left, outer.top, outer.right, outer.top + 1}, kFrame);
    tess::FillScreenRect(RECT{outer.left, outer.bottom - 1, outer.right, outer.bottom}, kFrame);
    tess::FillScreenRect(RECT{outer.left, outer.top, outer.left + 1, outer.bottom}, kFrame);
    tess::FillScreenRect(RECT{outer.right - 1, outer.top, outer.right, outer.bottom}, kFrame);
  }
  DrawBar(w, SB_VERT, o);
  DrawBar(w, SB_HORZ, o);
  if (w.bars[SB_VERT].shown && w.bars[SB_HORZ].shown) {
    RECT c = ClientInWindow(w);
    tess::FillScreenRect(
        Offset(RECT{c.right, c.bottom, c.right + kBarSize, c.bottom + kBarSize}, o), kFace);
  }
}

}  // namespace tess::user

namespace {
// A parent is drawn before its children, so their frames end up on top. A hidden window ends the
// descent, since nothing below it can be shown.
void DrawNonClientTree(HWND hwnd) {
  tess::user::Window* w = tess::user::Find(hwnd);
  if (w == nullptr || !tess::user::Shown(*w)) return;
  tess::user::DrawNonClient(*w);
  const std::vector<HWND> children = w->children;
  for (HWND c : children) DrawNonClientTree(c);
}
}  // namespace

void tess::DrawAllNonClient() {
  const std::vector<HWND> top = tess::user::S().topLevel;
  for (HWND h : top) DrawNonClientTree(h);
}

using namespace tess::user;

namespace {

// Shows or hides a bar; the client size changes with it (WM_SIZE follows).
void SetShown(HWND hwnd, int bar, bool show) {
  Window* w = Find(hwnd);
  if (!w || w->bars[bar].shown == show) return;
  // The size must be taken before the flag changes, because ClientInWindow reads that flag;
  // ClientSizeChanged needs the old size to see what was uncovered.
  SIZE before = ClientSize(*w);
  w->bars[bar].shown = show;
  ClientSizeChanged(hwnd, before);
}

void Redraw(HWND hwnd) {
  Window* w = Find(hwnd);
  if (w && Shown(*w)) DrawNonClient(*w);
}

}  // namespace

// Returns the previous position. The new one is clamped, so 130 in the range 0..100 stores 100,
// and the log keeps both the requested and the stored value.
TESS_API int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  ScrollBar* b = BarOf(hwnd, bar);
  if (!b) return 0;
  int old = b->pos;
  b->pos = std::clamp(pos, Lo(*b), Hi(*b));
  Record(TessScrollCall{hwnd, bar, TESS_SCROLL_POS, 0, 0, pos, b->pos, redraw});
  if (redraw) Redraw(hwnd);
  return old;
}

TESS_API int GetScrollPos(HWND hwnd, int bar) {
  ScrollBar* b = BarOf(hwnd, bar);
  return b ? b->pos : 0;
}

TESS_API void SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw) {
  ScrollBar* b = BarOf(hwnd, bar);
  if (!b) return;
  b->min = min;
  b->max = max;
  // The position survives a new range when it still fits and otherwise moves to the nearest limit:
  // 80 becomes 50 under 0..50.
  b->pos = std::clamp(b->pos, Lo(*b), Hi(*b));
  // Logged before SetShown, whose WM_SIZE handler may make scroll calls of its own; the log then
  // keeps the order in which the calls began.
  Record(TessScrollCall{hwnd, bar, TESS_SCROLL_RANGE, min, max, 0, b->pos, redraw});
  // Equal limits hide the bar; a range shows it.
  bool show = min != max;
  // A change of visibility redraws a shown window through ClientSizeChanged whatever `redraw`
  // says. After SetShown the bar pointer may be stale, so nothing here touches it again.
  if (b->shown != show)
    SetShown(hwnd, bar, show);
  else if (redraw)
    Redraw(hwnd);
}

TESS_API void GetScrollRange(HWND hwnd, int bar, int* min, int* max) {
  ScrollBar* b = BarOf(hwnd, bar);
  if (min) *min = b ? b->min : 0;
  if (max) *max = b ? b->max : 0;
}

TESS_API void ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  if (!Find(hwnd)) return;
  Record(TessScrollCall{hwnd, bar, TESS_SCROLL_SHOW, 0, 0, 0, 0, show});
  // SB_BOTH is handled as two separate changes, each of which may send its own WM_SIZE. SetShown
  // looks the window up anew, so the second is harmless if the first handler destroyed it.
  if (bar == SB_HORZ || bar == SB_BOTH) SetShown(hwnd, SB_HORZ, show != FALSE);
  if (bar == SB_VERT || bar == SB_BOTH) SetShown(hwnd, SB_VERT, show != FALSE);
}

// The outputs are filled even on failure, with zeros and FALSE; only the return value tells a
// missing bar from one at zero.
TESS_API BOOL TessGetScrollBar(HWND hwnd, int bar, int* min, int* max, int* pos, BOOL* visible) {
  ScrollBar* b = BarOf(hwnd, bar);
  if (min) *min = b ? b->min : 0;
  if (max) *max = b ? b->max : 0;
  if (pos) *pos = b ? b->pos : 0;
  if (visible) *visible = b && b->shown ? TRUE : FALSE;
  return b ? TRUE : FALSE;
}

TESS_API int TessGetScrollCallCount() {
  return static_cast<int>(Calls().size());
}

TESS_API BOOL TessGetScrollCall(int index, TessScrollCall* out) {
  if (index < 0 || static_cast<size_t>(index) >= Calls().size() || !out) return FALSE;
  *out = Calls()[static_cast<size_t>(index)];
  return TRUE;
}

TESS_API void TessClearScrollCalls() {
  Calls().clear();
}
