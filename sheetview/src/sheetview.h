// The spreadsheet viewer's logic, apart from its window procedure: the open and page flows, the
// grid's metrics and painting, the cursor keys and scroll bars, selection, copy, find, print,
// zoom and font. Handlers take the record and plain values.
#pragma once

#include <sheetview/sheetdata.h>

#include <string>

#include "frame/frame.h"
#include "frame/view.h"

namespace spv {

// ---- Open, pages, creation ------------------------------------------------------------------

LRESULT Create(HWND hwnd, WndDataStruct* r);
void ReleaseRecord(WndDataStruct* r);
LRESULT Open(WndDataStruct* r, WPARAM wParam, LPCSTR path);
// 1053: shows page `page`; answers 1 when it is shown (also when it already was), 0 when the
// page is out of range or no sheet is open, or its load failed (the old page is then back).
LRESULT SetPage(WndDataStruct* r, WPARAM page);
// The extent as 1037 answers it: LastCol in the low word, LastRow in the high word.
LRESULT Extent(const WndDataStruct* r);

// ---- Grid ----------------------------------------------------------------------------------

// The library's copy of the host's font (one per library, shared by every window).
LOGFONT& ViewFont();
void TakeMetrics(WndDataStruct* r);
void LayoutParams(WndDataStruct* r);
void Paint(WndDataStruct* r);
void PaintGrid(WndDataStruct* r, HDC dc);
// The cell rectangle of (col, row) on screen (col or row -1: a whole band).
RECT CellRect(const WndDataStruct* r, int col, int32_t row);
// Draws the cell cursor and the info line.
void DrawCursor(WndDataStruct* r, HDC dc);
void SetThumbs(WndDataStruct* r);
void SetScrollRanges(WndDataStruct* r);
// `pos`: the thumb's position for SB_THUMBPOSITION.
void VScroll(WndDataStruct* r, UINT code, int pos);
void HScroll(WndDataStruct* r, UINT code, int pos);
// 1032: answers 1, or 0 when the cell lies outside the sheet (nothing moves).
LRESULT GoTo(WndDataStruct* r, LPARAM where);
void Zoom(WndDataStruct* r, WPARAM factor);
void SetFont(WndDataStruct* r, const LOGFONT* lf);

// ---- Keys, selection, copy, find, print -----------------------------------------------------

void KeyDown(WndDataStruct* r, UINT key);
bool HasSelection(const WndDataStruct* r);
void MouseSelect(WndDataStruct* r, int x, int y);
void SelectAll(WndDataStruct* r);
// The selection (or the cursor's A1 when there is none) as tab-separated rows ending CR LF.
// False when it would pass our limit of kMaxCopyBytes.
constexpr size_t kMaxCopyBytes = size_t{256} << 20;
bool SelectionText(WndDataStruct* r, std::string* out);
void Copy(WndDataStruct* r);
LRESULT Find(WndDataStruct* r, LPCSTR text, bool matchCase);
void ForgetFind(WndDataStruct* r);
void Print(WndDataStruct* r, WPARAM what, const PRINTDLG* pd);

// The host, asked for answers and told of selections.
LRESULT AskHost(WndDataStruct* r, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

}  // namespace spv
