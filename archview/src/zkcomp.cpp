// ZKCOMP: the archive viewer window ZOKCOMP. It lists the members of a ZIP or LZH archive, one
// line each, from the listing its reader (ZKZP or ZKLZ, loaded by name from this library's
// directory) fills at open; painting, scrolling, selection, copy and print work on that
// listing only.
#include <archview/arcdata.h>
#include <archview/listing.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "frame/frame.h"
#include "frame/view.h"

namespace {

// Shared by every window of the library: the font and the date order.
LOGFONT gFont{};
int gDateOrder = 0;

constexpr int kTabCount = arcview::kColumnCount - 1;  // a tab before each column but the name
constexpr int kHPage = 24;                            // a horizontal page, in characters
constexpr int kMarginChars = 2;  // blank characters before the name and between columns

// What the archive viewer says when a copy fails.
const frame::ClipboardWords kClipWords = {MsgBox,
                                          {IDS_ERROR, nullptr},
                                          {IDS_CLIPBUSY, nullptr},
                                          {IDS_NOMEMORY, nullptr},
                                          {IDS_CANTCOPY, nullptr}};

LRESULT AskParent(HWND hwnd, UINT msg) {
  return SendMessage(GetParent(hwnd), msg, 0, 0);
}

// The reader's one entry point, bound into the record.
std::array<frame::EntryRow, 1> ReaderEntries(ArcDataStruct* r) {
  return {frame::Entry(kArcEntryName, &r->ReadZipFile)};
}

struct SelectedFont {
  HFONT font;
  HGDIOBJ old;
};

// Font selection: the library's font with lfQuality 2 (the stock fixed font when it cannot be
// made), opaque background, the host's colours.
SelectedFont SelectViewFont(ArcDataStruct* r, HDC hdc) {
  LOGFONT lf = gFont;
  lf.lfQuality = 2;
  HFONT f = CreateFontIndirect(&lf);
  if (f == nullptr) f = static_cast<HFONT>(GetStockObject(SYSTEM_FIXED_FONT));
  HGDIOBJ old = SelectObject(hdc, f);
  SetBkMode(hdc, OPAQUE);
  SetTextColor(hdc, static_cast<COLORREF>(AskParent(r->hWndView, HM_GETTEXTCOLOR)));
  r->BkColor = static_cast<COLORREF>(AskParent(r->hWndView, HM_GETBKCOLOR));
  SetBkColor(hdc, r->BkColor);
  return {f, old};
}

void ReleaseViewFont(HDC hdc, SelectedFont s) {
  SelectObject(hdc, s.old);
  DeleteObject(s.font);  // harmless for the stock font
}

int LineHeightOf(const ArcDataStruct* r) {
  return r->LineHeight > 0 ? r->LineHeight : 1;
}

void ComputeMetrics(ArcDataStruct* r) {
  HDC hdc = GetDC(r->hWndView);
  SelectedFont s = SelectViewFont(r, hdc);
  TEXTMETRIC tm{};
  GetTextMetrics(hdc, &tm);
  ReleaseViewFont(hdc, s);
  ReleaseDC(r->hWndView, hdc);
  r->CharWidth = static_cast<int16_t>(tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 1);
  r->LineHeight = static_cast<int16_t>(tm.tmHeight > 0 ? tm.tmHeight : 1);
}

int TextWidth(HDC hdc, const std::string& text) {
  return LOWORD(GetTextExtent(hdc, text.c_str(), static_cast<int>(text.size())));
}

arcview::ListingLayout LayOutIn(const ArcDataStruct* r, HDC hdc, int charWidth) {
  return arcview::LayOut(
      r, gDateOrder, [hdc](const std::string& t) { return TextWidth(hdc, t); },
      kMarginChars * charWidth);
}

// The columns' places in the viewer's font, measured once per listing and font.
void ComputeLayout(ArcDataStruct* r) {
  HDC hdc = GetDC(r->hWndView);
  SelectedFont s = SelectViewFont(r, hdc);
  arcview::ListingLayout l = LayOutIn(r, hdc, r->CharWidth);
  ReleaseViewFont(hdc, s);
  ReleaseDC(r->hWndView, hdc);
  for (int c = 0; c < arcview::kColumnCount; ++c) r->ColumnStops[c] = l.stops[c];
  r->SizeRight = l.sizeRight;
  r->LineWidth = l.width;
}

// Cuts `name` so that it and "..." fit `room` pixels (nothing is cut when the name fits).
void FitName(HDC hdc, std::string* name, int room) {
  if (TextWidth(hdc, *name) <= room) return;
  size_t lo = 0, hi = name->size();
  while (lo < hi) {  // the longest prefix that fits with the ellipsis
    size_t mid = (lo + hi + 1) / 2;
    if (TextWidth(hdc, name->substr(0, mid) + "...") <= room)
      lo = mid;
    else
      hi = mid - 1;
  }
  *name = name->substr(0, lo) + "...";
}

// The tab stops of one line: the size flush right, the other columns where the layout puts
// them, all measured from the line's start.
void LineTabs(const int* stops, int sizeRight, int sizeWidth, int* tabs) {
  tabs[0] = sizeRight - sizeWidth;
  for (int c = arcview::kColDate; c < arcview::kColumnCount; ++c) tabs[c - 1] = stops[c];
}

int ClientHeight(HWND hwnd) {
  RECT rc{};
  GetClientRect(hwnd, &rc);
  return rc.bottom - rc.top;
}

int ClientWidth(HWND hwnd) {
  RECT rc{};
  GetClientRect(hwnd, &rc);
  return rc.right - rc.left;
}

// The narrowest the name column gets on screen, in characters.
constexpr int kMinNameChars = 16;

// How far the columns after the name move left on screen: when the widest line is wider than
// the window, the name column narrows (down to kMinNameChars) so that the other columns stay
// in view; a name longer than its column is then shown cut with "...".
int NameColumnShift(const ArcDataStruct* r) {
  int cw = r->CharWidth > 0 ? r->CharWidth : 1;
  int over = kMarginChars * cw + r->LineWidth - ClientWidth(r->hWndView);
  int slack = r->ColumnStops[arcview::kColSize] - (kMinNameChars + kMarginChars) * cw;
  if (over <= 0 || slack <= 0) return 0;
  return std::min(over, slack);
}

// XOffset runs from 0 down to minus this many characters: far enough to show the end of the
// widest line.
int MaxXOffset(const ArcDataStruct* r) {
  int cw = r->CharWidth > 0 ? r->CharWidth : 1;
  int beyond = kMarginChars * cw + r->LineWidth - NameColumnShift(r) - ClientWidth(r->hWndView);
  int chars = beyond > 0 ? (beyond + cw - 1) / cw : 0;
  return chars < 32767 ? chars : 32767;
}

int MaxTopLine(const ArcDataStruct* r) {
  int m = static_cast<int>(r->NumEntries) - r->NumLines;
  return m > 0 ? m : 0;
}

void UpdateScrollBars(ArcDataStruct* r) {
  r->NumLines = ClientHeight(r->hWndView) / LineHeightOf(r);
  if (r->bVScroll) {
    SetScrollRange(r->hWndView, SB_VERT, 0, MaxTopLine(r), TRUE);
    SetScrollPos(r->hWndView, SB_VERT, r->TopLine, TRUE);
  }
  if (r->bHScroll) {
    SetScrollRange(r->hWndView, SB_HORZ, 0, MaxXOffset(r), TRUE);
    SetScrollPos(r->hWndView, SB_HORZ, -r->XOffset, TRUE);
  }
}

arcview::ListingFields FieldsAt(const ArcDataStruct* r, int i) {
  return arcview::FieldsOf(r, r->Entries[i], gDateOrder);
}

// The selection rectangle in client coordinates; false when no part of it is in view.
bool SelectionRect(const ArcDataStruct* r, RECT* rc) {
  if (r->MarkBegin < 0 || r->MarkEnd < r->MarkBegin) return false;
  GetClientRect(r->hWndView, rc);
  int lh = LineHeightOf(r);
  if (r->MarkBegin > r->TopLine) rc->top = (r->MarkBegin - r->TopLine) * lh;
  if (r->MarkEnd < r->TopLine + r->NumLines) rc->bottom = (r->MarkEnd - r->TopLine + 1) * lh;
  return rc->bottom > rc->top;
}

// The font's metrics, the columns in it and the scroll bars, all at once. They are taken at the
// first need (a paint, a key, a scroll, a click), not when the window is made or a file opens:
// a window that is only copied from never realises its font.
void Measure(ArcDataStruct* r) {
  ComputeMetrics(r);
  ComputeLayout(r);
  UpdateScrollBars(r);
  r->bMeasured = 1;
}

void EnsureMeasured(ArcDataStruct* r) {
  if (!r->bMeasured) Measure(r);
}

// After a change of listing or font: measured again at once once the window shows something,
// otherwise at the first need.
void Remeasure(ArcDataStruct* r) {
  if (r->bPainted)
    Measure(r);
  else
    r->bMeasured = 0;
}

// The selected lines are drawn in the selection's colours at every paint, so a change of the
// selection repaints the lines it leaves and the lines it takes: each change is bracketed by a
// call before (the old lines) and one after (the new lines, painted at once).
void RepaintSelection(ArcDataStruct* r, bool now) {
  RECT rc;
  if (!r->bMeasured)  // no line height yet: nothing is shown, the next paint covers it all
    InvalidateRect(r->hWndView, nullptr, FALSE);
  else if (SelectionRect(r, &rc))
    InvalidateRect(r->hWndView, &rc, FALSE);
  if (now) UpdateWindow(r->hWndView);
}

void ClampTopLine(ArcDataStruct* r) {
  if (r->TopLine > MaxTopLine(r)) r->TopLine = MaxTopLine(r);
  if (r->TopLine < 0) r->TopLine = 0;
}

// ---- Messages ------------------------------------------------------------------------------

LRESULT OnCreate(HWND hwnd, ArcDataStruct* r) {
  r->hWndView = hwnd;
  r->Zoom = 1;
  r->MarkBegin = r->MarkEnd = -1;
  r->bHScroll = AskParent(hwnd, HM_ALLOWHSCROLL) != 0;
  r->bVScroll = AskParent(hwnd, HM_ALLOWVSCROLL) != 0;
  r->bSelect = AskParent(hwnd, HM_ALLOWSELECT) != 0;
  frame::Publish(hwnd, r);
  gDateOrder = static_cast<int>(GetProfileInt("intl", "iDate", 0));
  frame::FetchHostFont(hwnd, &gFont);
  r->bPainted = r->bMeasured = 0;  // measured at the first need
  return 1;
}

void UnloadReader(ArcDataStruct* r) {
  frame::FreeReader(&r->hInstViewer, ReaderEntries(r));
}

// What the record owns: the reader, the listing and the reader's work buffer.
void Release(ArcDataStruct* r) {
  UnloadReader(r);
  ArcReleaseListing(r);
  if (r->hWork != nullptr) {
    GlobalUnlock(r->hWork);
    GlobalFree(r->hWork);
    r->hWork = nullptr;
  }
}

LRESULT OnOpen(ArcDataStruct* r, WPARAM wParam, LPCSTR path) {
  bool hadListing = r->NumEntries > 0;
  ArcReleaseListing(r);
  r->FileType = LOBYTE(wParam);
  r->bLButtonDown = 0;
  r->MarkBegin = r->MarkEnd = -1;
  UnloadReader(r);
  // The old listing goes from the screen whatever this open brings.
  if (hadListing) InvalidateRect(r->hWndView, nullptr, TRUE);
  r->TopLine = 0;
  r->XOffset = 0;
  // A path the record cannot hold is refused whole, never cut.
  if (!frame::TakePath(r->ViewFile, path)) {
    if (r->bMeasured) UpdateScrollBars(r);
    return ARC_READ_BAD;
  }
  r->hInstViewer = frame::LoadReader(ArcReaderFor(r->FileType), ReaderEntries(r));
  if (r->hInstViewer == nullptr) {
    if (r->bMeasured) UpdateScrollBars(r);
    return ARC_READ_BAD;
  }
  HWND hwnd = r->hWndView;
  int16_t answer = r->ReadZipFile(r);
  if (frame::Gone(r)) return answer;  // the reader's message box let the window go
  if (answer == ARC_READ_OK) {
    InvalidateRect(hwnd, nullptr, FALSE);
  } else {
    ArcReleaseListing(r);
  }
  Remeasure(r);
  return answer;
}

void OnPaint(HWND hwnd, ArcDataStruct* r) {
  PAINTSTRUCT ps;
  // Measured before the paint begins: a scroll bar that comes or goes with the measure changes
  // the area this paint then covers.
  r->bPainted = 1;
  EnsureMeasured(r);
  HDC hdc = BeginPaint(hwnd, &ps);
  if (r->NumEntries == 0 || r->Entries == nullptr) {
    EndPaint(hwnd, &ps);
    return;
  }
  HCURSOR oldCursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  ComputeMetrics(r);
  UpdateScrollBars(r);
  if (r->TopLine + r->NumLines > r->NumEntries)
    r->TopLine = r->NumLines < r->NumEntries ? r->NumEntries - r->NumLines : 0;
  SelectedFont s = SelectViewFont(r, hdc);
  HBRUSH band = CreateSolidBrush(r->BkColor);
  RECT client{};
  GetClientRect(hwnd, &client);
  int lh = LineHeightOf(r);
  // The horizontal offset moves the whole line, its tab stops with it.
  int x = (r->XOffset + kMarginChars) * r->CharWidth;
  const int shift = NameColumnShift(r);
  int stops[arcview::kColumnCount];
  for (int c = 0; c < arcview::kColumnCount; ++c)
    stops[c] = c == arcview::kColName ? 0 : r->ColumnStops[c] - shift;
  const int nameRoom = stops[arcview::kColSize] - kMarginChars * r->CharWidth;
  for (int i = r->TopLine; i <= r->TopLine + r->NumLines; i++) {
    int y = (i - r->TopLine) * lh;
    RECT rc{client.left, y, client.right, y + lh + 2};
    FillRect(hdc, &rc, band);
    if (i >= r->NumEntries) continue;
    arcview::ListingFields f = FieldsAt(r, i);
    if (shift > 0) FitName(hdc, &f.text[arcview::kColName], nameRoom);
    std::string line = arcview::LineText(f);
    int tabs[kTabCount];
    LineTabs(stops, r->SizeRight - shift, TextWidth(hdc, f.text[arcview::kColSize]), tabs);
    TabbedTextOut(hdc, x, y, line.c_str(), static_cast<int>(line.size()), kTabCount, tabs, x);
  }
  DeleteObject(band);
  ReleaseViewFont(hdc, s);
  RECT selected;
  if (SelectionRect(r, &selected)) frame::MarkSelected(hdc, selected, r->BkColor);
  EndPaint(hwnd, &ps);
  SetCursor(oldCursor);
}

void EndVerticalMove(ArcDataStruct* r) {
  if (r->bVScroll) SetScrollPos(r->hWndView, SB_VERT, r->TopLine, TRUE);
  InvalidateRect(r->hWndView, nullptr, FALSE);
}

void MoveHorizontal(ArcDataStruct* r, int to, BOOL erase) {
  if (to > 0) to = 0;
  if (to < -MaxXOffset(r)) to = -MaxXOffset(r);
  r->XOffset = static_cast<int16_t>(to);
  if (r->bHScroll) SetScrollPos(r->hWndView, SB_HORZ, -r->XOffset, TRUE);
  InvalidateRect(r->hWndView, nullptr, erase);
}

void OnKey(ArcDataStruct* r, WPARAM key) {
  int n = r->NumEntries;
  switch (key) {
    case VK_PRIOR:
      if (r->TopLine > 0) r->TopLine = r->NumLines < r->TopLine ? r->TopLine - r->NumLines : 0;
      break;
    case VK_NEXT: {
      int next = r->TopLine + r->NumLines;
      if (next < n) {
        r->TopLine = next;
        if (next + r->NumLines > n) r->TopLine = n - r->NumLines;
      }
      break;
    }
    case VK_END:
      if (r->NumLines < n && r->TopLine + r->NumLines < n) r->TopLine = n - r->NumLines;
      break;
    case VK_HOME:
      if (r->TopLine > 0) r->TopLine = 0;
      break;
    case VK_UP:
      if (r->TopLine > 0) r->TopLine--;
      break;
    case VK_DOWN:
      if (r->TopLine + r->NumLines < n) r->TopLine++;
      break;
    case VK_LEFT:
      if (r->XOffset < 0) MoveHorizontal(r, r->XOffset + 1, TRUE);
      return;
    case VK_RIGHT:
      if (r->XOffset > -MaxXOffset(r)) MoveHorizontal(r, r->XOffset - 1, FALSE);
      return;
    default: return;
  }
  ClampTopLine(r);
  EndVerticalMove(r);
}

// The scroll position of WM_VSCROLL/WM_HSCROLL: the low 32 bits of lParam (the low word in the
// 16-bit protocol, whose high word is 0 for a window's own scroll bars).
int ScrollPosition(LPARAM lParam) {
  return static_cast<int>(static_cast<DWORD>(lParam));
}

void OnVScroll(ArcDataStruct* r, WPARAM code, LPARAM lParam) {
  switch (LOWORD(code)) {
    case SB_LINEUP: OnKey(r, VK_UP); break;
    case SB_LINEDOWN: OnKey(r, VK_DOWN); break;
    case SB_PAGEUP: OnKey(r, VK_PRIOR); break;
    case SB_PAGEDOWN: OnKey(r, VK_NEXT); break;
    case SB_THUMBPOSITION:
      r->TopLine = ScrollPosition(lParam);
      ClampTopLine(r);
      EndVerticalMove(r);
      break;
    default: break;
  }
}

void OnHScroll(ArcDataStruct* r, WPARAM code, LPARAM lParam) {
  switch (LOWORD(code)) {
    case SB_LINELEFT: OnKey(r, VK_LEFT); break;
    case SB_LINERIGHT: OnKey(r, VK_RIGHT); break;
    case SB_PAGELEFT:
      if (r->XOffset < 0) MoveHorizontal(r, r->XOffset + kHPage, FALSE);
      break;
    case SB_PAGERIGHT:
      if (r->XOffset > -MaxXOffset(r)) MoveHorizontal(r, r->XOffset - kHPage, FALSE);
      break;
    case SB_THUMBPOSITION: MoveHorizontal(r, -ScrollPosition(lParam), FALSE); break;
    default: break;
  }
}

int LineAt(const ArcDataStruct* r, int y) {
  int lh = LineHeightOf(r);
  int rows = y >= 0 ? y / lh : -((-y + lh - 1) / lh);
  int e = r->TopLine + rows;
  if (e > r->NumEntries - 1) e = r->NumEntries - 1;
  return e < 0 ? 0 : e;
}

void OnLButtonDown(HWND hwnd, ArcDataStruct* r, LPARAM lParam) {
  if (r->NumEntries == 0) return;
  RepaintSelection(r, false);
  int a = LineAt(r, static_cast<int16_t>(HIWORD(lParam)));
  r->MarkBegin = r->MarkEnd = a;
  RepaintSelection(r, true);
  r->bLButtonDown = 1;
  SetCapture(hwnd);
  int p = a;
  while (r->bLButtonDown) {
    if (!frame::DrainWhileAlive(r)) return;
    if (!r->bLButtonDown) break;
    POINT pt{};
    GetCursorPos(&pt);
    ScreenToClient(hwnd, &pt);
    int lh = LineHeightOf(r);
    bool above = pt.y < 0 && r->TopLine > 0;
    bool below = pt.y >= r->NumLines * lh && r->TopLine + r->NumLines < r->NumEntries;
    int e = LineAt(r, pt.y);
    if (e != p || above || below) {
      RepaintSelection(r, false);
      if (e < p) {
        if (e < r->MarkBegin)
          r->MarkBegin = e;
        else
          r->MarkEnd = e;
      } else {
        if (e > r->MarkEnd)
          r->MarkEnd = e;
        else
          r->MarkBegin = e;
      }
      p = e;
      RepaintSelection(r, true);
    }
    if (pt.y < 0 && r->TopLine > 0) {
      r->TopLine--;
      InvalidateRect(hwnd, nullptr, FALSE);
    } else if (pt.y >= r->NumLines * lh && r->TopLine + r->NumLines < r->NumEntries - 1) {
      r->TopLine++;
      InvalidateRect(hwnd, nullptr, FALSE);
    }
  }
  SendMessage(GetParent(hwnd), HM_SELCHANGED, r->MarkBegin != -1 ? 1 : 0, 0);
  ReleaseCapture();
}

void OnSelectAll(HWND hwnd, ArcDataStruct* r) {
  if (r->NumEntries == 0) return;
  RepaintSelection(r, false);
  r->MarkBegin = 0;
  r->MarkEnd = r->NumEntries - 1;
  // Painted when the window is next painted: a select-all followed by a copy draws nothing.
  RepaintSelection(r, false);
  SendMessage(GetParent(hwnd), HM_SELCHANGED, 1, 0);
}

void OnCopy(HWND hwnd, ArcDataStruct* r) {
  if (r->MarkBegin < 0 || r->MarkEnd < r->MarkBegin || r->MarkEnd >= r->NumEntries) return;
  HCURSOR oldCursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  std::string text;
  for (int i = r->MarkBegin; i <= r->MarkEnd; i++) {
    if (i > r->MarkBegin) text += "\r\n";
    text += arcview::LineText(FieldsAt(r, i));
  }
  SetCursor(oldCursor);
  HGLOBAL h = text.size() < 0xFFFFFFFFu
                  ? GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(text.size() + 1))
                  : nullptr;
  auto* out = h != nullptr ? static_cast<char*>(GlobalLock(h)) : nullptr;
  if (out == nullptr) {
    if (h != nullptr) GlobalFree(h);
    frame::PutOnClipboard(hwnd, CF_TEXT, nullptr, kClipWords);  // says "not enough memory"
    return;
  }
  std::memcpy(out, text.c_str(), text.size() + 1);
  GlobalUnlock(h);
  frame::PutOnClipboard(hwnd, CF_TEXT, h, kClipWords);
}

