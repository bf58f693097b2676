// The painting cycle: update regions, WM_PAINT and WM_ERASEBKGND, BeginPaint/EndPaint,
// ScrollWindow and the default window procedure.
#include <algorithm>
#include <cstring>

#include "wm.h"

namespace tess::user {

namespace {

// A region kept as more rectangles than this becomes its bounding box: painting a little more
// than needed is harmless, and the lists stay short.
constexpr size_t kMaxRegionRects = 32;

RECT WholeClient(const Window& w) {
  SIZE s = ClientSize(w);
  return RECT{0, 0, s.cx, s.cy};
}

// Joins neighbours that share a full edge, so that strips added one by one (rows of a grid,
// the two halves of a split rectangle) become one rectangle again.
void Coalesce(std::vector<RECT>& rs) {
  bool merged = true;
  while (merged) {
    merged = false;
    for (size_t i = 0; i < rs.size() && !merged; ++i) {
      for (size_t j = i + 1; j < rs.size() && !merged; ++j) {
        RECT& a = rs[i];
        const RECT& b = rs[j];
        if (a.left == b.left && a.right == b.right && (a.bottom == b.top || b.bottom == a.top)) {
          a.top = std::min(a.top, b.top);
          a.bottom = std::max(a.bottom, b.bottom);
          merged = true;
        } else if (a.top == b.top && a.bottom == b.bottom &&
                   (a.right == b.left || b.right == a.left)) {
          a.left = std::min(a.left, b.left);
          a.right = std::max(a.right, b.right);
          merged = true;
        }
        if (merged) rs.erase(rs.begin() + static_cast<std::ptrdiff_t>(j));
      }
    }
  }
  if (rs.size() > kMaxRegionRects) {
    RECT b = rs[0];
    for (const RECT& r : rs) UnionRect(&b, &b, &r);
    rs.assign(1, b);
  }
}

// The rectangles of `region` that lie inside `r`.
std::vector<RECT> Clip(const std::vector<RECT>& region, const RECT& r) {
  std::vector<RECT> out;
  for (const RECT& e : region) {
    RECT i = Intersection(e, r);
    if (!EmptyRect(i)) out.push_back(i);
  }
  return out;
}

std::vector<RECT> Minus(const std::vector<RECT>& region, const RECT& r) {
  std::vector<RECT> out;
  for (const RECT& e : region)
    for (const RECT& p : Subtract(e, r)) out.push_back(p);
  return out;
}

void SendErase(HWND hwnd, const std::vector<RECT>& rects, LRESULT* result) {
  RECT none{0, 0, 0, 0};
  HDC hdc = rects.empty()
                ? tess::CreateWindowDC(hwnd, &none, 1)
                : tess::CreateWindowDC(hwnd, rects.data(), static_cast<int>(rects.size()));
  LRESULT r = Deliver(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0, TESS_TRACE_SEND);
  if (result) *result = r;
  tess::DestroyWindowDC(hdc);
}

HWND FirstToPaint(const std::vector<HWND>& list, HWND filter, bool inFilter) {
  for (HWND h : list) {
    Window* w = Find(h);
    if (!w || !w->visible) continue;
    bool in = inFilter || h == filter;
    if (in && !w->update.empty()) return h;
    if (HWND c = FirstToPaint(w->children, filter, in)) return c;
  }
  return nullptr;
}

}  // namespace

std::vector<RECT> Subtract(const RECT& a, const RECT& b) {
  RECT i = Intersection(a, b);
  if (EmptyRect(i)) return EmptyRect(a) ? std::vector<RECT>{} : std::vector<RECT>{a};
  std::vector<RECT> out;
  if (a.top < i.top) out.push_back(RECT{a.left, a.top, a.right, i.top});
  if (i.bottom < a.bottom) out.push_back(RECT{a.left, i.bottom, a.right, a.bottom});
  if (a.left < i.left) out.push_back(RECT{a.left, i.top, i.left, i.bottom});
  if (i.right < a.right) out.push_back(RECT{i.right, i.top, a.right, i.bottom});
  return out;
}

void AddToUpdate(Window& w, const RECT& r, bool erase) {
  RECT c = Intersection(r, WholeClient(w));
  if (EmptyRect(c)) return;
  std::vector<RECT> pieces{c};
  for (const RECT& e : w.update) pieces = Minus(pieces, e);
  w.update.insert(w.update.end(), pieces.begin(), pieces.end());
  Coalesce(w.update);
  if (erase) w.erase = true;
}

void SubtractFromUpdate(Window& w, const RECT& r) {
  if (w.update.empty()) return;
  w.update = Minus(w.update, r);
  Coalesce(w.update);
  if (w.update.empty()) w.erase = false;
}

RECT UpdateBounds(const Window& w) {
  if (w.update.empty()) return RECT{0, 0, 0, 0};
  RECT b = w.update[0];
  for (const RECT& r : w.update) UnionRect(&b, &b, &r);
  return b;
}

HWND FindWindowToPaint(HWND filter) {
  return FirstToPaint(S().topLevel, filter, !filter);
}

LRESULT DeliverPaint(HWND hwnd, int traceKind) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  bool pending = !w->update.empty();
  LRESULT r = Deliver(hwnd, WM_PAINT, 0, 0, traceKind);
  w = Find(hwnd);
  if (!w || !pending) return r;
  if (w->update.empty()) {
    w->repeatedPaints = 0;
    return r;
  }
  // The handler returned without validating: in the classic window system the paint would come
  // again at once. Count it, and after a few in a row validate for the window so that no loop
  // spins forever on it.
  ++w->unvalidatedPaints;
  if (++w->repeatedPaints >= TESS_PAINT_REPEAT_LIMIT) {
    RECT b = UpdateBounds(*w);
    w->update.clear();
    w->erase = false;
    w->repeatedPaints = 0;
    ++w->forcedValidations;
    TraceAdd(TESS_TRACE_FORCED_VALIDATE, hwnd, WM_PAINT, 0, 0, &b);
  }
  return r;
}

}  // namespace tess::user

