// The word-processing viewer's logic, apart from its window procedure, so that layout, find,
// copy and printing can be driven on a record and a device context without a window.
#pragma once

#include <wpview/wpdata.h>

#include <algorithm>

#include "frame/frame.h"
#include "frame/view.h"

namespace wpv {

// What the viewer keeps beside the shared record, in the same memory block (filters only see
// the WPDataStruct at its start).
//
// The line index has 8192 entries. Past them, entry 8191 becomes a moving anchor: whenever the
// view or a search passes fifty lines beyond it, it is moved to the start of the line fifty
// lines on. `trail` remembers where it stood before (the most recent kTrailEntries places), so
// that moving up past the anchor does not need a new layout from the last fixed entry.
constexpr int kLastBlock = kBlockEntries - 1;
constexpr int kTrailEntries = 256;
struct ViewerPrivate {
  DWORD floatDepth;            // how many times entry 8191 has moved since it was recorded
  int trailCount;              // valid entries of trail
  int trailEnd;                // the slot after the most recent entry (a ring: no copying)
  DWORD trail[kTrailEntries];  // earlier places of entry 8191, fifty lines apart
};
// The trail's entries, oldest first (i in 0..trailCount-1).
inline DWORD TrailEntry(const ViewerPrivate& p, int i) {
  return p.trail[(p.trailEnd - p.trailCount + i + 2 * kTrailEntries) % kTrailEntries];
}
// Forgets the `n` most recent entries (n <= trailCount) and answers the place before them.
inline DWORD TrailBack(ViewerPrivate& p, int n) {
  p.trailCount -= n;
  p.trailEnd = (p.trailEnd - n + 2 * kTrailEntries) % kTrailEntries;
  return p.trail[p.trailEnd];
}
struct ViewRecord {
  WPDataStruct d;
  ViewerPrivate p;
};
inline ViewerPrivate& Priv(WPDataStruct* r) {
  return reinterpret_cast<ViewRecord*>(r)->p;
}

// ---- Fonts and layout parameters ------------------------------------------------------------

// The library's copy of the host's font (one per library, shared by every window).
LOGFONT& ViewFont();
void SetViewFont(const LOGFONT& lf);

// A font made from the copy, selected into a DC with the host's colours (asked each time).
struct FontSelection {
  HGDIOBJ made;
  HGDIOBJ old;
};
FontSelection SelectViewFont(WPDataStruct* r, HDC dc, bool colours = true);
void RestoreFont(HDC dc, const FontSelection& sel);

void TakeFontMetrics(WPDataStruct* r);
void SetLayoutParams(WPDataStruct* r);
void SetLastLine(WPDataStruct* r);

// ---- Layout ---------------------------------------------------------------------------------

// One laid-out line.
struct Line {
  char text[kMaxLineChars + 1];
  int16_t count;
  bool foundStart, foundEnd;  // the found text starts / ends in this line
  int16_t foundStartCol;      // characters up to and including the found text's first
  int16_t foundEndCol;        // characters up to and including the found text's last
};

// Called for each character a line takes (code and its file offset), and when a word wrap
// moves the position back (`rewindTo`: characters from there on will come again).
struct CharSink {
  virtual void Take(int16_t code, uint64_t pos) = 0;
  virtual void Rewind(uint64_t rewindTo) = 0;
  virtual ~CharSink() = default;
};

// Lays out one line from uCurrOffset; on return uCurrOffset is at the next line's first
// character. Answers false when the document ended in this line. `found` says whether the
// found text is to be looked for.
bool LayOutLine(WPDataStruct* r, HDC dc, Line* line, bool found = false, CharSink* sink = nullptr);

// Passes up to `n` lines from the current position while the next starts before `before`, as
// LayOutLine would without drawing: through the filter's PassLines when it has one and the
// lines are not wrapped, else character by character. Answers the lines passed; `*ended` when
// the document ended inside a line. `marks`, a ring of `room` places, gets the offset after
// every fiftieth line passed (marks[i % room] after the (50 x (i + 1))th).
int PassLines(WPDataStruct* r, HDC dc, int n, uint64_t before, bool* ended, DWORD* marks = nullptr,
              uint32_t room = 0);

// Records that the layout passed fifty lines from `*block`: the next entry (or, past the
// index, the moving anchor) gets `pos`.
void AdvanceBlock(WPDataStruct* r, int* block, DWORD pos);

// Paints the rows of the view on `dc` (which has no font selected yet).
void PaintWindow(WPDataStruct* r, HDC dc);
void DrawLine(WPDataStruct* r, HDC dc, int row, Line* line, bool found, const RECT& client);

// Go to: by thumb position (0..1000) or to the found text (dwFindStart).
void GoToThumb(WPDataStruct* r, int position);
void GoToOffset(WPDataStruct* r, DWORD target);
// Go to line `number` (1 is the first; 0 counts as 1): it becomes the top line. Past the end of
// the document, its last half window is shown.
void GoToLine(WPDataStruct* r, uint64_t number);
// Fills `out` with the top line's number (from 1); false when no document is shown.
bool Position(WPDataStruct* r, ViewPosition* out);

// Keys and scroll bars.
void KeyDown(WPDataStruct* r, UINT key);
void VScroll(WPDataStruct* r, UINT code, int pos);
void HScroll(WPDataStruct* r, UINT code, int pos);
void RepaintNow(WPDataStruct* r);
// One line up / LastLine lines up, across block boundaries (and past the moving anchor).
void StepUp(WPDataStruct* r, int lines);

// ---- Selection, copy, find, print, zoom -----------------------------------------------------

int HitTest(HDC dc, int x, const char* text, int count);
void MouseSelect(WPDataStruct* r, int x, int y);
void SelectAll(WPDataStruct* r);
// UTF-16 text gathered straight into a moveable global block (CF_UNICODETEXT), grown a quarter
// at a time in place, so that a copy holds it once. A block that cannot grow drops the text.
class WideText {
 public:
  WideText() = default;
  WideText(const WideText&) = delete;
  WideText& operator=(const WideText&) = delete;
  ~WideText() { Clear(); }
  bool Empty() const { return size_ == 0; }
  size_t Size() const { return size_; }
  const uint16_t* Data() const { return p_; }  // valid until the next Push
  void Push(uint16_t unit);
  void Shorten(size_t by) { size_ -= std::min(by, size_); }
  void Clear();
  // The block, the text followed by a 0 unit, now the caller's; null when there is no text.
  HGLOBAL Release();

