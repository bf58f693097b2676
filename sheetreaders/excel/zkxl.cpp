// Excel BIFF2, BIFF3 and BIFF4 worksheets: one record stream (16-bit type, 16-bit length,
// body) from a BOF to its EOF. Records are told apart by their whole type (biff.h). The
// records this reader acts on, besides the cells:
//
//   type          role                 body
//   0x0009/0209/  BOF (BIFF2/3/4)      +0 version, +2 substream type (0x0010 a worksheet)
//   0409
//   0x0000/0200   DIMENSIONS           +0 first row, +2 last row + 1, +4 first column,
//                                      +6 last column + 1 (16 bits each)
//   0x000A        EOF
//   0x001E/041E   FORMAT               BIFF2/3: +0 length byte, text; BIFF4: +2 length, text;
//                                      numbered by their order
//   0x0022        DATEMODE             +0 1: day numbers count from 1904
//   0x002F        FILEPASS             the file is encrypted
//   0x0043        XF (BIFF2)           +2 bits 0..5 format number, +3 bits 0..2 alignment
//   0x0243/0443   XF (BIFF3/4)         +1 format number, +2 bit 2 style, +4 bits 0..2 alignment
//   0x0024        COLWIDTH (BIFF2)     +0 first column (8), +1 last (8), +2 width in 1/256
//   0x0055        DEFCOLWIDTH          +0 width in characters
//   0x007D        COLINFO              +0 first column, +2 last column, +4 width in 1/256
//
// A sheet holds 16,384 rows and 256 columns. A BOF inside the sheet opens a block of its own
// (an embedded chart) that is passed over to its EOF. PROTECT only guards against changes: a
// protected sheet is shown.
#include "zkxl.h"

#include <tess/storage.h>

#include <cstring>
#include <string>

#include "biff.h"
#include "cellentry.h"
#include "frame/frame.h"
#include "sheetcore.h"
#include "sheetprintf.h"

