// The imaging library: an image is a 24-bit copy of a bitmap's pixels, drawn and printed
// through StretchDIBits.
#include "accusoft.h"

#include <tess/kernel.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

namespace {

// The address of an Image is the handle callers get. Each row in bits is padded to 4 bytes.
struct Image {
  int width = 0, height = 0;
  BITMAPINFO info{};
  std::vector<BYTE> bits;  // bottom-up 24-bit rows
};

// Allocated once and not destroyed, so the log stays usable even while the process shuts down.
std::vector<accusoft::Call>& Log() {
  static auto* log = new std::vector<accusoft::Call>();
  return *log;
}
// The images handed out and not yet released; Find accepts a handle only if it is in here.
std::set<Image*>& Live() {
  static auto* live = new std::set<Image*>();
  return *live;
}

// Keeps the first six arguments and leaves missing ones at 0. After 65536 entries further calls
// are no longer logged, but they still do their work.
void Record(int ordinal, std::initializer_list<long long> args) {
  accusoft::Call c{ordinal, {}};
  int i = 0;
  for (long long a : args)
    if (i < 6) c.args[i++] = a;
  if (Log().size() < 65536) Log().push_back(c);
}

long long Num(const void* p) {
  return static_cast<long long>(reinterpret_cast<uintptr_t>(p));
}

// The handle is looked up by address and not dereferenced, so null or an already released handle
// gives null.
Image* Find(HANDLE h) {
  auto* img = static_cast<Image*>(h);
  return Live().count(img) ? img : nullptr;
}

// Copies the pixels, so the image doesn't depend on the bitmap afterwards. Null is returned for a
// missing or empty bitmap, for lack of memory and when no lines could be read.
HANDLE ImageFromBitmap(HBITMAP bitmap, HPALETTE palette) noexcept {
  Record(accusoft::kImageFromBitmap, {Num(bitmap), Num(palette)});
  BITMAP bm{};
  if (bitmap == nullptr || !GetObject(bitmap, sizeof bm, &bm) || bm.bmWidth <= 0 ||
      bm.bmHeight <= 0)
    return nullptr;
  auto* img = new (std::nothrow) Image();
  if (img == nullptr) return nullptr;
  img->width = bm.bmWidth;
  img->height = bm.bmHeight;
  img->info.bmiHeader = BITMAPINFOHEADER{
      sizeof(BITMAPINFOHEADER), bm.bmWidth, bm.bmHeight, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  // Bytes per row, rounded up to 4: 5 pixels take 15 bytes and get 16.
  size_t stride = ((static_cast<size_t>(bm.bmWidth) * 24 + 31) / 32) * 4;
  // The function is noexcept, so a failed allocation that got out would end the program.
  try {
    img->bits.resize(stride * bm.bmHeight);
  } catch (...) {
    delete img;
    return nullptr;
  }
  HDC screen = GetDC(nullptr);
  HPALETTE old = palette ? SelectPalette(screen, palette, FALSE) : nullptr;
  int lines =
      GetDIBits(screen, bitmap, 0, bm.bmHeight, img->bits.data(), &img->info, DIB_RGB_COLORS);
  if (old != nullptr) SelectPalette(screen, old, FALSE);
  ReleaseDC(nullptr, screen);
  if (lines == 0) {
    delete img;
    return nullptr;
  }
  // Registered only when complete, so Find can't return a half-built image.
  Live().insert(img);
  return img;
}

// Each output pointer may be null. For an unknown handle the outputs stay untouched and 0 is
// returned; fourth receives the 24 bits per pixel.
int ImageSize(HANDLE h, int* width, int* height, int* fourth) noexcept {
  Record(accusoft::kImageSize, {Num(h)});
  Image* img = Find(h);
  if (img == nullptr) return 0;
  if (width) *width = img->width;
  if (height) *height = img->height;
  if (fourth) *fourth = 24;
  return 1;
}

// Logs the call and tells whether the handle is live; the view is not stored. DrawImage takes its
// rectangle from its own arguments.
int SetView(HANDLE h, int x, int y, int w, int hgt) noexcept {
  Record(accusoft::kSetView, {Num(h), x, y, w, hgt});
  return Find(h) != nullptr;
}

int PrepareDc(HANDLE h, HDC dc) noexcept {
  Record(accusoft::kPrepareDc, {Num(h), Num(dc)});
  return Find(h) != nullptr;
}

// Takes a bitmap rather than an image handle and copies it unscaled, so it works without a live
// image.
int DrawBitmap(HBITMAP bitmap, HDC dc, int x, int y) noexcept {
  Record(accusoft::kDrawBitmap, {Num(bitmap), Num(dc), x, y});
  BITMAP bm{};
  if (bitmap == nullptr || !GetObject(bitmap, sizeof bm, &bm)) return 0;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bitmap);
  BOOL ok = BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
  return ok;
}

// Shared by drawing and printing. The null that Find returns for an unknown handle is caught here,
// so the callers pass it on unchecked.
int Stretch(Image* img, HDC dc, int x, int y, int w, int h) {
  if (img == nullptr || w <= 0 || h <= 0) return 0;
  return StretchDIBits(dc, x, y, w, h, 0, 0, img->width, img->height, img->bits.data(), &img->info,
                       DIB_RGB_COLORS, SRCCOPY) != 0;
}

int DrawImage(HANDLE h, HDC dc, int x, int y, int w, int hgt) noexcept {
  Record(accusoft::kDrawImage, {Num(h), Num(dc), x, y, w, hgt});
  return Stretch(Find(h), dc, x, y, w, hgt);
}

int PrintImage(HANDLE h, HDC dc, int x, int y, int w, int hgt) noexcept {
  Record(accusoft::kPrintImage, {Num(h), Num(dc), x, y, w, hgt});
  return Stretch(Find(h), dc, x, y, w, hgt);
}

// The handle leaves the set before the image is deleted, so a second release finds nothing and
// returns 0.
int ReleaseImage(HANDLE h) noexcept {
  Record(accusoft::kReleaseImage, {Num(h)});
  Image* img = Find(h);
  if (img == nullptr) return 0;
  Live().erase(img);
  delete img;
  return 1;
}

}  // namespace

