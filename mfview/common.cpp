// What both builds of the metafile viewer share: reading the file, rendering, the selection
// frame and its tracking, copy and the printed picture.
#include <tess/bytes.h>
#include <tess/hooks.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "frame/view.h"
#include "mfview.h"

namespace mfview {

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7u;
// The code reads the key at byte 0, the box at bytes 6 to 13 and the checksum at byte 20.
constexpr size_t kPlaceableBytes = 22;
constexpr size_t kMetaHeaderBytes = 18;
constexpr uint64_t kMaxFile = 256u << 20;  // beyond any metafile a program wrote

constexpr uint16_t kSetWindowOrg = 0x020B;
constexpr uint16_t kSetWindowExt = 0x020C;

// The metafile header every metafile starts with: type 1 or 2, 9 words long, version 1 or 3.
bool MetaHeaderOk(tess::ByteCursor c) {
  // The three reads follow one another from byte 0: type, header length in words, version. A
  // cursor too short for them is caught by c.ok(), so the values are trusted only after that test.
  uint16_t type = c.u16leAt(0), words = c.u16le(), version = c.u16le();
  return c.ok() && (type == 1 || type == 2) && words == 9 &&
         (version == 0x0100 || version == 0x0300);
}

// The box of a plain metafile: its first window origin and extent records.
bool PlainBox(tess::ByteCursor c, RECT* box) {
  bool haveExt = false;
  int ox = 0, oy = 0, ex = 0, ey = 0;
  bool haveOrg = false;
  // The header's own length, in 16-bit words at byte 2, gives the first record's byte offset: 9
  // words put it at 18. MetaHeaderOk has checked that value before OpenMetafile calls this.
  size_t pos = 2u * c.u16leAt(2);
  // A record needs at least 6 bytes, a 32-bit size in words and a 16-bit function number. The walk
  // ends as soon as both records have been seen.
  while (tess::InBounds(pos, 6, c.size()) && !(haveExt && haveOrg)) {
    uint32_t words = c.u32leAt(pos);
    uint16_t fn = c.u16le();
    // A size below 3 words could not even cover the record's own header, and 0 would keep the loop
    // on the same spot for ever. The 64-bit product keeps a huge size from wrapping past the
    // bounds test. Function 0 ends a metafile.
    if (words < 3 || !tess::InBounds(pos, 2ull * words, c.size()) || fn == 0) break;
    // Three words of record header and two of parameters make the 5 words needed here; a shorter
    // record is passed over.
    if ((fn == kSetWindowOrg || fn == kSetWindowExt) && words >= 5) {
      // The parameters are stored y first, then x, and are signed: 0xFF9C is -100. Later records
      // of the same kind don't replace the first, since programs may change the window while
      // drawing.
      int y = static_cast<int16_t>(c.u16leAt(pos + 6)), x = static_cast<int16_t>(c.u16le());
      if (fn == kSetWindowOrg && !haveOrg) ox = x, oy = y, haveOrg = true;
      if (fn == kSetWindowExt && !haveExt) ex = x, ey = y, haveExt = true;
    }
    pos += 2u * words;
  }
  // A missing origin is accepted and stays (0, 0), but an extent is required and neither side may
  // be 0. Negative extents pass, so the box may have right < left or bottom < top; MapPicture
  // copes with that.
  if (!haveExt || ex == 0 || ey == 0) return false;
  *box = RECT{ox, oy, ox + ex, oy + ey};
  return true;
}

}  // namespace

// Each handle is cleared after it is deleted, so a second call does nothing. The imaging library's
// hImage is not touched here and has to be released separately.
void ReleasePicture(WMFDataStruct* md) {
  if (md->hMF != nullptr) DeleteMetaFile(md->hMF);
  md->hMF = nullptr;
  if (md->hBmpRender != nullptr) DeleteObject(md->hBmpRender);
  md->hBmpRender = nullptr;
  if (md->hBmpMark != nullptr) DeleteObject(md->hBmpMark);
  md->hBmpMark = nullptr;
}

