// The grid: fonts and metrics, painting the info line, headings, row numbers and cells, the
// cell cursor, the scroll bars, go to, zoom and font.
//
//   y 0 .. HCH                      info line
//   y HCH .. 2 HCH                  column headings
//   y (k + 2) HCH .. (k + 3) HCH    screen line k: sheet row TopRow + k
//   x 0 .. 5 HCW                    row numbers
//   x 5 HCW + CW S + 1 ..           column j, S the widths of LeftCol .. j - 1
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sheetcore.h"
#include "sheetview.h"

namespace spv {
namespace {

// Paints the spreadsheet window and moves its view. TakeMetrics measures the fonts, LayoutParams
// turns the client size into NumRows and CharsPerScreen, and PaintGrid draws the lines, the
// headings, the selection and the cursor, asking the reader for the cell texts. Scrolling, go to
// and zoom change fields of the record, such as TopRow and LeftCol, and leave the drawing to
// Paint. Metrics must therefore be taken before the layout, and the layout made before painting.
// ViewFont is shared by the library's windows, while the metrics taken from it live in each
// record.
constexpr COLORREF kGridColour = RGB(160, 160, 160);
constexpr COLORREF kHeadingFill = RGB(180, 180, 180);
constexpr COLORREF kHeadingShadow = RGB(0x41, 0x41, 0x41);

// Kept at 1 or more because LayoutParams divides by it; CW has the same floor for the same reason.
int HCH(const WndDataStruct* r) {
  return std::max<int>(r->HeadingCharHeight, 1);
}
int HCW(const WndDataStruct* r) {
  return std::max<int>(r->HeadingCharWidth, 1);
}
int CW(const WndDataStruct* r) {
  return std::max<int>(r->CharWidth, 1);
}
// Five average characters, enough for 65536, the highest row number under kMaxRows.
int RowNumbersWidth(const WndDataStruct* r) {
  return 5 * HCW(r);
}

RECT Client(const WndDataStruct* r) {
  RECT rc{};
  GetClientRect(r->hWndView, &rc);
  return rc;
}

// The widths (in characters) of the visible columns before `col`.
int32_t WidthBefore(const WndDataStruct* r, int col) {
  // With LeftCol 2 and columns 13 wide, column 4 has 13 + 13 = 26 characters before it. LeftCol
  // itself, or a column left of it, gives 0.
  int32_t s = 0;
  for (int j = r->LeftCol; j < col && j < kMaxColumns; j++) s += r->Columns[j];
  return s;
}

// The cell font, with the host's colours (asked each time), or the heading font.
struct FontSel {
  // Null when the font could not be created and the stock font stands in; Unselect then deletes
  // nothing.
  HFONT made;
  HGDIOBJ old;
};
FontSel SelectCellFont(WndDataStruct* r, HDC dc) {
  LOGFONT lf = ViewFont();
  lf.lfQuality = PROOF_QUALITY;
  HFONT f = CreateFontIndirect(&lf);
  HGDIOBJ old = SelectObject(dc, f ? static_cast<HGDIOBJ>(f) : GetStockObject(SYSTEM_FIXED_FONT));
  r->TextColor = static_cast<COLORREF>(AskHost(r, HM_GETTEXTCOLOR));
  r->BkColor = static_cast<COLORREF>(AskHost(r, HM_GETBKCOLOR));
  SetBkMode(dc, OPAQUE);
  SetTextColor(dc, r->TextColor);
  SetBkColor(dc, r->BkColor);
  return {f, old};
}
FontSel SelectHeadingFont(HDC dc) {
  LOGFONT lf = ViewFont();
  lf.lfWeight = 700;
  lf.lfQuality = PROOF_QUALITY;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "MS Sans Serif");
  HFONT f = CreateFontIndirect(&lf);
  HGDIOBJ old = SelectObject(dc, f ? static_cast<HGDIOBJ>(f) : GetStockObject(SYSTEM_FIXED_FONT));
  SetBkMode(dc, TRANSPARENT);
  return {f, old};
}
void Unselect(HDC dc, const FontSel& s) {
  // The font must leave the device context before it is deleted.
  SelectObject(dc, s.old);
  if (s.made) DeleteObject(s.made);
}

void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveTo(dc, x0, y0);
  LineTo(dc, x1, y1);
}

