// Plain Works database files. The file is the record stream itself; cell records carry their
// own format:
//
//   cells: +0 format byte (bits 4..6 the format code, bits 0..3 the decimals; bit 7 unused),
//          +1 field (16), +3 record (16), then by type:
//   0x000C  blank                -
//   0x000D  integer              +5 signed 16 bits
//   0x000E  number               +5 IEEE double
//   0x000F  text                 +5 alignment prefix, +6 the text up to a NUL
//   0x0010  formula              +5 its last value (IEEE double), then the formula
//   0x0018, 0x0033               indexed; they hold nothing this reader shows
//
// Format codes: 0, 5, 6 fixed; 1 exponential; 2 currency; 3 percent; 4 comma; 7 by the
// decimals: 1 a time of day, 2 a date, 15 general, any other nothing.
#include "zkwdb.h"

#include <cmath>
#include <cstring>

#include "frame/frame.h"
#include "sheetcore.h"

namespace zkwdb {
namespace {

constexpr size_t kFormatAt = 0;
constexpr size_t kFieldAt = 1;
constexpr size_t kRecordAt = 3;
constexpr size_t kValueAt = 5;
constexpr size_t kTextAt = 6;

bool IsCell(uint16_t type) {
  return wdb::IsCommonCell(type);
}

int64_t ReadAt(DBDataStruct* r, uint64_t pos, void* out, size_t want, uint64_t* length) {
  OFSTRUCT of;
  HFILE f = OpenFile(r->ViewFile, &of, OF_READ | OF_SHARE_DENY_NONE);
  if (f == HFILE_ERROR) return -1;
  int64_t len = TessFileLength(f);
  int64_t got = len < 0 ? -1 : TessReadAt(f, pos, out, want);
  _lclose(f);
  if (got >= 0) *length = static_cast<uint64_t>(len);
  return got;
}

// The decimals' suffix of an integer: "" or "." and that many zeros.
std::string Zeros(int d) {
  return d == 0 ? std::string() : "." + std::string(d, '0');
}

std::string IntegerText(int v, int k, int d) {
  switch (k) {
    case 1: return shc::ScientificText(v, d) + " ";
    case 2: return wdb::Currency(shc::AddCommas(std::to_string(std::abs(v)) + Zeros(d), d), v > 0);
    case 3: return std::to_string(v * 100) + Zeros(d) + "%";
    case 4: return shc::AddCommas(std::to_string(v) + Zeros(d), d);
    case 7: return std::to_string(v);
    default: return std::to_string(v) + Zeros(d);
  }
}

std::string DateText(double x) {
  DateStruct dt;
  if (!shc::FillDateStruct(std::trunc(x), &dt)) return shc::GeneralText(x, 0);
  return wdb::Printf("%02d/%02d/%02d", dt.mon, dt.day, dt.year % 100);
}

std::string NumberText(double x, int k, int d) {
  if (!std::isfinite(x)) return "ERR";
  switch (k) {
    case 1: return shc::ScientificText(x, d);
    case 2: return wdb::Currency(shc::AddCommas(shc::FixedText(std::fabs(x), d), d), x > 0);
    case 3: return shc::FixedText(x * 100, d) + "%";
    case 4: return shc::AddCommas(shc::FixedText(x, d), d);
    case 7:
      switch (d) {
        case 1: return wdb::TwelveHourTime(x, false);
        case 2: return DateText(x);
        case 15: return shc::GeneralText(x, 0);
        default: return {};
      }
    default: return shc::FixedText(x, d);
  }
}

// The copy's tag of a format: "(C2)", or nothing for the codes without a letter.
std::string Tag(int k, int d) {
  static constexpr char kLetters[] = "FSCP,   ";
  if (kLetters[k] == ' ') return {};
  return wdb::Printf("(%c%d)", kLetters[k], d);
}

int ClientChars(const DBDataStruct* r) {
  RECT rc{};
  if (r->hWndView != nullptr) GetClientRect(r->hWndView, &rc);
  return r->CharWidth > 0 ? rc.right / r->CharWidth : kDbDispChars - 1;
}

wdb::CellText Text(DBDataStruct* r, const wdb::Record& rec, int field, wdb::Use use) {
  tess::ByteCursor c = rec.data;
  uint8_t format = c.u8At(kFormatAt);
  const int k = (format >> 4) & 7;
  const int d = format & 15;
  wdb::CellText t;
  switch (rec.type) {
    case wdb::kBlank: return t;
    case wdb::kText: {
      if (use == wdb::Use::Display) {
        char prefix = static_cast<char>(rec.data.peek8(kValueAt));
        int width = field < r->NumFields ? r->FieldTable[field].Width : 0;
        return wdb::PrefixedText(prefix, wdb::StoredText(rec, kTextAt), width);
      }
      // Copied with the prefix, as stored, cut to the window's width; searched whole.
      std::string_view s = wdb::StoredText(rec, kValueAt);
      size_t w =
          use == wdb::Use::Search ? s.size() : static_cast<size_t>(std::max(ClientChars(r), 0));
      t.text = s.substr(0, std::min(s.size(), w));
      return t;
    }
    default: break;
  }
  bool valued = rec.type == wdb::kInteger || rec.type == wdb::kNumber || rec.type == wdb::kFormula;
  if (valued && use != wdb::Use::Field) {
    t.drawn = true;
    t.align = wdb::Align::Right;
    if (rec.type == wdb::kInteger) {
      c.seek(kValueAt);
      int16_t v = c.s16le();
      if (c.ok()) t.text = IntegerText(v, k, d);
    } else {
      c.seek(kValueAt);
      double v = c.f64le();
      if (c.ok()) t.text = NumberText(v, k, d);
    }
    return t;
  }
  // The copy's text: the format's tag and the stored value.
  std::string value;
  c.seek(kValueAt);
  if (rec.type == wdb::kInteger) {
    int16_t v = c.s16le();
    if (c.ok()) value = std::to_string(v);
  } else if (rec.type == wdb::kNumber) {
    double v = c.f64le();
    if (c.ok()) value = wdb::Printf("%g", v);
  } else if (rec.type == wdb::kFormula) {
    value = "Formula";
  }
  t.text = Tag(k, d) + " " + value;
  return t;
}

}  // namespace

const wdb::Format kFormat = {ReadAt, IsCell, kFieldAt, kRecordAt, nullptr, Text, false};

DB_READER_BIND(kFormat)

}  // namespace zkwdb