using namespace tess::user;

TESS_API void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  if (!hwnd) {
    // The whole screen: every window.
    for (auto& [k, w] : S().windows) AddToUpdate(*w, WholeClient(*w), erase != FALSE);
    return;
  }
  Window* w = Find(hwnd);
  if (!w) return;
  RECT r = rect ? *rect : WholeClient(*w);
  TraceAdd(TESS_TRACE_INVALIDATE, hwnd, 0, erase ? 1 : 0, 0, &r);
  AddToUpdate(*w, r, erase != FALSE);
}

TESS_API void ValidateRect(HWND hwnd, const RECT* rect) {
  Window* w = Find(hwnd);
  if (!w) return;
  RECT r = rect ? *rect : WholeClient(*w);
  TraceAdd(TESS_TRACE_VALIDATE, hwnd, 0, 0, 0, &r);
  if (!rect) {
    w->update.clear();
    w->erase = false;
  } else {
    SubtractFromUpdate(*w, r);
  }
}

TESS_API BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase) {
  Window* w = Find(hwnd);
  if (!w) {
    if (rect) *rect = RECT{0, 0, 0, 0};
    return FALSE;
  }
  if (rect) *rect = UpdateBounds(*w);
  if (w->update.empty()) return FALSE;
  if (erase && w->erase) {
    w->erase = false;
    std::vector<RECT> rects = w->update;
    SendErase(hwnd, rects, nullptr);
  }
  return TRUE;
}

TESS_API void UpdateWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w || w->update.empty() || !Shown(*w)) return;
  DeliverPaint(hwnd, TESS_TRACE_SEND);
}

TESS_API HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  Window* w = Find(hwnd);
  if (!ps) return nullptr;
  std::memset(ps, 0, sizeof *ps);
  if (!w) return nullptr;
  std::vector<RECT> rects = w->update;
  bool erase = w->erase;
  RECT bounds = UpdateBounds(*w);
  // The region is validated before the background is erased, so that an erase handler that
  // invalidates again is not lost.
  w->update.clear();
  w->erase = false;
  TraceAdd(TESS_TRACE_VALIDATE, hwnd, WM_PAINT, 0, 0, &bounds);
  // A parent that clips its children paints around them.
  std::vector<RECT> clip = rects;
  if (w->style & WS_CLIPCHILDREN)
    for (HWND c : w->children)
      if (Window* child = Find(c); child && child->visible) clip = Minus(clip, child->rect);
  RECT none{0, 0, 0, 0};
  HDC hdc = clip.empty() ? tess::CreateWindowDC(hwnd, &none, 1)
                         : tess::CreateWindowDC(hwnd, clip.data(), static_cast<int>(clip.size()));
  ps->hdc = hdc;
  ps->rcPaint = bounds;
  if (erase) {
    LRESULT r = Deliver(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0, TESS_TRACE_SEND);
    ps->fErase = r ? FALSE : TRUE;  // TRUE: the background is still to be erased
  }
  return hdc;
}

