// The graphics viewer window ZOKGRAPH: opens a picture by its extension, fits it to the
// display's depth, paints it at zoom 1 to 5 with scroll bars, tracks a selection rectangle and
// copies the selected screen area to the clipboard as a bitmap.
#include "window.h"

#include <tess/hooks.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/graph.h"
#include "frame/frame.h"
#include "frame/view.h"

namespace {

constexpr int kLineStep = 10;  // scroll units, picture pixels
constexpr int kPageStep = 40;
constexpr COLORREF kFrameColour = RGB(155, 155, 155);

const char kErrorCaption[] = "Error";
const char kDitherFailed[] = "Error dithering image";
const char kQuantizeFailed[] = "Error quantizing image";
const char kClipboardBusy[] = "Unable to open the clipboard";
const char kClipboardRefused[] = "Unable to copy picture to the clipboard";

// The graphics viewer's boxes are the platform's own, captioned "Error".
int PlatformBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  return MessageBox(owner, text, caption, style);
}
const frame::ClipboardWords kClipWords = {PlatformBox,
                                          {0, kErrorCaption},
                                          {0, kClipboardBusy},
                                          {0, kClipboardRefused},
                                          {0, kClipboardRefused}};

bool MarkEmpty(const RECT& r) {
  return r.left == r.right && r.top == r.bottom;
}

// A BITMAPINFO with a 256-entry colour table made from the palette.
struct DibHeader {
  BITMAPINFOHEADER header;
  RGBQUAD colours[256];
};

void BuildDibHeader(const GraphDataStruct* gd, DibHeader* dib) {
  std::memset(dib, 0, sizeof *dib);
  dib->header.biSize = sizeof(BITMAPINFOHEADER);
  dib->header.biWidth = gd->Width;
  dib->header.biHeight = gd->Height;
  dib->header.biPlanes = 1;
  dib->header.biBitCount = gd->DibBits;
  dib->header.biCompression = BI_RGB;
  for (int i = 0; i < 256; ++i) {
    dib->colours[i].rgbRed = gd->Palette[i][0];
    dib->colours[i].rgbGreen = gd->Palette[i][1];
    dib->colours[i].rgbBlue = gd->Palette[i][2];
  }
}

}  // namespace

// ---- Painting --------------------------------------------------------------------------------

void DrawMarkFrame(HDC hdc, const GraphDataStruct* gd) {
  int oldRop = SetROP2(hdc, R2_XORPEN);
  HPEN pen = CreatePen(PS_DASH, 2, kFrameColour);
  HGDIOBJ oldPen = SelectObject(hdc, pen);
  HGDIOBJ oldBrush = SelectObject(hdc, GetStockObject(HOLLOW_BRUSH));
  Rectangle(hdc, gd->rcMark.left, gd->rcMark.top, gd->rcMark.right, gd->rcMark.bottom);
  SelectObject(hdc, oldBrush);
  SelectObject(hdc, oldPen);
  if (pen != nullptr) DeleteObject(pen);
  SetROP2(hdc, oldRop);
}

