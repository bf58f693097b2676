// The viewers' shared plumbing: see frame/view.h.
#include "frame/view.h"

#include <tess/hooks.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

namespace frame {
namespace {

constexpr int kSlotHandle = 0;   // window word 0: the record block's handle
constexpr int kSlotPointer = 2;  // window long 2: the locked record

// The library's live records. A record is listed from its creation until it is released;
// `depth` counts the calls of the window procedure for its window now on the stack.
struct LiveRecord {
  // The address serves as the key. Find compares it without reading through it.
  void* record;
  // Kept here because window word 0 is already cleared by the time a destroyed window's record is
  // freed.
  HGLOBAL block;
  int depth;
  bool gone;
};
// Entries move when the vector grows or loses one, so a LiveRecord pointer must not be kept across
// a viewer callback, which can create or destroy other windows. The code here calls Find again
// instead.
std::vector<LiveRecord>& Live() {
  static std::vector<LiveRecord> live;
  return live;
}

LiveRecord* Find(const void* record) {
  for (LiveRecord& l : Live())
    if (l.record == record) return &l;
  return nullptr;
}

// Releases what the record owns, then the record itself, and forgets it.
void Release(const ViewerOps& ops, void* record) {
  LiveRecord* l = Find(record);
  if (l == nullptr) return;
  // Copied out first, because the erase below invalidates `l`. Unlisting before the viewer's
  // release runs makes a nested Release of the same record return early. From then on Gone answers
  // false for it.
  HGLOBAL block = l->block;
  std::erase_if(Live(), [record](const LiveRecord& e) { return e.record == record; });
  try {
    if (ops.release != nullptr) ops.release(record);
  } catch (...) {
    // What the record owned may be lost; the record itself is still freed.
  }
  GlobalUnlock(block);
  GlobalFree(block);
}

void Detach(HWND hwnd) {
  SetWindowLong(hwnd, kSlotPointer, 0);
  SetWindowWord(hwnd, kSlotHandle, 0);
}

LRESULT Create(const ViewerOps& ops, HWND hwnd) {
  HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<DWORD>(ops.recordBytes));
  void* record = block != nullptr ? GlobalLock(block) : nullptr;
  if (record == nullptr) {
    if (block != nullptr) GlobalFree(block);
    if (ops.noMemory != nullptr) ops.noMemory(hwnd);
    return -1;
  }
  try {
    // Depth starts at 1 to stand for this creation call. If the window is destroyed while the
    // viewer's create still runs, the nested WM_DESTROY goes from 1 to 2 and back to 1, so the
    // record is not freed under create.
    Live().push_back({record, block, 1, false});
  } catch (...) {
    GlobalUnlock(block);
    GlobalFree(block);
    if (ops.noMemory != nullptr) ops.noMemory(hwnd);
    return -1;
  }
  SetWindowWord(hwnd, kSlotHandle, reinterpret_cast<UINT_PTR>(block));
  LRESULT answer = -1;
  try {
    answer = ops.create(hwnd, record);
  } catch (...) {
    answer = -1;
  }
  // Looked up afresh, since create may have changed the list. The decrement takes back the 1 set
  // above. No Depth guard covers WM_CREATE, so the release on failure is done by hand below.
  LiveRecord* l = Find(record);
  if (l != nullptr) l->depth--;
  // A create that succeeded still fails here if its window was destroyed meanwhile. No later
  // message could reach the record to release it.
  if (answer == -1 || l == nullptr || l->gone) {
    // RecordOf answers nullptr for a window that no longer exists, so the window words are touched
    // just when this record is still published there.
    if (RecordOf(hwnd) == record) Detach(hwnd);
    Release(ops, record);
    return -1;
  }
  if (RecordOf(hwnd) != record) Publish(hwnd, record);
  return answer;
}

// Keeps a record's depth for one call of the window procedure, and releases a record whose
// window was destroyed once the outermost call returns, also when an exception passes.
class Depth {
 public:
  Depth(const ViewerOps& ops, void* record) : ops_(ops), record_(record) {
    if (LiveRecord* l = Find(record_)) l->depth++;
  }
  // Example: a drag runs at depth 1 and dispatches WM_DESTROY, which raises it to 2. On return it
  // falls to 1 and the record stays. When the drag itself returns, it reaches 0 with `gone` set
  // and the record is released.
  ~Depth() {
    LiveRecord* l = Find(record_);
    if (l != nullptr && --l->depth == 0 && l->gone) Release(ops_, record_);
  }
  Depth(const Depth&) = delete;
  Depth& operator=(const Depth&) = delete;

