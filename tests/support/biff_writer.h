// Writes BIFF2, 3, 4 and 5 record streams for tests: the BOF of each version, DIMENSIONS, the
// FORMAT and XF records, column widths, every kind of cell (BLANK, INTEGER, NUMBER, LABEL,
// BOOLERR, RK, MULRK, FORMULA with a number, text, boolean or error result and the STRING
// record after it), the protection and encryption records, and BOUNDSHEET entries whose offsets
// are filled in once the sheet's position is known. A BIFF5 stream is wrapped in a compound
// file as its "Book" stream with CompoundBook. Link `tess_test_support` and include
// "support/biff_writer.h".
//
//   tesstest::BiffWriter w(3);
//   w.Bof().Format("0.00").Xf(0).Number(0, 0, 1.5, 0).Eof().Save(path);
//
// Cell styles: in BIFF3..5 records `style` is the XF index; in BIFF2 records it is the format
// number (bits 0..5) and the alignment (bits 8..10), as Biff2Style(format, align) makes it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/compound_writer.h"

namespace tesstest {

constexpr uint16_t Biff2Style(uint8_t format, uint8_t align = 0) {
  return static_cast<uint16_t>((format & 0x3F) | ((align & 7) << 8));
}

class BiffWriter {
 public:
  // `biff` 2, 3, 4 or 5.
  explicit BiffWriter(int biff) : biff_(biff) {}

  int biff() const { return biff_; }
  const std::string& bytes() const { return bytes_; }
  size_t size() const { return bytes_.size(); }

  BiffWriter& Raw(uint16_t type, const std::string& body) {
    bytes_ += U16(type) + U16(static_cast<uint16_t>(body.size())) + body;
    return *this;
  }

  // The BOF of the writer's version; `dt` 0x0010 a worksheet (BIFF5: 0x0005 the globals,
  // 0x0020 a chart).
  BiffWriter& Bof(uint16_t dt = 0x0010) {
    switch (biff_) {
      case 2: return Raw(0x0009, U16(0x0002) + U16(dt));
      case 3: return Raw(0x0209, U16(0x0000) + U16(dt) + U16(0x0C01));
      case 4: return Raw(0x0409, U16(0x0000) + U16(dt) + U16(0x0DBB));
      default: return Raw(0x0809, U16(0x0500) + U16(dt) + U16(0x1FD3) + U16(0x07CD));
    }
  }
  BiffWriter& Eof() { return Raw(0x000A, ""); }

  // Rows firstRow..lastRow and columns firstCol..lastCol (the record keeps one past the last).
  BiffWriter& Dimensions(uint16_t firstRow, uint16_t lastRow, uint16_t firstCol, uint16_t lastCol) {
    std::string b = U16(firstRow) + U16(static_cast<uint16_t>(lastRow + 1)) + U16(firstCol) +
                    U16(static_cast<uint16_t>(lastCol + 1));
    if (biff_ == 2) return Raw(0x0000, b);
    return Raw(0x0200, b + U16(0));
  }

  // A number format; BIFF2..4 number them by their order, BIFF5 by `index`.
  BiffWriter& Format(const std::string& text, uint16_t index = 0) {
    std::string counted = std::string(1, static_cast<char>(text.size())) + text;
    switch (biff_) {
      case 2:
      case 3: return Raw(0x001E, counted);
      case 4: return Raw(0x041E, U16(0) + counted);
      default: return Raw(0x041E, U16(index) + counted);
    }
  }

  // An extended format: number format, horizontal alignment (0 general, 1 left, 2 centred,
  // 3 right), a style XF or a cell XF.
  BiffWriter& Xf(uint16_t format, uint8_t align = 0, bool style = false) {
    auto f = static_cast<char>(format & 0xFF);
    auto a = static_cast<char>(align & 7);
    char type = style ? 0x04 : 0x00;
    switch (biff_) {
      case 2: return Raw(0x0043, std::string{0, 0, static_cast<char>(format & 0x3F), a});
      case 3:
        return Raw(0x0243, std::string{0, f, type, 0} + std::string{a, 0} + std::string(6, '\0'));
      case 4:
        return Raw(0x0443, std::string{0, f, type, 0} + std::string{a, 0} + std::string(6, '\0'));
      default:
        return Raw(0x00E0, U16(0) + U16(format) + U16(static_cast<uint16_t>(type)) +
                               std::string{a, 0} + std::string(8, '\0'));
    }
  }

