/*
 * Indexes a database stream once, then reads single cells back from it on demand. Initialize runs
 * two passes: HeaderPass builds the field table and an empty record index, and IndexPass chains a
 * node for each cell that keeps its stream offset, not its text. Painting, searching and GetField
 * walk to a node, have ReadRecordAt bring its bytes into one sliding window, and pass the Record
 * to the Format's cellText. A Record's data points into that window, so the next read may
 * overwrite it. AllocateMem must come before Initialize, and bDataReady holds back painting, keys
 * and the thumb until a document is indexed.
 */
#include "wdbcore.h"

#include <tess/fixed_block.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "frame/frame.h"
#include "sheetcore.h"

namespace wdb {
namespace {

// Offsets into the header record's data. Both places hold the highest index, not a count, so
// TakeHeader adds one.
constexpr size_t kHeaderFieldsAt = 4;
constexpr size_t kHeaderRecordsAt = 6;
constexpr size_t kNameChars = 23;      // of a field name, the characters used
constexpr int16_t kDefaultWidth = 10;  // characters

// The window: refilled from a multiple of the half size, always this many bytes (when the
// stream has them), so that it holds the whole of any record (a 4-byte header and up to 65,535
// bytes) that starts in its first half, and a pass over the stream refills it seldom.
constexpr uint32_t kHalf = kDbHalf;
constexpr uint32_t kWindowBytes = 10 * kHalf;
static_assert(kWindowBytes >= kHalf + kDbLongestRecord && kWindowBytes <= kDbBufCapacity);

const COLORREF kGridColour = RGB(195, 195, 195);

// ---- The window onto the stream -------------------------------------------------------------

uint64_t WindowEnd(const DBDataStruct* r) {
  // After a failed refill dwFilePtr equals dwFileLen, the rest is 0, and no record tests as inside
  // the window.
  uint64_t rest = r->dwFileLen > r->dwFilePtr ? r->dwFileLen - r->dwFilePtr : 0;
  return r->dwFilePtr + std::min<uint64_t>(rest, kWindowBytes);
}

// Refills the window from `base`. The stream's length is taken afresh; a read shorter than the
// stream says it holds (the file changed under us) fails. A failed refill leaves the window
// empty (it starts at the end of the stream), so that no later read takes the bytes a failed
// read left behind, and the next read refills again.
bool Refill(const Format& f, DBDataStruct* r, uint64_t base) {
  uint64_t length = 0;
  int64_t got = f.readAt(r, base, r->DZBuf, kWindowBytes, &length);
  // Stored even when the read turns out short, because the empty window set below is placed at
  // this new length.
  if (got >= 0) r->dwFileLen = length;
  uint64_t want = length > base ? std::min<uint64_t>(length - base, kWindowBytes) : 0;
  if (got < 0 || static_cast<uint64_t>(got) < want) {
    r->dwFilePtr = r->dwFileLen;
    return false;
  }
  r->dwFilePtr = base;
  return true;
}

// Brings [at, at + n) into the window and sets uCurrOffset to `at`'s place.
bool Bring(const Format& f, DBDataStruct* r, uint64_t at, uint32_t n) {
  // The checked sum refuses a position so high that adding n would wrap and seem to lie inside the
  // window.
  uint64_t end;
  if (n > kDbLongestRecord || !tess::CheckedAdd(at, static_cast<uint64_t>(n), &end)) return false;
  bool inWindow = at >= r->dwFilePtr && end <= WindowEnd(r);
  if (!inWindow) {
    // Rounding down to a multiple of kHalf puts `at` in the window's first half, which leaves room
    // for the longest record. The end is tested again because the stream may have become shorter.
    if (!Refill(f, r, at - at % kHalf) || end > WindowEnd(r)) return false;
  }
  r->uCurrOffset = static_cast<uint32_t>(at - r->dwFilePtr);
  return true;
}

// End is the normal stop, with fewer than four bytes left. Damaged is a record whose stated length
// passes the end of the stream; the caller decides whether that is an error.
enum class Read { Ok, End, Damaged, CantRead };

// The record at stream position `pos`. CantRead sets the refusal reason.
Read ReadRecordAt(const Format& f, DBDataStruct* r, uint64_t pos, Record* out) {
  // The order matters: the first test keeps the unsigned subtraction in the second from wrapping.
  if (pos >= r->dwFileLen || r->dwFileLen - pos < 4) return Read::End;
  if (!Bring(f, r, pos, 4)) {
    TessSetRefusal(TESS_REFUSE_CANT_OPEN, "the database cannot be read");
    return Read::CantRead;
  }
  tess::ByteCursor head(r->DZBuf + r->uCurrOffset, 4);
  out->type = head.u16le();
  out->length = head.u16le();
  out->pos = pos;
  if (out->length > r->dwFileLen - pos - 4) return Read::Damaged;
  // This may move the window, so the data is located again through uCurrOffset. The type and
  // length were copied out above and survive the move.
  if (!Bring(f, r, pos, 4u + out->length)) {
    TessSetRefusal(TESS_REFUSE_CANT_OPEN, "the database cannot be read");
    return Read::CantRead;
  }
  out->data = tess::ByteCursor(r->DZBuf + r->uCurrOffset + 4, out->length);
  return Read::Ok;
}

// ---- Memory ---------------------------------------------------------------------------------

CellNode* NewNode(DBDataStruct* r, uint16_t col, uint32_t row, int64_t offset) {
  // Returns null when no node can be had. The caller links Last and Next.
  CellNode* n = dbdata::NewCellNode(r);
  if (n == nullptr) return nullptr;
  n->Col = col;
  n->Row = row;
  n->Offset = offset;
  return n;
}

// Releases what a document's passes made (the record index with its chained nodes and the field
// table), keeping the file window.
void ReleaseTables(DBDataStruct* r) {
  // The window's handle is set aside and cleared so that ReleaseDocument does not see it, then put
  // back with its pointers. Initialize relies on this: it releases the old tables and reads the
  // new document through the same window.
  HGLOBAL window = r->hDZBuf;
  LPBYTE buf = r->DZBuf, a = r->DZBufa, b = r->DZBufb;
  r->hDZBuf = nullptr;
  dbdata::ReleaseDocument(r);
  r->hDZBuf = window;
  r->DZBuf = buf;
  r->DZBufa = a;
  r->DZBufb = b;
  r->NumFields = 0;
  r->NumRecords = 0;
}

// ---- The passes -----------------------------------------------------------------------------

// The header record: the field table and the record index.
bool TakeHeader(DBDataStruct* r, const Record& rec) {
  tess::ByteCursor c = rec.data;
  // Widened to 32 bits before adding one, so a stored 65,535 gives 65,536 and not 0.
  uint32_t fields = uint32_t{c.u16leAt(kHeaderFieldsAt)} + 1;
  uint32_t records = uint32_t{c.u16leAt(kHeaderRecordsAt)} + 1;
  if (!c.ok()) {
    TessSetRefusal(TESS_REFUSE_DAMAGED, "the database's header record is cut short");
    return false;
  }
  // Works keeps at most 256 fields; the fields past them are not shown.
  if (fields > kDbMaxFields) fields = kDbMaxFields;
  // The table may have more slots than the document has fields. NumFields, not the table's size,
  // is the bound used elsewhere.
  int slots = std::max<int>(static_cast<int>(fields), kDbMinFieldTable);
  r->FieldTable =
      tess::AllocFixedBlock<FieldDesc>(&r->hFieldTable, static_cast<size_t>(slots), true);
  r->RecIndex = tess::AllocFixedBlock<CellNode>(&r->hRecIndex, records, true);
  // If only one block was allocated it is left in place here; Initialize releases it when the pass
  // fails.
  if (r->FieldTable == nullptr || r->RecIndex == nullptr) {
    TessSetRefusal(TESS_REFUSE_NO_MEMORY, "there is not enough memory for %u records",
                   static_cast<unsigned>(records));
    return false;
  }
  // Fields without a width record keep this width.
  for (int i = 0; i < slots; i++) r->FieldTable[i].Width = kDefaultWidth;
  for (uint32_t i = 0; i < records; i++) {
    r->RecIndex[i].Row = i;
    // The first node of each record stands for field 0 and exists even without a cell there;
    // offset -1 marks it as empty. Code that walks a chain has to skip such a node.
    r->RecIndex[i].Offset = -1;
  }
  r->NumFields = static_cast<int16_t>(fields);
  r->NumRecords = static_cast<int32_t>(records);
  return true;
}

void TakeFieldWidth(DBDataStruct* r, const Record& rec) {
  tess::ByteCursor c = rec.data;
  // Two bytes of field number, then one byte of width in characters. A width record that follows
  // the field's name replaces a width the name had enlarged.
  uint16_t field = c.u16le();
  uint8_t width = c.u8();
  // Before the header there is no table to set; past the field count nothing to widen.
  if (!c.ok() || r->FieldTable == nullptr || field >= r->NumFields) return;
  r->FieldTable[field].Width = width;
}

void TakeFieldName(DBDataStruct* r, const Record& rec) {
  // Name records carry no field number here: the first names field 0, the next field 1, and so on.
  // FindCol is the counter during the header pass, which is why Initialize zeroes it first.
  if (r->FieldTable == nullptr || r->FindCol < 0 || r->FindCol >= r->NumFields) return;
  std::string_view name = StoredText(rec, 0);
  if (name.size() > kNameChars) name = name.substr(0, kNameChars);
  FieldDesc& d = r->FieldTable[r->FindCol];
  std::memset(d.Name, 0, sizeof d.Name);
  if (!name.empty()) std::memcpy(d.Name, name.data(), name.size());
  // A name of 14 characters over the default width of 10 makes the field 14 wide, so the heading
  // has room for it.
  if (static_cast<int>(name.size()) > d.Width) d.Width = static_cast<int16_t>(name.size());
  // An empty name uses up its field too, otherwise the later names would shift to the left.
  r->FindCol++;
}

// Reads the header records up to the first cell record (answered in *firstCell) or the end.
bool HeaderPass(const Format& f, DBDataStruct* r, uint64_t* firstCell) {
  r->uCurrOffset = 0;
  if (!Refill(f, r, 0)) {
    TessSetRefusal(TESS_REFUSE_CANT_OPEN, "the database cannot be opened or read");
    return false;
  }
  bool header = false;
  uint64_t pos = 0;
  *firstCell = r->dwFileLen;
  // Walks record by record. Reaching the end, an end record or a damaged record is accepted once
  // the header is known; firstCell then stays at the stream's length unless a cell was met, and
  // IndexPass finds nothing to do.
  for (;;) {
    Record rec;
    Read got = ReadRecordAt(f, r, pos, &rec);
    if (got == Read::CantRead) return false;
    if (got == Read::Damaged && !header) {
      TessSetRefusal(TESS_REFUSE_DAMAGED,
                     "the record at offset %llu runs past the end of the file, before any "
                     "database header record",
                     static_cast<unsigned long long>(pos));
      return false;
    }
    if (got != Read::Ok) {
      if (header) break;
      TessSetRefusal(TESS_REFUSE_NOT_FORMAT, "the file ends without a database header record");
      return false;
    }
    if (rec.type == kEnd) {
      if (header) break;
      TessSetRefusal(TESS_REFUSE_NOT_FORMAT, "the file ends without a database header record");
      return false;
    }
    // The header has to come first because the cells are chained into the index it allocates.
    if (f.isCell(rec.type)) {
      if (!header) {
        TessSetRefusal(TESS_REFUSE_DAMAGED,
                       "a cell record at offset %llu comes before the database header",
                       static_cast<unsigned long long>(pos));
        return false;
      }
      *firstCell = pos;
      break;
    }
    switch (rec.type) {
      case kHeader:
        // A second header is skipped; taking it would replace the tables already filled.
        if (!header) {
          if (!TakeHeader(r, rec)) return false;
          header = true;
        }
        break;
      case kFieldWidth: TakeFieldWidth(r, rec); break;
      case kFieldName: TakeFieldName(r, rec); break;
      // Types the core does not know go to the Format's hook, which may be null.
      default:
        if (f.headerRecord != nullptr) f.headerRecord(r, rec);
        break;
    }
    // The 4 bytes are the record's type and length: a record at 0 with 2 bytes of data puts the
    // next one at 6.
    pos = rec.pos + 4 + rec.length;
  }
  return true;
}

// Chains the cell (record `row`, field `col`) at stream offset `offset` in field order; a
// second cell for the same field is ignored, as is a cell whose node cannot be allocated.
void AddCell(DBDataStruct* r, uint32_t row, uint16_t col, int64_t offset) {
  // The chain stays sorted by field whatever the order in the stream: cells for fields 3, 1 and 2
  // end as head, 1, 2, 3. FindNode and DrawRow depend on that order. The caller has checked row
  // and col against the counts.
  CellNode* head = &r->RecIndex[row];
  if (col == 0) {
    if (head->Offset == -1) {
      head->Offset = offset;
      head->Row = row;
      head->Col = 0;
    }
    return;
  }
  CellNode* n = head;
  for (;;) {
    if (n->Col == col && n != head) return;
    if (n->Col > col) {  // insert before n (never the head, whose Col is 0)
      CellNode* add = NewNode(r, col, row, offset);
      if (add == nullptr) return;
      // The new node is tied to both neighbours. n->Last is not null, as n is not the head.
      add->Last = n->Last;
      add->Next = n;
      n->Last->Next = add;
      n->Last = add;
      return;
    }
    if (n->Next == nullptr) {
      CellNode* add = NewNode(r, col, row, offset);
      if (add == nullptr) return;
      add->Last = n;
      n->Next = add;
      return;
    }
    n = n->Next;
  }
}

bool IndexPass(const Format& f, DBDataStruct* r, uint64_t pos) {
  for (;;) {
    Record rec;
    Read got = ReadRecordAt(f, r, pos, &rec);
    // A failed read fails the whole document, while a damaged record only ends the indexing and
    // keeps the cells found so far.
    if (got == Read::CantRead) return false;
    if (got != Read::Ok || rec.type == kEnd) break;  // a cut-off last record ends the cells
    if (f.isCell(rec.type)) {
      tess::ByteCursor c = rec.data;
      uint16_t col = c.u16leAt(f.fieldAt);
      uint16_t row = c.u16leAt(f.recordAt);
      // Cells too short to hold their place, or outside the table, are dropped without an error.
      // This check keeps AddCell inside RecIndex.
      if (c.ok() && col < r->NumFields && row < r->NumRecords)
        AddCell(r, row, col, static_cast<int64_t>(rec.pos));
    }
    pos = rec.pos + 4 + rec.length;
  }
  return true;
}

const CellNode* FindNode(const DBDataStruct* r, int32_t record, int field) {
  // Null stands for a place outside the table as well as for a field without a cell. The walk can
  // stop at the first node whose Col is not below `field`, since the chain is sorted.
  if (r->RecIndex == nullptr || record < 0 || record >= r->NumRecords || field < 0) return nullptr;
  const CellNode* n = &r->RecIndex[record];
  while (n->Col < field && n->Next != nullptr) n = n->Next;
  if (n->Col != field || n->Offset < 0) return nullptr;
  return n;
}

bool ReadNode(const Format& f, DBDataStruct* r, const CellNode* n, Record* out) {
  // May refill the window, which ends the use of any Record read before.
  return ReadRecordAt(f, r, static_cast<uint64_t>(n->Offset), out) == Read::Ok;
}

// ---- Drawing --------------------------------------------------------------------------------

void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveTo(dc, x0, y0);
  LineTo(dc, x1, y1);
}

HFONT HeadingFont(const DBDataStruct* r) {
  // The caller deletes the font and must allow for null; ShowPage and DrawHeadingBar fall back to
  // a stock font.
  LOGFONT lf = r->LogFont;
  lf.lfWeight = 700;
  lf.lfQuality = 2;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "MS Sans Serif");
  return CreateFontIndirect(&lf);
}