void PaintPicture(GraphDataStruct* gd, HDC hdc, const BYTE* bits) {
  HCURSOR oldCursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));

  // The logical palette and the header; a paint that cannot have them draws nothing.
  std::vector<BYTE> logpalBytes;
  DibHeader* dib = new (std::nothrow) DibHeader;
  try {
    logpalBytes.resize(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
  } catch (...) {
    delete dib;
    SetCursor(oldCursor);
    return;
  }
  LOGPALETTE* lp = reinterpret_cast<LOGPALETTE*>(logpalBytes.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 256;
  for (int i = 0; i < 256; ++i) {
    lp->palPalEntry[i] = PALETTEENTRY{gd->Palette[i][0], gd->Palette[i][1], gd->Palette[i][2], 0};
  }
  HPALETTE pal = CreatePalette(lp);
  if (pal == nullptr || dib == nullptr) {
    if (pal != nullptr) DeleteObject(pal);
    delete dib;
    SetCursor(oldCursor);
    return;
  }
  HPALETTE oldPal = SelectPalette(hdc, pal, FALSE);
  RealizePalette(hdc);
  BuildDibHeader(gd, dib);
  const BITMAPINFO* info = reinterpret_cast<const BITMAPINFO*>(dib);

  RECT client;
  GetClientRect(gd->hWndView, &client);
  const int width = gd->Width;
  const int height = gd->Height;
  const int xScroll = std::clamp(gd->XScroll, 0, std::max(0, width - 1));
  if (gd->Zoom <= 1) {
    // Top-down rows YScroll .. YScroll + L - 1 are the L scan lines that start at stored row
    // Height - L - YScroll; the picture sits one pixel in from the left edge.
    int rows = std::min(height, static_cast<int>(client.bottom));
    int cols = std::min(width, static_cast<int>(client.right));
    if (rows > 0 && cols > 0) {
      int yScroll = std::clamp(gd->YScroll, 0, height - rows);
      const BYTE* start = bits + size_t(height - rows - yScroll) * gd->BytesPerRow;
      SetDIBitsToDevice(hdc, 1, 0, static_cast<DWORD>(cols), static_cast<DWORD>(rows), xScroll, 0,
                        0, static_cast<UINT>(rows), start, info, DIB_RGB_COLORS);
    }
  } else {
    const int z = gd->Zoom;
    StretchDIBits(hdc, 0, -gd->YScroll * z, (width - xScroll) * z, height * z, xScroll, 0,
                  width - xScroll, height, bits, info, DIB_RGB_COLORS, SRCCOPY);
  }

  SelectPalette(hdc, oldPal, FALSE);
  DeleteObject(pal);
  delete dib;
  SetCursor(oldCursor);
}

// ---- Scrolling -------------------------------------------------------------------------------

static int RangeMax(int clientExtent, int zoom, int pictureExtent) {
  if (clientExtent < zoom * pictureExtent) return pictureExtent - clientExtent / zoom;
  return 0;
}

void SetPictureScrollRanges(HWND hwnd, GraphDataStruct* gd) {
  RECT client;
  GetClientRect(hwnd, &client);
  const int zoom = std::max<int>(1, gd->Zoom);
  bool changed = false;
  // One bar's range; a position beyond the new end moves to it.
  auto setRange = [&](int bar, int clientExtent, int pictureExtent, int* scroll) {
    int max = RangeMax(clientExtent, zoom, pictureExtent);
    SetScrollRange(hwnd, bar, 0, max, FALSE);
    if (*scroll > max) {
      *scroll = max;
      SetScrollPos(hwnd, bar, max, TRUE);
      changed = true;
    }
  };
  if (gd->bVScroll) setRange(SB_VERT, client.bottom, gd->Height, &gd->YScroll);
  if (gd->bHScroll) setRange(SB_HORZ, client.right, gd->Width, &gd->XScroll);
  if (changed) InvalidateRect(hwnd, nullptr, FALSE);
}

static void ScrollBar(HWND hwnd, GraphDataStruct* gd, int bar, WPARAM code, LPARAM lParam) {
  int* field = bar == SB_VERT ? &gd->YScroll : &gd->XScroll;
  int pos = *field;
  switch (LOWORD(code)) {
    case SB_LINEUP: pos -= kLineStep; break;
    case SB_LINEDOWN: pos += kLineStep; break;
    case SB_PAGEUP: pos -= kPageStep; break;
    case SB_PAGEDOWN: pos += kPageStep; break;
    case SB_THUMBPOSITION: pos = LOWORD(lParam); break;
    case SB_THUMBTRACK:
      // Only the thumb follows the drag; the picture moves at SB_THUMBPOSITION.
      SetScrollPos(hwnd, bar, LOWORD(lParam), TRUE);
      return;
    default: return;
  }
  int lo = 0, hi = 0;
  GetScrollRange(hwnd, bar, &lo, &hi);
  pos = std::clamp(pos, 0, std::max(0, hi));
  SetScrollPos(hwnd, bar, pos, TRUE);
  if (pos != *field) {
    *field = pos;
    InvalidateRect(hwnd, nullptr, FALSE);
  }
}

static void ScrollToCorner(HWND hwnd, GraphDataStruct* gd, bool end) {
  int lo = 0, hMax = 0, vMax = 0;
  if (end) {
    GetScrollRange(hwnd, SB_HORZ, &lo, &hMax);
    GetScrollRange(hwnd, SB_VERT, &lo, &vMax);
  }
  gd->XScroll = hMax;
  gd->YScroll = vMax;
  if (GetScrollPos(hwnd, SB_HORZ) == hMax && GetScrollPos(hwnd, SB_VERT) == vMax) return;
  if (gd->bHScroll) SetScrollPos(hwnd, SB_HORZ, hMax, TRUE);
  if (gd->bVScroll) SetScrollPos(hwnd, SB_VERT, vMax, TRUE);
  InvalidateRect(hwnd, nullptr, FALSE);
}

static void KeyDown(HWND hwnd, GraphDataStruct* gd, WPARAM key) {
  switch (key) {
    case VK_PRIOR: SendMessage(hwnd, WM_VSCROLL, SB_PAGEUP, 0); break;
    case VK_NEXT: SendMessage(hwnd, WM_VSCROLL, SB_PAGEDOWN, 0); break;
    case VK_LEFT: SendMessage(hwnd, WM_HSCROLL, SB_LINEUP, 0); break;
    case VK_RIGHT: SendMessage(hwnd, WM_HSCROLL, SB_LINEDOWN, 0); break;
    case VK_UP: SendMessage(hwnd, WM_VSCROLL, SB_LINEUP, 0); break;
    case VK_DOWN: SendMessage(hwnd, WM_VSCROLL, SB_LINEDOWN, 0); break;
    case VK_HOME: ScrollToCorner(hwnd, gd, false); break;
    case VK_END: ScrollToCorner(hwnd, gd, true); break;
    default: break;
  }
}

// ---- Opening ---------------------------------------------------------------------------------

static int DisplayDepth(HWND hwnd) {
  HDC hdc = GetDC(hwnd);
  int depth = GetDeviceCaps(hdc, PLANES) * GetDeviceCaps(hdc, BITSPIXEL);
  ReleaseDC(hwnd, hdc);
  if (depth >= 16 || depth <= 0) return 24;
  return depth;
}

static int LoadPicturePage(HWND hwnd, GraphDataStruct* gd);

int OpenPicture(HWND hwnd, GraphDataStruct* gd, const char* path) {
  gd->Zoom = 1;
  FreePictureRows(gd);
  SetRectEmpty(&gd->rcMark);
  gd->bMarkAll = 0;
  gd->ViewFile[0] = '\0';
  // A path longer than the record's field is refused, never cut.
  if (path == nullptr) return 0;
  if (std::strlen(path) >= sizeof gd->ViewFile) {
    TessSetRefusal(TESS_REFUSE_PATH_TOO_LONG, "the path is longer than %d bytes",
                   kViewFileChars - 1);
    return 0;
  }
  std::strcpy(gd->ViewFile, path);
  gd->TiffPage = 0;
  gd->TiffPageCount = 0;

  const graph::ReaderPair* pair = graph::FindReaderPair(gd->ViewFile);
  if (pair == nullptr) {
    TessSetRefusal(TESS_REFUSE_NO_VIEWER,
                   "no picture reader for this file name (BMP, PCX, TIF and GIF are read)");
    return 0;
  }
  gd->pfnReadInfo = pair->readInfo;
  gd->pfnReadBits = pair->readBits;
  gd->szFormatName = pair->name;
  return LoadPicturePage(hwnd, gd);
}

// Reads the page TiffPage of the open file (the only page of the other formats) and fits it to
// the display; tells the host the pages when the file has more than one.
static int LoadPicturePage(HWND hwnd, GraphDataStruct* gd) {
  FreePictureRows(gd);
  if (!gd->pfnReadInfo(gd)) return 0;
  if (!AllocPictureRows(gd)) {
    graph::RefuseAllocation(gd, gd->szFormatName);
    return 0;
  }

  HCURSOR oldCursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  if (!gd->pfnReadBits(gd)) {
    SetCursor(oldCursor);
    return 0;
  }
  // A picture deeper than the display is dithered to eight colours; a true-colour picture on
  // a display of 16 bits or more gets a palette of its own.
  const int depth = DisplayDepth(hwnd);
  if (gd->BitsPerPixel > depth) {
    if (!DitherPicture(gd)) {
      SetCursor(oldCursor);
      TessSetRefusal(TESS_REFUSE_NO_MEMORY, "no memory to dither the picture");
      MessageBox(hwnd, kDitherFailed, kErrorCaption, MB_ICONSTOP);
      return 0;
    }
  } else if (gd->BitsPerPixel > 8) {
    int budget = depth >= 8 ? 256 : (1 << depth);
    if (!QuantizePicture(gd, &budget)) {
      SetCursor(oldCursor);
      TessSetRefusal(TESS_REFUSE_NO_MEMORY, "no memory to quantize the picture");
      MessageBox(hwnd, kQuantizeFailed, kErrorCaption, MB_ICONSTOP);
      return 0;
    }
  }
  SetCursor(oldCursor);
  SetPictureScrollRanges(hwnd, gd);
  InvalidateRect(hwnd, nullptr, FALSE);
  if (gd->TiffPageCount > 1) {
    SendMessage(GetParent(hwnd), HM_PAGEINFO, gd->TiffPageCount, gd->TiffPage);
  }
  return 1;
}

// 1053: shows page `page` (0 = the first) of a file of several pages. A page that cannot be
// read leaves the page shown before (read again); the answer is then 0.
static LRESULT ShowPage(HWND hwnd, GraphDataStruct* gd, WPARAM page) {
  if (gd->hBits == nullptr || page >= std::max<WORD>(1, gd->TiffPageCount)) {
    TessSetRefusal(TESS_REFUSE_EMPTY, "the picture has %u page%s, no page %zu",
                   std::max<WORD>(1, gd->TiffPageCount), gd->TiffPageCount > 1 ? "s" : "",
                   static_cast<size_t>(page) + 1);
    return 0;
  }
  if (page == gd->TiffPage && gd->hBits != nullptr) return 1;
  const WORD before = gd->TiffPage;
  SetRectEmpty(&gd->rcMark);
  gd->bMarkAll = 0;
  gd->TiffPage = static_cast<WORD>(page);
  if (LoadPicturePage(hwnd, gd)) {
    SendMessage(GetParent(hwnd), HM_SELCHANGED, 0, 0);
    InvalidateRect(hwnd, nullptr, TRUE);
    return 1;
  }
  gd->TiffPage = before;
  LoadPicturePage(hwnd, gd);
  InvalidateRect(hwnd, nullptr, TRUE);
  return 0;
}

// ---- Selection and copy ----------------------------------------------------------------------

static void NotifySelection(GraphDataStruct* gd, bool exists) {
  SendMessage(GetParent(gd->hWndView), HM_SELCHANGED, exists ? 1 : 0, 0);
}

static void DrawFrameOnWindow(GraphDataStruct* gd) {
  HDC hdc = GetDC(gd->hWndView);
  DrawMarkFrame(hdc, gd);
  ReleaseDC(gd->hWndView, hdc);
}

void TrackSelection(GraphDataStruct* gd, int x, int y) {
  // The picture's right edge on the screen: one pixel further at zoom 1, where it is drawn one
  // pixel in.
  const int right = gd->Width * gd->Zoom + (gd->Zoom == 1 ? 1 : 0);
  const int bottom = gd->Height * gd->Zoom;
  if (x > right || y > bottom) return;
  HWND hwnd = gd->hWndView;
  gd->bLButtonDown = 1;
  SetCapture(hwnd);
  HDC hdc = GetDC(hwnd);
  int oldRop = SetROP2(hdc, R2_XORPEN);
  HPEN pen = CreatePen(PS_DASH, 2, kFrameColour);
  HGDIOBJ oldPen = SelectObject(hdc, pen);
  HGDIOBJ oldBrush = SelectObject(hdc, GetStockObject(HOLLOW_BRUSH));
  auto draw = [&] {
    Rectangle(hdc, gd->rcMark.left, gd->rcMark.top, gd->rcMark.right, gd->rcMark.bottom);
  };
  if (!MarkEmpty(gd->rcMark)) draw();
  gd->rcMark = RECT{x, y, x, y};
  gd->bMarkAll = 0;

  // The drag runs its own message loop; it ends at WM_LBUTTONUP, when the capture is taken
  // away, or when the window is destroyed meanwhile (the frame keeps the record until the
  // window procedure returns).
  bool alive = true;
  while (gd->bLButtonDown && GetCapture() == hwnd) {
    POINT pt;
    GetCursorPos(&pt);
    ScreenToClient(hwnd, &pt);
    if (pt.x != gd->rcMark.right || pt.y != gd->rcMark.bottom) {
      draw();
      gd->rcMark.right = std::min<int>(pt.x, right);
      gd->rcMark.bottom = std::min<int>(pt.y, bottom);
      draw();
    }
    if (!(alive = frame::DrainWhileAlive(gd))) break;
  }
  gd->bLButtonDown = 0;
  if (alive) ReleaseCapture();
  SelectObject(hdc, oldBrush);
  SelectObject(hdc, oldPen);
  if (pen != nullptr) DeleteObject(pen);
  SetROP2(hdc, oldRop);
  ReleaseDC(hwnd, hdc);
  if (!alive) return;
  bool exists = std::abs(gd->rcMark.left - gd->rcMark.right) >= 2 &&
                std::abs(gd->rcMark.top - gd->rcMark.bottom) >= 2;
  NotifySelection(gd, exists);
}

RECT MarkedPictureRect(const GraphDataStruct* gd) {
  if (gd->bMarkAll) return RECT{0, 0, gd->Width, gd->Height};
  const int z = std::max<int>(1, gd->Zoom);
  const int offset = z == 1 ? 1 : 0;
  const RECT& m = gd->rcMark;
  // Client column x shows picture column (x - offset) / z + XScroll: the selection's first
  // column is the one under its left edge, its end the one after the column under its right.
  auto to = [z](int v, int scroll, int extent, bool end) {
    v = std::max(0, v);
    return std::clamp((end ? v + z - 1 : v) / z + scroll, 0, extent);
  };
  return RECT{to(std::min(m.left, m.right) - offset, gd->XScroll, gd->Width, false),
              to(std::min(m.top, m.bottom), gd->YScroll, gd->Height, false),
              to(std::max(m.left, m.right) - offset, gd->XScroll, gd->Width, true),
              to(std::max(m.top, m.bottom), gd->YScroll, gd->Height, true)};
}

// The selected picture pixels, one bitmap pixel per picture pixel whatever the zoom, drawn from
// the stored rows (not grabbed from the screen, which holds only what the window shows).
static HBITMAP PictureBitmap(GraphDataStruct* gd, const RECT& r) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (gd->hBits == nullptr || w <= 0 || h <= 0) return nullptr;
  auto dib = std::make_unique<DibHeader>();
  BuildDibHeader(gd, dib.get());
  HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  HDC mem = screen != nullptr ? CreateCompatibleDC(screen) : nullptr;
  HBITMAP bitmap = mem != nullptr ? CreateCompatibleBitmap(screen, w, h) : nullptr;
  const BYTE* bits = static_cast<const BYTE*>(GlobalLock(gd->hBits));
  if (bitmap != nullptr && bits != nullptr) {
    HGDIOBJ old = SelectObject(mem, bitmap);
    // Source rows count from the bottom of the bottom-up block.
    int drawn =
        StretchDIBits(mem, 0, 0, w, h, r.left, gd->Height - r.bottom, w, h, bits,
                      reinterpret_cast<const BITMAPINFO*>(dib.get()), DIB_RGB_COLORS, SRCCOPY);
    SelectObject(mem, old);
    if (drawn == 0) {
      DeleteObject(bitmap);
      bitmap = nullptr;
    }
  } else if (bitmap != nullptr) {
    DeleteObject(bitmap);
    bitmap = nullptr;
  }
  if (bits != nullptr) GlobalUnlock(gd->hBits);
  if (mem != nullptr) DeleteDC(mem);
  if (screen != nullptr) DeleteDC(screen);
  return bitmap;
}

