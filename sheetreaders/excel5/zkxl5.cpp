// Excel 5 workbooks: BIFF5 records in the "Book" stream of a compound file. The stream holds the
// workbook globals (fonts, formats, extended formats, the sheet list) from a beginning-of-file
// record to an end-of-file record, then one such block per sheet; a sheet's block may hold
// further nested blocks (an embedded chart), which are skipped. Records are recognised by their
// whole 16-bit type. Bodies, little-endian:
//
//   type    record        body
//   0x0809  BOF           +0 version (0x0500 BIFF5), +2 kind (0x0005 globals, 0x0010 sheet)
//   0x000A  EOF           -
//   0x002F  FILEPASS      the workbook is encrypted
//   0x0085  BOUNDSHEET    +0 stream offset of the sheet's BOF (32), +4 visibility, +5 kind
//                         (0 worksheet, 1 macro sheet, 2 chart, 6 module), +6 name
//   0x041E  FORMAT        +0 format number (16), +2 length byte, +3 text
//   0x00E0  XF            +2 format number (16), +4 bit 2 style flag, +6 bits 0..2 alignment
//   0x0200  DIMENSIONS    +0 first row, +2 last row + 1, +4 first column, +6 last column + 1
//   cells:                +0 row (16), +2 column (16), +4 XF index (16), then
//   0x0201  BLANK         -
//   0x0203  NUMBER        +6 value (double)
//   0x0204  LABEL         +6 length (16), +8 text
//   0x00D6  RSTRING       as LABEL, with formatting runs after the text
//   0x0205  BOOLERR       +6 value, +7 1 = an error code
//   0x027E  RK            +6 RK value (32)
//   0x0006  FORMULA       +6 result: a double, or when bytes +12..13 are 0xFFFF, byte +6 tells
//                         0 text (in the STRING record after it), 1 logical, 2 error (+8
//                         value), 3 empty text
//   0x0207  STRING        +0 length (16), +2 text: the text result of the FORMULA before it
//   0x00BD  MULRK         +0 row, +2 first column, (XF index (16), RK value (32)) per column,
//                         last column (16)
//   0x00BE  MULBLANK      +0 row, +2 first column, an XF index (16) per column, last column
//   0x0002  INTEGER       +7 value (signed 16; the older layout)
//   0x0024  COLWIDTH      +0 first column (8), +1 last column (8), +2 width in 1/256 characters
//   0x0055  DEFCOLWIDTH   +0 width in characters
//   0x007D  COLINFO       +0 first column, +2 last column, +4 width in 1/256 characters
#include "zkxl5.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "biff.h"
#include "cellentry.h"
#include "frame/frame.h"
#include "sheetcore.h"