HFONT BodyFont(const DBDataStruct* r) {
  LOGFONT lf = r->LogFont;
  lf.lfQuality = 2;
  return CreateFontIndirect(&lf);
}

int ClientWidth(const DBDataStruct* r) {
  // Without a window the width is 0, and the loops over the fields draw nothing.
  RECT rc{};
  if (r->hWndView != nullptr) GetClientRect(r->hWndView, &rc);
  return rc.right;
}

int ClientHeight(const DBDataStruct* r) {
  RECT rc{};
  if (r->hWndView != nullptr) GetClientRect(r->hWndView, &rc);
  return rc.bottom;
}

int FieldWidth(const DBDataStruct* r, int field) {
  return field >= 0 && field < r->NumFields ? r->FieldTable[field].Width : 0;
}

void DrawRow(const Format& f, DBDataStruct* r, HDC dc, int i, HFONT heading, HFONT body, HPEN grid,
             HBRUSH bk) {
  // Row i lies below the heading bar, so with a RowHeight of 16 row 0 starts at y = 16. Rows past
  // the last record still get their gutter, background and edges, but no number and no text.
  const int hcw = r->HeadingCharWidth;
  const int g = kDbGutterUnits * hcw;
  const int y0 = r->RowHeight * (i + 1);
  const int right = ClientWidth(r);
  const int32_t record = r->TopRow + i;

  // The gutter with the record number.
  RECT gut{1, y0 + 1, g, y0 + r->RowHeight - 1};
  FillRect(dc, &gut, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(WHITE_PEN));
  Line(dc, 1, y0, g, y0);
  if (record < r->NumRecords) {
    HGDIOBJ oldFont = SelectObject(dc, heading);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    std::string num = Printf("%u", static_cast<unsigned>(record) + 1);
    // Centres the number by counting characters times the heading width, without measuring the
    // text.
    int x = (g - static_cast<int>(num.size()) * hcw) / 2;
    TextOut(dc, x, y0 + 1, num.c_str(), static_cast<int>(num.size()));
    SelectObject(dc, oldFont);
  }

  // The data band and the field edges.
  RECT band{g + 1, y0, right, y0 + r->RowHeight - 1};
  FillRect(dc, &band, bk);
  SelectObject(dc, grid);
  int x = g;
  for (int fld = std::max<int>(r->LeftCol, 0); fld < r->NumFields && x < right; fld++) {
    x += hcw * FieldWidth(r, fld);
    Line(dc, x, y0, x, y0 + r->RowHeight);
  }

  if (record >= 0 && record < r->NumRecords && r->RecIndex != nullptr) {
    HGDIOBJ oldFont = SelectObject(dc, body);
    SetBkMode(dc, OPAQUE);
    SetTextColor(dc, r->TextColor);
    SetBkColor(dc, r->BkColor);
    // The column offset is summed as the chain is walked, including fields that have no cell. With
    // LeftCol 2 and widths 10 and 8 for fields 2 and 3, a cell in field 4 starts at character 18.
    int c = 0;  // characters of the fields passed, from LeftCol
    int passedTo = r->LeftCol;
    for (const CellNode* n = &r->RecIndex[record]; n != nullptr; n = n->Next) {
      if (n->Offset < 0 || n->Col < r->LeftCol || n->Col >= r->NumFields) continue;
      for (; passedTo < n->Col; passedTo++) c += FieldWidth(r, passedTo);
      if (g + hcw * c >= right) break;
      Record rec;
      if (!ReadNode(f, r, n, &rec)) break;  // a failing refill ends the row
      CellText t = f.cellText(r, rec, n->Col, Use::Display);
      if (!t.drawn || t.text.empty()) continue;
      // Copied into the record's own buffer, which cuts long text; the length is then measured
      // again.
      CopyText(r, t.text);
      int len = static_cast<int>(std::strlen(r->szDispRec));
      int width = FieldWidth(r, n->Col);
      int s = 0;
      if (t.align == Align::Right) {
        SIZE ext{};
        GetTextExtentPoint(dc, r->szDispRec, len, &ext);
        // s is how far the text moves left. In a field of 10 characters of 8 pixels the room is
        // 78: text 50 wide gives -28 and moves right, text 100 wide gives 22 and runs over the
        // left neighbour.
        s = ext.cx - (width * hcw - 2);
        // Limits the move so that the text does not run into the gutter.
        if (s > hcw * c) s = hcw * c;
      }
      if (f.clipCells) {
        // The field's own box: the text never spills into a neighbour.
        RECT box{g + hcw * c + 1, y0, g + hcw * c + r->ColWidths[n->Col] - 1,
                 y0 + r->RowHeight - 1};
        ExtTextOut(dc, g + hcw * c - s + 3, y0 + 2, ETO_OPAQUE | ETO_CLIPPED, &box, r->szDispRec,
                   static_cast<UINT>(len), nullptr);
      } else {
        TextOut(dc, g + hcw * c - s + 2, y0 + 1, r->szDispRec, len);
      }
      // Inverting comes after the text is drawn, so the hit shows in reversed colours whatever the
      // host's colours are.
      if (r->bFound && record == r->FindRow && n->Col == r->FindCol) {
        int left = g + hcw * c + 1;
        RECT hit{left, (r->FindRow - r->TopRow + 1) * r->RowHeight, left + width * hcw,
                 (r->FindRow - r->TopRow + 2) * r->RowHeight - 1};
        InvertRect(dc, &hit);
      }
    }
    SelectObject(dc, oldFont);
  }

  SelectObject(dc, grid);
  Line(dc, g, y0 + r->RowHeight - 1, right, y0 + r->RowHeight - 1);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  Line(dc, 0, y0 + r->RowHeight - 1, g, y0 + r->RowHeight - 1);
  // Takes the last pen out of the context; ShowPage deletes the grid pen once the rows are done
  // and needs it deselected.
  SelectObject(dc, oldPen);
}

