// The plumbing every viewer window shares, one version of each: the per-window record and its
// lifetime, the window procedure's guard, reader libraries loaded from the viewer's own
// directory and bound from a table, record path fields, the message drain of drags and
// printing, the host's font, the clipboard and the print job.
//
// A viewer built on it:
//
//   LRESULT Create(HWND, MyDataStruct*);
//   LRESULT Handle(HWND, MyDataStruct*, UINT, WPARAM, LPARAM);
//   void Release(MyDataStruct*);
//   const frame::ViewerOps kOps = frame::OpsFor<MyDataStruct, Create, Handle, Release>();
//   TESS_EXPORT LRESULT VIEWWNDPROC(HWND h, UINT m, WPARAM w, LPARAM l) noexcept {
//     return frame::ViewerWindowProc(kOps, h, m, w, l);
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "frame/frame.h"

namespace frame {

// ---------------------------------------------------------------------------------------------
// The per-window record and its lifetime.
//
// The record is one fixed global block, zeroed, its handle in window word 0 and its locked
// pointer in window long 2. A window may be destroyed while one of its own messages is still
// being handled (a drag or a print dispatches messages, a message box lets the host run): at
// WM_DESTROY the record is detached from the window at once, so later messages find none, but
// it is released only when the outermost call of the window procedure for that window returns.
// Loops running on it see Gone() and stop; the record they hold stays valid until they return.

struct ViewerOps {
  size_t recordBytes;
  // WM_CREATE, with the zeroed record locked and its handle in word 0. The viewer sets it up;
  // Publish puts the pointer into long 2 (the frame does so after a successful create if the
  // viewer did not). An answer of -1 fails the creation: the frame calls `release` on the record
  // and frees it, so `create` need not undo what it began.
  LRESULT (*create)(HWND hwnd, void* record);
  // Every later message, with the record. WM_DESTROY comes here too, the record already
  // detached; what the answer is for, DefWindowProc included, is the viewer's.
  LRESULT (*handle)(HWND hwnd, void* record, UINT msg, WPARAM wParam, LPARAM lParam);
  // Frees what the record owns (a reader library, buffers, GDI objects), not the record itself;
  // it must cope with a record that `create` left half set up. Called once.
  void (*release)(void* record);
  // Called when the record block cannot be allocated (nullptr: nothing is shown).
  void (*noMemory)(HWND hwnd);
};

// The operations of a viewer whose functions take its own record type `R`; `bytes` is the size
// of the block when the viewer keeps more than `R` in it.
template <class R, LRESULT (*Create)(HWND, R*), LRESULT (*Handle)(HWND, R*, UINT, WPARAM, LPARAM),
          void (*Release)(R*)>
constexpr ViewerOps OpsFor(void (*noMemory)(HWND) = nullptr, size_t bytes = sizeof(R)) {
  return {bytes, [](HWND h, void* r) { return Create(h, static_cast<R*>(r)); },
          [](HWND h, void* r, UINT m, WPARAM w, LPARAM l) {
            return Handle(h, static_cast<R*>(r), m, w, l);
          },
          [](void* r) { Release(static_cast<R*>(r)); }, noMemory};
}

// The whole window procedure: creation, the record's lifetime, and a catch of everything that
// could escape the viewer (an escaping exception answers -1 to WM_CREATE, 0 to anything else).
// Messages for a window without a record go to DefWindowProc.
LRESULT ViewerWindowProc(const ViewerOps& ops, HWND hwnd, UINT msg, WPARAM wParam,
                         LPARAM lParam) noexcept;

// Puts the record's pointer into window long 2 (during `create`, once the record is ready).
void Publish(HWND hwnd, void* record);
// The window's record (long 2), or nullptr.
void* RecordOf(HWND hwnd);
template <class R>
R* RecordOf(HWND hwnd) {
  return static_cast<R*>(RecordOf(hwnd));
}
// True once the record's window has been destroyed. A record the frame did not make (a test
// driving a viewer's logic without a window) is never gone.
bool Gone(const void* record);
// Live records of this library (leak checks).
int LiveRecords();

// Runs `fn` and answers its result, or `failure` when anything escapes it: the body of an
// exported entry point other than the window procedure.
template <class R, class Fn>
R Guarded(R failure, Fn&& fn) noexcept {
  try {
    return fn();
  } catch (...) {
    return failure;
  }
}

// ---------------------------------------------------------------------------------------------
// Paths. Every path field (a record's ViewFile, a module or reader path) holds TESS_MAX_PATH
// bytes. A path that does not fit is refused whole, never cut.

// Copies `path` into `field`. A null path or one of TESS_MAX_PATH bytes or more (its NUL
// included) leaves `field` as it was, sets the refusal reason TESS_REFUSE_PATH_TOO_LONG ("path
// too long ...") and answers false.
bool TakePath(char* field, size_t fieldBytes, const char* path);
template <size_t N>
bool TakePath(char (&field)[N], const char* path) {
  static_assert(N >= TESS_MAX_PATH, "a path field holds the platform's longest path");
  return TakePath(field, N, path);
}

// The path of `file` in this library's own directory (its module path cut after the last '/').
// False when the module path cannot be read or the result does not fit `size` bytes.
bool SiblingPath(const char* file, char* out, size_t size);

// ---------------------------------------------------------------------------------------------
// Reader libraries: loaded by file name from the viewer's directory, bound from a table of
// {name, &slot} rows.

struct EntryRow {
  const char* name;
  void* slot;
  void (*assign)(void* slot, FARPROC proc);
};
// A row binding the export `name` to the function pointer `*slot`.
template <class Fn>
requires std::is_pointer_v<Fn> && std::is_function_v<std::remove_pointer_t<Fn>>
constexpr EntryRow Entry(const char* name, Fn* slot) {
  return {name, slot, [](void* s, FARPROC p) { *static_cast<Fn*>(s) = reinterpret_cast<Fn>(p); }};
}

// Loads `file` from this library's directory and binds every row. Answers the library, or
// nullptr with every slot cleared, the library freed again and the refusal reason set (no
// reader for the type: TESS_REFUSE_NO_VIEWER; the directory's path too long:
// TESS_REFUSE_PATH_TOO_LONG). `file` nullptr (the type has no reader) is refused the same way.
HINSTANCE LoadReader(const char* file, std::span<const EntryRow> entries);
// Clears every slot (nothing of the old reader may be called), then frees `*lib` and sets it
// nullptr. Harmless when nothing is loaded.
void FreeReader(HINSTANCE* lib, std::span<const EntryRow> entries);

// ---------------------------------------------------------------------------------------------
// Loops that let the system run: a mouse-selection drag and printing drain the message queue
// (PeekMessage, TranslateMessage, DispatchMessage), which is how 1048 reaches a print job.

void DrainMessages();
// Drains and answers whether `record`'s window still lives (the drain may have destroyed it).
bool DrainWhileAlive(const void* record);
// The print job's abort procedure: drains and answers TRUE (cancel works through printflag).
BOOL AbortProc(HDC dc, int code);

// ---------------------------------------------------------------------------------------------
// The host's font (1039).

// Copies the host's LOGFONT into `font`. A host that answers 1039 with no font leaves `font` as
// it was; the answer is then false.
bool FetchHostFont(HWND viewer, LOGFONT* font);
// lfHeight times `zoom`, kept within 16 bits; lfWidth 0 when `clearWidth`.
void ZoomFont(LOGFONT* font, int zoom, bool clearWidth);
// Fetches the host's font and zooms it; with no font from the host the previous font, already
// zoomed, stays as it is (it is not zoomed a second time). Answers whether a font came.
bool FetchZoomedHostFont(HWND viewer, LOGFONT* font, int zoom, bool clearWidth);

// ---------------------------------------------------------------------------------------------
// Selections. On the screen a selection (and a found text) is drawn in the desktop's highlight
// colours, the system colours COLOR_HIGHLIGHT and COLOR_HIGHLIGHTTEXT that a host sets from its
// theme; on a printer, a bitmap or anything else it is the inversion.

// Whether `dc` draws on the screen (a window's or the screen's own DC).
bool OnScreen(HDC dc);
// The colours of selected text drawn on `dc` whose unselected text is `text` on `back`: the
// highlight colours on the screen, elsewhere the two swapped.
void SelectionColours(HDC dc, COLORREF text, COLORREF back, COLORREF* selText, COLORREF* selBack);
// Marks `rc`, already drawn with ink on `paper`, as selected: on the screen the paper becomes
// the highlight colour and everything else the highlight text colour; elsewhere the rectangle
// is inverted.
void MarkSelected(HDC dc, const RECT& rc, COLORREF paper);

// ---------------------------------------------------------------------------------------------
// Messages the family shows, and the clipboard.

// A text: the literal when set, else string `id` of this library's table; neither: nothing.
struct Words {
  UINT id;
  const char* literal;
};
// Which box shows the words (the control library's MsgBox, or the platform's MessageBox).
using BoxProc = int (*)(HWND owner, LPCSTR text, LPCSTR caption, UINT style);

// Shows `text` under `caption` with `box`; nothing when the text is empty.
void Say(BoxProc box, HWND owner, Words caption, Words text, UINT style = MB_ICONSTOP);

struct ClipboardWords {
  BoxProc box;
  Words caption;
  Words busy;      // the clipboard cannot be opened
  Words noMemory;  // the block for the text cannot be allocated
  Words refused;   // the clipboard refuses the data
};

// Puts `data` (a moveable global block for text, an HBITMAP for CF_BITMAP) on the clipboard of
// `owner`: open, empty, set, close. The clipboard owns the data once it took it; on any failure
// the data are freed (GlobalFree, or DeleteObject for a bitmap), the family's words for the
// failure are shown and the answer is false. Null data count as a failed allocation.
// `alsoData`, when not null, is the same content in a second format (`alsoFormat`, e.g.
// CF_UNICODETEXT beside CF_TEXT) put beside it; it is freed whenever it is not taken.
bool PutOnClipboard(HWND owner, UINT format, HANDLE data, const ClipboardWords& words,
                    UINT alsoFormat = 0, HANDLE alsoData = nullptr);
// `length` bytes of `text` and a NUL as CF_TEXT.
bool PutTextOnClipboard(HWND owner, const char* text, size_t length, const ClipboardWords& words);

// ---------------------------------------------------------------------------------------------
// The print job: one document on the host's printer DC (PRINTDLG.hDC), which the job deletes.
//
//   frame::PrintJob job(hwnd, r, &r->printflag, dc, r->ViewFile);
//   for (each line) { if (page full && !job.NewPage()) break; if (!job.Going()) break; ... }
//   // the destructor ends the document
//
// While it runs the window is disabled and `*printflag` is 1; the abort procedure dispatches
// pending messages at every page, so the host's cancel (1048, which clears printflag) and
// anything else, a WM_DESTROY included, reach the viewer. At the end: NEWFRAME and ENDDOC when
// the job ran to its end; ABORTDOC when it was cancelled, failed or its window went away (so no
// partial document is left), or ENDDOC all the same where the viewer ends a cancelled document
// (`endAfterCancel`). Then the abort procedure is released, the DC deleted, and, while the
// window lives, printflag cleared and the window enabled again.
//
// On a printer that bands, the page is drawn band by band instead:
//   RECT band;
//   while (job.NextBand(&band)) { draw what lies inside band }
// NEXTBAND runs the abort procedure at every band, and the printer itself ends the page when it
// answers an empty band, so the end of the job sends no NEWFRAME for that page.
class PrintJob {
 public:
  PrintJob(HWND hwnd, const void* record, int16_t* printflag, HDC dc, const char* docName,
           bool endAfterCancel = false);
  ~PrintJob();
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;

  bool Started() const { return started_; }
  // Started, not cancelled, not failed, and the window still there.
  bool Going() const;
  // Ends the page (NEWFRAME, which runs the abort procedure) and answers Going().
  bool NewPage();
  // The next band of the page into `*band` (NEXTBAND, which runs the abort procedure): true with
  // a band to draw; false when the page has no further band (the printer has ended it), when
  // the escape fails (the document is then aborted) or when the job is no longer going.
  bool NextBand(RECT* band);
  // Something could not be drawn: the document is aborted at the end.
  void Fail() { failed_ = true; }
  HDC Dc() const { return dc_; }

 private:
  HWND hwnd_;
  const void* record_;
  int16_t* printflag_;
  HDC dc_;
  FARPROC abort_ = nullptr;
  bool started_ = false;
  bool failed_ = false;
  bool pageEnded_ = false;  // the printer ended the page at its last band
  bool endAfterCancel_;
};

}  // namespace frame
