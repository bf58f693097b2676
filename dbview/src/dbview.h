// The database viewer's logic, apart from its window procedure: creation and the open flow, the
// fonts and metrics, painting, the scroll bars, the hit test and mouse selection, select all,
// copy, print, zoom and font. Handlers take the record and plain values; what the rows look like
// and how keys, the thumb, go-to and find move the view is the reader's.
#pragma once

#include <dbview/dbdata.h>

#include <string>

#include "frame/frame.h"
#include "frame/view.h"

namespace dbv {

// ---- Creation and open ----------------------------------------------------------------------

LRESULT Create(HWND hwnd, DBDataStruct* r);
void ReleaseRecord(DBDataStruct* r);
LRESULT Open(DBDataStruct* r, WPARAM wParam, LPCSTR path);
// True while a document is shown and its reader bound.
bool Ready(const DBDataStruct* r);
LRESULT AskHost(DBDataStruct* r, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

// ---- Fonts ----------------------------------------------------------------------------------

// A font selected into a DC and the object it replaced; Unselect restores and deletes it.
struct FontSel {
  HFONT made;
  HGDIOBJ old;
};
// The body font `lf` at proof quality with the host's colours (asked now, kept in the record of
// `hwnd`'s window when it has one), opaque.
FontSel SelectVuFont(HWND hwnd, HDC dc, const LOGFONT* lf);
// `lf` bold in "MS Sans Serif", transparent.
FontSel SelectHeadingFont(HDC dc, const LOGFONT* lf);
void Unselect(HDC dc, const FontSel& s);
// CharWidth, CharHeight, RowHeight, HeadingCharWidth from the record's font.
void TakeMetrics(DBDataStruct* r);

// ---- View -----------------------------------------------------------------------------------

RECT Client(const DBDataStruct* r);
int Gutter(const DBDataStruct* r);  // 6 x HeadingCharWidth
int RowH(const DBDataStruct* r);    // RowHeight, at least 1
// NumRows with the heading bar and one more row kept free (`spare` 2) or only the bar (1).
void CountRows(DBDataStruct* r, int spare);
void Paint(DBDataStruct* r);
void UpdateScrollBars(DBDataStruct* r);
void VScroll(DBDataStruct* r, UINT code, int pos);
void HScroll(DBDataStruct* r, UINT code, int pos);
void Zoom(DBDataStruct* r, WPARAM factor);
void SetFont(DBDataStruct* r, const LOGFONT* lf);

// ---- Selection ------------------------------------------------------------------------------

// The cell rectangle of (field, record) on screen; -1 spans the whole width or height.
RECT CellRect(const DBDataStruct* r, int field, int32_t record);
RECT SelectionRect(const DBDataStruct* r);
// The field under x (-1 in the gutter) and the record under y (-1 on the heading bar while the
// first record is on top).
void HitTest(const DBDataStruct* r, int x, int y, int* field, int32_t* record);
void MouseSelect(DBDataStruct* r, int x, int y);
void SelectAll(DBDataStruct* r);

// ---- Copy and print -------------------------------------------------------------------------

// The selected block within the document: negative beginnings count from 0, ends stop at the
// last field and record. False when nothing is selected or no document is open.
struct Block {
  int f0, f1;
  int32_t r0, r1;
};
bool Selected(const DBDataStruct* r, Block* b);
// Field widths in characters and names as copy and print use them (the dBASE layout for type 7).
int FieldChars(const DBDataStruct* r, int field);
std::string FieldName(const DBDataStruct* r, int field);
// One field's text from the reader, bounded by szDispRec.
const char* FieldText(DBDataStruct* r, int field, int32_t record);

// The block as tab-separated records ending CR LF; false when it would pass kMaxCopyBytes.
constexpr size_t kMaxCopyBytes = size_t{256} << 20;
bool BlockText(DBDataStruct* r, const Block& b, std::string* out);
void Copy(DBDataStruct* r);
void Print(DBDataStruct* r, WPARAM what, const PRINTDLG* pd);

}  // namespace dbv