// Exported by name for the ordinal table, which the platform's loader reads.
extern "C" {
// The exported names must match the strings in TessOrdinals letter for letter, since the loader
// finds them by name.
TESS_EXPORT HANDLE ACCUSOFT_IMAGEFROMBITMAP(HBITMAP b, HPALETTE p) noexcept {
  return ImageFromBitmap(b, p);
}
TESS_EXPORT int ACCUSOFT_IMAGESIZE(HANDLE h, int* w, int* ht, int* f) noexcept {
  return ImageSize(h, w, ht, f);
}
TESS_EXPORT int ACCUSOFT_SETVIEW(HANDLE h, int x, int y, int w, int ht) noexcept {
  return SetView(h, x, y, w, ht);
}
TESS_EXPORT int ACCUSOFT_PREPAREDC(HANDLE h, HDC dc) noexcept {
  return PrepareDc(h, dc);
}
TESS_EXPORT int ACCUSOFT_DRAWBITMAP(HBITMAP b, HDC dc, int x, int y) noexcept {
  return DrawBitmap(b, dc, x, y);
}
TESS_EXPORT int ACCUSOFT_DRAWIMAGE(HANDLE h, HDC dc, int x, int y, int w, int ht) noexcept {
  return DrawImage(h, dc, x, y, w, ht);
}
TESS_EXPORT int ACCUSOFT_PRINTIMAGE(HANDLE h, HDC dc, int x, int y, int w, int ht) noexcept {
  return PrintImage(h, dc, x, y, w, ht);
}
TESS_EXPORT int ACCUSOFT_RELEASEIMAGE(HANDLE h) noexcept {
  return ReleaseImage(h);
}

// Ties each ordinal to its exported name; the viewer binds by the same constants. The entry with 0
// ends the table.
TESS_EXPORT const TessOrdinalEntry TessOrdinals[] = {
    {accusoft::kImageFromBitmap, "ACCUSOFT_IMAGEFROMBITMAP"},
    {accusoft::kImageSize, "ACCUSOFT_IMAGESIZE"},
    {accusoft::kSetView, "ACCUSOFT_SETVIEW"},
    {accusoft::kPrepareDc, "ACCUSOFT_PREPAREDC"},
    {accusoft::kDrawBitmap, "ACCUSOFT_DRAWBITMAP"},
    {accusoft::kDrawImage, "ACCUSOFT_DRAWIMAGE"},
    {accusoft::kPrintImage, "ACCUSOFT_PRINTIMAGE"},
    {accusoft::kReleaseImage, "ACCUSOFT_RELEASEIMAGE"},
    {0, nullptr},
};
}

int AccusoftCallCount() {
  return static_cast<int>(Log().size());
}
// Copies the entry out, so the result stays valid after the log grows or is cleared. A bad index
// or null pointer gives FALSE.
BOOL AccusoftGetCall(int index, accusoft::Call* out) {
  if (index < 0 || index >= AccusoftCallCount() || out == nullptr) return FALSE;
  *out = Log()[static_cast<size_t>(index)];
  return TRUE;
}
// Empties the log and leaves live images alone, which also makes room again after the limit was
// reached.
void AccusoftClearCalls() {
  Log().clear();
}
// Counts images created and not yet released, so a value that stays above its starting level shows
// a handle still held.
int AccusoftLiveImages() {
  return static_cast<int>(Live().size());
}
