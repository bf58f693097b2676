// Cursor keys, mouse selection with auto-scroll, select all, copy as tab-separated text, find
// and printing.
#include <algorithm>
#include <cstring>
#include <string>

#include "sheetview.h"

namespace spv {
namespace {

// Moves the cell cursor and the selection from keys and mouse, and reads cells back for copying,
// finding and printing. Handlers change the cursor (CurrRow, CurrCol), the scroll origin (TopRow,
// LeftCol) and the four marks, then invalidate what must be redrawn and update the thumbs. Copy,
// Find and Print get their text through CellValue, which has the reader write into one buffer of
// the record. The mouse drag and printing can outlive the window, so they ask frame::Gone before
// touching the record again.
const frame::ClipboardWords kClipWords = {MsgBox,
                                          {IDS_ERROR, nullptr},
                                          {IDS_CLIPBUSY, nullptr},
                                          {IDS_CLIPNOMEMORY, nullptr},
                                          {IDS_CANTCOPY, nullptr}};

RECT Client(const WndDataStruct* r) {
  RECT rc{};
  GetClientRect(r->hWndView, &rc);
  return rc;
}

// The band of a row across the grid, one pixel taller than its cells.
void InvalidateRowBand(WndDataStruct* r, int32_t row) {
  RECT rc = CellRect(r, r->CurrCol, row);
  // The band starts right of the row numbers, which take five heading characters and do not change
  // with the cursor.
  RECT band = {5 * r->HeadingCharWidth, rc.top, Client(r).right, rc.bottom + 1};
  InvalidateRect(r->hWndView, &band, FALSE);
  // The info line follows the cursor.
  RECT info = {0, 0, Client(r).right, r->HeadingCharHeight};
  InvalidateRect(r->hWndView, &info, FALSE);
}

// Must run before the marks are changed, because it looks at them to decide whether anything needs
// repainting.
void EraseSelection(WndDataStruct* r) {
  if (!HasSelection(r)) return;
  InvalidateRect(r->hWndView, nullptr, FALSE);
}

// The selected block within the sheet: a -1 begin counts from 0, and a drag past the last row
// or column ends at it.
struct Block {
  int c0, c1;
  int32_t r0, r1;
};
// Orders and clamps the marks: -1 and 5 in a sheet whose LastCol is 3 give columns 0 to 3. Equal
// marks of 0 give the first cell. The clamps need LastCol and LastRow to be at least 0.
Block Selected(const WndDataStruct* r) {
  Block b;
  b.c0 = std::clamp<int>(std::min(r->ColMarkBegin, r->ColMarkEnd), 0, r->LastCol);
  b.c1 = std::clamp<int>(std::max(r->ColMarkBegin, r->ColMarkEnd), 0, r->LastCol);
  b.r0 = std::clamp<int32_t>(std::min(r->RowMarkBegin, r->RowMarkEnd), 0, r->LastRow);
  b.r1 = std::clamp<int32_t>(std::max(r->RowMarkBegin, r->RowMarkEnd), 0, r->LastRow);
  return b;
}

// The displayed value of one cell (empty when it has none).
const char* CellValue(WndDataStruct* r, int col, int32_t row) {
  // Emptying the buffer first keeps the previous cell's text from showing up when GetCell writes
  // nothing. The result points into the record and lasts until the next call, so callers copy it
  // before reading another cell.
  r->szCellContents[0] = '\0';
  r->GetCell(r, static_cast<int16_t>(col), row, DISP_VALUE);
  r->szCellContents[sizeof r->szCellContents - 1] = '\0';
  return r->szCellContents;
}

// The column under x (-1 in the row numbers), the row under y (-1 in the heading band).
void HitTest(const WndDataStruct* r, int x, int y, int* col, int32_t* row) {
  const int x0 = 5 * r->HeadingCharWidth;
  if (x < x0) {
    *col = -1;
  } else {
    // Widths are in characters. With x0 40, CharWidth 8 and two columns 9 wide, x 120 passes the
    // edge at 112 but not the one at 184, which gives the second column. To the right of the sheet
    // the walk stops at LastCol.
    int j = r->LeftCol;
    int32_t s = 0;
    while (j < r->LastCol && x0 + r->CharWidth * (s + r->Columns[j]) <= x) s += r->Columns[j++];
    *col = j;
  }
  // At least 1, since it is the divisor below. With lines of 16 pixels and TopRow 10, y 50 gives 2
  // + 10 - 1, row 11. The row is not held to LastRow here; Selected does that.
  int hch = std::max<int>(r->HeadingCharHeight, 1);
  *row = (y - hch) / hch + r->TopRow - 1;
  if (y < hch) *row = -1;
}

void Upper(std::string* s) {
  for (char& c : *s) {
    auto u = static_cast<unsigned char>(c);
    // Besides a to z this covers the Latin-1 small letters, 32 above their capitals; 0xF7 is the
    // division sign and stays. The unsigned copy matters because plain char may be negative for
    // these values.
    if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7))
      c = static_cast<char>(u - 32);
  }
}

