// ZKWMFM, the metafile viewer's plain build: the metafile stays in memory and is played at every
// paint, scaled by the zoom; a bitmap rendered at the first paint serves copying and printing.
#include <algorithm>
#include <cstdlib>

#include "frame/view.h"
#include "mfview.h"

using mfview::WMFDataStruct;

// Serves one view window from one WMFDataStruct, which the handlers for open, paint, scroll, zoom,
// copy and print share. Messages enter at VIEWWNDPROC, pass through frame::ViewerWindowProc with
// kOps and end in Handle. The first paint with a client area fixes RenderWidth and RenderHeight,
// on which the scroll ranges, the played size and Select All depend. XOrg and YOrg hold the
// negated scroll positions, so they are zero or below.
TESS_EXPORT const TessStringEntry TessStrings[] = {
    {IDS_ERROR, TXT_ERROR},
    {IDS_NOMEMORY, TXT_CANTCOPYPICTURE},
    {IDS_CLIPBUSY, TXT_CLIPBUSY},
    {IDS_CLIPNOMEMORY, TXT_CANTCOPYPICTURE},
    {0, nullptr},
};

namespace {

constexpr int kLineStep = 10;
constexpr int kPageStep = 40;

// Each range is the zoomed picture's excess over the client area: zoom 2, RenderHeight 300 and a
// client height of 400 give 200, and a picture that fits gives 0. An origin beyond the new range
// is pulled back to its end, as after zooming out.
void SetMetaScrollRanges(HWND hwnd, WMFDataStruct* md) {
  RECT client;
  GetClientRect(hwnd, &client);
  int vMax = std::max(0, md->Zoom * md->RenderHeight - static_cast<int>(client.bottom));
  int hMax = std::max(0, md->Zoom * md->RenderWidth - static_cast<int>(client.right));
  SetScrollRange(hwnd, SB_VERT, 0, vMax, FALSE);
  if (std::abs(md->YOrg) > vMax) md->YOrg = -vMax;
  SetScrollPos(hwnd, SB_VERT, std::abs(md->YOrg), FALSE);
  SetScrollRange(hwnd, SB_HORZ, 0, hMax, FALSE);
  if (std::abs(md->XOrg) > hMax) md->XOrg = -hMax;
  SetScrollPos(hwnd, SB_HORZ, std::abs(md->XOrg), TRUE);
}

// Works on the positive position and stores it back negated. With YOrg at -95 and a range of 100,
// a line down gives min(105, 100), so YOrg becomes -100.
void Scroll(HWND hwnd, WMFDataStruct* md, int bar, WPARAM code, LPARAM lParam) {
  int lo = 0, hi = 0;
  GetScrollRange(hwnd, bar, &lo, &hi);
  int* org = bar == SB_VERT ? &md->YOrg : &md->XOrg;
  int pos = -*org;
  switch (LOWORD(code)) {
    case SB_LINEUP: pos -= kLineStep; break;
    case SB_LINEDOWN: pos = std::min(pos + kLineStep, hi); break;
    case SB_PAGEUP: pos -= kPageStep; break;
    case SB_PAGEDOWN: pos = std::min(pos + kPageStep, hi); break;
    case SB_THUMBPOSITION: pos = static_cast<int16_t>(LOWORD(lParam)); break;
    default: return;  // SB_THUMBTRACK among them
  }
  // Line up and page up may have gone below zero: from 5 a line up gives -5, which becomes 0 here.
  pos = std::clamp(pos, 0, std::max(0, hi));
  SetScrollPos(hwnd, bar, pos, TRUE);
  *org = -pos;
  InvalidateRect(hwnd, nullptr, TRUE);
}

LRESULT Paint(HWND hwnd, WMFDataStruct* md) {
  // The frame is drawn by XOR, so this second drawing takes it off the whole window before
  // BeginPaint limits drawing to the invalid region. The call after EndPaint puts it back whole;
  // without the pair, a partial paint would leave a broken frame.
  if (mfview::MarkExists(md->rcMark)) mfview::DrawFrameOnWindow(hwnd, md->rcMark);
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  // The picture is rendered at the first paint with a client area to render into; a paint
  // of an empty window leaves that for later.
  if (md->bRender && client.right > 0 && client.bottom > 0) {
    md->RenderWidth = client.right;
    md->RenderHeight = client.bottom;
    // Cleared before rendering, so a failed render is not retried at each paint; the metafile is
    // still played below.
    md->bRender = 0;
    md->hBmpRender = mfview::RenderMetafile(md, hdc);
  }
  // Must follow the rendering, which sets the size the ranges are computed from, and precede
  // MapPicture, because it may correct XOrg and YOrg.
  SetMetaScrollRanges(hwnd, md);
  if (!md->bRender) {
    // Undoes the mapping and whatever the metafile's records change in the device context.
    SaveDC(hdc);
    mfview::MapPicture(hdc, md->rcBounds, md->XOrg, md->YOrg, md->Zoom * md->RenderWidth,
                       md->Zoom * md->RenderHeight);
    PlayMetaFile(hdc, md->hMF);
    RestoreDC(hdc, -1);
  }
  EndPaint(hwnd, &ps);
  if (mfview::MarkExists(md->rcMark)) mfview::DrawFrameOnWindow(hwnd, md->rcMark);
  return 1;
}

void SelectAll(HWND hwnd, WMFDataStruct* md) {
  // The old frame has to be XORed away while rcMark still holds its place.
  if (mfview::MarkExists(md->rcMark)) mfview::DrawFrameOnWindow(hwnd, md->rcMark);
  md->rcMark = RECT{0, 0, md->RenderWidth, md->RenderHeight};
  mfview::DrawFrameOnWindow(hwnd, md->rcMark);
  SendMessage(GetParent(hwnd), HM_SELCHANGED, 1, 0);
}

LRESULT Create(HWND hwnd, void* record) {
  auto* md = static_cast<WMFDataStruct*>(record);
  md->hWndView = hwnd;
  md->Zoom = 1;
  HWND parent = GetParent(hwnd);
  // The answers do not matter here: both scroll bars and selection are always on.
  SendMessage(parent, HM_ALLOWHSCROLL, 0, 0);
  SendMessage(parent, HM_ALLOWVSCROLL, 0, 0);
  SendMessage(parent, HM_ALLOWSELECT, 0, 0);
  frame::Publish(hwnd, md);
  return DefWindowProc(hwnd, WM_CREATE, 0, 0);
}

void Release(void* record) {
  mfview::ReleasePicture(static_cast<WMFDataStruct*>(record));
}

LRESULT Handle(HWND hwnd, void* record, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* md = static_cast<WMFDataStruct*>(record);
  switch (msg) {
    case WM_PAINT:
      if (md->hMF == nullptr) return DefWindowProc(hwnd, msg, wParam, lParam);
      return Paint(hwnd, md);
    case WM_HSCROLL: Scroll(hwnd, md, SB_HORZ, wParam, lParam); return 1;
    case WM_VSCROLL: Scroll(hwnd, md, SB_VERT, wParam, lParam); return 1;
    case WM_LBUTTONDOWN:
      // The signed casts keep coordinates left of or above the client area negative.
      mfview::TrackSelection(md, static_cast<int16_t>(LOWORD(lParam)),
                             static_cast<int16_t>(HIWORD(lParam)));
      return 0;
    case WM_LBUTTONUP: md->bLButtonDown = 0; return 0;
    case HM_OPEN: return mfview::OpenMetafile(hwnd, md, reinterpret_cast<const char*>(lParam));
    case HM_COPY: mfview::CopyShown(hwnd, md); return 0;
    case HM_SELECTALL: SelectAll(hwnd, md); return 0;
    case HM_PRINT: {
      const auto* pd = reinterpret_cast<const PRINTDLG*>(lParam);
      if (pd != nullptr && pd->hDC != nullptr) mfview::PrintRendered(hwnd, md, pd->hDC);
      return 1;
    }
    case HM_ZOOM: mfview::ZoomTo(hwnd, md, wParam, SetMetaScrollRanges); return 0;
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

const frame::ViewerOps kOps = {sizeof(WMFDataStruct), Create, Handle, Release, nullptr};

}  // namespace

TESS_EXPORT LRESULT VIEWWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  return frame::ViewerWindowProc(kOps, hwnd, msg, wParam, lParam);
}

int FrameLibraryInit(HINSTANCE instance) {
  return FrameRegisterViewerClass(instance, ViewerKind::Metafile, VIEWWNDPROC);
}
