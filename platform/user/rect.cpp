// Rectangle helpers. Right and bottom edges are exclusive: a rectangle is empty when it has no
// width or no height.
#include <tess/win.h>

#include <algorithm>

TESS_API void SetRect(RECT* r, int left, int top, int right, int bottom) {
  if (r) *r = RECT{left, top, right, bottom};
}

TESS_API void SetRectEmpty(RECT* r) {
  if (r) *r = RECT{0, 0, 0, 0};
}

TESS_API void CopyRect(RECT* dst, const RECT* src) {
  if (dst && src) *dst = *src;
}

// A null pointer counts as empty, and so does a rectangle whose edges are inverted, such as left 8
// and right 5. The other helpers here lean on this for their null and empty cases.
TESS_API BOOL IsRectEmpty(const RECT* r) {
  return !r || r->right <= r->left || r->bottom <= r->top ? TRUE : FALSE;
}

TESS_API BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b) {
  if (!dst) return FALSE;
  if (!a || !b) {
    *dst = RECT{0, 0, 0, 0};
    return FALSE;
  }
  // The overlap runs from the greater start to the smaller end: 0..10 and 6..20 give 6..10, while
  // 0..4 and 6..9 give 6..4, which the empty test below catches. Building it in a local lets dst
  // be the same rectangle as a or b.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    *dst = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *dst = r;
  return TRUE;
}

// An empty operand does not count; the union of two empty rectangles is empty.
TESS_API BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b) {
  if (!dst) return FALSE;
  // Null operands count as empty here, so the branches below dereference only a rectangle that is
  // known to exist.
  bool ea = IsRectEmpty(a), eb = IsRectEmpty(b);
  if (ea && eb) {
    *dst = RECT{0, 0, 0, 0};
    return FALSE;
  }
  if (ea) {
    *dst = *b;
    return TRUE;
  }
  if (eb) {
    *dst = *a;
    return TRUE;
  }
  *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
              std::max(a->bottom, b->bottom)};
  return TRUE;
}

TESS_API void OffsetRect(RECT* r, int dx, int dy) {
  if (!r) return;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
}

// Negative amounts shrink: dx = -1 turns 10..20 into 11..19. Shrinking by more than half the width
// leaves inverted edges, which IsRectEmpty reports as empty.
TESS_API void InflateRect(RECT* r, int dx, int dy) {
  if (!r) return;
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
}

// Left and top belong to the rectangle, right and bottom do not: 0..10 holds 0 and 9 but not 10,
// so two rectangles that share an edge never both claim a point.
TESS_API BOOL PtInRect(const RECT* r, POINT pt) {
  return r && pt.x >= r->left && pt.x < r->right && pt.y >= r->top && pt.y < r->bottom ? TRUE
                                                                                       : FALSE;
}

// Compares edges, not areas: two empty rectangles with different edges are unequal, and a null
// operand equals nothing, not even another null.
TESS_API BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
                 a->bottom == b->bottom
             ? TRUE
             : FALSE;
}
