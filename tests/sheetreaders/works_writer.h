// Test support: a writer of Works spreadsheet files, records in the order they are added.
// Cells carry column, row and a format reference (the index of a format record written).
#pragma once

#include <cstdint>
#include <string>

#include "qpw_writer.h"
#include "sheet_fixture.h"

namespace sheetfix {

// Record framing is left to Wk1Writer, and calls chain because each adding method returns the
// writer. Nothing is checked, so tests can write wrong orders, missing records and dangling format
// references.
class WorksWriter {
 public:
  WorksWriter& Raw(uint16_t type, const std::string& body) {
    w_.Raw(type, body);
    return *this;
  }
  // The type comes before the version, unlike in Wk1Writer::Bof: another version needs both, as in
  // Bof(0x00FF, 0x0406).
  WorksWriter& Bof(uint16_t type = 0x00FF, uint16_t version = 0x0404) {
    return Raw(type, U16(version));
  }
  WorksWriter& Eof() { return Raw(0x0001, ""); }
  WorksWriter& Extent(uint16_t lastCol, uint16_t lastRow, uint16_t type = 0x0006) {
    return Raw(type, U16(0) + U16(0) + U16(lastCol) + U16(lastRow));
  }
  WorksWriter& DefaultWidth(uint8_t width, uint16_t type = 0x0007) {
    return Raw(type, std::string(6, '\0') + QpwWriter::Byte(width) + std::string(24, '\0'));
  }
  WorksWriter& ColumnWidth(uint16_t col, uint8_t width, uint16_t type = 0x0008) {
    return Raw(type, U16(col) + QpwWriter::Byte(width));
  }
  // The first call makes format 0, the next format 1; cells refer to that order.
  WorksWriter& Format(uint8_t code) {
    return Raw(0x545A, QpwWriter::Byte(code) + std::string(9, '\0'));
  }
  WorksWriter& Number(uint16_t col, uint16_t row, double v, uint16_t format, uint16_t type = 0x0E) {
    return Raw(type, Address(col, row, format) + QpwWriter::Double(v));
  }
  // The low half goes first, so 0x40934A00 is stored as 00 4A 93 40.
  WorksWriter& Packed(uint16_t col, uint16_t row, uint32_t word, uint16_t format) {
    return Raw(0x005B, Address(col, row, format) + U16(word & 0xFFFF) + U16(word >> 16));
  }
  WorksWriter& Label(uint16_t col, uint16_t row, const std::string& text, uint16_t type = 0x0F) {
    return Raw(type, Address(col, row, 0) + text + std::string(1, '\0'));
  }

  const std::string& bytes() const { return w_.bytes(); }
  void Save(const std::string& path) const { w_.Save(path); }

  static std::string U16(uint16_t v) { return Wk1Writer::U16(v); }
  // Six bytes with the format last, where a Wk1Writer address has five and starts with it.
  static std::string Address(uint16_t col, uint16_t row, uint16_t format) {
    return U16(col) + U16(row) + U16(format);
  }

 private:
  Wk1Writer w_;
};

}  // namespace sheetfix
