// Lotus WK3/WK4 records. Every record is a 16-bit type, a 16-bit body length and the body; all
// sheets of the file share one stream of records, each cell naming its sheet. The records this
// reader acts on:
//
//   type    role                     body
//   0x0000  beginning of file        +0 version (16): 0x1000 WK3, 0x1001, 0x1002 WK4;
//                                    +6 first sheet (8), +8 last row (16, 0 means 8,192),
//                                    +10 last sheet (8), +11 last column (8)
//   0x0001  end of file              -
//   0x0007  column widths            +0 sheet (8), +1 1 = not widths (skipped), then from +4
//                                    pairs of column (8) and width (8)
//   0x004B  password                 the file is protected
//   cells:  +0 row (16), +2 sheet (8), +3 column (8), +4 the value:
//   0x0016  label                    prefix character, text up to a NUL
//   0x0017  number                   80-bit extended real
//   0x0018  small number             16-bit word (SmallNumber)
//   0x0019  formula                  its last result as an 80-bit real, then the formula
//   0x001A  string result of the formula before it, for the same cell: text up to a NUL
//
// Cells carry no format of their own: numbers show in the General form.
#include "zkwk3.h"

#include <cmath>
#include <cstring>
#include <string>

#include "cellentry.h"
#include "frame/frame.h"
#include "lotus_common.h"
#include "sheetcore.h"

