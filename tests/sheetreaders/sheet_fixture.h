// Test support for the worksheet readers: a writer of Lotus-style record files, a record with
// its file window driven through a reader's entry points without a viewer, and the sheet's
// cells read back as rows of texts.
#pragma once

#include <sheetview/sheetdata.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../support/temp_dir.h"

namespace sheetfix {

// Records of the WKS/WK1 layout (type, length, body), in the order they are added.
class Wk1Writer {
 public:
  Wk1Writer& Raw(uint16_t type, const std::string& body) {
    Put16(type);
    Put16(static_cast<uint16_t>(body.size()));
    bytes_ += body;
    return *this;
  }
  Wk1Writer& Bof(uint16_t version = 0x0406) { return Raw(0x0000, U16(version)); }
  Wk1Writer& Eof() { return Raw(0x0001, ""); }
  Wk1Writer& Extent(uint16_t lastCol, uint16_t lastRow) {
    return Raw(0x0006, U16(0) + U16(0) + U16(lastCol) + U16(lastRow));
  }
  Wk1Writer& DefaultWidth(uint8_t width) {
    return Raw(0x0007, std::string(6, '\0') + std::string(1, static_cast<char>(width)) +
                           std::string(25, '\0'));
  }
  Wk1Writer& ColumnWidth(uint16_t col, uint8_t width) {
    return Raw(0x0008, U16(col) + std::string(1, static_cast<char>(width)));
  }
  Wk1Writer& Integer(uint16_t col, uint16_t row, int16_t v, uint8_t format = 0xFF) {
    return Raw(0x000D, Address(format, col, row) + U16(static_cast<uint16_t>(v)));
  }
  Wk1Writer& Number(uint16_t col, uint16_t row, double v, uint8_t format = 0xFF,
                    uint16_t type = 0x000E) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    std::string b;
    for (int i = 0; i < 8; i++) b += static_cast<char>(bits >> (8 * i));
    return Raw(type, Address(format, col, row) + b);
  }
  Wk1Writer& Formula(uint16_t col, uint16_t row, double result, uint8_t format = 0xFF) {
    // The result, then the formula: its length and the code of "end" alone.
    uint64_t bits;
    std::memcpy(&bits, &result, sizeof bits);
    std::string b;
    for (int i = 0; i < 8; i++) b += static_cast<char>(bits >> (8 * i));
    return Raw(0x0010, Address(format, col, row) + b + U16(1) + std::string(1, '\x03'));
  }
  // A Lotus label: prefix and NUL-terminated text.
  Wk1Writer& Label(uint16_t col, uint16_t row, const std::string& text, char prefix = '\'') {
    return Raw(0x000F,
               Address(0xFF, col, row) + std::string(1, prefix) + text + std::string(1, '\0'));
  }
  // A Quattro label: prefix, length byte, text.
  Wk1Writer& QLabel(uint16_t col, uint16_t row, const std::string& text, char prefix = '\'') {
    return Raw(0x000F, Address(0xFF, col, row) + std::string(1, prefix) +
                           std::string(1, static_cast<char>(text.size())) + text);
  }
  // The string result of a formula: Lotus NUL-terminated, Quattro with a length byte.
  Wk1Writer& StringResult(uint16_t col, uint16_t row, const std::string& text,
                          bool quattro = false) {
    if (quattro)
      return Raw(0x0033,
                 Address(0xFF, col, row) + std::string(1, static_cast<char>(text.size())) + text);
    return Raw(0x0033, Address(0xFF, col, row) + text + std::string(1, '\0'));
  }
  Wk1Writer& Blank(uint16_t col, uint16_t row) { return Raw(0x000C, Address(0xFF, col, row)); }

  const std::string& bytes() const { return bytes_; }
  void Save(const std::string& path) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    std::fwrite(bytes_.data(), 1, bytes_.size(), f);
    std::fclose(f);
  }

  static std::string U16(uint16_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  }
  static std::string Address(uint8_t format, uint16_t col, uint16_t row) {
    return std::string(1, static_cast<char>(format)) + U16(col) + U16(row);
  }

 private:
  void Put16(uint16_t v) { bytes_ += U16(v); }
  std::string bytes_;
};

// A full sheet of `rows` x `cols` cells, row by row: labels in column A, integers, numbers in
// fixed, comma and currency formats, and a formula with a string result, cycling over the
// columns. Cell (c, r) shows a text that names it, so a reader's copy can be checked anywhere:
// see FullSheetText.
inline Wk1Writer FullSheet(int rows, int cols) {
  Wk1Writer w;
  w.Bof().Extent(static_cast<uint16_t>(cols - 1), static_cast<uint16_t>(rows - 1));
  for (int r = 0; r < rows; r++) {
    auto row = static_cast<uint16_t>(r);
    for (int c = 0; c < cols; c++) {
      auto col = static_cast<uint16_t>(c);
      switch (c % 4) {
        case 0: w.Label(col, row, "r" + std::to_string(r) + "c" + std::to_string(c)); break;
        case 1: w.Integer(col, row, static_cast<int16_t>(r % 30000)); break;
        case 2: w.Number(col, row, r + c / 1000.0, 0x03); break;   // fixed, 3 decimals
        default: w.Number(col, row, r * 1000.0 + c, 0x40); break;  // comma, no decimals
      }
    }
  }
  return w.Eof();
}
inline std::string FullSheetText(int c, int r) {
  char buf[64];
  switch (c % 4) {
    case 0: return "r" + std::to_string(r) + "c" + std::to_string(c);
    case 1: return std::to_string(r % 30000);
    case 2: std::snprintf(buf, sizeof buf, "%.3f", r + c / 1000.0); return buf;
    default: {
      std::string digits = std::to_string(static_cast<long long>(r) * 1000 + c), out;
      for (size_t i = 0; i < digits.size(); i++) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
      }
      return out;
    }
  }
}

