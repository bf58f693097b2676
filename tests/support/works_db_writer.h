// Writes Works databases for tests: the plain files of the early versions (the record stream is
// the whole file) and the later ones whose record stream is the "MN0" stream of a compound file.
// Link `tess_test_support` and include "support/works_db_writer.h".
//
// Both are a sequence of records, each a 16-bit little-endian type, a 16-bit length and that
// many bytes of data. The records both share:
//
//   0x0006  header        +4 fields - 1 (16), +6 records - 1 (16)
//   0x0008  field width   +0 field (16), +2 width in characters (8)
//   0x000B  field name    the name, NUL-terminated (names go to the fields in their order)
//   0x0001  end
//
// Plain files begin with two leading records (0x5420 and 0x5405, two bytes each: the published
// signature 20 54 02 00 00 00 05 54 02 00) and keep each cell's format in its own header:
//   +0 format byte (bits 4..6 format code, bits 0..3 decimals), +1 field (16), +3 record (16),
//   then 0x000C blank, 0x000D +5 signed 16-bit integer, 0x000E +5 double, 0x000F +5 alignment
//   prefix and +6 text up to a NUL, 0x0010 +5 the formula's last value (then the formula).
//
// MN0 streams give each field's format in a 0x545A record (+0 format byte: bits 0..2 format
// code, bits 5..7 decimals or sub-style; one record per field, in field order) and their cells
// start with +0 field (16), +2 record (16): 0x000E and 0x0010 +4 format index (16) and +6 a
// double, 0x000F +5 alignment prefix and +6 text, 0x545B +4 format index and +6 a 32-bit compact
// number (bit 1: an integer in the upper 30 bits, else the upper half of a double; bit 0: then
// divided by 100). The compound file holds the streams CompObj, MM and MN0 and a storage MatOST.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "support/compound_writer.h"

namespace tesstest {

// The record stream both kinds of database share (`Self` is the writer, so that calls chain).
template <class Self>
class WorksRecordStream {
 public:
  static constexpr uint16_t kEnd = 0x0001, kHeader = 0x0006, kFieldWidth = 0x0008,
                            kFieldName = 0x000B, kBlank = 0x000C, kInteger = 0x000D,
                            kNumber = 0x000E, kText = 0x000F, kFormula = 0x0010;

  // Any record; `data` longer than 65,535 bytes is cut (the length field has 16 bits).
  Self& Record(uint16_t type, std::string_view data) {
    size_t n = data.size() > 0xFFFF ? 0xFFFF : data.size();
    Put16(&bytes_, type);
    Put16(&bytes_, static_cast<uint16_t>(n));
    bytes_.append(data.substr(0, n));
    return self();
  }
  // A record whose length field says `length` whatever follows (for damaged files).
  Self& RawHeader(uint16_t type, uint16_t length) {
    Put16(&bytes_, type);
    Put16(&bytes_, length);
    return self();
  }
  Self& Append(std::string_view bytes) {
    bytes_.append(bytes);
    return self();
  }
  // The header record of `fields` fields and `records` records (both from 1; 65,536 records is
  // the most the 16-bit field holds).
  Self& Header(uint32_t fields, uint32_t records) {
    std::string d(8, '\0');
    Patch16(&d, 4, static_cast<uint16_t>(fields - 1));
    Patch16(&d, 6, static_cast<uint16_t>(records - 1));
    return Record(kHeader, d);
  }
  Self& FieldWidth(uint16_t field, uint8_t width) {
    std::string d(3, '\0');
    Patch16(&d, 0, field);
    d[2] = static_cast<char>(width);
    return Record(kFieldWidth, d);
  }
  // The name record as the files have it: the name, a NUL, padding to 24 bytes.
  Self& FieldName(std::string_view name) {
    std::string d(name);
    d += '\0';
    if (d.size() < 24) d.resize(24, '\0');
    return Record(kFieldName, d);
  }
  Self& End() { return Record(kEnd, {}); }

  const std::string& bytes() const { return bytes_; }

  static void Put16(std::string* s, uint16_t v) {
    s->push_back(static_cast<char>(v & 0xFF));
    s->push_back(static_cast<char>(v >> 8));
  }
  static void Patch16(std::string* s, size_t at, uint16_t v) {
    (*s)[at] = static_cast<char>(v & 0xFF);
    (*s)[at + 1] = static_cast<char>(v >> 8);
  }
  static void Patch32(std::string* s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*s)[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  static void PatchDouble(std::string* s, size_t at, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) (*s)[at + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  }

 protected:
  Self& self() { return static_cast<Self&>(*this); }
  std::string bytes_;
};

// A plain Works database file.
class WorksDbWriter : public WorksRecordStream<WorksDbWriter> {
 public:
  // The format byte of a cell: format code 0..7 (0 fixed, 1 exponential, 2 currency, 3 percent,
  // 4 comma, 5 and 6 plain, 7 date/time by the decimals) and 0..15 decimals.
  static uint8_t Format(int code, int decimals) {
    return static_cast<uint8_t>(((code & 7) << 4) | (decimals & 15));
  }

  // Starts with the two leading records every plain file has.
  WorksDbWriter() {
    Record(0x5420, std::string(2, '\0'));
    Record(0x5405, std::string(2, '\0'));
  }

