// The hex viewer's window (class ZOKHEX): creation and destruction of the record, painting,
// scroll bars, keys and the host's messages. The work on the file is in hexfile.cpp.
//
// A message box may let the host send anything, WM_DESTROY included, before it returns; the
// record then stays valid until the message that showed the box is done, and after every call
// that can report the handler stops when the window is gone.
#include <algorithm>
#include <cstring>

#include "frame/frame.h"
#include "frame/view.h"
#include "hexview.h"

TESS_EXPORT LRESULT VIEWWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;

TESS_EXPORT const TessStringEntry TessStrings[] = {
    {IDS_ERROR, TXT_ERROR},
    {IDS_CANTOPEN, TXT_CANTOPEN},
    {IDS_OFFSETRANGE, TXT_OFFSETRANGE},
    {IDS_NOMEMORY, TXT_NOMEMORY_VIEWER},
    {0, nullptr},
};

int FrameLibraryInit(HINSTANCE instance) {
  return FrameRegisterViewerClass(instance, ViewerKind::Hex, VIEWWNDPROC);
}

namespace {

class WaitCursor {
 public:
  WaitCursor() : previous_(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { SetCursor(previous_); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HCURSOR previous_;
};

// The host's colours, asked each time a device context is prepared; the background is kept
// for erasing.
COLORREF FetchColours(HexDataStruct* hd) {
  HWND parent = GetParent(hd->hWndView);
  COLORREF text = static_cast<COLORREF>(SendMessage(parent, HM_GETTEXTCOLOR, 0, 0));
  hd->BkColor = static_cast<COLORREF>(SendMessage(parent, HM_GETBKCOLOR, 0, 0));
  return text;
}

// The OEM fixed-pitch font, opaque, in the host's colours. Answers the previous font.
HGDIOBJ SetUpDC(HexDataStruct* hd, HDC hdc, COLORREF text) {
  HGDIOBJ old = SelectObject(hdc, GetStockObject(OEM_FIXED_FONT));
  SetBkMode(hdc, OPAQUE);
  SetTextColor(hdc, text);
  SetBkColor(hdc, hd->BkColor);
  return old;
}

void Measure(HexDataStruct* hd, HDC hdc) {
  TEXTMETRIC tm{};
  GetTextMetrics(hdc, &tm);
  hd->CharWidth = tm.tmAveCharWidth;
  hd->CharHeight = tm.tmHeight + 1;
}

void ComputeLinesPerWindow(HexDataStruct* hd) {
  RECT rc{};
  GetClientRect(hd->hWndView, &rc);
  hd->LinesPerWindow = hd->CharHeight > 0 ? (rc.bottom - rc.top) / hd->CharHeight : 0;
  if (hd->LinesPerWindow < 0) hd->LinesPerWindow = 0;
}

void SetHexScrollRanges(HexDataStruct* hd) {
  HWND hwnd = hd->hWndView;
  if (hd->bVScroll) {
    hd->VScrollMax = HexVScrollMax(hd->dwFileLen, hd->LinesPerWindow);
    SetScrollRange(hwnd, SB_VERT, 0, hd->VScrollMax, FALSE);
  }
  if (hd->bHScroll) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    hd->HScrollMax = HexHScrollMax(rc.right - rc.left, GetSystemMetrics(SM_CXVSCROLL),
                                   GetSystemMetrics(SM_CXFRAME), hd->CharWidth);
    SetScrollRange(hwnd, SB_HORZ, 0, hd->HScrollMax, FALSE);
    if (hd->HScrollPos > hd->HScrollMax) hd->HScrollPos = hd->HScrollMax;
  }
}

// Draws the lines of the window, each followed by the inversion of the match's bytes on it.
void DrawHexLines(HexDataStruct* hd, HDC hdc) {
  const DWORD top = HexBeginLines(hd);
  const int hs =
      hd->HScrollPos < 0 ? 0 : (hd->HScrollPos > kHexLineChars ? kHexLineChars : hd->HScrollPos);
  const HexMatchGeometry match{hd->CharWidth, hd->CharHeight, hs, hd->dwFindStart,
                               static_cast<int>(std::strlen(hd->szFindStr) / 2)};
  char line[kHexLineChars];
  for (int i = 0; i < hd->LinesPerWindow; ++i) {
    DWORD offset = 0;
    if (!HexNextLine(hd, line, &offset)) break;
    TextOut(hdc, hd->CharWidth / 2, i * hd->CharHeight, line + hs, kHexLineChars - hs);
    if (hd->bFound) {
      RECT rects[2];
      int count = HexMatchRects(match, offset, i, rects);
      for (int r = 0; r < count; ++r) frame::MarkSelected(hdc, rects[r], hd->BkColor);
    }
  }
  HexEndLines(hd, top);
}

// After a scroll the window is drawn at once on a device context of its own, then validated.
void Redraw(HexDataStruct* hd) {
  HWND hwnd = hd->hWndView;
  COLORREF text = FetchColours(hd);
  HDC hdc = GetDC(hwnd);
  if (hdc != nullptr) {
    HGDIOBJ old = SetUpDC(hd, hdc, text);
    if (hd->bDataReady) DrawHexLines(hd, hdc);
    SelectObject(hdc, old);
    ReleaseDC(hwnd, hdc);
  }
  ValidateRect(hwnd, nullptr);
}

enum class ThumbRule { Move, GoTo, End };

void SetVThumb(HexDataStruct* hd, ThumbRule rule) {
  if (!hd->bVScroll) return;
  int pos = hd->VScrollMax;
  if (rule == ThumbRule::Move)
    pos =
        HexThumbPos(HexTop(hd), hd->VScrollMax, HexMoveDivisor(hd->dwFileLen, hd->LinesPerWindow));
  else if (rule == ThumbRule::GoTo)
    pos = HexThumbPos(HexTop(hd), hd->VScrollMax, hd->dwFileLen);
  SetScrollPos(hd->hWndView, SB_VERT, pos, TRUE);
}

void SetHThumb(HexDataStruct* hd) {
  if (hd->bHScroll) SetScrollPos(hd->hWndView, SB_HORZ, hd->HScrollPos, TRUE);
}

// A move that changed the top line redraws and sets the vertical thumb.
void AfterMove(HexDataStruct* hd, ThumbRule rule) {
  Redraw(hd);
  SetVThumb(hd, rule);
}

// Opens the record's file afresh. The window is invalidated with erasing, so that nothing of
// an earlier, longer file stays on the screen. Answers false after reporting 418.
bool OpenHexFile(HWND hwnd, HexDataStruct* hd) {
  bool ok;
  {
    WaitCursor wait;
    ok = HexLoadFile(hd, false);
    InvalidateRect(hwnd, nullptr, TRUE);
    if (HDC hdc = GetDC(hwnd); hdc != nullptr) {
      HGDIOBJ old = SelectObject(hdc, GetStockObject(OEM_FIXED_FONT));
      Measure(hd, hdc);
      SelectObject(hdc, old);
      ReleaseDC(hwnd, hdc);
    }
    ComputeLinesPerWindow(hd);
    SetHexScrollRanges(hd);
    if (hd->bHScroll) SetScrollPos(hwnd, SB_HORZ, 0, TRUE);
    if (hd->bVScroll) SetScrollPos(hwnd, SB_VERT, 0, TRUE);
  }
  if (!ok) FrameReport(hwnd, IDS_CANTOPEN, hd->ViewFile);
  return ok;
}

LRESULT OnCreate(HWND hwnd, HexDataStruct* hd) {
  hd->hWndView = hwnd;
  hd->dwFindStart = 0;
  hd->szFindStr[0] = '\0';
  hd->bDataReady = FALSE;
  HWND parent = GetParent(hwnd);
  hd->bHScroll = SendMessage(parent, HM_ALLOWHSCROLL, 0, 0) != 0;
  hd->bVScroll = SendMessage(parent, HM_ALLOWVSCROLL, 0, 0) != 0;
  // Before the host has been asked for its colours, the window is erased in the system's.
  hd->BkColor = GetSysColor(COLOR_WINDOW);
  hd->hDZBuf = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, kHexBufSize);
  if (hd->hDZBuf == nullptr) {
    FrameReport(hwnd, IDS_NOMEMORY);
    return -1;
  }
  hd->DZBuf = static_cast<BYTE*>(GlobalLock(hd->hDZBuf));
  hd->DZBufa = hd->DZBuf;
  hd->DZBufb = hd->DZBuf + kHexHalf;
  frame::Publish(hwnd, hd);
  return 1;
}

// The record owns its 8192-byte buffer.
void Release(HexDataStruct* hd) {
  if (hd->hDZBuf != nullptr) {
    GlobalUnlock(hd->hDZBuf);
    GlobalFree(hd->hDZBuf);
  }
}

// Painting goes through BeginPaint/EndPaint: only BeginPaint sends the WM_ERASEBKGND that a
// resize or an open asked for (a window DC from GetDC never erases), and EndPaint validates.
void OnPaint(HWND hwnd, HexDataStruct* hd) {
  // The colours first, so that the erase BeginPaint asks for uses the host's background.
  COLORREF text = FetchColours(hd);
  PAINTSTRUCT ps{};
  HDC hdc = BeginPaint(hwnd, &ps);
  if (hdc != nullptr) {
    HGDIOBJ old = SetUpDC(hd, hdc, text);
    Measure(hd, hdc);
    ComputeLinesPerWindow(hd);
    SetHexScrollRanges(hd);
    if (hd->bDataReady) DrawHexLines(hd, hdc);
    SelectObject(hdc, old);
  }
  EndPaint(hwnd, &ps);
}

void OnEraseBackground(HexDataStruct* hd, HDC hdc) {
  RECT rc{};
  GetClientRect(hd->hWndView, &rc);
  HBRUSH brush = CreateSolidBrush(hd->BkColor);
  FillRect(hdc, &rc, brush);
  DeleteObject(brush);
}

void OnKey(HWND hwnd, HexDataStruct* hd, WPARAM key) {
  switch (key) {
    case VK_PRIOR:
      if (HexPageUp(hd)) AfterMove(hd, ThumbRule::Move);
      break;
    case VK_NEXT:
      if (HexPageDown(hd)) AfterMove(hd, ThumbRule::Move);
      break;
    case VK_UP:
      if (HexLineUp(hd)) AfterMove(hd, ThumbRule::Move);
      break;
    case VK_DOWN:
      if (HexLineDown(hd)) AfterMove(hd, ThumbRule::Move);
      break;
    case VK_END: {
      bool moved;
      {
        WaitCursor wait;
        moved = HexEnd(hd);
      }
      if (moved) AfterMove(hd, ThumbRule::End);
      break;
    }
    case VK_HOME:
      if (hd->ViewFile[0] != '\0' && OpenHexFile(hwnd, hd)) Redraw(hd);
      break;
    case VK_LEFT:
      if (hd->HScrollPos > 0) {
        hd->HScrollPos--;
        SetHThumb(hd);
        Redraw(hd);
      }
      break;
    case VK_RIGHT:
      if (hd->HScrollPos < hd->HScrollMax) {
        hd->HScrollPos++;
        SetHThumb(hd);
        Redraw(hd);
      }
      break;
    default: break;
  }
}

void OnVScroll(HWND hwnd, HexDataStruct* hd, WPARAM code, LPARAM lParam) {
  switch (LOWORD(code)) {
    case SB_LINEUP: SendMessage(hwnd, WM_KEYDOWN, VK_UP, 0); break;
    case SB_LINEDOWN: SendMessage(hwnd, WM_KEYDOWN, VK_DOWN, 0); break;
    case SB_PAGEUP: SendMessage(hwnd, WM_KEYDOWN, VK_PRIOR, 0); break;
    case SB_PAGEDOWN: SendMessage(hwnd, WM_KEYDOWN, VK_NEXT, 0); break;
    case SB_THUMBPOSITION: {
      const int pos = LOWORD(lParam);
      bool moved;
      {
        WaitCursor wait;
        moved = HexThumb(hd, pos);
      }
      if (!moved || frame::Gone(hd)) break;
      if (hd->bVScroll) SetScrollPos(hwnd, SB_VERT, pos, TRUE);
      Redraw(hd);
      break;
    }
    default: break;  // SB_THUMBTRACK and the rest are ignored
  }
}

void OnHScroll(HWND hwnd, HexDataStruct* hd, WPARAM code, LPARAM lParam) {
  switch (LOWORD(code)) {
    case SB_LINEUP: SendMessage(hwnd, WM_KEYDOWN, VK_LEFT, 0); break;
    case SB_LINEDOWN: SendMessage(hwnd, WM_KEYDOWN, VK_RIGHT, 0); break;
    case SB_PAGEUP:
      if (hd->HScrollPos > 0) {
        hd->HScrollPos = hd->HScrollPos > kHexHPage ? hd->HScrollPos - kHexHPage : 0;
        Redraw(hd);
      }
      break;
    case SB_PAGEDOWN:
      if (hd->HScrollPos < hd->HScrollMax) {
        hd->HScrollPos = hd->HScrollPos + kHexHPage < hd->HScrollMax ? hd->HScrollPos + kHexHPage
                                                                     : hd->HScrollMax;
        Redraw(hd);
      }
      break;
    case SB_THUMBPOSITION: {
      int pos = LOWORD(lParam);
      hd->HScrollPos = pos > hd->HScrollMax ? hd->HScrollMax : pos;
      Redraw(hd);
      break;
    }
    default: break;
  }
  if (!frame::Gone(hd)) SetHThumb(hd);
}

LRESULT OnOpen(HWND hwnd, HexDataStruct* hd, LPARAM lParam) {
  const char* path = reinterpret_cast<const char*>(lParam);
  // A new file: a search starts afresh from its first byte.
  hd->szFindStr[0] = '\0';
  hd->dwFindStart = 0;
  if (path == nullptr) return 0;
  if (!frame::TakePath(hd->ViewFile, path)) {
    // The record cannot hold the path: refused whole, never cut.
    hd->ViewFile[0] = '\0';
    hd->bDataReady = FALSE;
    hd->bFound = FALSE;
    hd->dwFileLen = 0;
    InvalidateRect(hwnd, nullptr, TRUE);
    FrameReport(hwnd, IDS_CANTOPEN, path);
    return 0;
  }
  return OpenHexFile(hwnd, hd) ? 1 : 0;
}

LRESULT OnFind(HWND hwnd, HexDataStruct* hd, LPARAM lParam) {
  const BOOL wasFound = hd->bFound;
  LRESULT result;
  {
    WaitCursor wait;
    result = HexFindText(hd, reinterpret_cast<const char*>(lParam));
  }
  if (frame::Gone(hd)) return result;
  if (result == FIND_FOUND) {
    SetHThumb(hd);
    Redraw(hd);
    SetVThumb(hd, ThumbRule::GoTo);
  } else if (hd->bFound != wasFound && hd->bDataReady) {
    Redraw(hd);  // the previous match lit again, or no longer
  }
  return result;
}

LRESULT OnGoto(HWND hwnd, HexDataStruct* hd, LPARAM lParam) {
  switch (HexGotoOffset(hd, static_cast<uint64_t>(static_cast<UINT_PTR>(lParam)))) {
    case HexGotoResult::Refused:
      MessageBeep(MB_ICONEXCLAMATION);
      FrameReport(hwnd, IDS_OFFSETRANGE);
      break;
    case HexGotoResult::Moved:
      if (frame::Gone(hd)) break;
      SetVThumb(hd, ThumbRule::GoTo);
      SetHThumb(hd);
      Redraw(hd);
      break;
    case HexGotoResult::Unchanged: break;
  }
  return 1;
}

// The top line's offset, and the whole dump's size: every line of the file in the viewer's font.
LRESULT OnPosition(const HexDataStruct* hd, ViewPosition* out) {
  if (out == nullptr || !hd->bDataReady) return 0;
  *out = ViewPosition{};
  out->kind = POS_OFFSET;
  out->at = HexTop(hd);
  out->count = hd->dwFileLen;
  const uint64_t lines = (static_cast<uint64_t>(hd->dwFileLen) + kHexLineBytes - 1) / kHexLineBytes;
  const uint64_t height = std::max<uint64_t>(lines, 1) * static_cast<uint64_t>(hd->CharHeight);
  out->wholeWidth = hd->CharWidth / 2 + kHexLineChars * hd->CharWidth;
  out->wholeHeight = static_cast<int>(std::min<uint64_t>(height, INT32_MAX));
  return 1;
}

LRESULT Handle(HWND hwnd, HexDataStruct* hd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_PAINT: OnPaint(hwnd, hd); return 1;
    case WM_ERASEBKGND: OnEraseBackground(hd, reinterpret_cast<HDC>(wParam)); return 1;
    case WM_KEYDOWN: OnKey(hwnd, hd, wParam); return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_VSCROLL:
      if (hd->bVScroll) OnVScroll(hwnd, hd, wParam, lParam);
      return 1;
    case WM_HSCROLL:
      if (hd->bHScroll) OnHScroll(hwnd, hd, wParam, lParam);
      return 1;
    case HM_FIND: return OnFind(hwnd, hd, lParam);
    case HM_OPEN: return OnOpen(hwnd, hd, lParam);
    case HM_FORGETFIND: hd->szFindStr[0] = '\0'; return DefWindowProc(hwnd, msg, wParam, lParam);
    case HM_FILELENGTH: return static_cast<LRESULT>(hd->dwFileLen);
    case HM_GOTO: return OnGoto(hwnd, hd, lParam);
    case HM_FINDOFFSET: return hd->bFound ? static_cast<LRESULT>(hd->dwFindStart) : FIND_NO_OFFSET;
    case HM_GETPOSITION: return OnPosition(hd, reinterpret_cast<ViewPosition*>(lParam));
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

void NoMemory(HWND hwnd) {
  FrameReport(hwnd, IDS_NOMEMORY);
}

const frame::ViewerOps kOps = frame::OpsFor<HexDataStruct, OnCreate, Handle, Release>(NoMemory);

}  // namespace

LRESULT VIEWWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  return frame::ViewerWindowProc(kOps, hwnd, msg, wParam, lParam);
}
