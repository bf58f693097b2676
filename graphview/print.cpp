// Printing the picture, or the selected part of it, with 5 printer pixels per picture pixel (times
// the zoom without banding), scaled down to fit the printable area, keeping its aspect, where
// that would not fit: in strips of 16 picture rows on printers that take a whole page, band by
// band on printers that band. Both run on the frame's print job: the abort procedure lets the
// host's cancel and everything else through between strips and at every band, and a cancelled
// or failed print is aborted, leaving no document.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "frame/frame.h"
#include "frame/view.h"
#include "window.h"

namespace {

constexpr int kScale = 5;       // printer pixels per picture pixel
constexpr int kStripRows = 16;  // picture rows per strip without banding
constexpr int kPageLeft = 10;   // where the strips start on the page
constexpr int kPageTop = 30;

// A device-independent bitmap header for the stored rows, in local memory, with the palette.
struct PrintHeader {
  BITMAPINFOHEADER header;
  RGBQUAD colours[256];
};

struct LocalHeader {
  HLOCAL handle = nullptr;
  PrintHeader* p = nullptr;
};

PrintHeader* NewHeader(const GraphDataStruct* gd, LocalHeader* out) {
  HLOCAL h = LocalAlloc(LMEM_FIXED, sizeof(PrintHeader));
  if (h == nullptr) return nullptr;
  auto* p = static_cast<PrintHeader*>(LocalLock(h));
  if (p == nullptr) {
    LocalFree(h);
    return nullptr;
  }
  out->handle = h;
  out->p = p;
  std::memset(p, 0, sizeof *p);
  p->header.biSize = sizeof(BITMAPINFOHEADER);
  p->header.biWidth = gd->Width;
  p->header.biPlanes = 1;
  p->header.biBitCount = gd->DibBits;
  p->header.biCompression = BI_RGB;
  for (int i = 0; i < 256; ++i) {
    p->colours[i] = RGBQUAD{gd->Palette[i][2], gd->Palette[i][1], gd->Palette[i][0], 0};
  }
  return p;
}

void FreeHeader(LocalHeader* h) {
  if (h->handle == nullptr) return;
  LocalUnlock(h->handle);
  LocalFree(h->handle);
}

const BITMAPINFO* Info(const PrintHeader* p) {
  return reinterpret_cast<const BITMAPINFO*>(p);
}

// The printed size of a w x h print rectangle: `wanted` printer pixels per picture pixel, or less
// so that it fits the printable area (HORZRES x VERTRES from the printable corner, the device
// origin) with the margin `marginX`, `marginY` on every side.
SIZE PrintedSize(HDC printer, int w, int h, int wanted, int marginX, int marginY) {
  const int64_t availW = std::max(1, GetDeviceCaps(printer, HORZRES) - 2 * marginX);
  const int64_t availH = std::max(1, GetDeviceCaps(printer, VERTRES) - 2 * marginY);
  int64_t dw = int64_t{w} * wanted, dh = int64_t{h} * wanted;
  if (dw > availW || dh > availH) {
    if (availW * h <= availH * w) {
      dw = availW, dh = std::max<int64_t>(1, availW * h / w);
    } else {
      dh = availH, dw = std::max<int64_t>(1, availH * w / h);
    }
  }
  return SIZE{static_cast<LONG>(dw), static_cast<LONG>(dh)};
}

RECT PrintRect(const GraphDataStruct* gd, WPARAM wParam) {
  if (wParam == PRINT_ALL) return RECT{0, 0, gd->Width, gd->Height};
  return MarkedPictureRect(gd);
}

// The picture a print began with. The job lets messages through while it runs, and an open or
// a page change among them replaces the picture (and its row length) under the print: the print
// then stops and is aborted rather than read rows of another picture into its buffers.
struct PrintedPicture {
  explicit PrintedPicture(const GraphDataStruct* gd)
      : gd_(gd), bits_(gd->hBits), serial_(gd->PictureSerial), rowBytes_(gd->BytesPerRow) {}
  bool Same() const {
    return gd_->hBits == bits_ && gd_->PictureSerial == serial_ && gd_->BytesPerRow == rowBytes_;
  }