  WorksDbWriter& Blank(uint16_t field, uint16_t record, uint8_t format = 0) {
    Record(kBlank, Cell(format, field, record, 0));
    return *this;
  }
  WorksDbWriter& Integer(uint16_t field, uint16_t record, int16_t v, uint8_t format = 0) {
    std::string d = Cell(format, field, record, 2);
    Patch16(&d, 5, static_cast<uint16_t>(v));
    Record(kInteger, d);
    return *this;
  }
  WorksDbWriter& Number(uint16_t field, uint16_t record, double v, uint8_t format = 0) {
    std::string d = Cell(format, field, record, 8);
    PatchDouble(&d, 5, v);
    Record(kNumber, d);
    return *this;
  }
  // The formula's last value, then a few bytes standing for the formula itself.
  WorksDbWriter& Formula(uint16_t field, uint16_t record, double v, uint8_t format = 0) {
    std::string d = Cell(format, field, record, 8);
    PatchDouble(&d, 5, v);
    d += std::string("\x03\x00\x01\x02\x03", 5);
    Record(kFormula, d);
    return *this;
  }
  // `prefix`: '\'' left, '"' right, '^' centred, '\\' repeated.
  WorksDbWriter& Text(uint16_t field, uint16_t record, std::string_view text, char prefix = '\'',
                      uint8_t format = 0) {
    std::string d = Cell(format, field, record, 0);
    d += prefix;
    d.append(text);
    d += '\0';
    Record(kText, d);
    return *this;
  }

  // A cell record of any type: the cell header and `rest` after it.
  WorksDbWriter& CellRecord(uint16_t type, uint16_t field, uint16_t record, std::string_view rest,
                            uint8_t format = 0) {
    std::string d = Cell(format, field, record, 0);
    d.append(rest);
    Record(type, d);
    return *this;
  }

  void Save(const std::string& path) const { CompoundWriter::WriteFile(path, bytes_); }

 private:
  static std::string Cell(uint8_t format, uint16_t field, uint16_t record, size_t value) {
    std::string d(5 + value, '\0');
    d[0] = static_cast<char>(format);
    Patch16(&d, 1, field);
    Patch16(&d, 3, record);
    return d;
  }
};

// The MN0 stream of a later Works database, and the compound file that holds it.
class WorksMn0Writer : public WorksRecordStream<WorksMn0Writer> {
 public:
  static constexpr uint16_t kFieldFormat = 0x545A, kCompact = 0x545B;

  // A field's format byte: format code 0..7 (0 and 7 fixed, 1 exponential, 2 currency,
  // 3 percent, 4 comma, 5 time, 6 date) and 0..7 decimals or sub-style.
  static uint8_t Format(int code, int style) {
    return static_cast<uint8_t>((code & 7) | ((style & 7) << 5));
  }
  // Compact numbers: an integer (30 bits, signed), or a double's upper 32 bits; `hundredths`
  // divides by 100.
  static uint32_t CompactInt(int32_t v, bool hundredths = false) {
    return (static_cast<uint32_t>(v) << 2) | 2u | (hundredths ? 1u : 0u);
  }
  static uint32_t CompactDouble(double v, bool hundredths = false) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (static_cast<uint32_t>(bits >> 32) & ~3u) | (hundredths ? 1u : 0u);
  }

  // Starts with the leading records of the sample file (a version record, a signature).
  WorksMn0Writer() {
    Record(0x54FF, std::string(2, '\0'));
    Record(0x5405, std::string("\xC3\x53", 2));
  }

  // The format record as the files have it: the format byte and nine bytes more.
  WorksMn0Writer& FieldFormat(uint8_t format) {
    std::string d(10, '\0');
    d[0] = static_cast<char>(format);
    Record(kFieldFormat, d);
    return *this;
  }
  WorksMn0Writer& Number(uint16_t field, uint16_t record, double v, uint16_t formatIndex = 0) {
    Record(kNumber, Value(field, record, formatIndex, v));
    return *this;
  }
  WorksMn0Writer& Formula(uint16_t field, uint16_t record, double v, uint16_t formatIndex = 0) {
    std::string d = Value(field, record, formatIndex, v);
    d += std::string("\x03\x00\x01\x02", 4);
    Record(kFormula, d);
    return *this;
  }
  WorksMn0Writer& Compact(uint16_t field, uint16_t record, uint32_t v, uint16_t formatIndex = 0) {
    std::string d(10, '\0');
    Patch16(&d, 0, field);
    Patch16(&d, 2, record);
    Patch16(&d, 4, formatIndex);
    Patch32(&d, 6, v);
    Record(kCompact, d);
    return *this;
  }
  WorksMn0Writer& Text(uint16_t field, uint16_t record, std::string_view text, char prefix = '\'') {
    std::string d(5, '\0');
    Patch16(&d, 0, field);
    Patch16(&d, 2, record);
    d += prefix;
    d.append(text);
    d += '\0';
    Record(kText, d);
    return *this;
  }
  // A cell record of any type with the field and record numbers in place (and `rest` after).
  WorksMn0Writer& Cell(uint16_t type, uint16_t field, uint16_t record, std::string_view rest) {
    std::string d(4, '\0');
    Patch16(&d, 0, field);
    Patch16(&d, 2, record);
    d.append(rest);
    Record(type, d);
    return *this;
  }

  // The compound file: CompObj, MM and the stream (named `streamName`, "MN0" unless a test
  // wants it missing) and the storage MatOST.
  std::string Compound(const std::string& streamName = "MN0") const {
    CompoundWriter w;
    w.AddStorage("MatOST");
    w.AddStream("MM", std::string(14, '\0'));
    w.AddStream(streamName, bytes_);
    w.AddStream("CompObj", std::string(94, '\0'));
    return w.Build();
  }
  void Save(const std::string& path, const std::string& streamName = "MN0") const {
    CompoundWriter::WriteFile(path, Compound(streamName));
  }

 private:
  static std::string Value(uint16_t field, uint16_t record, uint16_t formatIndex, double v) {
    std::string d(14, '\0');
    Patch16(&d, 0, field);
    Patch16(&d, 2, record);
    Patch16(&d, 4, formatIndex);
    PatchDouble(&d, 6, v);
    return d;
  }
};

}  // namespace tesstest