void OnPrint(HWND hwnd, ArcDataStruct* r, WPARAM wParam, LPARAM lParam) {
  auto* pd = reinterpret_cast<PRINTDLG*>(lParam);
  if (pd == nullptr || pd->hDC == nullptr) return;
  HDC hdc = pd->hDC;
  int first = 0, last = static_cast<int>(r->NumEntries) - 1;
  if (wParam != PRINT_ALL) {
    first = r->MarkBegin;
    last = r->MarkEnd;
  }
  if (first < 0 || last < first || last >= r->NumEntries) {
    DeleteDC(hdc);  // nothing to print; the DC is ours to delete all the same
    return;
  }
  // A cancelled listing still ends its page and its document.
  frame::PrintJob job(hwnd, r, &r->printflag, hdc, r->ViewFile, true);
  if (!job.Started()) return;
  TEXTMETRIC tm{};
  GetTextMetrics(hdc, &tm);
  int cw = tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 1;
  int lineStep = tm.tmHeight > 0 ? tm.tmHeight : 1;
  int page = GetDeviceCaps(hdc, VERTRES);
  int pageWidth = GetDeviceCaps(hdc, HORZRES);
  // The columns in the printer's font. When the widest line does not fit the page, the name
  // column narrows so that the others do, and a name too long for it is printed on a line of
  // its own above its columns: no column is lost at the page's edge.
  arcview::ListingLayout l = LayOutIn(r, hdc, cw);
  int margin = kMarginChars * cw;
  int shift = 0;
  if (margin + l.width > pageWidth) {
    int rest = l.width - l.stops[arcview::kColSize];
    int nameColumn = pageWidth - margin - rest;
    if (nameColumn < 0) nameColumn = 0;
    shift = l.stops[arcview::kColSize] - nameColumn;
  }
  int stops[arcview::kColumnCount];
  for (int c = 0; c < arcview::kColumnCount; ++c) stops[c] = l.stops[c] - shift;
  const int nameRoom = stops[arcview::kColSize] - kMarginChars * cw;
  int y = 0;
  auto room = [&](int lines) {
    // A line that would not end on this page starts the next one (the page escape runs the
    // abort procedure, which may bring the cancel message).
    if (y > 0 && y + lines * lineStep > page) {
      if (!job.NewPage()) return false;
      y = 0;
    }
    return job.Going();
  };
  for (int i = first; i <= last; i++) {
    arcview::ListingFields f = FieldsAt(r, i);
    const bool own = shift > 0 && TextWidth(hdc, f.text[arcview::kColName]) > nameRoom;
    if (!room(own ? 2 : 1)) break;
    if (own) {
      const std::string& name = f.text[arcview::kColName];
      TextOut(hdc, margin, y, name.c_str(), static_cast<int>(name.size()));
      y += lineStep;
      f.text[arcview::kColName].clear();
    }
    std::string line = arcview::LineText(f);
    int tabs[kTabCount];
    LineTabs(stops, l.sizeRight - shift, TextWidth(hdc, f.text[arcview::kColSize]), tabs);
    TabbedTextOut(hdc, margin, y, line.c_str(), static_cast<int>(line.size()), kTabCount, tabs,
                  margin);
    y += lineStep;
  }
}