void Invalidate(DBDataStruct* r, bool erase) {
  if (r->hWndView != nullptr) InvalidateRect(r->hWndView, nullptr, erase ? TRUE : FALSE);
}

void SetHThumb(DBDataStruct* r) {
  if (r->hWndView != nullptr) SetScrollPos(r->hWndView, SB_HORZ, r->LeftCol, TRUE);
}

std::string Upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // bytes above 127 give where char is signed.
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

}  // namespace

// ---- Texts ----------------------------------------------------------------------------------

bool IsCommonCell(uint16_t type) {
  switch (type) {
    case kBlank:
    case kInteger:
    case kNumber:
    case kText:
    case kFormula:
    case kTableCell:
    case kString: return true;
    default: return false;
  }
}

std::string Currency(const std::string& digits, bool positive) {
  // `digits` is expected without a sign: "12.50" gives "$12.50", or "($12.50)" when not positive.
  return positive ? "$" + digits : "($" + digits + ")";
}

std::string Printf(const char* fmt, ...) {
  char buf[kDbDispChars];
  va_list ap;
  va_start(ap, fmt);
  // Longer output is cut to kDbDispChars - 1 characters.
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

void CopyText(DBDataStruct* r, std::string_view text) {
  // Keeps one byte for the closing zero, so longer text is cut to fit szDispRec.
  size_t n = std::min(text.size(), sizeof r->szDispRec - 1);
  if (n > 0) std::memcpy(r->szDispRec, text.data(), n);
  r->szDispRec[n] = '\0';
}

CellText PrefixedText(char prefix, std::string_view text, int width) {
  CellText t;
  t.drawn = true;
  // The prefix character picks the layout. A quote aligns right, a backslash repeats the first
  // character across the field, and a caret centres with leading blanks: "ab" in width 10 gets (10
  // - 2) / 2 = 4 blanks. Any other prefix leaves the text as it is, aligned by CellText's default.
  switch (prefix) {
    case '"':
      t.text = text;
      t.align = Align::Right;
      break;
    case '\\':
      if (!text.empty() && width > 0)
        t.text.assign(static_cast<size_t>(std::min(width, kDbDispChars - 1)), text[0]);
      break;
    case '^': {
      int len = static_cast<int>(text.size());
      if (len < width) t.text.assign(static_cast<size_t>((width - len) / 2), ' ');
      t.text += text;
      break;
    }
    default: t.text = text; break;
  }
  return t;
}

std::string TwelveHourTime(double x, bool seconds) {
  TimeStruct tm;
  shc::FillTimeStruct(x, &tm);
  // Hour 0 becomes 12 AM, hour 12 becomes 12 PM and hour 13 becomes 1 PM.
  int h12 = tm.Hours % 12 == 0 ? 12 : tm.Hours % 12;
  const char* half = tm.Hours < 12 ? "AM" : "PM";
  if (seconds) return Printf("%d:%02d:%02d %s", h12, tm.Min, tm.Sec, half);
  return Printf("%d:%02d %s", h12, tm.Min, half);
}

std::string_view StoredText(const Record& rec, size_t at) {
  // The view ends at the first zero byte or at the record's end. It points into the file window,
  // so copy it before the next read.
  tess::ByteCursor c = rec.data;
  if (at >= c.size()) return {};
  const char* p = reinterpret_cast<const char*>(c.data() + at);
  size_t n = c.size() - at;
  const void* nul = std::memchr(p, 0, n);
  return std::string_view(p, nul ? static_cast<size_t>(static_cast<const char*>(nul) - p) : n);
}

// ---- Entry points ---------------------------------------------------------------------------

int16_t AllocateMem(DBDataStruct* r) {
  // Frees an earlier window first, so a repeated call does not leak it.
  dbdata::FreeBlock(&r->hDZBuf);
  r->DZBuf = tess::AllocFixedBlock<BYTE>(&r->hDZBuf, kDbBufCapacity, true);
  if (r->DZBuf == nullptr) {
    r->DZBufa = r->DZBufb = nullptr;
    TessSetRefusal(TESS_REFUSE_NO_MEMORY, "there is not enough memory for the file window");
    FrameReport(r->hWndView, IDS_NOMEMORY);
    return 0;
  }
  r->DZBufa = r->DZBuf;
  r->DZBufb = r->DZBuf + kHalf;
  return 1;
}

int16_t Initialize(const Format& f, DBDataStruct* r) {
  // Whatever an earlier document left is released first: a reader's blocks never outlive the
  // document they were made for.
  ReleaseTables(r);
  r->FindCol = 0;
  r->FindRow = 0;
  r->NumFieldFormats = 0;
  std::memset(r->FieldFormats, 0, sizeof r->FieldFormats);
  if (r->DZBuf == nullptr) return 0;
  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  uint64_t first = 0;
  // IndexPass runs only if the header pass succeeded, and starts at the first cell that pass
  // found.
  bool ok = HeaderPass(f, r, &first) && IndexPass(f, r, first);
  SetCursor(old);
  if (!ok) {
    // A failed pass may leave a partly built index; it is released so that nothing later walks it.
    ReleaseTables(r);
    FrameReport(r->hWndView, IDS_CANTOPEN);
    return 0;
  }
  // Has to follow the passes, as width and name records change the widths it multiplies.
  GetFieldLens(r, nullptr);
  r->LeftCol = 0;
  r->TopRow = 0;
  r->bFound = 0;
  r->bDataReady = 1;
  Invalidate(r, true);
  return 1;
}

void GetFieldLens(DBDataStruct* r, HDC) {
  // A width of 10 characters at 8 pixels gives 80. DrawHeadingBar uses these stored pixels while
  // DrawRow multiplies afresh for its edges, so call this again whenever HeadingCharWidth changes
  // or the two drift apart.
  for (int i = 0; i < r->NumFields && i < kDbMaxFields; i++)
    r->ColWidths[i] = static_cast<int16_t>(r->FieldTable[i].Width * r->HeadingCharWidth);
}

void DrawHeadingBar(DBDataStruct* r, HDC dc) {
  if (r->FieldTable == nullptr) return;
  const int hcw = r->HeadingCharWidth;
  const int g = kDbGutterUnits * hcw;
  const int right = ClientWidth(r);
  const int bottom = ClientHeight(r);
  RECT bar{0, 0, right, r->RowHeight};
  FillRect(dc, &bar, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(WHITE_PEN));
  Line(dc, 0, 1, right, 1);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  Line(dc, 0, 0, right, 0);
  Line(dc, 0, r->RowHeight - 1, right, r->RowHeight - 1);
  HFONT font = HeadingFont(r);
  // A stock font steps in when none could be created, and only a created font is deleted at the
  // end.
  HGDIOBJ oldFont = SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  int x = 0;
  for (int fld = std::max<int>(r->LeftCol, 0); fld < r->NumFields && x < right; fld++) {
    const char* name = r->FieldTable[fld].Name;
    int len = static_cast<int>(strnlen(name, sizeof r->FieldTable[fld].Name));
    TextOut(dc, g + x + 4, r->CharWidth / 2 - 1, name, len);
    // The first visible field gets no edge of its own; the black line at the gutter, drawn after
    // the loop, serves for it.
    if (x != 0) {
      SelectObject(dc, GetStockObject(BLACK_PEN));
      Line(dc, g + x, 0, g + x, r->RowHeight);
      SelectObject(dc, GetStockObject(WHITE_PEN));
      Line(dc, g + x + 1, 0, g + x + 1, r->RowHeight);
    }
    x += r->ColWidths[fld];
  }
  SelectObject(dc, GetStockObject(WHITE_PEN));
  Line(dc, 0, 2 * r->RowHeight, 0, bottom);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  Line(dc, g, 0, g, bottom);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldPen);
  if (font) DeleteObject(font);
}

