// Copy of the selection as tab-separated records, and printing every record or the selection
// with a heading line, in groups of fields that fit across the page.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "dbview.h"

namespace dbv {
namespace {

// Turns the marks in the viewer's record into one inclusive block of fields and records, then
// reads it cell by cell through the reader's GetField. Copy gathers the whole block into a string
// before it touches the clipboard, while Print draws straight to the printer and asks for field
// widths to lay out its columns. Both fetch cells through the shared buffer szDispRec, so a cell's
// text must be used before the next one is fetched.
const frame::ClipboardWords kClipWords = {MsgBox,
                                          {IDS_ERROR, nullptr},
                                          {IDS_CLIPBUSY, nullptr},
                                          {IDS_NOMEMORY, nullptr},
                                          {IDS_CANTCOPY, nullptr}};

// `text` cut to `room` characters, put into `line` at `at`.
void Place(std::string* line, size_t at, const char* text, int room) {
  // Replacing n characters with n keeps the line's length, so columns already placed do not move.
  if (room <= 0 || at >= line->size()) return;
  size_t n = std::min(std::strlen(text), static_cast<size_t>(room));
  n = std::min(n, line->size() - at);
  line->replace(at, n, text, n);
}

}  // namespace

// Marks may run in either direction and past the table; min, max and clamp order and bound them. A
// begin mark of -1 becomes 0, and the far end then comes from the end mark. bMarked is not
// consulted, so true means only that there is data.
bool Selected(const DBDataStruct* r, Block* b) {
  if (!Ready(r) || r->NumFields <= 0 || r->NumRecords <= 0) return false;
  const int lastField = r->NumFields - 1;
  const int32_t lastRecord = r->NumRecords - 1;
  b->f0 = std::clamp<int>(std::min(r->ColMarkBegin, r->ColMarkEnd), 0, lastField);
  b->f1 = std::clamp<int>(std::max(r->ColMarkBegin, r->ColMarkEnd), 0, lastField);
  b->r0 = std::clamp<int32_t>(std::min(r->RowMarkBegin, r->RowMarkEnd), 0, lastRecord);
  b->r1 = std::clamp<int32_t>(std::max(r->RowMarkBegin, r->RowMarkEnd), 0, lastRecord);
  return true;
}

int FieldChars(const DBDataStruct* r, int field) {
  if (field < 0 || field >= r->NumFields) return 0;
  if (r->FileType == FT_DBASE && r->DBFFields != nullptr) return r->DBFFields[32 * field + 16];
  if (r->FieldTable == nullptr) return 0;
  return std::max<int>(r->FieldTable[field].Width, 0);
}

// A name that fills its array without a NUL is still read safely within bounds, because strnlen
// stops at the array's size.
std::string FieldName(const DBDataStruct* r, int field) {
  if (field < 0 || field >= r->NumFields) return {};
  if (r->FileType == FT_DBASE && r->DBFFields != nullptr) {
    const char* name = reinterpret_cast<const char*>(r->DBFFields + 32 * field);
    return std::string(name, strnlen(name, 11));
  }
  if (r->FieldTable == nullptr) return {};
  const char* name = r->FieldTable[field].Name;
  return std::string(name, strnlen(name, sizeof r->FieldTable[field].Name));
}

const char* FieldText(DBDataStruct* r, int field, int32_t record) {
  // GetField leaves the buffer alone for a missing cell, so without this the previous cell's text
  // would show again.
  std::memset(r->szDispRec, 0, sizeof r->szDispRec);
  if (r->GetField != nullptr) r->GetField(r, static_cast<int16_t>(field), record);
  r->szDispRec[sizeof r->szDispRec - 1] = '\0';
  return r->szDispRec;
}

bool BlockText(DBDataStruct* r, const Block& b, std::string* out) {
  out->clear();
  size_t perRecord = 2;
  // Widths 10 and 20 give 2 + 14 + 24 = 40 bytes a record; this only sizes the reservation, and
  // longer text still fits.
  for (int f = b.f0; f <= b.f1; f++) perRecord += static_cast<size_t>(FieldChars(r, f)) + 4;
  const size_t records = static_cast<size_t>(b.r1 - b.r0 + 1);
  out->reserve(std::min(perRecord * records, kMaxCopyBytes));
  for (int32_t rec = b.r0; rec <= b.r1; rec++) {
    for (int f = b.f0; f <= b.f1; f++) {
      out->append(FieldText(r, f, rec));
      if (f < b.f1) out->push_back('\t');
    }
    out->append("\r\n");
    // Checked after a whole record, so on false the string holds a partial copy slightly over the
    // limit.
    if (out->size() > kMaxCopyBytes) return false;
  }
  return true;
}

void Copy(DBDataStruct* r) {
  Block b;
  if (!Selected(r, &b)) return;
  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  std::string text;
  bool fits;
  try {
    fits = BlockText(r, b, &text);
  } catch (const std::bad_alloc&) {
    fits = false;
  }
  if (!fits)
    frame::Say(MsgBox, r->hWndView, {IDS_ERROR, nullptr}, {IDS_TOOLARGE_DB, nullptr});
  else
    frame::PutTextOnClipboard(r->hWndView, text.data(), text.size(), kClipWords);
  SetCursor(old);
}

void Print(DBDataStruct* r, WPARAM what, const PRINTDLG* pd) {
  HDC dc = pd ? pd->hDC : nullptr;
  if (dc == nullptr) return;
  Block b;
  bool any = Selected(r, &b);
  if (!any) {
    DeleteDC(dc);
    return;
  }
  // Selected must still succeed first, since it rules out an empty table.
  if (what == PRINT_ALL) b = Block{0, r->NumFields - 1, 0, r->NumRecords - 1};
  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  {
    frame::PrintJob job(r->hWndView, r, &r->printflag, dc, r->ViewFile);
    if (job.Started()) {
      TEXTMETRIC tm{};
      GetTextMetrics(dc, &tm);
      const int h = std::max<int>(tm.tmHeight, 1);
      const int cw = std::max<int>(tm.tmAveCharWidth, 1);
      const int perLine = std::max(1, GetDeviceCaps(dc, HORZRES) / cw - 1);
      const int pageHeight = GetDeviceCaps(dc, VERTRES);
      int firstField = b.f0;
      int32_t record = b.r0;
      std::string line;
      while (record <= b.r1 && job.Going()) {
        // The heading line: the names of the fields that fit, each cut to its field.
        int column = 0;
        for (int f = firstField; f <= b.f1; f++) {
          const int width = FieldChars(r, f);
          // With perLine 80 and three fields of 30, columns start at 0, 32 and 64; 64 + 30 passes
          // 80, so the third waits. The first field is exempt and gets cut instead, which
          // guarantees progress. The record loop repeats this test so that names and cells agree.
          if (column + width >= perLine && column != 0) break;
          line.assign(FieldName(r, f), 0, static_cast<size_t>(std::min(width, perLine - column)));
          TextOut(dc, column * cw, 0, line.c_str(), static_cast<int>(line.size()));
          column += width + 2;
        }
        // The records, at least one a page however tall the line.
        int next = b.f1 + 1;  // the first field that did not fit across
        const int32_t pageFirst = record;
        int32_t lastPrinted = record;
        for (int y = 2 * h;
             record <= b.r1 && job.Going() && (y < pageHeight - h || record == pageFirst);
             y += h, record++) {
          line.assign(static_cast<size_t>(perLine), ' ');
          column = 0;
          for (int f = firstField; f <= b.f1; f++) {
            const int width = FieldChars(r, f);
            if (column + width >= perLine && column != 0) {
              next = std::min(next, f);
              break;
            }
            Place(&line, static_cast<size_t>(column), FieldText(r, f, record),
                  std::min(width, perLine - column));
            column += width + 2;
          }
          size_t used = line.find_last_not_of(' ');
          TextOut(dc, 0, y, line.c_str(),
                  used == std::string::npos ? 0 : static_cast<int>(used + 1));
          lastPrinted = record;
        }
        bool more;
        // The remaining fields of these records come before any further records; the next group
        // starts at the same y, so it covers the same rows.
        if (next <= b.f1) {
          firstField = next;  // the same records again, from the field that did not fit
          record = pageFirst;
          more = true;
        } else {
          firstField = b.f0;
          record = lastPrinted + 1;
          more = record <= b.r1;
        }
        // Asking for a page only when more follows avoids a blank last sheet.
        if (more && !job.NewPage()) break;
      }
    }
  }
  SetCursor(old);
}

}  // namespace dbv
