// Painting, the scroll bars, horizontal paging, zoom and font, the cell rectangles, the hit
// test, mouse selection with auto-scroll and select all.
//
//   y 0 .. RowHeight - 1                      heading bar
//   y RowHeight (i + 1) .. RowHeight (i + 2)  screen row i: record TopRow + i
//   x 0 .. g = 6 HeadingCharWidth             record numbers
//   x g + 1 + ColWidths of LeftCol .. f - 1   field f
#include <algorithm>

#include "dbview.h"

namespace dbv {
namespace {

// Answers 0 for an empty document too, so it serves as the upper end of a clamp or scroll range
// without ever being negative.
int16_t LastField(const DBDataStruct* r) {
  return static_cast<int16_t>(std::max(r->NumFields - 1, 0));
}

// The pixel widths of the visible fields before `field`.
int32_t WidthBefore(const DBDataStruct* r, int field) {
  // Fields scrolled off to the left add nothing. With widths 50, 60, 70 and LeftCol 1, field 3
  // gives 60 + 70 = 130, and field 1 gives 0.
  int32_t s = 0;
  for (int f = std::max<int>(r->LeftCol, 0); f < field && f < kDbMaxFields; f++)
    s += r->ColWidths[f];
  return s;
}

// The fields' widths again, in the heading font (after a font or zoom change).
void Relayout(DBDataStruct* r) {
  // The metrics come first because CountRows divides by the row height they set, and the reader's
  // GetFieldLens then measures with the new heading font selected.
  TakeMetrics(r);
  CountRows(r, 1);
  if (Ready(r) && r->GetFieldLens != nullptr) {
    HDC dc = GetDC(r->hWndView);
    if (dc != nullptr) {
      FontSel heading = SelectHeadingFont(dc, &r->LogFont);
      r->GetFieldLens(r, dc);
      Unselect(dc, heading);
      ReleaseDC(r->hWndView, dc);
    }
  }
  InvalidateRect(r->hWndView, nullptr, TRUE);
  CountRows(r, 2);
}

// Sends scroll bar steps through the window procedure as key presses, which hands them to the
// reader's DZKey; the bar and the keyboard thus move the view by the same code.
void KeyTo(DBDataStruct* r, UINT key) {
  SendMessage(r->hWndView, WM_KEYDOWN, key, 0);
}

}  // namespace

RECT Client(const DBDataStruct* r) {
  RECT rc{};
  GetClientRect(r->hWndView, &rc);
  return rc;
}

int Gutter(const DBDataStruct* r) {
  // A width of at least 1 keeps the gutter from vanishing when no metrics have been taken yet.
  return kDbGutterUnits * std::max<int>(r->HeadingCharWidth, 1);
}

int RowH(const DBDataStruct* r) {
  // CountRows and HitTest divide by this, so it must never be 0.
  return std::max<int>(r->RowHeight, 1);
}

void CountRows(DBDataStruct* r, int spare) {
  RECT rc = Client(r);
  // With a client height of 400 and rows of 20, `spare` 2 gives (400 - 40) / 20 = 18 rows and
  // `spare` 1 gives 19. A window too low for one row gives 0, and the upper bound keeps the cast
  // to 16 bits from wrapping.
  r->NumRows = static_cast<int16_t>(std::clamp((rc.bottom - spare * RowH(r)) / RowH(r), 0, 32767));
}

void UpdateScrollBars(DBDataStruct* r) {
  if (r->bVScroll) {
    // The range is set without a redraw, so the bar is drawn once, with the new position.
    SetScrollRange(r->hWndView, SB_VERT, 0, dbdata::ThumbRangeMax(r), FALSE);
    SetScrollPos(r->hWndView, SB_VERT, dbdata::ThumbForTopRow(r), TRUE);
  }
  if (r->bHScroll) {
    SetScrollRange(r->hWndView, SB_HORZ, 0, LastField(r), FALSE);
    SetScrollPos(r->hWndView, SB_HORZ, r->LeftCol, TRUE);
  }
}

void Paint(DBDataStruct* r) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(r->hWndView, &ps);
  if (dc != nullptr && Ready(r) && r->DrawHeadingBar != nullptr) {
    UpdateScrollBars(r);
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    CountRows(r, 2);
    // The reader draws the heading bar in the heading font and the cells in the body font with
    // the host's text and background colours; both come selected.
    FontSel heading = SelectHeadingFont(dc, &r->LogFont);
    r->DrawHeadingBar(r, dc);
    Unselect(dc, heading);
    FontSel body = SelectVuFont(r->hWndView, dc, &r->LogFont);
    r->ShowPage(r, dc);
    Unselect(dc, body);
    // Marked last, over the finished cells; BkColor is current because SelectVuFont has just
    // fetched it from the host.
    if (r->bMarked) {
      RECT sel = SelectionRect(r);
      if (!IsRectEmpty(&sel)) frame::MarkSelected(dc, sel, r->BkColor);
    }
    SetCursor(old);
  }
  // Stands outside the condition because each BeginPaint needs its EndPaint, even when there is no
  // document to draw.
  EndPaint(r->hWndView, &ps);
}

