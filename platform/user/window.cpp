// Window classes, windows, window memory and geometry.
#include <algorithm>
#include <cctype>

#include "wm.h"

namespace tess::user {

State& S() {
  static State* state = new State();  // never destroyed: windows may outlive static teardown
  return *state;
}

// A handle is a key into the window map, not an address, so a handle whose window is gone gives
// null instead of a dangling pointer. The returned pointer is good only until a message is
// delivered: a handler may destroy the window, so callers look it up again or keep a Hold.
Window* Find(HWND hwnd) {
  auto& m = S().windows;
  auto it = m.find(reinterpret_cast<uintptr_t>(hwnd));
  return it == m.end() ? nullptr : it->second.get();
}

// Marks the window as in use for the length of a scope. While the count is above zero, destroying
// the window removes its handle but keeps the object.
Hold::Hold(Window* w) : w_(w) {
  if (w_) ++w_->busy;
}

Hold::~Hold() {
  if (!w_) return;
  // The last Hold on a forgotten window removes it from the zombies, and that frees the object. w_
  // must not be touched after this.
  if (--w_->busy == 0 && w_->dead) {
    auto& z = S().zombies;
    z.erase(std::remove_if(z.begin(), z.end(), [&](const auto& p) { return p.get() == w_; }),
            z.end());
  }
}

namespace {

std::string Key(LPCSTR name) {
  std::string k = name ? name : "";
  // Class names compare without regard to case, so keys are stored in upper case. The cast to
  // unsigned char is needed because toupper is undefined for negative values.
  for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return k;
}

// The shared pointer lets a window keep its class alive after the class has left the table.
std::shared_ptr<Class> FindClass(LPCSTR name) {
  // An integer packed into the pointer is not a string and must not be read as one.
  if (!name || IS_INTRESOURCE(name)) return nullptr;
  auto& c = S().classes;
  auto it = c.find(Key(name));
  return it == c.end() ? nullptr : it->second;
}

int BorderOf(const Window& w) {
  return (w.style & WS_BORDER) ? 1 : 0;
}

// Frees a window object now, or when the last call into it returns.
void Release(std::unique_ptr<Window> w) {
  // A window still in use moves to the zombies, where ~Hold frees it later. Otherwise the by-value
  // pointer frees it when this function returns.
  if (w->busy > 0) {
    w->dead = true;
    S().zombies.push_back(std::move(w));
  }
}

// Takes the handle out of the list that holds it, either the parent's children or the top-level
// list. It must run before Forget, which may free the object that w refers to.
void Unlink(Window& w) {
  std::vector<HWND>* list = &S().topLevel;
  if (w.parent) {
    Window* p = Find(w.parent);
    if (!p) return;
    list = &p->children;
  }
  list->erase(std::remove(list->begin(), list->end(), w.handle), list->end());
}

// Removes a window's handle; the object lives on while calls into it are on the stack.
void Forget(HWND hwnd) {
  auto& m = S().windows;
  auto it = m.find(reinterpret_cast<uintptr_t>(hwnd));
  if (it == m.end()) return;
  // Ownership moves out before the map entry is erased; otherwise the erase would free a window
  // that is still in use.
  std::unique_ptr<Window> w = std::move(it->second);
  m.erase(it);
  Release(std::move(w));
}

}  // namespace

// Works out the client area in window coordinates: the border comes off each side, then a strip
// for each shown bar. A bordered 100 by 50 window without bars gives {1, 1, 99, 49}.
RECT ClientInWindow(const Window& w) {
  int b = BorderOf(w);
  int width = w.rect.right - w.rect.left, height = w.rect.bottom - w.rect.top;
  RECT c{b, b, width - b, height - b};
  if (w.bars[SB_VERT].shown) c.right -= kBarSize;
  if (w.bars[SB_HORZ].shown) c.bottom -= kBarSize;
  // A window too small for its border and bars gets a client of zero size, never a negative one.
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  return c;
}

SIZE ClientSize(const Window& w) {
  RECT c = ClientInWindow(w);
  return SIZE{c.right - c.left, c.bottom - c.top};
}

// A child's rect is relative to its parent's client area, so this and ClientOriginOnScreen call
// each other up the chain until no parent is found. A child at 10,10 in a bordered top-level
// window at 100,100 starts at 111,111.
POINT WindowOriginOnScreen(const Window& w) {
  POINT p{w.rect.left, w.rect.top};
  if (const Window* parent = Find(w.parent)) {
    POINT o = ClientOriginOnScreen(*parent);
    p.x += o.x;
    p.y += o.y;
  }
  return p;
}

POINT ClientOriginOnScreen(const Window& w) {
  POINT p = WindowOriginOnScreen(w);
  RECT c = ClientInWindow(w);
  return POINT{p.x + c.left, p.y + c.top};
}

// A window counts as shown only if it and every ancestor are visible; its own flag can be true
// while a parent is hidden.
bool Shown(const Window& w) {
  const Window* p = &w;
  while (p) {
    if (!p->visible) return false;
    p = p->parent ? Find(p->parent) : nullptr;
  }
  return true;
}

// Call this after the change, with the client size measured before it. It updates the paint
// region, redraws the frame and bars, and then sends WM_SIZE. The handler may destroy the window,
// so callers must look it up again.
void ClientSizeChanged(HWND hwnd, SIZE before) {
  Window* w = Find(hwnd);
  if (!w) return;
  SIZE now = ClientSize(*w);
  if (now.cx != before.cx || now.cy != before.cy) {
    // What a grown client uncovers needs painting; a class that redraws on resizing repaints
    // all of it.
    bool all = w->cls && ((w->cls->style & CS_HREDRAW && now.cx != before.cx) ||
                          (w->cls->style & CS_VREDRAW && now.cy != before.cy));
    if (all) {
      AddToUpdate(*w, RECT{0, 0, now.cx, now.cy}, true);
    } else {
      // Growing from 100x50 to 120x60 adds {100, 0, 120, 60} on the right and {0, 50, 120, 60}
      // below. AddToUpdate leaves out what is already in the region, so the shared corner is not
      // listed twice.
      if (now.cx > before.cx) AddToUpdate(*w, RECT{before.cx, 0, now.cx, now.cy}, true);
      if (now.cy > before.cy) AddToUpdate(*w, RECT{0, before.cy, now.cx, now.cy}, true);
    }
    // Keep the region inside the client.
    SubtractFromUpdate(*w, RECT{now.cx, 0, 1 << 30, 1 << 30});
    // AddToUpdate clips only what it adds, so rectangles from before a shrink could still reach
    // past the new edges. The strips to the right and below cut them off, with 1 << 30 serving as
    // a far edge.
    SubtractFromUpdate(*w, RECT{0, now.cy, 1 << 30, 1 << 30});
  }
  // This runs even when the client size is unchanged, because a moved window also comes through
  // here and needs its frame at the new place.
  if (Shown(*w)) DrawNonClient(*w);
  // WM_SIZE only when the size differs from the one last reported: a handler that changes the
  // scroll bars again gets a second WM_SIZE, and a pass that leaves the size as it was ends the
  // exchange. A window that keeps flipping is cut off after a few nested rounds.
  if (now.cx == w->lastSize.cx && now.cy == w->lastSize.cy) return;
  if (w->sizeDepth >= 4) return;
  // Stored before sending, so that a nested call from the handler compares against the size being
  // reported now.
  w->lastSize = now;
  // Keeps w valid for the decrement after Deliver, even if the handler destroys the window.
  Hold hold(w);
  ++w->sizeDepth;
  Deliver(hwnd, WM_SIZE, 0, MAKELPARAM(now.cx, now.cy), TESS_TRACE_SEND);
  --w->sizeDepth;
}

// Invalidates a window and its visible descendants. Hidden branches are skipped, since ShowWindow
// invalidates them when they appear. A visible window under a hidden ancestor still collects its
// region but is not drawn.
void InvalidateTree(Window& w) {
  if (!w.visible) return;
  SIZE s = ClientSize(w);
  AddToUpdate(w, RECT{0, 0, s.cx, s.cy}, true);
  if (Shown(w)) DrawNonClient(w);
  for (HWND c : w.children)
    if (Window* child = Find(c)) InvalidateTree(*child);
}

RECT Intersection(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  // Every empty result becomes the same zero rectangle, so no inverted edges reach the callers.
  if (r.right <= r.left || r.bottom <= r.top) return RECT{0, 0, 0, 0};
  return r;
}

bool EmptyRect(const RECT& r) {
  return r.right <= r.left || r.bottom <= r.top;
}

}  // namespace tess::user

