// Placeholder definitions, weak, so that everything links while the layer is being built;
// a real definition anywhere in the library replaces its placeholder.
#include <tess/win.h>

// extern "C" keeps the symbol unmangled, so a strong definition takes over by name alone. The
// linker does not compare parameter or return types, so a signature changed here must be changed
// in the header and the strong definition too. Default visibility keeps the symbol exported even
// in a build that hides symbols by default.
extern "C" __attribute__((weak, visibility("default"))) HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) { return {}; }
// The empty braces value-initialise the return type, giving null for a pointer handle and 0 for an
// integer. Null means failure in the Windows contract, where the old block stays allocated, so a
// caller must not overwrite its only copy of h with this result.
extern "C" __attribute__((weak, visibility("default"))) HGLOBAL GlobalReAlloc(HGLOBAL h, DWORD bytes, UINT flags) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) LPVOID GlobalLock(HGLOBAL h) { return {}; }
// Windows also returns FALSE when the lock count reaches zero, so a loop that unlocks until it
// sees FALSE ends after one call.
extern "C" __attribute__((weak, visibility("default"))) BOOL GlobalUnlock(HGLOBAL h) { return {}; }
// Null is the success value here, the reverse of GlobalAlloc: Windows hands the handle back when
// it could not free it. LocalFree follows the same convention.
extern "C" __attribute__((weak, visibility("default"))) HGLOBAL GlobalFree(HGLOBAL h) { return {}; }
// A size of 0 makes a caller that copies GlobalSize(h) bytes copy nothing.
extern "C" __attribute__((weak, visibility("default"))) DWORD GlobalSize(HGLOBAL h) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) UINT GlobalFlags(HGLOBAL h) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) HGLOBAL GlobalHandle(LPCVOID p) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) HLOCAL LocalAlloc(UINT flags, UINT bytes) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) HLOCAL LocalFree(HLOCAL h) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) LPVOID LocalLock(HLOCAL h) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL LocalUnlock(HLOCAL h) { return {}; }
// A void placeholder needs an empty body, because returning a braced value from a void function
// does not compile.
extern "C" __attribute__((weak, visibility("default"))) void UnlockSegment(UINT segment) { }
// The result is 0, not the Windows failure value of -1, so a test against HFILE_ERROR takes this
// as an opened file. The OFSTRUCT is left as the caller passed it, with no path or error code
// filled in.
extern "C" __attribute__((weak, visibility("default"))) HFILE OpenFile(LPCSTR path, OFSTRUCT* of, UINT style) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) HFILE _lopen(LPCSTR path, int mode) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) HFILE _lcreat(LPCSTR path, int attribute) { return {}; }
// Zero bytes reads as end of file. A caller that took 0 from _lopen as a handle therefore leaves
// its read loop on the first pass, with the buffer unchanged.
extern "C" __attribute__((weak, visibility("default"))) UINT _lread(HFILE h, void* buffer, UINT bytes) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) LONG _hread(HFILE h, void* buffer, LONG bytes) { return {}; }
// The count written is 0, so a caller that asks for 512 bytes and compares the result with 512
// sees a short write.
extern "C" __attribute__((weak, visibility("default"))) UINT _lwrite(HFILE h, const void* buffer, UINT bytes) { return {}; }
// Position 0 is a valid offset, so measuring a file by seeking to its end gives a length of 0.
// TessFileLength gives -1 instead, which cannot be mistaken for a length.
extern "C" __attribute__((weak, visibility("default"))) LONG _llseek(HFILE h, LONG offset, int origin) { return {}; }
// Zero is the success value for a close, so the caller sees no error.
extern "C" __attribute__((weak, visibility("default"))) HFILE _lclose(HFILE h) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) HFILE LZOpenFile(LPCSTR path, OFSTRUCT* of, UINT style) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) void LZClose(HFILE h) { }
// Null satisfies both failure tests in use for this call: the comparison with null, and the 16-bit
// Windows rule that a result below 32 is an error code.
extern "C" __attribute__((weak, visibility("default"))) HINSTANCE LoadLibrary(LPCSTR name) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL FreeLibrary(HINSTANCE h) { return {}; }
// The caller must test for null before calling through the pointer.
extern "C" __attribute__((weak, visibility("default"))) FARPROC GetProcAddress(HINSTANCE h, LPCSTR name) { return {}; }
// The length is 0 and the buffer is not written, not even with a terminator. A caller that ignores
// the result must have initialised the buffer before reading it.
extern "C" __attribute__((weak, visibility("default"))) int GetModuleFileName(HINSTANCE h, LPSTR buffer, int size) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) HINSTANCE GetModuleHandle(LPCSTR name) { return {}; }
// The result is null and not proc itself, so a callback passed through here is lost unless the
// caller keeps the original pointer.
extern "C" __attribute__((weak, visibility("default"))) FARPROC MakeProcInstance(FARPROC proc, HINSTANCE h) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) void FreeProcInstance(FARPROC proc) { }
extern "C" __attribute__((weak, visibility("default"))) int LoadString(HINSTANCE h, UINT id, LPSTR buffer, int size) { return {}; }
// The variable arguments are not read, so no va_start is needed. The buffer keeps its old
// contents, and the returned 0 means no characters were formatted.
extern "C" __attribute__((weak, visibility("default"))) int wsprintf(LPSTR buffer, LPCSTR format, ...) { return 0; }
// The argument list is not consumed, and the va_end still belongs to the caller that started it.
extern "C" __attribute__((weak, visibility("default"))) int wvsprintf(LPSTR buffer, LPCSTR format, va_list args) { return {}; }
// The size argument is not consulted: even with size 1 or more, no terminator is stored at
// buffer[0].
extern "C" __attribute__((weak, visibility("default"))) int wsprintfn(LPSTR buffer, size_t size, LPCSTR format, ...) { return 0; }
extern "C" __attribute__((weak, visibility("default"))) int wvsprintfn(LPSTR buffer, size_t size, LPCSTR format, va_list args) { return 0; }
// This is the one placeholder that returns something other than zero or null. -1 separates an
// unknown length from an empty file, whose length is 0. The signed 64-bit type must be kept up to
// the test, since -1 stored in a 32-bit DWORD becomes 4294967295.
extern "C" __attribute__((weak, visibility("default"))) int64_t TessFileLength(HFILE h) { return -1; }
// Each string measures 0: for "abc", an allocation of lstrlen(s) + 1 asks for 1 byte, not 4.
extern "C" __attribute__((weak, visibility("default"))) int lstrlen(LPCSTR s) { return {}; }
// Windows returns dst from this call, and callers nest it on that basis. Here lstrcat(lstrcpy(buf,
// a), b) passes null as the first argument of lstrcat, and buf is unchanged.
extern "C" __attribute__((weak, visibility("default"))) LPSTR lstrcpy(LPSTR dst, LPCSTR src) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) LPSTR lstrcpyn(LPSTR dst, LPCSTR src, int size) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) LPSTR lstrcat(LPSTR dst, LPCSTR src) { return {}; }
// Zero means equal, so "a" and "b" compare as the same string and a table search stops at its
// first entry. lstrcmpi behaves alike.
extern "C" __attribute__((weak, visibility("default"))) int lstrcmp(LPCSTR a, LPCSTR b) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) int lstrcmpi(LPCSTR a, LPCSTR b) { return {}; }
// The result is null, not s, so a caller must go on using its own pointer. The text keeps its
// case.
extern "C" __attribute__((weak, visibility("default"))) LPSTR AnsiUpper(LPSTR s) { return {}; }
// The fallback is not passed through: a call with fallback 5 gets 0.
extern "C" __attribute__((weak, visibility("default"))) UINT GetProfileInt(LPCSTR section, LPCSTR key, int fallback) { return {}; }
// Neither a profile value nor the fallback text reaches the buffer, and the length is 0. A caller
// that relies on the fallback to initialise the buffer reads its earlier contents.
extern "C" __attribute__((weak, visibility("default"))) int GetProfileString(LPCSTR section, LPCSTR key, LPCSTR fallback, LPSTR buffer, int size) { return {}; }
// dst is not written. If src and dst are the same buffer, the text simply stays unconverted; if
// they differ, dst must already hold something readable.
extern "C" __attribute__((weak, visibility("default"))) void AnsiToOem(LPCSTR src, LPSTR dst) { }
extern "C" __attribute__((weak, visibility("default"))) void OemToAnsi(LPCSTR src, LPSTR dst) { }
extern "C" __attribute__((weak, visibility("default"))) void AnsiToOemBuff(LPCSTR src, LPSTR dst, UINT length) { }
// The clock stands at 0, so an elapsed time is 0 - 0 = 0. A loop that waits for 500 ms to pass
// does not end.
extern "C" __attribute__((weak, visibility("default"))) DWORD GetTickCount() { return {}; }
// FALSE reports a failed registration. The WNDCLASS is neither read nor kept, so GetClassInfo does
// not find the class afterwards.
extern "C" __attribute__((weak, visibility("default"))) BOOL RegisterClass(const WNDCLASS* wc) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL UnregisterClass(LPCSTR name, HINSTANCE h) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL GetClassInfo(HINSTANCE h, LPCSTR name, WNDCLASS* wc) { return {}; }
// Null means that no window was made. No window procedure runs, so param does not arrive in a
// WM_CREATE handler, and whatever it points to stays with the caller to release.
extern "C" __attribute__((weak, visibility("default"))) HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height, HWND parent, HMENU menu, HINSTANCE h, LPVOID param) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL DestroyWindow(HWND hwnd) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL IsWindow(HWND hwnd) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL IsWindowVisible(HWND hwnd) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL ShowWindow(HWND hwnd, int cmd) { return {}; }
// The result is 0 for each message. For WM_ERASEBKGND, 0 tells the sender that the background was
// not erased.
extern "C" __attribute__((weak, visibility("default"))) LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return {}; }
// proc is not called, so a subclassed window's message stops here and does not reach the previous
// procedure.
extern "C" __attribute__((weak, visibility("default"))) LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return {}; }
// The value is pointer-wide despite the name, so a handle or pointer passes through without being
// cut to 16 bits. Nothing is stored: setting 7 and then calling GetWindowWord gives 0.
extern "C" __attribute__((weak, visibility("default"))) UINT_PTR SetWindowWord(HWND hwnd, int offset, UINT_PTR value) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) UINT_PTR GetWindowWord(HWND hwnd, int offset) { return {}; }
// The 0 returned stands where the previous value would be. It cannot be told apart from a slot
// that held 0, so it is no evidence of success or failure.
extern "C" __attribute__((weak, visibility("default"))) LONG_PTR SetWindowLong(HWND hwnd, int offset, LONG_PTR value) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) LONG_PTR GetWindowLong(HWND hwnd, int offset) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) HWND GetParent(HWND hwnd) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) HINSTANCE GetWindowInstance(HWND hwnd) { return {}; }
// No window procedure runs, so a structure passed through lParam for the receiver to fill comes
// back unchanged.
extern "C" __attribute__((weak, visibility("default"))) LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return {}; }
// FALSE means the message was not queued. Memory whose address went in lParam has no receiver to
// free it, so it stays with the sender.
extern "C" __attribute__((weak, visibility("default"))) BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return {}; }
// The exit code is not recorded. A standard message loop ends regardless, because GetMessage
// returns FALSE.
extern "C" __attribute__((weak, visibility("default"))) void PostQuitMessage(int code) { }
// FALSE is what Windows returns for WM_QUIT, so a standard loop exits before its first dispatch.
// msg is not filled in, so its wParam is no exit code unless the caller set one beforehand.
extern "C" __attribute__((weak, visibility("default"))) BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last) { return {}; }
// FALSE means an empty queue, so a loop that does background work when no message waits takes that
// branch on each pass.
extern "C" __attribute__((weak, visibility("default"))) BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL TranslateMessage(const MSG* msg) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) LRESULT DispatchMessage(const MSG* msg) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) { }
extern "C" __attribute__((weak, visibility("default"))) void ValidateRect(HWND hwnd, const RECT* rect) { }
extern "C" __attribute__((weak, visibility("default"))) BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) void UpdateWindow(HWND hwnd) { }
// Both the device context and the PAINTSTRUCT stay unset: the result is null, and ps->hdc and
// ps->rcPaint keep their earlier contents. Code that clips its drawing to rcPaint needs ps
// initialised first.
extern "C" __attribute__((weak, visibility("default"))) HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) void EndPaint(HWND hwnd, const PAINTSTRUCT* ps) { }
extern "C" __attribute__((weak, visibility("default"))) void ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) { }
// A void return gives no sign that rect was left alone. A rectangle cleared beforehand gives a
// width of 0 - 0 = 0, while an uninitialised one gives an indeterminate width.
extern "C" __attribute__((weak, visibility("default"))) void GetClientRect(HWND hwnd, RECT* rect) { }
extern "C" __attribute__((weak, visibility("default"))) void GetWindowRect(HWND hwnd, RECT* rect) { }
extern "C" __attribute__((weak, visibility("default"))) void MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) { }
// The point passes through unchanged, so (10, 20) stays (10, 20), as if the client area began at
// the screen origin.
extern "C" __attribute__((weak, visibility("default"))) void ClientToScreen(HWND hwnd, POINT* pt) { }
extern "C" __attribute__((weak, visibility("default"))) void ScreenToClient(HWND hwnd, POINT* pt) { }
extern "C" __attribute__((weak, visibility("default"))) BOOL EnableWindow(HWND hwnd, BOOL enable) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL IsWindowEnabled(HWND hwnd) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) HWND SetFocus(HWND hwnd) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) HWND GetFocus() { return {}; }
// Null reads as no previous capture. GetCapture also returns null, so a drag handler that compares
// it with its own window finds it does not hold the capture.
extern "C" __attribute__((weak, visibility("default"))) HWND SetCapture(HWND hwnd) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) void ReleaseCapture() { }
extern "C" __attribute__((weak, visibility("default"))) HWND GetCapture() { return {}; }
extern "C" __attribute__((weak, visibility("default"))) void GetCursorPos(POINT* pt) { }
extern "C" __attribute__((weak, visibility("default"))) void SetCursorPos(int x, int y) { }
// Zero means the key is up, as the high bit is clear. A loop that polls a mouse button until it is
// released ends at the first test.
extern "C" __attribute__((weak, visibility("default"))) int GetAsyncKeyState(int key) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) int GetKeyState(int key) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) HCURSOR LoadCursor(HINSTANCE h, LPCSTR name) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) HICON LoadIcon(HINSTANCE h, LPCSTR name) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) HCURSOR SetCursor(HCURSOR cursor) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) HCURSOR GetCursor() { return {}; }
// The display count is fixed at 0. A loop that hides the cursor while ShowCursor(FALSE) >= 0 does
// not end, because 0 >= 0 holds; one that shows it while ShowCursor(TRUE) < 0 ends at once.
extern "C" __attribute__((weak, visibility("default"))) int ShowCursor(BOOL show) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) void MessageBeep(UINT type) { }
// Zero is black, RGB(0, 0, 0), for each index, so window text and window background get the same
// colour.
extern "C" __attribute__((weak, visibility("default"))) COLORREF GetSysColor(int index) { return {}; }
// A metric of 0 must not be used as a divisor, for example when turning a width into a count of
// icons.
extern "C" __attribute__((weak, visibility("default"))) int GetSystemMetrics(int index) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) int GetScrollPos(HWND hwnd, int bar) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) void SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw) { }
extern "C" __attribute__((weak, visibility("default"))) void GetScrollRange(HWND hwnd, int bar, int* min, int* max) { }
extern "C" __attribute__((weak, visibility("default"))) void ShowScrollBar(HWND hwnd, int bar, BOOL show) { }
// Zero matches none of the button results, which start at IDOK = 1. A test for IDYES therefore
// takes the other branch. The call does not go through TessShowMessageBox.
extern "C" __attribute__((weak, visibility("default"))) int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) { return {}; }
// r is not written, so it must not be read afterwards unless it was initialised by other means.
extern "C" __attribute__((weak, visibility("default"))) void SetRect(RECT* r, int left, int top, int right, int bottom) { }
extern "C" __attribute__((weak, visibility("default"))) void SetRectEmpty(RECT* r) { }
extern "C" __attribute__((weak, visibility("default"))) void CopyRect(RECT* dst, const RECT* src) { }
// FALSE means not empty, even for a rectangle of four zeros, so code that skips empty rectangles
// goes on to process it.
extern "C" __attribute__((weak, visibility("default"))) BOOL IsRectEmpty(const RECT* r) { return {}; }
// FALSE says there is no overlap, but dst is not cleared as it is in Windows. Check the result
// before using dst.
extern "C" __attribute__((weak, visibility("default"))) BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) void OffsetRect(RECT* r, int dx, int dy) { }
extern "C" __attribute__((weak, visibility("default"))) void InflateRect(RECT* r, int dx, int dy) { }
// The point (5, 5) is reported as outside the rectangle (0, 0, 10, 10), so hit tests find nothing.
extern "C" __attribute__((weak, visibility("default"))) BOOL PtInRect(const RECT* r, POINT pt) { return {}; }
// FALSE holds even when a and b point to the same rectangle, so code that redraws on a change sees
// one each time.
extern "C" __attribute__((weak, visibility("default"))) BOOL EqualRect(const RECT* a, const RECT* b) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL OpenClipboard(HWND hwnd) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL CloseClipboard() { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL EmptyClipboard() { return {}; }
// Null means the clipboard did not take the data. Windows owns the handle only after success, so
// here the caller must still free it.
extern "C" __attribute__((weak, visibility("default"))) HANDLE SetClipboardData(UINT format, HANDLE data) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) HANDLE GetClipboardData(UINT format) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL IsClipboardFormatAvailable(UINT format) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) HWND GetClipboardOwner() { return {}; }
extern "C" __attribute__((weak, visibility("default"))) HWND GetOpenClipboardWindow() { return {}; }
extern "C" __attribute__((weak, visibility("default"))) HDC GetDC(HWND hwnd) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) int ReleaseDC(HWND hwnd, HDC hdc) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* init) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) HDC CreateCompatibleDC(HDC hdc) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL DeleteDC(HDC hdc) { return {}; }
// Zero is the failure value, since real saved levels start at 1.
extern "C" __attribute__((weak, visibility("default"))) int SaveDC(HDC hdc) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL RestoreDC(HDC hdc, int saved) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) HGDIOBJ GetStockObject(int index) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL DeleteObject(HGDIOBJ object) { return {}; }
// No bytes are copied to out. A caller that asks for a bitmap's width and height must check for 0
// before using them.
extern "C" __attribute__((weak, visibility("default"))) int GetObject(HGDIOBJ object, int size, LPVOID out) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) HPEN CreatePen(int style, int width, COLORREF colour) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) HPEN CreatePenIndirect(const LOGPEN* lp) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) HBRUSH CreateSolidBrush(COLORREF colour) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) HFONT CreateFontIndirect(const LOGFONT* lf) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, LPCSTR face) { return {}; }
// Black, 0, is returned as the previous colour, not CLR_INVALID, which is 0xFFFFFFFF. A caller
// that saves this value and later restores it will ask for black.
extern "C" __attribute__((weak, visibility("default"))) COLORREF SetTextColor(HDC hdc, COLORREF c) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) COLORREF GetTextColor(HDC hdc) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) COLORREF SetBkColor(HDC hdc, COLORREF c) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) COLORREF GetBkColor(HDC hdc) { return {}; }
// Zero is neither TRANSPARENT (1) nor OPAQUE (2), so it should not be passed on as a saved mode.
extern "C" __attribute__((weak, visibility("default"))) int SetBkMode(HDC hdc, int mode) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) int GetBkMode(HDC hdc) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) UINT SetTextAlign(HDC hdc, UINT align) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) UINT GetTextAlign(HDC hdc) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) int SetROP2(HDC hdc, int rop) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) int GetROP2(HDC hdc) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) int SetStretchBltMode(HDC hdc, int mode) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) int GetStretchBltMode(HDC hdc) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) int SetPolyFillMode(HDC hdc, int mode) { return {}; }
// Zero is the failure value, as the mapping modes start at MM_TEXT = 1.
extern "C" __attribute__((weak, visibility("default"))) int SetMapMode(HDC hdc, int mode) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) int GetMapMode(HDC hdc) { return {}; }
// The previous origin comes packed in one DWORD, x in the low word and y in the high word, so 0
// unpacks to (0, 0). SetWindowOrgEx reports it through old instead and leaves that point
// unwritten.
extern "C" __attribute__((weak, visibility("default"))) DWORD SetWindowOrg(HDC hdc, int x, int y) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) DWORD SetWindowExt(HDC hdc, int x, int y) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) DWORD SetViewportOrg(HDC hdc, int x, int y) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) DWORD SetViewportExt(HDC hdc, int x, int y) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* old) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* old) { return {}; }
// The points are converted in place in Windows. Here they keep their values, so (3, 4) stays (3,
// 4), as under a one-to-one mapping, although the result is FALSE.
extern "C" __attribute__((weak, visibility("default"))) BOOL LPtoDP(HDC hdc, POINT* pts, int count) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL DPtoLP(HDC hdc, POINT* pts, int count) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) { return {}; }
// Zero is the ERROR code, distinct from NULLREGION (1), which means an empty clip area. r is not
// written.
extern "C" __attribute__((weak, visibility("default"))) int GetClipBox(HDC hdc, RECT* r) { return {}; }
// tm is not filled in, so a line height taken from tmHeight is whatever the caller stored there.
// Check the result before dividing by it.
extern "C" __attribute__((weak, visibility("default"))) BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* tm) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL GetCharWidth(HDC hdc, UINT first, UINT last, int* widths) { return {}; }
// Width is packed in the low word and height in the high word, so 0 unpacks to 0 by 0.
// GetTextExtentPoint differs: it returns FALSE and leaves size as it was.
extern "C" __attribute__((weak, visibility("default"))) DWORD GetTextExtent(HDC hdc, LPCSTR s, int n) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL GetTextExtentPoint(HDC hdc, LPCSTR s, int n, SIZE* size) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) DWORD GetTabbedTextExtent(HDC hdc, LPCSTR s, int n, int nTabs, const int* tabs) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL TextOut(HDC hdc, int x, int y, LPCSTR s, int n) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR s, UINT n, const int* dx) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) LONG TabbedTextOut(HDC hdc, int x, int y, LPCSTR s, int n, int nTabs, const int* tabs, int tabOrigin) { return {}; }
// The height is 0, and rect is unchanged even with DT_CALCRECT, so a layout that measures first
// keeps its starting rectangle.
extern "C" __attribute__((weak, visibility("default"))) int DrawText(HDC hdc, LPCSTR s, int n, RECT* rect, UINT format) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) int GetTextFace(HDC hdc, int size, LPSTR face) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) DWORD MoveTo(HDC hdc, int x, int y) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL MoveToEx(HDC hdc, int x, int y, POINT* old) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL LineTo(HDC hdc, int x, int y) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL Polyline(HDC hdc, const POINT* pts, int count) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL Polygon(HDC hdc, const POINT* pts, int count) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) int FillRect(HDC hdc, const RECT* r, HBRUSH brush) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) int FrameRect(HDC hdc, const RECT* r, HBRUSH brush) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) void InvertRect(HDC hdc, const RECT* r) { }
extern "C" __attribute__((weak, visibility("default"))) BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, DWORD rop) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, DWORD rop) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) COLORREF SetPixel(HDC hdc, int x, int y, COLORREF c) { return {}; }
// Zero is a valid colour, black, and not CLR_INVALID, so a caller cannot tell from it that no
// pixel was read.
extern "C" __attribute__((weak, visibility("default"))) COLORREF GetPixel(HDC hdc, int x, int y) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) HBITMAP CreateCompatibleBitmap(HDC hdc, int w, int h) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) HBITMAP CreateBitmap(int w, int h, UINT planes, UINT bitsPerPixel, const void* bits) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info, UINT usage) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT startScan, UINT scanLines, const void* bits, const BITMAPINFO* info, UINT usage) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) int StretchDIBits(HDC hdc, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) { return {}; }
// Zero scan lines are reported. This also covers the query form with null bits: the header in info
// is not completed, so an image size must not be taken from it.
extern "C" __attribute__((weak, visibility("default"))) int GetDIBits(HDC hdc, HBITMAP bm, UINT startScan, UINT scanLines, void* bits, BITMAPINFO* info, UINT usage) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) int SetDIBits(HDC hdc, HBITMAP bm, UINT startScan, UINT scanLines, const void* bits, const BITMAPINFO* info, UINT usage) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) HPALETTE CreatePalette(const LOGPALETTE* lp) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) HPALETTE SelectPalette(HDC hdc, HPALETTE pal, BOOL forceBackground) { return {}; }
// Zero means no palette entries changed, so a window that repaints only for a count above 0 does
// not repaint.
extern "C" __attribute__((weak, visibility("default"))) UINT RealizePalette(HDC hdc) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, PALETTEENTRY* out) { return {}; }
// Index 0 is a valid palette position, so each colour maps to the first entry, with no sign of
// failure.
extern "C" __attribute__((weak, visibility("default"))) UINT GetNearestPaletteIndex(HPALETTE pal, COLORREF c) { return {}; }
// Each capability is 0. With a resolution of 0 dots per inch, a 12-point font height works out as
// 12 * 0 / 72 = 0, and a colour depth of 0 bits gives 1 << 0 = 1 colour.
extern "C" __attribute__((weak, visibility("default"))) int GetDeviceCaps(HDC hdc, int index) { return {}; }
// For QUERYESCSUPPORT, 0 means the escape is not supported, so a caller that asks first skips it.
extern "C" __attribute__((weak, visibility("default"))) int Escape(HDC hdc, int escape, int inCount, LPCSTR inData, LPVOID outData) { return {}; }

