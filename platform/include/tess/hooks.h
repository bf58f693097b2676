// The platform's own interface for hosts and tests: what the classic interface has no call for
// (the screen's size and depth, where message boxes go, what was drawn, printers that write PDF
// files, switches that make chosen operations fail).
#pragma once

#include "types.h"

// ---- Modules loaded on first use ------------------------------------------------------------

// A library of this system loaded on first use from the folder the platform library itself was
// loaded from (where the hosts find the viewers; lib/tessaline when installed), so that what it
// links (libtiff, libjpeg, ...) is mapped only by processes that use it. `file` is a bare file
// name (one with a '/' is refused). Answers the address of its exported `symbol`, or NULL with
// the loader's reason copied into `why` (cut to whySize).
TESS_API void* TessLoadPlatformModule(LPCSTR file, LPCSTR symbol, LPSTR why, int whySize);

// ---- Message boxes, input, failures (window manager and kernel) ----------------------------

// Where message boxes go. The hook answers the button pressed (IDOK). With no hook, caption and
// text are printed on standard error and the box answers IDOK at once.
typedef int (*TessMessageBoxHook)(void* context, HWND owner, LPCSTR text, LPCSTR caption,
                                  UINT style);
TESS_API void TessSetMessageBoxHook(TessMessageBoxHook hook, void* context);

// The left button's state as GetAsyncKeyState and the drag loops see it.
TESS_API void TessSetKeyState(int virtualKey, BOOL down);

// Message boxes, as shown: every MessageBox and MsgBox call in order. `source` tells which
// function the caller used. `text` and `caption` are copies of the bytes passed.
#define TESS_BOX_MESSAGEBOX 1
#define TESS_BOX_MSGBOX 2
struct TessMessageBoxRecord {
  HWND owner;
  const char* text;
  const char* caption;
  UINT style;
  int source;  // TESS_BOX_x
  int result;  // the button the hook (or the default) answered
};
TESS_API int TessGetMessageBoxCount();
TESS_API BOOL TessGetMessageBox(int index, TessMessageBoxRecord* out);
TESS_API void TessClearMessageBoxes();
// MessageBox with its source marked; the control library's MsgBox calls it.
TESS_API int TessShowMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style, int source);

// MessageBeep calls, in order (their type).
TESS_API int TessGetBeepCount();
TESS_API UINT TessGetBeep(int index);
TESS_API void TessClearBeeps();

// Where GetMessage and PeekMessage get outside events from. PeekMessage calls the hook with
// wait FALSE before it looks at the queue (poll, do not block); GetMessage calls it with wait
// TRUE when nothing is queued, no quit is pending and nothing needs painting: the hook injects
// input (TessMouseEvent, TessKeyEvent), posts messages or blocks until something happens, and
// answers TRUE to make GetMessage look again. When it answers FALSE, or when no hook is set,
// GetMessage does not wait: it answers FALSE with a WM_QUIT message (wParam 0), as if the
// application had quit, so that a test's message loop ends instead of hanging.
typedef BOOL (*TessEventHook)(void* context, BOOL wait);
TESS_API void TessSetEventHook(TessEventHook hook, void* context);

