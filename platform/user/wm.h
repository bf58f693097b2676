// The window manager's own state, shared by the files of platform/user/. One thread, as in
// the classic window system: no locks, but every callback into a window procedure may re-enter
// any function here, so no code holds a Window* across a call into a procedure without the
// window's `busy` count raised (see Hold).
#pragma once

#include <tess/hooks.h>
#include <tess/win.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "internal.h"

namespace tess::user {

// Width of a standard scroll bar and of its arrow boxes, in pixels.
constexpr int kBarSize = 16;
// The bytes of window memory every class reports: word 0 (2 bytes) and long 2 (4 bytes).
constexpr int kReportedWndExtra = 6;

struct Class {
  std::string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int cbClsExtra = 0, cbWndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::string menuName;     // a string name, or empty
  LPCSTR menuId = nullptr;  // an integer resource id, when not a string
};

struct ScrollBar {
  int min = 0, max = 0, pos = 0;
  bool shown = false;
};

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<Class> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  HWND parent = nullptr;
  std::vector<HWND> children;  // in creation order
  HINSTANCE instance = nullptr;
  HMENU menu = nullptr;
  std::string title;
  RECT rect{0, 0, 0, 0};  // the window rectangle, in the parent's client coordinates
  bool visible = false;
  bool enabled = true;
  bool destroying = false;  // DestroyWindow has begun
  bool dead = false;        // the handle is gone; the object waits for `busy` to fall to 0
  int busy = 0;             // calls into the window's procedure on the stack
  UINT_PTR word0 = 0;
  LONG_PTR long2 = 0;
  // The update region: non-overlapping rectangles in client coordinates.
  std::vector<RECT> update;
  bool erase = false;
  int unvalidatedPaints = 0;  // WM_PAINT deliveries that returned with the region not empty
  int repeatedPaints = 0;     // of those, in a row (reset by a validating delivery)
  int forcedValidations = 0;  // the window manager gave up and validated after a repeat run
  ScrollBar bars[2];          // SB_HORZ, SB_VERT
  SIZE lastSize{-1, -1};      // the client size last reported with WM_SIZE
  int sizeDepth = 0;          // WM_SIZE messages to this window on the stack
};

struct State {
  std::map<std::string, std::shared_ptr<Class>> classes;  // keyed by the upper-cased name
  std::map<uintptr_t, std::unique_ptr<Window>> windows;   // live handles
  std::vector<std::unique_ptr<Window>> zombies;           // destroyed while busy
  std::vector<HWND> topLevel;                             // in creation order
  uintptr_t nextHandle = 0x100;
  std::deque<MSG> queue;
  bool quitPending = false;
  int quitCode = 0;
  HWND focus = nullptr;
  HWND capture = nullptr;
  DWORD tick = 0;
};

State& S();

// The live window behind a handle, or nullptr.
Window* Find(HWND hwnd);
// Keeps a window object alive across calls into procedures.
class Hold {
 public:
  explicit Hold(Window* w);
  ~Hold();
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  Window* w_;
};

// Calls the window's procedure (trace, busy count, destroyed handles answer 0).
LRESULT Deliver(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, int traceKind);

// Geometry.
RECT ClientInWindow(const Window& w);  // the client rectangle in window coordinates
SIZE ClientSize(const Window& w);
POINT ClientOriginOnScreen(const Window& w);
POINT WindowOriginOnScreen(const Window& w);
bool Shown(const Window& w);  // the window and every ancestor are visible
// Sends WM_SIZE when the client size differs from the last one reported, and invalidates
// what a grown client uncovers.
void ClientSizeChanged(HWND hwnd, SIZE before);

// Invalidates (with erasing) the whole client of a shown window and of its shown descendants,
// and redraws their borders and bars: what showing or moving a window uncovers.
void InvalidateTree(Window& w);

// Update regions.
void AddToUpdate(Window& w, const RECT& r, bool erase);
void SubtractFromUpdate(Window& w, const RECT& r);
RECT UpdateBounds(const Window& w);
// Rectangle lists.
std::vector<RECT> Subtract(const RECT& a, const RECT& b);  // a minus b, up to 4 pieces
RECT Intersection(const RECT& a, const RECT& b);
bool EmptyRect(const RECT& r);

// Delivers WM_PAINT (sent or dispatched) and counts a delivery that did not validate.
LRESULT DeliverPaint(HWND hwnd, int traceKind);
// The first shown window, in tree order, whose update region is not empty.
HWND FindWindowToPaint(HWND filter);

// Non-client drawing (border and scroll bars) on the screen.
void DrawNonClient(const Window& w);
// Scroll-bar hit testing for the input side: which part of which bar lies under a point in
// window coordinates. Answers -1 for no bar.
enum BarPart { kArrowUp, kPageUp, kThumb, kPageDown, kArrowDown };
int BarUnderPoint(const Window& w, POINT inWindow, BarPart* part);
// The thumb's position for a pointer coordinate along the bar (window coordinates).
int BarPositionAt(const Window& w, int bar, int along, int grab);
// The thumb's start along the bar (window coordinates), and the grab offset of a point.
int ThumbStart(const Window& w, int bar);
RECT BarRect(const Window& w, int bar);

// Queues a message (posted or input) at the end of the queue.
void Enqueue(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, POINT pt);
// The cursor position as last stored (no script consulted).
POINT StoredCursor();
// Calls into window procedures on the stack.
int Depth();

// Removes every queued message for a window (at its destruction).
void PurgeQueue(HWND hwnd);
void InputWindowDestroyed(HWND hwnd);

// The trace.
bool TraceOn();
int TraceAdd(int kind, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, const RECT* rect);
void TraceResult(int index, LRESULT result);

// Cursor identity for the trace.
int CursorId(HCURSOR c);

}  // namespace tess::user