int16_t ShowPage(const Format& f, DBDataStruct* r, HDC dc) {
  if (r->bDataReady == 0 || r->FieldTable == nullptr) return 0;
  // The cells in the host's colours, asked afresh as every body text is drawn.
  if (HWND parent = r->hWndView ? GetParent(r->hWndView) : nullptr) {
    r->TextColor = static_cast<COLORREF>(SendMessage(parent, HM_GETTEXTCOLOR, 0, 0));
    r->BkColor = static_cast<COLORREF>(SendMessage(parent, HM_GETBKCOLOR, 0, 0));
  }
  // Fonts, pen and brush are made once for the page and shared by its rows. Each DrawRow call puts
  // back the old font and pen, so they can be deleted after the loop.
  HFONT heading = HeadingFont(r);
  HFONT body = BodyFont(r);
  HPEN grid = CreatePen(PS_SOLID, 1, kGridColour);
  HBRUSH bk = CreateSolidBrush(r->BkColor);
  HFONT headingUse = heading ? heading : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  HFONT bodyUse = body ? body : static_cast<HFONT>(GetStockObject(SYSTEM_FIXED_FONT));
  // Draws past the visible count to cover a partly visible row: for NumRows 20 the loop runs i = 0
  // to 21, and 21 is returned.
  int rows = std::max<int>(r->NumRows, 0) + 1;
  for (int i = 0; i <= rows; i++) DrawRow(f, r, dc, i, headingUse, bodyUse, grid, bk);
  if (bk) DeleteObject(bk);
  if (grid) DeleteObject(grid);
  if (body) DeleteObject(body);
  if (heading) DeleteObject(heading);
  return static_cast<int16_t>(rows);
}