// One printed line: the texts of `row`'s cells firstCol..lastCol at their columns' places. A
// text wider than its column runs on over empty neighbours; the next text starts behind it
// instead of covering it. Answers the first column that does not fit the line (its column or
// its text would pass the line's end; the first column always fits, cut at the end), or
// lastCol + 1.
int LayOutPrintLine(WndDataStruct* r, int32_t row, int firstCol, int lastCol, int perLine,
                    std::string* line) {
  line->assign(static_cast<size_t>(perLine), ' ');
  int pos = 0;
  int used = 0;  // the end of the text placed last
  for (int col = firstCol; col <= lastCol; col++) {
    const char* text = CellValue(r, col, row);
    int length = static_cast<int>(std::strlen(text));
    // If a text of 8 characters starts at 0 in a column 5 wide, the next text starts at 9, not 5,
    // leaving one blank between them. The cap at perLine keeps the length computed below from
    // going negative.
    int at = std::min(std::max(pos, used > 0 ? used + 1 : 0), perLine);
    bool fits = pos + r->Columns[col] < perLine && at + length <= perLine;
    if (!fits && col != firstCol) return col;
    int n = std::min(length, perLine - at);
    line->replace(static_cast<size_t>(at), static_cast<size_t>(n), text, static_cast<size_t>(n));
    // An empty cell leaves `used` alone, so a long text keeps its claim across several empty
    // neighbours.
    if (n > 0) used = at + n;
    pos += r->Columns[col];
  }
  return lastCol + 1;
}

}  // namespace

// ---- Keys -----------------------------------------------------------------------------------

void KeyDown(WndDataStruct* r, UINT key) {
  // The selection is dropped before the key is looked at, so a key that moves nothing, or that is
  // not handled, still clears it. `all` asks for a full repaint when the scroll origin moves;
  // otherwise only the cursor's row and the info line are redrawn.
  if (!r->bDataReady) return;
  EraseSelection(r);
  r->ColMarkBegin = r->ColMarkEnd = 0;
  r->RowMarkBegin = r->RowMarkEnd = 0;
  // At least 1, so paging still moves when NumRows is 0.
  const int32_t step = std::max<int32_t>(r->NumRows, 1);
  bool all = false;
  switch (key) {
    case VK_PRIOR:
      if (r->TopRow <= 0) return;
      // Less than a page from the top, both go to row 0; otherwise the cursor moves up with the
      // view and stops at 0.
      if (r->TopRow < step) {
        r->TopRow = r->CurrRow = 0;
      } else {
        r->TopRow -= step;
        r->CurrRow = std::max(0, r->CurrRow - step);
      }
      all = true;
      break;
    case VK_NEXT:
      if (r->TopRow >= r->LastRow) return;
      r->TopRow += step;
      r->CurrRow += step;
      // Paging past the end puts the last row at the top, with the cursor on it.
      if (r->TopRow > r->LastRow) r->TopRow = r->CurrRow = r->LastRow;
      all = true;
      break;
    case VK_END:
      r->CurrRow = r->TopRow = r->LastRow;
      r->CurrCol = r->LeftCol = r->LastCol;
      all = true;
      break;
    case VK_HOME:
      r->TopRow = r->CurrRow = 0;
      r->LeftCol = r->CurrCol = 0;
      r->FindRow = r->FindCol = 0;
      all = true;
      break;
    case VK_LEFT:
      if (r->CurrCol <= 0) return;
      InvalidateRowBand(r, r->CurrRow);
      r->CurrCol--;
      if (r->CurrCol < r->LeftCol) {
        r->LeftCol--;
        all = true;
      }
      break;
    case VK_RIGHT:
      if (r->LeftCol >= r->LastCol || r->CurrCol >= r->LastCol) return;
      InvalidateRowBand(r, r->CurrRow);
      r->CurrCol++;
      if (r->CurrCol >= r->RightCol) {
        r->LeftCol++;
        all = true;
      }
      break;
    case VK_UP:
      if (r->CurrRow <= 0) return;
      // The row being left is invalidated before the move and the new one after the switch, so the
      // old cursor is erased as well as the new one drawn.
      InvalidateRowBand(r, r->CurrRow);
      r->CurrRow--;
      if (r->CurrRow < r->TopRow) {
        r->TopRow--;
        all = true;
      }
      break;
    case VK_DOWN:
      if (r->TopRow > r->LastRow) return;
      InvalidateRowBand(r, r->CurrRow);
      r->CurrRow++;
      if (r->CurrRow > r->TopRow + r->NumRows) {
        r->TopRow++;
        all = true;
      }
      break;
    default: return;
  }
  if (all)
    InvalidateRect(r->hWndView, nullptr, FALSE);
  else
    InvalidateRowBand(r, r->CurrRow);
  SetThumbs(r);
}

