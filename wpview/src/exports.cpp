// ZKWPPAR.so: the class ZOKWPRO, its window procedure and the exported abort procedure. The
// window procedure only unpacks the messages; the work is done on the record.
#include "wpview.h"

namespace {

WPDataStruct* Record(HWND hwnd) {
  return reinterpret_cast<WPDataStruct*>(GetWindowLong(hwnd, 2));
}

LRESULT Handle(HWND hwnd, WPDataStruct* r, UINT msg, WPARAM wParam, LPARAM lParam);

// Every message but creation works on the record; a record whose window is destroyed while
// one of its messages is still being handled (inside a drag, a print, a message box) lives
// until that handling is done.
LRESULT Dispatch(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) return wpv::Create(hwnd);
  WPDataStruct* r = Record(hwnd);
  if (r == nullptr) return DefWindowProc(hwnd, msg, wParam, lParam);
  wpv::ViewerPrivate& p = wpv::Priv(r);
  p.depth++;
  LRESULT result = Handle(hwnd, r, msg, wParam, lParam);
  if (--p.depth == 0 && p.destroyPending) wpv::FreeRecord(r);
  return result;
}

LRESULT Handle(HWND hwnd, WPDataStruct* r, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_DESTROY: wpv::Destroy(hwnd); return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_PAINT: wpv::Paint(r); return 0;
    case WM_SIZE: r->XOffset = 0; return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_KEYDOWN: wpv::KeyDown(r, static_cast<UINT>(wParam)); return 0;
    case WM_VSCROLL: wpv::VScroll(r, static_cast<UINT>(wParam), LOWORD(lParam)); return 1;
    case WM_HSCROLL: wpv::HScroll(r, static_cast<UINT>(wParam), LOWORD(lParam)); return 1;
    case WM_LBUTTONDOWN:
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
    case HM_PRINT:
      EnableWindow(hwnd, FALSE);
      wpv::Print(r, wParam, reinterpret_cast<const PRINTDLG*>(lParam));
      if (!wpv::Gone(r)) EnableWindow(hwnd, TRUE);
      return 0;
    case HM_CANCELPRINT: r->printflag = 0; return 0;
    case HM_ZOOM: wpv::Zoom(r, wParam); return 0;
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

TESS_EXPORT LRESULT VIEWWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  try {
    return Dispatch(hwnd, msg, wParam, lParam);
  } catch (...) {
    return msg == WM_CREATE ? -1 : 0;
  }
}

TESS_EXPORT BOOL ALLOWOTHERPROCESSING(HDC dc, int code) noexcept {
  try {
    return wpv::AllowOtherProcessing(dc, code);
  } catch (...) {
    return TRUE;
  }
}

int FrameLibraryInit(HINSTANCE instance) {
  return FrameRegisterViewerClass(instance, ViewerKind::WordProcessing, &VIEWWNDPROC);
}

TESS_EXPORT const TessStringEntry TessStrings[] = {
    {IDS_ERROR, TXT_ERROR},
    {IDS_CANTOPEN, TXT_CANTOPEN},
    {IDS_NOMEMORY, TXT_NOMEMORY_VIEWER},
    {IDS_CLIPREFUSED_WP, TXT_CANTCOPY},
    {0, nullptr},
};