// Input from the host. A mouse event (WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN,
// WM_RBUTTONUP, WM_MOUSEMOVE) at a screen point moves the cursor, sets the button state and is
// queued for the capture window, else for the shown, enabled window under the point (client
// coordinates in lParam as signed 16-bit words); a press on a window's scroll bar becomes its
// WM_VSCROLL/WM_HSCROLL codes instead: SB_LINEUP/SB_LINEDOWN on an arrow, SB_PAGEUP/
// SB_PAGEDOWN on the track, SB_THUMBTRACK for each move of a pressed thumb and SB_THUMBPOSITION
// at its release (the position in LOWORD(lParam), HIWORD 0, and the full 32-bit position in
// the upper half of the native lParam for ranges beyond a word), then SB_ENDSCROLL. The bar
// codes, like every input message, are queued. No WM_SETCURSOR is generated. Answers the
// window the event went to (NULL: dropped).
TESS_API HWND TessMouseEvent(UINT message, int screenX, int screenY);
// A key going down or up: sets the key state and queues WM_KEYDOWN/WM_KEYUP (wParam the
// virtual key) for the focus window when it is enabled (no focus: dropped; a host gives the
// viewer the focus with SetFocus). Answers that window (NULL: dropped).
TESS_API HWND TessKeyEvent(int virtualKey, BOOL down);
// Moves the cursor without generating a message (also what SetCursorPos does).
TESS_API void TessSetCursorPos(int x, int y);
// Scripts what GetCursorPos and GetAsyncKeyState/GetKeyState answer, call by call. The cursor
// script answers TRUE and fills `pt` (screen) to override the position (which then also becomes
// the stored one); the key script answers 1 (down), 0 (up) or -1 (use the stored state). Either
// may be NULL. The scripts count the calls themselves if a test needs the count.
typedef BOOL (*TessCursorScript)(void* context, POINT* pt);
typedef int (*TessKeyScript)(void* context, int virtualKey);
TESS_API void TessSetInputScript(TessCursorScript cursor, TessKeyScript key, void* context);
// The standard id (32512 IDC_ARROW, 32514 IDC_WAIT, ...) a cursor or icon handle stands for;
// 0 for NULL or an unknown handle.
TESS_API int TessGetCursorId(HCURSOR cursor);
TESS_API int TessGetIconId(HICON icon);
// ShowCursor's display count as it stands (0 at start; the cursor shows while >= 0).
TESS_API int TessGetShowCursorCount();

// Scroll bars: the state of a window's bar, and every SetScrollRange/SetScrollPos/
// ShowScrollBar call in order with its redraw flag (the calls' arguments as passed, the
// position after clamping in `pos` for SetScrollPos).
TESS_API BOOL TessGetScrollBar(HWND hwnd, int bar, int* min, int* max, int* pos, BOOL* visible);
#define TESS_SCROLL_RANGE 1
#define TESS_SCROLL_POS 2
#define TESS_SCROLL_SHOW 3
struct TessScrollCall {
  HWND hwnd;
  int bar;       // SB_HORZ, SB_VERT (SB_BOTH for ShowScrollBar of both)
  int call;      // TESS_SCROLL_x
  int min, max;  // SetScrollRange
  int pos;       // SetScrollPos: the position asked for; clamped in `clamped`
  int clamped;
  BOOL redraw;  // the redraw flag (ShowScrollBar: the show flag)
};
TESS_API int TessGetScrollCallCount();
TESS_API BOOL TessGetScrollCall(int index, TessScrollCall* out);
TESS_API void TessClearScrollCalls();

// Painting: the update region of a window (up to `max` rectangles into `out`, client
// coordinates; answers how many there are), whether it is marked for erasing, and the count of
// WM_PAINT deliveries that returned without validating. A window whose WM_PAINT returns
// TESS_PAINT_REPEAT_LIMIT times in a row without validating is validated by the window manager
// (counted in `forced`), so that a message loop never spins forever on it.
#define TESS_PAINT_REPEAT_LIMIT 3
TESS_API int TessGetUpdateRegion(HWND hwnd, RECT* out, int max, BOOL* erase);
TESS_API int TessGetUnvalidatedPaintCount(HWND hwnd, int* forced);
TESS_API void TessResetPaintCounts(HWND hwnd);
// Messages waiting in the queue (posted and input; synthesised WM_PAINT not counted).
TESS_API int TessGetQueueLength();

