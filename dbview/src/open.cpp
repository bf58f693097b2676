// Window creation and release, the fonts and their metrics, and the open flow: the reader for
// the file type is loaded from the viewer's directory, bound by name and asked to read the file.
#include <tess/hooks.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "dbview.h"

namespace dbv {
namespace {

// Pairs each name of kDbEntryNames with the address of the record's pointer for it. Open loads a
// reader with this table and FreeReader is handed the same one, so both work on the same ten
// pointers; the positions here must follow the order of kDbEntryNames.
std::array<frame::EntryRow, 10> ReaderEntries(DBDataStruct* r) {
  return {frame::Entry(kDbEntryNames[0], &r->AllocateMem),
          frame::Entry(kDbEntryNames[1], &r->Initialize),
          frame::Entry(kDbEntryNames[2], &r->Goto),
          frame::Entry(kDbEntryNames[3], &r->DrawHeadingBar),
          frame::Entry(kDbEntryNames[4], &r->ShowPage),
          frame::Entry(kDbEntryNames[5], &r->FindString),
          frame::Entry(kDbEntryNames[6], &r->DZKey),
          frame::Entry(kDbEntryNames[7], &r->GetFieldLens),
          frame::Entry(kDbEntryNames[8], &r->GetField),
          frame::Entry(kDbEntryNames[9], &r->DoThumb)};
}

void DefaultFont(LOGFONT* lf) {
  *lf = LOGFONT{};
  // A positive lfHeight asks for the height of the character cell; a negative one would mean the
  // height of the characters alone.
  lf->lfHeight = 16;
  std::snprintf(lf->lfFaceName, sizeof lf->lfFaceName, "%s", "Courier New");
}

// A document the reader left outside the record's tables is not shown.
bool Sane(const DBDataStruct* r) {
  // Either table is enough, and a document without fields needs none. Open asks this last, after
  // the reader has reported success, because the counts later index arrays of fixed size.
  return r->NumFields >= 0 && r->NumFields <= kDbMaxFields && r->NumRecords >= 0 &&
         r->NumRecords <= kDbMaxRecords &&
         (r->NumFields == 0 || r->FieldTable != nullptr || r->DBFFields != nullptr);
}

// Callers run this before FreeReader, so the document goes while its reader is still loaded. The
// zeroed counts and positions make LastField, CellRect and the scroll bars see an empty document
// at its start.
void CloseDocument(DBDataStruct* r) {
  dbdata::ReleaseDocument(r);
  r->NumFields = 0;
  r->NumRecords = 0;
  r->TopRow = 0;
  r->LeftCol = 0;
  r->bFound = 0;
}

}  // namespace

// ShowPage is the one entry tested here; callers that need another, such as DoThumb or
// GetFieldLens, test that pointer themselves.
bool Ready(const DBDataStruct* r) {
  return r->bDataReady && r->hInstViewer != nullptr && r->ShowPage != nullptr;
}

// Works on a copy of `lf`, so the caller's font keeps its quality. Without a parent window the
// colours are black on white. The host is asked through SendMessage, so its window procedure runs
// before this returns.
FontSel SelectVuFont(HWND hwnd, HDC dc, const LOGFONT* lf) {
  LOGFONT f = *lf;
  f.lfQuality = PROOF_QUALITY;
  HFONT made = CreateFontIndirect(&f);
  SetBkMode(dc, OPAQUE);
  auto* r = dbdata::RecordOf(hwnd);
  HWND parent = GetParent(hwnd);
  COLORREF text = static_cast<COLORREF>(parent ? SendMessage(parent, HM_GETTEXTCOLOR, 0, 0) : 0);
  COLORREF back =
      static_cast<COLORREF>(parent ? SendMessage(parent, HM_GETBKCOLOR, 0, 0) : RGB(255, 255, 255));
  if (r != nullptr) {
    r->TextColor = text;
    r->BkColor = back;
  }
  SetTextColor(dc, text);
  SetBkColor(dc, back);
  // When the font could not be made, `made` stays null while a stock font is selected; Unselect
  // then has nothing to delete.
  HGDIOBJ old =
      SelectObject(dc, made ? static_cast<HGDIOBJ>(made) : GetStockObject(SYSTEM_FIXED_FONT));
  return {made, old};
}

// Sets no colours, unlike SelectVuFont: heading text takes whatever colours the DC already has.
FontSel SelectHeadingFont(HDC dc, const LOGFONT* lf) {
  LOGFONT f = *lf;
  f.lfWeight = 700;
  f.lfQuality = PROOF_QUALITY;
  std::snprintf(f.lfFaceName, sizeof f.lfFaceName, "%s", "MS Sans Serif");
  HFONT made = CreateFontIndirect(&f);
  HGDIOBJ old = SelectObject(dc, made ? static_cast<HGDIOBJ>(made) : GetStockObject(SYSTEM_FONT));
  SetBkMode(dc, TRANSPARENT);
  return {made, old};
}

// The old font goes back first, because a font still selected into a DC must not be deleted.
// Background mode and colours stay as the select functions left them.
void Unselect(HDC dc, const FontSel& s) {
  SelectObject(dc, s.old);
  if (s.made) DeleteObject(s.made);
}

// Measures the body font first and the heading font second, reusing `tm`. Without a DC the earlier
// metrics stay as they were.
void TakeMetrics(DBDataStruct* r) {
  HDC dc = GetDC(r->hWndView);
  if (dc == nullptr) return;
  TEXTMETRIC tm{};
  FontSel body = SelectVuFont(r->hWndView, dc, &r->LogFont);
  GetTextMetrics(dc, &tm);
  Unselect(dc, body);
  r->CharWidth = static_cast<int16_t>(std::max<int>(tm.tmAveCharWidth, 1));
  r->CharHeight = static_cast<int16_t>(tm.tmHeight + 1);
  FontSel heading = SelectHeadingFont(dc, &r->LogFont);
  GetTextMetrics(dc, &tm);
  Unselect(dc, heading);
  // `tm` now holds the heading font, so a row fits the taller of the two. With a body height of 16
  // and a heading height of 13, CharHeight is 17 and the row is max(20, 17) = 20.
  r->RowHeight = static_cast<int16_t>(std::max<int>(r->CharHeight + 3, tm.tmHeight + 4));
  r->HeadingCharWidth = static_cast<int16_t>(std::max<int>(tm.tmAveCharWidth, 1));
  ReleaseDC(r->hWndView, dc);
}

// Answers 1 when the document is shown and 0 otherwise. The previous document and its reader are
// let go before the path is even looked at, so a failed open leaves no document behind.
LRESULT Open(DBDataStruct* r, WPARAM wParam, LPCSTR path) {
  CloseDocument(r);
  r->ColMarkBegin = r->ColMarkEnd = 0;
  r->RowMarkBegin = r->RowMarkEnd = 0;
  r->bLButtonDown = 0;
  r->bMarked = 0;
  r->FileType = LOBYTE(wParam);
  frame::FreeReader(&r->hInstViewer, ReaderEntries(r));
  if (!frame::TakePath(r->ViewFile, path)) {
    r->ViewFile[0] = '\0';
    return 0;
  }
  // Comes before the reader is called, so the record it receives already carries the current
  // metrics.
  TakeMetrics(r);

  const char* name = DbReaderFor(r->FileType);
  if (name == nullptr) {
    TessSetRefusal(TESS_REFUSE_NO_VIEWER, "the database viewer has no reader for file type %d",
                   r->FileType);
    return 0;
  }
  r->hInstViewer = frame::LoadReader(name, ReaderEntries(r));
  if (r->hInstViewer == nullptr) return 0;
  // The order matters: Initialize runs only after AllocateMem has succeeded, and the counts are
  // judged only once both have answered and bDataReady is set.
  bool shown = r->AllocateMem(r) != 0 && r->Initialize(r) != 0 && r->bDataReady && Sane(r);
  if (!shown) {
    TessSetRefusal(TESS_REFUSE_NOT_FORMAT, "the reader could not read the database");
    CloseDocument(r);
    frame::FreeReader(&r->hInstViewer, ReaderEntries(r));
    return 0;
  }
  InvalidateRect(r->hWndView, nullptr, FALSE);
  return 1;
}

// hWndView is set first because AskHost finds the parent through it, and the record is published
// before TakeMetrics so that SelectVuFont can look it up by window and store the colours.
LRESULT Create(HWND hwnd, DBDataStruct* r) {
  r->hWndView = hwnd;
  r->FindRow = 0;
  r->hFieldTable = nullptr;
  r->hReaderBlock = nullptr;
  r->szFindStr[0] = '\0';
  r->bDataReady = 0;
  r->hInstViewer = nullptr;
  r->Zoom = 1;
  // AskHost answers 0 when there is no parent, so such a window gets neither scroll bar handling
  // nor mouse selection.
  r->bHScroll = AskHost(r, HM_ALLOWHSCROLL) != 0;
  r->bVScroll = AskHost(r, HM_ALLOWVSCROLL) != 0;
  r->bSelect = AskHost(r, HM_ALLOWSELECT) != 0;
  frame::Publish(hwnd, r);
  DefaultFont(&r->LogFont);
  frame::FetchHostFont(hwnd, &r->LogFont);
  TakeMetrics(r);
  return 0;
}

// Lets go of what the record holds, the document first and then the reader; the record itself is
// not freed here.
void ReleaseRecord(DBDataStruct* r) {
  CloseDocument(r);
  frame::FreeReader(&r->hInstViewer, ReaderEntries(r));
}

LRESULT AskHost(DBDataStruct* r, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND parent = GetParent(r->hWndView);
  return parent ? SendMessage(parent, msg, wParam, lParam) : 0;
}

}  // namespace dbv