 private:
  const ViewerOps& ops_;
  void* record_;
};

LRESULT Dispatch(const ViewerOps& ops, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) return Create(ops, hwnd);
  void* record = RecordOf(hwnd);
  // A pointer in long 2 is used just when it is also listed, so a value the frame does not know
  // goes to DefWindowProc and is not dereferenced.
  if (record == nullptr || Find(record) == nullptr) return DefWindowProc(hwnd, msg, wParam, lParam);
  // Must stand before the handling: its destructor runs after `handle` has returned its answer,
  // which keeps the record valid for the whole call.
  Depth depth(ops, record);
  if (msg == WM_DESTROY) {
    // Detached before the viewer sees WM_DESTROY, so messages sent during its cleanup find no
    // record. The Find below cannot fail, as the list has not changed since the check above.
    Detach(hwnd);
    Find(record)->gone = true;
  }
  return ops.handle(hwnd, record, msg, wParam, lParam);
}

}  // namespace

LRESULT ViewerWindowProc(const ViewerOps& ops, HWND hwnd, UINT msg, WPARAM wParam,
                         LPARAM lParam) noexcept {
  try {
    return Dispatch(ops, hwnd, msg, wParam, lParam);
  } catch (...) {
    return msg == WM_CREATE ? -1 : 0;
  }
}

void Publish(HWND hwnd, void* record) {
  SetWindowLong(hwnd, kSlotPointer, reinterpret_cast<LONG_PTR>(record));
}

void* RecordOf(HWND hwnd) {
  if (!IsWindow(hwnd)) return nullptr;
  return reinterpret_cast<void*>(GetWindowLong(hwnd, kSlotPointer));
}

// A released record is no longer listed and so also answers false. Ask while a window procedure
// call for that window is still on the stack.
bool Gone(const void* record) {
  const LiveRecord* l = Find(record);
  return l != nullptr && l->gone;
}

int LiveRecords() {
  return static_cast<int>(Live().size());
}

// ---- Paths ------------------------------------------------------------------------------------

bool TakePath(char* field, size_t fieldBytes, const char* path) {
  if (path == nullptr) {
    TessSetRefusal(TESS_REFUSE_CANT_OPEN, "no file was named");
    return false;
  }
  size_t length = std::strlen(path);
  // The NUL needs a byte too: a field of 8 bytes takes a path of 7 characters and refuses one of
  // 8.
  if (length >= fieldBytes) {
    TessSetRefusal(TESS_REFUSE_PATH_TOO_LONG, "path too long (%zu bytes; at most %zu)", length,
                   fieldBytes - 1);
    return false;
  }
  std::memcpy(field, path, length + 1);
  return true;
}

bool SiblingPath(const char* file, char* out, size_t size) {
  if (file == nullptr || size == 0) return false;
  char module[TESS_MAX_PATH];
  int n = GetModuleFileName(hInst, module, sizeof module);
  // A name that fills the buffer cannot be told from one that was cut, so it counts as unreadable.
  if (n <= 0 || n >= static_cast<int>(sizeof module) - 1) return false;
  const char* slash = std::strrchr(module, '/');
  if (slash == nullptr) return false;
  // The slash is kept. For "/opt/v/a.so" it is at offset 6, so dir is 7; adding "r.so" needs 7 + 4
  // + 1 = 12 bytes. `out` is not written unless all of it fits.
  size_t dir = static_cast<size_t>(slash - module) + 1;
  size_t name = std::strlen(file);
  if (dir + name + 1 > size) return false;
  std::memcpy(out, module, dir);
  std::memcpy(out + dir, file, name + 1);
  return true;
}