// ---- Selection ------------------------------------------------------------------------------

bool HasSelection(const WndDataStruct* r) {
  // A plain click sets begin and end alike and so does not count as a selection.
  return r->ColMarkBegin != r->ColMarkEnd || r->RowMarkBegin != r->RowMarkEnd;
}

void MouseSelect(WndDataStruct* r, int x, int y) {
  if (!r->bDataReady || y < r->HeadingCharHeight) return;
  const HWND hwnd = r->hWndView;
  r->bLButtonDown = 1;
  InvalidateRowBand(r, r->CurrRow);
  EraseSelection(r);
  int ax;
  int32_t ay;
  HitTest(r, x, y, &ax, &ay);
  r->ColMarkBegin = r->ColMarkEnd = static_cast<int16_t>(ax);
  r->RowMarkBegin = r->RowMarkEnd = ay;
  // The marks are both -1 and equal, so nothing is selected, and the cursor stays where it was.
  if (ax == -1 && ay == -1) {  // the corner
    r->bLButtonDown = 0;
    return;
  }
  if (ax == -1) {
    // The begin stays -1, so a whole row counts as selected even in a sheet of one column, where
    // the end is 0.
    r->ColMarkEnd = r->LastCol;
  } else if (ay == -1) {
    r->RowMarkEnd = r->LastRow;
  } else {
    r->CurrCol = static_cast<int16_t>(ax);
    r->CurrRow = ay;
  }
  InvalidateRect(hwnd, nullptr, FALSE);
  UpdateWindow(hwnd);

  SetCapture(hwnd);
  int lastCol = ax;
  int32_t lastRow = ay;
  // The drag is followed in this loop, not in mouse messages. It ends when the button is up, when
  // something run meanwhile clears bLButtonDown, or when DrainWhileAlive answers false.
  while (r->bLButtonDown && GetAsyncKeyState(VK_LBUTTON) < 0 && frame::DrainWhileAlive(r)) {
    POINT p;
    GetCursorPos(&p);
    ScreenToClient(hwnd, &p);
    RECT client = Client(r);
    bool moved = false;
    // Each pass scrolls one row or column while the pointer is outside the window, so a pointer
    // held still there keeps scrolling.
    if (p.y < 0 && r->TopRow > 0) {
      r->TopRow--;
      moved = true;
    } else if (p.y > client.bottom && r->TopRow <= r->LastRow) {
      r->TopRow++;
      moved = true;
    }
    if (p.x < 0 && r->LeftCol >= 1) {
      r->LeftCol--;
      moved = true;
    } else if (p.x > client.right && r->LeftCol < r->LastCol) {
      r->LeftCol++;
      moved = true;
    }
    int col;
    int32_t row;
    // Clamped to the window, a pointer outside it selects up to the cell at the edge, which moves
    // on as the view scrolls.
    HitTest(r, std::clamp<int>(p.x, 0, client.right), std::clamp<int>(p.y, 0, client.bottom), &col,
            &row);
    col = std::max(col, 0);
    row = std::max<int32_t>(row, 0);
    if (col != lastCol || row != lastRow) {
      // ax and ay stay at the cell first pressed. Pressing row 8 and dragging to 3 marks 3 to 8;
      // going on to 10 marks 8 to 10. A drag begun in the row numbers changes rows alone, and one
      // begun in the heading columns alone.
      if (ax == -1) {
        r->RowMarkBegin = std::min(ay, row);
        r->RowMarkEnd = std::max(ay, row);
      } else if (ay == -1) {
        r->ColMarkBegin = static_cast<int16_t>(std::min(ax, col));
        r->ColMarkEnd = static_cast<int16_t>(std::max(ax, col));
      } else {
        r->ColMarkBegin = static_cast<int16_t>(std::min(ax, col));
        r->ColMarkEnd = static_cast<int16_t>(std::max(ax, col));
        r->RowMarkBegin = std::min(ay, row);
        r->RowMarkEnd = std::max(ay, row);
      }
      lastCol = col;
      lastRow = row;
      moved = true;
    }
    if (moved) {
      SetThumbs(r);
      InvalidateRect(hwnd, nullptr, FALSE);
      UpdateWindow(hwnd);
    }
  }
  ReleaseCapture();
  if (frame::Gone(r)) return;  // destroyed while dragging: nothing more is told
  r->bLButtonDown = 0;
  AskHost(r, HM_SELCHANGED, HasSelection(r) ? 1 : 0);
}