namespace zkxl5 {
namespace {

using namespace shc::biff;

constexpr uint16_t kBiff5 = 0x0500;
constexpr uint16_t kBiff8 = 0x0600;
constexpr uint16_t kGlobalsKind = 0x0005;
constexpr uint8_t kWorksheetKind = 0;

constexpr const char* kStream = "Book";
// The format's own limits: 16,384 rows of 256 columns, 4,050 extended formats.
constexpr int32_t kSheetRows = 16384;
constexpr int kMaxXfs = 4050;
constexpr int32_t kDefaultLast = 25;

// ---- Reading ---------------------------------------------------------------------------------

void Box(WndDataStruct* r, HWND owner, const char* text, const char* caption, UINT style) {
  r->bInError = 1;
  MsgBox(owner, text, caption, style);
  r->bInError = 0;
}

void CantRead(WndDataStruct* r) {
  Box(r, r->hWndView, kCantRead, TXT_ERROR, MB_ICONSTOP);
}

// The extended format of a cell and the format it names (General when the file has none).
struct CellFormat {
  const shc::NumberFormat* format;
  uint8_t align;
  bool date1904;
};
CellFormat FormatOf(WndDataStruct* r, uint16_t xfIndex) {
  const FileFormats* formats = FileFormatsOf(r);
  if (formats == nullptr) return {&BuiltinFormat(0), 0, false};
  const XfInfo* xf = formats->Xf(xfIndex);
  return {&formats->Format(xf ? xf->format : 0), static_cast<uint8_t>(xf ? xf->align : 0),
          formats->date1904};
}

struct Shown {
  CellKind kind = CellKind::None;
  std::string text;
  uint16_t align = ALIGN_LEFT;
};

// What the record `rec` of a cell shows (rec.rk: the cell's place in a multiple record). A text
// result is read from the STRING record after the formula, which moves the window.
Shown CellText(WndDataStruct* r, const shc::Record& rec) {
  Shown out;
  CellValue v;
  if (rec.type == kMulRk) {
    if (!MulRkCell(rec.body, rec.rk, &v.xf, &v.number)) return out;
    v.kind = CellValue::Number;
  } else if (rec.type == kMulBlank) {
    out.kind = CellKind::Blank;
    return out;
  } else if (!DecodeCell(rec, 5, &v)) {
    return out;
  }
  CellFormat f = FormatOf(r, v.xf);
  // Alignment by the extended format: centred (2, or 6 across the selection), right (3), and
  // left for the rest, general included.
  out.align = CellAlignment(f.align, false);
  switch (v.kind) {
    case CellValue::Blank: out.kind = CellKind::Blank; return out;
    case CellValue::Number: out.kind = CellKind::Number; break;
    case CellValue::Boolean: out.kind = CellKind::Boolean; break;
    case CellValue::Error: out.kind = CellKind::Error; break;
    case CellValue::FormulaString: {
      // A formula whose STRING record is missing shows an empty text.
      out.kind = CellKind::Text;
      if (!FollowingString(r, rec, &out.text)) out.text.clear();
      return out;
    }
    default: out.kind = CellKind::Text; break;
  }
  out.text = ValueText(v, *f.format, f.date1904);
  return out;
}

// ---- Column widths ---------------------------------------------------------------------------

BYTE WidthEntry(int chars) {
  int w = chars < 3 ? 7 : chars + kColumnMargin;
  return static_cast<BYTE>(w > 255 ? 255 : w);
}

void TakeWidths(WndDataStruct* r, const shc::Record& rec) {
  tess::ByteCursor c = rec.body;
  switch (rec.type) {
    case kDefColWidth: {
      uint16_t w = c.u16le();
      if (!c.ok()) return;
      r->DefWidth = static_cast<BYTE>(w > 255 ? 255 : w);
      std::memset(r->Columns, WidthEntry(w), sizeof r->Columns);
      return;
    }
    case kColWidth: {
      uint8_t first = c.u8(), last = c.u8();
      uint16_t w = c.u16le();
      if (!c.ok()) return;
      for (int col = first; col <= last; col++) r->Columns[col] = WidthEntry(w >> 8);
      return;
    }
    case kColInfo: {
      uint16_t first = c.u16le(), last = c.u16le(), w = c.u16le();
      if (!c.ok() || first >= kMaxColumns) return;
      if (last >= kMaxColumns) last = kMaxColumns - 1;
      for (int col = first; col <= last; col++) r->Columns[col] = WidthEntry(w >> 8);
      return;
    }
    default: return;
  }
}

// ---- The globals -----------------------------------------------------------------------------

constexpr int kBofUnreadable = -2;

// Reads the first record of a block at the current position: a BOF, of BIFF5 when `biff5` (the
// workbook's first; writers of BIFF5 have put other versions into the BOFs of sheets). Answers
// its kind, or -1 (kBofUnreadable when the stream could not be read) with the refusal reason
// set.
int ReadBof(WndDataStruct* r, shc::Record* rec, bool biff5) {
  shc::ReadResult got = shc::ReadRecord(r, rec);
  if (got == shc::ReadResult::CantRead) {
    TessSetRefusal(TESS_REFUSE_CANT_OPEN, "the workbook stream cannot be read");
    return kBofUnreadable;
  }
  tess::ByteCursor c = rec->body;
  uint16_t version = c.u16le(), kind = c.u16le();
  if (got != shc::ReadResult::Ok || rec->type != kBof5 || !c.ok()) {
    TessSetRefusal(TESS_REFUSE_NOT_FORMAT,
                   "the workbook stream does not begin with a BIFF5 beginning-of-file record");
    return -1;
  }
  if (biff5 && version != kBiff5) {
    if (version == kBiff8)
      TessSetRefusal(TESS_REFUSE_UNSUPPORTED,
                     "the workbook stream holds a BIFF8 workbook of a later Excel, which this "
                     "reader does not read");
    else
      TessSetRefusal(TESS_REFUSE_UNSUPPORTED,
                     "the workbook stream holds BIFF version 0x%04X, not BIFF5", version);
    return -1;
  }
  shc::Advance(r, *rec);
  return kind;
}

// The next record of the block the current position is in, at the block's own level: a nested
// block (an embedded chart, from its BOF to its EOF) is passed over whole. False at the block's
// EOF, at the end of the stream, and when the stream cannot be read (*unreadable set then).
bool NextOwnRecord(WndDataStruct* r, shc::Record* rec, bool* unreadable) {
  int depth = 0;
  for (;;) {
    shc::ReadResult got = shc::ReadRecord(r, rec);
    if (got == shc::ReadResult::CantRead) *unreadable = true;
    if (got != shc::ReadResult::Ok) return false;
    if (rec->type == kBof5) {
      depth++;
    } else if (rec->type == kEof) {
      if (depth == 0) return false;
      depth--;
    } else if (depth == 0) {
      return true;
    }
    shc::Advance(r, *rec);
  }
}

}  // namespace

// The workbook's formats and its sheet list stay: they serve every page.
void Initialize(WndDataStruct* r) {
  shc::InitializeReader(r);
  r->LastCol = kDefaultLast;
  r->LastRow = kDefaultLast;
  r->bDataReady = 0;
}

int16_t GetFormat(WndDataStruct* r) {
  r->NumPages = 0;
  if (!shc::OpenStreamWindow(r, kStream)) {
    CantRead(r);
    return 0;
  }
  r->Version = static_cast<int16_t>(r->uWindowLen > 1 ? r->DZBuf[1] : 0);
  shc::Record rec;
  int kind = ReadBof(r, &rec, true);
  if (kind == kBofUnreadable) CantRead(r);
  if (kind < 0) return 0;
  if (kind != kGlobalsKind) {
    TessSetRefusal(TESS_REFUSE_NOT_FORMAT, "the workbook stream does not begin with its globals");
    return 0;
  }
  // The number formats and the extended formats in their order, until the globals end; they
  // serve every page.
  FileFormats* formats = NewFileFormats(r);
  bool unreadable = false;
  while (NextOwnRecord(r, &rec, &unreadable)) {
    tess::ByteCursor c = rec.body;
    if (rec.type == kFilePass) {
      TessSetRefusal(TESS_REFUSE_ENCRYPTED, "the workbook is encrypted with a password");
      Box(r, GetParent(r->hWndView), TXT_PROTECTED, TXT_ERROR, MB_ICONSTOP);
      return 0;
    } else if (rec.type == kBoundSheet) {
      uint32_t offset = c.u32le();
      c.u8();  // visibility: hidden sheets are pages too
      uint8_t sheetKind = c.u8();
      if (c.ok() && sheetKind == kWorksheetKind && r->NumPages < kPageInfoSlots) {
        PageInfoStruct& page = r->CellData.pi[r->NumPages++];
        page.PageType = sheetKind;
        page.Waste = 0;
        page.dwOffset = offset;
      }
    } else if (rec.type == kFormat4) {
      uint16_t number = c.u16le();
      std::string_view text = CountedText(&c, 1);
      if (c.ok()) formats->AddFormat(number, text);
    } else if (rec.type == kXf5) {
      uint16_t format = c.u16leAt(2), flags = c.u16le(), align = c.u16le();
      if (c.ok() && formats->XfCount() < static_cast<size_t>(kMaxXfs))
        formats->AddXf(
            {format, static_cast<uint8_t>(align & 7), static_cast<uint8_t>((flags >> 2) & 1)});
    } else if (rec.type == kDateMode) {
      uint16_t mode = c.u16le();
      if (c.ok()) formats->date1904 = mode == 1;
    }
    shc::Advance(r, rec);
  }
  if (unreadable) {
    TessSetRefusal(TESS_REFUSE_CANT_OPEN, "the workbook stream cannot be read");
    CantRead(r);
    return 0;
  }
  if (r->NumPages == 0) {
    TessSetRefusal(TESS_REFUSE_EMPTY, "the workbook holds no worksheet");
    return 0;
  }
  shc::SendPageInfo(r);
  return 1;
}

namespace {

// The cell index of the page being filled: allocated for the sheet's extent and grown when a
// cell lies below it.
struct Filler {
  WndDataStruct* r;
  bool allocated = false;
  bool failed = false;
  bool any = false;
  bool dimensions = false;
  int32_t maxRow = -1;
  int maxCol = -1;