// ---- Reader libraries -------------------------------------------------------------------------

HINSTANCE LoadReader(const char* file, std::span<const EntryRow> entries) {
  // Cleared before anything can fail, so that the early returns below leave no slot pointing into
  // an earlier library.
  for (const EntryRow& e : entries) e.assign(e.slot, nullptr);
  if (file == nullptr) {
    TessSetRefusal(TESS_REFUSE_NO_VIEWER, "this build has no reader for this kind of file");
    return nullptr;
  }
  char path[TESS_MAX_PATH];
  if (!SiblingPath(file, path, sizeof path)) {
    TessSetRefusal(TESS_REFUSE_PATH_TOO_LONG,
                   "path too long: the viewer's own folder cannot be named");
    return nullptr;
  }
  HINSTANCE lib = LoadLibrary(path);
  // By the old Windows convention, LoadLibrary reports failure as a value below 32, not just as
  // null.
  if (reinterpret_cast<uintptr_t>(lib) < 32) {
    TessSetRefusal(TESS_REFUSE_NO_VIEWER,
                   "the reader for this kind of file is not installed beside the viewer");
    return nullptr;
  }
  for (const EntryRow& e : entries) {
    FARPROC proc = GetProcAddress(lib, e.name);
    if (proc == nullptr) {
      // One missing export refuses the whole library. Rows bound before it already point into the
      // library, so they are cleared before it is freed.
      for (const EntryRow& c : entries) c.assign(c.slot, nullptr);
      FreeLibrary(lib);
      TessSetRefusal(TESS_REFUSE_NO_VIEWER,
                     "the reader for this kind of file is incomplete (it lacks %s)", e.name);
      return nullptr;
    }
    e.assign(e.slot, proc);
  }
  return lib;
}

void FreeReader(HINSTANCE* lib, std::span<const EntryRow> entries) {
  for (const EntryRow& e : entries) e.assign(e.slot, nullptr);
  if (*lib != nullptr) FreeLibrary(*lib);
  *lib = nullptr;
}

// ---- Loops ------------------------------------------------------------------------------------