void DZKey(HWND hwnd, UINT key) {
  DBDataStruct* r = dbdata::RecordOf(hwnd);
  if (r == nullptr || r->bDataReady == 0) return;
  const int32_t last = r->NumRecords - 1;
  const int32_t rows = r->NumRows;
  // A case that moves nothing returns at once and avoids a repaint; the others reach the
  // Invalidate at the end.
  switch (key) {
    case VK_PRIOR:
      if (r->TopRow <= 0) return;
      // With 20 rows, a top of 50 goes to 30 and a top of 5 goes to 0.
      r->TopRow = rows >= r->TopRow ? 0 : r->TopRow - rows;
      break;
    case VK_NEXT:
      // With 100 records and 20 rows, a top of 58 moves to 78 because 98 is below 99; from 59 on
      // the top goes to LastTopRow, so the page stops at the end.
      if (r->TopRow + 2 * rows < last)
        r->TopRow += rows;
      else
        r->TopRow = dbdata::LastTopRow(r);
      break;
    case VK_END: r->TopRow = rows < last ? last - rows : 0; break;
    case VK_HOME:
      r->LeftCol = 0;
      r->TopRow = 0;
      r->bFound = 0;
      break;
    case VK_LEFT:
      if (r->LeftCol <= 0) return;
      r->LeftCol--;
      SetHThumb(r);
      break;
    case VK_UP:
      if (r->TopRow <= 0) return;
      r->TopRow--;
      break;
    case VK_RIGHT:
      if (r->LeftCol >= r->NumFields - 1) return;
      r->LeftCol++;
      SetHThumb(r);
      break;
    case VK_DOWN:
      // Stops once the last record lies within `rows` of the top.
      if (r->TopRow + rows >= last) return;
      r->TopRow++;
      break;
    default: return;
  }
  Invalidate(r, false);
}