TESS_API void EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  (void)hwnd;
  if (ps && ps->hdc) tess::DestroyWindowDC(ps->hdc);
}

// Moves the pixels of the scrolled rectangle and keeps the update region in step: a pixel that
// receives moved pixels is as valid as its source was; what the move uncovers inside the clip
// is invalidated with erasing; pixels outside the moved area keep their own state.
TESS_API void ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
  Window* w = Find(hwnd);
  if (!w) return;
  RECT client = WholeClient(*w);
  RECT src = scroll ? Intersection(*scroll, client) : client;
  RECT clipR = clip ? Intersection(*clip, client) : client;
  TraceAdd(TESS_TRACE_SCROLLWINDOW, hwnd, 0, static_cast<WPARAM>(static_cast<intptr_t>(dx)), dy,
           &src);
  if (EmptyRect(src) || EmptyRect(clipR) || (dx == 0 && dy == 0)) return;
  RECT moved{src.left + dx, src.top + dy, src.right + dx, src.bottom + dy};
  RECT dest = Intersection(moved, clipR);

  RECT onScreen, visible;
  if (tess::WindowClientOnScreen(hwnd, &onScreen, &visible)) {
    RECT s{src.left + onScreen.left, src.top + onScreen.top, src.right + onScreen.left,
           src.bottom + onScreen.top};
    RECT c{clipR.left + onScreen.left, clipR.top + onScreen.top, clipR.right + onScreen.left,
           clipR.bottom + onScreen.top};
    tess::ScrollScreenPixels(s, Intersection(c, visible), dx, dy);
  }

  std::vector<RECT> old = w->update;
  std::vector<RECT> next = EmptyRect(dest) ? old : Minus(old, dest);
  for (RECT r : Clip(old, src)) {
    OffsetRect(&r, dx, dy);
    RECT i = Intersection(r, dest);
    if (!EmptyRect(i)) next.push_back(i);
  }
  w->update = next;
  Coalesce(w->update);
  if (w->update.empty()) w->erase = false;
  // The uncovered part: the scrolled area inside the clip that no moved pixel lands on.
  RECT srcInClip = Intersection(src, clipR);
  for (const RECT& r : Subtract(srcInClip, dest)) AddToUpdate(*w, r, true);
}

TESS_API LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  Window* w = Find(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE: return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = tess::WindowClassBrush(hwnd);
      if (!brush || !wParam) return 0;
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
      return 1;
    }
    case WM_SETCURSOR:
      if (w->cls && w->cls->cursor) {
        SetCursor(w->cls->cursor);
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    default: return 0;
  }
}

// ---- Host and test interface ----------------------------------------------------------------

TESS_API int TessGetUpdateRegion(HWND hwnd, RECT* out, int max, BOOL* erase) {
  Window* w = Find(hwnd);
  if (erase) *erase = w && w->erase ? TRUE : FALSE;
  if (!w) return 0;
  int n = static_cast<int>(w->update.size());
  for (int i = 0; out && i < n && i < max; ++i) out[i] = w->update[static_cast<size_t>(i)];
  return n;
}

TESS_API int TessGetUnvalidatedPaintCount(HWND hwnd, int* forced) {
  Window* w = Find(hwnd);
  if (forced) *forced = w ? w->forcedValidations : 0;
  return w ? w->unvalidatedPaints : 0;
}

TESS_API void TessResetPaintCounts(HWND hwnd) {
  if (Window* w = Find(hwnd)) {
    w->unvalidatedPaints = 0;
    w->repeatedPaints = 0;
    w->forcedValidations = 0;
  }
}