// Only the thumb's final position is acted on; tracking messages fall to the default, so the view
// stays put while the thumb is being dragged.
void VScroll(DBDataStruct* r, UINT code, int pos) {
  if (!r->bVScroll || !Ready(r)) return;
  switch (code) {
    case SB_LINEUP: KeyTo(r, VK_UP); return;
    case SB_LINEDOWN: KeyTo(r, VK_DOWN); return;
    case SB_PAGEUP: KeyTo(r, VK_PRIOR); return;
    case SB_PAGEDOWN: KeyTo(r, VK_NEXT); return;
    case SB_THUMBPOSITION: {
      if (r->DoThumb == nullptr) return;
      HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
      r->DoThumb(r, 0, pos);
      SetCursor(old);
      return;
    }
    default: return;
  }
}

void HScroll(DBDataStruct* r, UINT code, int pos) {
  if (!r->bHScroll || !Ready(r)) return;
  // The width left for fields beside the gutter, which is what a page means below.
  const int32_t w = Client(r).right - Gutter(r);
  const int last = LastField(r);
  int c = r->LeftCol;
  switch (code) {
    case SB_LINELEFT: KeyTo(r, VK_LEFT); return;
    case SB_LINERIGHT: KeyTo(r, VK_RIGHT); return;
    // Steps back until the fields passed fill the width, then gives one back if they overshoot.
    // With w 150, widths of 60 and LeftCol 3, the sum reaches 180 at field 0, so field 1 becomes
    // the first. A single field wider than the page still moves the view by one.
    case SB_PAGELEFT: {
      if (r->LeftCol <= 0) return;
      int32_t sum = 0;
      while (c > 0 && sum < w) sum += r->ColWidths[--c];
      if (sum > w && c < r->LeftCol - 1) c++;
      break;
    }
    // The mirror image: with w 150, widths of 60 and LeftCol 0, the sum passes 150 after field 2,
    // so that partly visible field becomes the first. At least one field is always passed, so the
    // view can't get stuck on a wide one.
    case SB_PAGERIGHT: {
      if (r->LeftCol >= last) return;
      int32_t sum = 0;
      while (c < last && sum < w) sum += r->ColWidths[c++];
      if (sum > w && c > r->LeftCol + 1) c--;
      break;
    }
    case SB_THUMBPOSITION: c = std::clamp(pos, 0, last); break;
    default: return;
  }
  // The line codes have returned by now, since the key handler moves the view for them; paging and
  // the thumb set the column here.
  r->LeftCol = static_cast<int16_t>(c);
  SetScrollPos(r->hWndView, SB_HORZ, r->LeftCol, TRUE);
  InvalidateRect(r->hWndView, nullptr, TRUE);
}

void Zoom(DBDataStruct* r, WPARAM factor) {
  // Maps 301..305 to 1..5, so 303 gives 3. Any other value keeps the present zoom, but the font is
  // still fetched again and the view returns to the first field.
  if (factor >= ZOOM_1 && factor <= ZOOM_5) r->Zoom = static_cast<int16_t>(factor - ZOOM_1 + 1);
  r->LeftCol = 0;
  frame::FetchZoomedHostFont(r->hWndView, &r->LogFont, r->Zoom, true);
  Relayout(r);
  InvalidateRect(r->hWndView, nullptr, FALSE);
}