 private:
  HGLOBAL h_ = nullptr;
  uint16_t* p_ = nullptr;
  size_t size_ = 0, capacity_ = 0;
  bool failed_ = false;
};

// The selection's text as the clipboard gets it (line ends as CR LF). Answers false when the
// text could not be gathered into `capacity` bytes. With `wide`, it also gets the text as UTF-16
// (CF_UNICODETEXT) when the filter named a character beyond its code, and stays empty
// otherwise. Exposed for tests.
bool ExtractSelection(WPDataStruct* r, char* out, uint64_t capacity, uint64_t* length,
                      WideText* wide = nullptr);
void Copy(WPDataStruct* r);
LRESULT Find(WPDataStruct* r, LPCSTR text, bool matchCase);
void Print(WPDataStruct* r, WPARAM what, const PRINTDLG* pd);
void Zoom(WPDataStruct* r, WPARAM factor);
void SetFont(WPDataStruct* r, const LOGFONT* lf);
void SetWrap(WPDataStruct* r, WPARAM wrap);

// ---- Open, create, destroy ------------------------------------------------------------------

LRESULT Open(WPDataStruct* r, WPARAM wParam, LPCSTR path);
// Frees the loaded filter; the record then shows nothing until the next open.
void FreeFilter(WPDataStruct* r);
// Window creation on the frame's zeroed record: its buffer, the host's answers and font.
LRESULT Create(HWND hwnd, WPDataStruct* r);
// What the record owns: the filter and the buffer (the frame frees the record once no call of
// the window procedure for its window is on the stack).
void ReleaseRecord(WPDataStruct* r);
// The window was destroyed from inside one of its messages (a drag or a print that dispatches,
// a message box): running loops stop.
inline bool Gone(WPDataStruct* r) {
  return frame::Gone(r);
}
void Paint(WPDataStruct* r);

// The host, asked for answers and told of selections.
LRESULT AskHost(WPDataStruct* r, UINT msg);
LRESULT AskHostWith(WPDataStruct* r, UINT msg, WPARAM wParam);

}  // namespace wpv
