// Test support: a writer of Quattro Pro for Windows notebooks (.wb2), records in the order they
// are added. Cells carry column, page, row and a style reference; style reference 8 * (i + 1)
// names the i-th style record written.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "sheet_fixture.h"

namespace sheetfix {

class QpwWriter {
 public:
  QpwWriter& Raw(uint16_t type, const std::string& body) {
    w_.Raw(type, body);
    return *this;
  }
  QpwWriter& Bof(uint16_t version = 0x1002) { return Raw(0x0000, U16(version)); }
  QpwWriter& Eof() { return Raw(0x0001, ""); }
  QpwWriter& Extent(uint8_t lastCol, uint8_t lastPage, uint16_t lastRow) {
    return Raw(0x0006, U16(0) + U16(0) + Byte(lastCol) + Byte(lastPage) + U16(lastRow));
  }
  // A style whose number format is `code`; the reference of the n-th (from 0) is 8 * (n + 1).
  QpwWriter& Style(uint8_t code) {
    return Raw(0x00CE, Byte(code) + std::string("\0\0\x30\x01\0\x02\0\x33\x33\0\0", 11));
  }
  QpwWriter& PageBegin(uint8_t page) { return Raw(0x00CA, Byte(page)); }
  QpwWriter& PageEnd(uint8_t page) { return Raw(0x00CB, Byte(page)); }
  QpwWriter& ColumnWidth(uint16_t col, uint16_t width) {
    return Raw(0x00D8, U16(col) + U16(width));
  }
  QpwWriter& Integer(uint8_t col, uint8_t page, uint16_t row, int16_t v, uint16_t style = 2) {
    return Raw(0x000D, Address(col, page, row, style) + U16(static_cast<uint16_t>(v)));
  }
  QpwWriter& Number(uint8_t col, uint8_t page, uint16_t row, double v, uint16_t style = 3) {
    return Raw(0x000E, Address(col, page, row, style) + Double(v));
  }
  // A formula with its stored result (8 bytes as given) and a formula of one byte.
  QpwWriter& FormulaBytes(uint8_t col, uint8_t page, uint16_t row, const std::string& result,
                          uint16_t style = 5) {
    return Raw(0x0010, Address(col, page, row, style) + result + U16(0) + U16(1) + U16(1) + U16(1) +
                           std::string(1, '\x03'));
  }
  QpwWriter& Formula(uint8_t col, uint8_t page, uint16_t row, double result, uint16_t style = 5) {
    return FormulaBytes(col, page, row, Double(result), style);
  }
  QpwWriter& Label(uint8_t col, uint8_t page, uint16_t row, const std::string& text,
                   char prefix = '\'', uint16_t style = 1) {
    return Raw(0x000F, Address(col, page, row, style) + std::string(1, prefix) + text +
                           std::string(1, '\0'));
  }
  QpwWriter& StringResult(uint8_t col, uint8_t page, uint16_t row, const std::string& text,
                          uint16_t style = 1) {
    return Raw(0x0033,
               Address(col, page, row, style) + std::string(1, '\0') + text + std::string(1, '\0'));
  }
  QpwWriter& Blank(uint8_t col, uint8_t page, uint16_t row) {
    return Raw(0x000C, Address(col, page, row, 0));
  }

  const std::string& bytes() const { return w_.bytes(); }
  void Save(const std::string& path) const { w_.Save(path); }

  static std::string U16(uint16_t v) { return Wk1Writer::U16(v); }
  static std::string Byte(uint8_t v) { return std::string(1, static_cast<char>(v)); }
  static std::string Double(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    std::string b;
    for (int i = 0; i < 8; i++) b += static_cast<char>(bits >> (8 * i));
    return b;
  }
  static std::string Address(uint8_t col, uint8_t page, uint16_t row, uint16_t style) {
    return Byte(col) + Byte(page) + U16(row) + U16(style);
  }

 private:
  Wk1Writer w_;
};

}  // namespace sheetfix
