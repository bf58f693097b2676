// Window creation and release, the open flow and page switching.
#include <strings.h>
#include <tess/hooks.h>

#include <array>
#include <cstring>

#include "sheetcore.h"
#include "sheetview.h"

namespace spv {
namespace {

// Takes a viewer window from creation through opening, page changes and release. Create prepares
// the record's buffer and asks the host for its settings; Open drops the old sheet, loads the
// reader for the file type and calls its entries in the order Initialize, GetFormat, FillCells.
// SetPage runs a similar load through Reload, and ReleaseRecord gives back what the others
// acquired. While a load is under way bDataReady is 0, which is what SetPage and other handlers
// test before they touch cells.
std::array<frame::EntryRow, 6> ReaderEntries(WndDataStruct* r) {
  return {frame::Entry(kSheetEntryNames[0], &r->GetFormat),
          frame::Entry(kSheetEntryNames[1], &r->FillCells),
          frame::Entry(kSheetEntryNames[2], &r->Initialize),
          frame::Entry(kSheetEntryNames[3], &r->DispCellInfo),
          frame::Entry(kSheetEntryNames[4], &r->GetCell),
          frame::Entry(kSheetEntryNames[5], &r->GetFormattedCells)};
}

// Runs after Initialize and before GetFormat, so widths the reader stores while it reads the
// format replace the preset.
void PresetColumns(WndDataStruct* r) {
  std::memset(r->Columns, kDefaultColumnWidth, sizeof r->Columns);
}

void ResetView(WndDataStruct* r) {
  r->FindRow = r->FindCol = 0;
  r->TopRow = r->LeftCol = 0;
  r->CurrRow = r->CurrCol = 0;
}

// The scan of the current page, after GetFormat.
void LoadCells(WndDataStruct* r) {
  // The scroll ranges are set after FillCells so that they follow the extent of the sheet just
  // loaded.
  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  r->bDataReady = 0;
  ResetView(r);
  r->FillCells(r);
  SetScrollRanges(r);
  SetCursor(old);
  InvalidateRect(r->hWndView, nullptr, TRUE);
}

// Loads page `Page` again; false when the reader refuses it.
bool Reload(WndDataStruct* r) {
  shc::ReleaseCellIndex(r);
  r->bDataReady = 0;
  r->Initialize(r);
  PresetColumns(r);
  // For FT_EXCEL5 GetFormat is not called again, so such a page change cannot be refused here.
  if (r->FileType != FT_EXCEL5 && r->GetFormat(r) == 0) return false;
  LoadCells(r);
  return true;
}

}  // namespace

LRESULT Open(WndDataStruct* r, WPARAM wParam, LPCSTR path) {
  r->ColMarkBegin = r->ColMarkEnd = 0;
  r->RowMarkBegin = r->RowMarkEnd = 0;
  r->bLButtonDown = 0;
  r->bInPrint = 0;
  r->FileType = LOBYTE(wParam);
  // The old sheet goes first, with the row count it was built with.
  shc::ReleaseCellIndex(r);
  shc::ReleaseFileData(r);
  r->bDataReady = 0;
  frame::FreeReader(&r->hInstViewer, ReaderEntries(r));
  r->LastRow = 0;
  r->LastCol = 0;
  r->Page = 0;
  r->NumPages = 0;
  frame::FetchHostFont(r->hWndView, &ViewFont());
  TakeMetrics(r);

  const char* name = SheetReaderFor(r->FileType);
  if (name == nullptr) {
    TessSetRefusal(TESS_REFUSE_NO_VIEWER, "this viewer shows no files of this kind");
    return 0;
  }
  // The path is checked into a local buffer and reaches ViewFile once the reader is loaded; a
  // failure before that leaves ViewFile as it was.
  char taken[TESS_MAX_PATH];
  if (!frame::TakePath(taken, path)) return 0;
  r->hInstViewer = frame::LoadReader(name, ReaderEntries(r));
  if (r->hInstViewer == nullptr) return 0;
  std::memcpy(r->ViewFile, taken, sizeof taken);
  r->Initialize(r);

  // The variant a name's extension suggests; the reader may know better from the file.
  const char* dot = std::strrchr(r->ViewFile, '.');
  const char* slash = std::strrchr(r->ViewFile, '/');
  // A dot before the last slash belongs to a directory: "/data.v1/BOOK" has no extension.
  if (dot != nullptr && (slash == nullptr || dot > slash)) {
    r->bSymphony = strcasecmp(dot + 1, "WR1") == 0;
    r->bQPro = strcasecmp(dot + 1, "WQ1") == 0;
  }
  PresetColumns(r);
  if (r->GetFormat(r) == 0) return 0;
  LoadCells(r);
  return 1;
}

LRESULT SetPage(WndDataStruct* r, WPARAM page) {
  if (r->hInstViewer == nullptr || r->GetFormat == nullptr || !r->bDataReady) return 0;
  // A reader that reports no pages counts as having one, so page 0 is still accepted.
  int pages = r->NumPages > 0 ? r->NumPages : 1;
  if (page >= static_cast<WPARAM>(pages)) return 0;
  auto wanted = static_cast<int16_t>(page);
  if (wanted == r->Page) return 1;
  // If the new page is refused, the old number is restored and loaded again, since Reload has
  // already released the old cells.
  int16_t old = r->Page;
  r->Page = wanted;
  if (Reload(r)) return 1;
  r->Page = old;
  Reload(r);
  return 0;
}

LRESULT Extent(const WndDataStruct* r) {
  // The row saturates instead of wrapping: 70000 is answered as 65535, not as 4464.
  return MAKELONG(r->LastCol, r->LastRow > 0xFFFF ? 0xFFFF : r->LastRow);
}

LRESULT Create(HWND hwnd, WndDataStruct* r) {
  r->hWndView = hwnd;
  r->hInstViewer = nullptr;
  r->hCellArray = nullptr;
  r->hBmp = nullptr;
  r->Zoom = 1;
  r->hDZBuf = GlobalAlloc(GMEM_FIXED, kDZBufCapacity);
  r->DZBuf = r->hDZBuf ? static_cast<LPBYTE>(GlobalLock(r->hDZBuf)) : nullptr;
  if (r->DZBuf == nullptr) {
    FrameReport(hwnd, IDS_NOMEMORY);
    return -1;
  }
  // Both halves lie in the one allocation, so hDZBuf alone is freed.
  r->DZBufa = r->DZBuf;
  r->DZBufb = r->DZBuf + kDZHalf;
  r->bHScroll = AskHost(r, HM_ALLOWHSCROLL) != 0;
  r->bVScroll = AskHost(r, HM_ALLOWVSCROLL) != 0;
  r->bSelect = AskHost(r, HM_ALLOWSELECT) != 0;
  frame::Publish(hwnd, r);
  frame::FetchHostFont(hwnd, &ViewFont());
  TakeMetrics(r);
  return 0;
}

// Handles and buffer pointers are nulled after release, so a second call skips the buffer and the
// bitmap.
void ReleaseRecord(WndDataStruct* r) {
  shc::ReleaseCellIndex(r);
  shc::ReleaseFileData(r);
  r->bDataReady = 0;
  frame::FreeReader(&r->hInstViewer, ReaderEntries(r));
  if (r->hDZBuf != nullptr) {
    GlobalUnlock(r->hDZBuf);
    GlobalFree(r->hDZBuf);
    r->hDZBuf = nullptr;
  }
  r->DZBuf = r->DZBufa = r->DZBufb = nullptr;
  if (r->hBmp != nullptr) DeleteObject(r->hBmp);
  r->hBmp = nullptr;
}

LRESULT AskHost(WndDataStruct* r, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND parent = GetParent(r->hWndView);
  return parent ? SendMessage(parent, msg, wParam, lParam) : 0;
}

}  // namespace spv