void SelectAll(WndDataStruct* r) {
  r->ColMarkBegin = 0;
  r->RowMarkBegin = 0;
  r->ColMarkEnd = r->LastCol;
  r->RowMarkEnd = r->LastRow;
  AskHost(r, HM_SELCHANGED, 1);
  InvalidateRect(r->hWndView, nullptr, FALSE);
}

// ---- Copy -----------------------------------------------------------------------------------

bool SelectionText(WndDataStruct* r, std::string* out) {
  // Tabs stand between cells and not after the last, so two by two cells give "a\tb\r\nc\td\r\n".
  // Without a loaded sheet the text is empty and the answer still true. The size is checked after
  // each row, so `out` can pass the limit by one row before false is answered.
  out->clear();
  if (!r->bDataReady || r->GetCell == nullptr) return true;
  Block b = Selected(r);
  for (int32_t row = b.r0; row <= b.r1; row++) {
    for (int col = b.c0; col <= b.c1; col++) {
      out->append(CellValue(r, col, row));
      if (col < b.c1) out->push_back('\t');
    }
    out->append("\r\n");
    if (out->size() > kMaxCopyBytes) return false;
  }
  return true;
}

void Copy(WndDataStruct* r) {
  if (!r->bDataReady) return;
  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  std::string text;
  if (!SelectionText(r, &text))
    frame::Say(MsgBox, r->hWndView, {IDS_ERROR, nullptr}, {IDS_TOOLARGE, nullptr});
  else
    frame::PutTextOnClipboard(r->hWndView, text.data(), text.size(), kClipWords);
  SetCursor(old);
}

// ---- Find -----------------------------------------------------------------------------------

void ForgetFind(WndDataStruct* r) {
  r->FindRow = r->FindCol = 0;
  // With the text emptied, the next Find counts as a new search and not as a repeat.
  r->szFindStr[0] = '\0';
}

LRESULT Find(WndDataStruct* r, LPCSTR text, bool matchCase) {
  if (text == nullptr || text[0] == '\0') {
    r->szFindStr[0] = '\0';
    return FIND_EMPTY;
  }
  size_t n = strnlen(text, kFindChars);
  if (n >= kFindChars || !r->bDataReady) return FIND_NOTFOUND;  // no cell holds that much
  // The comparison heeds case even when the search does not, so "total" after "Total" starts again
  // from the first cell. A repeat goes on one cell further: after a hit in column 2 it starts at
  // column 3, after one in the last column at the next row.
  bool repeat = std::strcmp(text, r->szFindStr) == 0;
  if (!repeat) {
    r->FindRow = r->FindCol = 0;
  } else if (r->FindCol < r->LastCol) {
    r->FindCol++;
  } else {
    r->FindRow++;
    r->FindCol = 0;  // the next row from its first column
  }
  std::memcpy(r->szFindStr, text, n + 1);
  std::string needle(text, n);
  if (!matchCase) Upper(&needle);
  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  for (int32_t row = r->FindRow; row <= r->LastRow; row++) {
    // Only the first row searched starts at FindCol; the later ones start at column 0.
    for (int col = row == r->FindRow ? r->FindCol : 0; col <= r->LastCol; col++) {
      std::string hay = CellValue(r, col, row);
      if (!matchCase) Upper(&hay);
      if (hay.find(needle) == std::string::npos) continue;
      // The hit becomes the cursor, the top left cell of the view and the place from which a
      // repeat goes on.
      r->CurrRow = r->FindRow = r->TopRow = row;
      r->CurrCol = r->FindCol = r->LeftCol = static_cast<int16_t>(col);
      SetCursor(old);
      SetThumbs(r);
      InvalidateRect(r->hWndView, nullptr, FALSE);
      return FIND_FOUND;
    }
  }
  SetCursor(old);
  return repeat ? FIND_NOFURTHER : FIND_NOTFOUND;
}