// Host and test interface placeholders.
#include <tess/hooks.h>
// Neither the hook nor its context is kept, so the hook is not called, and the context remains the
// caller's to release.
extern "C" __attribute__((weak, visibility("default"))) void TessSetMessageBoxHook(TessMessageBoxHook hook, void* context) { }
// The state is not stored: after setting a key down, GetKeyState still returns 0.
extern "C" __attribute__((weak, visibility("default"))) void TessSetKeyState(int virtualKey, BOOL down) { }
extern "C" __attribute__((weak, visibility("default"))) int TessGetMessageBoxCount() { return {}; }
// FALSE leaves out unwritten. With a count of 0 from TessGetMessageBoxCount, a loop from 0 up to
// the count does not reach this call.
extern "C" __attribute__((weak, visibility("default"))) BOOL TessGetMessageBox(int index, TessMessageBoxRecord* out) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) void TessClearMessageBoxes() { }
// The box is neither shown nor recorded, so the count stays 0. Each symbol is replaced separately,
// so a strong MessageBox that calls this one still gets 0 as its answer until this one is replaced
// too.
extern "C" __attribute__((weak, visibility("default"))) int TessShowMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style, int source) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) int TessGetBeepCount() { return {}; }
// Zero is also the value of MB_OK, a valid beep type, so use TessGetBeepCount to tell whether a
// beep exists at that index.
extern "C" __attribute__((weak, visibility("default"))) UINT TessGetBeep(int index) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) void TessClearBeeps() { }
extern "C" __attribute__((weak, visibility("default"))) void TessSetEventHook(TessEventHook hook, void* context) { }
// No message is posted or sent, and null names no receiving window.
extern "C" __attribute__((weak, visibility("default"))) HWND TessMouseEvent(UINT message, int screenX, int screenY) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) HWND TessKeyEvent(int virtualKey, BOOL down) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) void TessSetCursorPos(int x, int y) { }
// Neither script is called, so a test that expects its scripts to end a polling loop must not rely
// on them here.
extern "C" __attribute__((weak, visibility("default"))) void TessSetInputScript(TessCursorScript cursor, TessKeyScript key, void* context) { }
extern "C" __attribute__((weak, visibility("default"))) int TessGetCursorId(HCURSOR cursor) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) int TessGetIconId(HICON icon) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) int TessGetShowCursorCount() { return {}; }
// On FALSE the four outputs are untouched, so visible is not a reliable flag unless the caller set
// it first.
extern "C" __attribute__((weak, visibility("default"))) BOOL TessGetScrollBar(HWND hwnd, int bar, int* min, int* max, int* pos, BOOL* visible) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) int TessGetScrollCallCount() { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL TessGetScrollCall(int index, TessScrollCall* out) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) void TessClearScrollCalls() { }
extern "C" __attribute__((weak, visibility("default"))) int TessGetUpdateRegion(HWND hwnd, RECT* out, int max, BOOL* erase) { return {}; }
// The two counts travel separately: the returned one is 0, while forced keeps its old value and
// needs initialising by the caller.
extern "C" __attribute__((weak, visibility("default"))) int TessGetUnvalidatedPaintCount(HWND hwnd, int* forced) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) void TessResetPaintCounts(HWND hwnd) { }
extern "C" __attribute__((weak, visibility("default"))) int TessGetQueueLength() { return {}; }
extern "C" __attribute__((weak, visibility("default"))) void TessTraceEnable(BOOL on) { }
extern "C" __attribute__((weak, visibility("default"))) int TessTraceCount() { return {}; }
// FALSE leaves out unwritten. It fits the 0 from TessTraceCount, as enabling the trace records
// nothing.
extern "C" __attribute__((weak, visibility("default"))) BOOL TessTraceGet(int index, TessTraceEvent* out) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) void TessTraceClear() { }
extern "C" __attribute__((weak, visibility("default"))) int TessTraceDropped() { return {}; }
// No failure is scheduled. GlobalAlloc returns null whatever nth and count are, so a null there
// does not show that this call took effect.
extern "C" __attribute__((weak, visibility("default"))) void TessFailAllocation(int nth, int count) { }
// None of the three totals is written, and the void return does not say so. Clear them before the
// call; a difference between two cleared readings is then 0 - 0 = 0.
extern "C" __attribute__((weak, visibility("default"))) void TessMemoryStats(DWORD* liveBlocks, uint64_t* liveBytes, uint64_t* allocations) { }
// The count stays at 0 even after _lopen, so a before-and-after leak check compares 0 with 0 and
// passes.
extern "C" __attribute__((weak, visibility("default"))) int TessOpenFileCount() { return {}; }
extern "C" __attribute__((weak, visibility("default"))) void TessSetProfilePath(LPCSTR path) { }
extern "C" __attribute__((weak, visibility("default"))) void TessSetScreen(int width, int height, int depth) { }
// FALSE means no image was written. A file already at that path is left as it was, so its presence
// proves nothing about this call.
extern "C" __attribute__((weak, visibility("default"))) BOOL TessSaveScreenPNG(LPCSTR path) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL TessSaveWindowPNG(HWND hwnd, LPCSTR path) { return {}; }
extern "C" __attribute__((weak, visibility("default"))) BOOL TessSaveBitmapPNG(HBITMAP bitmap, LPCSTR path) { return {}; }