using namespace tess::user;

// ---- The seam with the drawing engine -------------------------------------------------------

namespace tess {

// Gives the client area in screen coordinates and the part of it left after clipping to each
// ancestor's client. Overlapping siblings are not taken into account. True means the window is
// shown; the visible part may still be empty, for example for a child scrolled out of its parent.
bool WindowClientOnScreen(HWND hwnd, RECT* clientOnScreen, RECT* visibleOnScreen) {
  Window* w = Find(hwnd);
  if (!w || !Shown(*w)) {
    if (clientOnScreen) *clientOnScreen = RECT{0, 0, 0, 0};
    if (visibleOnScreen) *visibleOnScreen = RECT{0, 0, 0, 0};
    return false;
  }
  POINT o = ClientOriginOnScreen(*w);
  SIZE s = ClientSize(*w);
  RECT client{o.x, o.y, o.x + s.cx, o.y + s.cy};
  RECT visible = client;
  for (Window* p = Find(w->parent); p; p = Find(p->parent)) {
    POINT po = ClientOriginOnScreen(*p);
    SIZE ps = ClientSize(*p);
    visible = Intersection(visible, RECT{po.x, po.y, po.x + ps.cx, po.y + ps.cy});
  }
  if (clientOnScreen) *clientOnScreen = client;
  if (visibleOnScreen) *visibleOnScreen = visible;
  return true;
}

void UnregisterModuleClasses(HINSTANCE module) {
  // Windows of those classes that are still alive lose their procedure (its code is about to
  // be unloaded): messages to them answer 0 from now on instead of calling into freed code.
  for (auto& [k, w] : S().windows)
    if (w->cls && w->cls->instance == module) w->proc = nullptr;
  // Zombies are no longer in the window map but still have calls on the stack, so their procedures
  // have to be cleared separately.
  for (auto& w : S().zombies)
    if (w->cls && w->cls->instance == module) w->proc = nullptr;
  auto& c = S().classes;
  for (auto it = c.begin(); it != c.end();) {
    // Erasing drops only the table's reference; windows still alive keep the class object through
    // their own pointer. erase returns the next iterator, so the loop advances itself only when
    // nothing was removed.
    if (it->second->instance == module)
      it = c.erase(it);
    else
      ++it;
  }
}

HBRUSH WindowClassBrush(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w || !w->cls) return nullptr;
  // The stored value is either a real brush handle or a small number from 1 to 21. A 6, for
  // example, means colour index 5.
  HBRUSH b = w->cls->background;
  uintptr_t v = reinterpret_cast<uintptr_t>(b);
  // COLOR_x + 1 stands for the system colour's brush: one per colour, made once and kept.
  if (v >= 1 && v <= 21) {
    static HBRUSH brushes[21] = {};
    int index = static_cast<int>(v) - 1;
    LOGBRUSH lb;
    // A brush made earlier may have gone with a reset of the drawing engine.
    if (brushes[index] && GetObject(brushes[index], sizeof lb, &lb) == 0) brushes[index] = nullptr;
    // White, black and light grey use the stock brushes, and any other colour gets a brush of its
    // own. The colour is read when the brush is made, and the cached brush serves later calls.
    if (!brushes[index]) {
      COLORREF c = GetSysColor(index);
      if (c == RGB(255, 255, 255))
        brushes[index] = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
      else if (c == RGB(0, 0, 0))
        brushes[index] = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
      else if (c == RGB(192, 192, 192))
        brushes[index] = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
      else
        brushes[index] = CreateSolidBrush(c);
    }
    return brushes[index];
  }
  return b;
}

}  // namespace tess

