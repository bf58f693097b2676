// Lotus WKS/WK1 records (Symphony and Quattro WQ1 alike). Every record is a 16-bit type, a
// 16-bit body length and the body; the records this reader acts on:
//
//   type    role                     body
//   0x0000  beginning of file        +0 version (16): 0x0404 WKS, 0x0405 Symphony WRK,
//                                    0x0406 WK1 and Symphony WR1, 0x5120 Quattro WQ1
//   0x0001  end of file              -
//   0x0006  sheet extent             +0 first column, +2 first row, +4 last column,
//                                    +6 last row (16 bits each; last row 0 means 8,192)
//   0x0007  window settings          +6 default column width (8 bits)
//   0x0008  one column's width       +0 column (16), +2 width (8)
//   0x004B  password                 the file is protected
//   cells:  +0 format byte, +1 column (16), +3 row (16), +5 the value:
//   0x000C  blank                    -
//   0x000D  integer                  signed 16 bits
//   0x000E  number                   IEEE double
//   0x000F  label                    Lotus: prefix character, text up to a NUL;
//                                    Quattro: prefix, length byte, that many characters
//   0x0010  formula                  its last result as a double, then the formula
//   0x0018  (indexed, shows nothing)
//   0x0033  string result of the formula before it, for the same cell
//                                    Lotus: text up to a NUL; Quattro: length byte, text
//
// Format byte: bit 7 protection, bits 4..6 the class, bits 0..3 the decimals (for class 7 a
// special format).
#include "zkwk.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "cellentry.h"
#include "frame/frame.h"
#include "headerscan.h"
#include "lotus_common.h"
#include "sheetcore.h"
#include "sheetprintf.h"

