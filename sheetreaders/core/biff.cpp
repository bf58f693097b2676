/*
 * Turns the bytes of records into cell values and those into display text. DecodeCell filters by
 * IsCellRecord, reads the position and attributes, then the value; a formula with a text result
 * comes out as FormulaString, and the caller must then use FollowingString to fetch the text.
 * MULRK records take another path: ReadMulRk gives the count that bounds the calls to MulRkCell.
 * The file's formats hang on the open record's FileData, and ValueText joins a decoded value with
 * one of them.
 */
#include "biff.h"

#include <cstring>

namespace shc::biff {

double RkValue(uint32_t rk) {
  double v;
  if (rk & 2) {
    // The shift is done on the signed type so that negative integers keep their sign. For example
    // 0x134B has both flag bits set: 0x134B >> 2 is 1234, and the division below gives 12.34.
    v = static_cast<double>(static_cast<int32_t>(rk) >> 2);
  } else {
    // The two flag bits are masked off so they don't leak into the double: 0x3FF00001 becomes 1.0
    // here and 0.01 after the division.
    uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&v, &bits, sizeof v);
  }
  return (rk & 1) ? v / 100 : v;
}

const char* BoolErrText(uint8_t value, bool isError) {
  if (!isError) return value ? "TRUE" : "FALSE";
  switch (value) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return "";
  }
}

// The cursor is a copy, so the caller's own stays in front of the 8 bytes. A double with 0xFFFF on
// top would be a NaN, so no ordinary number is taken for a marker.
FormulaResult DecodeFormulaResult(tess::ByteCursor c) {
  size_t at = c.pos();
  uint16_t top = c.u16leAt(at + 6);
  c.seek(at);
  if (top != 0xFFFF) return {FormulaResult::Number, c.f64le(), 0};
  uint8_t kind = c.u8At(at);
  uint8_t value = c.u8At(at + 2);
  switch (kind) {
    case 0: return {FormulaResult::String, 0, 0};
    case 1: return {FormulaResult::Boolean, 0, value};
    case 2: return {FormulaResult::Error, 0, value};
    default: return {FormulaResult::Empty, 0, 0};
  }
}

std::string_view CountedText(tess::ByteCursor* c, int lengthBytes) {
  size_t n = lengthBytes == 1 ? c->u8() : c->u16le();
  if (!c->ok()) return {};
  // An overlong length is cut, not treated as a failure; only a missing length field leaves the
  // cursor failed, which makes DecodeCell reject the record.
  if (n > c->remaining()) n = c->remaining();
  return c->bytes(n);
}

bool IsCellRecord(uint16_t type, int biff) {
  switch (type) {
    case kBlank2:
    case kInteger2:
    case kNumber2:
    case kLabel2:
    case kBoolErr2:
    case kFormula2:
    case kBlank:
    case kNumber:
    case kLabel:
    case kBoolErr:
    case kRk: return true;
    // FORMULA changes its type number between versions, so these two count only in their own;
    // kFormula2 is accepted above for every version because BIFF5 uses it again.
    case kFormula3: return biff == 3;
    case kFormula4: return biff == 4;
    case kRString: return biff >= 5;
    default: return false;
  }
}

bool DecodeCell(const Record& rec, int biff, CellValue* out) {
  if (!IsCellRecord(rec.type, biff)) return false;
  tess::ByteCursor c = rec.body;
  CellValue v;
  v.row = c.u16le();
  v.col = c.u16le();
  // BIFF2 records keep three attribute bytes; BIFF5's FORMULA shares BIFF2's type number but
  // has the later layout.
  v.biff2 =
      (rec.type & 0xFF00) == 0 && rec.type != kRString && !(rec.type == kFormula2 && biff >= 5);
  if (v.biff2) {
    c.u8();
    v.format = c.u8() & 0x3F;
    v.align = c.u8() & 0x07;
  } else {
    v.xf = c.u16le();
  }
  if (!c.ok()) return false;
  // The low byte alone joins a BIFF2 record with its later forms, so 0x0006, 0x0206 and 0x0406
  // share one case. This is unambiguous only because IsCellRecord has already turned away other
  // types with the same low byte.
  switch (rec.type & 0xFF) {
    case kBlank2: v.kind = CellValue::Blank; break;
    case kInteger2:
      v.kind = CellValue::Number;
      v.number = c.u16le();  // BIFF2 integers are unsigned 16 bits
      break;
    case kNumber2 & 0xFF:
      v.kind = CellValue::Number;
      v.number = c.f64le();
      break;
    case kRk & 0xFF:
      v.kind = CellValue::Number;
      v.number = RkValue(c.u32le());
      break;
    case kLabel2 & 0xFF:
    case kRString & 0xFF:
      v.kind = CellValue::Text;
      v.text = CountedText(&c, v.biff2 ? 1 : 2);
      break;
    case kBoolErr2 & 0xFF: {
      v.value = c.u8();
      bool error = c.u8() != 0;
      v.kind = error ? CellValue::Error : CellValue::Boolean;
      break;
    }
    case kFormula2 & 0xFF: {
      v.formula = true;
      FormulaResult res = DecodeFormulaResult(c);
      // DecodeFormulaResult worked on a copy, so the result is stepped over here.
      c.skip(8);
      v.value = res.value;
      v.number = res.number;
      switch (res.kind) {
        case FormulaResult::Number: v.kind = CellValue::Number; break;
        case FormulaResult::String: v.kind = CellValue::FormulaString; break;
        case FormulaResult::Boolean: v.kind = CellValue::Boolean; break;
        case FormulaResult::Error: v.kind = CellValue::Error; break;
        // `text` is still the default empty view, so the cell shows as an empty text and needs no
        // STRING record.
        case FormulaResult::Empty: v.kind = CellValue::Text; break;
      }
      break;
    }
    default: return false;
  }
  if (!c.ok()) return false;
  *out = v;
  return true;
}