// ---- Classes --------------------------------------------------------------------------------

TESS_API BOOL RegisterClass(const WNDCLASS* wc) {
  if (!wc || !wc->lpfnWndProc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) ||
      !*wc->lpszClassName)
    return FALSE;
  if (wc->cbClsExtra < 0 || wc->cbWndExtra < 0) return FALSE;
  std::string key = Key(wc->lpszClassName);
  // Keys ignore case, so "Panel" and "PANEL" are the same class and the second registration fails.
  // The spelling from the first is kept in name.
  if (S().classes.count(key)) return FALSE;
  auto c = std::make_shared<Class>();
  c->name = wc->lpszClassName;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->cbClsExtra = wc->cbClsExtra;
  c->cbWndExtra = wc->cbWndExtra;
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  // A menu name need not name a resource: a child window has no menu, and nothing loads it.
  if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName))
    c->menuName = wc->lpszMenuName;
  else
    c->menuId = wc->lpszMenuName;
  S().classes[key] = std::move(c);
  return TRUE;
}

TESS_API BOOL UnregisterClass(LPCSTR name, HINSTANCE h) {
  auto c = FindClass(name);
  if (!c) return FALSE;
  // The instance is compared only when both sides give one; a null on either side matches.
  if (h && c->instance && c->instance != h) return FALSE;
  // A class with windows still using it stays.
  for (auto& [k, w] : S().windows)
    if (w->cls == c) return FALSE;
  S().classes.erase(Key(name));
  return TRUE;
}