  BiffWriter& ColWidth(uint8_t first, uint8_t last, uint16_t width256) {
    return Raw(0x0024,
               std::string{static_cast<char>(first), static_cast<char>(last)} + U16(width256));
  }
  BiffWriter& DefColWidth(uint16_t chars) { return Raw(0x0055, U16(chars)); }
  BiffWriter& ColInfo(uint16_t first, uint16_t last, uint16_t width256) {
    return Raw(0x007D, U16(first) + U16(last) + U16(width256) + U16(15) + U16(0) + U16(0));
  }
  BiffWriter& Protect(bool on = true) { return Raw(0x0012, U16(on ? 1 : 0)); }
  BiffWriter& FilePass() { return Raw(0x002F, U16(0x1234) + U16(0x5678)); }
  BiffWriter& DateMode1904() { return Raw(0x0022, U16(1)); }

  // ---- Cells -------------------------------------------------------------------------------

  BiffWriter& Blank(uint16_t row, uint16_t col, uint16_t style = 0) {
    return Raw(biff_ == 2 ? 0x0001 : 0x0201, Head(row, col, style));
  }
  // BIFF2 only: an unsigned 16-bit integer.
  BiffWriter& Integer(uint16_t row, uint16_t col, uint16_t v, uint16_t style = 0) {
    return Raw(0x0002, Head(row, col, style) + U16(v));
  }
  BiffWriter& Number(uint16_t row, uint16_t col, double v, uint16_t style = 0) {
    return Raw(biff_ == 2 ? 0x0003 : 0x0203, Head(row, col, style) + F64(v));
  }
  BiffWriter& Label(uint16_t row, uint16_t col, const std::string& text, uint16_t style = 0) {
    return Raw(biff_ == 2 ? 0x0004 : 0x0204, Head(row, col, style) + Counted(text));
  }
  BiffWriter& Bool(uint16_t row, uint16_t col, bool v, uint16_t style = 0) {
    return Raw(biff_ == 2 ? 0x0005 : 0x0205,
               Head(row, col, style) + std::string{static_cast<char>(v ? 1 : 0), 0});
  }
  BiffWriter& Error(uint16_t row, uint16_t col, uint8_t code, uint16_t style = 0) {
    return Raw(biff_ == 2 ? 0x0005 : 0x0205,
               Head(row, col, style) + std::string{static_cast<char>(code), 1});
  }
  // BIFF3..5: an RK number (see Rk()).
  BiffWriter& RkCell(uint16_t row, uint16_t col, uint32_t rk, uint16_t style = 0) {
    return Raw(0x027E, Head(row, col, style) + U32(rk));
  }
  // BIFF5: RK values in columns first.. of one row, all with XF `style`.
  BiffWriter& MulRk(uint16_t row, uint16_t first, const std::vector<uint32_t>& rks,
                    uint16_t style = 0) {
    std::string b = U16(row) + U16(first);
    for (uint32_t rk : rks) b += U16(style) + U32(rk);
    return Raw(0x00BD, b + U16(static_cast<uint16_t>(first + rks.size() - 1)));
  }
  // An RK of an integer (times 100 when `centi`).
  static uint32_t Rk(int32_t v, bool centi = false) {
    return (static_cast<uint32_t>(v) << 2) | 2u | (centi ? 1u : 0u);
  }