// Returns 1 with md->hMF set, or 0. The old picture and all view state are dropped before the path
// is looked at, so a failed open leaves an empty view rather than the previous picture.
int OpenMetafile(HWND hwnd, WMFDataStruct* md, const char* path) {
  ReleasePicture(md);
  md->Zoom = 1;
  md->bRender = 1;
  md->XOrg = md->YOrg = 0;
  md->bLButtonDown = 0;
  md->RenderWidth = md->RenderHeight = 0;
  md->PictureWidth = md->PictureHeight = 0;
  SetRectEmpty(&md->rcMark);
  SetScrollRange(hwnd, SB_VERT, 0, 0, FALSE);
  SetScrollRange(hwnd, SB_HORZ, 0, 0, FALSE);
  if (!frame::TakePath(md->ViewFile, path)) return 0;

  OFSTRUCT of{};
  HFILE file = OpenFile(md->ViewFile, &of, OF_READ | OF_SHARE_DENY_NONE);
  if (file == HFILE_ERROR) {
    TessSetRefusal(TESS_REFUSE_CANT_OPEN, "the file cannot be opened");
    return 0;
  }
  HCURSOR oldCursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  ShowCursor(TRUE);
  int result = 0;
  // The seek to the end yields the length, negative on failure; the second seek goes back to the
  // start.
  LONG length = _llseek(file, 0, 2);
  _llseek(file, 0, 0);
  uint8_t head[kPlaceableBytes] = {};
  int64_t got = TessReadAt(file, 0, head, sizeof head);
  // The cursor covers just the bytes that were read, so a file shorter than 22 bytes is not judged
  // by the zeros left in head.
  tess::ByteCursor h(head, got > 0 ? static_cast<size_t>(got) : 0);
  bool placeable = h.u32leAt(0) == kPlaceableKey;
  size_t skip = placeable ? kPlaceableBytes : 0;
  if (length < 0 || got < 0) {
    TessSetRefusal(TESS_REFUSE_CANT_OPEN, "the file cannot be read");
  } else if (static_cast<uint64_t>(length) > kMaxFile) {
    TessSetRefusal(TESS_REFUSE_TOO_LARGE, "the file is larger than any metafile (%ld bytes)",
                   static_cast<long>(length));
  } else if (placeable && got < static_cast<int64_t>(kPlaceableBytes)) {
    TessSetRefusal(TESS_REFUSE_DAMAGED, "the placeable header is cut short");
  } else {
    bool headerOk = true;
    if (placeable) {
      uint16_t sum = 0;
      // The checksum is the XOR of the ten 16-bit words in bytes 0 to 19, compared with the word
      // at byte 20.
      for (size_t i = 0; i < 20; i += 2) sum ^= h.u16leAt(i);
      if (sum != h.u16leAt(20)) {
        TessSetRefusal(TESS_REFUSE_DAMAGED, "the placeable header's checksum is wrong");
        headerOk = false;
      } else {
        // Braced initialisers are evaluated left to right, so the reads take left, top, right and
        // bottom from bytes 6, 8, 10 and 12. Parentheses or a reordering would not keep that
        // promise.
        md->rcBounds = RECT{static_cast<int16_t>(h.u16leAt(6)), static_cast<int16_t>(h.u16le()),
                            static_cast<int16_t>(h.u16le()), static_cast<int16_t>(h.u16le())};
      }
    }
    // Guards the unsigned subtraction: a placeable file of exactly 22 bytes gives 0, which the
    // next test refuses because a metafile header needs 18.
    size_t bytes = static_cast<size_t>(length) > skip ? static_cast<size_t>(length) - skip : 0;
    HGLOBAL block = nullptr;
    if (headerOk && bytes < kMetaHeaderBytes) {
      TessSetRefusal(TESS_REFUSE_DAMAGED, "the metafile is shorter than its header");
      headerOk = false;
    }
    if (headerOk) {
      // The size fits a DWORD because kMaxFile has already bounded the length.
      block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(bytes));
      if (block == nullptr) TessSetRefusal(TESS_REFUSE_NO_MEMORY, "no memory for the metafile");
    }
    if (block != nullptr) {
      void* p = GlobalLock(block);
      // The placeable header is skipped, so the block holds a plain metafile from its first byte,
      // as SetMetaFileBits expects.
      bool ok = p != nullptr && TessReadAt(file, skip, p, bytes) == static_cast<int64_t>(bytes);
      tess::ByteCursor mf(p, ok ? bytes : 0);
      RECT box{0, 0, 0, 0};
      if (!ok) {
        TessSetRefusal(TESS_REFUSE_CANT_OPEN, "the file cannot be read");
      } else if (!MetaHeaderOk(mf)) {
        // With the placeable key present the file is known to be a metafile, so a bad header means
        // damage; without it the file is simply another format.
        TessSetRefusal(placeable ? TESS_REFUSE_DAMAGED : TESS_REFUSE_NOT_FORMAT,
                       "no metafile header");
        ok = false;
      } else if (!placeable && !PlainBox(mf, &box)) {
        TessSetRefusal(TESS_REFUSE_DAMAGED,
                       "the metafile gives no window extent, so it has no size");
        ok = false;
      } else if (!placeable) {
        md->rcBounds = box;
      }
      // PlainBox has already refused zero extents, so this catches placeable headers whose box has
      // no width or no height.
      if (ok &&
          (md->rcBounds.right == md->rcBounds.left || md->rcBounds.bottom == md->rcBounds.top)) {
        TessSetRefusal(TESS_REFUSE_EMPTY, "the picture's box is empty");
        ok = false;
      }
      if (p != nullptr) GlobalUnlock(block);
      if (ok) {
        // From here the block belongs to the metafile, which is why only the failing branch frees
        // it.
        md->hMF = SetMetaFileBits(block);
        result = 1;
      } else {
        GlobalFree(block);
      }
    }
  }
  _lclose(file);
  ShowCursor(FALSE);
  SetCursor(oldCursor);
  if (result) InvalidateRect(hwnd, nullptr, TRUE);
  return result;
}