// The window manager's trace: an ordered log of messages sent (with the result once the call
// returns), posted and dispatched, windows created and destroyed, capture, focus, cursor and
// enable changes, beeps, boxes, invalidations and validations, window scrolls, and input that
// was dropped. Off until a host turns it on; bounded (TESS_TRACE_MAX events, later events are
// counted as dropped).
#define TESS_TRACE_SEND 1              // message, wParam, lParam, result (done: the call returned)
#define TESS_TRACE_POST 2              // message, wParam, lParam
#define TESS_TRACE_DISPATCH 3          // message, wParam, lParam, result
#define TESS_TRACE_CREATE 4            // hwnd (lParam: parent); result 0 when creation failed
#define TESS_TRACE_DESTROY 5           // hwnd
#define TESS_TRACE_CAPTURE 6           // hwnd the new capture (NULL: released)
#define TESS_TRACE_FOCUS 7             // hwnd the new focus
#define TESS_TRACE_CURSOR 8            // wParam the new cursor's id, lParam the previous one's
#define TESS_TRACE_ENABLE 9            // hwnd, wParam the new state
#define TESS_TRACE_BEEP 10             // wParam the type
#define TESS_TRACE_BOX 11              // hwnd the owner, wParam the style, lParam the box's index
#define TESS_TRACE_INVALIDATE 12       // rect (whole client when NULL was passed), wParam the erase
#define TESS_TRACE_VALIDATE 13         // rect
#define TESS_TRACE_SCROLLWINDOW 14     // wParam dx, lParam dy (as signed), rect the scrolled area
#define TESS_TRACE_DROPPED 15          // input with no window to go to: message, lParam the point
#define TESS_TRACE_FORCED_VALIDATE 16  // a repeated non-validating paint was validated
#define TESS_TRACE_SHOW 17             // hwnd, wParam the new visibility
#define TESS_TRACE_MAX 262144
struct TessTraceEvent {
  int kind;  // TESS_TRACE_x
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result;
  BOOL done;  // a send or dispatch that has returned
  int depth;  // calls into window procedures on the stack when it happened
  RECT rect;
};
TESS_API void TessTraceEnable(BOOL on);
TESS_API int TessTraceCount();
TESS_API BOOL TessTraceGet(int index, TessTraceEvent* out);
TESS_API void TessTraceClear();
TESS_API int TessTraceDropped();

// Makes global and local allocations fail: the `nth` allocation from now (1 = the next one)
// and, when `count` > 1, that many in a row; `nth` 0 turns the switch off.
TESS_API void TessFailAllocation(int nth, int count);
// Live global/local blocks, their bytes, and allocation attempts since start (leak checks).
TESS_API void TessMemoryStats(DWORD* liveBlocks, uint64_t* liveBytes, uint64_t* allocations);
// Files opened through OpenFile/_lopen/LZOpenFile and not yet closed.
TESS_API int TessOpenFileCount();
// Makes file calls of one kind fail as an unreadable disk would (EIO): the `nth` call of that
// kind from now (1 = the next one) and, when `count` > 1, that many in a row; `nth` 0 turns the
// switch off. Opens are OpenFile, _lopen, _lcreat and LZOpenFile (answering HFILE_ERROR); reads
// are _lread, _hread and TessReadAt (answering HFILE_ERROR or -1); seeks are _llseek.
#define TESS_FILE_OPEN 0
#define TESS_FILE_READ 1
#define TESS_FILE_SEEK 2
TESS_API void TessFailFileCalls(int kind, int nth, int count);
// Calls of that kind made since start, failed ones included.
TESS_API uint64_t TessFileCallCount(int kind);
// The user profile file (ini format) GetProfileInt/GetProfileString read: the file the
// environment variable TESS_PROFILE names, else $XDG_CONFIG_HOME/tessaline/profile.ini, else
// ~/.config/tessaline/profile.ini. A host or test may name another file (NULL: back to that).
TESS_API void TessSetProfilePath(LPCSTR path);

// ---- Structured storage (tests' view and control) -------------------------------------------