void CopyPicture(GraphDataStruct* gd) {
  HWND hwnd = gd->hWndView;
  frame::PutOnClipboard(hwnd, CF_BITMAP, PictureBitmap(gd, MarkedPictureRect(gd)), kClipWords);
}

static void SelectAll(GraphDataStruct* gd) {
  const RECT& m = gd->rcMark;
  if (m.left != 0 || m.top != 0 || m.right != 0 || m.bottom != 0) DrawFrameOnWindow(gd);
  gd->rcMark = RECT{0, 0, gd->Width * gd->Zoom, gd->Height * gd->Zoom};
  gd->bMarkAll = 1;
  DrawFrameOnWindow(gd);
  NotifySelection(gd, true);
}

static void Zoom(HWND hwnd, GraphDataStruct* gd, WPARAM wParam) {
  if (wParam >= ZOOM_1 && wParam <= ZOOM_5) gd->Zoom = static_cast<WORD>(wParam - ZOOM_1 + 1);
  SetRectEmpty(&gd->rcMark);
  gd->bMarkAll = 0;
  SetPictureScrollRanges(hwnd, gd);
  NotifySelection(gd, false);
  InvalidateRect(hwnd, nullptr, TRUE);
}

// ---- Record ----------------------------------------------------------------------------------

static LRESULT OnCreate(HWND hwnd, GraphDataStruct* gd) {
  gd->hWndView = hwnd;
  gd->hBits = nullptr;
  gd->XScroll = gd->YScroll = 0;
  gd->Zoom = 1;
  HWND parent = GetParent(hwnd);
  gd->bHScroll = SendMessage(parent, HM_ALLOWHSCROLL, 0, 0) != 0;
  gd->bVScroll = SendMessage(parent, HM_ALLOWVSCROLL, 0, 0) != 0;
  SendMessage(parent, HM_ALLOWSELECT, 0, 0);  // selection is always possible here
  frame::Publish(hwnd, gd);
  return DefWindowProc(hwnd, WM_CREATE, 0, 0);
}