void Refresh(ArcDataStruct* r) {
  Remeasure(r);
  InvalidateRect(r->hWndView, nullptr, TRUE);
}

void OnZoom(ArcDataStruct* r, WPARAM wParam) {
  if (wParam >= ZOOM_1 && wParam <= ZOOM_5) r->Zoom = static_cast<int16_t>(wParam - ZOOM_1 + 1);
  r->XOffset = 0;
  // A host that answers with no font leaves the font as it was (already zoomed).
  frame::FetchZoomedHostFont(r->hWndView, &gFont, r->Zoom, true);
  Refresh(r);
  if (r->bMeasured) r->NumLines = ClientHeight(r->hWndView) / LineHeightOf(r);
}

// 1038: the host's font at the zoom factor; no font leaves the one in use.
void SetHostFont(ArcDataStruct* r, const LOGFONT* lf) {
  if (lf != nullptr) {
    gFont = *lf;
    frame::ZoomFont(&gFont, r->Zoom, true);
  }
  Refresh(r);
}

LRESULT Handle(HWND hwnd, ArcDataStruct* r, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: OnPaint(hwnd, r); return 1;
    case WM_KEYDOWN:
      EnsureMeasured(r);
      OnKey(r, wParam);
      break;
    case WM_VSCROLL:
      EnsureMeasured(r);
      if (r->bVScroll) OnVScroll(r, wParam, lParam);
      return 1;
    case WM_HSCROLL:
      EnsureMeasured(r);
      if (r->bHScroll) OnHScroll(r, wParam, lParam);
      return 1;
    case WM_LBUTTONDOWN:
      if (r->bSelect) {
        EnsureMeasured(r);
        OnLButtonDown(hwnd, r, lParam);
      }
      return 0;
    case WM_LBUTTONUP: r->bLButtonDown = 0; return 0;
    case HM_OPEN: return OnOpen(r, wParam, reinterpret_cast<LPCSTR>(lParam));
    case HM_SETFONT: SetHostFont(r, reinterpret_cast<const LOGFONT*>(lParam)); return 0;
    case HM_COPY: OnCopy(hwnd, r); break;
    case HM_SELECTALL: OnSelectAll(hwnd, r); break;
    case HM_PRINT: OnPrint(hwnd, r, wParam, lParam); break;
    case HM_CANCELPRINT: r->printflag = 0; break;
    case HM_ZOOM: OnZoom(r, wParam); return 0;
    default: break;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

const frame::ViewerOps kOps = frame::OpsFor<ArcDataStruct, OnCreate, Handle, Release>();

}  // namespace

TESS_EXPORT LRESULT VIEWWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  return frame::ViewerWindowProc(kOps, hwnd, msg, wParam, lParam);
}

int FrameLibraryInit(HINSTANCE instance) {
  return FrameRegisterViewerClass(instance, ViewerKind::Archive, &VIEWWNDPROC);
}

TESS_EXPORT const TessStringEntry TessStrings[] = {
    {IDS_ERROR, TXT_ERROR},
    {IDS_CANTOPEN, TXT_CANTOPEN},
    {IDS_NOMEMORY, TXT_NOMEMORY_SELECTION},
    {IDS_CLIPBUSY, TXT_CLIPBUSY},
    {IDS_CANTCOPY, TXT_CANTCOPY},
    {0, nullptr},
};