  BiffWriter& FormulaNumber(uint16_t row, uint16_t col, double v, uint16_t style = 0) {
    return Formula(row, col, F64(v), style);
  }
  // A formula with a text result, then the STRING record that carries it.
  BiffWriter& FormulaString(uint16_t row, uint16_t col, const std::string& text,
                            uint16_t style = 0) {
    Formula(row, col, Special(0, 0), style);
    return String(text);
  }
  BiffWriter& FormulaBool(uint16_t row, uint16_t col, bool v, uint16_t style = 0) {
    return Formula(row, col, Special(1, v ? 1 : 0), style);
  }
  BiffWriter& FormulaError(uint16_t row, uint16_t col, uint8_t code, uint16_t style = 0) {
    return Formula(row, col, Special(2, code), style);
  }
  BiffWriter& String(const std::string& text) {
    return Raw(biff_ == 2 ? 0x0007 : 0x0207, Counted(text));
  }

  // ---- Workbooks (BIFF5) -------------------------------------------------------------------

  // A BOUNDSHEET entry (type 0 worksheet, 2 chart, 6 module); answers where its offset is, for
  // PatchOffset once the sheet's BOF is written.
  size_t BoundSheet(const std::string& name, uint8_t type = 0) {
    size_t at = bytes_.size() + 4;
    Raw(0x0085, U32(0) + std::string{0, static_cast<char>(type)} +
                    std::string(1, static_cast<char>(name.size())) + name);
    return at;
  }
  void PatchOffset(size_t at, uint32_t offset) { std::memcpy(&bytes_[at], U32(offset).data(), 4); }

  // The stream as a compound file's stream `name`.
  std::string CompoundBook(const std::string& name = "Book") const {
    CompoundWriter cw;
    std::string stream = bytes_;
    if (stream.size() < 4096) stream.resize(4096, '\0');  // a stream in whole sectors
    cw.AddStream(name, stream);
    return cw.Build();
  }

  void Save(const std::string& path) const { SaveBytes(path, bytes_); }
  static void SaveBytes(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  static std::string U16(uint16_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  }
  static std::string U32(uint32_t v) {
    return U16(static_cast<uint16_t>(v & 0xFFFF)) + U16(static_cast<uint16_t>(v >> 16));
  }
  static std::string F64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return U32(static_cast<uint32_t>(bits)) + U32(static_cast<uint32_t>(bits >> 32));
  }

 private:
  std::string Head(uint16_t row, uint16_t col, uint16_t style) const {
    if (biff_ == 2)
      return U16(row) + U16(col) +
             std::string{0, static_cast<char>(style & 0x3F), static_cast<char>((style >> 8) & 7)};
    return U16(row) + U16(col) + U16(style);
  }
  std::string Counted(const std::string& text) const {
    if (biff_ == 2) return std::string(1, static_cast<char>(text.size())) + text;
    return U16(static_cast<uint16_t>(text.size())) + text;
  }
  static std::string Special(uint8_t kind, uint8_t value) {
    return std::string{
        static_cast<char>(kind), 0, static_cast<char>(value), 0, 0, 0, static_cast<char>(0xFF),
        static_cast<char>(0xFF)};
  }
  // The result, then the formula: flags and the tokens of "=1" (ptgInt 1).
  BiffWriter& Formula(uint16_t row, uint16_t col, const std::string& result, uint16_t style) {
    std::string tokens = {0x1E, 1, 0};
    std::string b = Head(row, col, style) + result;
    switch (biff_) {
      case 2: b += std::string{0, static_cast<char>(tokens.size())} + tokens; break;
      case 3:
      case 4: b += U16(0) + U16(static_cast<uint16_t>(tokens.size())) + tokens; break;
      default: b += U16(0) + U32(0) + U16(static_cast<uint16_t>(tokens.size())) + tokens; break;
    }
    uint16_t type = biff_ == 2 ? 0x0006 : biff_ == 3 ? 0x0206 : biff_ == 4 ? 0x0406 : 0x0006;
    return Raw(type, b);
  }

  int biff_;
  std::string bytes_;
};

}  // namespace tesstest
