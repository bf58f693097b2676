// The platform's own interface for hosts and tests: what the classic interface has no call for
// (the screen's size and depth, where message boxes go, what was drawn, printers that write PDF
// files, switches that make chosen operations fail).
#pragma once

#include "types.h"

// ---- Message boxes, input, failures (window manager and kernel) ----------------------------

// Where message boxes go. The hook answers the button pressed (IDOK). With no hook, caption and
// text are printed on standard error and the box answers IDOK at once.
typedef int (*TessMessageBoxHook)(void* context, HWND owner, LPCSTR text, LPCSTR caption,
                                  UINT style);
TESS_API void TessSetMessageBoxHook(TessMessageBoxHook hook, void* context);

// The left button's state as GetAsyncKeyState and the drag loops see it.
TESS_API void TessSetKeyState(int virtualKey, BOOL down);

// Makes global and local allocations fail: the `nth` allocation from now (1 = the next one)
// and, when `count` > 1, that many in a row; `nth` 0 turns the switch off.
TESS_API void TessFailAllocation(int nth, int count);
// Live global/local blocks, their bytes, and allocation attempts since start (leak checks).
TESS_API void TessMemoryStats(DWORD* liveBlocks, uint64_t* liveBytes, uint64_t* allocations);
// Files opened through OpenFile/_lopen/LZOpenFile and not yet closed.
TESS_API int TessOpenFileCount();
// The user profile file (ini format) GetProfileInt/GetProfileString read: the file the
// environment variable TESS_PROFILE names, else $XDG_CONFIG_HOME/tessaline/profile.ini, else
// ~/.config/tessaline/profile.ini. A host or test may name another file (NULL: back to that).
TESS_API void TessSetProfilePath(LPCSTR path);

// ---- Screen, drawing, printing, clipboard (drawing engine) ---------------------------------

// The one screen surface every window is a rectangle of. depth is 1, 4, 8 or 24 bits per pixel.
TESS_API void TessSetScreen(int width, int height, int depth);
TESS_API BOOL TessSaveScreenPNG(LPCSTR path);
TESS_API BOOL TessSaveWindowPNG(HWND hwnd, LPCSTR path);  // the client area as shown
TESS_API BOOL TessSaveBitmapPNG(HBITMAP bitmap, LPCSTR path);