void DoThumb(DBDataStruct* r, int16_t, int32_t pos) {
  if (r->bDataReady == 0) return;
  int lo = 0, hi = 0;
  // Without a view window hi stays 0, and any position is then treated as the top.
  if (r->hWndView != nullptr) GetScrollRange(r->hWndView, SB_VERT, &lo, &hi);
  if (pos < 0) pos = 0;
  if (pos == 0 || hi <= 0) {
    // The top, or a bar with no range to scale by: Home.
    r->LeftCol = 0;
    r->TopRow = 0;
    r->bFound = 0;
  } else {
    r->TopRow = dbdata::TopRowForThumb(r, pos, hi);
  }
  if (r->hWndView != nullptr) SetScrollPos(r->hWndView, SB_VERT, pos, TRUE);
  Invalidate(r, false);
}

int16_t Goto(DBDataStruct* r, int32_t record) {
  // Record numbers count from 1 here, so 5 puts index 4 at the top. The 64-bit arithmetic keeps
  // the smallest int32_t from overflowing, and values below 1 end at the top.
  int64_t top = std::min<int64_t>(int64_t{record} - 1, dbdata::LastTopRow(r));
  r->TopRow = static_cast<int32_t>(std::max<int64_t>(top, 0));
  Invalidate(r, true);
  return 1;
}