// A raised grey box with centred black text in the heading font.
void HeadingBox(HDC dc, RECT rc, const char* text) {
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, rc.left, rc.top, rc.right, rc.bottom);
  SelectObject(dc, oldBrush);
  // Steps inside the black outline. The opaque text call below fills this whole inner box, so an
  // empty string still paints the grey face.
  InflateRect(&rc, -1, -1);
  FontSel font = SelectHeadingFont(dc);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, kHeadingFill);
  SetTextColor(dc, RGB(0, 0, 0));
  int n = static_cast<int>(std::strlen(text));
  DWORD ext = GetTextExtent(dc, text, n);
  int x = rc.left + (rc.right - rc.left - LOWORD(ext)) / 2;
  int y = rc.top + (rc.bottom - rc.top - HIWORD(ext)) / 2;
  ExtTextOut(dc, x, y, ETO_OPAQUE, &rc, text, static_cast<UINT>(n), nullptr);
  Unselect(dc, font);
  HPEN shadow = CreatePen(PS_SOLID, 1, kHeadingShadow);
  SelectObject(dc, shadow);
  Line(dc, rc.right - 1, rc.top + 1, rc.right - 1, rc.bottom - 1);
  Line(dc, rc.left, rc.bottom - 1, rc.right - 1, rc.bottom - 1);
  // White on the top and left, against the dark pen on the right and bottom, gives the raised
  // look.
  SelectObject(dc, GetStockObject(WHITE_PEN));
  Line(dc, rc.left, rc.top, rc.right - 1, rc.top);
  Line(dc, rc.left, rc.top, rc.left, rc.bottom - 1);
  SelectObject(dc, oldPen);
  DeleteObject(shadow);
}

void PaintLine(WndDataStruct* r, HDC dc, int k, const RECT& client) {
  const int hch = HCH(r), cw = CW(r), x0 = RowNumbersWidth(r);
  const int top = (k + 2) * hch;
  const int32_t row = r->TopRow + k;
  RECT band = {x0 + 1, top, client.right, top + hch};
  HBRUSH bk = CreateSolidBrush(r->BkColor);
  FillRect(dc, &band, bk);
  DeleteObject(bk);

  HPEN grid = CreatePen(PS_SOLID, 1, kGridColour);
  HGDIOBJ oldPen = SelectObject(dc, grid);
  int32_t s = 0;
  for (int j = r->LeftCol; j <= r->LastCol && s < r->CharsPerScreen + 5; j++) {
    s += r->Columns[j];
    Line(dc, x0 + cw * s, top, x0 + cw * s, top + hch);
  }

  FontSel font = SelectCellFont(r, dc);
  // IndexRows is checked besides LastRow because CellArray has heads only for the rows the index
  // was built with.
  if (row <= r->LastRow && r->CellArray != nullptr && static_cast<uint32_t>(row) < r->IndexRows) {
    Cell* cell = &r->CellArray[row];
    int16_t dispCol = r->LeftCol;
    int32_t strOffset = 0;
    while (cell != nullptr && dispCol < kMaxColumns && dispCol <= r->LastCol &&
           strOffset < r->CharsPerScreen) {
      r->szDispRec[0] = '\0';
      // The reader can move cell, dispCol and strOffset on to the cell whose text it wrote, so the
      // box, the width and the next step must use the values as they stand after the call.
      uint16_t align = r->GetFormattedCells(dc, r, &cell, &dispCol, &strOffset);
      // Columns has kMaxColumns entries, so a column moved past the end must stop the loop before
      // it serves as an index.
      if (dispCol >= kMaxColumns) break;
      // Leaves the grid lines uncovered. With x0 40, cw 8, offset 13 and width 13 the box runs
      // from 145 up to but not including 248, where the next line stands: 40 + 8 * 26.
      RECT rc = {x0 + cw * strOffset + 1, top, 0, top + hch};
      rc.right = rc.left + cw * r->Columns[dispCol] - 1;
      int n = static_cast<int>(strnlen(r->szDispRec, sizeof r->szDispRec));
      if (n > 0) {
        int x = rc.left + 2;
        UINT ta = TA_LEFT;
        if (align == ALIGN_RIGHT) {
          x = rc.right;
          ta = TA_RIGHT;
        } else if (align == ALIGN_CENTRE) {
          x = rc.left + (rc.right - rc.left) / 2 - HCW(r);
        }
        UINT oldAlign = SetTextAlign(dc, ta);
        ExtTextOut(dc, x, top + 2, ETO_OPAQUE, &rc, r->szDispRec, static_cast<UINT>(n), nullptr);
        SetTextAlign(dc, oldAlign);
      }
      strOffset += r->Columns[dispCol];
      dispCol++;
      cell = cell->Next;
    }
  }
  Unselect(dc, font);
  Line(dc, x0, top + hch - 1, client.right, top + hch - 1);
  SelectObject(dc, oldPen);
  DeleteObject(grid);

  char number[16];
  std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(row) + 1);
  HeadingBox(dc, RECT{0, top, x0 + 1, top + hch + 1}, number);
}