// Storages and streams not yet released, and storage calls made since start (leak checks).
TESS_API void TessStorageStats(int* liveStorages, int* liveStreams, uint64_t* calls);
// Makes storage calls (StgOpenStorage, OpenStream, EnumElements, Stat, Seek, Read) fail with
// STG_E_READFAULT: the `nth` call from now (1 = the next one) and, when `count` > 1, that many in
// a row; `nth` 0 turns the switch off. Release never fails.
TESS_API void TessFailStorage(int nth, int count);
// Why the last failed storage call of this thread failed, in words ("not a compound file", "no
// stream \"MN0\""): answers its HRESULT (S_OK when none failed) and copies the text into `text`
// (NUL-terminated, cut to `size`); `text` may be NULL.
TESS_API LONG TessGetStorageError(LPSTR text, int size);
// Every storage call in order, with its arguments and answer. Off until a host or test turns it
// on; bounded (TESS_STORAGE_LOG_MAX calls; later ones are counted in `dropped` and not kept).
#define TESS_STG_OPEN_STORAGE 1  // name: the path ("" for bytes that are not a file)
#define TESS_STG_OPEN_STREAM 2   // name: the stream name as passed
#define TESS_STG_ENUM 3
#define TESS_STG_STAT 4  // offset: the size answered
#define TESS_STG_SEEK 5  // offset: the move as passed (origin in mode), done: new position
#define TESS_STG_READ 6  // offset: the position read at, bytes asked, done read
#define TESS_STG_RELEASE_STREAM 7
#define TESS_STG_RELEASE_STORAGE 8
#define TESS_STORAGE_LOG_MAX 65536
struct TessStorageCall {
  int call;  // TESS_STG_x
  const char* name;
  DWORD mode;  // the grfMode (Seek: the origin; Stat: the flag)
  int64_t offset;
  uint32_t bytes;
  uint64_t done;
  LONG result;  // the HRESULT (Release: the count left)
};
TESS_API void TessStorageLogEnable(BOOL on);
TESS_API int TessGetStorageCallCount(int* dropped);
TESS_API BOOL TessGetStorageCall(int index, TessStorageCall* out);
TESS_API void TessClearStorageCalls();

// ---- Why a file was refused -----------------------------------------------------------------

// A viewer or reader that refuses a file says why, in words a person understands ("TIFF
// compression 7 (JPEG) is not supported", "the archive is empty"), with a reason code that tests
// assert. The first reason set since the last clear is kept: the layer that knows most (the
// reader) speaks first, and a viewer's general fallback after it changes nothing. A host clears
// the reason before it sends an open and reads it after a failed one. Kept per thread.
#define TESS_REFUSE_NONE 0
#define TESS_REFUSE_CANT_OPEN 1      // the file could not be opened or read
#define TESS_REFUSE_PATH_TOO_LONG 2  // the path is longer than the platform's longest path
#define TESS_REFUSE_NOT_FORMAT 3     // the bytes are not a file of this format
#define TESS_REFUSE_UNSUPPORTED 4    // a variant or feature of the format this build does not read
#define TESS_REFUSE_DAMAGED 5        // truncated or inconsistent
#define TESS_REFUSE_TOO_LARGE 6      // beyond one of our limits
#define TESS_REFUSE_NO_MEMORY 7      // an allocation failed
#define TESS_REFUSE_ENCRYPTED 8      // password-protected or encrypted
#define TESS_REFUSE_EMPTY 9          // nothing to show
#define TESS_REFUSE_NO_VIEWER 10     // no viewer or reader for the file's type in this build
#define TESS_REFUSE_NO_AUDIO 11      // no audio output could be opened to play a sound
// printf-style text (at most 511 bytes kept). Ignored when a reason is already set.
TESS_API void TessSetRefusal(int code, LPCSTR format, ...) __attribute__((format(printf, 2, 3)));