namespace zkxl {
namespace {

namespace biff = shc::biff;

constexpr int32_t kRowLimit = 16384;
constexpr uint16_t kWorksheet = 0x0010;
constexpr BYTE kNarrowColumn = 7;
constexpr uint16_t kBiff2Xfs = 63;  // the entry of a column below 3 characters

// The BIFF version of the record's file: 2, 3 or 4, from Version (the BOF type's high byte).
int Biff(const WndDataStruct* r) {
  return r->Version == 0 ? 2 : r->Version == 2 ? 3 : 4;
}

bool IsBof(uint16_t type) {
  return type == biff::kBof2 || type == biff::kBof3 || type == biff::kBof4 || type == biff::kBof5;
}

BYTE ColumnEntry(unsigned chars) {
  if (chars < 3) return kNarrowColumn;
  unsigned w = chars + kColumnMargin;
  return static_cast<BYTE>(w > 255 ? 255 : w);
}

// Column widths: COLWIDTH and COLINFO set columns of their own, DEFCOLWIDTH the others.
struct Widths {
  bool set[kMaxColumns] = {};
};

void SetColumns(WndDataStruct* r, Widths* w, unsigned first, unsigned last, unsigned chars) {
  if (first >= kMaxColumns) return;
  if (last >= kMaxColumns) last = kMaxColumns - 1;
  for (unsigned c = first; c <= last; c++) {
    r->Columns[c] = ColumnEntry(chars);
    w->set[c] = true;
  }
}

// The width records met in a scan; false when `rec` is none of them.
bool TakeWidths(WndDataStruct* r, Widths* w, const shc::Record& rec) {
  tess::ByteCursor c = rec.body;
  switch (rec.type) {
    case biff::kColWidth: {
      BYTE first = c.u8(), last = c.u8();
      uint16_t width = c.u16le();
      if (c.ok()) SetColumns(r, w, first, last, width / 256u);
      return true;
    }
    case biff::kColInfo: {
      uint16_t first = c.u16le(), last = c.u16le(), width = c.u16le();
      if (c.ok() && first <= last) SetColumns(r, w, first, last, width / 256u);
      return true;
    }
    case biff::kDefColWidth: {
      uint16_t chars = c.u16le();
      if (!c.ok()) return true;
      r->DefWidth = static_cast<BYTE>(chars > 255 ? 255 : chars);
      for (int col = 0; col < kMaxColumns; col++)
        if (!w->set[col]) r->Columns[col] = ColumnEntry(chars);
      return true;
    }
    default: return false;
  }
}

// Moves past a BOF..EOF block that starts at `rec` (the BOF), blocks inside it included.
// False when the stream ends inside it.
bool SkipBlock(WndDataStruct* r, shc::Record* rec) {
  int depth = 0;
  for (;;) {
    if (IsBof(rec->type)) depth++;
    if (rec->type == biff::kEof && --depth == 0) {
      shc::Advance(r, *rec);
      return true;
    }
    shc::Advance(r, *rec);
    if (shc::ReadRecord(r, rec) != shc::ReadResult::Ok) return false;
  }
}

bool Refuse(int code, const char* why) {
  TessSetRefusal(code, "%s", why);
  return false;
}

// The first record: a worksheet's BOF of BIFF2, 3 or 4.
bool TakeBof(WndDataStruct* r, const shc::Record& rec) {
  if (rec.type == biff::kBof5)
    return Refuse(TESS_REFUSE_UNSUPPORTED,
                  "the file holds a BIFF5 or later record stream; this reader reads Excel 2, 3 "
                  "and 4 worksheets");
  if (rec.type != biff::kBof2 && rec.type != biff::kBof3 && rec.type != biff::kBof4)
    return Refuse(TESS_REFUSE_NOT_FORMAT, "the file does not begin with an Excel BOF record");
  tess::ByteCursor c = rec.body;
  c.u16le();
  uint16_t kind = c.u16le();
  if (c.ok() && kind != kWorksheet)
    return Refuse(TESS_REFUSE_UNSUPPORTED,
                  kind == 0x0020   ? "the file is an Excel chart, not a worksheet"
                  : kind == 0x0040 ? "the file is an Excel macro sheet, not a worksheet"
                  : kind == 0x0100 ? "the file is an Excel 4 workbook, not a single worksheet"
                                   : "the file's BOF names no worksheet");
  r->Version = static_cast<int16_t>(rec.type >> 8);
  return true;
}

bool IsCell(const WndDataStruct* r, uint16_t type) {
  return biff::IsCellRecord(type, Biff(r));
}

// Row and column of a cell record, unsigned; false when the record is too short.
bool Address(const shc::Record& rec, uint16_t* row, uint16_t* col) {
  tess::ByteCursor c = rec.body;
  *row = c.u16le();
  *col = c.u16le();
  return c.ok();
}

// ---- Cell texts ----------------------------------------------------------------------------

// The format and alignment of a decoded cell: BIFF2 cells carry them, the later ones name an
// XF. An XF or format the file lacks: General, general alignment.
const shc::NumberFormat& FormatOf(WndDataStruct* r, const biff::CellValue& v, int* align) {
  const biff::FileFormats* f = biff::FileFormatsOf(r);
  *align = 0;
  if (v.biff2) {
    *align = v.align;
    return f ? f->Format(v.format) : biff::BuiltinFormat(0);
  }
  // A BIFF2 sheet has 63 XFs at the most (a cell's 6 bits, 63 meaning "see IXFE"): a later
  // record of such a sheet naming one past them shows in General.
  const biff::XfInfo* xf = f && (Biff(r) > 2 || v.xf < kBiff2Xfs) ? f->Xf(v.xf) : nullptr;
  if (xf == nullptr) return biff::BuiltinFormat(0);
  *align = xf->align;
  return f->Format(xf->format);
}

uint16_t CellText(WndDataStruct* r, const shc::Record& rec, int width, shc::CellUse use,
                  std::string* out) {
  biff::CellValue v;
  if (!biff::DecodeCell(rec, Biff(r), &v)) return ALIGN_LEFT;
  int align;
  const shc::NumberFormat& format = FormatOf(r, v, &align);
  const biff::FileFormats* f = biff::FileFormatsOf(r);
  bool date1904 = f != nullptr && f->date1904;
  bool paint = use == shc::CellUse::Paint;
  switch (v.kind) {
    case biff::CellValue::Number: {
      *out = biff::ValueText(v, format, date1904, paint ? width : 0);
      // A number wider than its column shows as '#' across it.
      if (paint && static_cast<int>(out->size()) > width)
        *out = std::string(static_cast<size_t>(width), '#');
      return biff::CellAlignment(align, true);
    }
    case biff::CellValue::Boolean:
    case biff::CellValue::Error:
      *out = biff::ValueText(v, format, date1904);
      return align == 0 ? ALIGN_CENTRE : biff::CellAlignment(align, false);
    case biff::CellValue::Text:
      *out = shc::FormatText(v.text, format);
      return biff::CellAlignment(align, false);
    case biff::CellValue::FormulaString: {
      std::string text;
      *out = biff::FollowingString(r, rec, &text) ? shc::FormatText(text, format) : "";
      return biff::CellAlignment(align, false);
    }
    default: return ALIGN_LEFT;
  }
}

}  // namespace

void Initialize(WndDataStruct* r) {
  shc::InitializeReader(r);
  shc::ReleaseFileData(r);
  r->LastCol = 25;
  r->LastRow = 25;
  r->XF = XFRec{0, 0, 0, -1, nullptr, nullptr};
}

int16_t GetFormat(WndDataStruct* r) {
  r->Formati = 0;
  r->NumPages = 0;
  shc::SendPageInfo(r);
  if (!shc::OpenWindow(r)) return 0;
  if (TessIsCompoundFile(r->DZBuf, r->uWindowLen))
    return Refuse(TESS_REFUSE_UNSUPPORTED,
                  "the file is a compound document (an Excel 5 or later workbook), not an Excel "
                  "2, 3 or 4 worksheet");
  shc::Record rec;
  if (shc::ReadRecord(r, &rec) != shc::ReadResult::Ok)
    return Refuse(TESS_REFUSE_NOT_FORMAT, "the file does not begin with an Excel BOF record");
  if (!TakeBof(r, rec)) return 0;
  shc::Advance(r, rec);
  biff::FileFormats* formats = biff::NewFileFormats(r);
  Widths widths;
  r->LastRow = 0;
  r->LastCol = 0;
  for (;;) {
    shc::ReadResult got = shc::ReadRecord(r, &rec);
    if (got != shc::ReadResult::Ok)
      return shc::RefuseScan(got, "the worksheet ends before its first cell");
    if (IsCell(r, rec.type)) return 1;  // FillCells goes on from this cell
    if (IsBof(rec.type)) {
      if (!SkipBlock(r, &rec))
        return Refuse(TESS_REFUSE_DAMAGED, "an embedded block of records has no end");
      continue;
    }
    if (TakeWidths(r, &widths, rec)) {
      shc::Advance(r, rec);
      continue;
    }
    tess::ByteCursor c = rec.body;
    switch (rec.type) {
      case biff::kEof: return Refuse(TESS_REFUSE_EMPTY, "the worksheet ends before its first cell");
      case biff::kFilePass:
        TessSetRefusal(TESS_REFUSE_ENCRYPTED, "the worksheet is encrypted with a password");
        shc::ReportError(r, IDS_PROTECTED);
        return 0;
      case biff::kFormat2:
      case biff::kFormat4: {
        if (rec.type == biff::kFormat4) c.skip(2);
        std::string_view text = biff::CountedText(&c, 1);
        // Formats are numbered by their order; a cell's number is 6 bits (BIFF2) or an
        // XF's byte, so no more than 256 of them are ever named.
        if (c.ok() && r->Formati < 256)
          formats->AddFormat(static_cast<uint16_t>(r->Formati++), text);
        break;
      }
      case biff::kXf2: {
        BYTE format = c.u8At(2) & 0x3F;
        BYTE align = c.u8At(3) & 0x07;
        if (c.ok() && formats->XfCount() < 0x10000) formats->AddXf({format, align, 0});
        break;
      }
      case biff::kXf3:
      case biff::kXf4: {
        BYTE format = c.u8At(1);
        BYTE style = (c.u8At(2) >> 2) & 1;
        BYTE align = c.u8At(4) & 0x07;
        if (c.ok() && formats->XfCount() < 0x10000) formats->AddXf({format, align, style});
        break;
      }
      case biff::kDateMode: {
        uint16_t mode = c.u16le();
        if (c.ok()) formats->date1904 = mode == 1;
        break;
      }
      case biff::kDimensions2:
      case biff::kDimensions: {
        c.u16le();
        uint16_t rowsEnd = c.u16le();
        c.u16le();
        uint16_t colsEnd = c.u16le();
        if (!c.ok()) break;
        // One past the last row and column; the index is sized by the cells themselves too.
        if (rowsEnd > 0) r->LastRow = rowsEnd - 1 < kRowLimit ? rowsEnd - 1 : kRowLimit - 1;
        if (colsEnd > 0)
          r->LastCol =
              static_cast<int16_t>(colsEnd - 1 < kMaxColumns ? colsEnd - 1 : kMaxColumns - 1);
        break;
      }
      default: break;
    }
    shc::Advance(r, rec);
  }
}

void FillCells(WndDataStruct* r) {
  // Two walks from the first cell: the true extent first (cells may stand outside what
  // DIMENSIONS says, or it may be missing), then the index.
  const uint64_t start = shc::CurrentPos(r);
  Widths widths;
  for (int c = 0; c < kMaxColumns; c++) widths.set[c] = r->Columns[c] != kDefaultColumnWidth;
  int32_t lastRow = r->LastRow;
  int lastCol = r->LastCol;
  shc::Record rec;
  for (int pass = 0; pass < 2; pass++) {
    if (!shc::Bring(r, start, 4)) break;
    while (shc::ReadRecord(r, &rec) == shc::ReadResult::Ok && rec.type != biff::kEof) {
      if (IsBof(rec.type)) {
        if (!SkipBlock(r, &rec)) break;
        continue;
      }
      uint16_t row, col;
      if (IsCell(r, rec.type) && Address(rec, &row, &col) && row < kRowLimit && col < kMaxColumns) {
        if (pass == 0) {
          if (row > lastRow) lastRow = row;
          if (col > lastCol) lastCol = col;
        } else {
          shc::InsertCell(r, row, static_cast<BYTE>(col), rec.pos);
        }
      } else if (pass == 0) {
        TakeWidths(r, &widths, rec);
      }
      shc::Advance(r, rec);
    }
    if (pass == 0) {
      r->LastRow = lastRow;
      r->LastCol = static_cast<int16_t>(lastCol);
      if (!shc::AllocRowHeads(r)) {
        TessSetRefusal(TESS_REFUSE_NO_MEMORY, "no memory for the index of %d rows", lastRow + 1);
        shc::ReportError(r, IDS_NOMEMORY);
        return;
      }
    }
  }
  r->bDataReady = 1;
}

uint16_t GetFormattedCells(HDC, WndDataStruct* r, Cell** cell, int16_t* dispCol,
                           int32_t* strOffset) {
  return shc::PaintNextCell(r, cell, dispCol, strOffset, CellText);
}

int16_t GetCell(WndDataStruct* r, int16_t col, int32_t row, int16_t dispMethod) {
  return shc::CellInto(r, col, row, dispMethod, CellText);
}

void DispCellInfo(WndDataStruct* r) {
  r->szCellContents[0] = '\0';
  if (r->CurrRow <= r->LastRow && GetCell(r, r->CurrCol, r->CurrRow, DISP_CONTENTS) == 0) return;
  std::string line = shc::ColumnName(r->CurrCol) +
                     shc::Printf("%u:    ", static_cast<unsigned>(r->CurrRow) + 1) +
                     r->szCellContents;
  shc::CopyCellText(r->szDispRec, sizeof r->szDispRec, line);
}

}  // namespace zkxl
