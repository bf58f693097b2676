// A small database reader for the viewer's tests, loaded in the slot of the Paradox reader
// (type 8), which this build does not deliver. Its files are text:
//
//   FAKEDB <fields> <records>
//   <name> <width> [<text>]        one line per field
//
// Field f of record r holds "r<r>f<f>", or <text> when its line gives one. It keeps to the
// reader contract: every block hangs in the record, the keys, thumb, go-to and find move the
// view as a reader does, and the cells are drawn in the DC's colours.
#include <dbview/reader_exports.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace fake {
namespace {

// Each row is as long as the text buffer in Initialize, which copies that buffer whole.
struct Extra {
  char texts[kDbMaxFields][40];  // per-field fixed text, empty: the generated one
};

Extra* ExtraOf(DBDataStruct* r) {
  return r->hReaderBlock ? static_cast<Extra*>(GlobalLock(r->hReaderBlock)) : nullptr;
}

// Drawing, find and GetField all take their cell text from here, so what is found is what is
// shown: field 1 of record 42 gives "r42f1". The field indexes the text table unchecked, so
// callers must keep it in range. Longer texts are cut to the buffer.
void Text(DBDataStruct* r, int field, int32_t record, char* out, size_t size) {
  Extra* e = ExtraOf(r);
  if (e != nullptr && e->texts[field][0] != '\0')
    std::snprintf(out, size, "%s", e->texts[field]);
  else
    std::snprintf(out, size, "r%df%d", record, field);
}

int Gutter(const DBDataStruct* r) {
  return kDbGutterUnits * r->HeadingCharWidth;
}

void Invalidate(DBDataStruct* r, bool erase) {
  InvalidateRect(r->hWndView, nullptr, erase ? TRUE : FALSE);
}

}  // namespace

// Needs FieldTable filled first. The DC is not used, which is why Initialize can pass null.
void GetFieldLens(DBDataStruct* r, HDC) {
  for (int f = 0; f < r->NumFields; f++)
    r->ColWidths[f] = static_cast<int16_t>(r->FieldTable[f].Width * r->HeadingCharWidth);
}

// One block serves as two buffers: DZBufa is its start and DZBufb begins kDbHalf bytes in, so
// neither is a block of its own to free.
int16_t AllocateMem(DBDataStruct* r) {
  r->hDZBuf = GlobalAlloc(GMEM_FIXED, kDbBufCapacity);
  r->DZBuf = r->hDZBuf ? static_cast<LPBYTE>(GlobalLock(r->hDZBuf)) : nullptr;
  if (r->DZBuf == nullptr) return 0;
  r->DZBufa = r->DZBuf;
  r->DZBufb = r->DZBuf + kDbHalf;
  return 1;
}