void SetFont(DBDataStruct* r, const LOGFONT* lf) {
  if (lf == nullptr) return;
  // The font is taken as given; r->Zoom is not applied to it, and LeftCol stays.
  r->LogFont = *lf;
  Relayout(r);
}

// ---- Selection ------------------------------------------------------------------------------

RECT CellRect(const DBDataStruct* r, int field, int32_t record) {
  // Columns and rows are worked out independently, so a -1 in one leaves the other exact. A cell
  // before the first visible field or record collapses to an empty span at the edge of the cell
  // area.
  RECT client = Client(r);
  const int g = Gutter(r), rh = RowH(r);
  RECT rc{};
  if (field < 0) {
    rc.left = 0;
    rc.right = client.right;
  } else if (field >= r->LeftCol) {
    // With a gutter of 60, LeftCol 1 and widths 50, 60, 70, field 2 runs from 60 + 60 + 1 = 121 to
    // 121 + 70 - 1 = 190. The sum is made in 64 bits and capped, which leaves room to add the
    // width.
    int64_t left = int64_t{g} + WidthBefore(r, field) + 1;
    rc.left = static_cast<int>(std::min<int64_t>(left, 0x3FFFFFFF));
    rc.right = rc.left + r->ColWidths[std::min(field, kDbMaxFields - 1)] - 1;
  } else {
    rc.left = rc.right = g + 1;
  }
  if (record < 0) {
    rc.top = 0;
    rc.bottom = client.bottom;
  } else if (record >= r->TopRow) {
    // Row 0 is the heading bar, hence the + 1. With rows of 20, the record two below TopRow gets
    // top 3 * 20 + 1 = 61 and bottom 80.
    int64_t top = int64_t{record - r->TopRow + 1} * rh + 1;
    rc.top = static_cast<int>(std::min<int64_t>(top, 0x3FFFFFFF));
    rc.bottom = rc.top + rh - 1;
  } else {
    rc.top = rc.bottom = rh + 1;
  }
  if (rc.right < 0) rc.right = client.right;
  if (rc.bottom < 0) rc.bottom = client.bottom;
  return rc;
}

// Spans from the top left of the beginning cell to the bottom right of the end cell. The max calls
// keep it from turning inside out when the end is scrolled off, and clipping to the client leaves
// it empty when nothing of it shows.
RECT SelectionRect(const DBDataStruct* r) {
  RECT a = CellRect(r, r->ColMarkBegin, r->RowMarkBegin);
  RECT b = CellRect(r, r->ColMarkEnd, r->RowMarkEnd);
  RECT sel = {a.left, a.top, std::max(a.left, b.right), std::max(a.top, b.bottom)};
  RECT client = Client(r), out{};
  IntersectRect(&out, &sel, &client);
  return out;
}

void HitTest(const DBDataStruct* r, int x, int y, int* field, int32_t* record) {
  // The record is not checked against NumRecords, and an x past the last field gives the last
  // field, so callers clamp the record themselves. With rows of 20 and TopRow 10, y 45 gives 2 +
  // 10 - 1 = 11.
  const int g = Gutter(r);
  if (x <= g) {
    *field = -1;
  } else {
    int f = std::max<int>(r->LeftCol, 0);
    const int last = LastField(r);
    // `sum` is the right edge of field f, measured from the gutter. With widths 50, 60, 70 and x -
    // g = 55, 50 is passed and 110 is not, so the hit is field 1.
    int32_t sum = r->ColWidths[std::min(f, kDbMaxFields - 1)];
    while (f < last && sum <= x - g) sum += r->ColWidths[++f];
    *field = f;
  }
  *record = y / RowH(r) + r->TopRow - 1;
}