  // Makes room for `row`: the first time for the larger of it and LastRow, later by half as
  // much again, so that a sheet whose extent is not known before its cells costs few moves.
  bool Room(int32_t row) {
    if (failed) return false;
    if (allocated && static_cast<uint32_t>(row) < r->IndexRows) return true;
    int32_t want = allocated ? row + row / 2 : (row > r->LastRow ? row : r->LastRow);
    if (want >= kSheetRows) want = kSheetRows - 1;
    if (!shc::GrowRowHeads(r, want)) {
      failed = true;
      return false;
    }
    allocated = true;
    return true;
  }

  void Insert(uint32_t row, uint32_t col, uint64_t pos, BYTE rk = 0) {
    if (row >= static_cast<uint32_t>(kSheetRows) || col >= static_cast<uint32_t>(kMaxColumns))
      return;
    if (!Room(static_cast<int32_t>(row))) return;
    shc::InsertCell(r, row, static_cast<BYTE>(col), pos, rk);
    any = true;
    if (static_cast<int32_t>(row) > maxRow) maxRow = static_cast<int32_t>(row);
    if (static_cast<int>(col) > maxCol) maxCol = static_cast<int>(col);
  }
};

}  // namespace

void FillCells(WndDataStruct* r) {
  Filler fill{r};
  bool readFailed = false;
  if (r->Page >= 0 && r->Page < r->NumPages && shc::Bring(r, r->CellData.pi[r->Page].dwOffset, 4)) {
    shc::Record rec;
    int kind = ReadBof(r, &rec, false);
    while (kind >= 0 && NextOwnRecord(r, &rec, &readFailed)) {
      tess::ByteCursor c = rec.body;
      if (IsCellRecord(rec.type, 5)) {
        uint16_t row = c.u16le(), col = c.u16le();
        if (c.ok()) fill.Insert(row, col, rec.pos);
      } else if (rec.type == kMulRk) {
        MulRk m;
        if (ReadMulRk(rec.body, &m))
          for (int i = 0; i < m.count; i++)
            fill.Insert(m.row, m.firstCol + static_cast<uint32_t>(i), rec.pos,
                        static_cast<BYTE>(i));
      } else if (rec.type == kMulBlank) {
        // Row, first column, an XF index a cell, the last column.
        uint16_t row = c.u16le(), first = c.u16le();
        if (c.ok() && rec.length >= 8) {
          size_t count = (rec.length - 6) / 2;
          for (size_t i = 0; i < count && first + i < static_cast<size_t>(kMaxColumns); i++)
            fill.Insert(row, static_cast<uint32_t>(first + i), rec.pos, static_cast<BYTE>(i));
        }
      } else if (rec.type == kDimensions && !fill.dimensions) {
        fill.dimensions = true;
        c.u16le();
        uint16_t rows = c.u16le();
        c.u16le();
        uint16_t cols = c.u16le();
        if (c.ok()) {
          int32_t lastRow = rows == 0 ? 0 : rows - 1;
          int lastCol = cols == 0 ? 0 : cols - 1;
          r->LastRow = lastRow >= kSheetRows ? kSheetRows - 1 : lastRow;
          r->LastCol = static_cast<int16_t>(lastCol >= kMaxColumns ? kMaxColumns - 1 : lastCol);
          fill.Room(r->LastRow);
        }
      } else {
        TakeWidths(r, rec);
      }
      shc::Advance(r, rec);
    }
    if (kind == kBofUnreadable) readFailed = true;
  } else if (r->Page >= 0 && r->Page < r->NumPages) {
    readFailed = true;
  }
  if (readFailed) {
    TessSetRefusal(TESS_REFUSE_CANT_OPEN, "the workbook stream cannot be read");
    CantRead(r);
  }
  if (!fill.allocated && !fill.failed) fill.Room(r->LastRow);
  if (fill.failed) {
    TessSetRefusal(TESS_REFUSE_NO_MEMORY, "no memory for the index of the sheet's rows");
    Box(r, r->hWndView, kNoMemory, TXT_ERROR, MB_ICONSTOP);
  }
  // The extent covers every cell, whatever the sheet's DIMENSIONS said; without DIMENSIONS it
  // is the cells' own.
  if (fill.maxRow > r->LastRow || (!fill.dimensions && fill.any)) r->LastRow = fill.maxRow;
  if (fill.maxCol > r->LastCol || (!fill.dimensions && fill.any))
    r->LastCol = static_cast<int16_t>(fill.maxCol);
  if (fill.allocated && static_cast<uint32_t>(r->LastRow) >= r->IndexRows)
    r->LastRow = static_cast<int32_t>(r->IndexRows) - 1;
  if (fill.allocated) r->bDataReady = 1;
  shc::SendPageInfo(r);
  if (!fill.any && !readFailed && !fill.failed)
    Box(r, r->hWndView, kNoCells, TXT_PRODUCT, MB_ICONEXCLAMATION);
}

namespace {

uint16_t TextOf(WndDataStruct* r, const shc::Record& rec, int, shc::CellUse, std::string* out) {
  Shown shown = CellText(r, rec);
  *out = std::move(shown.text);
  return shown.align;
}

}  // namespace

uint16_t GetFormattedCells(HDC, WndDataStruct* r, Cell** cell, int16_t* dispCol,
                           int32_t* strOffset) {
  if (!r->bDataReady) return 0;
  return shc::PaintNextCell(r, cell, dispCol, strOffset, TextOf);
}

// Copy, find, print and the info line ask for the same text.
int16_t GetCell(WndDataStruct* r, int16_t col, int32_t row, int16_t dispMethod) {
  return shc::CellInto(r, col, row, dispMethod, TextOf);
}

void DispCellInfo(WndDataStruct* r) {
  r->szCellContents[0] = '\0';
  if (r->CurrRow <= r->LastRow && GetCell(r, r->CurrCol, r->CurrRow, DISP_CONTENTS) == 0) return;
  std::string line = shc::CellName(r->CurrCol, r->CurrRow) + ":    " + r->szCellContents;
  shc::CopyCellText(r->szDispRec, sizeof r->szDispRec, line);
}

CellKind KindOf(WndDataStruct* r, int col, int32_t row) {
  Cell* cell = shc::FindCell(r, col, row);
  shc::Record rec;
  if (cell == nullptr || !shc::PositionOnCell(r, cell, &rec)) return CellKind::None;
  return CellText(r, rec).kind;
}

}  // namespace zkxl5
