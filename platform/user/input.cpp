// Input: mouse and key events from the host, their routing (capture, the window under the
// point, the focus window, scroll-bar presses), the cursor position and key state with their
// test scripts, cursor and icon shapes, system colours and metrics.
#include <algorithm>
#include <array>

#include "wm.h"

namespace tess::user {

namespace {

POINT g_cursorPos{0, 0};
std::array<bool, 256> g_keys{};
std::array<bool, 256> g_toggled{};
TessCursorScript g_cursorScript = nullptr;
TessKeyScript g_keyScript = nullptr;
void* g_scriptContext = nullptr;

// A press on a scroll bar, followed until the button comes up.
struct BarTrack {
  bool active = false;
  HWND hwnd = nullptr;
  int bar = 0;
  BarPart part = kArrowUp;
  int grab = 0;     // pointer offset from the thumb's start along the bar
  int lastPos = 0;  // the thumb position last reported
};
BarTrack g_track;

struct Shape {
  int id;
};
// The standard cursors and icons; their handles are the addresses of these entries.
Shape g_cursorShapes[] = {{32512}, {32513}, {32514}, {32515}, {32516}, {32640}, {32641}, {32642},
                          {32643}, {32644}, {32645}, {32646}, {32648}, {32649}, {32650}};
Shape g_iconShapes[] = {{32512}, {32513}, {32514}, {32515}, {32516}};
HCURSOR g_currentCursor = reinterpret_cast<HCURSOR>(&g_cursorShapes[0]);
int g_showCount = 0;

template <size_t N>
int ShapeId(Shape (&table)[N], const void* handle) {
  for (Shape& s : table)
    if (&s == handle) return s.id;
  return 0;
}

template <size_t N>
Shape* ShapeById(Shape (&table)[N], LPCSTR name) {
  if (!name || !IS_INTRESOURCE(name)) return nullptr;
  int id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
  for (Shape& s : table)
    if (s.id == id) return &s;
  return nullptr;
}

// The deepest shown window whose rectangle holds the screen point.
HWND WindowAt(const std::vector<HWND>& list, POINT p) {
  // Later siblings lie on top of earlier ones.
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    Window* w = Find(*it);
    if (!w || !w->visible) continue;
    POINT o = WindowOriginOnScreen(*w);
    RECT r{o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
    if (!PtInRect(&r, p)) continue;
    POINT co = ClientOriginOnScreen(*w);
    SIZE cs = ClientSize(*w);
    RECT client{co.x, co.y, co.x + cs.cx, co.y + cs.cy};
    if (PtInRect(&client, p))
      if (HWND c = WindowAt(w->children, p)) return c;
    return *it;
  }
  return nullptr;
}

bool EnabledChain(const Window& w) {
  for (const Window* p = &w; p; p = p->parent ? Find(p->parent) : nullptr)
    if (!p->enabled) return false;
  return true;
}

int16_t Clamp16(int v) {
  return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

UINT ScrollMessage(int bar) {
  return bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
}

// The thumb codes carry the position in the low word of lParam (HIWORD 0: the window's own
// bar); positions above 65,535 do not fit a word, so the whole 32-bit position is also kept in
// the upper half of the native lParam, where the 16-bit packing never looks.
LPARAM ThumbParam(int pos) {
  uint64_t full = static_cast<uint32_t>(pos);
  return static_cast<LPARAM>((full << 32) | static_cast<WORD>(pos));
}

void PostBar(HWND hwnd, int bar, int code, LPARAM lParam) {
  TraceAdd(TESS_TRACE_POST, hwnd, ScrollMessage(bar), static_cast<WPARAM>(code), lParam, nullptr);
  Enqueue(hwnd, ScrollMessage(bar), static_cast<WPARAM>(code), lParam, g_cursorPos);
}

HWND TrackEvent(UINT message, POINT p) {
  HWND hwnd = g_track.hwnd;
  Window* w = Find(hwnd);
  if (!w) {
    g_track.active = false;
    return nullptr;
  }
  POINT o = WindowOriginOnScreen(*w);
  int along = g_track.bar == SB_VERT ? p.y - o.y : p.x - o.x;
  if (message == WM_MOUSEMOVE && g_track.part == kThumb) {
    int pos = BarPositionAt(*w, g_track.bar, along, g_track.grab);
    if (pos != g_track.lastPos) {
      g_track.lastPos = pos;
      PostBar(hwnd, g_track.bar, SB_THUMBTRACK, ThumbParam(pos));
    }
  } else if (message == WM_LBUTTONUP) {
    if (g_track.part == kThumb) {
      int pos = BarPositionAt(*w, g_track.bar, along, g_track.grab);
      PostBar(hwnd, g_track.bar, SB_THUMBPOSITION, ThumbParam(pos));
    }
    PostBar(hwnd, g_track.bar, SB_ENDSCROLL, 0);
    g_track.active = false;
  }
  return hwnd;
}

HWND BarPress(HWND hwnd, Window& w, POINT inWindow) {
  BarPart part;
  int bar = BarUnderPoint(w, inWindow, &part);
  if (bar < 0) return nullptr;
  g_track = BarTrack{true, hwnd, bar, part, 0, w.bars[bar].pos};
  switch (part) {
    case kArrowUp: PostBar(hwnd, bar, SB_LINEUP, 0); break;
    case kArrowDown: PostBar(hwnd, bar, SB_LINEDOWN, 0); break;
    case kPageUp: PostBar(hwnd, bar, SB_PAGEUP, 0); break;
    case kPageDown: PostBar(hwnd, bar, SB_PAGEDOWN, 0); break;
    case kThumb:
      g_track.grab = (bar == SB_VERT ? inWindow.y : inWindow.x) - ThumbStart(w, bar);
      break;
  }
  return hwnd;
}

}  // namespace

POINT StoredCursor() {
  return g_cursorPos;
}

int CursorId(HCURSOR c) {
  return ShapeId(g_cursorShapes, c);
}

void InputWindowDestroyed(HWND hwnd) {
  if (g_track.hwnd == hwnd) g_track.active = false;
}

}  // namespace tess::user

using namespace tess::user;

TESS_API HWND TessMouseEvent(UINT message, int screenX, int screenY) {
  POINT p{screenX, screenY};
  g_cursorPos = p;
  switch (message) {
    case WM_LBUTTONDOWN: g_keys[VK_LBUTTON] = true; break;
    case WM_LBUTTONUP: g_keys[VK_LBUTTON] = false; break;
    case WM_RBUTTONDOWN: g_keys[VK_RBUTTON] = true; break;
    case WM_RBUTTONUP: g_keys[VK_RBUTTON] = false; break;
    default: break;
  }
  if (g_track.active) return TrackEvent(message, p);
  State& s = S();
  HWND target = s.capture && Find(s.capture) ? s.capture : WindowAt(s.topLevel, p);
  Window* w = Find(target);
  if (!w || !EnabledChain(*w)) {
    TraceAdd(TESS_TRACE_DROPPED, target, message, 0, MAKELPARAM(screenX, screenY), nullptr);
    return nullptr;
  }
  POINT co = ClientOriginOnScreen(*w);
  POINT c{p.x - co.x, p.y - co.y};
  if (target != s.capture) {
    // Outside the client area only the scroll bars take a press.
    SIZE cs = ClientSize(*w);
    RECT client{0, 0, cs.cx, cs.cy};
    if (!PtInRect(&client, c)) {
      POINT wo = WindowOriginOnScreen(*w);
      if (message == WM_LBUTTONDOWN)
        if (HWND h = BarPress(target, *w, POINT{p.x - wo.x, p.y - wo.y})) return h;
      TraceAdd(TESS_TRACE_DROPPED, target, message, 0, MAKELPARAM(screenX, screenY), nullptr);
      return nullptr;
    }
  }
  WPARAM keys = (g_keys[VK_LBUTTON] ? MK_LBUTTON : 0) | (g_keys[VK_RBUTTON] ? MK_RBUTTON : 0);
  LPARAM lParam = MAKELPARAM(static_cast<WORD>(Clamp16(c.x)), static_cast<WORD>(Clamp16(c.y)));
  TraceAdd(TESS_TRACE_POST, target, message, keys, lParam, nullptr);
  Enqueue(target, message, keys, lParam, p);
  return target;
}

TESS_API HWND TessKeyEvent(int virtualKey, BOOL down) {
  if (virtualKey < 0 || virtualKey > 255) return nullptr;
  if (down && !g_keys[static_cast<size_t>(virtualKey)])
    g_toggled[static_cast<size_t>(virtualKey)] = !g_toggled[static_cast<size_t>(virtualKey)];
  g_keys[static_cast<size_t>(virtualKey)] = down != FALSE;
  UINT message = down ? WM_KEYDOWN : WM_KEYUP;
  HWND target = S().focus;
  Window* w = Find(target);
  if (!w || !EnabledChain(*w)) {
    TraceAdd(TESS_TRACE_DROPPED, target, message, static_cast<WPARAM>(virtualKey), 0, nullptr);
    return nullptr;
  }
  LPARAM lParam = down ? 1 : static_cast<LPARAM>(0xC0000001u);
  TraceAdd(TESS_TRACE_POST, target, message, static_cast<WPARAM>(virtualKey), lParam, nullptr);
  Enqueue(target, message, static_cast<WPARAM>(virtualKey), lParam, g_cursorPos);
  return target;
}

TESS_API void TessSetCursorPos(int x, int y) {
  g_cursorPos = POINT{x, y};
}

TESS_API void TessSetInputScript(TessCursorScript cursor, TessKeyScript key, void* context) {
  g_cursorScript = cursor;
  g_keyScript = key;
  g_scriptContext = context;
}

TESS_API void TessSetKeyState(int virtualKey, BOOL down) {
  if (virtualKey < 0 || virtualKey > 255) return;
  g_keys[static_cast<size_t>(virtualKey)] = down != FALSE;
}

TESS_API void GetCursorPos(POINT* pt) {
  if (!pt) return;
  POINT p = g_cursorPos;
  if (g_cursorScript && g_cursorScript(g_scriptContext, &p)) g_cursorPos = p;
  *pt = g_cursorPos;
}

TESS_API void SetCursorPos(int x, int y) {
  g_cursorPos = POINT{x, y};
}

namespace {
bool KeyDown(int key) {
  if (key < 0 || key > 255) return false;
  if (g_keyScript) {
    int s = g_keyScript(g_scriptContext, key);
    if (s >= 0) return s != 0;
  }
  return g_keys[static_cast<size_t>(key)];
}
}  // namespace

// Both answer a 16-bit state widened to int: the high bit (negative) while the key is down.
TESS_API int GetAsyncKeyState(int key) {
  return KeyDown(key) ? -32768 : 0;
}

TESS_API int GetKeyState(int key) {
  int toggled = key >= 0 && key <= 255 && g_toggled[static_cast<size_t>(key)] ? 1 : 0;
  return (KeyDown(key) ? -32768 : 0) | toggled;
}

// No module holds cursor or icon resources: the standard ids answer the system's shapes
// whatever module is named, and every other name answers NULL.
TESS_API HCURSOR LoadCursor(HINSTANCE h, LPCSTR name) {
  (void)h;
  return reinterpret_cast<HCURSOR>(ShapeById(g_cursorShapes, name));
}

TESS_API HICON LoadIcon(HINSTANCE h, LPCSTR name) {
  (void)h;
  return reinterpret_cast<HICON>(ShapeById(g_iconShapes, name));
}

TESS_API HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = g_currentCursor;
  g_currentCursor = cursor;
  TraceAdd(TESS_TRACE_CURSOR, nullptr, 0, static_cast<WPARAM>(CursorId(cursor)), CursorId(old),
           nullptr);
  return old;
}

