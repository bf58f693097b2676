// Window creation and destruction, the open flow and the paint handler.
#include <cstring>

#include "wpview.h"

namespace wpv {
namespace {

bool BindEntries(WPDataStruct* r, HINSTANCE lib) {
  FARPROC found[5];
  for (int i = 0; i < 5; i++) {
    found[i] = GetProcAddress(lib, kFilterEntryNames[i]);
    if (found[i] == nullptr) return false;
  }
  r->NextChar = reinterpret_cast<NextCharProc>(found[0]);
  r->ReadHeader = reinterpret_cast<ReadHeaderProc>(found[1]);
  r->FirstPage = reinterpret_cast<FirstPageProc>(found[2]);
  r->WordWrap = reinterpret_cast<WordWrapProc>(found[3]);
  r->LineLength = reinterpret_cast<LineLengthProc>(found[4]);
  return true;
}

}  // namespace

void FreeFilter(WPDataStruct* r) {
  // Nothing of the old filter may be called once it is gone: the window shows nothing until
  // another filter has put text into the buffer.
  r->bDataReady = 0;
  r->NextChar = nullptr;
  r->ReadHeader = nullptr;
  r->FirstPage = nullptr;
  r->WordWrap = nullptr;
  r->LineLength = nullptr;
  if (r->hInstViewer != nullptr) {
    FreeLibrary(r->hInstViewer);
    r->hInstViewer = nullptr;
  }
}

LRESULT Open(WPDataStruct* r, WPARAM wParam, LPCSTR path) {
  r->bWordWrap = static_cast<int8_t>(HIBYTE(wParam));
  r->FileType = LOBYTE(wParam);
  r->Zoom = 1;
  FreeFilter(r);
  const char* name = WPFilterFor(r->FileType);
  if (name == nullptr) return 0;
  // A path the record cannot hold is refused, never cut.
  if (path == nullptr || std::strlen(path) >= sizeof r->ViewFile) return 0;

  // The filter lives beside this library.
  char module[1024];
  int n = GetModuleFileName(hInst, module, sizeof module);
  if (n <= 0 || n >= static_cast<int>(sizeof module)) return 0;
  char* slash = std::strrchr(module, '/');
  if (slash == nullptr) return 0;
  slash[1] = '\0';
  if (std::strlen(module) + std::strlen(name) + 1 > sizeof module) return 0;
  std::strcat(module, name);
  HINSTANCE lib = LoadLibrary(module);
  if (reinterpret_cast<uintptr_t>(lib) < 32) return 0;
  r->hInstViewer = lib;
  r->bMarked = 0;
  if (!BindEntries(r, lib)) return 0;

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
  std::strcpy(r->ViewFile, path);
  if (r->ReadHeader(r) == 0) return 0;
  r->FirstPage(r);
  r->bFound = 0;
  return 1;
}

LRESULT Create(HWND hwnd) {
  HGLOBAL h = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(ViewRecord));
  if (h == nullptr) {
    FrameReport(hwnd, IDS_NOMEMORY);
    return -1;
  }
  SetWindowWord(hwnd, 0, reinterpret_cast<UINT_PTR>(h));
  auto* r = static_cast<WPDataStruct*>(GlobalLock(h));
  if (r == nullptr) {
    GlobalFree(h);
    SetWindowWord(hwnd, 0, 0);
    return -1;
  }
  r->hWndView = hwnd;
  Priv(r).hSelf = h;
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
    if (r->hDZBuf) GlobalFree(r->hDZBuf);
    GlobalUnlock(h);
    GlobalFree(h);
    SetWindowWord(hwnd, 0, 0);
    return -1;
  }
  r->DZBufa = r->DZBuf;
  r->DZBufb = r->DZBuf + kDZHalf;
  SetWindowLong(hwnd, 2, reinterpret_cast<LONG_PTR>(r));
  const LOGFONT* lf = reinterpret_cast<const LOGFONT*>(AskHost(r, HM_GETFONT));
  if (lf != nullptr) SetViewFont(*lf);
  return 0;
}

void FreeRecord(WPDataStruct* r) {
  FreeFilter(r);
  if (r->hDZBuf) {
    GlobalUnlock(r->hDZBuf);
    GlobalFree(r->hDZBuf);
  }
  HGLOBAL self = Priv(r).hSelf;
  GlobalUnlock(self);
  GlobalFree(self);
}

void Destroy(HWND hwnd) {
  auto* r = reinterpret_cast<WPDataStruct*>(GetWindowLong(hwnd, 2));
  if (r == nullptr) return;
  SetWindowLong(hwnd, 2, 0);
  SetWindowWord(hwnd, 0, 0);
  // Freed by the window procedure once no call of it for this window is on the stack.
  Priv(r).destroyPending = true;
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
