// Seams between the parts of the platform layer: the window manager (user/) and the drawing
// engine (gdi/). Nothing here is visible outside the library.
#pragma once

#include <tess/win.h>

#include <string>

namespace tess {

// ---- Provided by the window manager (user/) -------------------------------------------------

// The window's client area in screen coordinates, and the part of it that is visible (clipped
// to every ancestor's client area). Answers false for a window that is not shown.
bool WindowClientOnScreen(HWND hwnd, RECT* clientOnScreen, RECT* visibleOnScreen);
// Called by the module loader when a library is unloaded: its classes go with it.
void UnregisterModuleClasses(HINSTANCE module);
// The window's class background brush (a stock or created brush, or COLOR_x + 1 resolved).
HBRUSH WindowClassBrush(HWND hwnd);
// Draws the frames and scroll bars of every shown window, parents before children, each level
// in creation order: called when the screen is first made, since until then nothing is drawn.
void DrawAllNonClient();

// ---- Provided by the file calls (kernel/) ---------------------------------------------------

// Counts a descriptor opened elsewhere in the layer as an open file (closed by _lclose).
void AdoptOpenFile(int fd);

// A module of the layer loaded on first use from the platform library's own directory (the
// sound player, the compound-file reader): the address of its exported `symbol`, or nullptr with
// the loader's reason in `*error`.
void* LoadPlatformModule(const char* file, const char* symbol, std::string* error);

// ---- Provided by the drawing engine (gdi/) --------------------------------------------------

// A DC for the client area of `hwnd` with the default attributes, clipped to the visible
// client area and, when `count` > 0, to the union of `clipRects` (client coordinates: the
// update region BeginPaint hands over).
HDC CreateWindowDC(HWND hwnd, const RECT* clipRects, int count);
void DestroyWindowDC(HDC hdc);
// Moves the pixels of `rectOnScreen` by (dx, dy) within `clipOnScreen`.
void ScrollScreenPixels(const RECT& rectOnScreen, const RECT& clipOnScreen, int dx, int dy);
// The screen's size in pixels.
int ScreenWidth();
int ScreenHeight();
// Fills a rectangle of the screen with a colour (scroll bars and window backgrounds the
// window manager draws itself). Before the screen is made nothing is filled: the screen draws
// every window's frame when it is made (DrawAllNonClient), so that a process that draws and
// reads nothing never fills one.
void FillScreenRect(const RECT& rectOnScreen, COLORREF colour);

}  // namespace tess
