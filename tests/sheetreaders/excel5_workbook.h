// A large Excel 5 workbook for the tests and the benchmarks, and the texts its cells show.
#pragma once

#include <string>

#include "support/biff_writer.h"

namespace excel5test {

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

}  // namespace excel5test
