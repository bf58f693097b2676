// Message boxes and beeps. The box is modal for its caller: MessageBox returns once the host's
// hook answers a button, and the hook may pump the queue meanwhile so that other windows keep
// getting their messages. Every box and beep is recorded for tests.
#include <cstdio>
#include <deque>
#include <string>

#include "wm.h"

namespace {

struct BoxEntry {
  HWND owner;
  std::string text, caption;
  UINT style;
  int source;
  int result;
};

std::deque<BoxEntry>& Boxes() {
  static std::deque<BoxEntry> boxes;  // a deque keeps the strings of earlier entries in place
  return boxes;
}

std::vector<UINT>& Beeps() {
  static std::vector<UINT> beeps;
  return beeps;
}

size_t g_forgotten = 0;  // entries dropped from the front of a full log

TessMessageBoxHook g_hook = nullptr;
void* g_hookContext = nullptr;

// Bounds the logs of a long-running host; tests stay far below.
constexpr size_t kMaxEntries = 1 << 16;

}  // namespace

using namespace tess::user;

TESS_API void TessSetMessageBoxHook(TessMessageBoxHook hook, void* context) {
  g_hook = hook;
  g_hookContext = context;
}

TESS_API int TessShowMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style, int source) {
  const char* t = text ? text : "";
  const char* c = caption ? caption : "Error";
  auto& boxes = Boxes();
  if (boxes.size() >= kMaxEntries) {
    boxes.pop_front();
    ++g_forgotten;
  }
  boxes.push_back(BoxEntry{owner, t, c, style, source, IDOK});
  size_t index = boxes.size() - 1;
  size_t serial = g_forgotten + index;  // stays valid while nested boxes shift the log
  TraceAdd(TESS_TRACE_BOX, owner, 0, style, static_cast<LPARAM>(index), nullptr);
  int result = IDOK;
  if (g_hook) {
    // The hook may run a message loop; copies keep the arguments valid whatever it does.
    std::string text_copy = t, caption_copy = c;
    result = g_hook(g_hookContext, owner, text_copy.c_str(), caption_copy.c_str(), style);
  } else {
    std::fprintf(stderr, "%s: %s\n", c, t);
    std::fflush(stderr);
  }
  if (serial >= g_forgotten && serial - g_forgotten < boxes.size())
    boxes[serial - g_forgotten].result = result;
  return result;
}

TESS_API int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  return TessShowMessageBox(owner, text, caption, style, TESS_BOX_MESSAGEBOX);
}

TESS_API int TessGetMessageBoxCount() {
  return static_cast<int>(Boxes().size());
}

TESS_API BOOL TessGetMessageBox(int index, TessMessageBoxRecord* out) {
  auto& boxes = Boxes();
  if (index < 0 || static_cast<size_t>(index) >= boxes.size() || !out) return FALSE;
  const BoxEntry& b = boxes[static_cast<size_t>(index)];
  *out =
      TessMessageBoxRecord{b.owner, b.text.c_str(), b.caption.c_str(), b.style, b.source, b.result};
  return TRUE;
}

TESS_API void TessClearMessageBoxes() {
  g_forgotten += Boxes().size();
  Boxes().clear();
}

TESS_API void MessageBeep(UINT type) {
  if (Beeps().size() < kMaxEntries) Beeps().push_back(type);
  TraceAdd(TESS_TRACE_BEEP, nullptr, 0, type, 0, nullptr);
}

TESS_API int TessGetBeepCount() {
  return static_cast<int>(Beeps().size());
}

TESS_API UINT TessGetBeep(int index) {
  if (index < 0 || static_cast<size_t>(index) >= Beeps().size()) return 0;
  return Beeps()[static_cast<size_t>(index)];
}

TESS_API void TessClearBeeps() {
  Beeps().clear();
}