bool FollowingString(WndDataStruct* r, const Record& formula, std::string* out) {
  Record rec = formula;
  // The records a formula may bring along before its text.
  for (int hops = 0; hops < 4; hops++) {
    // Steps past the formula on the first turn, then past each record skipped. Four records are
    // read at most, so the STRING may have up to three others before it.
    Advance(r, rec);
    if (ReadRecord(r, &rec) != ReadResult::Ok) return false;
    switch (rec.type) {
      case kArray2:
      case kArray:
      case kShrFmla:
      case kShrFmla5:
      case kTable2:
      case kTable: continue;
      case kString2:
      case kString: {
        tess::ByteCursor c = rec.body;
        std::string_view text = CountedText(&c, rec.type == kString2 ? 1 : 2);
        // Copied, since the view ends with the next move of the window. For the same reason a
        // CellValue's `text` taken before this call must not be used after it.
        out->assign(text);
        return true;
      }
      default: return false;
    }
  }
  return false;
}

namespace {
// Row, first column, then `each` bytes a cell and the last column.
bool ReadMultiple(tess::ByteCursor body, size_t each, MulRk* out) {
  if (body.size() < 6 + each) return false;
  out->row = body.u16le();
  out->firstCol = body.u16le();
  if (!body.ok() || out->firstCol >= kMaxColumns) return false;
  // The count comes from the body's size, not from the stored last column; the 6 bytes are row,
  // first column and last column. A MULRK body of 24 bytes gives (24 - 6) / 6 = 3 cells, and an
  // incomplete trailing cell is dropped.
  int count = static_cast<int>((body.size() - 6) / each);
  if (count > kMaxColumns - out->firstCol) count = kMaxColumns - out->firstCol;
  out->count = count;
  return true;
}
}  // namespace

bool ReadMulRk(tess::ByteCursor body, MulRk* out) {
  return ReadMultiple(body, 6, out);
}

bool ReadMulBlank(tess::ByteCursor body, MulRk* out) {
  return ReadMultiple(body, 2, out);
}

bool MulRkCell(tess::ByteCursor body, int i, uint16_t* xf, double* value) {
  if (i < 0) return false;
  // Pairs start after row and first column, so pair 2 is at 4 + 2 * 6 = 16. On a short body *xf is
  // already overwritten when false is returned, while *value is untouched.
  body.seek(4 + static_cast<size_t>(i) * 6);
  *xf = body.u16le();
  uint32_t rk = body.u32le();
  if (!body.ok()) return false;
  *value = RkValue(rk);
  return true;
}

uint16_t CellAlignment(int xfAlignment, bool number) {
  switch (xfAlignment) {
    case 0: return number ? ALIGN_RIGHT : ALIGN_LEFT;
    case 2:
    case 6: return ALIGN_CENTRE;
    case 3: return ALIGN_RIGHT;
    // Fill and justified are drawn as left, like any unknown code.
    default: return ALIGN_LEFT;
  }
}

// ---- Formats of the open file --------------------------------------------------------------

const NumberFormat& BuiltinFormat(int number) {
  // Built once, on the first call, so the references handed out stay valid from then on. Numbers
  // outside 0..49 share entry 0.
  static const std::vector<NumberFormat> kTable = [] {
    std::vector<NumberFormat> t;
    for (int i = 0; i < 50; i++) {
      const char* text = BuiltinFormatText(i);
      t.push_back(ClassifyFormat(text ? text : "General"));
    }
    return t;
  }();
  return kTable[number >= 0 && number < 50 ? static_cast<size_t>(number) : 0];
}

void FileFormats::AddFormat(uint16_t number, std::string_view text) {
  formats_[number] = ClassifyFormat(text);
}

const NumberFormat& FileFormats::Format(uint16_t number) const {
  auto it = formats_.find(number);
  if (it != formats_.end()) return it->second;
  return BuiltinFormat(number);
}

namespace {
void FreeFormats(WndDataStruct* r) {
  delete static_cast<FileFormats*>(r->FileData);
  r->FileData = nullptr;
}
}  // namespace

FileFormats* FileFormatsOf(WndDataStruct* r) {
  // The release function's address doubles as a type tag: FileData is cast only when it was stored
  // by NewFileFormats, so data of another kind gives nullptr.
  return r->FreeFileData == &FreeFormats ? static_cast<FileFormats*>(r->FileData) : nullptr;
}

FileFormats* TakeFileFormats(WndDataStruct* r) {
  if (FileFormats* f = FileFormatsOf(r)) return f;
  return NewFileFormats(r);
}

FileFormats* NewFileFormats(WndDataStruct* r) {
  // Must come before the two fields are overwritten, or the old data could no longer be released.
  // Pointers to an earlier table, and references to its formats, end here.
  ReleaseFileData(r);
  auto* f = new FileFormats;
  r->FileData = f;
  r->FreeFileData = &FreeFormats;
  return f;
}

std::string ValueText(const CellValue& v, const NumberFormat& f, bool date1904, int generalChars) {
  switch (v.kind) {
    case CellValue::Number: return FormatNumber(v.number, f, date1904, generalChars);
    case CellValue::Boolean: return BoolErrText(v.value, false);
    case CellValue::Error: return BoolErrText(v.value, true);
    case CellValue::Text: return std::string(v.text);
    // Blank cells have no text, and a FormulaString also gives an empty one here: its characters
    // come from FollowingString.
    default: return {};
  }
}

}  // namespace shc::biff
