// The Lotus worksheet reader under arbitrary bytes: the header and cell scans, then every cell
// as copied and as the info line shows it, and every row painted, as the viewer asks for them.
#include <sheetview/sheetdata.h>
#include <tess/hooks.h>

#include <cstring>
#include <memory>
#include <vector>

#include "frame/frame.h"
#include "fuzz_file.h"
#include "zkwk.h"

int FrameLibraryInit(HINSTANCE) {
  return 1;
}

namespace {
int SwallowBox(void*, HWND, LPCSTR, LPCSTR, UINT) {
  return IDOK;
}
// Bounds on the work one input may ask for (an extent of 8,192 rows by 256 columns is read, but
// only this many cells of it are formatted).
constexpr int kCellsAsked = 4096;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = (TessSetMessageBoxHook(SwallowBox, nullptr), true);
  (void)once;
  static std::vector<BYTE> window(kDZBufCapacity);
  auto r = std::make_unique<WndDataStruct>();
  r->DZBuf = r->DZBufa = window.data();
  r->DZBufb = window.data() + kDZHalf;
  r->CharsPerScreen = 200;
  const char* path = fuzz::WriteInput(data, size, ".wk1");
  std::strncpy(r->ViewFile, path, sizeof r->ViewFile - 1);
  std::memset(r->Columns, kDefaultColumnWidth, sizeof r->Columns);
  zkwk::Initialize(r.get());
  if (zkwk::GetFormat(r.get()) != 0) {
    zkwk::FillCells(r.get());
    int asked = 0;
    for (int32_t row = 0; row <= r->LastRow && asked < kCellsAsked; row++) {
      for (int col = 0; col <= r->LastCol && asked < kCellsAsked; col++, asked++) {
        r->szCellContents[0] = '\0';
        zkwk::GetCell(r.get(), static_cast<int16_t>(col), row, DISP_VALUE);
        r->CurrCol = static_cast<int16_t>(col);
        r->CurrRow = row;
        zkwk::DispCellInfo(r.get());
      }
      Cell* cell = &r->CellArray[row];
      int16_t dispCol = 0;
      int32_t offset = 0;
      while (cell != nullptr && dispCol < kMaxColumns && offset < r->CharsPerScreen) {
        zkwk::GetFormattedCells(nullptr, r.get(), &cell, &dispCol, &offset);
        if (dispCol >= kMaxColumns) break;
        offset += r->Columns[dispCol];
        dispCol++;
        cell = cell->Next;
      }
    }
  }
  zkwk::Initialize(r.get());
  return 0;
}
