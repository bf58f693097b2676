// Works 3 databases: the record stream is the stream "MN0" of a compound file. The fields'
// formats come in header records, one per field in field order, and the cells name them by
// index:
//
//   0x545A  field format         +0 format byte: bits 0..2 the format code, bits 5..7 the
//                                decimals (numbers) or the style (times and dates)
//   cells: +0 field (16), +2 record (16), then by type:
//   0x000E  number               +4 format index (16), +6 IEEE double
//   0x0010  formula              as a number: its last value
//   0x000F  text                 +5 alignment prefix, +6 the text up to a NUL
//   0x545B  compact number       +4 format index (16), +6 the compact number (32)
//   0x000C, 0x000D, 0x0018, 0x0033  indexed; they hold nothing this reader shows
//
// Format codes: 0 and 7 fixed; 1 exponential; 2 currency; 3 percent; 4 comma; 5 a time of day
// (style 2 and 3 twelve-hour, 4 and 5 twenty-four-hour, 3 and 5 with seconds); 6 a date (style
// 1 "Jan  1, 1995", 2 "1/95", 3 "Jan 1995", 4 "1/1", 5 "Jan 1", 7 "Jan", else "1/1/95").
#include "zkwdb3.h"

#include <tess/storage.h>

#include <cmath>
#include <cstring>

#include "frame/frame.h"
#include "sheetcore.h"