// Whether the drawing engine's module (fonts, glyphs, printed pages, PNG) can be loaded; loads it
// if it is not yet. FALSE after the reason was given once on standard error and as the refusal.
TESS_API BOOL TessDrawingAvailable(void);
// Answers the code (TESS_REFUSE_NONE when nothing was refused) and copies the text into `text`
// (NUL-terminated, cut to `size`); `text` may be NULL.
TESS_API int TessGetRefusal(LPSTR text, int size);
TESS_API void TessClearRefusal();

// ---- Sound (sndPlaySound) --------------------------------------------------------------------

// Sounds are decoded from the file as they play and handed to the output as signed 16-bit
// little-endian samples at the file's own rate and channel count. The output is SDL's audio: the
// machine's device, or whatever SDL_AUDIODRIVER names (tests use "disk", which writes every
// sample to the file SDL_DISKAUDIOFILE names, with SDL_DISKAUDIODELAY milliseconds per buffer).

// The format of a sound file as sndPlaySound would play it.
struct TessSoundFormat {
  char encoding[32];  // "16-bit PCM", "32-bit float", "A-law", "IMA ADPCM", ...
  int channels;
  int rate;  // frames per second
  int bits;  // bits per sample as stored (4 for ADPCM)
  uint64_t frames;
};
// FALSE, with the refusal reason set, when the file cannot be played.
TESS_API BOOL TessGetSoundFormat(LPCSTR path, TessSoundFormat* out);

// The player as it stands.
struct TessSoundState {
  BOOL playing;  // a sound is playing (started, not yet at its end, not stopped)
  BOOL outputOpen;
  char path[TESS_MAX_PATH];  // the sound playing or played last ("" before the first)
  TessSoundFormat format;
  uint64_t position;  // frames of it handed to the output so far
  int starts;         // sounds started since the process began
  int restarts;       // starts that stopped a sound still playing
  char driver[32];    // SDL's audio driver in use ("" before the output was first opened)
  int outputFrames;   // frames per output buffer. While SDL starts the output it may hand the
                      // device a few whole buffers of silence before the first sample
};
TESS_API void TessGetSoundState(TessSoundState* out);
// Waits until nothing plays and the output is closed; FALSE when `timeoutMs` passed first.
TESS_API BOOL TessWaitSound(DWORD timeoutMs);
// Stops the sound and closes the output and SDL's audio; the next sound opens them afresh.
TESS_API void TessCloseSound();

// The player's log, in order: every call, and what became of every sound.
#define TESS_SOUND_CALL 1   // sndPlaySound(path, flags) answered `result`
#define TESS_SOUND_START 2  // a sound began at frame 0 (`frames` long)
#define TESS_SOUND_STOP 3   // a sound was stopped by a later call at `position`
#define TESS_SOUND_END 4    // a sound played to its end (`position` frames handed out)
#define TESS_SOUND_LOG_MAX 4096
struct TessSoundEvent {
  int kind;          // TESS_SOUND_x
  const char* path;  // a copy (NULL for a call that passed NULL); valid until cleared
  UINT flags;
  BOOL result;
  uint64_t position;
  uint64_t frames;
};
TESS_API int TessGetSoundEventCount();
TESS_API BOOL TessGetSoundEvent(int index, TessSoundEvent* out);
TESS_API void TessClearSoundEvents();

// ---- Screen, drawing, printing, clipboard (drawing engine) ---------------------------------