// The name and menu strings are borrowed from the class object and not copied for the caller, so
// they must not be used once the class is freed.
TESS_API BOOL GetClassInfo(HINSTANCE h, LPCSTR name, WNDCLASS* wc) {
  auto c = FindClass(name);
  if (!c || !wc) return FALSE;
  wc->style = c->style;
  wc->lpfnWndProc = c->proc;
  wc->cbClsExtra = c->cbClsExtra;
  wc->cbWndExtra = c->cbWndExtra;
  wc->hInstance = c->instance;
  wc->hIcon = c->icon;
  wc->hCursor = c->cursor;
  wc->hbrBackground = c->background;
  wc->lpszMenuName = c->menuName.empty() ? c->menuId : c->menuName.c_str();
  wc->lpszClassName = c->name.c_str();
  return TRUE;
}

// ---- Windows --------------------------------------------------------------------------------

TESS_API HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                           int width, int height, HWND parent, HMENU menu, HINSTANCE h,
                           LPVOID param) {
  auto cls = FindClass(className);
  if (!cls) return nullptr;
  // A parent already being destroyed is refused: DestroyWindow works from a copy of the child
  // list, so a child added later would be missed.
  if (parent && (!Find(parent) || Find(parent)->destroying)) return nullptr;
  if ((style & WS_CHILD) && !parent) return nullptr;
  State& s = S();
  auto owned = std::make_unique<Window>();
  Window* w = owned.get();
  w->handle = reinterpret_cast<HWND>(s.nextHandle);
  // Handles only count upwards, so an old handle does not come to mean a newer window.
  s.nextHandle += 2;
  w->cls = cls;
  w->proc = cls->proc;
  w->style = style;
  w->parent = parent;
  w->instance = h;
  // A child window has no menu. The value passed for it still reaches the handler through
  // CREATESTRUCT.
  w->menu = (style & WS_CHILD) ? nullptr : menu;
  w->title = windowName && !IS_INTRESOURCE(windowName) ? windowName : "";
  w->enabled = !(style & WS_DISABLED);
  // A default x replaces y as well, and a default width replaces height, whatever the caller
  // passed for them.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) {
    width = tess::ScreenWidth() > 0 ? tess::ScreenWidth() / 2 : 320;
    height = tess::ScreenHeight() > 0 ? tess::ScreenHeight() / 2 : 240;
  }
  width = std::max(width, 0);
  height = std::max(height, 0);
  w->rect = RECT{x, y, x + width, y + height};
  // A window made with a standard bar shows it with the range 0..100.
  if (style & WS_HSCROLL) w->bars[SB_HORZ] = ScrollBar{0, 100, 0, true};
  if (style & WS_VSCROLL) w->bars[SB_VERT] = ScrollBar{0, 100, 0, true};
  HWND hwnd = w->handle;
  // The window is registered and linked before WM_CREATE is sent, so that the handler can already
  // use its handle, create children and set scroll ranges.
  s.windows[reinterpret_cast<uintptr_t>(hwnd)] = std::move(owned);
  if (parent)
    Find(parent)->children.push_back(hwnd);
  else
    s.topLevel.push_back(hwnd);
  // The entry is made before WM_CREATE so that creation comes ahead of what the handler does;
  // TraceResult fills in the outcome later through this index.
  int traceIndex =
      TraceAdd(TESS_TRACE_CREATE, hwnd, 0, 0, reinterpret_cast<LPARAM>(parent), nullptr);

  CREATESTRUCT cs{};
  cs.lpCreateParams = param;
  cs.hInstance = h;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cx = width;
  cs.cy = height;
  cs.x = x;
  cs.y = y;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  LRESULT r = Deliver(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs), TESS_TRACE_SEND);
  // The handler may have destroyed the window, so the old pointer cannot be trusted to be current.
  w = Find(hwnd);
  if (r == -1 || !w) {
    // Creation failed: the half-made window gets no WM_DESTROY and is freed. Children it may
    // have made during WM_CREATE are destroyed normally.
    if (w) {
      // Each destroyed child removes itself from the parent's list, so the loop needs a copy. The
      // children's handlers can also destroy this window, hence the new lookup after it.
      std::vector<HWND> kids = w->children;
      for (HWND k : kids) DestroyWindow(k);
      w = Find(hwnd);
    }
    if (w) {
      if (s.focus == hwnd) s.focus = nullptr;
      if (s.capture == hwnd) s.capture = nullptr;
      PurgeQueue(hwnd);
      InputWindowDestroyed(hwnd);
      Unlink(*w);
      Forget(hwnd);
    }
    TraceResult(traceIndex, 0);
    return nullptr;
  }
  TraceResult(traceIndex, reinterpret_cast<LRESULT>(hwnd));
  // Passing the current size as the old one means nothing counts as uncovered. The call draws the
  // frame if the window is shown and sends WM_SIZE if the size differs from the last one reported.
  ClientSizeChanged(hwnd, ClientSize(*w));
  if ((w = Find(hwnd)) && (style & WS_VISIBLE)) ShowWindow(hwnd, SW_SHOW);
  // Handlers run by the steps above may have destroyed the window, and then the caller gets null
  // instead of a dead handle.
  return Find(hwnd) ? hwnd : nullptr;
}