// What the record owns: the picture block.
static void Release(GraphDataStruct* gd) {
  FreePictureRows(gd);
}

static LRESULT Paint(HWND hwnd, GraphDataStruct* gd) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  if (gd != nullptr && gd->hBits != nullptr) {
    const BYTE* bits = static_cast<const BYTE*>(GlobalLock(gd->hBits));
    if (bits != nullptr) {
      PaintPicture(gd, hdc, bits);
      GlobalUnlock(gd->hBits);
      // The frame is drawn by XOR everywhere else, so it is put back where the paint covered
      // it.
      if (!MarkEmpty(gd->rcMark)) DrawMarkFrame(hdc, gd);
    }
  }
  EndPaint(hwnd, &ps);
  return 1;
}

static LRESULT Print(HWND hwnd, GraphDataStruct* gd, WPARAM wParam, LPARAM lParam) {
  const PRINTDLG* pd = reinterpret_cast<const PRINTDLG*>(lParam);
  if (pd == nullptr || pd->hDC == nullptr) return 1;
  // One print at a time: a second one asked for from inside the first is not started.
  if (gd->printflag != 0) {
    DeleteDC(pd->hDC);
    return 1;
  }
  EnableWindow(hwnd, FALSE);
  if (gd->hBits != nullptr) {
    PrintGraph(hwnd, gd, pd->hDC, wParam);
  } else {
    DeleteDC(pd->hDC);
  }
  // The print lets messages through; the window may be gone when it returns.
  if (!frame::Gone(gd)) EnableWindow(hwnd, TRUE);
  return 1;
}