void GetField(const Format& f, DBDataStruct* r, int16_t field, int32_t record) {
  // When there is no such cell or it cannot be read, szDispRec keeps its former content.
  const CellNode* n = FindNode(r, record, field);
  Record rec;
  if (n == nullptr || !ReadNode(f, r, n, &rec)) return;
  CellText t = f.cellText(r, rec, field, Use::Field);
  CopyText(r, t.text);
}

int16_t FindString(const Format& f, HWND hwnd, int16_t matchCase, LPCSTR text) {
  DBDataStruct* r = dbdata::RecordOf(hwnd);
  if (r == nullptr) return DB_FIND_NOTFOUND;
  if (text == nullptr || *text == '\0') {
    r->szFindStr[0] = '\0';
    return DB_FIND_EMPTY;
  }
  std::string_view pattern(text, strnlen(text, sizeof r->szFindStr - 1));
  // Compared before szFindStr is overwritten. The same text again means find next, so the search
  // starts one field past the last hit, or at field 0 of the next record after the last field; new
  // text starts from the top.
  bool repeat =
      pattern == std::string_view(r->szFindStr, strnlen(r->szFindStr, sizeof r->szFindStr));
  if (!repeat) {
    r->FindCol = 0;
    r->FindRow = 0;
  } else if (r->FindCol + 1 < r->NumFields) {
    r->FindCol++;
  } else {
    r->FindCol = 0;
    r->FindRow++;
  }
  std::memcpy(r->szFindStr, pattern.data(), pattern.size());
  r->szFindStr[pattern.size()] = '\0';
  if (r->bDataReady == 0 || r->RecIndex == nullptr) return DB_FIND_NOTFOUND;

  std::string want = matchCase ? std::string(pattern) : Upper(std::string(pattern));
  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  bool hit = false;
  // The start of this search, already moved past the last hit, from which a failed repeat steps
  // back.
  const int32_t lastRow = r->FindRow;
  const int16_t lastCol = r->FindCol;
  for (int32_t rec = std::max<int32_t>(r->FindRow, 0); rec < r->NumRecords && !hit; rec++) {
    // The starting field counts only in the first record searched; later records are searched from
    // field 0.
    int from = rec == r->FindRow ? r->FindCol : 0;
    for (const CellNode* n = &r->RecIndex[rec]; n != nullptr; n = n->Next) {
      if (n->Offset < 0 || n->Col < from) continue;
      Record cell;
      // A cell that cannot be read is passed over, and the search goes on.
      if (!ReadNode(f, r, n, &cell)) continue;
      CellText t = f.cellText(r, cell, n->Col, Use::Search);
      std::string hay = matchCase ? t.text : Upper(t.text);
      if (hay.find(want) != std::string::npos) {
        r->FindRow = rec;
        r->FindCol = static_cast<int16_t>(n->Col);
        hit = true;
        break;
      }
    }
  }
  SetCursor(old);
  if (!hit) {
    if (!repeat) {
      r->bFound = 0;
      return DB_FIND_NOTFOUND;
    }
    // The last hit stays highlighted.
    if (lastCol > 0) {
      // Undoes the step made above: a hit in field 2 moved the start to field 3, and this returns
      // it to 2. In the other branch, field 0 goes back to the last field of the record before.
      r->FindRow = lastRow;
      r->FindCol = static_cast<int16_t>(lastCol - 1);
    } else {
      r->FindRow = lastRow > 0 ? lastRow - 1 : 0;
      r->FindCol = static_cast<int16_t>(std::max<int>(r->NumFields - 1, 0));
    }
    r->bFound = 1;
    return DB_FIND_NOMORE;
  }
  // Near the end the hit is placed low on the page: with 100 records and 20 rows, a hit at index
  // 90 gives a top of 70. Otherwise its record goes to the top.
  if (r->FindRow + r->NumRows > r->NumRecords - 1)
    r->TopRow = r->NumRows < r->FindRow ? r->FindRow - r->NumRows : 0;
  else
    r->TopRow = r->FindRow;
  r->LeftCol = r->FindCol;
  SetHThumb(r);
  r->bFound = 1;
  Invalidate(r, false);
  return DB_FIND_FOUND;
}

bool ReadCell(const Format& f, DBDataStruct* r, int32_t record, int field, Record* out) {
  // False covers a missing cell and a failed read alike. The Record in `out` holds until the next
  // read.
  const CellNode* n = FindNode(r, record, field);
  return n != nullptr && ReadNode(f, r, n, out);
}

uint32_t CountCells(const DBDataStruct* r) {
  uint32_t count = 0;
  // Heads with offset -1 are not counted, since they hold no cell for field 0.
  if (r->RecIndex == nullptr) return 0;
  for (int32_t i = 0; i < r->NumRecords; i++)
    for (const CellNode* n = &r->RecIndex[i]; n != nullptr; n = n->Next)
      if (n->Offset >= 0) count++;
  return count;
}

}  // namespace wdb
