// Works spreadsheet records. Every record is a 16-bit type, a 16-bit body length and the body.
// The file begins with record 0x00FF (version 0x0404); most of its own records are 0x54xx, so
// the end of file and the sheet's extent and widths are known by their whole type (0x5401 is
// no end of file), the formats and cells by the low byte of their type:
//
//   type    role                     body
//   0x0001  end of file              -
//   0x0006  sheet extent             +4 last column (16), +6 last row (16; 0 stands for 8,192)
//   0x0007  window settings          +6 default column width (8)
//   0x0008  one column's width       +0 column (16), +2 width (8)
//   xx4B    password                 the file is protected
//   xx5A    one format code          +0 the code (8), the next of the file's formats
//   cells:  +0 column (16), +2 row (16), +4 format reference (16), +6 the value:
//   xx0C    blank                    -
//   xx0E    number                   IEEE double
//   xx0F    label                    text up to a NUL (no prefix)
//   xx10    formula                  its last result as a double, then the formula
//   xx18    (indexed, shows nothing)
//   xx5B    packed number            32 bits: bit 1 set, the rest is a signed whole number
//                                    (word >> 2); clear, the top half of a double whose bottom
//                                    half is 0 (the two low bits cleared); bit 0 set, / 100
//
// Format code a: its class is a's low three bits and d = a >> 5 (decimals, or which date or
// time form). A format reference names one of the formats read, in file order; any other shows
// the General form.
#include "zkmw3.h"

#include <cmath>
#include <cstring>
#include <string>

#include "cellentry.h"
#include "frame/frame.h"
#include "headerscan.h"
#include "sheetcore.h"
#include "sheetprintf.h"