// A file in a directory of the test's own, removed with it.
using TempDir = testenv::TempDir;

// The entry points a test drives.
struct ReaderOps {
  void (*Initialize)(WndDataStruct*);
  int16_t (*GetFormat)(WndDataStruct*);
  void (*FillCells)(WndDataStruct*);
  uint16_t (*GetFormattedCells)(HDC, WndDataStruct*, Cell**, int16_t*, int32_t*);
  int16_t (*GetCell)(WndDataStruct*, int16_t, int32_t, int16_t);
  void (*DispCellInfo)(WndDataStruct*);
};

// A record with its file window, as the viewer sets it up for an open.
class Sheet {
 public:
  explicit Sheet(const ReaderOps& ops) : ops_(ops), rec_(new WndDataStruct{}) {
    window_.resize(kDZBufCapacity);
    rec_->DZBuf = window_.data();
    rec_->DZBufa = window_.data();
    rec_->DZBufb = window_.data() + kDZHalf;
    rec_->CharsPerScreen = 80;
  }
  ~Sheet() {
    ops_.Initialize(rec_.get());
    if (rec_->FreeFileData != nullptr) rec_->FreeFileData(rec_.get());
  }
  WndDataStruct* r() { return rec_.get(); }

  // The open flow's reader calls: 1 when the file is shown.
  int Open(const std::string& path) {
    std::snprintf(rec_->ViewFile, sizeof rec_->ViewFile, "%s", path.c_str());
    ops_.Initialize(rec_.get());
    std::memset(rec_->Columns, kDefaultColumnWidth, sizeof rec_->Columns);
    rec_->LastRow = 0;
    if (ops_.GetFormat(rec_.get()) == 0) return 0;
    rec_->bDataReady = 0;
    ops_.FillCells(rec_.get());
    return 1;
  }

  // The cells the index holds.
  int IndexedCells() const {
    int n = 0;
    for (int32_t row = 0; rec_->CellArray != nullptr && row <= rec_->LastRow; row++)
      for (const ::Cell* c = &rec_->CellArray[row]; c != nullptr; c = c->Next) n += c->Offset >= 0;
    return n;
  }

  // GetCell's text of one cell (empty when it has none).
  std::string Cell(int col, int row, int16_t method = DISP_VALUE) {
    rec_->szCellContents[0] = '\0';
    ops_.GetCell(rec_.get(), static_cast<int16_t>(col), row, method);
    return rec_->szCellContents;
  }

  // What GetFormattedCells paints for (col, row), with its alignment; "" when nothing.
  std::string Painted(int col, int row, uint16_t* align = nullptr) {
    if (rec_->CellArray == nullptr || row > rec_->LastRow) return {};
    ::Cell* cell = &rec_->CellArray[row];
    int16_t dispCol = static_cast<int16_t>(col);
    int32_t offset = 0;
    rec_->CharsPerScreen = 100000;
    rec_->szDispRec[0] = '\0';
    uint16_t a = ops_.GetFormattedCells(nullptr, rec_.get(), &cell, &dispCol, &offset);
    if (dispCol != col) return {};
    if (align) *align = a;
    return rec_->szDispRec;
  }

  std::string Info(int col, int row) {
    rec_->CurrCol = static_cast<int16_t>(col);
    rec_->CurrRow = row;
    rec_->szDispRec[0] = '\0';
    ops_.DispCellInfo(rec_.get());
    return rec_->szDispRec;
  }

  // Every cell 0..LastCol x 0..LastRow as displayed values, rows of columns.
  std::vector<std::vector<std::string>> All() {
    std::vector<std::vector<std::string>> rows;
    for (int row = 0; row <= rec_->LastRow; row++) {
      std::vector<std::string> line;
      for (int col = 0; col <= rec_->LastCol; col++) line.push_back(Cell(col, row));
      rows.push_back(std::move(line));
    }
    return rows;
  }

 private:
  ReaderOps ops_;
  std::unique_ptr<WndDataStruct> rec_;
  std::vector<BYTE> window_;
};

// Every truncation of the file `good` and every byte of it set to 0x00, 0x7F and 0xFF, opened
// through `ops`: whatever opens has its first rows read, a few rows painted from column `paintCol`
// and their info lines shown. Answers the number of cell texts that did not fit their field (0 for
// a sound reader; a fault of bounds shows under the sanitizers).
inline int ReadEveryDamage(const ReaderOps& ops, const std::string& good, int paintCol) {
  TempDir dir;
  std::string path = dir.File("damaged");
  int overlong = 0;
  auto tryBytes = [&](const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    Sheet sheet(ops);
    if (sheet.Open(path) != 1) return;
    // A damaged extent may ask for thousands of empty rows: the first ones hold the cells.
    for (int row = 0; row <= sheet.r()->LastRow && row < 64; row++)
      for (int col = 0; col <= sheet.r()->LastCol; col++)
        if (sheet.Cell(col, row).size() >= static_cast<size_t>(kCellTextChars)) overlong++;
    for (int row = 0; row <= sheet.r()->LastRow && row < 6; row++) {
      sheet.Painted(paintCol, row);
      sheet.Info(1, row);
    }
  };
  for (size_t n = 0; n < good.size(); n++) tryBytes(good.substr(0, n));
  for (size_t i = 0; i < good.size(); i++)
    for (int v : {0x00, 0x7F, 0xFF}) {
      std::string bad = good;
      bad[i] = static_cast<char>(v);
      tryBytes(bad);
    }
  return overlong;
}

}  // namespace sheetfix