// Maps the box to device pixels at (x, y) with its proportions kept: a 2000 x 1000 box in a 300 x
// 300 area covers 300 x 150. Isotropic mode adjusts the viewport to the window, so the window
// extent has to be set before the viewport extent. The DC is left changed; the callers here save
// and restore it.
void MapPicture(HDC hdc, const RECT& box, int x, int y, int width, int height) {
  SetMapMode(hdc, MM_ISOTROPIC);
  SetWindowOrgEx(hdc, std::min(box.left, box.right), std::min(box.top, box.bottom), nullptr);
  SetWindowExtEx(hdc, std::abs(box.right - box.left), std::abs(box.bottom - box.top), nullptr);
  SetViewportOrgEx(hdc, x, y, nullptr);
  SetViewportExtEx(hdc, std::max(1, width), std::max(1, height), nullptr);
}

// Returns the largest enlargement whose bitmap stays within kSmoothPixelBudget, or 1 for direct
// drawing. An 800 x 600 picture at k = 3 would need 4,320,000 pixels. Other depths than 24 bits
// are not smoothed.
int SmoothScale(int width, int height, int bitsPerPixel) {
  if (bitsPerPixel != 24 || width <= 0 || height <= 0) return 1;
  // Widened before multiplying, since a product of two ints could overflow.
  uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  for (int k = kMaxSmoothScale; k >= 2; --k)
    if (pixels * k * k <= kSmoothPixelBudget) return k;
  return 1;
}

