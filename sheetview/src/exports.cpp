// ZKSPPAR.so: the class ZOKSPRED and its window procedure, which only unpacks the messages; the
// work is done on the record.
#include <algorithm>

#include "sheetview.h"

namespace {

// Turns window messages into calls on one window's record: Handle picks each message apart and
// passes the pieces to the viewer functions, which work on the WndDataStruct. The frame reaches
// Handle through kOps, the table that VIEWWNDPROC hands to the shared window procedure, and
// FrameLibraryInit registers the window class with VIEWWNDPROC. Scroll positions arrive as 16-bit
// words, so 65535 is the highest row a thumb can name.
LRESULT Handle(HWND hwnd, WndDataStruct* r, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: spv::Paint(r); return 1;
    case WM_SIZE: spv::LayoutParams(r); return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_KEYDOWN: spv::KeyDown(r, static_cast<UINT>(wParam)); return 0;
    case WM_VSCROLL: spv::VScroll(r, static_cast<UINT>(wParam), LOWORD(lParam)); return 1;
    case WM_HSCROLL: spv::HScroll(r, static_cast<UINT>(wParam), LOWORD(lParam)); return 1;
    case WM_LBUTTONDOWN:
      // The host decides whether the mouse may select. The casts to int16_t keep a coordinate's
      // sign: 0xFFFF is -1, not 65535.
      if (r->bSelect)
        spv::MouseSelect(r, static_cast<int16_t>(LOWORD(lParam)),
                         static_cast<int16_t>(HIWORD(lParam)));
      return 0;
    case WM_LBUTTONUP: r->bLButtonDown = 0; return 0;
    case HM_FIND: return spv::Find(r, reinterpret_cast<LPCSTR>(lParam), wParam != 0);
    case HM_OPEN: return spv::Open(r, wParam, reinterpret_cast<LPCSTR>(lParam));
    case HM_FORGETFIND: spv::ForgetFind(r); return 0;
    case HM_GOTO: return spv::GoTo(r, lParam);
    case HM_SHEETEXTENT: return spv::Extent(r);
    case HM_SETFONT: spv::SetFont(r, reinterpret_cast<const LOGFONT*>(lParam)); return 0;
    case HM_COPY: spv::Copy(r); return 0;
    case HM_SELECTALL: spv::SelectAll(r); return 0;
    case HM_PRINT: spv::Print(r, wParam, reinterpret_cast<const PRINTDLG*>(lParam)); return 0;
    case HM_CANCELPRINT: r->printflag = 0; return 0;
    case HM_ZOOM: spv::Zoom(r, wParam); return 0;
    case HM_SHOWPAGE: return spv::SetPage(r, wParam);
    case HM_CURRENTPAGE: return r->Page;
    case HM_GETPOSITION: {
      auto* out = reinterpret_cast<ViewPosition*>(lParam);
      // A null target or an index not yet built answers 0 and leaves the caller's structure
      // untouched.
      if (out == nullptr || !r->bDataReady) return 0;
      *out = ViewPosition{};
      out->kind = POS_CELL;
      // A negative cursor is reported as 0, since the unsigned cast would turn -1 into a huge
      // number.
      out->at = static_cast<uint64_t>(std::max<int>(r->CurrCol, 0));
      out->row = static_cast<uint64_t>(std::max<int32_t>(r->CurrRow, 0));
      return 1;
    }
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

void NoMemory(HWND hwnd) {
  FrameReport(hwnd, IDS_NOMEMORY);
}

const frame::ViewerOps kOps =
    frame::OpsFor<WndDataStruct, spv::Create, Handle, spv::ReleaseRecord>(NoMemory);

}  // namespace

// An exception that got this far would end the process instead of unwinding into the caller.
TESS_EXPORT LRESULT VIEWWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  return frame::ViewerWindowProc(kOps, hwnd, msg, wParam, lParam);
}

int FrameLibraryInit(HINSTANCE instance) {
  return FrameRegisterViewerClass(instance, ViewerKind::Spreadsheet, &VIEWWNDPROC);
}

// The zero entry ends the table, so new strings go before it.
TESS_EXPORT const TessStringEntry TessStrings[] = {
    {IDS_PRODUCT, TXT_PRODUCT},
    {IDS_ERROR, TXT_ERROR},
    {IDS_NOMEMORY, TXT_NOMEMORY_VIEWER},
    {IDS_ONEPRINT, TXT_ONEPRINT},
    {IDS_CLIPBUSY, TXT_CLIPBUSY},
    {IDS_CLIPNOMEMORY, TXT_NOMEMORY_CLIPDATA},
    {IDS_TOOLARGE, TXT_TOOLARGE},
    {IDS_CANTCOPY, TXT_CANTCOPY},
    {0, nullptr},
};