// ---- Print ----------------------------------------------------------------------------------

void Print(WndDataStruct* r, WPARAM what, const PRINTDLG* pd) {
  HDC dc = pd ? pd->hDC : nullptr;
  if (dc == nullptr) return;
  if (r->bInPrint) {
    // The refusals delete the DC themselves because no PrintJob has been given it yet.
    DeleteDC(dc);
    FrameReportEx(r->hWndView, IDS_ONEPRINT, IDS_PRODUCT, MB_ICONSTOP);
    return;
  }
  if (!r->bDataReady || r->GetCell == nullptr) {
    DeleteDC(dc);
    return;
  }
  r->bInPrint = 1;
  Block b = what == PRINT_ALL ? Block{0, r->LastCol, 0, r->LastRow} : Selected(r);
  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  {
    // The block ends the job before the cursor is restored and bInPrint is cleared.
    frame::PrintJob job(r->hWndView, r, &r->printflag, dc, r->ViewFile);
    if (job.Started()) {
      TEXTMETRIC tm{};
      GetTextMetrics(dc, &tm);
      const int lineHeight = std::max<int>(tm.tmHeight, 1);
      const int perLine =
          std::max(1, GetDeviceCaps(dc, HORZRES) / std::max<int>(tm.tmAveCharWidth, 1) - 1);
      // One line's height is kept free at the foot: with 3000 usable pixels and lines of 50,
      // perPage stops at 59.
      const int usable = GetDeviceCaps(dc, VERTRES);
      // Rows a page holds: at least one, however tall the line.
      int32_t perPage = 1;
      while (perPage * lineHeight < usable - lineHeight) perPage++;
      int firstCol = b.c0;
      int32_t row = b.r0;
      std::string line;
      while (row <= b.r1 && job.Going()) {
        const int32_t last = std::min<int32_t>(b.r1, row + perPage - 1);
        // The page's columns: from firstCol up to the first one that does not fit some row.
        int end = b.c1 + 1;
        // A measuring pass over the page's rows. Each row can only lower `end`, so all of them
        // break at the same column. The first column always fits, so `end` passes firstCol and the
        // loop advances.
        for (int32_t rr = row; rr <= last && job.Going(); rr++)
          end = std::min(end, LayOutPrintLine(r, rr, firstCol, end - 1, perLine, &line));
        int y = 0;
        for (int32_t rr = row; rr <= last && job.Going(); rr++) {
          LayOutPrintLine(r, rr, firstCol, end - 1, perLine, &line);
          // Trailing blanks are not sent to the printer; a blank row prints nothing but still
          // takes its height.
          size_t used = line.find_last_not_of(' ');
          TextOut(dc, 0, y, line.c_str(),
                  used == std::string::npos ? 0 : static_cast<int>(used + 1));
          y += lineHeight;
        }
        bool more;
        // Wide blocks print across before down: if columns 0 to 9 break at 6, the next page has
        // the same rows from column 6, and the rows after them start again at b.c0.
        if (end <= b.c1) {
          firstCol = end;  // the same rows again, from the column that did not fit
          more = true;
        } else {
          firstCol = b.c0;
          row = last + 1;
          more = row <= b.r1;
        }
        // A new page is asked for only when something is left, so no empty sheet follows the last
        // one.
        if (more && !job.NewPage()) break;
      }
    }
  }
  SetCursor(old);
  // The window may have been destroyed during the job, and then the record must not be written.
  if (!frame::Gone(r)) r->bInPrint = 0;
}

}  // namespace spv