// Also sets RightCol, the last column given a heading, which CursorOnScreen and paging right rely
// on. It stays at LeftCol when no heading is drawn.
void PaintHeadings(WndDataStruct* r, HDC dc) {
  const int hch = HCH(r), cw = CW(r), x0 = RowNumbersWidth(r);
  HeadingBox(dc, RECT{0, hch, x0 + 1, 2 * hch + 1}, "");
  int32_t s = 0;
  int j = r->LeftCol;
  r->RightCol = r->LeftCol;
  for (; j <= r->LastCol && s < r->CharsPerScreen + 5; j++) {
    std::string name = shc::ColumnName(j);
    HeadingBox(dc, RECT{x0 + cw * s, hch, x0 + cw * (s + r->Columns[j]) + 1, 2 * hch},
               name.c_str());
    r->RightCol = static_cast<int16_t>(j);
    s += r->Columns[j];
  }
  HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
  Line(dc, 0, hch, x0, hch);
  SelectObject(dc, old);
}

// The row test includes TopRow + NumRows because PaintGrid draws one line more than fits whole,
// the cut-off one at the bottom.
bool CursorOnScreen(const WndDataStruct* r) {
  return r->LeftCol <= r->CurrCol && r->CurrCol <= r->RightCol && r->TopRow <= r->CurrRow &&
         r->CurrRow <= r->TopRow + r->NumRows;
}