namespace {

// Plays the metafile into `mem` (its white bitmap of width x height selected) through a bitmap
// k times as large, shrunk into it by averaging. False, with `mem` untouched, when that bitmap
// cannot be had.
bool PlaySmoothed(WMFDataStruct* md, HDC mem, int width, int height, int k) {
  HDC big = CreateCompatibleDC(mem);
  HBITMAP bitmap = big ? CreateCompatibleBitmap(mem, k * width, k * height) : nullptr;
  bool ok = bitmap != nullptr;
  if (ok) {
    HGDIOBJ old = SelectObject(big, bitmap);
    // A new bitmap's contents are undefined and a metafile need not paint its background, so the
    // paper is laid down first.
    PatBlt(big, 0, 0, k * width, k * height, WHITENESS);
    TessSetPixelScale(big, k);
    // The metafile can change mapping, pens and clipping. Restoring afterwards puts the DC back in
    // pixel units, which the StretchBlt below needs for its source rectangle.
    SaveDC(big);
    MapPicture(big, md->rcBounds, 0, 0, k * width, k * height);
    PlayMetaFile(big, md->hMF);
    RestoreDC(big, -1);
    int oldMode = SetStretchBltMode(mem, HALFTONE);
    ok = StretchBlt(mem, 0, 0, width, height, big, 0, 0, k * width, k * height, SRCCOPY) != 0;
    SetStretchBltMode(mem, oldMode);
    // The bitmap has to leave the DC before it can be deleted.
    SelectObject(big, old);
  }
  if (bitmap != nullptr) DeleteObject(bitmap);
  if (big != nullptr) DeleteDC(big);
  return ok;
}

}  // namespace

// Returns a bitmap of RenderWidth x RenderHeight that the caller owns, or null. It also resets the
// scroll origin and sets PictureWidth and PictureHeight to the part the picture really covers.
HBITMAP RenderMetafile(WMFDataStruct* md, HDC hdc) {
  if (md->hMF == nullptr || md->RenderWidth <= 0 || md->RenderHeight <= 0) return nullptr;
  HCURSOR oldCursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  md->XOrg = md->YOrg = 0;
  HDC mem = CreateCompatibleDC(hdc);
  HBITMAP bitmap = mem ? CreateCompatibleBitmap(hdc, md->RenderWidth, md->RenderHeight) : nullptr;
  if (bitmap != nullptr) {
    HGDIOBJ old = SelectObject(mem, bitmap);
    PatBlt(mem, 0, 0, md->RenderWidth, md->RenderHeight, WHITENESS);
    // The depth is taken from the bitmap itself, because that is what the averaging will work on.
    BITMAP bm{};
    GetObject(bitmap, sizeof bm, &bm);
    int k = SmoothScale(md->RenderWidth, md->RenderHeight, bm.bmPlanes * bm.bmBitsPixel);
    SaveDC(mem);
    // The picture drawn k times as large and shrunk by averaging, so that its edges and text
    // are smooth; drawn directly where that is not possible.
    if (k < 2 || !PlaySmoothed(md, mem, md->RenderWidth, md->RenderHeight, k)) {
      MapPicture(mem, md->rcBounds, 0, 0, md->RenderWidth, md->RenderHeight);
      PlayMetaFile(mem, md->hMF);
    }
    // The box's corner as the isotropic mapping placed it: the picture's own size.
    POINT corner{std::max(md->rcBounds.left, md->rcBounds.right),
                 std::max(md->rcBounds.top, md->rcBounds.bottom)};
    // Mapped again because playing may have changed the mapping, and the smoothed path never set
    // it on this DC. A 2000 x 1000 box rendered at 400 x 400 puts the corner at (400, 200), so the
    // picture is 400 x 200 and the rest is white margin.
    MapPicture(mem, md->rcBounds, 0, 0, md->RenderWidth, md->RenderHeight);
    LPtoDP(mem, &corner, 1);
    md->PictureWidth = std::clamp(static_cast<int>(corner.x), 1, md->RenderWidth);
    md->PictureHeight = std::clamp(static_cast<int>(corner.y), 1, md->RenderHeight);
    RestoreDC(mem, -1);
    SelectObject(mem, old);
  }
  if (mem != nullptr) DeleteDC(mem);
  SetCursor(oldCursor);
  return bitmap;
}

// Both sides must be at least 2 pixels, whichever way the mouse was dragged, so a plain click is
// no selection: (10, 10) to (11, 40) is only 1 wide and doesn't count.
bool MarkExists(const RECT& m) {
  return std::abs(m.left - m.right) >= 2 && std::abs(m.top - m.bottom) >= 2;
}

