// Window creation and destruction, the open flow and the paint handler.
#include <tess/hooks.h>

#include <array>
#include <cstring>

#include "wpview.h"

namespace wpv {
namespace {

// The filter's entry points, bound into the record by name.
std::array<frame::EntryRow, 5> FilterEntries(WPDataStruct* r) {
  return {frame::Entry(kFilterEntryNames[0], &r->NextChar),
          frame::Entry(kFilterEntryNames[1], &r->ReadHeader),
          frame::Entry(kFilterEntryNames[2], &r->FirstPage),
          frame::Entry(kFilterEntryNames[3], &r->WordWrap),
          frame::Entry(kFilterEntryNames[4], &r->LineLength)};
}

}  // namespace

void FreeFilter(WPDataStruct* r) {
  // Nothing of the old filter may be called once it is gone: the window shows nothing until
  // another filter has put text into the buffer.
  r->bDataReady = 0;
  r->PassLines = nullptr;
  frame::FreeReader(&r->hInstViewer, FilterEntries(r));
}

LRESULT Open(WPDataStruct* r, WPARAM wParam, LPCSTR path) {
  r->bWordWrap = static_cast<int8_t>(HIBYTE(wParam));
  r->FileType = LOBYTE(wParam);
  r->Zoom = 1;
  FreeFilter(r);
  const char* name = WPFilterFor(r->FileType);
  if (name == nullptr) {
    TessSetRefusal(TESS_REFUSE_NO_VIEWER, "this viewer shows no files of this kind");
    return 0;
  }
  // A path the record cannot hold is refused, never cut. The filter lives beside this library.
  if (!frame::TakePath(r->ViewFile, path)) return 0;
  r->hInstViewer = frame::LoadReader(name, FilterEntries(r));
  if (r->hInstViewer == nullptr) return 0;
  r->PassLines = reinterpret_cast<PassLinesProc>(GetProcAddress(r->hInstViewer, kPassLinesName));
  r->bMarked = 0;

  switch (r->FileType) {
    case FT_WORD:
    case FT_AMIPRO:
    case FT_QAWRITEWIN:
    case FT_QAWRITE:
    case FT_WORKSWP: r->bWordWrap = 1; break;
    case FT_WP5:
    case FT_WP6: r->bWordWrap = 0; break;
    default: break;
  }
  std::memset(r->BlockStart, 0, sizeof r->BlockStart);
  Priv(r).floatDepth = 0;
  Priv(r).trailCount = 0;
  r->dwFilePtr = 0;
  r->DocStream[0] = '\0';
  if (r->ReadHeader(r) == 0) return 0;
  r->FirstPage(r);
  r->bFound = 0;
  return 1;
}

LRESULT Create(HWND hwnd, WPDataStruct* r) {
  r->hWndView = hwnd;
  r->bDataReady = 0;
  r->hInstViewer = nullptr;
  r->szFindStr[0] = '\0';
  r->dwFindStart = 0;
  r->Zoom = 1;
  r->bHScroll = AskHost(r, HM_ALLOWHSCROLL) != 0;
  r->bVScroll = AskHost(r, HM_ALLOWVSCROLL) != 0;
  r->bSelect = AskHost(r, HM_ALLOWSELECT) != 0;
  r->hDZBuf = GlobalAlloc(GMEM_FIXED, kDZBufSize);
  r->DZBuf = r->hDZBuf ? static_cast<LPBYTE>(GlobalLock(r->hDZBuf)) : nullptr;
  if (r->DZBuf == nullptr) {
    FrameReport(hwnd, IDS_NOMEMORY);
    return -1;
  }
  r->DZBufa = r->DZBuf;
  r->DZBufb = r->DZBuf + kDZHalf;
  frame::Publish(hwnd, r);
  frame::FetchHostFont(hwnd, &ViewFont());
  return 0;
}

void ReleaseRecord(WPDataStruct* r) {
  FreeFilter(r);
  if (r->hDZBuf) {
    GlobalUnlock(r->hDZBuf);
    GlobalFree(r->hDZBuf);
    r->hDZBuf = nullptr;
  }
}

void Paint(WPDataStruct* r) {
  PAINTSTRUCT ps;
  if (!r->bDataReady || r->NextChar == nullptr) {
    // Nothing to draw yet; the window is still validated so that it is not painted again.
    BeginPaint(r->hWndView, &ps);
    EndPaint(r->hWndView, &ps);
    return;
  }
  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  TakeFontMetrics(r);
  SetLayoutParams(r);
  SetLastLine(r);
  HDC dc = BeginPaint(r->hWndView, &ps);
  if (dc) PaintWindow(r, dc);
  EndPaint(r->hWndView, &ps);
  SetCursor(old);
}

}  // namespace wpv