// Copies the cursor cell's pixels into (or, `back`, out of) the saved bitmap.
void SaveUnderCursor(WndDataStruct* r, HDC dc, bool back) {
  RECT rc = CellRect(r, r->CurrCol, r->CurrRow);
  if (r->hBmp == nullptr) {
    if (back) return;
    // As large as the screen, so that a cell can be stored at the same coordinates it has in the
    // window and one bitmap serves wherever the cursor goes.
    r->hBmp =
        CreateCompatibleBitmap(dc, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    if (r->hBmp == nullptr) return;
  }
  HDC mem = CreateCompatibleDC(dc);
  if (mem == nullptr) return;
  HGDIOBJ old = SelectObject(mem, r->hBmp);
  int w = rc.right - rc.left, h = rc.bottom - rc.top;
  if (back)
    BitBlt(dc, rc.left, rc.top, w, h, mem, rc.left, rc.top, SRCCOPY);
  else
    BitBlt(mem, rc.left, rc.top, w, h, dc, rc.left, rc.top, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
}

// Borrows szDispRec, the buffer of the cell texts, so it must not run between a reader call and
// the drawing of that text. The font is selected before the fill because that call fetches BkColor
// from the host.
void PaintInfoLine(WndDataStruct* r, HDC dc) {
  RECT client = Client(r);
  r->szDispRec[0] = '\0';
  r->DispCellInfo(r);
  FontSel font = SelectCellFont(r, dc);
  RECT band = {0, 0, client.right, HCH(r)};
  HBRUSH bk = CreateSolidBrush(r->BkColor);
  FillRect(dc, &band, bk);
  DeleteObject(bk);
  TextOut(dc, 0, 0, r->szDispRec, static_cast<int>(strnlen(r->szDispRec, sizeof r->szDispRec)));
  Unselect(dc, font);
}

}  // namespace

// Starts as Courier New, 16 high. Zoom and SetFont write through the returned reference and must
// call TakeMetrics afterwards, or the record's sizes no longer match the font.
LOGFONT& ViewFont() {
  static LOGFONT font = [] {
    LOGFONT lf{};
    lf.lfHeight = 16;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Courier New");
    return lf;
  }();
  return font;
}

void TakeMetrics(WndDataStruct* r) {
  HDC dc = GetDC(r->hWndView);
  if (dc == nullptr) return;
  TEXTMETRIC tm{};
  FontSel cell = SelectCellFont(r, dc);
  GetTextMetrics(dc, &tm);
  Unselect(dc, cell);
  r->CharWidth = static_cast<int16_t>(std::max<int>(tm.tmAveCharWidth, 1));
  r->CharHeight = static_cast<int16_t>(tm.tmHeight + 1);
  FontSel heading = SelectHeadingFont(dc);
  GetTextMetrics(dc, &tm);
  Unselect(dc, heading);
  // A row must hold either font with some space. With both 16 high, CharHeight is 17 and both
  // terms give 20; a heading font 20 high raises the result to 24.
  r->HeadingCharHeight = static_cast<int16_t>(std::max<int>(r->CharHeight + 3, tm.tmHeight + 4));
  r->HeadingCharWidth = static_cast<int16_t>(std::max<int>(tm.tmAveCharWidth, 1));
  ReleaseDC(r->hWndView, dc);
}

// Counts whole rows and characters only: a client 410 high with HCH 20 gives (410 - 40) / 20 = 18
// rows. A window smaller than its bands gives 0, not a negative count.
void LayoutParams(WndDataStruct* r) {
  RECT rc = Client(r);
  r->NumRows = std::max(0, (rc.bottom - 2 * HCH(r)) / HCH(r));
  r->CharsPerScreen = std::max(0, (rc.right - RowNumbersWidth(r)) / CW(r));
}

// The box of a cell without its grid lines; the sums must agree with those in PaintLine. A
// negative column means the full width and a negative row everything below the info line, as for
// whole-row and whole-column selections. A cell scrolled off to the left or the top shrinks to no
// width or no height.
RECT CellRect(const WndDataStruct* r, int col, int32_t row) {
  RECT client = Client(r);
  const int hch = HCH(r), x0 = RowNumbersWidth(r);
  RECT rc{};
  if (col < 0) {
    rc.left = 0;
    rc.right = client.right;
  } else if (col >= r->LeftCol) {
    rc.left = x0 + CW(r) * WidthBefore(r, col) + 1;
    rc.right = rc.left + CW(r) * r->Columns[std::min(col, kMaxColumns - 1)] - 1;
  } else {
    rc.left = rc.right = x0 + 1;
  }
  if (row < 0) {
    rc.top = hch;
    rc.bottom = client.bottom;
  } else if (row >= r->TopRow) {
    // Multiplied in 64 bits and capped, so that a far row cannot overflow and the row height can
    // still be added.
    int64_t top = static_cast<int64_t>(row - r->TopRow + 2) * hch;
    rc.top = static_cast<int>(std::min<int64_t>(top, 0x3FFFFFFF));
    rc.bottom = rc.top + hch - 1;
  } else {
    rc.top = rc.bottom = 2 * hch;
  }
  if (rc.right < 0) rc.right = client.right;
  if (rc.bottom < 0) rc.bottom = client.bottom;
  return rc;
}

void PaintGrid(WndDataStruct* r, HDC dc) {
  RECT client = Client(r);
  for (int k = 0; k <= r->NumRows; k++) PaintLine(r, dc, k, client);
  PaintHeadings(r, dc);
  // Comes after PaintHeadings, which sets RightCol for the test, and before the selection is
  // marked, so the saved pixels are the plain cell.
  if (CursorOnScreen(r)) SaveUnderCursor(r, dc, false);
  if (HasSelection(r)) {
    RECT a = CellRect(r, r->ColMarkBegin, r->RowMarkBegin);
    RECT b = CellRect(r, r->ColMarkEnd, r->RowMarkEnd);
    RECT u, clipped;
    UnionRect(&u, &a, &b);
    if (IntersectRect(&clipped, &u, &client)) frame::MarkSelected(dc, clipped, r->BkColor);
  }
  DrawCursor(r, dc);
}

// Puts the saved pixels back before drawing the frame, so they must have been saved for the
// current cell first, as PaintGrid does. With the cursor off screen only the info line is redrawn.
void DrawCursor(WndDataStruct* r, HDC dc) {
  if (CursorOnScreen(r)) {
    SaveUnderCursor(r, dc, true);
    RECT rc = CellRect(r, r->CurrCol, r->CurrRow);
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, rc.left + 1, rc.top, rc.right, rc.bottom);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  }
  PaintInfoLine(r, dc);
}

