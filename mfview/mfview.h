// The metafile viewer ZOKWMF, one source tree built twice: ZKWMFM keeps the metafile and plays
// it at every paint; ZKWMF renders it once and hands the picture to the imaging library. What
// both builds share is here: reading the file, the render bitmap, the selection frame, copy
// and the printed size.
#pragma once

#include <tess/win.h>

#include <cstdint>

namespace mfview {

// The picture as both builds keep it. The plain build's record is this; the imaging build adds
// its image fields.
struct WMFDataStruct {
  int16_t bRender;  // render the picture into hBmpRender at the next paint
  HWND hWndView;
  RECT rcBounds;  // the picture's box in its own logical units
  char ViewFile[TESS_MAX_PATH];
  HMETAFILE hMF;
  int16_t Zoom;  // 1..5
  int RenderWidth, RenderHeight;
  int PictureWidth, PictureHeight;  // the picture's own part of the render bitmap
  int XOrg, YOrg;                   // viewport origin: minus the scroll positions
  int16_t bLButtonDown;
  RECT rcMark;  // selection in client pixels
  HBITMAP hBmpRender;
  int16_t printflag;
  // Imaging build only.
  HANDLE hImage;
  int ImageWidth, ImageHeight;  // zoomed
  HBITMAP hBmpMark;
};

// Opens the file read-only and loads the metafile: a placeable one (22-byte header with its
// checksum) or a plain one, whose box comes from its window origin and extent records. Frees
// what the record held first. Answers 1, or 0 with the refusal reason set.
int OpenMetafile(HWND hwnd, WMFDataStruct* md, const char* path);

// Renders the metafile into a new white bitmap of RenderWidth x RenderHeight compatible with
// `hdc`, fitted isotropically; answers the bitmap or nullptr. On a true-colour bitmap the
// picture is drawn SmoothScale times as large and shrunk by averaging (thin pens, hatches and
// bitmap pixels kept to whole pixels of the render size), so that edges and text are smooth.
HBITMAP RenderMetafile(WMFDataStruct* md, HDC hdc);

// How many times as large the picture is drawn before it is shrunk to width x height: the
// largest k of 2..kMaxSmoothScale whose k x k times larger bitmap stays within
// kSmoothPixelBudget pixels, else 1 (drawn as it is shown); always 1 below 24 bits per pixel.
constexpr int kMaxSmoothScale = 4;
constexpr uint64_t kSmoothPixelBudget = 16u << 20;
int SmoothScale(int width, int height, int bitsPerPixel);

// Sets the mapping that shows the picture's box at `width` x `height` device pixels with its
// top left corner at (x, y).
void MapPicture(HDC hdc, const RECT& box, int x, int y, int width, int height);

// The XOR selection frame (dashed, width 2, grey, hollow) on `hdc`, and on the window.
void DrawMarkFrame(HDC hdc, const RECT& mark);
void DrawFrameOnWindow(HWND hwnd, const RECT& mark);
bool MarkExists(const RECT& mark);

// Follows the mouse from (x, y) until the button is let go, drawing the frame; answers false
// when the window went away meanwhile.
bool TrackSelection(WMFDataStruct* md, int x, int y);

// Copies the selected part of the picture as shown at zoom `zoom` and origin (xOrg, yOrg), or
// the whole picture at that zoom when nothing is selected, to the clipboard as CF_BITMAP.
void CopyPicture(WMFDataStruct* md, int zoom, int xOrg, int yOrg, int pictureWidth,
                 int pictureHeight);

// 1044: the frame taken away, the picture as shown copied, the frame put back.
void CopyShown(HWND hwnd, WMFDataStruct* md);

// 1049: the zoom factor from wParam 301..305, the selection cleared (and the host told), the
// scroll ranges set by `setRanges` and the window repainted.
void ZoomTo(HWND hwnd, WMFDataStruct* md, WPARAM wParam,
            void (*setRanges)(HWND hwnd, WMFDataStruct* md));

// A packed DIB (BITMAPINFOHEADER, colour table, bits) of a bitmap, in a moveable block.
HGLOBAL DibFromBitmap(HBITMAP bitmap);

// The largest rectangle of the aspect of width x height that fits the printer's page, centred.
RECT FitToPage(HDC printer, int width, int height);

// Prints the render bitmap fitted to the page; an empty page when nothing is rendered.
void PrintRendered(HWND hwnd, WMFDataStruct* md, HDC printer);

void ReleasePicture(WMFDataStruct* md);

constexpr int kFrameWidth = 2;
constexpr COLORREF kFrameColour = RGB(155, 155, 155);

}  // namespace mfview