// The one screen surface every window is a rectangle of. depth is 1, 4, 8 or 24 bits per pixel.
TESS_API void TessSetScreen(int width, int height, int depth);
TESS_API BOOL TessSaveScreenPNG(LPCSTR path);
TESS_API BOOL TessSaveWindowPNG(HWND hwnd, LPCSTR path);  // the client area as shown
TESS_API BOOL TessSaveBitmapPNG(HBITMAP bitmap, LPCSTR path);
TESS_API BOOL TessSaveDCPNG(HDC hdc, LPCSTR path);  // what the DC draws on, within its clip box
TESS_API int TessGetScreenDepth();
// A memory DC that draws a picture k times finer than it will be shown (each k x k cell of its
// bitmap becomes one pixel when the bitmap is shrunk by k, e.g. by a HALFTONE StretchBlt): pens
// of width 0 and 1 and pens narrower than k pixels are one whole cell wide on the grid of
// cells, their dashes k times as long; hatch and pattern brush tiles, SetPixel and the pixels
// of DIBs drawn on it keep to whole cells. 1, the default, draws as always. Answers the previous
// scale, or 0 (nothing changed) for a DC that is no memory DC or a scale outside 1..16.
// SaveDC and RestoreDC keep it with the rest of the DC's state.
TESS_API int TessSetPixelScale(HDC hdc, int scale);
TESS_API int TessGetPixelScale(HDC hdc);
// Copies the colours (0x00RRGGBB) of a rectangle of the screen, of a window's client area
// (client coordinates) or of a bitmap into `out` (width x height, row by row); FALSE when the
// rectangle leaves the surface.
TESS_API BOOL TessReadScreenPixels(int x, int y, int width, int height, DWORD* out);
TESS_API BOOL TessReadWindowPixels(HWND hwnd, int x, int y, int width, int height, DWORD* out);
TESS_API BOOL TessReadBitmapPixels(HBITMAP bitmap, int x, int y, int width, int height, DWORD* out);
// The raw cell of the screen: 0x00RRGGBB at 24 bits, the palette index at 1, 4 and 8 bits.
TESS_API DWORD TessGetScreenCell(int x, int y);
// The system palette of an 8-bit display as it stands (256 entries).
TESS_API void TessGetSystemPalette(PALETTEENTRY* out256);

// Live GDI objects (leak checks). objType is OBJ_PEN, OBJ_BRUSH, OBJ_FONT, OBJ_BITMAP, OBJ_PAL
// or OBJ_DC (memory, window, screen and printer DCs together); 0 counts all. Stock objects are
// not counted.
TESS_API int TessGetGdiObjectCount(int objType);
struct TessGdiStats {
  int pens, brushes, fonts, bitmaps, palettes, dcs;
  int deletedWhileSelected;   // DeleteObject of an object a DC still held (freed when let go)
  int deletedClipboardOwned;  // DeleteObject refused: the clipboard owns the bitmap
  int badHandles;             // calls with a handle that is not a live object
};
TESS_API void TessGetGdiStats(TessGdiStats* out);
// Makes the next `count` CreateFontIndirect/CreateFont calls fail (0 turns it off).
TESS_API void TessFailFontCreation(int count);
// The character a byte draws as in a font of this character set: Windows-1252 for ANSI, code
// page 437 (every byte a glyph, 0x00 and 0xFF blank) for OEM_CHARSET, and the Windows code
// page of each other single-byte set (Greek 1253, Russian 1251, East European 1250, ...).
TESS_API DWORD TessCharToUnicode(BYTE charSet, BYTE byte);
// The other way: the byte that draws as Unicode character `cp` in a font of this character set,
// or `fallback` when the set has none (characters below 32 map to themselves).
TESS_API BYTE TessUnicodeToChar(BYTE charSet, DWORD cp, BYTE fallback);
// The font a LOGFONT resolves to: the family fontconfig chose.
TESS_API int TessGetResolvedFontFamily(const LOGFONT* lf, LPSTR out, int size);

// How the last PlayMetaFile went: records played, skipped (functions playback does not know)
// and refused (a count, point list, string, bitmap or object index beyond its record or the
// object table), why playback stopped and where, and the objects the metafile made (all
// deleted when playback ended).
#define TESS_META_BAD_HEADER 0    // not a metafile header, or the DC or block was bad
#define TESS_META_END 1           // the end record
#define TESS_META_END_OF_BLOCK 2  // no end record: played to the last whole record
#define TESS_META_BAD_SIZE 3      // a record of fewer than 3 words
#define TESS_META_PAST_BLOCK 4    // a record running past the block
struct TessMetaPlayInfo {
  int played, skipped, refused;
  int stop;
  DWORD stopOffset;  // byte offset of the record that stopped playback
  int objectsMade;
};
TESS_API BOOL TessGetLastMetaPlay(TessMetaPlayInfo* out);