void Paint(WndDataStruct* r) {
  PAINTSTRUCT ps;
  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  HDC dc = BeginPaint(r->hWndView, &ps);
  // BeginPaint and EndPaint run even when nothing may be drawn, since the window would otherwise
  // keep receiving WM_PAINT.
  if (dc != nullptr && !r->bInError && r->bDataReady && r->GetFormattedCells != nullptr) {
    SetCursor(old);
    LayoutParams(r);
    PaintGrid(r, dc);
  }
  EndPaint(r->hWndView, &ps);
  SetCursor(old);
}

void SetThumbs(WndDataStruct* r) {
  if (r->bVScroll) SetScrollPos(r->hWndView, SB_VERT, r->TopRow, TRUE);
  if (r->bHScroll) SetScrollPos(r->hWndView, SB_HORZ, r->LeftCol, TRUE);
}

// Both thumbs go to 0, which fits a view standing at its top left; SetThumbs is the one that
// follows TopRow and LeftCol.
void SetScrollRanges(WndDataStruct* r) {
  if (r->bVScroll) {
    SetScrollRange(r->hWndView, SB_VERT, 0, r->LastRow, FALSE);
    SetScrollPos(r->hWndView, SB_VERT, 0, TRUE);
  }
  if (r->bHScroll) {
    SetScrollRange(r->hWndView, SB_HORZ, 0, r->LastCol, FALSE);
    SetScrollPos(r->hWndView, SB_HORZ, 0, TRUE);
  }
}

void VScroll(WndDataStruct* r, UINT code, int pos) {
  if (!r->bVScroll || !r->bDataReady) return;
  RECT client = Client(r);
  RECT grid = {0, 2 * HCH(r), client.right, client.bottom};
  switch (code) {
    case SB_LINEUP:
      if (r->TopRow <= 0) return;
      // Changed before UpdateWindow, which paints the uncovered strip at once from the new TopRow.
      // Only the area below the headings is shifted.
      r->TopRow--;
      ScrollWindow(r->hWndView, 0, HCH(r), &grid, &grid);
      SetThumbs(r);
      UpdateWindow(r->hWndView);
      return;
    case SB_LINEDOWN:
      if (r->TopRow >= r->LastRow) return;
      r->TopRow++;
      ScrollWindow(r->hWndView, 0, -HCH(r), &grid, &grid);
      SetThumbs(r);
      UpdateWindow(r->hWndView);
      return;
    case SB_PAGEUP:
      if (r->TopRow <= 0) return;
      r->TopRow = std::max(0, r->TopRow - r->NumRows);
      break;
    case SB_PAGEDOWN:
      if (r->TopRow >= r->LastRow) return;
      // At least one row, so that paging still moves in a window too low to hold a whole row.
      r->TopRow += std::max(1, r->NumRows);
      break;
    case SB_THUMBPOSITION:
      if (pos == r->TopRow) return;
      // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
      r->TopRow = std::clamp(pos, 0, std::max<int32_t>(r->LastRow, 0));
      break;
    default: return;
  }
  SetThumbs(r);
  InvalidateRect(r->hWndView, nullptr, FALSE);
}