void MouseSelect(DBDataStruct* r, int x, int y) {
  if (!Ready(r) || x < 0 || y < 0 || r->NumRecords == 0 || r->NumFields == 0) return;
  const HWND hwnd = r->hWndView;
  int af;
  int32_t ar;
  HitTest(r, x, y, &af, &ar);
  // The corner where gutter and heading bar meet belongs to no field and no record, so a click
  // there changes nothing.
  if (af == -1 && ar == -1) return;
  // Below the last record there is nothing to select: the drag starts at the last one.
  const int32_t lastRecord = r->NumRecords - 1;
  ar = std::min(ar, lastRecord);
  r->bLButtonDown = 1;
  r->bMarked = 1;
  r->ColMarkBegin = r->ColMarkEnd = static_cast<int16_t>(af);
  r->RowMarkBegin = r->RowMarkEnd = ar;
  // A press in the gutter takes whole records and one on the heading bar whole fields. The -1
  // stays as the beginning mark, so the highlight covers the gutter or the bar too, and the drag
  // then extends only the other direction.
  const bool wholeRecords = af == -1, wholeFields = ar == -1;
  if (wholeRecords) r->ColMarkEnd = LastField(r);
  if (wholeFields) r->RowMarkEnd = lastRecord;
  InvalidateRect(hwnd, nullptr, FALSE);
  UpdateWindow(hwnd);
  // With the capture, the button release reaches this window even when the pointer has left it.
  SetCapture(hwnd);

  int lastF = af;
  int32_t lastR = ar;
  // The drag pumps messages itself: WM_LBUTTONUP clears bLButtonDown, and the key state also ends
  // the loop if that message never comes. DrainWhileAlive is tested last, just before the body
  // uses the record again.
  while (r->bLButtonDown && GetAsyncKeyState(VK_LBUTTON) < 0 && frame::DrainWhileAlive(r)) {
    POINT p;
    GetCursorPos(&p);
    ScreenToClient(hwnd, &p);
    RECT client = Client(r);
    bool moved = false;
    // While the pointer is outside the client area, each pass scrolls one record or field towards
    // it, stopping at the ends of the document.
    if (p.y < 0 && r->TopRow > 0) {
      r->TopRow--;
      moved = true;
    } else if (p.y > client.bottom && r->TopRow < dbdata::LastTopRow(r)) {
      r->TopRow++;
      moved = true;
    }
    if (p.x < 0 && r->LeftCol > 0) {
      r->LeftCol--;
      moved = true;
    } else if (p.x > client.right && r->LeftCol < LastField(r)) {
      r->LeftCol++;
      moved = true;
    }
    int f;
    int32_t rec;
    // The pointer is clamped to the client area, so after a scroll the selection grows to the cell
    // now lying at that edge.
    HitTest(r, std::clamp<int>(p.x, 0, client.right), std::clamp<int>(p.y, 0, client.bottom), &f,
            &rec);
    f = std::max(f, 0);
    rec = std::clamp<int32_t>(rec, 0, lastRecord);
    if ((rec != lastR && !wholeFields) || (f != lastF && !wholeRecords)) {
      if (!wholeFields) {
        // `ar` and `af` stay the fixed corner, and min and max keep beginning before end when
        // dragging back: a start at record 5 with the pointer on 3 gives 3..5.
        r->RowMarkBegin = std::min(ar, rec);
        r->RowMarkEnd = std::max(ar, rec);
      }
      if (!wholeRecords) {
        r->ColMarkBegin = static_cast<int16_t>(std::min(af, f));
        r->ColMarkEnd = static_cast<int16_t>(std::max(af, f));
      }
      lastF = f;
      lastR = rec;
      moved = true;
    }
    if (moved) {
      UpdateScrollBars(r);
      InvalidateRect(hwnd, nullptr, FALSE);
      UpdateWindow(hwnd);
    }
  }
  ReleaseCapture();
  // Must come before any further use of `r`, since the pumped messages may have destroyed the
  // window and its record.
  if (frame::Gone(r)) return;  // destroyed while dragging: nothing more is told
  r->bLButtonDown = 0;
  AskHost(r, HM_SELCHANGED, r->bMarked ? 1 : 0);
}

void SelectAll(DBDataStruct* r) {
  if (!Ready(r)) return;
  // The marks begin at 0 and not at -1, so the highlight leaves out the gutter and the heading
  // bar. With no records or no fields, bMarked stays 0 and the host is told that nothing is
  // selected.
  r->ColMarkBegin = 0;
  r->RowMarkBegin = 0;
  r->ColMarkEnd = LastField(r);
  r->RowMarkEnd = std::max(r->NumRecords - 1, 0);
  r->bMarked = r->NumRecords > 0 && r->NumFields > 0;
  AskHost(r, HM_SELCHANGED, r->bMarked ? 1 : 0);
  InvalidateRect(r->hWndView, nullptr, FALSE);
}

}  // namespace dbv