TESS_API BOOL DestroyWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  // The flag makes a second DestroyWindow from within the window's own handlers fail instead of
  // starting over.
  if (!w || w->destroying) return FALSE;
  // Handlers run below while w is still needed. Forget then parks the window among the zombies,
  // and the last Hold to end frees it.
  Hold hold(w);
  w->destroying = true;
  State& s = S();
  // Hide first, so that the parent repaints where the window was.
  if (w->visible && w->parent) {
    // The window's rect is already in the parent's client coordinates, so it can be added as it
    // stands.
    if (Window* p = Find(w->parent)) AddToUpdate(*p, w->rect, true);
  }
  w->visible = false;
  // Children go first, then the window itself.
  std::vector<HWND> kids = w->children;
  for (HWND k : kids) DestroyWindow(k);
  // Capture is given up before WM_DESTROY, so the handler no longer sees itself holding it. Focus
  // and capture are cleared again after the messages, because a handler may have taken them back.
  if (s.capture == hwnd) {
    s.capture = nullptr;
    TraceAdd(TESS_TRACE_CAPTURE, nullptr, 0, 0, 0, nullptr);
  }
  TraceAdd(TESS_TRACE_DESTROY, hwnd, 0, 0, 0, nullptr);
  Deliver(hwnd, WM_DESTROY, 0, 0, TESS_TRACE_SEND);
  Deliver(hwnd, WM_NCDESTROY, 0, 0, TESS_TRACE_SEND);
  if (s.focus == hwnd) s.focus = nullptr;
  if (s.capture == hwnd) s.capture = nullptr;
  PurgeQueue(hwnd);
  InputWindowDestroyed(hwnd);
  if (Find(hwnd)) {
    // Unlink reads the window's parent and handle, so it has to come before Forget.
    Unlink(*w);
    Forget(hwnd);
  }
  return TRUE;
}

