// Test support for the Excel 5 reader: its entry points for the sheet fixture, page changes as
// the viewer makes them, the cells the index holds, message boxes kept instead of printed, and
// the storage leak check.
#pragma once

#include <gtest/gtest.h>
#include <tess/hooks.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "sheet_fixture.h"
#include "support/biff_writer.h"
#include "zkxl5.h"

namespace excel5test {

inline const sheetfix::ReaderOps kExcel5 = {zkxl5::Initialize, zkxl5::GetFormat,
                                            zkxl5::FillCells,  zkxl5::GetFormattedCells,
                                            zkxl5::GetCell,    zkxl5::DispCellInfo};

inline std::string Slurp(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

// Message boxes are answered at once and kept (TessGetMessageBox) instead of printed.
class QuietBoxes {
 public:
  QuietBoxes() {
    TessSetMessageBoxHook([](void*, HWND, LPCSTR, LPCSTR, UINT) { return IDOK; }, nullptr);
    TessClearMessageBoxes();
  }
  ~QuietBoxes() { TessSetMessageBoxHook(nullptr, nullptr); }
  // The texts shown since the last call, in order.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    for (int i = 0; i < TessGetMessageBoxCount(); i++) {
      TessMessageBoxRecord box;
      if (TessGetMessageBox(i, &box)) out.push_back(std::string(box.caption) + ": " + box.text);
    }
    TessClearMessageBoxes();
    return out;
  }
};

// Page `page` shown as the viewer shows another worksheet: the index released and built again
// without another pass over the globals.
inline void ShowPage(sheetfix::Sheet* sheet, int page) {
  WndDataStruct* r = sheet->r();
  r->Page = static_cast<int16_t>(page);
  r->bDataReady = 0;
  zkxl5::Initialize(r);
  std::memset(r->Columns, kDefaultColumnWidth, sizeof r->Columns);
  zkxl5::FillCells(r);
}

// Every (row, column) the index holds a record for, row by row.
inline std::vector<std::pair<int, int>> IndexedCells(WndDataStruct* r) {
  std::vector<std::pair<int, int>> out;
  if (r->CellArray == nullptr) return out;
  for (uint32_t row = 0; row < r->IndexRows; row++)
    for (const Cell* c = &r->CellArray[row]; c != nullptr; c = c->Next)
      if (c->Offset >= 0) out.emplace_back(static_cast<int>(row), c->Col);
  return out;
}

// A workbook of one worksheet, `rows` rows by kBigCols columns of every kind of cell record: a
// label, a number in "0.000", an RK, a MULRK of three, and a formula with a text result.
constexpr int kBigCols = 7;
inline tesstest::BiffWriter BigWorkbook(int rows) {
  using tesstest::BiffWriter;
  BiffWriter w(5);
  w.Bof(0x0005).Format("0.000", 164).Xf(0).Xf(164);
  size_t at = w.BoundSheet("Big");
  w.Eof();
  w.PatchOffset(at, static_cast<uint32_t>(w.size()));
  w.Bof().Dimensions(0, static_cast<uint16_t>(rows - 1), 0, kBigCols - 1);
  for (int r = 0; r < rows; r++) {
    auto row = static_cast<uint16_t>(r);
    w.Label(row, 0, "r" + std::to_string(r))
        .Number(row, 1, r + 0.5, 1)
        .RkCell(row, 2, BiffWriter::Rk(r));
    w.MulRk(row, 3, {BiffWriter::Rk(r), BiffWriter::Rk(2 * r), BiffWriter::Rk(3 * r)});
    w.FormulaString(row, 6, "s" + std::to_string(r));
  }
  return w.Eof();
}
// What BigWorkbook's cell (col, row) shows.
inline std::string BigCellText(int col, int row) {
  switch (col) {
    case 0: return "r" + std::to_string(row);
    case 1: return std::to_string(row) + ".500";
    case 2:
    case 3: return std::to_string(row);
    case 4: return std::to_string(2 * row);
    case 5: return std::to_string(3 * row);
    default: return "s" + std::to_string(row);
  }
}

inline void ExpectStoragesReleased(const std::string& what) {
  int storages = -1, streams = -1;
  uint64_t calls = 0;
  TessStorageStats(&storages, &streams, &calls);
  EXPECT_EQ(storages, 0) << what;
  EXPECT_EQ(streams, 0) << what;
}

}  // namespace excel5test