// Returns 0 on failure with bDataReady not set; blocks allocated by then stay in the record's
// handles and are not freed here.
int16_t Initialize(DBDataStruct* r) {
  FILE* f = std::fopen(r->ViewFile, "r");
  if (f == nullptr) return 0;
  int fields = 0, records = 0;
  bool ok = std::fscanf(f, "FAKEDB %d %d", &fields, &records) == 2 && fields > 0 &&
            fields <= kDbMaxFields && records >= 0 && records <= kDbMaxRecords;
  if (ok) {
    r->NumFields = static_cast<int16_t>(fields);
    r->NumRecords = records;
    int slots = std::max(fields, kDbMinFieldTable);
    r->hFieldTable = GlobalAlloc(GPTR, sizeof(FieldDesc) * static_cast<size_t>(slots));
    r->FieldTable = r->hFieldTable ? static_cast<FieldDesc*>(GlobalLock(r->hFieldTable)) : nullptr;
    // At least one slot, so a database of no records still gets an index and passes the null check
    // below.
    r->hRecIndex = GlobalAlloc(GPTR, sizeof(CellNode) * static_cast<size_t>(std::max(records, 1)));
    r->RecIndex = r->hRecIndex ? static_cast<CellNode*>(GlobalLock(r->hRecIndex)) : nullptr;
    r->hReaderBlock = GlobalAlloc(GPTR, sizeof(Extra));
    Extra* e = ExtraOf(r);
    ok = r->FieldTable != nullptr && r->RecIndex != nullptr && e != nullptr;
    for (int i = 0; ok && i < fields; i++) {
      char line[200] = "";
      // fscanf stops right after the record count, so the end of that line is still unread and
      // would otherwise be taken for the first field.
      if (i == 0 && !std::fgets(line, sizeof line, f)) ok = false;  // the rest of the first line
      if (!ok || !std::fgets(line, sizeof line, f)) {
        ok = false;
        break;
      }
      int width = 0;
      char text[40] = "";
      // Name and width are required, the text is optional. Blanks separate the parts, so neither a
      // name nor a text can contain one.
      if (std::sscanf(line, "%26s %d %39s", r->FieldTable[i].Name, &width, text) < 2) ok = false;
      r->FieldTable[i].Width = static_cast<int16_t>(width);
      std::memcpy(e->texts[i], text, sizeof text);
    }
    // A chain behind the first head, as a reader builds one.
    for (int32_t i = 0; ok && i < records; i++) {
      r->RecIndex[i] = CellNode{0, static_cast<uint32_t>(i), -1, nullptr, nullptr};
    }
    // Only record 0 gets a cell node, linked both ways with its head; the cell texts never come
    // from the chain.
    if (ok && records > 0) {
      CellNode* n = dbdata::NewCellNode(r);
      ok = n != nullptr;
      if (ok) {
        *n = CellNode{1, 0, 0, &r->RecIndex[0], nullptr};
        r->RecIndex[0].Next = n;
      }
    }
  }
  std::fclose(f);
  if (!ok) return 0;
  GetFieldLens(r, nullptr);
  r->TopRow = 0;
  r->LeftCol = 0;
  r->bFound = 0;
  r->FindCol = 0;
  r->bDataReady = 1;
  Invalidate(r, true);
  return 1;
}

void DrawHeadingBar(DBDataStruct* r, HDC dc) {
  RECT client{};
  GetClientRect(r->hWndView, &client);
  int x = Gutter(r);
  for (int f = r->LeftCol; f < r->NumFields && x < client.right; f++) {
    const char* name = r->FieldTable[f].Name;
    TextOut(dc, x + 4, 1, name, static_cast<int>(std::strlen(name)));
    x += r->ColWidths[f];
  }
}

int16_t ShowPage(DBDataStruct* r, HDC dc) {
  RECT client{};
  GetClientRect(r->hWndView, &client);
  // Runs two rows past NumRows, so a partly visible last row is drawn too. Row 0 of the window
  // belongs to the headings, hence i + 1 in y.
  for (int i = 0; i <= r->NumRows + 1; i++) {
    int32_t record = r->TopRow + i;
    if (record >= r->NumRecords) break;
    int y = r->RowHeight * (i + 1) + 1;
    char number[16];
    std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(record) + 1);
    TextOut(dc, 2, y, number, static_cast<int>(std::strlen(number)));
    int x = Gutter(r) + 1;
    for (int f = r->LeftCol; f < r->NumFields && x < client.right; f++) {
      char text[64];
      Text(r, f, record, text, sizeof text);
      TextOut(dc, x + 2, y, text, static_cast<int>(std::strlen(text)));
      x += r->ColWidths[f];
    }
  }
  return static_cast<int16_t>(r->NumRows + 1);
}

// Keys that move the view end in a repaint without erasing; other keys return before it.
void DZKey(HWND hwnd, UINT key) {
  DBDataStruct* r = dbdata::RecordOf(hwnd);
  if (r == nullptr) return;
  switch (key) {
    case VK_PRIOR:
      if (r->TopRow > 0) r->TopRow = r->NumRows >= r->TopRow ? 0 : r->TopRow - r->NumRows;
      break;
    case VK_NEXT:
      // A whole page is taken only if another page still fits below. With 100 records and NumRows
      // 19, row 57 goes to 76 (57 + 38 < 99), but 76 goes to the last top row (76 + 38 is past
      // 99).
      if (r->TopRow + 2 * r->NumRows < r->NumRecords - 1)
        r->TopRow += r->NumRows;
      else
        r->TopRow = dbdata::LastTopRow(r);
      break;
    case VK_END: r->TopRow = dbdata::LastTopRow(r); break;
    case VK_HOME: r->LeftCol = 0, r->TopRow = 0, r->bFound = 0; break;
    case VK_LEFT:
      if (r->LeftCol > 0) r->LeftCol--;
      break;
    case VK_UP:
      if (r->TopRow > 0) r->TopRow--;
      break;
    case VK_RIGHT:
      if (r->LeftCol < r->NumFields - 1) r->LeftCol++;
      break;
    case VK_DOWN:
      // With 100 records and NumRows 19 the last step is from 79 to 80, since 80 + 19 is no longer
      // below 99.
      if (r->TopRow + r->NumRows < r->NumRecords - 1) r->TopRow++;
      break;
    default: return;
  }
  Invalidate(r, false);
}