// Drawn with XOR, so a second call with the same rectangle restores the pixels. Callers rely on
// this to erase, and must pass the unchanged rectangle for it.
void DrawMarkFrame(HDC hdc, const RECT& mark) {
  int oldMode = SetMapMode(hdc, MM_TEXT);
  int oldRop = SetROP2(hdc, R2_XORPEN);
  HPEN pen = CreatePen(PS_DASH, kFrameWidth, kFrameColour);
  HGDIOBJ oldPen = SelectObject(hdc, pen);
  // Without the hollow brush, Rectangle would also fill the inside.
  HGDIOBJ oldBrush = SelectObject(hdc, GetStockObject(HOLLOW_BRUSH));
  Rectangle(hdc, mark.left, mark.top, mark.right, mark.bottom);
  SelectObject(hdc, oldBrush);
  SelectObject(hdc, oldPen);
  if (pen != nullptr) DeleteObject(pen);
  SetROP2(hdc, oldRop);
  SetMapMode(hdc, oldMode);
}

void DrawFrameOnWindow(HWND hwnd, const RECT& mark) {
  HDC hdc = GetDC(hwnd);
  DrawMarkFrame(hdc, mark);
  ReleaseDC(hwnd, hdc);
}

// Runs its own message loop until the button is released or the capture is lost. Returns false
// when the view went away meanwhile; md must not be used after that.
bool TrackSelection(WMFDataStruct* md, int x, int y) {
  HWND hwnd = md->hWndView;
  md->bLButtonDown = 1;
  SetCapture(hwnd);
  // The old frame is erased while its rectangle is still known.
  if (MarkExists(md->rcMark)) DrawFrameOnWindow(hwnd, md->rcMark);
  // Left and top hold the point where the drag began, right and bottom follow the mouse. A drag up
  // or left therefore gives right < left, so users of rcMark take min, max or abs.
  md->rcMark = RECT{x, y, x, y};
  bool alive = true;
  while (md->bLButtonDown && GetCapture() == hwnd) {
    POINT pt;
    GetCursorPos(&pt);
    ScreenToClient(hwnd, &pt);
    if (pt.x != md->rcMark.right || pt.y != md->rcMark.bottom) {
      DrawFrameOnWindow(hwnd, md->rcMark);
      md->rcMark.right = pt.x;
      md->rcMark.bottom = pt.y;
      DrawFrameOnWindow(hwnd, md->rcMark);
    }
    // Messages are handled here, among them the button-up message that clears bLButtonDown and
    // ends the loop.
    if (!frame::DrainWhileAlive(md)) {
      alive = false;
      break;
    }
  }
  if (!alive) return false;
  md->bLButtonDown = 0;
  if (GetCapture() == hwnd) ReleaseCapture();
  SendMessage(GetParent(hwnd), HM_SELCHANGED, MarkExists(md->rcMark) ? 1 : 0, 0);
  return true;
}