namespace zkmw3 {
namespace {

using shc::Printf;
using Use = shc::CellUse;

constexpr uint16_t kBof = 0x00FF;
constexpr uint16_t kLotusBof = 0x0000;
constexpr uint16_t kVersion = 0x0404;
constexpr uint16_t kEof = 0x0001;
// Known by the low byte of their type:
constexpr BYTE kPassword = 0x4B;
constexpr BYTE kFormat = 0x5A;
constexpr BYTE kBlank = 0x0C;
constexpr BYTE kNumber = 0x0E;
constexpr BYTE kLabel = 0x0F;
constexpr BYTE kFormula = 0x10;
constexpr BYTE kTableCell = 0x18;
constexpr BYTE kPacked = 0x5B;

constexpr size_t kCellRowAt = 2;
constexpr size_t kCellFormatAt = 4;
constexpr size_t kCellValueAt = 6;

BYTE Low(uint16_t type) {
  return static_cast<BYTE>(type & 0xFF);
}

bool IsCellRecord(uint16_t type) {
  switch (Low(type)) {
    case kBlank:
    case kNumber:
    case kLabel:
    case kFormula:
    case kTableCell:
    case kPacked: return true;
    default: return false;
  }
}

// The cell records that end the header scan.
bool IsValueRecord(uint16_t type) {
  BYTE t = Low(type);
  return t == kNumber || t == kLabel || t == kFormula || t == kPacked;
}

// ---- Value texts ---------------------------------------------------------------------------

// The twelve-hour forms: 0:30 is 12:30 AM, noon 12:00 PM, 13:05 1:05 PM.
std::string TwelveHour(const TimeStruct& t, bool seconds) {
  int h = t.Hours % 12 == 0 ? 12 : t.Hours % 12;
  const char* half = t.Hours < 12 ? "AM" : "PM";
  if (seconds) return Printf("%d:%02d:%02d %s", h, t.Min, t.Sec, half);
  return Printf("%d:%02d %s", h, t.Min, half);
}

std::string TimeText(double x, int d) {
  TimeStruct t;
  shc::FillTimeStruct(x, &t);
  switch (d) {
    case 3: return TwelveHour(t, true);
    case 4: return Printf("%d:%02d", t.Hours, t.Min);
    case 5: return Printf("%d:%02d:%02d", t.Hours, t.Min, t.Sec);
    default: return TwelveHour(t, false);
  }
}

// A date form, or false when x is no day number.
bool DateText(double x, int d, std::string* out) {
  DateStruct t;
  if (!shc::FillDateStruct(x, &t, true)) return false;
  int year = t.year + 1900;
  int yy = t.year % 100;  // two-digit years: 2001 is "01"
  switch (d) {
    case 1: *out = Printf("%s %2d, %d", t.month, t.day, year); break;
    case 2: *out = Printf("%2d/%02d", t.mon, yy); break;
    case 3: *out = Printf("%s %d", t.month, year); break;
    case 4: *out = Printf("%2d/%d", t.mon, t.day); break;
    case 5: *out = Printf("%s %d", t.month, t.day); break;
    case 7: *out = t.month; break;
    default: *out = Printf("%d/%d/%02d", t.mon, t.day, yy); break;
  }
  return true;
}

std::string NumberText(double x, int code) {
  if (!std::isfinite(x)) return "ERR";
  if (code < 0) return shc::GeneralText(x, 0);
  int cls = code & 7;
  int d = code >> 5;
  switch (cls) {
    case 1: return shc::ScientificText(x, d);
    case 2: {
      std::string s = shc::AddCommas(shc::FixedText(std::fabs(x), d), d);
      return x < 0 ? "($" + s + ")" : "$" + s;
    }
    case 3: return shc::FixedText(x * 100, d) + "%";
    case 4: return shc::AddCommas(shc::FixedText(x, d), d);
    case 5:
      if (code >= 64 && code < 192) return TimeText(x, d);
      return shc::FixedText(x, 0);
    case 6: {
      std::string s;
      if (DateText(x, d, &s)) return s;
      return shc::GeneralText(x, 0);  // no day number: shown as a number
    }
    default: return shc::FixedText(x, d);  // 0 and 7
  }
}

// The format code of a cell's reference; -1 for a reference to no format read.
int FormatCode(const WndDataStruct* r, uint16_t ref) {
  return ref < r->Formati ? r->CellData.CellFormats[ref] : -1;
}

// The value of a number, formula or packed-number record; false when the record is too short.
bool ReadValue(const shc::Record& rec, double* x) {
  tess::ByteCursor c = rec.body;
  c.seek(kCellValueAt);
  if (Low(rec.type) != kPacked) {
    *x = c.f64le();
    return c.ok();
  }
  uint32_t word = c.u32le();
  if (!c.ok()) return false;
  if (word & 2) {
    *x = static_cast<double>(static_cast<int32_t>(word) >> 2);
  } else {
    uint64_t bits = static_cast<uint64_t>(word & ~3u) << 32;
    std::memcpy(x, &bits, sizeof *x);
  }
  if (word & 1) *x /= 100;
  return true;
}

uint16_t CellText(WndDataStruct* r, const shc::Record& rec, int, Use, std::string* out) {
  tess::ByteCursor c = rec.body;
  switch (Low(rec.type)) {
    case kNumber:
    case kFormula:
    case kPacked: {
      uint16_t ref = c.u16leAt(kCellFormatAt);
      double x;
      if (!c.ok() || !ReadValue(rec, &x)) return ALIGN_LEFT;
      *out = NumberText(x, FormatCode(r, ref));
      return ALIGN_RIGHT;
    }
    case kLabel: {
      c.seek(kCellValueAt);
      std::string_view rest = c.bytes(c.remaining());
      *out = rest.substr(0, rest.find('\0'));
      return ALIGN_LEFT;
    }
    default: return ALIGN_LEFT;
  }
}

bool TakeBof(WndDataStruct* r, const shc::Record& rec) {
  tess::ByteCursor c = rec.body;
  uint16_t version = c.u16le();
  if (rec.type == kLotusBof && c.ok()) {
    TessSetRefusal(TESS_REFUSE_NOT_FORMAT,
                   "the file begins with a Lotus beginning-of-file record: its cells are laid "
                   "out as a Lotus worksheet's (file type 9)");
    return false;
  }
  if (rec.type != kBof || !c.ok()) {
    TessSetRefusal(TESS_REFUSE_NOT_FORMAT,
                   "the file does not begin with a Works spreadsheet's beginning-of-file record");
    return false;
  }
  if (version != kVersion) {
    TessSetRefusal(TESS_REFUSE_UNSUPPORTED,
                   "version 0x%04X of the Works spreadsheet records is not read (only 0x0404)",
                   version);
    return false;
  }
  r->Version = static_cast<int16_t>(version);
  return true;
}

bool IsEnd(uint16_t type) {
  return type == kEof;
}

bool IsPassword(uint16_t type) {
  return Low(type) == kPassword;
}

bool TakeHeaderRecord(WndDataStruct* r, const shc::Record& rec, shc::ScanState* state) {
  if (Low(rec.type) == kFormat) {
    tess::ByteCursor c = rec.body;
    BYTE code = c.u8();
    if (c.ok() && r->Formati < kCellFormatSlots) r->CellData.CellFormats[r->Formati++] = code;
    return true;
  }
  return shc::TakeLotusLayout(r, rec, state, kMaxRows - 1);
}

constexpr shc::HeaderScan kHeaderScan = {
    "spreadsheet",
    TakeBof,
    "the file does not begin with a Works spreadsheet's beginning-of-file record",
    IsEnd,
    IsValueRecord,
    IsPassword,
    TakeHeaderRecord};

}  // namespace

void Initialize(WndDataStruct* r) {
  shc::InitializeReader(r);
}

int16_t GetFormat(WndDataStruct* r) {
  r->Formati = 0;
  return shc::ScanHeader(r, kHeaderScan);
}

void FillCells(WndDataStruct* r) {
  r->NumPages = 0;
  r->Page = 0;
  shc::SendPageInfo(r);
  shc::Record rec;
  while (shc::ReadRecord(r, &rec) == shc::ReadResult::Ok && rec.type != kEof) {
    if (IsCellRecord(rec.type)) {
      tess::ByteCursor c = rec.body;
      uint16_t col = c.u16le();
      uint16_t row = c.u16leAt(kCellRowAt);
      if (c.ok() && col < kMaxColumns && row <= r->LastRow) {
        shc::InsertCell(r, row, static_cast<BYTE>(col), rec.pos);
        if (col > r->LastCol) r->LastCol = static_cast<int16_t>(col);
      }
    }
    shc::Advance(r, rec);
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
  shc::InfoLine(r, GetCell);
}

}  // namespace zkmw3
