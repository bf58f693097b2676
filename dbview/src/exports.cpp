// ZKDBPAR.so: the class ZOKDBASE and its window procedure, which only unpacks the messages, and
// the two font helpers readers may call for the viewer's fonts.
#include <algorithm>
#include <cstring>

#include "dbview.h"

namespace {

LRESULT Handle(HWND hwnd, DBDataStruct* r, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: dbv::Paint(r); return 1;
    case WM_SIZE:
      if (r->RowHeight > 0) dbv::CountRows(r, 1);
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_KEYDOWN:
      if (dbv::Ready(r) && r->DZKey != nullptr) r->DZKey(hwnd, static_cast<UINT>(wParam));
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_VSCROLL: dbv::VScroll(r, static_cast<UINT>(wParam), LOWORD(lParam)); return 1;
    case WM_HSCROLL: dbv::HScroll(r, static_cast<UINT>(wParam), LOWORD(lParam)); return 1;
    case WM_LBUTTONDOWN:
      if (r->bSelect)
        dbv::MouseSelect(r, static_cast<int16_t>(LOWORD(lParam)),
                         static_cast<int16_t>(HIWORD(lParam)));
      return 0;
    case WM_LBUTTONUP: r->bLButtonDown = 0; return 0;
    case HM_FIND: {
      auto text = reinterpret_cast<const char*>(lParam);
      if (text == nullptr || text[0] == '\0') {
        r->szFindStr[0] = '\0';
        return FIND_EMPTY;
      }
      // A longer text than a field's can match nothing.
      if (!dbv::Ready(r) || r->FindString == nullptr || strnlen(text, kDbFindChars) >= kDbFindChars)
        return FIND_NOTFOUND;
      return r->FindString(hwnd, static_cast<int16_t>(wParam != 0), text);
    }
    case HM_OPEN: return dbv::Open(r, wParam, reinterpret_cast<LPCSTR>(lParam));
    case HM_FORGETFIND: r->szFindStr[0] = '\0'; return DefWindowProc(hwnd, msg, wParam, lParam);
    case HM_GOTO:
      if (!dbv::Ready(r) || r->Goto == nullptr) return 0;
      r->Goto(r, static_cast<int32_t>(lParam));
      return 1;
    case HM_RECORDCOUNT: return dbv::Ready(r) ? r->NumRecords : 0;
    case HM_GETPOSITION: {
      auto* out = reinterpret_cast<ViewPosition*>(lParam);
      if (out == nullptr || !dbv::Ready(r)) return 0;
      *out = ViewPosition{};
      out->kind = POS_RECORD;
      out->at = static_cast<uint64_t>(std::max(r->TopRow, 0)) + 1;
      out->count = static_cast<uint64_t>(std::max(r->NumRecords, 0));
      return 1;
    }
    case HM_SETFONT: dbv::SetFont(r, reinterpret_cast<const LOGFONT*>(lParam)); return 0;
    case HM_COPY: dbv::Copy(r); return DefWindowProc(hwnd, msg, wParam, lParam);
    case HM_SELECTALL: dbv::SelectAll(r); return DefWindowProc(hwnd, msg, wParam, lParam);
    case HM_PRINT:
      dbv::Print(r, wParam, reinterpret_cast<const PRINTDLG*>(lParam));
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case HM_CANCELPRINT: r->printflag = 0; return DefWindowProc(hwnd, msg, wParam, lParam);
    case HM_ZOOM: dbv::Zoom(r, wParam); return 0;
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

// Without a record the window is not made; the host says so (the viewer's table has no words for
// it).
const frame::ViewerOps kOps =
    frame::OpsFor<DBDataStruct, dbv::Create, Handle, dbv::ReleaseRecord>();

}  // namespace

TESS_EXPORT LRESULT VIEWWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  return frame::ViewerWindowProc(kOps, hwnd, msg, wParam, lParam);
}

// The body font of `hwnd`'s viewer for a reader's drawing: proof quality, the host's colours
// (kept in the window's record), opaque; the stock fixed font when `lf` cannot be made. Answers
// the font it replaced; the caller selects that back and deletes the one it gets back.
TESS_EXPORT HFONT SELECTVUFONT(HWND hwnd, HDC dc, const LOGFONT* lf) noexcept {
  return frame::Guarded<HFONT>(nullptr, [&] {
    if (dc == nullptr || lf == nullptr) return static_cast<HFONT>(nullptr);
    return static_cast<HFONT>(dbv::SelectVuFont(hwnd, dc, lf).old);
  });
}

// The heading font made from `lf`: bold "MS Sans Serif", transparent. Answers the font replaced.
TESS_EXPORT HFONT SELECTHEADINGFONT(HDC dc, const LOGFONT* lf) noexcept {
  return frame::Guarded<HFONT>(nullptr, [&] {
    if (dc == nullptr || lf == nullptr) return static_cast<HFONT>(nullptr);
    return static_cast<HFONT>(dbv::SelectHeadingFont(dc, lf).old);
  });
}

int FrameLibraryInit(HINSTANCE instance) {
  return FrameRegisterViewerClass(instance, ViewerKind::Database, &VIEWWNDPROC);
}

TESS_EXPORT const TessStringEntry TessStrings[] = {
    {IDS_PRODUCT, TXT_PRODUCT},
    {IDS_ERROR, TXT_ERROR},
    {IDS_NOMEMORY, TXT_NOMEMORY_SELECTION},
    {IDS_CLIPBUSY, TXT_CLIPBUSY},
    {IDS_TOOLARGE_DB, TXT_TOOLARGE_DB},
    {IDS_CANTCOPY, TXT_CANTCOPY},
    {0, nullptr},
};