 private:
  const GraphDataStruct* gd_;
  HGLOBAL bits_;
  DWORD serial_;
  WORD rowBytes_;
};

}  // namespace

int DrawPrintBand(HDC printer, const RECT& page, const RECT& band, const BITMAPINFO* header,
                  int columns, const BYTE* bits, int left) {
  RECT r;
  if (!IntersectRect(&r, &page, &band)) return 1;
  // The page spans `columns` picture columns.
  const int64_t pageW = std::max<int64_t>(1, page.right - page.left);
  int srcLeft = left + static_cast<int>((r.left - page.left) * int64_t{columns} / pageW);
  int srcRight =
      left + static_cast<int>(((r.right - page.left) * int64_t{columns} + pageW - 1) / pageW);
  int drawn =
      StretchDIBits(printer, r.left, r.top, r.right - r.left, r.bottom - r.top, srcLeft, 0,
                    srcRight - srcLeft, r.bottom - r.top, bits, header, DIB_RGB_COLORS, SRCCOPY);
  return drawn == 0 ? 0 : 1;
}

void PrintPicture(HWND hwnd, HDC printer, GraphDataStruct* gd, WPARAM wParam) {
  const RECT pr = PrintRect(gd, wParam);
  const int w = pr.right - pr.left, h = pr.bottom - pr.top;
  const size_t rowBytes = gd->BytesPerRow;
  HGLOBAL hStrip = GlobalAlloc(GMEM_MOVEABLE, DWORD(kStripRows * rowBytes));
  HGLOBAL hRow = GlobalAlloc(GMEM_MOVEABLE, DWORD(rowBytes));
  LocalHeader local;
  PrintHeader* header = NewHeader(gd, &local);
  BYTE* strip = hStrip ? static_cast<BYTE*>(GlobalLock(hStrip)) : nullptr;
  BYTE* row = hRow ? static_cast<BYTE*>(GlobalLock(hRow)) : nullptr;
  if (w > 0 && h > 0 && strip != nullptr && row != nullptr && header != nullptr) {
    HCURSOR oldCursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    frame::PrintJob job(hwnd, gd, &gd->printflag, printer, gd->ViewFile);
    printer = nullptr;  // the job deletes it
    const PrintedPicture picture(gd);
    // The rows are fetched from the picture block; a block that cannot be had aborts.
    if (job.Started() && GlobalLock(gd->hBits) == nullptr) job.Fail();
    if (job.Going()) {
      GlobalUnlock(gd->hBits);
      const int z = std::max<int>(1, gd->Zoom);
      const SIZE size = PrintedSize(job.Dc(), w, h, kScale * z, kPageLeft, kPageTop);
      // Picture row k of the rectangle starts at printer row kPageTop + k * size.cy / h.
      auto rowAt = [&](int k) { return kPageTop + static_cast<int>(int64_t{k} * size.cy / h); };
      for (int printed = 0; printed < h;) {
        const int n = std::min(kStripRows, h - printed);
        // Bottom-up: the strip's first (top) row goes last in the buffer.
        for (int k = 0; k < n; ++k) {
          GetPictureRow(gd, row, pr.top + printed + k);
          std::memcpy(strip + size_t(n - 1 - k) * rowBytes, row, rowBytes);
        }
        header->header.biHeight = n;
        StretchDIBits(job.Dc(), kPageLeft, rowAt(printed), size.cx,
                      rowAt(printed + n) - rowAt(printed), pr.left, 0, w, n, strip, Info(header),
                      DIB_RGB_COLORS, SRCCOPY);
        printed += n;
        // Between strips the host may cancel, close the window or change the picture.
        if (printed < h && !frame::DrainWhileAlive(gd)) break;
        if (!picture.Same()) job.Fail();
        if (!job.Going()) break;
      }
    }
    SetCursor(oldCursor);
  }
  if (printer != nullptr) DeleteDC(printer);
  if (strip != nullptr) GlobalUnlock(hStrip);
  if (row != nullptr) GlobalUnlock(hRow);
  if (hStrip != nullptr) GlobalFree(hStrip);
  if (hRow != nullptr) GlobalFree(hRow);
  FreeHeader(&local);
}