void CopyPicture(WMFDataStruct* md, int zoom, int xOrg, int yOrg, int pictureWidth,
                 int pictureHeight) {
  HWND hwnd = md->hWndView;
  // Zoom is a divisor below, so it is kept at 1 or more.
  zoom = std::max(1, zoom);
  // The part wanted, in zoomed picture pixels: the selection moved by the scroll offset, kept
  // within the picture; nothing selected is the whole picture.
  RECT want{0, 0, pictureWidth * zoom, pictureHeight * zoom};
  if (MarkExists(md->rcMark)) {
    // The origins are zero or negative while scrolled: with xOrg = -50, client x 30 is picture
    // pixel 80.
    const RECT& m = md->rcMark;
    RECT sel{std::min(m.left, m.right) - xOrg, std::min(m.top, m.bottom) - yOrg,
             std::max(m.left, m.right) - xOrg, std::max(m.top, m.bottom) - yOrg};
    // A selection wholly outside the picture leaves an empty rectangle, and then nothing is
    // copied.
    IntersectRect(&want, &want, &sel);
  }
  int w = want.right - want.left, h = want.bottom - want.top;
  HBITMAP bitmap = nullptr;
  if (md->hBmpRender != nullptr && w > 0 && h > 0) {
    HDC screen = GetDC(nullptr);
    HDC src = CreateCompatibleDC(screen);
    HDC dst = CreateCompatibleDC(screen);
    bitmap = CreateCompatibleBitmap(screen, w, h);
    if (src != nullptr && dst != nullptr && bitmap != nullptr) {
      HGDIOBJ oldSrc = SelectObject(src, md->hBmpRender);
      HGDIOBJ oldDst = SelectObject(dst, bitmap);
      // The stretch below works in whole render pixels and lets the bitmap clip the excess. At
      // zoom 3, columns 10 to 20 need render pixels 3 to 6: 4 pixels become 12 columns, drawn from
      // -1, so column 10 lands at 0.
      PatBlt(dst, 0, 0, w, h, WHITENESS);
      // Zoomed picture pixel (x, y) is render pixel (x / zoom, y / zoom).
      StretchBlt(dst, -(want.left % zoom), -(want.top % zoom),
                 ((want.right + zoom - 1) / zoom - want.left / zoom) * zoom,
                 ((want.bottom + zoom - 1) / zoom - want.top / zoom) * zoom, src, want.left / zoom,
                 want.top / zoom, (want.right + zoom - 1) / zoom - want.left / zoom,
                 (want.bottom + zoom - 1) / zoom - want.top / zoom, SRCCOPY);
      // A bitmap must not be selected in a DC when it goes to the clipboard.
      SelectObject(dst, oldDst);
      SelectObject(src, oldSrc);
    }
    if (dst != nullptr) DeleteDC(dst);
    if (src != nullptr) DeleteDC(src);
    ReleaseDC(nullptr, screen);
  }
  if (bitmap == nullptr) return;
  frame::ClipboardWords words{MsgBox,
                              {IDS_ERROR, nullptr},
                              {IDS_CLIPBUSY, nullptr},
                              {IDS_NOMEMORY, nullptr},
                              {IDS_NOMEMORY, nullptr}};
  frame::PutOnClipboard(hwnd, CF_BITMAP, bitmap, words);
}

void CopyShown(HWND hwnd, WMFDataStruct* md) {
  if (MarkExists(md->rcMark)) DrawFrameOnWindow(hwnd, md->rcMark);
  CopyPicture(md, md->Zoom, md->XOrg, md->YOrg, md->PictureWidth, md->PictureHeight);
  if (MarkExists(md->rcMark)) DrawFrameOnWindow(hwnd, md->rcMark);
}

