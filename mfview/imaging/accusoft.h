// The imaging library the metafile viewer's imaging build loads and calls by ordinal: images
// made from a bitmap and palette, their size, drawing and printing them zoomed. Every call is
// logged for tests.
#pragma once

#include <tess/win.h>

namespace accusoft {

// The ordinals.
enum : WORD {
  kImageFromBitmap = 42,  // (bitmap, palette) -> image
  kImageSize = 6,         // (image, int* width, int* height, int* fourth)
  kSetView = 9,           // (image, x scroll, y scroll, zoomed width, zoomed height)
  kPrepareDc = 10,        // (image, dc)
  kDrawBitmap = 20,       // (bitmap, dc, x scroll, y scroll): zoom 1
  kDrawImage = 2,         // (image, dc, x scroll, y scroll, zoomed width, zoomed height)
  kPrintImage = 39,       // (image, printer dc, x, y, width, height)
  kReleaseImage = 43,     // (image): frees it
};

using ImageFromBitmapFn = HANDLE (*)(HBITMAP, HPALETTE);
using ImageSizeFn = int (*)(HANDLE, int*, int*, int*);
using SetViewFn = int (*)(HANDLE, int, int, int, int);
using PrepareDcFn = int (*)(HANDLE, HDC);
using DrawBitmapFn = int (*)(HBITMAP, HDC, int, int);
using DrawImageFn = int (*)(HANDLE, HDC, int, int, int, int);
using PrintImageFn = int (*)(HANDLE, HDC, int, int, int, int);
using ReleaseImageFn = int (*)(HANDLE);

// One logged call: the ordinal and up to six arguments as integers.
struct Call {
  int ordinal;
  long long args[6];
};

}  // namespace accusoft

// The call log and the count of live images, found by name.
extern "C" TESS_EXPORT int AccusoftCallCount();
extern "C" TESS_EXPORT BOOL AccusoftGetCall(int index, accusoft::Call* out);
extern "C" TESS_EXPORT void AccusoftClearCalls();
extern "C" TESS_EXPORT int AccusoftLiveImages();
