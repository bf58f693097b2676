// ZKWPPAR.so: the class ZOKWPRO, its window procedure and the exported abort procedure. The
// window procedure only unpacks the messages; the work is done on the record.
#include "wpview.h"

namespace {

// Re-entered on the same record: VScroll and HScroll send WM_KEYDOWN to this window for line
// steps, so a scroll case can be on the stack while a key case runs.
LRESULT Handle(HWND hwnd, WPDataStruct* r, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: wpv::Paint(r); return 0;
    case WM_SIZE: r->XOffset = 0; return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_KEYDOWN: wpv::KeyDown(r, static_cast<UINT>(wParam)); return 0;
    // The bar code is all of wParam and the position the low word of lParam; VK_END posts its jump
    // packed the same way, MAKELPARAM(1000, 0).
    case WM_VSCROLL: wpv::VScroll(r, static_cast<UINT>(wParam), LOWORD(lParam)); return 1;
    case WM_HSCROLL: wpv::HScroll(r, static_cast<UINT>(wParam), LOWORD(lParam)); return 1;
    case WM_LBUTTONDOWN:
      // The casts to int16_t keep the sign of a coordinate left of or above the client area:
      // 0xFFFB becomes -5, not 65531.
      if (r->bSelect)
        wpv::MouseSelect(r, static_cast<int16_t>(LOWORD(lParam)),
                         static_cast<int16_t>(HIWORD(lParam)));
      return 0;
    case HM_SETWRAP: wpv::SetWrap(r, wParam); return 1;
    case HM_FIND: return wpv::Find(r, reinterpret_cast<LPCSTR>(lParam), wParam != 0);
    case HM_OPEN: return wpv::Open(r, wParam, reinterpret_cast<LPCSTR>(lParam));
    case HM_FORGETFIND:
      r->szFindStr[0] = '\0';
      wpv::SetLayoutParams(r);
      return 0;
    case HM_SETFONT: wpv::SetFont(r, reinterpret_cast<const LOGFONT*>(lParam)); return 0;
    case HM_COPY: wpv::Copy(r); return 0;
    case HM_SELECTALL: wpv::SelectAll(r); return 0;
    case HM_PRINT: wpv::Print(r, wParam, reinterpret_cast<const PRINTDLG*>(lParam)); return 0;
    case HM_CANCELPRINT: r->printflag = 0; return 0;
    case HM_ZOOM: wpv::Zoom(r, wParam); return 0;
    // Line numbers count from 1, and 0 also means the first line. Going through UINT_PTR stops a
    // 32-bit lParam with its top bit set from being sign-extended into a huge number.
    case HM_GOTO: wpv::GoToLine(r, static_cast<uint64_t>(static_cast<UINT_PTR>(lParam))); return 1;
    case HM_GETPOSITION: return wpv::Position(r, reinterpret_cast<ViewPosition*>(lParam));
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

// The record is the viewer's own block (ViewRecord): the shared record and, after it, what only
// the viewer keeps.
void NoMemory(HWND hwnd) {
  FrameReport(hwnd, IDS_NOMEMORY);
}

// The size is that of ViewRecord, not of the WPDataStruct the handlers take, so the viewer's
// private fields have room behind the shared ones.
const frame::ViewerOps kOps = frame::OpsFor<WPDataStruct, wpv::Create, Handle, wpv::ReleaseRecord>(
    NoMemory, sizeof(wpv::ViewRecord));

}  // namespace

// With noexcept, an exception that gets this far ends the process instead of unwinding into the
// window system's frames.
TESS_EXPORT LRESULT VIEWWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  return frame::ViewerWindowProc(kOps, hwnd, msg, wParam, lParam);
}

TESS_EXPORT BOOL ALLOWOTHERPROCESSING(HDC dc, int code) noexcept {
  return frame::AbortProc(dc, code);
}

int FrameLibraryInit(HINSTANCE instance) {
  return FrameRegisterViewerClass(instance, ViewerKind::WordProcessing, &VIEWWNDPROC);
}

// The entry with a null text ends the table, so new strings go before it.
TESS_EXPORT const TessStringEntry TessStrings[] = {
    {IDS_ERROR, TXT_ERROR},
    {IDS_CANTOPEN, TXT_CANTOPEN},
    {IDS_NOMEMORY, TXT_NOMEMORY_VIEWER},
    {IDS_CLIPREFUSED_WP, TXT_CANTCOPY},
    {0, nullptr},
};