void HScroll(WndDataStruct* r, UINT code, int pos) {
  if (!r->bHScroll || !r->bDataReady) return;
  RECT client = Client(r);
  switch (code) {
    case SB_LINELEFT:
      if (r->LeftCol <= 0) return;
      r->LeftCol--;
      break;
    case SB_LINERIGHT: {
      if (r->LeftCol >= r->LastCol) return;
      RECT area = {RowNumbersWidth(r) + 1, HCH(r) + 1, client.right, client.bottom};
      // Shifts by the width of the column that leaves the view, so it must read LeftCol before the
      // increment: 13 characters of 8 pixels move the area 104 pixels.
      ScrollWindow(r->hWndView, -CW(r) * r->Columns[r->LeftCol], 0, &area, &area);
      r->LeftCol++;
      SetThumbs(r);
      UpdateWindow(r->hWndView);
      return;
    }
    case SB_PAGELEFT: {
      int32_t sum = 0;
      // Steps back until the uncovered columns fill the screen. With 80 characters and columns 13
      // wide that takes seven, 91 in all, so LeftCol goes from 10 to 3.
      while (r->LeftCol > 0 && sum < r->CharsPerScreen) {
        r->LeftCol--;
        sum += r->Columns[r->LeftCol];
      }
      break;
    }
    // The last column with a heading becomes the first, so one cut off at the right edge is then
    // shown from its start.
    case SB_PAGERIGHT: r->LeftCol = std::min(std::max(r->RightCol, r->LeftCol), r->LastCol); break;
    case SB_THUMBPOSITION:
      if (pos == r->LeftCol) return;
      r->LeftCol = static_cast<int16_t>(std::clamp<int>(pos, 0, std::max<int>(r->LastCol, 0)));
      break;
    default: return;
  }
  SetThumbs(r);
  InvalidateRect(r->hWndView, nullptr, FALSE);
}

// The column is in the low word and the row in the high word: 0x00090002 is column 2, row 9. A
// target outside the sheet answers 0 and moves nothing.
LRESULT GoTo(WndDataStruct* r, LPARAM where) {
  int col = LOWORD(where);
  int32_t row = HIWORD(where);
  if (!r->bDataReady || col > r->LastCol || row > r->LastRow) return 0;
  r->LeftCol = r->CurrCol = static_cast<int16_t>(col);
  r->TopRow = r->CurrRow = row;
  SetThumbs(r);
  InvalidateRect(r->hWndView, nullptr, FALSE);
  return 1;
}

void Zoom(WndDataStruct* r, WPARAM factor) {
  // A factor outside the range keeps the present zoom, but the font is still fetched and measured
  // again.
  if (factor >= ZOOM_1 && factor <= ZOOM_5) r->Zoom = static_cast<int16_t>(factor - 300);
  r->LeftCol = 0;
  frame::FetchZoomedHostFont(r->hWndView, &ViewFont(), r->Zoom, true);
  TakeMetrics(r);
  InvalidateRect(r->hWndView, nullptr, TRUE);
  LayoutParams(r);
  InvalidateRect(r->hWndView, nullptr, FALSE);
}

// The font is copied and then scaled by the current zoom, so the caller passes it unscaled and
// keeps its own structure.
void SetFont(WndDataStruct* r, const LOGFONT* lf) {
  if (lf == nullptr) return;
  ViewFont() = *lf;
  frame::ZoomFont(&ViewFont(), r->Zoom, true);
  TakeMetrics(r);
  InvalidateRect(r->hWndView, nullptr, TRUE);
  LayoutParams(r);
}

}  // namespace spv