namespace zkwk {
namespace {

constexpr uint16_t kBof = 0x0000;
constexpr uint16_t kEof = 0x0001;
constexpr uint16_t kBlank = 0x000C;
constexpr uint16_t kInteger = 0x000D;
constexpr uint16_t kNumber = 0x000E;
constexpr uint16_t kLabel = 0x000F;
constexpr uint16_t kFormula = 0x0010;
constexpr uint16_t kTableCell = 0x0018;
constexpr uint16_t kString = 0x0033;
constexpr uint16_t kPassword = 0x004B;

constexpr uint16_t kVersionWks = 0x0404;
constexpr uint16_t kVersionSymphony = 0x0405;
constexpr uint16_t kVersionWk1 = 0x0406;
constexpr uint16_t kVersionQuattro = 0x5120;

constexpr size_t kCellFormatAt = 0;
constexpr size_t kCellColumnAt = 1;
constexpr size_t kCellRowAt = 3;
constexpr size_t kCellValueAt = 5;

// A Lotus sheet has 8,192 rows; the extent's "last row 0" stands for the row past them.
constexpr int32_t kLotusLastRow = 8192;

bool IsCellRecord(uint16_t type) {
  switch (type & 0xFF) {
    case kBlank:
    case kInteger:
    case kNumber:
    case kLabel:
    case kFormula:
    case kTableCell:
    case kString: return true;
    default: return false;
  }
}

// The cell records that end the header scan.
bool IsValueRecord(uint16_t type) {
  return type == kInteger || type == kNumber || type == kLabel || type == kFormula ||
         type == kString;
}

using shc::Printf;

// ---- Value texts ---------------------------------------------------------------------------

using Use = shc::CellUse;

std::string DateText(double x, int special, bool* ok) {
  DateStruct d;
  *ok = shc::FillDateStruct(x, &d);
  if (!*ok) return {};
  int yy = d.year % 100;  // two-digit years: 2001 is "01"
  switch (special) {
    case 2: return Printf("%02d-%s-%02d", d.day, d.month, yy);
    case 3: return Printf("%02d-%s", d.day, d.month);
    case 4: return Printf("%s-%02d", d.month, yy);
    case 9: return Printf("%02d/%02d/%02d", d.mon, d.day, yy);
    default: return Printf("%02d/%02d", d.mon, d.day);
  }
}

std::string TimeText(double x, int special) {
  TimeStruct t;
  shc::FillTimeStruct(x, &t);
  // The twelve-hour forms: 0:30 is 12:30 AM, noon is 12:00 PM.
  int h12 = t.Hours % 12 == 0 ? 12 : t.Hours % 12;
  const char* half = t.Hours < 12 ? "AM" : "PM";
  switch (special) {
    case 7: return Printf("%02d:%02d:%02d %s", h12, t.Min, t.Sec, half);
    case 8: return Printf("%02d:%02d %s", h12, t.Min, half);
    case 11: return Printf("%02d:%02d:%02d", t.Hours, t.Min, t.Sec);
    default: return Printf("%02d:%02d", t.Hours, t.Min);
  }
}

// The text of number x in format byte `format`; `width` is the column's entry in Columns.
std::string NumberText(double x, BYTE format, int width, Use use) {
  if (!std::isfinite(x)) return "ERR";  // the formats keep errors of formulas as NaN
  int t = (format >> 4) & 7;
  int d = format & 15;
  switch (t) {
    case 1: return shc::ScientificText(x, d);
    case 2: {
      std::string s = shc::AddCommas(shc::FixedText(std::fabs(x), d), d);
      return x < 0 ? "($" + s + ")" : "$" + s;
    }
    case 3: return shc::FixedText(x * 100, d) + "%";
    case 4: return shc::AddCommas(shc::FixedText(x, d), d);
    case 7: break;
    default: return shc::FixedText(x, d);
  }
  switch (d) {
    case 0: {  // bar graph: one '+' per unit above 0, '-' below
      double whole = std::floor(std::fabs(x));
      int n = whole > kCellTextChars ? kCellTextChars : static_cast<int>(whole);
      if (use == Use::Paint && n > width) return std::string(static_cast<size_t>(width), '*');
      return std::string(static_cast<size_t>(n), x > 0 ? '+' : '-');
    }
    case 2:
    case 3:
    case 4:
    case 9:
    case 10: {
      bool ok;
      std::string s = DateText(x, d, &ok);
      if (ok) return s;
      break;  // not a day number: shown as a number
    }
    case 6: return {};  // hidden
    case 7:
    case 8:
    case 11:
    case 12: return TimeText(x, d);
    case 13:
    case 14: return {};
    default: break;  // 1 general, 5 text, 15 the sheet's default
  }
  return shc::GeneralText(x, use == Use::Paint ? width : 0);
}

// The info line's format tag: "(F2)", "(C0)", or nothing for the classes without a letter.
std::string FormatTag(BYTE format) {
  static constexpr char kLetters[] = "FSCP,   ";
  int t = (format >> 4) & 7;
  if (kLetters[t] == ' ') return {};
  return Printf("(%c%d)", kLetters[t], format & 15);
}

struct LabelText {
  char prefix;
  std::string_view text;
};

// A label's prefix and text (0x000F), or a string result's text (0x0033, no prefix).
LabelText ReadLabel(const WndDataStruct* r, const shc::Record& rec) {
  tess::ByteCursor c = rec.body;
  c.seek(kCellValueAt);
  LabelText out{'\'', {}};
  if (rec.type == kLabel) out.prefix = static_cast<char>(c.u8());
  if (r->bQPro) {
    out.text = c.bytes(c.u8());
    if (!c.ok()) {  // a length beyond the record: what the record holds
      tess::ByteCursor rest = rec.body;
      rest.seek(rec.type == kLabel ? kCellValueAt + 2 : kCellValueAt + 1);
      out.text = rest.bytes(rest.remaining());
    }
  } else {
    std::string_view rest = c.bytes(c.remaining());
    out.text = rest.substr(0, rest.find('\0'));
  }
  return out;
}

// The text of the cell record `rec` and its alignment.
uint16_t CellText(WndDataStruct* r, const shc::Record& rec, int width, Use use, std::string* out) {
  tess::ByteCursor c = rec.body;
  BYTE format = c.u8At(kCellFormatAt);
  switch (rec.type & 0xFF) {
    case kInteger:
    case kNumber:
    case kFormula: {
      bool integer = (rec.type & 0xFF) == kInteger;
      c.seek(kCellValueAt);
      double x = integer ? c.s16le() : c.f64le();
      if (!c.ok()) return ALIGN_LEFT;
      if (use == Use::Contents) {
        std::string value = integer                         ? std::to_string(static_cast<int>(x))
                            : (rec.type & 0xFF) == kFormula ? std::string("Formula")
                                                            : shc::GeneralText(x, 0);
        *out = FormatTag(format) + " " + value;
        return ALIGN_LEFT;
      }
      *out = NumberText(x, format, width, use);
      if (use == Use::Paint && static_cast<int>(out->size()) > width)
        *out = std::string(static_cast<size_t>(width), '*');
      bool bar = ((format >> 4) & 7) == 7 && (format & 15) == 0;
      return bar ? ALIGN_LEFT : ALIGN_RIGHT;
    }
    case kLabel:
    case kString: {
      LabelText label = ReadLabel(r, rec);
      if (use == Use::Contents) {
        *out = (rec.type & 0xFF) == kLabel ? std::string(1, label.prefix) : std::string();
        out->append(label.text);
        return ALIGN_LEFT;
      }
      if (use == Use::Value || (rec.type & 0xFF) == kString) {
        *out = label.text;
        return ALIGN_LEFT;
      }
      return lotus::LabelByPrefix(label.prefix, label.text, width, false, out);
    }
    default: return ALIGN_LEFT;
  }
}

// The variant comes from the file's first record; the name's extension tells only a WK1 from
// a Symphony WR1, which share their version.
bool TakeVariant(WndDataStruct* r, const shc::Record& rec) {
  tess::ByteCursor c = rec.body;
  uint16_t version = c.u16le();
  if (rec.type != kBof || !c.ok()) {
    TessSetRefusal(TESS_REFUSE_NOT_FORMAT, "the file does not begin with a Lotus BOF record");
    return false;
  }
  r->Version = static_cast<int16_t>(version);
  switch (version) {
    case kVersionWks: r->bQPro = 0, r->bSymphony = 0; return true;
    case kVersionSymphony: r->bQPro = 0, r->bSymphony = 1; return true;
    case kVersionWk1: {
      const char* dot = std::strrchr(r->ViewFile, '.');
      const char* slash = std::strrchr(r->ViewFile, '/');
      r->bSymphony =
          dot != nullptr && (slash == nullptr || dot > slash) && strcasecmp(dot + 1, "WR1") == 0;
      r->bQPro = 0;
      return true;
    }
    case kVersionQuattro: r->bQPro = 1, r->bSymphony = 0; return true;
    default:
      TessSetRefusal(TESS_REFUSE_UNSUPPORTED,
                     "version 0x%04X of the Lotus record format is not read (only WKS, WK1, "
                     "Symphony and Quattro WQ1 files)",
                     version);
      return false;
  }
}

bool IsEnd(uint16_t type) {
  return type == kEof;
}

bool IsPassword(uint16_t type) {
  return type == kPassword;
}

bool TakeHeaderRecord(WndDataStruct* r, const shc::Record& rec, shc::ScanState* state) {
  return shc::TakeLotusLayout(r, rec, state, kLotusLastRow);
}

constexpr shc::HeaderScan kHeaderScan = {
    "worksheet",     TakeVariant,   "the file does not begin with a Lotus BOF record",
    IsEnd,           IsValueRecord, IsPassword,
    TakeHeaderRecord};

}  // namespace

void Initialize(WndDataStruct* r) {
  shc::InitializeReader(r);
}

int16_t GetFormat(WndDataStruct* r) {
  return shc::ScanHeader(r, kHeaderScan);
}

void FillCells(WndDataStruct* r) {
  shc::Record rec;
  while (shc::ReadRecord(r, &rec) == shc::ReadResult::Ok && rec.type != kEof) {
    if (IsCellRecord(rec.type)) {
      tess::ByteCursor c = rec.body;
      uint16_t col = c.u16leAt(kCellColumnAt);
      uint16_t row = c.u16le();
      if (c.ok() && col < kMaxColumns && row <= r->LastRow) {
        shc::InsertCell(r, row, static_cast<BYTE>(col), rec.pos);
        if (col > r->LastCol) r->LastCol = static_cast<int16_t>(col);
      }
    }
    shc::Advance(r, rec);
  }
  shc::SendPageInfo(r);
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
  shc::InfoLine(r, GetCell);
}

}  // namespace zkwk
