// Quattro Pro for Windows notebook records. Every record is a 16-bit type, a 16-bit body length
// and the body; types are whole 16-bit values (0x010C, 0x010D and 0x010E are records of their
// own, not cells). The records this reader acts on:
//
//   type    role                     body
//   0x0000  beginning of file        +0 version (16): 0x1001 (.wb1), 0x1002 (.wb2)
//   0x0001  end of file              -
//   0x0006  notebook extent          +4 last column (8), +5 last page (8), +6 last row (16;
//                                    0 stands for 8,192)
//   0x004B  password                 the notebook is protected
//   0x00CA  a page's records begin   +0 the page (8)
//   0x00CE  one style                +0 its number format code (8)
//   0x00D8  one column's width       +0 column (16), +2 width (16, top bit a flag); the
//                                    column's entry is width / 150 + 4; it belongs to the page
//                                    whose records it stands among
//   cells:  +0 column (8), +1 page (8), +2 row (16), +4 style reference (16), +6 the value:
//   0x000C  blank                    -
//   0x000D  integer                  signed 16 bits
//   0x000E  number                   IEEE double
//   0x000F  label                    prefix character, text up to a NUL
//   0x0010  formula                  its last result as a double (a text result is the string
//                                    record that follows), then the formula
//   0x0018  (indexed, shows nothing)
//   0x0033  string result of the formula before it, for the same cell: prefix, text to a NUL
//
// A style reference names style reference / 8 - 1 among the 0x00CE records in file order;
// any other reference is the Normal style, whose numbers show in the General form. Format code
// c above 16: the class is c without its low four bits and the decimals are those bits; codes
// up to 16 are classes of their own without decimals.
#include "zkqpw.h"

#include <cmath>
#include <cstring>
#include <string>

#include "cellentry.h"
#include "frame/frame.h"
#include "headerscan.h"
#include "sheetcore.h"
#include "sheetprintf.h"