static LRESULT Handle(HWND hwnd, GraphDataStruct* gd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE:
      if (gd->hBits != nullptr) SetPictureScrollRanges(hwnd, gd);
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_PAINT: return Paint(hwnd, gd);
    case WM_KEYDOWN: KeyDown(hwnd, gd, wParam); return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_HSCROLL:
      if (gd->bHScroll) ScrollBar(hwnd, gd, SB_HORZ, wParam, lParam);
      return 1;
    case WM_VSCROLL:
      if (gd->bVScroll) ScrollBar(hwnd, gd, SB_VERT, wParam, lParam);
      return 1;
    case WM_LBUTTONDOWN:
      TrackSelection(gd, static_cast<int16_t>(LOWORD(lParam)),
                     static_cast<int16_t>(HIWORD(lParam)));
      return 0;
    case WM_LBUTTONUP: gd->bLButtonDown = 0; return 0;
    case HM_OPEN: return OpenPicture(hwnd, gd, reinterpret_cast<const char*>(lParam));
    case HM_COPY: CopyPicture(gd); return 0;
    case HM_SELECTALL: SelectAll(gd); return DefWindowProc(hwnd, msg, wParam, lParam);
    case HM_PRINT: return Print(hwnd, gd, wParam, lParam);
    case HM_CANCELPRINT: gd->printflag = 0; return 0;
    case HM_ZOOM: Zoom(hwnd, gd, wParam); return 0;
    case HM_SHOWPAGE: return ShowPage(hwnd, gd, wParam);
    case HM_CURRENTPAGE: return gd->TiffPage;
    case HM_GETPOSITION: {
      auto* out = reinterpret_cast<ViewPosition*>(lParam);
      if (out == nullptr || gd->hBits == nullptr) return 0;
      *out = ViewPosition{};
      out->kind = POS_PAGE;
      out->at = static_cast<uint64_t>(gd->TiffPage) + 1;
      out->count = gd->TiffPageCount > 0 ? gd->TiffPageCount : 1;
      return 1;
    }
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

const frame::ViewerOps kOps = frame::OpsFor<GraphDataStruct, OnCreate, Handle, Release>();

TESS_EXPORT LRESULT VIEWWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  return frame::ViewerWindowProc(kOps, hwnd, msg, wParam, lParam);
}

int FrameLibraryInit(HINSTANCE instance) {
  return FrameRegisterViewerClass(instance, ViewerKind::Graphics, VIEWWNDPROC);
}