TESS_API BOOL IsWindow(HWND hwnd) {
  return Find(hwnd) ? TRUE : FALSE;
}

TESS_API BOOL IsWindowVisible(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && Shown(*w) ? TRUE : FALSE;
}

// Returns whether the window was visible before, not whether the call worked. Only the window's
// own flag counts here; IsWindowVisible also asks the ancestors.
TESS_API BOOL ShowWindow(HWND hwnd, int cmd) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  BOOL was = w->visible ? TRUE : FALSE;
  bool show = cmd != SW_HIDE;
  // Without this, showing a window that is already visible would invalidate its whole tree again.
  if (show == w->visible) return was;
  w->visible = show;
  if (show)
    w->style |= WS_VISIBLE;
  else
    w->style &= ~static_cast<DWORD>(WS_VISIBLE);
  TraceAdd(TESS_TRACE_SHOW, hwnd, 0, show ? 1 : 0, 0, nullptr);
  if (show) {
    // Everything the window uncovers needs painting: the window and its shown descendants.
    InvalidateTree(*w);
  } else if (Window* p = Find(w->parent)) {
    // Hiding uncovers part of the parent, which must repaint it. A top-level window has no parent,
    // so nothing is invalidated.
    AddToUpdate(*p, w->rect, true);
  }
  return was;
}

TESS_API LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!proc) return 0;
  return proc(hwnd, msg, wParam, lParam);
}

// ---- Window memory --------------------------------------------------------------------------
// Word 0 and long 2 are the two slots of the 6 reported extra bytes; each keeps a native-width
// value. Any other offset, or one the class did not reserve, is refused (answers 0, stores
// nothing).

namespace {
bool SlotFits(const Window& w, int offset, int bytes) {
  // The class must have reserved enough bytes by the reported sizes. With 4 extra bytes, word 0
  // fits (0 + 2) but long 2 is refused (2 + 4 = 6).
  int reserved = w.cls ? std::min(w.cls->cbWndExtra, kReportedWndExtra) : 0;
  return offset >= 0 && offset + bytes <= reserved;
}
}  // namespace

// Returns the previous value. A refusal also gives 0, so it looks the same as a slot that held 0.
TESS_API UINT_PTR SetWindowWord(HWND hwnd, int offset, UINT_PTR value) {
  Window* w = Find(hwnd);
  if (!w || offset != 0 || !SlotFits(*w, 0, 2)) return 0;
  UINT_PTR old = w->word0;
  w->word0 = value;
  return old;
}

TESS_API UINT_PTR GetWindowWord(HWND hwnd, int offset) {
  Window* w = Find(hwnd);
  if (!w || offset != 0 || !SlotFits(*w, 0, 2)) return 0;
  return w->word0;
}

TESS_API LONG_PTR SetWindowLong(HWND hwnd, int offset, LONG_PTR value) {
  Window* w = Find(hwnd);
  if (!w || offset != 2 || !SlotFits(*w, 2, 4)) return 0;
  LONG_PTR old = w->long2;
  w->long2 = value;
  return old;
}

TESS_API LONG_PTR GetWindowLong(HWND hwnd, int offset) {
  Window* w = Find(hwnd);
  if (!w || offset != 2 || !SlotFits(*w, 2, 4)) return 0;
  return w->long2;
}

TESS_API HWND GetParent(HWND hwnd) {
  Window* w = Find(hwnd);
  return w ? w->parent : nullptr;
}

TESS_API HINSTANCE GetWindowInstance(HWND hwnd) {
  Window* w = Find(hwnd);
  return w ? w->instance : nullptr;
}

// ---- Geometry -------------------------------------------------------------------------------

TESS_API void GetClientRect(HWND hwnd, RECT* rect) {
  if (!rect) return;
  Window* w = Find(hwnd);
  if (!w) {
    *rect = RECT{0, 0, 0, 0};
    return;
  }
  SIZE s = ClientSize(*w);
  *rect = RECT{0, 0, s.cx, s.cy};
}

