// Test support for the WK3/WK4 reader: a writer of WK3 record files, cell by cell and sheet by
// sheet, with numbers written as the format's 80-bit reals or small-number words.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sheet_fixture.h"

namespace sheetfix {

class Wk3Writer {
 public:
  Wk3Writer& Raw(uint16_t type, const std::string& body) {
    w_.Raw(type, body);
    return *this;
  }
  // The beginning of file: version, first sheet 0, the extent of every sheet.
  Wk3Writer& Bof(uint16_t lastRow, uint8_t lastCol, uint8_t lastSheet = 0,
                 uint16_t version = 0x1000) {
    std::string b = U16(version) + U16(0x0004) + U16(0) + Byte(0) + Byte(0) + U16(lastRow) +
                    Byte(lastSheet) + Byte(lastCol);
    return Raw(0x0000, b + std::string(26 - b.size(), '\0'));
  }
  Wk3Writer& Eof() { return Raw(0x0001, ""); }
  // Widths of columns of one sheet; `flag` 1 marks a record that holds no widths.
  Wk3Writer& Widths(uint8_t sheet, const std::vector<std::pair<uint8_t, uint8_t>>& widths,
                    uint8_t flag = 0) {
    std::string b = Byte(sheet) + Byte(flag) + U16(0);
    for (auto [col, width] : widths) b += Byte(col) + Byte(width);
    return Raw(0x0007, b);
  }
  Wk3Writer& Label(uint8_t sheet, uint8_t col, uint16_t row, const std::string& text,
                   char prefix = '\'') {
    return Raw(0x0016, Address(sheet, col, row) + std::string(1, prefix) + text + Byte(0));
  }
  Wk3Writer& Number(uint8_t sheet, uint8_t col, uint16_t row, double v) {
    return Raw(0x0017, Address(sheet, col, row) + Extended(v));
  }
  // A number cell with the 80-bit real's fields as they are.
  Wk3Writer& RawNumber(uint8_t sheet, uint8_t col, uint16_t row, uint64_t mantissa,
                       uint16_t signExponent) {
    return Raw(0x0017, Address(sheet, col, row) + Extended(mantissa, signExponent));
  }
  Wk3Writer& Small(uint8_t sheet, uint8_t col, uint16_t row, uint16_t word) {
    return Raw(0x0018, Address(sheet, col, row) + U16(word));
  }
  // A formula with its result, then its code.
  Wk3Writer& Formula(uint8_t sheet, uint8_t col, uint16_t row, double result) {
    return Raw(0x0019, Address(sheet, col, row) + Extended(result) + kFormulaCode);
  }
  // A formula whose result is text: the result marks it, and the text follows in its own record.
  Wk3Writer& TextFormula(uint8_t sheet, uint8_t col, uint16_t row, const std::string& text) {
    Raw(0x0019, Address(sheet, col, row) + Extended(0xC000000000000000ull, 0xFFFF) + kFormulaCode);
    return Raw(0x001A, Address(sheet, col, row) + text + Byte(0));
  }

  const std::string& bytes() const { return w_.bytes(); }
  void Save(const std::string& path) const { w_.Save(path); }

  // An 80-bit extended real of v.
  static std::string Extended(double v) {
    if (v == 0) return std::string(10, '\0');
    int e;
    double m = std::frexp(std::fabs(v), &e);  // |v| = m * 2^e, 0.5 <= m < 1
    auto mantissa = static_cast<uint64_t>(std::ldexp(m, 64));
    auto exponent = static_cast<uint16_t>(e - 1 + 16383);
    return Extended(mantissa, static_cast<uint16_t>(exponent | (v < 0 ? 0x8000 : 0)));
  }
  static std::string Extended(uint64_t mantissa, uint16_t signExponent) {
    std::string b;
    for (int i = 0; i < 8; i++) b += static_cast<char>(mantissa >> (8 * i));
    return b + U16(signExponent);
  }

 private:
  static std::string U16(uint16_t v) { return Wk1Writer::U16(v); }
  static std::string Byte(uint8_t v) { return std::string(1, static_cast<char>(v)); }
  static std::string Address(uint8_t sheet, uint8_t col, uint16_t row) {
    return U16(row) + Byte(sheet) + Byte(col);
  }
  // A formula's code: the end alone.
  inline static const std::string kFormulaCode = "\x03";
  Wk1Writer w_;
};

}  // namespace sheetfix