namespace zkqpw {
namespace {

using shc::Printf;

constexpr uint16_t kBof = 0x0000;
constexpr uint16_t kEof = 0x0001;
constexpr uint16_t kExtent = 0x0006;
constexpr uint16_t kBlank = 0x000C;
constexpr uint16_t kInteger = 0x000D;
constexpr uint16_t kNumber = 0x000E;
constexpr uint16_t kLabel = 0x000F;
constexpr uint16_t kFormula = 0x0010;
constexpr uint16_t kTableCell = 0x0018;
constexpr uint16_t kString = 0x0033;
constexpr uint16_t kPassword = 0x004B;
constexpr uint16_t kPageBegin = 0x00CA;
constexpr uint16_t kStyle = 0x00CE;
constexpr uint16_t kColumnWidth = 0x00D8;

constexpr uint16_t kVersionWb1 = 0x1001;
constexpr uint16_t kVersionWb2 = 0x1002;

constexpr size_t kCellPageAt = 1;
constexpr size_t kCellRowAt = 2;
constexpr size_t kCellStyleAt = 4;
constexpr size_t kCellValueAt = 6;
constexpr size_t kCellAddressBytes = 6;
constexpr size_t kExtentLastColAt = 4;
constexpr size_t kExtentLastPageAt = 5;
constexpr size_t kExtentLastRowAt = 6;
// A formula whose result is no number keeps a NaN whose bytes say what it is: byte +10 is 3 for
// a whole number held in the first four bytes.
constexpr size_t kResultKindAt = 10;
constexpr size_t kResultTopAt = 13;
constexpr BYTE kResultInteger = 3;

constexpr int32_t kLastRowCap = 8192;

// Format classes.
constexpr int kGeneral = 2;  // the Normal style's code, and what an unknown style shows
constexpr int kDayMonthYear = 5;
constexpr int kDayMonth = 6;
constexpr int kMonthYear = 7;
constexpr int kShortDate = 8;
constexpr int kShortDayMonth = 9;
constexpr int kTimeSeconds = 10;
constexpr int kTimeMinutes = 11;
constexpr int kTimeSecondsIntl = 12;
constexpr int kTimeMinutesIntl = 13;
constexpr int kYear = 14;
constexpr int kFixed = 16;
constexpr int kScientific = 32;
constexpr int kCurrency = 48;
constexpr int kPercent = 64;
constexpr int kComma = 80;
constexpr int kDayMonthToo = 96;

bool IsCellRecord(uint16_t type) {
  switch (type) {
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

BYTE WidthEntry(uint16_t width) {
  unsigned w = (width & 0x7FFFu) / 150u + kColumnMargin;
  return static_cast<BYTE>(w > 255 ? 255 : w);
}

// A column's width record, applied when it belongs to the page shown.
void TakeColumnWidth(WndDataStruct* r, const shc::Record& rec, int section) {
  if (section != r->Page) return;
  tess::ByteCursor c = rec.body;
  uint16_t col = c.u16le();
  uint16_t width = c.u16le();
  if (c.ok() && col < kMaxColumns) r->Columns[col] = WidthEntry(width);
}

struct Format {
  int cls;
  int decimals;
};

Format CellFormat(const WndDataStruct* r, uint16_t style) {
  int index = style / 8 - 1;
  int code = index >= 0 && index < r->Formati ? r->CellData.CellFormats[index] : kGeneral;
  if (code > 16) return {code & 0xF0, code & 15};
  return {code, 0};
}

bool IsDateOrTime(int cls) {
  return cls >= kDayMonthYear && cls <= kYear;
}

// ---- Value texts ---------------------------------------------------------------------------

using Use = shc::CellUse;

// The short-date picture of the system's settings ("M/d/yy" when it has none), in capitals,
// read left to right: each run of M, D or Y names the next part (a run of four Ys asks for
// the year with its century), the first other character is the separator.
struct ShortDate {
  char order[3] = {'M', 'D', 'Y'};
  int parts = 0;
  char separator = '/';
  bool century = false;
};

ShortDate ReadShortDate() {
  char picture[64];
  GetProfileString("intl", "sShortDate", "M/d/yy", picture, sizeof picture);
  ShortDate s;
  bool separator = false;
  char last = 0;
  int run = 0;
  for (const char* p = picture; *p != '\0'; p++) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    if (c == 'M' || c == 'D' || c == 'Y') {
      if (c == last) {
        if (c == 'Y' && ++run >= 4) s.century = true;
        continue;
      }
      last = c;
      run = 1;
      if (s.parts < 3) s.order[s.parts++] = c;
    } else {
      last = 0;
      if (!separator) s.separator = *p, separator = true;
    }
  }
  if (s.parts < 3) s = ShortDate{};  // a picture without three parts: the default's
  return s;
}

std::string ShortDateText(const DateStruct& d, int parts) {
  ShortDate s = ReadShortDate();
  int values[2];
  int year = s.century ? d.year + 1900 : d.year % 100;
  for (int i = 0; i < 2; i++)
    values[i] = s.order[i] == 'M' ? d.mon : s.order[i] == 'D' ? d.day : year;
  if (parts == 2) return Printf("%02d%c%02d", values[0], s.separator, values[1]);
  int third = s.order[2] == 'M' ? d.mon : s.order[2] == 'D' ? d.day : year;
  return Printf("%02d%c%02d%c%02d", values[0], s.separator, values[1], s.separator, third);
}

// The text of a date class, or false when x is no day number.
bool DateText(double x, int cls, std::string* out) {
  DateStruct d;
  if (!shc::FillDateStruct(x, &d)) return false;
  int yy = d.year % 100;  // two-digit years: 2001 is "01"
  switch (cls) {
    case kDayMonthYear: *out = Printf("%02d-%s-%02d", d.day, d.month, yy); break;
    case kDayMonth:
    case kDayMonthToo: *out = Printf("%02d-%s", d.day, d.month); break;
    case kMonthYear: *out = Printf("%s-%02d", d.month, yy); break;
    case kShortDate: *out = ShortDateText(d, 3); break;
    case kShortDayMonth: *out = ShortDateText(d, 2); break;
    default: *out = Printf("%d", d.year + 1900); break;
  }
  return true;
}

std::string TimeText(double x, int cls) {
  TimeStruct t;
  shc::FillTimeStruct(x, &t);
  if (cls == kTimeSeconds || cls == kTimeSecondsIntl)
    return Printf("%02d:%02d:%02d", t.Hours, t.Min, t.Sec);
  return Printf("%02d:%02d", t.Hours, t.Min);
}

std::string NumberText(double x, Format f, int width, Use use) {
  if (!std::isfinite(x)) return "ERR";
  int d = f.decimals;
  switch (f.cls) {
    case kGeneral: return shc::GeneralText(x, use == Use::Paint ? width : 0);
    case kTimeSeconds:
    case kTimeMinutes:
    case kTimeSecondsIntl:
    case kTimeMinutesIntl: return TimeText(x, f.cls);
    case kDayMonthYear:
    case kDayMonth:
    case kMonthYear:
    case kShortDate:
    case kShortDayMonth:
    case kYear:
    case kDayMonthToo: {
      std::string s;
      if (DateText(x, f.cls, &s)) return s;
      return shc::GeneralText(x, use == Use::Paint ? width : 0);  // no day number
    }
    case kScientific: return shc::ScientificText(x, d);
    case kCurrency: {
      std::string s = shc::AddCommas(shc::FixedText(std::fabs(x), d), d);
      return x < 0 ? "($" + s + ")" : "$" + s;
    }
    case kPercent: return shc::FixedText(x * 100, d) + "%";
    case kComma: return shc::AddCommas(shc::FixedText(x, d), d);
    default: return shc::FixedText(x, d);  // kFixed and the codes without a form of their own
  }
}

// The info line's format tag: "(F2)", "(C0)", or nothing for the classes without a letter.
std::string FormatTag(Format f) {
  switch (f.cls) {
    case kFixed: return Printf("(F%d)", f.decimals);
    case kScientific: return Printf("(S%d)", f.decimals);
    case kCurrency: return Printf("(C%d)", f.decimals);
    case kPercent: return Printf("(P%d)", f.decimals);
    case kComma: return Printf("(,%d)", f.decimals);
    default: return {};
  }
}

struct LabelText {
  BYTE prefix;
  std::string_view text;
};

// A label's or a string result's prefix and text, which ends at a NUL or with the record.
LabelText ReadLabel(const shc::Record& rec) {
  tess::ByteCursor c = rec.body;
  c.seek(kCellValueAt);
  LabelText out{c.u8(), {}};
  std::string_view rest = c.bytes(c.remaining());
  out.text = rest.substr(0, rest.find('\0'));
  return out;
}

// The value of a number, integer or formula cell; false when the record is too short.
bool ReadValue(const shc::Record& rec, double* x) {
  tess::ByteCursor c = rec.body;
  c.seek(kCellValueAt);
  if (rec.type == kInteger) {
    *x = c.s16le();
    return c.ok();
  }
  *x = c.f64le();
  if (!c.ok()) return false;
  if (rec.type == kFormula && !std::isfinite(*x) && c.u8At(kResultTopAt) == 0x7F) {
    BYTE kind = c.u8At(kResultKindAt);
    c.seek(kCellValueAt);
    int32_t whole = c.s32le();
    *x = kind == kResultInteger ? whole : 0;
  }
  return true;
}

// The text of the cell record `rec` and its alignment.
uint16_t CellText(WndDataStruct* r, const shc::Record& rec, int width, Use use, std::string* out) {
  tess::ByteCursor c = rec.body;
  Format f = CellFormat(r, c.u16leAt(kCellStyleAt));
  switch (rec.type) {
    case kInteger:
    case kNumber:
    case kFormula: {
      double x;
      if (!ReadValue(rec, &x)) return ALIGN_LEFT;
      if (use == Use::Contents) {
        std::string value = rec.type == kInteger   ? Printf("%d", static_cast<int>(x))
                            : rec.type == kFormula ? std::string("Formula")
                                                   : shc::GeneralText(x, 0);
        *out = FormatTag(f) + " " + value;
        return ALIGN_LEFT;
      }
      *out = NumberText(x, f, width, use);
      if (use == Use::Paint && static_cast<int>(out->size()) > width)
        *out = std::string(static_cast<size_t>(width), '*');
      return IsDateOrTime(f.cls) ? ALIGN_LEFT : ALIGN_RIGHT;
    }
    case kLabel:
    case kString: {
      LabelText label = ReadLabel(rec);
      bool known = label.prefix == '\'' || label.prefix == '"' || label.prefix == '^' ||
                   label.prefix == '\\';
      if (use == Use::Contents) {
        *out = known ? std::string(1, static_cast<char>(label.prefix)) : std::string();
        out->append(label.text);
        return ALIGN_LEFT;
      }
      *out = label.text;
      if (use == Use::Value) return ALIGN_LEFT;
      switch (label.prefix) {
        case '"': return ALIGN_RIGHT;
        case '^': return ALIGN_CENTRE;
        case '\\':
          // A repeating label fills its cell with its first character.
          *out = label.text.empty() ? std::string()
                                    : std::string(static_cast<size_t>(width), label.text[0]);
          return ALIGN_LEFT;
        default: return ALIGN_LEFT;  // "'", and a prefix of 0 or one of no meaning
      }
    }
    default: return ALIGN_LEFT;
  }
}

bool TakeBof(WndDataStruct* r, const shc::Record& rec) {
  tess::ByteCursor c = rec.body;
  uint16_t version = c.u16le();
  if (rec.type != kBof || !c.ok()) {
    TessSetRefusal(TESS_REFUSE_NOT_FORMAT,
                   "the file does not begin with a Quattro Pro beginning-of-file record");
    return false;
  }
  if (version != kVersionWb1 && version != kVersionWb2) {
    TessSetRefusal(TESS_REFUSE_UNSUPPORTED,
                   "version 0x%04X of the Quattro Pro record format is not read (only .wb1 "
                   "and .wb2 notebooks)",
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
  return type == kPassword;
}

bool TakeHeaderRecord(WndDataStruct* r, const shc::Record& rec, shc::ScanState* state) {
  tess::ByteCursor c = rec.body;
  switch (rec.type) {
    case kExtent: {
      if (state->extent) return true;  // the first extent sized the index
      BYTE lastCol = c.u8At(kExtentLastColAt);
      BYTE lastPage = c.u8At(kExtentLastPageAt);
      uint16_t lastRow = c.u16leAt(kExtentLastRowAt);
      if (!c.ok()) {
        TessSetRefusal(TESS_REFUSE_DAMAGED, "the extent record is too short");
        return false;
      }
      r->NumPages = static_cast<int16_t>(lastPage + 1);
      state->extent =
          shc::SizeIndex(r, lastCol, lastRow == 0 || lastRow > kLastRowCap ? kLastRowCap : lastRow);
      return state->extent;
    }
    case kStyle: {
      BYTE code = c.u8();
      if (c.ok() && r->Formati < kCellFormatSlots) r->CellData.CellFormats[r->Formati++] = code;
      return true;
    }
    case kPageBegin: {
      BYTE page = c.u8();
      if (c.ok()) state->section = page;
      return true;
    }
    case kColumnWidth: TakeColumnWidth(r, rec, state->section); return true;
    default: return true;
  }
}

constexpr shc::HeaderScan kHeaderScan = {
    "notebook",
    TakeBof,
    "the file does not begin with a Quattro Pro beginning-of-file record",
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
  shc::Record rec;
  // The first cell stands among the records of the page GetFormat's walk ended in.
  int section = -1;
  while (shc::ReadRecord(r, &rec) == shc::ReadResult::Ok && rec.type != kEof) {
    tess::ByteCursor c = rec.body;
    if (IsCellRecord(rec.type) && c.size() >= kCellAddressBytes) {
      BYTE col = c.u8();
      BYTE page = c.u8At(kCellPageAt);
      uint16_t row = c.u16leAt(kCellRowAt);
      if (section < 0) section = page;
      if (page == r->Page && row <= r->LastRow) {
        // A string record stands for the formula of its cell: it takes that cell's place.
        shc::InsertCell(r, row, col, rec.pos);
        if (col > r->LastCol) r->LastCol = col;
      }
    } else if (rec.type == kPageBegin) {
      BYTE page = c.u8();
      if (c.ok()) section = page;
    } else if (rec.type == kColumnWidth) {
      TakeColumnWidth(r, rec, section);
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

}  // namespace zkqpw