TESS_API HCURSOR GetCursor() {
  return g_currentCursor;
}

TESS_API int ShowCursor(BOOL show) {
  g_showCount += show ? 1 : -1;
  return g_showCount;
}

TESS_API int TessGetCursorId(HCURSOR cursor) {
  return ShapeId(g_cursorShapes, cursor);
}
TESS_API int TessGetIconId(HICON icon) {
  return ShapeId(g_iconShapes, icon);
}
TESS_API int TessGetShowCursorCount() {
  return g_showCount;
}

// ---- System colours and metrics -------------------------------------------------------------

namespace {
// The default colour scheme of Windows 3.1, until SetSysColors changes it.
COLORREF gSysColours[] = {
    RGB(192, 192, 192),  // 0 scroll bar
    RGB(192, 192, 192),  // 1 desktop
    RGB(0, 0, 128),      // 2 active caption
    RGB(255, 255, 255),  // 3 inactive caption
    RGB(255, 255, 255),  // 4 menu
    RGB(255, 255, 255),  // 5 window
    RGB(0, 0, 0),        // 6 window frame
    RGB(0, 0, 0),        // 7 menu text
    RGB(0, 0, 0),        // 8 window text
    RGB(255, 255, 255),  // 9 caption text
    RGB(192, 192, 192),  // 10 active border
    RGB(192, 192, 192),  // 11 inactive border
    RGB(255, 255, 255),  // 12 application workspace
    RGB(0, 0, 128),      // 13 highlight
    RGB(255, 255, 255),  // 14 highlight text
    RGB(192, 192, 192),  // 15 button face
    RGB(128, 128, 128),  // 16 button shadow
    RGB(128, 128, 128),  // 17 grey text
    RGB(0, 0, 0),        // 18 button text
    RGB(0, 0, 0),        // 19 inactive caption text
    RGB(255, 255, 255),  // 20 button highlight
};
constexpr int kSysColourCount = static_cast<int>(sizeof gSysColours / sizeof gSysColours[0]);
}  // namespace

TESS_API COLORREF GetSysColor(int index) {
  if (index < 0 || index >= kSysColourCount) return 0;
  return gSysColours[index];
}

TESS_API void SetSysColors(int count, const int* indexes, const COLORREF* values) {
  if (count <= 0 || !indexes || !values) return;
  for (int i = 0; i < count; ++i)
    if (indexes[i] >= 0 && indexes[i] < kSysColourCount) gSysColours[indexes[i]] = values[i];
}

TESS_API int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: return tess::ScreenWidth();
    case SM_CYSCREEN: return tess::ScreenHeight();
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL: return kBarSize;
    case SM_CYCAPTION: return 20;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 19;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    default: return 0;
  }
}
