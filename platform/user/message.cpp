// Messages: sending, the posted-message queue, GetMessage/PeekMessage with WM_PAINT synthesis,
// dispatching, and the window manager's trace.
#include <algorithm>

#include "wm.h"

namespace tess::user {

namespace {

int g_depth = 0;  // calls into window procedures on the stack

struct Trace {
  bool on = false;
  std::vector<TessTraceEvent> events;
  int dropped = 0;
  int generation = 0;  // bumped by clear, so a pending send does not fill a stale slot
};
Trace& T() {
  static Trace t;
  return t;
}

TessEventHook g_eventHook = nullptr;
void* g_eventContext = nullptr;

bool IsDescendant(HWND ancestor, HWND hwnd) {
  for (Window* w = Find(hwnd); w; w = Find(w->parent))
    if (w->handle == ancestor) return true;
  return false;
}

bool Matches(const MSG& m, HWND filter, UINT first, UINT last) {
  if (filter && !IsDescendant(filter, m.hwnd)) return false;
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

// Finds the next message to deliver: posted and input messages first, in the order they
// came; then a pending quit; then WM_PAINT for a window with a non-empty update region. A
// WM_PAINT is never removed: it stays available until the window validates.
bool Take(MSG* out, HWND filter, UINT first, UINT last, bool remove) {
  State& s = S();
  for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
    if (!Matches(*it, filter, first, last)) continue;
    MSG m = *it;
    if (remove) s.queue.erase(it);
    if (out) *out = m;
    return true;
  }
  if (s.quitPending) {
    MSG m{nullptr, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0, ++s.tick, StoredCursor()};
    if (remove) s.quitPending = false;
    if (out) *out = m;
    return true;
  }
  bool paintInRange = (first == 0 && last == 0) || (WM_PAINT >= first && WM_PAINT <= last);
  if (paintInRange) {
    if (HWND h = FindWindowToPaint(filter)) {
      if (out) *out = MSG{h, WM_PAINT, 0, 0, ++s.tick, StoredCursor()};
      return true;
    }
  }
  return false;
}

}  // namespace

int Depth() {
  return g_depth;
}

LRESULT Deliver(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, int traceKind) {
  Window* w = Find(hwnd);
  if (!w || !w->proc) return 0;
  int index = TraceAdd(traceKind, hwnd, msg, wParam, lParam, nullptr);
  Hold hold(w);
  ++g_depth;
  LRESULT r = w->proc(hwnd, msg, wParam, lParam);
  --g_depth;
  TraceResult(index, r);
  return r;
}

void Enqueue(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, POINT pt) {
  State& s = S();
  s.queue.push_back(MSG{hwnd, msg, wParam, lParam, ++s.tick, pt});
}

void PurgeQueue(HWND hwnd) {
  auto& q = S().queue;
  q.erase(std::remove_if(q.begin(), q.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
          q.end());
}

bool TraceOn() {
  return T().on;
}

int TraceAdd(int kind, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, const RECT* rect) {
  Trace& t = T();
  if (!t.on) return -1;
  if (t.events.size() >= TESS_TRACE_MAX) {
    ++t.dropped;
    return -1;
  }
  TessTraceEvent e{};
  e.kind = kind;
  e.hwnd = hwnd;
  e.message = msg;
  e.wParam = wParam;
  e.lParam = lParam;
  e.done = (kind == TESS_TRACE_SEND || kind == TESS_TRACE_DISPATCH) ? FALSE : TRUE;
  e.depth = g_depth;
  if (rect) e.rect = *rect;
  t.events.push_back(e);
  // The slot's index, tagged with the generation so that a clear in between is noticed.
  return static_cast<int>(t.events.size() - 1) | (t.generation & 0x3ff) << 20;
}

void TraceResult(int index, LRESULT result) {
  Trace& t = T();
  if (index < 0 || ((index >> 20) & 0x3ff) != (t.generation & 0x3ff)) return;
  size_t i = static_cast<size_t>(index & 0xfffff);
  if (i >= t.events.size()) return;
  t.events[i].result = result;
  t.events[i].done = TRUE;
}

}  // namespace tess::user

using namespace tess::user;

TESS_API LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) return DeliverPaint(hwnd, TESS_TRACE_SEND);
  return Deliver(hwnd, msg, wParam, lParam, TESS_TRACE_SEND);
}

TESS_API BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd && !Find(hwnd)) return FALSE;
  TraceAdd(TESS_TRACE_POST, hwnd, msg, wParam, lParam, nullptr);
  Enqueue(hwnd, msg, wParam, lParam, StoredCursor());
  return TRUE;
}

TESS_API void PostQuitMessage(int code) {
  State& s = S();
  s.quitPending = true;
  s.quitCode = code;
  TraceAdd(TESS_TRACE_POST, nullptr, WM_QUIT, static_cast<WPARAM>(code), 0, nullptr);
}

TESS_API BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last) {
  MSG m{};
  for (;;) {
    if (Take(&m, hwnd, first, last, true)) break;
    // Nothing to deliver: the host may bring events in (or wait for them); without a host, or
    // when it has nothing more, the loop ends as if the application had quit.
    if (g_eventHook && g_eventHook(g_eventContext, TRUE)) continue;
    m = MSG{nullptr, WM_QUIT, 0, 0, ++S().tick, StoredCursor()};
    break;
  }
  if (msg) *msg = m;
  return m.message == WM_QUIT ? FALSE : TRUE;
}

TESS_API BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove) {
  if (g_eventHook) g_eventHook(g_eventContext, FALSE);
  return Take(msg, hwnd, first, last, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

TESS_API BOOL TranslateMessage(const MSG* msg) {
  if (!msg || msg->message != WM_KEYDOWN) return FALSE;
  int vk = static_cast<int>(msg->wParam);
  bool shift = GetKeyState(VK_SHIFT) < 0;
  int ch = 0;
  if (vk >= 'A' && vk <= 'Z')
    ch = shift ? vk : vk - 'A' + 'a';
  else if (vk >= '0' && vk <= '9')
    ch = vk;
  else if (vk == VK_SPACE || vk == VK_RETURN || vk == VK_BACK || vk == VK_TAB || vk == VK_ESCAPE)
    ch = vk;
  if (!ch) return FALSE;
  Enqueue(msg->hwnd, WM_CHAR, static_cast<WPARAM>(ch), msg->lParam, msg->pt);
  return TRUE;
}

TESS_API LRESULT DispatchMessage(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  if (msg->message == WM_PAINT) return DeliverPaint(msg->hwnd, TESS_TRACE_DISPATCH);
  return Deliver(msg->hwnd, msg->message, msg->wParam, msg->lParam, TESS_TRACE_DISPATCH);
}

// ---- Host and test interface ----------------------------------------------------------------

TESS_API void TessSetEventHook(TessEventHook hook, void* context) {
  g_eventHook = hook;
  g_eventContext = context;
}

TESS_API int TessGetQueueLength() {
  return static_cast<int>(S().queue.size());
}

TESS_API void TessTraceEnable(BOOL on) {
  T().on = on != FALSE;
}

TESS_API int TessTraceCount() {
  return static_cast<int>(T().events.size());
}

TESS_API BOOL TessTraceGet(int index, TessTraceEvent* out) {
  auto& e = T().events;
  if (index < 0 || static_cast<size_t>(index) >= e.size() || !out) return FALSE;
  *out = e[static_cast<size_t>(index)];
  return TRUE;
}

TESS_API void TessTraceClear() {
  Trace& t = T();
  t.events.clear();
  t.dropped = 0;
  ++t.generation;
}

TESS_API int TessTraceDropped() {
  return T().dropped;
}