namespace zkwdb3 {
namespace {

constexpr uint16_t kFieldFormat = 0x545A;
constexpr uint16_t kCompact = 0x545B;

constexpr size_t kFieldAt = 0;
constexpr size_t kRecordAt = 2;
constexpr size_t kFormatIndexAt = 4;
constexpr size_t kPrefixAt = 5;
constexpr size_t kValueAt = 6;

constexpr const char* kStream = "MN0";

bool IsCell(uint16_t type) {
  return wdb::IsCommonCell(type) || type == kCompact;
}

// Opens the compound file and its stream for this read alone, and releases both.
int64_t ReadAt(DBDataStruct* r, uint64_t pos, void* out, size_t want, uint64_t* length) {
  tess::StorageRef<IStorage> storage;
  HRESULT hr = StgOpenStorage(r->ViewFile, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                              storage.out());
  if (FAILED(hr)) {
    char why[256];
    TessGetStorageError(why, sizeof why);
    TessSetRefusal(hr == STG_E_FILEALREADYEXISTS ? TESS_REFUSE_NOT_FORMAT : TESS_REFUSE_CANT_OPEN,
                   "the file is not a readable compound file (%s)", why);
    return -1;
  }
  tess::StorageRef<IStream> stream;
  hr = storage->OpenStream(kStream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.out());
  if (FAILED(hr)) {
    TessSetRefusal(hr == STG_E_FILENOTFOUND ? TESS_REFUSE_NOT_FORMAT : TESS_REFUSE_DAMAGED,
                   "the compound file holds no database stream \"%s\"", kStream);
    return -1;
  }
  STATSTG st{};
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<int64_t>(pos);
  if (FAILED(stream->Stat(&st, STATFLAG_NONAME)) ||
      FAILED(stream->Seek(at, STREAM_SEEK_SET, nullptr))) {
    TessSetRefusal(TESS_REFUSE_DAMAGED, "the database stream cannot be read");
    return -1;
  }
  ULONG got = 0;
  if (FAILED(stream->Read(out, static_cast<ULONG>(want), &got))) {
    TessSetRefusal(TESS_REFUSE_DAMAGED, "the database stream cannot be read");
    return -1;
  }
  *length = st.cbSize.QuadPart;
  return got;
}

// Format records give the fields' formats in order, as many as the table holds.
void HeaderRecord(DBDataStruct* r, const wdb::Record& rec) {
  if (rec.type != kFieldFormat || rec.length < 1) return;
  if (r->NumFieldFormats >= static_cast<int>(sizeof r->FieldFormats)) return;
  r->FieldFormats[r->NumFieldFormats++] = rec.data.peek8(0);
}

std::string TimeText(double x, int style) {
  TimeStruct t;
  shc::FillTimeStruct(x, &t);
  switch (style) {
    case 2: return wdb::TwelveHourTime(x, false);
    case 3: return wdb::TwelveHourTime(x, true);
    case 4: return wdb::Printf("%d:%02d", t.Hours, t.Min);
    case 5: return wdb::Printf("%d:%02d:%02d", t.Hours, t.Min, t.Sec);
    default: return shc::FixedText(x, 0);
  }
}

std::string DateText(double x, int style) {
  DateStruct d;
  if (!shc::FillDateStruct(std::trunc(x), &d)) return shc::GeneralText(x, 0);
  const int yy = d.year % 100;
  switch (style) {
    case 1: return wdb::Printf("%s %2d, %d", d.month, d.day, d.year + 1900);
    case 2: return wdb::Printf("%2d/%02d", d.mon, yy);
    case 3: return wdb::Printf("%s %d", d.month, d.year + 1900);
    case 4: return wdb::Printf("%2d/%d", d.mon, d.day);
    case 5: return wdb::Printf("%s %d", d.month, d.day);
    case 7: return d.month;
    default: return wdb::Printf("%d/%d/%02d", d.mon, d.day, yy);
  }
}

std::string NumberText(double x, uint8_t format) {
  if (!std::isfinite(x)) return "ERR";
  const int k = format & 7;
  const int s = (format >> 5) & 7;
  switch (k) {
    case 1: return shc::ScientificText(x, s);
    case 2: return wdb::Currency(shc::AddCommas(shc::FixedText(std::fabs(x), s), s), x > 0);
    case 3: return shc::FixedText(x * 100, s) + "%";
    case 4: return shc::AddCommas(shc::FixedText(x, s), s);
    case 5: return TimeText(x, s);
    case 6: return DateText(x, s);
    default: return shc::FixedText(x, s);
  }
}

wdb::CellText Text(DBDataStruct* r, const wdb::Record& rec, int field, wdb::Use use) {
  wdb::CellText t;
  tess::ByteCursor c = rec.data;
  switch (rec.type) {
    case wdb::kText: {
      std::string_view s = wdb::StoredText(rec, kValueAt);
      if (use != wdb::Use::Display) {
        t.text = s;
        return t;
      }
      int width = field < r->NumFields ? r->FieldTable[field].Width : 0;
      return wdb::PrefixedText(static_cast<char>(rec.data.peek8(kPrefixAt)), s, width);
    }
    case wdb::kNumber:
    case wdb::kFormula:
    case kCompact: {
      uint16_t index = c.u16leAt(kFormatIndexAt);
      double v;
      if (rec.type == kCompact) {
        uint32_t bits = c.u32le();
        v = CompactValue(bits);
      } else {
        v = c.f64le();
      }
      if (!c.ok()) return t;
      t.drawn = true;
      t.align = wdb::Align::Right;
      // An index past the formats the file gave has no format: the value as General shows it.
      t.text = index < r->NumFieldFormats ? NumberText(v, r->FieldFormats[index])
                                          : shc::GeneralText(v, 0);
      return t;
    }
    default: return t;
  }
}

}  // namespace

double CompactValue(uint32_t v) {
  double x;
  if (v & 2u) {
    x = static_cast<double>(static_cast<int32_t>(v) >> 2);
  } else {
    uint64_t bits = uint64_t{v & ~3u} << 32;
    std::memcpy(&x, &bits, sizeof x);
  }
  return (v & 1u) ? x / 100 : x;
}

const wdb::Format kFormat = {ReadAt, IsCell, kFieldAt, kRecordAt, HeaderRecord, Text, true};

DB_READER_BIND(kFormat)

}  // namespace zkwdb3