TESS_API void GetWindowRect(HWND hwnd, RECT* rect) {
  if (!rect) return;
  Window* w = Find(hwnd);
  if (!w) {
    *rect = RECT{0, 0, 0, 0};
    return;
  }
  POINT o = WindowOriginOnScreen(*w);
  *rect =
      RECT{o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
}

TESS_API void MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  Window* w = Find(hwnd);
  if (!w) return;
  // Both the old client size and the old rect must be saved before the move: one for
  // ClientSizeChanged, the other for the area the parent has to repaint.
  SIZE before = ClientSize(*w);
  RECT old = w->rect;
  w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
  if (repaint && w->visible) {
    if (Window* p = Find(w->parent)) AddToUpdate(*p, old, true);
    // A window that changed place repaints in full along with its children. One that was only
    // resized leaves it to ClientSizeChanged to add what was uncovered, which happens even when
    // `repaint` is FALSE.
    if (old.left != x || old.top != y) InvalidateTree(*w);
  }
  ClientSizeChanged(hwnd, before);
}

TESS_API void ClientToScreen(HWND hwnd, POINT* pt) {
  Window* w = Find(hwnd);
  if (!w || !pt) return;
  POINT o = ClientOriginOnScreen(*w);
  pt->x += o.x;
  pt->y += o.y;
}

TESS_API void ScreenToClient(HWND hwnd, POINT* pt) {
  Window* w = Find(hwnd);
  if (!w || !pt) return;
  POINT o = ClientOriginOnScreen(*w);
  pt->x -= o.x;
  pt->y -= o.y;
}

// Returns TRUE if the window was disabled before the call. Every call on an existing window is
// traced, but WM_ENABLE goes out only on a real change.
TESS_API BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  BOOL wasDisabled = w->enabled ? FALSE : TRUE;
  bool now = enable != FALSE;
  TraceAdd(TESS_TRACE_ENABLE, hwnd, 0, now ? 1 : 0, 0, nullptr);
  if (now == w->enabled) return wasDisabled;
  w->enabled = now;
  if (now)
    w->style &= ~static_cast<DWORD>(WS_DISABLED);
  else
    w->style |= WS_DISABLED;
  // A disabled window must not keep the focus, so it loses it, with WM_KILLFOCUS, before it hears
  // WM_ENABLE.
  if (!now && S().focus == hwnd) SetFocus(nullptr);
  Deliver(hwnd, WM_ENABLE, now ? 1 : 0, 0, TESS_TRACE_SEND);
  return wasDisabled;
}

TESS_API BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && w->enabled ? TRUE : FALSE;
}

TESS_API HWND SetFocus(HWND hwnd) {
  State& s = S();
  if (hwnd && !Find(hwnd)) return nullptr;
  HWND old = s.focus;
  if (old == hwnd) return old;
  // The new focus is stored before any message goes out, so GetFocus already gives it inside the
  // WM_KILLFOCUS handler.
  s.focus = hwnd;
  TraceAdd(TESS_TRACE_FOCUS, hwnd, 0, 0, 0, nullptr);
  if (old && Find(old))
    Deliver(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0, TESS_TRACE_SEND);
  // The WM_KILLFOCUS handler may have moved the focus elsewhere. That nested call has sent its own
  // messages, so WM_SETFOCUS is skipped here.
  if (hwnd && s.focus == hwnd)
    Deliver(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0, TESS_TRACE_SEND);
  return old;
}

TESS_API HWND GetFocus() {
  return S().focus;
}

// Returns the previous holder, also when an unknown handle is refused and nothing changes. Null is
// accepted and clears the capture; no window gets a message about it.
TESS_API HWND SetCapture(HWND hwnd) {
  State& s = S();
  HWND old = s.capture;
  if (hwnd && !Find(hwnd)) return old;
  s.capture = hwnd;
  TraceAdd(TESS_TRACE_CAPTURE, hwnd, 0, 0, 0, nullptr);
  return old;
}

TESS_API void ReleaseCapture() {
  State& s = S();
  s.capture = nullptr;
  TraceAdd(TESS_TRACE_CAPTURE, nullptr, 0, 0, 0, nullptr);
}

TESS_API HWND GetCapture() {
  return S().capture;
}
