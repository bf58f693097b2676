#include "testhost/testhost.h"

namespace testhost {

namespace {
TestHost* g_dragging = nullptr;  // the host whose drag script the platform's hooks consult
}  // namespace

TestHost::TestHost(HostOptions options, int screenWidth, int screenHeight, int depth)
    : Host(std::move(options)) {
  TessSetScreen(screenWidth, screenHeight, depth);
  Frame();
}

TestHost::~TestHost() {
  if (g_dragging == this) {
    TessSetInputScript(nullptr, nullptr, nullptr);
    TessSetEventHook(nullptr, nullptr);
    g_dragging = nullptr;
  }
}

LRESULT TestHost::Find(HWND v, const std::string& text, bool matchCase) {
  return Send(v, HM_FIND, matchCase ? 1 : 0, reinterpret_cast<LPARAM>(text.c_str()));
}

int TestHost::Print(HWND v, const std::string& pdfPath, bool selection, int paper) {
  TessPrinterSetup setup{};
  setup.pdfPath = pdfPath.empty() ? nullptr : pdfPath.c_str();
  setup.paper = paper;
  HDC dc = TessCreatePrinterDC(&setup);
  if (!dc) return 0;
  int job = TessGetPrintJobId(dc);
  PRINTDLG pd{};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = Frame();
  pd.hDC = dc;
  pd.nCopies = 1;
  Send(v, HM_PRINT, selection ? 0 : PRINT_ALL, reinterpret_cast<LPARAM>(&pd));
  Pump();
  return job;
}

POINT TestHost::ToScreen(HWND v, int x, int y) const {
  POINT pt{x, y};
  ClientToScreen(v, &pt);
  return pt;
}

void TestHost::MouseDown(HWND v, int x, int y) {
  POINT p = ToScreen(v, x, y);
  TessMouseEvent(WM_LBUTTONDOWN, p.x, p.y);
  Pump();
}

void TestHost::MouseMove(HWND v, int x, int y) {
  POINT p = ToScreen(v, x, y);
  TessMouseEvent(WM_MOUSEMOVE, p.x, p.y);
  Pump();
}

void TestHost::MouseUp(HWND v, int x, int y) {
  POINT p = ToScreen(v, x, y);
  TessMouseEvent(WM_LBUTTONUP, p.x, p.y);
  Pump();
}

void TestHost::Click(HWND v, int x, int y) {
  POINT p = ToScreen(v, x, y);
  TessMouseEvent(WM_LBUTTONDOWN, p.x, p.y);
  TessMouseEvent(WM_LBUTTONUP, p.x, p.y);
  Pump();
}

BOOL TestHost::CursorScript(void* context, POINT* pt) {
  auto* self = static_cast<TestHost*>(context);
  DragScript& d = self->drag_;
  if (d.path.empty()) return FALSE;
  *pt = d.path[d.next < d.path.size() ? d.next : d.path.size() - 1];
  if (d.next < d.path.size()) ++d.next;
  return TRUE;
}

int TestHost::KeyScript(void* context, int virtualKey) {
  auto* self = static_cast<TestHost*>(context);
  if (virtualKey != VK_LBUTTON) return -1;
  // The button stays down until the pointer has walked its whole path.
  return self->drag_.next < self->drag_.path.size() ? 1 : 0;
}

void TestHost::Drag(HWND v, int x0, int y0, int x1, int y1, int steps) {
  if (steps < 1) steps = 1;
  drag_ = DragScript{};
  for (int i = 0; i <= steps; ++i)
    drag_.path.push_back(ToScreen(v, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps));
  POINT start = drag_.path.front(), end = drag_.path.back();
  g_dragging = this;
  TessSetInputScript(&TestHost::CursorScript, &TestHost::KeyScript, this);
  // A drag loop that waits for WM_LBUTTONUP gets it once the pointer has walked its path; the
  // event hook runs inside the loop's PeekMessage.
  TessSetEventHook(
      [](void* context, BOOL) -> BOOL {
        auto* self = static_cast<TestHost*>(context);
        DragScript& d = self->drag_;
        if (!d.released && d.next >= d.path.size()) {
          d.released = true;
          POINT e = d.path.back();
          TessMouseEvent(WM_LBUTTONUP, e.x, e.y);
        }
        return FALSE;
      },
      this);
  TessMouseEvent(WM_LBUTTONDOWN, start.x, start.y);
  Pump();
  if (!drag_.released) {
    drag_.next = drag_.path.size();
    drag_.released = true;
    TessMouseEvent(WM_LBUTTONUP, end.x, end.y);
    Pump();
  }
  TessSetInputScript(nullptr, nullptr, nullptr);
  TessSetEventHook(nullptr, nullptr);
  TessSetKeyState(VK_LBUTTON, FALSE);
  g_dragging = nullptr;
}

void TestHost::Key(HWND v, int virtualKey) {
  SetFocus(v);
  TessKeyEvent(virtualKey, TRUE);
  TessKeyEvent(virtualKey, FALSE);
  Pump();
}

std::string TestHost::ClipboardText() const {
  std::string text;
  hostcore::ClipboardText(&text);
  return text;
}

std::vector<std::string> TestHost::Runs(HWND v) const {
  std::vector<std::string> out;
  int n = TessGetTextRunCount(v);
  for (int i = 0; i < n; ++i) {
    TessTextRun run{};
    if (TessGetTextRun(v, i, &run) && run.bytes) out.emplace_back(run.bytes, run.length);
  }
  return out;
}

}  // namespace testhost