void PrintPictureBanded(HWND hwnd, HDC printer, GraphDataStruct* gd, WPARAM wParam) {
  const RECT pr = PrintRect(gd, wParam);
  const int w = pr.right - pr.left, h = pr.bottom - pr.top;
  const size_t rowBytes = gd->BytesPerRow;
  HGLOBAL hRow = GlobalAlloc(GMEM_MOVEABLE, DWORD(rowBytes));
  LocalHeader local;
  PrintHeader* header = NewHeader(gd, &local);
  BYTE* row = hRow ? static_cast<BYTE*>(GlobalLock(hRow)) : nullptr;
  if (w > 0 && h > 0 && row != nullptr && header != nullptr) {
    HCURSOR oldCursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    SetStretchBltMode(printer, COLORONCOLOR);
    // The zoom factor does not enter banded printing.
    const SIZE size = PrintedSize(printer, w, h, kScale, 0, 0);
    const RECT page{0, 0, size.cx, size.cy};
    frame::PrintJob job(hwnd, gd, &gd->printflag, printer, gd->ViewFile);
    printer = nullptr;  // the job deletes it
    const PrintedPicture picture(gd);
    WORD query = NEXTBAND;
    const bool bands = job.Started() && Escape(job.Dc(), QUERYESCSUPPORT, sizeof query,
                                               reinterpret_cast<LPCSTR>(&query), nullptr) > 0;
    query = BANDINFO;
    const bool bandInfo = bands && Escape(job.Dc(), QUERYESCSUPPORT, sizeof query,
                                          reinterpret_cast<LPCSTR>(&query), nullptr) > 0;
    int remaining = size.cy;
    RECT band{};
    // Without NEXTBAND nothing is drawn: the document is ended empty.
    while (bands && job.NextBand(&band)) {
      // NEXTBAND let messages through: the picture may have changed.
      if (!picture.Same()) {
        job.Fail();
        break;
      }
      if (bandInfo) {
        BANDINFOSTRUCT in{TRUE, TRUE, page};
        BANDINFOSTRUCT out{TRUE, TRUE, page};
        Escape(job.Dc(), BANDINFO, sizeof in, reinterpret_cast<LPCSTR>(&in), &out);
        if (!out.fGraphics) continue;
      }
      int bandRows = band.bottom - band.top;
      if (remaining < bandRows) {
        bandRows = remaining;
        band.bottom = band.top + remaining;
      }
      if (remaining <= 0 || bandRows <= 0) continue;
      HGLOBAL hBand = GlobalAlloc(GMEM_MOVEABLE, DWORD(bandRows * rowBytes + 1));
      BYTE* bits = hBand ? static_cast<BYTE*>(GlobalLock(hBand)) : nullptr;
      if (bits == nullptr) {
        // No memory for this band: it stays empty.
        if (hBand != nullptr) GlobalFree(hBand);
        continue;
      }
      // One stored row per printer row, bottom-up: printer row p of the page shows picture
      // row top + p x h / page height (top + p / 5 at full size).
      for (int p = 0; p < bandRows; ++p) {
        int64_t pageRow = band.top - page.top + p;
        int y = std::min(pr.top + static_cast<int>(pageRow * h / size.cy), int(pr.bottom) - 1);
        GetPictureRow(gd, row, y);
        std::memcpy(bits + size_t(bandRows - 1 - p) * rowBytes, row, rowBytes);
        --remaining;
      }
      header->header.biHeight = bandRows;
      const bool drawn = DrawPrintBand(job.Dc(), page, band, Info(header), w, bits, pr.left) != 0;
      GlobalUnlock(hBand);
      GlobalFree(hBand);
      if (!drawn) {
        job.Fail();
        break;
      }
    }
    SetCursor(oldCursor);
  }
  if (printer != nullptr) DeleteDC(printer);
  if (row != nullptr) GlobalUnlock(hRow);
  if (hRow != nullptr) GlobalFree(hRow);
  FreeHeader(&local);
}

void PrintGraph(HWND hwnd, GraphDataStruct* gd, HDC printer, WPARAM wParam) {
  if (GetDeviceCaps(printer, RASTERCAPS) & RC_BANDING) {
    PrintPictureBanded(hwnd, printer, gd, wParam);
  } else {
    PrintPicture(hwnd, printer, gd, wParam);
  }
}