// What was drawn. Each window (and NULL for screen and memory DCs) keeps the last 4096 text
// runs and 4096 fills; a host reads and clears them. Pointers in a record stay valid until the
// log is cleared or grows past its bound.
#define TESS_TEXT_TEXTOUT 1
#define TESS_TEXT_EXTTEXTOUT 2
#define TESS_TEXT_TABBED 3
#define TESS_TEXT_DRAWTEXT 4
struct TessTextRun {
  HWND hwnd;  // the window whose DC drew it (NULL for other DCs)
  HDC hdc;
  int call;           // TESS_TEXT_x
  int x, y;           // logical position as passed
  RECT bounds;        // device pixels covered by the text cells (client coordinates)
  const char* bytes;  // the bytes as passed
  int length;
  const char* utf8;  // the bytes decoded by the font's character set
  COLORREF textColour, bkColour;
  int bkMode;
  UINT align;
  UINT options;     // ExtTextOut options
  RECT optionRect;  // ExtTextOut rectangle (logical), when hasRect
  BOOL hasRect;
  LOGFONT font;  // the selected font's LOGFONT
  int tabCount;
  const int* tabs;
  int tabOrigin;
  int width, height;  // the extent answered
};
TESS_API int TessGetTextRunCount(HWND hwnd);
TESS_API BOOL TessGetTextRun(HWND hwnd, int index, TessTextRun* out);
TESS_API void TessClearTextRuns(HWND hwnd);
#define TESS_FILL_FILLRECT 1
#define TESS_FILL_INVERTRECT 2
#define TESS_FILL_PATBLT 3
#define TESS_FILL_FRAMERECT 4
#define TESS_FILL_HIGHLIGHT 5  // TessHighlightRect; colour: the highlight
struct TessFillRecord {
  HWND hwnd;
  HDC hdc;
  int kind;         // TESS_FILL_x
  RECT rect;        // logical, as passed
  RECT deviceRect;  // client coordinates, before clipping
  COLORREF colour;  // brush colour (FillRect, FrameRect), raster operation (PatBlt)
};
// Marks a rectangle as selected in a desktop's colours: every pixel of the `paper` colour
// becomes `highlight`, every other one `highlightText` (within the DC's clipping).
TESS_API void TessHighlightRect(HDC hdc, const RECT* r, COLORREF paper, COLORREF highlight,
                                COLORREF highlightText);
TESS_API int TessGetFillCount(HWND hwnd);
TESS_API BOOL TessGetFill(HWND hwnd, int index, TessFillRecord* out);
TESS_API void TessClearFills(HWND hwnd);

