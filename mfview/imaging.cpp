// ZKWMF, the metafile viewer's imaging build: the metafile is rendered once into a bitmap at the
// first paint, handed to the imaging library as an image and then discarded; the library draws,
// zooms and prints the image. The library is loaded with this one and called by ordinal.
#include <algorithm>
#include <cstdlib>

#include "frame/view.h"
#include "imaging/accusoft.h"
#include "mfview.h"

using mfview::WMFDataStruct;

TESS_EXPORT const TessStringEntry TessStrings[] = {
    {IDS_ERROR, TXT_ERROR},
    {IDS_NOMEMORY, TXT_CANTCOPYPICTURE},
    {IDS_CLIPBUSY, TXT_CLIPBUSY},
    {IDS_CLIPNOMEMORY, TXT_CANTCOPYPICTURE},
    {0, nullptr},
};

namespace {

// Scroll steps in window pixels, the same at each zoom.
constexpr int kLineStep = 1;
constexpr int kPageStep = 10;

// The library's entry points, bound once when this library starts.
struct Imaging {
  HINSTANCE lib = nullptr;
  accusoft::ImageFromBitmapFn imageFromBitmap = nullptr;
  accusoft::ImageSizeFn imageSize = nullptr;
  accusoft::SetViewFn setView = nullptr;
  accusoft::PrepareDcFn prepareDc = nullptr;
  accusoft::DrawBitmapFn drawBitmap = nullptr;
  accusoft::DrawImageFn drawImage = nullptr;
  accusoft::PrintImageFn printImage = nullptr;
  accusoft::ReleaseImageFn releaseImage = nullptr;
};
// A null lib means the library is not available; Create and FrameLibraryInit test for that.
Imaging gImaging;

template <class Fn>
bool Bind(Fn* slot, WORD ordinal) {
  *slot = reinterpret_cast<Fn>(GetProcAddress(gImaging.lib, MAKEINTRESOURCE(ordinal)));
  return *slot != nullptr;
}

// All or nothing: if one entry point is missing, the library is unloaded and the table cleared, so
// a set lib means each pointer can be called.
bool LoadImaging() {
  char path[TESS_MAX_PATH];
  if (!frame::SiblingPath("accusoft.DLL", path, sizeof path)) return false;
  HINSTANCE lib = LoadLibrary(path);
  // LoadLibrary reports errors as values below 32 by the 16-bit Windows convention, so a null test
  // would not be enough.
  if (reinterpret_cast<uintptr_t>(lib) < 32) return false;
  // Set before binding because Bind looks up ordinals through it.
  gImaging.lib = lib;
  bool all = Bind(&gImaging.imageFromBitmap, accusoft::kImageFromBitmap) &&
             Bind(&gImaging.imageSize, accusoft::kImageSize) &&
             Bind(&gImaging.setView, accusoft::kSetView) &&
             Bind(&gImaging.prepareDc, accusoft::kPrepareDc) &&
             Bind(&gImaging.drawBitmap, accusoft::kDrawBitmap) &&
             Bind(&gImaging.drawImage, accusoft::kDrawImage) &&
             Bind(&gImaging.printImage, accusoft::kPrintImage) &&
             Bind(&gImaging.releaseImage, accusoft::kReleaseImage);
  if (!all) {
    FreeLibrary(lib);
    gImaging = Imaging{};
  }
  return all;
}

// Has to run while the library is loaded. hBmpRender is a separate object and stays.
void ReleaseImage(WMFDataStruct* md) {
  if (md->hImage != nullptr) gImaging.releaseImage(md->hImage);
  md->hImage = nullptr;
}

// Recomputes the zoomed size, both scroll ranges and the origin; needs an image, which the callers
// check. Origins are the negated scroll positions: a 600-pixel image at zoom 2 in a 500-pixel
// client can scroll by 700, so an XOrg of -900 is pulled back to -700.
void SetImageScrollRanges(HWND hwnd, WMFDataStruct* md) {
  int w = 0, h = 0, fourth = 0;
  gImaging.imageSize(md->hImage, &w, &h, &fourth);
  md->ImageWidth = md->Zoom * w;
  md->ImageHeight = md->Zoom * h;
  int hMax = 0, vMax = 0;
  // Twice: a bar that appears or goes changes the client area the other bar's range needs.
  for (int pass = 0; pass < 2; ++pass) {
    RECT client;
    GetClientRect(hwnd, &client);
    hMax = md->ImageWidth - static_cast<int>(client.right);
    vMax = md->ImageHeight - static_cast<int>(client.bottom);
    if (hMax < 0) hMax = 0, SetScrollPos(hwnd, SB_HORZ, 0, TRUE);
    if (vMax < 0) vMax = 0, SetScrollPos(hwnd, SB_VERT, 0, TRUE);
    SetScrollRange(hwnd, SB_HORZ, 0, hMax, TRUE);
    SetScrollRange(hwnd, SB_VERT, 0, vMax, TRUE);
  }
  // Done after both passes, when the ranges are final.
  if (-md->XOrg > hMax) md->XOrg = -hMax, SetScrollPos(hwnd, SB_HORZ, hMax, TRUE);
  if (-md->YOrg > vMax) md->YOrg = -vMax, SetScrollPos(hwnd, SB_VERT, vMax, TRUE);
  gImaging.setView(md->hImage, md->XOrg, md->YOrg, md->ImageWidth, md->ImageHeight);
  InvalidateRect(hwnd, nullptr, FALSE);
}

// Before the first paint there is no image to measure. The zoom is already stored by then, and
// Paint applies it when it makes the image.
void ZoomRanges(HWND hwnd, WMFDataStruct* md) {
  if (md->hImage != nullptr) SetImageScrollRanges(hwnd, md);
}

void Scroll(HWND hwnd, WMFDataStruct* md, int bar, WPARAM code, LPARAM lParam) {
  if (md->hImage == nullptr) return;
  int lo = 0, hi = 0;
  GetScrollRange(hwnd, bar, &lo, &hi);
  // Origins run opposite to scroll positions, so the value is negated here and again when stored.
  int* value = bar == SB_VERT ? &md->YOrg : &md->XOrg;
  int pos = -*value;
  switch (LOWORD(code)) {
    case SB_LINEUP: pos -= kLineStep; break;
    case SB_LINEDOWN: pos += kLineStep; break;
    case SB_PAGEUP: pos -= kPageStep; break;
    case SB_PAGEDOWN: pos += kPageStep; break;
    // The thumb position comes in the low word of lParam, as in 16-bit Windows messages.
    case SB_THUMBPOSITION: pos = static_cast<int16_t>(LOWORD(lParam)); break;
    default: return;
  }
  // A page up from position 3 gives -7 and stops at 0.
  pos = std::clamp(pos, 0, std::max(0, hi));
  SetScrollPos(hwnd, bar, pos, TRUE);
  *value = -pos;
  InvalidateRect(hwnd, nullptr, TRUE);
}

LRESULT Paint(HWND hwnd, WMFDataStruct* md) {
  RECT client;
  GetClientRect(hwnd, &client);
  if (md->hImage == nullptr) {
    // The first paint with a client area renders the picture and makes the image of it; the
    // metafile is not needed after that.
    if (!md->bRender || md->hMF == nullptr || client.right <= 0 || client.bottom <= 0)
      return DefWindowProc(hwnd, WM_PAINT, 0, 0);
    // The picture is rendered at the client size of this moment. Later resizing changes the scroll
    // ranges but doesn't render again.
    md->RenderWidth = client.right;
    md->RenderHeight = client.bottom;
    HDC screen = GetDC(hwnd);
    md->hBmpRender = mfview::RenderMetafile(md, screen);
    ReleaseDC(hwnd, screen);
    // Cleared even if rendering fails, so a failure is not retried at each paint; opening a file
    // sets it again.
    md->bRender = 0;
    if (md->hBmpRender != nullptr) md->hImage = gImaging.imageFromBitmap(md->hBmpRender, nullptr);
    // hBmpRender outlives the metafile, because drawing at zoom 1, copying and the image all start
    // from it.
    DeleteMetaFile(md->hMF);
    md->hMF = nullptr;
    if (md->hImage == nullptr) return DefWindowProc(hwnd, WM_PAINT, 0, 0);
    SetImageScrollRanges(hwnd, md);
  }
  // BeginPaint comes after the rendering, so it also clears the invalidation SetImageScrollRanges
  // has just made; otherwise another paint would follow.
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  gImaging.prepareDc(md->hImage, hdc);
  if (md->Zoom <= 1)
    gImaging.drawBitmap(md->hBmpRender, hdc, md->XOrg, md->YOrg);
  else
    gImaging.drawImage(md->hImage, hdc, md->XOrg, md->YOrg, md->ImageWidth, md->ImageHeight);
  // The image has just covered the old frame, and BeginPaint clips to the area being repainted, so
  // the XOR frame is added there once and is not erased elsewhere.
  if (mfview::MarkExists(md->rcMark)) mfview::DrawMarkFrame(hdc, md->rcMark);
  EndPaint(hwnd, &ps);
  return 1;
}

// The screen area under the frame, kept for printing the selection.
void GrabMark(HWND hwnd, WMFDataStruct* md) {
  // The old grab goes first, so without a new selection there is none left to print.
  if (md->hBmpMark != nullptr) DeleteObject(md->hBmpMark);
  md->hBmpMark = nullptr;
  if (!mfview::MarkExists(md->rcMark)) return;
  const RECT& m = md->rcMark;
  int w = std::abs(m.right - m.left), h = std::abs(m.bottom - m.top);
  // XORs the frame away so that it is not part of the grab; the call at the end puts it back.
  mfview::DrawFrameOnWindow(hwnd, m);
  HDC wdc = GetDC(hwnd);
  HDC mem = CreateCompatibleDC(wdc);
  HBITMAP bm = CreateCompatibleBitmap(wdc, w, h);
  if (mem != nullptr && bm != nullptr) {
    HGDIOBJ old = SelectObject(mem, bm);
    // The pixels come from the window as shown, at the current zoom and scroll position.
    BitBlt(mem, 0, 0, w, h, wdc, std::min(m.left, m.right), std::min(m.top, m.bottom), SRCCOPY);
    SelectObject(mem, old);
    md->hBmpMark = bm;
  } else if (bm != nullptr) {
    DeleteObject(bm);
  }
  if (mem != nullptr) DeleteDC(mem);
  ReleaseDC(hwnd, wdc);
  mfview::DrawFrameOnWindow(hwnd, m);
}

// The whole image (PRINT_ALL) or the grabbed selection, fitted to the page.
void Print(HWND hwnd, WMFDataStruct* md, WPARAM what, HDC printer) {
  frame::PrintJob job(hwnd, md, &md->printflag, printer, "Bitmap");
  if (!job.Going()) return;
  if (what == PRINT_ALL) {
    if (md->hImage == nullptr) return;  // nothing rendered yet: an empty page
    // The zoomed size serves only for its proportions, so zoom doesn't change the size on paper.
    RECT r = mfview::FitToPage(job.Dc(), md->ImageWidth, md->ImageHeight);
    gImaging.printImage(md->hImage, job.Dc(), r.left, r.top, r.right - r.left, r.bottom - r.top);
    return;
  }
  if (md->hBmpMark == nullptr) return;
  // A temporary image of the selection, released again once it is printed.
  HANDLE part = gImaging.imageFromBitmap(md->hBmpMark, nullptr);
  if (part == nullptr) {
    job.Fail();
    return;
  }
  int w = 0, h = 0, fourth = 0;
  gImaging.imageSize(part, &w, &h, &fourth);
  RECT r = mfview::FitToPage(job.Dc(), w, h);
  gImaging.printImage(part, job.Dc(), r.left, r.top, r.right - r.left, r.bottom - r.top);
  gImaging.releaseImage(part);
}

LRESULT Create(HWND hwnd, void* record) {
  // Returning -1 from WM_CREATE makes window creation fail, so no view exists without the library.
  if (gImaging.lib == nullptr) return -1;
  auto* md = static_cast<WMFDataStruct*>(record);
  md->hWndView = hwnd;
  md->Zoom = 1;
  frame::Publish(hwnd, md);
  return DefWindowProc(hwnd, WM_CREATE, 0, 0);
}

// The image is released through its library, then the GDI handles. Without a library there can be
// no image.
void Release(void* record) {
  auto* md = static_cast<WMFDataStruct*>(record);
  if (gImaging.lib != nullptr) ReleaseImage(md);
  mfview::ReleasePicture(md);
}

LRESULT Handle(HWND hwnd, void* record, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* md = static_cast<WMFDataStruct*>(record);
  switch (msg) {
    case WM_PAINT: return Paint(hwnd, md);
    case WM_SIZE:
      if (md->hImage != nullptr) SetImageScrollRanges(hwnd, md);
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_HSCROLL: Scroll(hwnd, md, SB_HORZ, wParam, lParam); return 1;
    case WM_VSCROLL: Scroll(hwnd, md, SB_VERT, wParam, lParam); return 1;
    // Tracking returns false when the view is gone, and then md must not reach GrabMark.
    case WM_LBUTTONDOWN:
      if (mfview::TrackSelection(md, static_cast<int16_t>(LOWORD(lParam)),
                                 static_cast<int16_t>(HIWORD(lParam))))
        GrabMark(hwnd, md);
      return 0;
    // Arrives while TrackSelection is still running its loop, and ends it.
    case WM_LBUTTONUP: md->bLButtonDown = 0; return 0;
    // An image left over would make Paint skip rendering, and the new file would not appear.
    case HM_OPEN:
      // The previous image goes with the previous picture.
      ReleaseImage(md);
      md->ImageWidth = md->ImageHeight = 0;
      return mfview::OpenMetafile(hwnd, md, reinterpret_cast<const char*>(lParam));
    case HM_COPY: mfview::CopyShown(hwnd, md); return 0;
    case HM_SELECTALL:
      // Erases the old frame before its rectangle is replaced.
      if (mfview::MarkExists(md->rcMark)) mfview::DrawFrameOnWindow(hwnd, md->rcMark);
      md->rcMark = RECT{0, 0, md->ImageWidth, md->ImageHeight};
      mfview::DrawFrameOnWindow(hwnd, md->rcMark);
      GrabMark(hwnd, md);
      SendMessage(GetParent(hwnd), HM_SELCHANGED, 1, 0);
      return 0;
    case HM_PRINT: {
      const auto* pd = reinterpret_cast<const PRINTDLG*>(lParam);
      if (pd != nullptr && pd->hDC != nullptr) Print(hwnd, md, wParam, pd->hDC);
      return 1;
    }
    case HM_ZOOM: mfview::ZoomTo(hwnd, md, wParam, ZoomRanges); return 0;
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

const frame::ViewerOps kOps = {sizeof(WMFDataStruct), Create, Handle, Release, nullptr};

}  // namespace

TESS_EXPORT LRESULT VIEWWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  return frame::ViewerWindowProc(kOps, hwnd, msg, wParam, lParam);
}

// Returns 0 if the library can't be bound, and then no window class is registered. A repeated call
// doesn't load it again.
int FrameLibraryInit(HINSTANCE instance) {
  if (gImaging.lib == nullptr && !LoadImaging()) return 0;
  return FrameRegisterViewerClass(instance, ViewerKind::Metafile, VIEWWNDPROC);
}