void DrainMessages() {
  MSG msg;
  // The null window takes messages for the calling thread's windows, not just the viewer's, which
  // is how the host gets to run. The loop ends as soon as the queue is empty; it does not wait.
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

bool DrainWhileAlive(const void* record) {
  DrainMessages();
  // Asked after the drain, since a dispatched WM_DESTROY is what sets the mark. The caller's own
  // window procedure call keeps the record listed until then.
  return !Gone(record);
}

BOOL AbortProc(HDC, int) {
  // Called from within a printer escape, so an exception must not pass out through the system's
  // code.
  try {
    DrainMessages();
  } catch (...) {
    // A message that failed is dropped; printing goes on.
  }
  return TRUE;
}

// ---- The host's font --------------------------------------------------------------------------

bool FetchHostFont(HWND viewer, LOGFONT* font) {
  // The answer is a pointer to the host's own LOGFONT, copied at once so that nothing here depends
  // on it later.
  auto* lf = reinterpret_cast<const LOGFONT*>(SendMessage(GetParent(viewer), HM_GETFONT, 0, 0));
  if (lf == nullptr) return false;
  std::memcpy(font, lf, sizeof *font);
  return true;
}

void ZoomFont(LOGFONT* font, int zoom, bool clearWidth) {
  // The sign survives: -12 at zoom 3 gives -36, while -12000 at zoom 3 gives -36000 and is held at
  // -32767. Without the clamp the cast to 16 bits would wrap.
  int h = std::clamp(font->lfHeight * zoom, -32767, 32767);
  font->lfHeight = static_cast<int16_t>(h);
  // Width 0 lets the font mapper choose a width to match the new height.
  if (clearWidth) font->lfWidth = 0;
}

bool FetchZoomedHostFont(HWND viewer, LOGFONT* font, int zoom, bool clearWidth) {
  if (!FetchHostFont(viewer, font)) return false;
  ZoomFont(font, zoom, clearWidth);
  return true;
}

// ---- Messages and the clipboard -----------------------------------------------------------------

namespace {

// The text of `w` into `buffer`: the literal, else the string of this library's table.
const char* TextOf(Words w, char* buffer, int size) {
  if (w.literal != nullptr) return w.literal;
  // Emptied first, so that no id, or a string that fails to load, reads as an empty text.
  buffer[0] = '\0';
  if (w.id != 0) LoadString(hInst, w.id, buffer, size);
  return buffer;
}

void FreeData(UINT format, HANDLE data) {
  if (data == nullptr) return;
  if (format == CF_BITMAP)
    DeleteObject(static_cast<HGDIOBJ>(data));
  else
    GlobalFree(static_cast<HGLOBAL>(data));
}

}  // namespace

void Say(BoxProc box, HWND owner, Words caption, Words text, UINT style) {
  if (box == nullptr) return;
  char captionText[kCaptionChars + 1];
  char message[kMessageChars];
  const char* t = TextOf(text, message, sizeof message);
  if (t[0] == '\0') return;
  box(owner, t, TextOf(caption, captionText, kCaptionChars), style);
}

bool PutOnClipboard(HWND owner, UINT format, HANDLE data, const ClipboardWords& words,
                    UINT alsoFormat, HANDLE alsoData) {
  if (data == nullptr) {
    // The second format is freed on this path as well: the caller has handed over both handles
    // whatever the outcome.
    FreeData(alsoFormat, alsoData);
    Say(words.box, owner, words.caption, words.noMemory);
    return false;
  }
  if (!OpenClipboard(owner)) {
    FreeData(format, data);
    FreeData(alsoFormat, alsoData);
    Say(words.box, owner, words.caption, words.busy);
    return false;
  }
  EmptyClipboard();
  // Once this succeeds the handle belongs to the clipboard and must not be freed here. The answer
  // depends on this first format alone; a refused second one does not change it.
  bool taken = SetClipboardData(format, data) != nullptr;
  // The second form only beside the first; one the clipboard does not take is freed here.
  if (alsoData != nullptr && (!taken || SetClipboardData(alsoFormat, alsoData) == nullptr))
    FreeData(alsoFormat, alsoData);
  // Closed before any message box, which would otherwise keep the clipboard from other programs
  // until the user dismissed it.
  CloseClipboard();
  if (!taken) {
    FreeData(format, data);
    Say(words.box, owner, words.caption, words.refused);
  }
  return taken;
}

bool PutTextOnClipboard(HWND owner, const char* text, size_t length, const ClipboardWords& words) {
  // The limit keeps length + 1 within a DWORD: 0xFFFFFFFE still fits, but 0xFFFFFFFF would wrap to
  // 0. A null block goes on to PutOnClipboard, which shows the words for lack of memory.
  HGLOBAL h =
      length < 0xFFFFFFFFu ? GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(length + 1)) : nullptr;
  if (h != nullptr) {
    auto* p = static_cast<char*>(GlobalLock(h));
    if (p == nullptr) {
      GlobalFree(h);
      h = nullptr;
    } else {
      std::memcpy(p, text, length);
      p[length] = '\0';
      GlobalUnlock(h);
    }
  }
  return PutOnClipboard(owner, CF_TEXT, h, words);
}

// ---- The print job ----------------------------------------------------------------------------