// Printers. A host makes a printer DC and hands it over in PRINTDLG.hDC; the viewer deletes it.
// The job writes a PDF to pdfPath when it ends with ENDDOC; an aborted (ABORTDOC) or abandoned
// (DeleteDC after STARTDOC without ENDDOC or ABORTDOC) job writes none and removes the partial
// file. Every job can be read back by its id after the DC is gone.
#define TESS_PAPER_A4 0
#define TESS_PAPER_LETTER 1
struct TessPrinterSetup {
  LPCSTR pdfPath;     // NULL: record only
  int paper;          // TESS_PAPER_A4 (default) or TESS_PAPER_LETTER
  int dpi;            // 0: 300
  BOOL banding;       // RASTERCAPS has RC_BANDING; NEXTBAND answers the bands below
  const RECT* bands;  // per page, in order; NULL with banding: one band of the whole page
  int bandCount;
  const BOOL* bandGraphics;       // BANDINFO's fGraphics per band (NULL: all TRUE)
  const int* unsupportedEscapes;  // QUERYESCSUPPORT answers 0 for these
  int unsupportedCount;
  BOOL failStartDoc;   // STARTDOC answers SP_ERROR
  BOOL abortOnOutput;  // call the abort procedure at every output call too
  // The margin the printer cannot print on, on every side (0 to 50 mm; 0: the whole sheet):
  // HORZRES and VERTRES give the printable area, GETPRINTINGOFFSET where it starts on the sheet
  // and GETPHYSPAGESIZE the sheet, and the device origin is the printable area's corner.
  int marginMm;
  // With no pdfPath: the first `pagePictures` pages (0 to 64) are drawn as pictures of the whole
  // sheet at the printer's resolution, which TessTakePrintedPages hands out. Past them nothing
  // more is drawn, and the job is cancelled (NEWFRAME answers SP_APPABORT) when a page after the
  // last picture ends with something on it: the job then says `picturesCut`. Pages with
  // nothing on them get no picture.
  int pagePictures;
};
TESS_API HDC TessCreatePrinterDC(const TessPrinterSetup* setup);
TESS_API int TessGetPrintJobId(HDC printerDC);
#define TESS_JOB_NOT_STARTED 0
#define TESS_JOB_RUNNING 1
#define TESS_JOB_COMPLETED 2
#define TESS_JOB_ABORTED 3
#define TESS_JOB_ABANDONED 4
#define TESS_JOB_START_FAILED 5
struct TessPrintJobInfo {
  int state;  // TESS_JOB_x
  char docName[128];
  int pageCount;  // pages begun (a page with output or ended by NEWFRAME/empty band)
  int escapeCount;
  int abortProcCalls;
  BOOL abortProcSet;
  BOOL dcDeleted;
  int dcDeleteCount;
  int horzRes, vertRes, dpi;
  BOOL pdfWritten;
  int sheetWidth, sheetHeight;  // the whole sheet, device units
  int pagePictures;             // pages drawn as pictures (TessPrinterSetup.pagePictures)
  BOOL picturesCut;             // the document went on past them
};
TESS_API BOOL TessGetPrintJob(int jobId, TessPrintJobInfo* out);
TESS_API int TessGetLastPrintJobId();
// The escapes in order: the escape number and its answer.
TESS_API BOOL TessGetPrintEscape(int jobId, int index, int* escape, int* result);
TESS_API int TessGetPrintedTextCount(int jobId, int page);
TESS_API BOOL TessGetPrintedText(int jobId, int page, int index, TessTextRun* out);
struct TessPrintedBlit {
  int call;   // 1 StretchDIBits, 2 SetDIBitsToDevice, 3 BitBlt/StretchBlt
  RECT dest;  // device pixels (may lie partly off the page)
  RECT source;
  BITMAPINFOHEADER header;
};
TESS_API int TessGetPrintedBlitCount(int jobId, int page);
TESS_API BOOL TessGetPrintedBlit(int jobId, int page, int index, TessPrintedBlit* out);
TESS_API void TessClearPrintJobs();
// The job's page pictures one below the other, `gap` pixels (0 to 64) of light grey between
// two, as a 24-bit bitmap that the caller deletes; the job lets go of its pictures. NULL when
// the job drew none (or the bitmap cannot be made).
TESS_API HBITMAP TessTakePrintedPages(int jobId, int gap);

// The clipboard. The hook runs after CloseClipboard when the contents changed (a desktop host
// hands the text or bitmap to the desktop's clipboard). The switches make OpenClipboard fail
// ("busy") or SetClipboardData answer NULL ("refuses").
typedef void (*TessClipboardHook)(void* context, UINT format, HANDLE data);
TESS_API void TessSetClipboardHook(TessClipboardHook hook, void* context);
TESS_API void TessSetClipboardBusy(BOOL busy);
TESS_API void TessSetClipboardRefuses(BOOL refuses);