void DoThumb(DBDataStruct* r, int16_t, int32_t pos) {
  int lo = 0, hi = 0;
  GetScrollRange(r->hWndView, SB_VERT, &lo, &hi);
  r->TopRow = dbdata::TopRowForThumb(r, pos, hi);
  // Arriving at the top also resets the column and the find mark, as VK_HOME does.
  if (r->TopRow == 0) r->LeftCol = 0, r->bFound = 0;
  // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
  SetScrollPos(r->hWndView, SB_VERT, std::clamp(pos, 0, std::max(hi, 0)), TRUE);
  Invalidate(r, false);
}

int16_t Goto(DBDataStruct* r, int32_t record) {
  // Record numbers count from 1, so 45 puts row 44 on top unless the last top row is smaller; 0
  // and negative numbers give the top. The clamp needs LastTopRow to be 0 or more.
  r->TopRow = std::clamp<int32_t>(record - 1, 0, dbdata::LastTopRow(r));
  Invalidate(r, true);
  return 1;
}

// The record keeps the last text and hit between calls. The same text again goes on one cell after
// the hit, a different text starts at the first cell, and an empty text forgets the last one, so
// the next search is new.
int16_t FindString(HWND hwnd, int16_t matchCase, const char* text) {
  DBDataStruct* r = dbdata::RecordOf(hwnd);
  if (r == nullptr) return DB_FIND_NOTFOUND;
  if (text[0] == '\0') {
    r->szFindStr[0] = '\0';
    return DB_FIND_EMPTY;
  }
  // Must come before szFindStr is overwritten below. The comparison is exact, so a change of
  // letter case counts as a new text.
  bool repeat = std::strcmp(text, r->szFindStr) == 0;
  if (!repeat) {
    r->FindRow = 0, r->FindCol = 0;
  } else if (r->FindCol + 1 < r->NumFields) {
    r->FindCol++;
  } else {
    r->FindRow++, r->FindCol = 0;
  }
  std::snprintf(r->szFindStr, sizeof r->szFindStr, "%s", text);
  std::string needle = text;
  auto upper = [](std::string& s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  };
  if (!matchCase) upper(needle);
  for (int32_t rec = r->FindRow; rec < r->NumRecords; rec++) {
    // The starting column holds only for the row where the search begins; later rows are searched
    // from field 0.
    for (int f = rec == r->FindRow ? r->FindCol : 0; f < r->NumFields; f++) {
      char cell[64];
      Text(r, f, rec, cell, sizeof cell);
      std::string hay = cell;
      if (!matchCase) upper(hay);
      if (hay.find(needle) == std::string::npos) continue;
      r->FindRow = rec, r->FindCol = static_cast<int16_t>(f);
      // A hit near the end cannot be the top row, so the view stops at the last top row and the
      // hit appears further down.
      r->TopRow = std::min(rec, dbdata::LastTopRow(r));
      r->LeftCol = r->FindCol;
      r->bFound = 1;
      Invalidate(r, false);
      return DB_FIND_FOUND;
    }
  }
  r->bFound = repeat ? 1 : 0;
  return repeat ? DB_FIND_NOMORE : DB_FIND_NOTFOUND;
}

// Out of range, szDispRec keeps its old contents, so a caller that wants an empty result must
// clear it first.
void GetField(DBDataStruct* r, int16_t field, int32_t record) {
  if (field < 0 || field >= r->NumFields || record < 0 || record >= r->NumRecords) return;
  Text(r, field, record, r->szDispRec, sizeof r->szDispRec);
}

}  // namespace fake

DB_EXPORT_ENTRY_POINTS(fake)