namespace zkwk3 {

namespace {

using Use = shc::CellUse;

constexpr uint16_t kBof = 0x0000;
constexpr uint16_t kEof = 0x0001;
constexpr uint16_t kColumnWidths = 0x0007;
constexpr uint16_t kLabel = 0x0016;
constexpr uint16_t kNumber = 0x0017;
constexpr uint16_t kSmallNumber = 0x0018;
constexpr uint16_t kFormula = 0x0019;
constexpr uint16_t kStringResult = 0x001A;
constexpr uint16_t kPassword = 0x004B;

constexpr uint16_t kVersionWk3 = 0x1000;
constexpr uint16_t kVersionWk4 = 0x1002;

constexpr size_t kBofFirstSheetAt = 6;
constexpr size_t kBofLastRowAt = 8;
constexpr size_t kBofLastColAt = 11;
constexpr size_t kWidthsFlagAt = 1;
constexpr size_t kWidthPairsAt = 4;
constexpr size_t kCellValueAt = 4;

constexpr const char* kNotWk3 = "the file does not begin with a WK3 beginning-of-file record";

// A WK3 sheet has 8,192 rows; the beginning of file's "last row 0" stands for the row past them.
constexpr int32_t kLotusLastRow = 8192;

// The cell records, told by the low byte of their type.
bool IsCellRecord(uint16_t type) {
  switch (type & 0xFF) {
    case kLabel:
    case kNumber:
    case kSmallNumber:
    case kFormula:
    case kStringResult: return true;
    default: return false;
  }
}

// Column widths of sheet `Page`; the other sheets' widths are theirs.
void ApplyWidths(WndDataStruct* r, const shc::Record& rec) {
  tess::ByteCursor c = rec.body;
  BYTE sheet = c.u8();
  BYTE flag = c.u8At(kWidthsFlagAt);
  if (!c.ok() || flag == 1 || sheet != r->Page) return;
  c.seek(kWidthPairsAt);
  while (c.remaining() >= 2) {
    BYTE col = c.u8();
    BYTE width = c.u8();
    r->Columns[col] = lotus::ColumnEntry(width);
  }
}

// The text of a number shown in the General form; a value beyond the range of the display's
// numbers shows as the overflow fill, an error as "ERR".
std::string ValueText(Real kind, double x, int width, Use use) {
  if (kind == Real::Error) return "ERR";
  if (kind == Real::Overflow) return std::string(static_cast<size_t>(width), '*');
  std::string s = shc::GeneralText(x, use == Use::Paint ? width : 0);
  if (use == Use::Paint && (s.empty() || static_cast<int>(s.size()) > width))
    return std::string(static_cast<size_t>(width), '*');
  return s;
}

// A label's or string result's text: up to its NUL, within the record. Texts are in the
// format's multi-byte set, where a group byte leads a character of another set; a control
// character (a line break inside a cell) is written as group 1 (0x01) before it, or as group 15
// (0x0F) before it moved up by 32. Those stand for the control character here; other group
// bytes are left as they are.
std::string TextFrom(tess::ByteCursor c) {
  std::string_view rest = c.bytes(c.remaining());
  rest = rest.substr(0, rest.find('\0'));
  std::string out;
  for (size_t i = 0; i < rest.size(); i++) {
    auto byte = static_cast<unsigned char>(rest[i]);
    auto next = i + 1 < rest.size() ? static_cast<unsigned char>(rest[i + 1]) : 0xFF;
    if (byte == 0x01 && next < 0x20) {
      out += static_cast<char>(next);
      i++;
    } else if (byte == 0x0F && next >= 0x20 && next < 0x40) {
      out += static_cast<char>(next - 0x20);
      i++;
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

uint16_t CellText(WndDataStruct*, const shc::Record& rec, int width, Use use, std::string* out) {
  tess::ByteCursor c = rec.body;
  c.seek(kCellValueAt);
  switch (rec.type & 0xFF) {
    case kNumber:
    case kFormula:
    case kSmallNumber: {
      double x = 0;
      Real kind = Real::Number;
      bool integer = false;
      if ((rec.type & 0xFF) == kSmallNumber) {
        uint16_t word = c.u16le();
        if (!c.ok()) return ALIGN_LEFT;
        x = SmallNumber(word, &integer);
      } else {
        kind = ReadExtended(c, &x);
        if (!c.ok()) return ALIGN_LEFT;
      }
      if (use == Use::Contents && (rec.type & 0xFF) == kFormula) {
        *out = "Formula";
        return ALIGN_LEFT;
      }
      if (integer)
        *out = std::to_string(static_cast<int>(x));
      else
        *out = ValueText(kind, x, width, use);
      if (use == Use::Paint && static_cast<int>(out->size()) > width)
        *out = std::string(static_cast<size_t>(width), '*');
      return use == Use::Contents ? ALIGN_LEFT : ALIGN_RIGHT;
    }
    case kLabel: {
      auto prefix = static_cast<char>(c.u8());
      std::string text = TextFrom(c);
      if (!c.ok()) return ALIGN_LEFT;
      if (use == Use::Contents) {
        *out = std::string(1, prefix);
        out->append(text);
        return ALIGN_LEFT;
      }
      if (use == Use::Value) {
        *out = text;
        return ALIGN_LEFT;
      }
      return lotus::LabelByPrefix(prefix, text, width, true, out);
    }
    case kStringResult:
      // The cell is a formula whose result is this text.
      *out = use == Use::Contents ? std::string("Formula") : TextFrom(c);
      return ALIGN_LEFT;
    default: return ALIGN_LEFT;
  }
}

// The beginning of file: the version, the first sheet and the extent of every sheet; the row
// heads are allocated for that extent.
bool TakeBof(WndDataStruct* r, const shc::Record& rec) {
  tess::ByteCursor c = rec.body;
  uint16_t version = c.u16le();
  if (rec.type != kBof || !c.ok()) {
    TessSetRefusal(TESS_REFUSE_NOT_FORMAT, kNotWk3);
    return false;
  }
  if (version < kVersionWk3 || version > kVersionWk4) {
    if (version > kVersionWk4 && version <= 0x10FF)
      TessSetRefusal(TESS_REFUSE_UNSUPPORTED,
                     "version 0x%04X is a worksheet format later than WK4, which is not read",
                     version);
    else
      TessSetRefusal(TESS_REFUSE_UNSUPPORTED,
                     "version 0x%04X of the WK3 record format is not read (only WK3 and WK4 "
                     "files, versions 0x1000 to 0x1002)",
                     version);
    return false;
  }
  BYTE firstSheet = c.u8At(kBofFirstSheetAt);
  uint16_t lastRow = c.u16leAt(kBofLastRowAt);
  BYTE lastCol = c.u8At(kBofLastColAt);
  if (!c.ok()) {
    TessSetRefusal(TESS_REFUSE_DAMAGED, "the beginning-of-file record is too short");
    return false;
  }
  r->Version = static_cast<int16_t>(version);
  r->FirstSheet = firstSheet;
  r->LastRow = lastRow == 0 ? kLotusLastRow : lastRow;
  r->LastCol = lastCol;
  if (!shc::AllocRowHeads(r)) {
    TessSetRefusal(TESS_REFUSE_NO_MEMORY, "no memory for the index of %d rows", r->LastRow + 1);
    return false;
  }
  return true;
}

}  // namespace

Real ReadExtended(tess::ByteCursor& c, double* out) {
  uint64_t mantissa = c.u64le();
  uint16_t signExponent = c.u16le();
  *out = 0;
  int exponent = signExponent & 0x7FFF;
  bool negative = (signExponent & 0x8000) != 0;
  // The all-ones exponent holds infinities and not-a-numbers: the format keeps a formula's
  // error (and the mark of a text result) there.
  if (exponent == 0x7FFF) return Real::Error;
  if (mantissa == 0) return Real::Number;
  // value = mantissa * 2^(exponent - 16383 - 63); an exponent of 0 stands for the smallest.
  int scale = (exponent == 0 ? 1 : exponent) - 16383 - 63;
  double x = std::ldexp(static_cast<double>(mantissa), scale);
  if (std::isinf(x)) return Real::Overflow;
  *out = negative ? -x : x;
  return Real::Number;
}

double SmallNumber(uint16_t word, bool* integer) {
  auto signedWord = static_cast<int16_t>(word);
  *integer = (word & 1) == 0;
  if (*integer) return signedWord >> 1;
  // The factors 5000, 500, 0.05, 0.005, 0.0005, 0.00005, 0.0625 and 0.015625, each as a
  // multiplier and a divisor, so that the decimal factors give the nearest double.
  static constexpr double kTimes[8] = {5000, 500, 1, 1, 1, 1, 1, 1};
  static constexpr double kOver[8] = {1, 1, 20, 200, 2000, 20000, 16, 64};
  int pick = (word >> 1) & 7;
  return (signedWord >> 4) * kTimes[pick] / kOver[pick];
}

void Initialize(WndDataStruct* r) {
  shc::InitializeReader(r);
}

int16_t GetFormat(WndDataStruct* r) {
  if (!shc::OpenWindow(r)) return 0;
  shc::Record rec;
  if (shc::ReadRecord(r, &rec) != shc::ReadResult::Ok) {
    TessSetRefusal(TESS_REFUSE_NOT_FORMAT, kNotWk3);
    return 0;
  }
  if (!TakeBof(r, rec)) return 0;
  shc::Advance(r, rec);
  for (;;) {
    shc::ReadResult got = shc::ReadRecord(r, &rec);
    if (got != shc::ReadResult::Ok)
      return shc::RefuseScan(got, "the file ends before the first cell");
    if (rec.type == kEof) {
      TessSetRefusal(TESS_REFUSE_EMPTY, "the worksheet ends before its first cell");
      return 0;
    }
    if (IsCellRecord(rec.type)) return 1;  // FillCells goes on from this cell
    if (rec.type == kPassword) {
      TessSetRefusal(TESS_REFUSE_ENCRYPTED, "the worksheet is protected by a password");
      shc::ReportError(r, IDS_PROTECTED);
      return 0;
    }
    if (rec.type == kColumnWidths) ApplyWidths(r, rec);
    shc::Advance(r, rec);
  }
}

void FillCells(WndDataStruct* r) {
  int highest = 0;
  shc::Record rec;
  while (shc::ReadRecord(r, &rec) == shc::ReadResult::Ok && rec.type != kEof) {
    if (IsCellRecord(rec.type)) {
      tess::ByteCursor c = rec.body;
      uint16_t row = c.u16le();
      BYTE sheet = c.u8();
      BYTE col = c.u8();
      if (c.ok() && row <= r->LastRow) {
        if (sheet > highest) highest = sheet;
        if (sheet == r->Page) {
          // A string result follows its formula and takes the cell's place in the index.
          shc::InsertCell(r, row, col, rec.pos);
          if (col > r->LastCol) r->LastCol = col;
        }
      }
    } else if (rec.type == kColumnWidths) {
      ApplyWidths(r, rec);
    }
    shc::Advance(r, rec);
  }
  r->NumPages = static_cast<int16_t>(highest + 1);
  r->bDataReady = 1;
  shc::SendPageInfo(r);
}

uint16_t GetFormattedCells(HDC, WndDataStruct* r, Cell** cell, int16_t* dispCol,
                           int32_t* strOffset) {
  return shc::PaintNextCell(r, cell, dispCol, strOffset, CellText);
}

int16_t GetCell(WndDataStruct* r, int16_t col, int32_t row, int16_t dispMethod) {
  // 3: the cell's record could not be read again.
  return shc::CellInto(r, col, row, dispMethod, CellText) != 0 ? 1 : 3;
}

void DispCellInfo(WndDataStruct* r) {
  // A cell whose record cannot be read again leaves the info line as it was.
  shc::InfoLine(r, [](WndDataStruct* rec, int16_t col, int32_t row, int16_t method) {
    return shc::CellInto(rec, col, row, method, CellText);
  });
}

}  // namespace zkwk3