PrintJob::PrintJob(HWND hwnd, const void* record, int16_t* printflag, HDC dc, const char* docName,
                   bool endAfterCancel)
    : hwnd_(hwnd),
      record_(record),
      printflag_(printflag),
      dc_(dc),
      endAfterCancel_(endAfterCancel) {
  // Without a DC the job does nothing at all: the window stays enabled, and the destructor returns
  // early too.
  if (dc_ == nullptr) return;
  EnableWindow(hwnd_, FALSE);
  // Set before the first escape, since a cancel dispatched during STARTDOC clears it and must not
  // be overwritten.
  if (printflag_ != nullptr) *printflag_ = 1;
  abort_ = MakeProcInstance(reinterpret_cast<FARPROC>(&AbortProc), hInst);
  Escape(dc_, SETABORTPROC, 0, reinterpret_cast<LPCSTR>(abort_), nullptr);
  const char* name = docName != nullptr ? docName : "";
  // If the document does not start, the destructor still deletes the DC and enables the window but
  // sends no closing escape.
  started_ = Escape(dc_, STARTDOC, lstrlen(name), name, nullptr) > 0;
}

bool PrintJob::Going() const {
  return started_ && !failed_ && !Gone(record_) && (printflag_ == nullptr || *printflag_ != 0);
}

bool PrintJob::NewPage() {
  if (!Going()) return false;
  Escape(dc_, NEWFRAME, 0, nullptr, nullptr);
  pageEnded_ = false;
  // Checked again because the messages dispatched during NEWFRAME may have cancelled the job or
  // destroyed the window.
  return Going();
}

bool PrintJob::NextBand(RECT* band) {
  *band = RECT{0, 0, 0, 0};
  if (!Going()) return false;
  if (Escape(dc_, NEXTBAND, 0, nullptr, band) <= 0) {
    failed_ = true;
    return false;
  }
  if (IsRectEmpty(band)) {
    // Stays set until another page is begun, by NewPage or by a band that is not empty, and tells
    // the destructor that no page is open.
    pageEnded_ = true;
    return false;
  }
  pageEnded_ = false;
  return Going();
}

PrintJob::~PrintJob() {
  if (dc_ == nullptr) return;
  if (started_) {
    // The record outlives its window until this call returns, so printflag is still there.
    bool cancelled = printflag_ != nullptr && *printflag_ == 0;
    // An exception in flight means the drawing was cut short, so the document is aborted even if
    // nobody called Fail.
    bool broken = failed_ || Gone(record_) || std::uncaught_exceptions() > 0;
    if (!broken && (!cancelled || endAfterCancel_)) {
      if (!pageEnded_) Escape(dc_, NEWFRAME, 0, nullptr, nullptr);
      Escape(dc_, ENDDOC, 0, nullptr, nullptr);
    } else {
      Escape(dc_, ABORTDOC, 0, nullptr, nullptr);
    }
  }
  // Freed after the closing escapes, which may still call the abort procedure.
  if (abort_ != nullptr) FreeProcInstance(abort_);
  DeleteDC(dc_);
  // Asked anew, since the closing escapes can themselves dispatch a WM_DESTROY after `broken` was
  // worked out.
  if (!Gone(record_)) {
    if (printflag_ != nullptr) *printflag_ = 0;
    EnableWindow(hwnd_, TRUE);
  }
}

bool OnScreen(HDC dc) {
  // A memory DC has the type OBJ_MEMDC, so a bitmap compatible with the screen does not count as
  // the screen. A null DC answers false.
  return dc && GetObjectType(dc) == OBJ_DC && GetDeviceCaps(dc, TECHNOLOGY) == DT_RASDISPLAY;
}

void SelectionColours(HDC dc, COLORREF text, COLORREF back, COLORREF* selText, COLORREF* selBack) {
  if (OnScreen(dc)) {
    *selText = GetSysColor(COLOR_HIGHLIGHTTEXT);
    *selBack = GetSysColor(COLOR_HIGHLIGHT);
  } else {
    *selText = back;
    *selBack = text;
  }
}

void MarkSelected(HDC dc, const RECT& rc, COLORREF paper) {
  if (!OnScreen(dc)) {
    // Inverting is its own opposite: marking the same rectangle twice restores it.
    InvertRect(dc, &rc);
    return;
  }
  TessHighlightRect(dc, &rc, paper, GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_HIGHLIGHTTEXT));
}

}  // namespace frame
