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

#include "excel5_workbook.h"
#include "sheet_fixture.h"
#include "zkxl5.h"

namespace excel5test {

inline const sheetfix::ReaderOps kExcel5 = {zkxl5::Initialize, zkxl5::GetFormat,
                                            zkxl5::FillCells,  zkxl5::GetFormattedCells,
                                            zkxl5::GetCell,    zkxl5::DispCellInfo};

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

inline void ExpectStoragesReleased(const std::string& what) {
  int storages = -1, streams = -1;
  uint64_t calls = 0;
  TessStorageStats(&storages, &streams, &calls);
  EXPECT_EQ(storages, 0) << what;
  EXPECT_EQ(streams, 0) << what;
}

}  // namespace excel5test