// A wParam outside ZOOM_1 to ZOOM_5 keeps the current zoom, but the selection is dropped all the
// same: it is held in window pixels and would mark another part of the picture. The new zoom is
// stored first because setRanges works from it.
void ZoomTo(HWND hwnd, WMFDataStruct* md, WPARAM wParam,
            void (*setRanges)(HWND hwnd, WMFDataStruct* md)) {
  if (wParam >= ZOOM_1 && wParam <= ZOOM_5) md->Zoom = static_cast<int16_t>(wParam - ZOOM_1 + 1);
  SetRectEmpty(&md->rcMark);
  setRanges(hwnd, md);
  SendMessage(GetParent(hwnd), HM_SELCHANGED, 0, 0);
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Builds a packed DIB in one movable block: header, colour table, pixels. The caller frees it;
// null means failure. GetDIBits runs twice, first to fill in the header and then, once the block
// has grown, to fetch the pixels.
HGLOBAL DibFromBitmap(HBITMAP bitmap) {
  BITMAP bm{};
  if (bitmap == nullptr || !GetObject(bitmap, sizeof bm, &bm)) return nullptr;
  int bits = bm.bmPlanes * bm.bmBitsPixel;
  // An 8-bit bitmap needs 256 entries of 4 bytes after the 40-byte header, 1064 bytes in all;
  // deeper ones have no table here.
  int colours = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
  size_t headerBytes = sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(headerBytes));
  if (block == nullptr) return nullptr;
  auto* info = static_cast<BITMAPINFO*>(GlobalLock(block));
  if (info == nullptr) {
    GlobalFree(block);
    return nullptr;
  }
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = bm.bmWidth;
  info->bmiHeader.biHeight = bm.bmHeight;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = static_cast<WORD>(bits);
  HDC screen = GetDC(nullptr);
  HPALETTE oldPal =
      SelectPalette(screen, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
  RealizePalette(screen);
  bool ok = GetDIBits(screen, bitmap, 0, bm.bmHeight, nullptr, info, DIB_RGB_COLORS) != 0;
  DWORD image = info->bmiHeader.biSizeImage;
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, rounded up to 4 double words, or
  // 16 bytes.
  if (image == 0) image = static_cast<DWORD>(((bits * bm.bmWidth + 31) / 32) * 4 * bm.bmHeight);
  // Growing may move the block, so it is unlocked first and the pointer is fetched again
  // afterwards.
  GlobalUnlock(block);
  HGLOBAL grown = ok ? GlobalReAlloc(block, static_cast<DWORD>(headerBytes + image),
                                     GMEM_MOVEABLE | GMEM_ZEROINIT)
                     : nullptr;
  // A failed GlobalReAlloc leaves the old block valid, so it still has to be freed.
  if (grown == nullptr) {
    GlobalFree(block);
    block = nullptr;
  } else {
    block = grown;
    info = static_cast<BITMAPINFO*>(GlobalLock(block));
    ok = info != nullptr &&
         GetDIBits(screen, bitmap, 0, bm.bmHeight, reinterpret_cast<BYTE*>(info) + headerBytes,
                   info, DIB_RGB_COLORS) != 0;
    if (info != nullptr) GlobalUnlock(block);
    if (!ok) {
      GlobalFree(block);
      block = nullptr;
    }
  }
  if (oldPal != nullptr) SelectPalette(screen, oldPal, FALSE);
  ReleaseDC(nullptr, screen);
  return block;
}

// Centres the largest rectangle of the same proportions on the page. On a 1000 x 1400 page, 400 x
// 200 becomes 1000 x 500 at y = 450; 200 x 400 would be 2000 high, so it becomes 700 x 1400 at x =
// 150. Sizes that are not positive give an empty rectangle.
RECT FitToPage(HDC printer, int width, int height) {
  int pw = GetDeviceCaps(printer, HORZRES), ph = GetDeviceCaps(printer, VERTRES);
  if (width <= 0 || height <= 0 || pw <= 0 || ph <= 0) return RECT{0, 0, 0, 0};
  int w = pw, h = static_cast<int>(static_cast<long long>(pw) * height / width);
  if (h > ph) {
    h = ph;
    w = static_cast<int>(static_cast<long long>(ph) * width / height);
  }
  int x = (pw - w) / 2, y = (ph - h) / 2;
  return RECT{x, y, x + w, y + h};
}

void PrintRendered(HWND hwnd, WMFDataStruct* md, HDC printer) {
  frame::PrintJob job(hwnd, md, &md->printflag, printer, "Bitmap");
  if (!job.Going() || md->hBmpRender == nullptr) return;  // nothing rendered: an empty page
  HGLOBAL dib = DibFromBitmap(md->hBmpRender);
  auto* info = dib ? static_cast<BITMAPINFO*>(GlobalLock(dib)) : nullptr;
  if (info == nullptr) {
    if (dib != nullptr) GlobalFree(dib);
    job.Fail();
    return;
  }
  // Must agree with the table size DibFromBitmap reserved, 2, 16 or 256 entries, or the pixels
  // would be read from the wrong place.
  int colours = info->bmiHeader.biBitCount <= 8 ? (1 << info->bmiHeader.biBitCount) : 0;
  const BYTE* bits =
      reinterpret_cast<const BYTE*>(info) + sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD);
  RECT page = FitToPage(job.Dc(), info->bmiHeader.biWidth, info->bmiHeader.biHeight);
  StretchDIBits(job.Dc(), page.left, page.top, page.right - page.left, page.bottom - page.top, 0, 0,
                info->bmiHeader.biWidth, info->bmiHeader.biHeight, bits, info, DIB_RGB_COLORS,
                SRCCOPY);
  GlobalUnlock(dib);
  GlobalFree(dib);
}

}  // namespace mfview
