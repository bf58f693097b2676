// Window manager: classes, windows, messages, painting cycle, scroll bars, input, clipboard,
// message boxes.
#pragma once

#include "types.h"

// A class registered by a loaded module goes when that module does: FreeLibrary, and a LoadLibrary
// whose LIBMAIN answers 0, drop its classes before the library is unmapped.
TESS_API BOOL RegisterClass(const WNDCLASS* wc);
TESS_API BOOL UnregisterClass(LPCSTR name, HINSTANCE h);
TESS_API BOOL GetClassInfo(HINSTANCE h, LPCSTR name, WNDCLASS* wc);

TESS_API HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                           int width, int height, HWND parent, HMENU menu, HINSTANCE h,
                           LPVOID param);
TESS_API BOOL DestroyWindow(HWND hwnd);
TESS_API BOOL IsWindow(HWND hwnd);
TESS_API BOOL IsWindowVisible(HWND hwnd);
TESS_API BOOL ShowWindow(HWND hwnd, int cmd);
TESS_API LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
TESS_API LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Window slots: word 0 and long 2 of the extra bytes; each holds a native-width value.
TESS_API UINT_PTR SetWindowWord(HWND hwnd, int offset, UINT_PTR value);
// Keep the answer in a pointer-sized variable: a handle 0x7F0012345678 squeezed into a 16-bit WORD
// would be left as 0x5678.
TESS_API UINT_PTR GetWindowWord(HWND hwnd, int offset);
TESS_API LONG_PTR SetWindowLong(HWND hwnd, int offset, LONG_PTR value);
TESS_API LONG_PTR GetWindowLong(HWND hwnd, int offset);
TESS_API HWND GetParent(HWND hwnd);
TESS_API HINSTANCE GetWindowInstance(HWND hwnd);

// The answer comes from the window procedure, so it has run by the time this returns; PostMessage
// only queues, and its BOOL tells nothing of the outcome.
TESS_API LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
TESS_API BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
TESS_API void PostQuitMessage(int code);
// Answers FALSE for WM_QUIT, which is what ends a message loop after PostQuitMessage.
TESS_API BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last);
TESS_API BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove);
// Call before DispatchMessage: character messages are made here from key messages.
TESS_API BOOL TranslateMessage(const MSG* msg);
TESS_API LRESULT DispatchMessage(const MSG* msg);

TESS_API void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
TESS_API void ValidateRect(HWND hwnd, const RECT* rect);
TESS_API BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
TESS_API void UpdateWindow(HWND hwnd);
// The DC is clipped to the update region as well as the visible client area, so drawing elsewhere
// in the window has no effect. Pair each call with EndPaint.
TESS_API HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
TESS_API void EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
TESS_API void ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip);

TESS_API void GetClientRect(HWND hwnd, RECT* rect);
TESS_API void GetWindowRect(HWND hwnd, RECT* rect);
TESS_API void MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
// Converts in place: with the client origin at screen (100, 50), the point (5, 5) becomes (105,
// 55).
TESS_API void ClientToScreen(HWND hwnd, POINT* pt);
TESS_API void ScreenToClient(HWND hwnd, POINT* pt);
TESS_API BOOL EnableWindow(HWND hwnd, BOOL enable);
TESS_API BOOL IsWindowEnabled(HWND hwnd);
TESS_API HWND SetFocus(HWND hwnd);
TESS_API HWND GetFocus();
TESS_API HWND SetCapture(HWND hwnd);
TESS_API void ReleaseCapture();
TESS_API HWND GetCapture();

TESS_API void GetCursorPos(POINT* pt);
TESS_API void SetCursorPos(int x, int y);
TESS_API int GetAsyncKeyState(int key);
TESS_API int GetKeyState(int key);
TESS_API HCURSOR LoadCursor(HINSTANCE h, LPCSTR name);
TESS_API HICON LoadIcon(HINSTANCE h, LPCSTR name);
TESS_API HCURSOR SetCursor(HCURSOR cursor);
TESS_API HCURSOR GetCursor();
TESS_API int ShowCursor(BOOL show);
TESS_API void MessageBeep(UINT type);
// Takes the bare COLOR_x index, whereas a class background brush names the same colour as COLOR_x
// + 1.
TESS_API COLORREF GetSysColor(int index);
// Sets `count` system colours: indexes[i] (COLOR_x) becomes values[i]; other indexes are
// passed over. A host sets the highlight colours from its desktop's theme this way.
TESS_API void SetSysColors(int count, const int* indexes, const COLORREF* values);
TESS_API int GetSystemMetrics(int index);

// Scroll bars. Ranges are 32-bit here (beyond the old 32,767); equal limits hide a bar.
TESS_API int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
TESS_API int GetScrollPos(HWND hwnd, int bar);
// Both limits are reachable positions: to scroll 100 lines with 20 in view, the range is 0 to 80,
// not 0 to 100.
TESS_API void SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw);
TESS_API void GetScrollRange(HWND hwnd, int bar, int* min, int* max);
TESS_API void ShowScrollBar(HWND hwnd, int bar, BOOL show);

TESS_API int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style);

// Rectangles, with exclusive right and bottom edges.
TESS_API void SetRect(RECT* r, int left, int top, int right, int bottom);
TESS_API void SetRectEmpty(RECT* r);
TESS_API void CopyRect(RECT* dst, const RECT* src);
TESS_API BOOL IsRectEmpty(const RECT* r);
// Rectangles that only touch don't intersect: {0,0,10,10} and {10,0,20,10} share no pixel, as
// column 10 lies outside the first.
TESS_API BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b);
TESS_API BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b);
TESS_API void OffsetRect(RECT* r, int dx, int dy);
// Each edge moves, so the width grows by twice dx: {10,10,20,20} by (2, 3) becomes {8,7,22,23}.
TESS_API void InflateRect(RECT* r, int dx, int dy);
TESS_API BOOL PtInRect(const RECT* r, POINT pt);
TESS_API BOOL EqualRect(const RECT* a, const RECT* b);

// Clipboard.
TESS_API BOOL OpenClipboard(HWND hwnd);
TESS_API BOOL CloseClipboard();
TESS_API BOOL EmptyClipboard();
// On success the block belongs to the clipboard, so the caller must not free it.
TESS_API HANDLE SetClipboardData(UINT format, HANDLE data);
// The handle stays the clipboard's: copy the data out before CloseClipboard and don't free it.
TESS_API HANDLE GetClipboardData(UINT format);
TESS_API BOOL IsClipboardFormatAvailable(UINT format);
TESS_API HWND GetClipboardOwner();
TESS_API HWND GetOpenClipboardWindow();
